// Editing maps by hand: each edit checked on the map's image of the frame,
// which is what the user sees and takes hold of, and undo that brings back
// every bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "fernview/explore_draw.h"
#include "fernview/explore_edit.h"
#include "fernview/explore_title.h"
#include "formats/ifsread.h"
#include "formats/ifswrite.h"

namespace fern {
namespace {

const plane_area frame{-2.75, 5.5, -0.25, 10.5};

std::vector<ifs_map> fern_maps()
{
	return {
		{0, 0, 0, 0.16, 0, 0, 0.01, 1, 0},
		{0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85, 1, 0},
		{0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07, 1, 0},
		{-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07, 1, 0},
	};
}

void expect_near(plane_point got, plane_point want, const char *what)
{
	EXPECT_NEAR(got.x, want.x, 1e-12) << what;
	EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

double length(plane_point a, plane_point b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(ExploreEdit, a_map_shows_as_its_image_of_the_frame)
{
	const ifs_map m = fern_maps()[2];
	const auto q = frame_image(m, frame);
	expect_near(q[0], apply(m, {-2.75, -0.25}), "lower left");
	expect_near(q[1], apply(m, {2.75, -0.25}), "lower right");
	expect_near(q[2], apply(m, {2.75, 10.25}), "upper right");
	expect_near(q[3], apply(m, {-2.75, 10.25}), "upper left");
	expect_near(image_centre(m, frame), {(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2}, "centre");
}

TEST(ExploreEdit, moving_turning_and_scaling_carry_the_image_along)
{
	const struct {
		const char *name;
		void (*edit)(ifs_map &, plane_point c);
		plane_point (*expect)(plane_point corner, plane_point c);
	} cases[] = {
		{"move", [](ifs_map &m, plane_point) { move_map(m, 0.25, -1.5); },
	         [](plane_point p, plane_point) {
			 return plane_point{p.x + 0.25, p.y - 1.5};
		 }},
		{"turn left", [](ifs_map &m, plane_point c) { turn_map(m, 5, c); },
	         [](plane_point p, plane_point c) {
			 const double t = 5 * std::numbers::pi / 180;
			 return plane_point{c.x + std::cos(t) * (p.x - c.x) - std::sin(t) * (p.y - c.y),
		                            c.y + std::sin(t) * (p.x - c.x) + std::cos(t) * (p.y - c.y)};
		 }},
		{"turn right", [](ifs_map &m, plane_point c) { turn_map(m, -5, c); },
	         [](plane_point p, plane_point c) {
			 const double t = -5 * std::numbers::pi / 180;
			 return plane_point{c.x + std::cos(t) * (p.x - c.x) - std::sin(t) * (p.y - c.y),
		                            c.y + std::sin(t) * (p.x - c.x) + std::cos(t) * (p.y - c.y)};
		 }},
		{"shrink", [](ifs_map &m, plane_point c) { scale_map(m, 0.95, c); },
	         [](plane_point p, plane_point c) {
			 return plane_point{c.x + 0.95 * (p.x - c.x), c.y + 0.95 * (p.y - c.y)};
		 }},
		{"grow", [](ifs_map &m, plane_point c) { scale_map(m, 1.05, c); },
	         [](plane_point p, plane_point c) {
			 return plane_point{c.x + 1.05 * (p.x - c.x), c.y + 1.05 * (p.y - c.y)};
		 }},
	};
	for (const auto &c : cases) {
		for (const ifs_map &m : fern_maps()) {
			ifs_map e = m;
			const plane_point centre = image_centre(m, frame);
			c.edit(e, centre);
			const auto before = frame_image(m, frame), after = frame_image(e, frame);
			for (int k = 0; k < 4; k++)
				expect_near(after[k], c.expect(before[k], centre), c.name);
			EXPECT_EQ(e.p, m.p);
			EXPECT_EQ(e.colour, m.colour);
			EXPECT_EQ(e.group, m.group);
		}
	}
}

TEST(ExploreEdit, a_dragged_corner_follows_the_pointer_and_the_opposite_one_stays)
{
	const ifs_map m = fern_maps()[3];
	for (int k = 0; k < 4; k++) {
		SCOPED_TRACE(k);
		const auto before = frame_image(m, frame);
		const plane_point to{before[k].x + 0.3, before[k].y - 0.45};
		ifs_map stretched = m, swung = m;
		ASSERT_TRUE(drag_corner(stretched, frame, k, to));
		ASSERT_TRUE(swing_corner(swung, frame, k, to));
		for (const ifs_map *e : {&stretched, &swung}) {
			const auto after = frame_image(*e, frame);
			expect_near(after[k], to, "dragged corner");
			expect_near(after[(k + 2) % 4], before[(k + 2) % 4], "opposite corner");
		}
		// Stretched along its sides: each side keeps its direction.
		const auto s = frame_image(stretched, frame);
		for (int i = 0; i < 4; i++) {
			const int j = (i + 1) % 4;
			const double cross = (s[j].x - s[i].x) * (before[j].y - before[i].y) -
			                     (s[j].y - s[i].y) * (before[j].x - before[i].x);
			EXPECT_NEAR(cross, 0, 1e-12) << "side " << i;
		}
		// Swung: its shape kept, the sides in the same ratio.
		const auto w = frame_image(swung, frame);
		EXPECT_NEAR(length(w[0], w[1]) / length(w[1], w[2]),
		            length(before[0], before[1]) / length(before[1], before[2]), 1e-12);
	}
	// A map with no area has no sides to stretch along; the pointer leaves
	// it as it is.
	ifs_map flat = fern_maps()[0];
	const ifs_map was = flat;
	EXPECT_FALSE(drag_corner(flat, frame, 1, {1, 1}));
	EXPECT_EQ(flat.a, was.a);
	EXPECT_EQ(flat.d, was.d);
	EXPECT_EQ(flat.e, was.e);
}

TEST(ExploreEdit, a_half_copy_sits_in_the_middle_of_its_map)
{
	const ifs_map m = fern_maps()[1];
	const ifs_map h = half_copy(m, frame);
	expect_near(image_centre(h, frame), image_centre(m, frame), "centre");
	const auto q = frame_image(m, frame), r = frame_image(h, frame);
	EXPECT_NEAR(length(r[0], r[1]), length(q[0], q[1]) / 2, 1e-12);
	EXPECT_NEAR(length(r[1], r[2]), length(q[1], q[2]) / 2, 1e-12);
	EXPECT_EQ(h.p, m.p);
	EXPECT_EQ(h.colour, m.colour);
	EXPECT_EQ(h.group, m.group);
}

TEST(ExploreEdit, weights_come_from_the_areas_with_a_floor)
{
	const struct {
		const char *name;
		std::vector<ifs_map> maps;
		std::vector<double> want;
	} cases[] = {
		// Areas 0, 0.7241, 0.1038, 0.1088; the stem gets the floor, a
		// twentieth of the largest.
		{"fern", fern_maps(), {0.036205, 0.7241, 0.1038, 0.1088}},
		{"equal", {{0.5, 0, 0, 0.5, 0, 0, 9, 1, 0}, {0, 0.5, -0.5, 0, 1, 0, 1, 2, 0}}, {1, 1}},
		{"none has area", {{0, 0, 0, 0, 0, 0, 3, 1, 0}, {1, 1, 1, 1, 0, 0, 5, 1, 0}}, {1, 1}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<ifs_map> maps = c.maps;
		weights_from_areas(maps);
		double sum = 0;
		for (double w : c.want)
			sum += w;
		for (size_t i = 0; i < maps.size(); i++)
			EXPECT_NEAR(maps[i].p, c.want[i] / sum, 1e-12) << i;
	}
}

TEST(ExploreEdit, a_press_takes_the_smallest_map_under_it_and_presses_again_go_round)
{
	std::vector<ifs_map> maps = {
		{0.5, 0, 0, 0.5, 0, 0, 1, 1, 0},         // the lower left quarter of the unit square
		{0.5, 0, 0, 0.5, 0.48, 0, 1, 1, 0},      // overlapping it on the right, the same size
		{0.2, 0, 0, 0.2, 0.8, 0.8, 1, 1, 0},     // alone at the top right
		{0.1, 0, 0, 0.1, 0.05, 0.05, 1, 1, 0},   // small, inside the first
		{0, 0.8, -0.8, 0, 0.01, 0.85, 1, 1, 0},  // turned, over most, and drawn on top
	};
	const plane_area unit{0, 1, 0, 1};
	const struct {
		plane_point p;
		std::vector<int> under;
	} cases[] = {
		{{0.1, 0.1}, {3, 0, 4}},                            // the small one inside the selected large one first
		{{0.3, 0.1}, {0, 4}},    {{0.49, 0.1}, {1, 0, 4}},  // two the same size: the top one first
		{{0.9, 0.9}, {2}},       {{0.99, 0.1}, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
		const std::vector<int> under = maps_at(maps, unit, c.p);
		EXPECT_EQ(under, c.under);
		// A press where the selected map is not takes the smallest; each
		// press again the next, round to the smallest after the largest.
		int at = next_map(under, -1);
		EXPECT_EQ(at, under.empty() ? -1 : under[0]);
		for (size_t k = 0; k < 2 * under.size(); k++) {
			EXPECT_EQ(at, under[k % under.size()]) << "press " << k + 1;
			at = next_map(under, at);
		}
	}

	const view v{unit, 101, 101};
	// Corner 2 of map 2 is at (1, 1): pixel place (100, 1).
	EXPECT_EQ(handle_at(v, maps, 0, 99.5, 1.5), 2 * 4 + 2);
	EXPECT_EQ(handle_at(v, maps, 0, 100 - handle_reach - 2, 0), -1);
	// Corner 1 of map 0, at (50, 101), and corner 0 of map 1, at (48, 101),
	// lie close; the selected wins.
	EXPECT_EQ(handle_at(v, maps, 0, 50, 100), 0 * 4 + 1);
	EXPECT_EQ(handle_at(v, maps, 1, 50, 100), 1 * 4 + 0);
}

TEST(ExploreEdit, undo_and_redo_bring_back_every_bit)
{
	edit_state now{fern_maps(), 0};
	const edit_state first = now;
	edit_history h;
	std::vector<edit_state> seen{now};
	// Many edits, each kept.
	for (int i = 0; i < 1000; i++) {
		h.keep(now);
		const int k = i % 4;
		now.selected = k;
		turn_map(now.maps[k], 5, image_centre(now.maps[k], frame));
		scale_map(now.maps[k], 1.05, {0.1, 0.2});
		seen.push_back(now);
	}
	for (int i = 1000; i > 0; i--) {
		ASSERT_TRUE(h.undo(now));
		ASSERT_TRUE(now == seen[i - 1]) << i;
	}
	EXPECT_FALSE(h.undo(now));
	EXPECT_TRUE(now == first);
	for (int i = 1; i <= 3; i++) {
		ASSERT_TRUE(h.redo(now));
		EXPECT_TRUE(now == seen[i]);
	}
	// A new edit forgets what could be redone.
	h.keep(now);
	move_map(now.maps[0], 1, 1);
	EXPECT_FALSE(h.redo(now));
	EXPECT_EQ(h.undos(), 4u);
}

TEST(ExploreTitle, tells_the_file_the_maps_the_zoom_the_edit_the_rounds_and_the_pointer)
{
	const struct {
		title_facts f;
		const char *want;
	} cases[] = {
		{{"fern.ifs", 4, 1, false, -1, false, {0, 0}, 0, "", false},
	         "fern.ifs - 4 maps - zoom 1 - drawing - fernview"},
		{{"one.ifs", 1, 1.25, true, 0, false, {0, 0}, 0, "", false, 1, 5, false},
	         "one.ifs (edited) - 1 map - zoom 1.25 - editing map 1 - round 1 of 5 - fernview"},
		{{"fern.ifs", 4, 1953.125, false, -1, true, {0.123456, -5.5}, 0.01, "", false, 4, 3, false},
	         "fern.ifs - 4 maps - zoom 1953 - round 4 of 4 - 0.12, -5.50 - fernview"},
		{{"fern.ifs", 4, 2.4e11, false, -1, true, {0.1234567891234, 2}, 3e-12, "", false, 5, 5, true},
	         "fern.ifs - 4 maps - zoom 2.4e+11 - final - 0.123456789123, 2.000000000000 - fernview"},
		{{"fern.ifs", 4, 1, false, -1, true, {1234.5, -20}, 3, "saved fernview-002.ifs", false, 1, 1, true},
	         "fern.ifs - saved fernview-002.ifs - 4 maps - zoom 1 - final - 1234, -20 - fernview"},
		{{"random set", 5, 1, true, 2, true, {0, 0}, 0.01, "", true, 2, 5, false},
	         "random set (edited) - unsaved edits: q again quits, s saves - fernview"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(title_text(c.f), c.want);
}

TEST(ExploreTitle, a_saved_file_names_its_source_safely_whatever_the_name_holds)
{
	const struct {
		std::string name, said;
	} cases[] = {
		{"fern.ifs", "fern.ifs"},
		// Ctrl-Z ends a data file for the reader.
		{"a\x1a"
	         "b.ifs",
	         "a\\x1ab.ifs"},
		{"new\nline.ifs", "new\\nline.ifs"},
		{"cr\r.ifs", "cr\\r.ifs"},
		{"tab\t.ifs", "tab\\t.ifs"},
		// A backslash too, so that no two names read the same.
		{"back\\x1a.ifs", "back\\\\x1a.ifs"},
		{"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
		{"foug\xc3\xa8re.ifs", "foug\xc3\xa8re.ifs"},
		{std::string(250, '\x1a'),
	         [] {
			 std::string s;
			 for (int i = 0; i < 250; i++)
				 s += "\\x1a";
			 return s;
		 }()},
	};
	ifs_store store;
	store.set.size = 1;
	store.set.density = 0.5;
	store.maps[0] = {0.5, 0, 0, 0.5, 0.25, 0, 1, 1, 0};
	store.set.area[1] = store.set.area[3] = 1;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.said);
		EXPECT_EQ(printable(c.name), c.said);
		saved_view sv;
		sv.file = "fernview-007.ifs";
		sv.source = c.name;
		sv.v = {{-1, 2, 0, 4}, 300, 600};
		sv.zoom = 2;
		const std::string comment = saved_comment(sv);
		EXPECT_EQ(comment,
		          "fernview-007.ifs: the view of " + c.said +
		                  " at zoom 2, centre 0, 2 - as fernview showed it at 300 x 600; fernbake -c -x "
		                  "300 -y 600 fernview-007.ifs draws it so");

		// Written and read back: the set whole, the comment in lines of
		// its own.
		char *buf = nullptr;
		size_t size = 0;
		std::FILE *f = open_memstream(&buf, &size);
		ASSERT_TRUE(ifswrite(f, store.set, comment.c_str(), {"# kept"}));
		std::fclose(f);
		std::string text(buf, size);
		std::free(buf);
		ifs_store back;
		std::vector<std::string> comments;
		text_file in(fmemopen(text.data(), text.size(), "r"));
		ifsread(in, back.set, 0, &comments);
		EXPECT_EQ(back.set.size, 1);
		EXPECT_EQ(std::memcmp(&back.maps[0], &store.maps[0], offsetof(ifs_map, colour)), 0);
		ASSERT_GE(comments.size(), 2u);
		EXPECT_EQ(comments[0], "# kept");
		std::string joined;
		for (size_t i = 1; i < comments.size(); i++)
			joined += comments[i].substr(2);
		EXPECT_EQ(joined, comment);
	}
}

TEST(ExploreDraw, lines_are_clipped_to_the_canvas_wherever_their_ends_lie)
{
	std::vector<uint32_t> rgb(20 * 10, 0);
	const canvas c{rgb.data(), 20, 10};
	draw_line(c, -1e15, 4, 1e15, 4, 7);
	draw_line(c, 3, -1e300, 3, 1e300, 5);
	draw_line(c, NAN, 0, 5, 5, 9);
	draw_line(c, -50, -50, -10, -1, 9);  // all outside
	for (int y = 0; y < 10; y++) {
		for (int x = 0; x < 20; x++) {
			const uint32_t want = x == 3 ? 5 : y == 4 ? 7 : 0;
			EXPECT_EQ(rgb[y * 20 + x], want) << x << "," << y;
		}
	}
}

TEST(ExploreDraw, outlines_take_the_colours_the_picture_gives_the_maps)
{
	std::vector<ifs_map> maps = fern_maps();
	maps[0].colour = 0;  // drawn in black: outlined in grey
	ifs_store store;
	std::copy(maps.begin(), maps.end(), store.maps.begin());
	store.set.size = 4;
	// No colour lines: each map its own default colour, by its place.
	EXPECT_EQ(outline_colours(store.set), (std::vector<uint32_t>{0x808080, 0x55ff55, 0x5555ff, 0xffff55}));
	// Colour lines: the entries the maps name.
	store.colours[1] = {3, 0, 0};
	EXPECT_EQ(outline_colours(store.set), (std::vector<uint32_t>{0x808080, 0xff0000, 0xff0000, 0xff0000}));
}

}  // namespace
}  // namespace fern
