// fernview FILE.ifs as a user meets it: the explorer's window on a private
// X display, driven by keys and by real pointer events, and the files its s
// writes read back and drawn by fernbake.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ifs.h"
#include "fernview/explore_view.h"
#include "formats/ifsread.h"
#include "platform/textfile.h"
#include "tests/fernview/xsession.h"
#include "tests/support/run.h"

namespace fern {
namespace {

using namespace fern::test;

// The classic fern, few points a pixel: the explorer's rounds end soon.
const char fern_file[] = "# a fern\n"
			 "4 0.05 0\n"
			 "-2.75 5.5 -0.25 10.5\n"
			 "0     0     0     0.16 0 0    0.01 1 0\n"
			 "0.85  0.04 -0.04  0.85 0 1.6  0.85 1 0\n"
			 "0.2  -0.26  0.23  0.22 0 1.6  0.07 1 0\n"
			 "-0.15 0.28  0.26  0.24 0 0.44 0.07 1 0\n";

// A key that closes the window it goes to, pressed on the display's
// keyboard: sent to the window by name, the sender may find the window gone
// before it lets the key go, and the key would stay down.  The window under
// the pointer (the display's middle, or where a test moved it) takes it.
void press_to_close(const std::string &key) { xdotool({"key", key}); }

struct data_file {
	std::unique_ptr<ifs_store> store = std::make_unique<ifs_store>();
	ifs_set &set() { return store->set; }
	ifs_map &map(int i) { return store->maps[i]; }
};

data_file read_set(const std::string &path)
{
	data_file d;
	std::unique_ptr<text_file> f = text_file::open(path.c_str());
	EXPECT_TRUE(f) << path;
	if (f)
		ifsread(*f, d.set(), 0);
	return d;
}

// The explorer on a data file in a directory of its own, on a display of
// its own.
class Explorer : public testing::Test {
protected:
	// The title starts with the name, its control characters escaped.
	void start(const std::string &contents = fern_file, const std::string &name = "fern.ifs",
	           const std::string &title = "^fern\\.ifs")
	{
		write_file(dir + "/" + name, contents);
		fv = std::make_unique<background>(FERNVIEW, std::vector<std::string>{name}, dir);
		ASSERT_TRUE(wait_until(30, [&] { return !(win = find_window_like(title)).empty(); })) << fv->err();
		g = window_geometry(win);
	}

	void TearDown() override
	{
		fv.reset();
		std::filesystem::remove_all(dir);
	}

	void fresh_display()
	{
		fv.reset();
		x.reset();
		x = std::make_unique<xvfb>();
	}

	void keys(const std::vector<std::string> &names)
	{
		for (const std::string &k : names)
			send_key(win, k);
	}

	// Waits for the title to say so.
	bool title_has(const std::string &text, int seconds = 30)
	{
		return wait_until(seconds, [&] { return window_name(win).find(text) != std::string::npos; });
	}

	// Presses s and reads back the file it says it saved.
	data_file save(int n)
	{
		const std::string name = "fernview-00" + std::to_string(n) + ".ifs";
		send_key(win, "s");
		EXPECT_TRUE(wait_until(30, [&] { return fv->out().find("saved " + name + "\n") != std::string::npos; }))
			<< fv->out() << fv->err();
		return read_set(dir + "/" + name);
	}

	// The window's pixels, 0xRRGGBB.
	std::vector<uint32_t> pixels()
	{
		const shot s = screenshot();
		std::vector<uint32_t> p;
		for (int y = g.y; y < g.y + g.height; y++)
			for (int x = g.x; x < g.x + g.width; x++)
				p.push_back(s.rgb.at(static_cast<size_t>(y) * s.width + x));
		return p;
	}

	std::unique_ptr<xvfb> x = std::make_unique<xvfb>();
	const std::string dir = temp_dir();
	std::unique_ptr<background> fv;
	std::string win;
	geometry g;
};

TEST_F(Explorer, shows_the_set_where_fernbake_draws_it)
{
	start();
	EXPECT_TRUE(title_has("fern.ifs - 4 maps - zoom 1 - ")) << window_name(win);
	// The fern's shape, less what the display has no room for.
	EXPECT_NEAR(static_cast<double>(g.width - 1) / (g.height - 1), 5.5 / 10.5, 1.0 / g.height);
	// The last round, at 256 times the file's density (a few million
	// points), is fernbake's colour picture at that density.
	const run_result r = run(FERNBAKE, {"-q", "-c", "-r", "256", "-x", std::to_string(g.width), "-y",
	                                    std::to_string(g.height), dir + "/fern.ifs"});
	ASSERT_EQ(r.status, 0) << r.err;
	const std::string header = "P6\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
	ASSERT_EQ(r.out.substr(0, header.size()), header);
	std::vector<uint32_t> want;
	for (size_t i = header.size(); i + 2 < r.out.size(); i += 3)
		want.push_back(uint32_t{static_cast<uint8_t>(r.out[i])} << 16 |
		               uint32_t{static_cast<uint8_t>(r.out[i + 1])} << 8 | static_cast<uint8_t>(r.out[i + 2]));
	std::vector<uint32_t> got;
	EXPECT_TRUE(wait_until(120, [&] { return (got = pixels()) == want; }))
		<< std::count_if(got.begin(), got.end(), [](uint32_t v) { return v != 0; }) << " pixels lit, "
		<< std::count_if(want.begin(), want.end(), [](uint32_t v) { return v != 0; }) << " wanted";
	EXPECT_TRUE(title_has(" - zoom 1 - final - ")) << window_name(win);
	press_to_close("q");
	EXPECT_EQ(fv->wait(30), 0);
	EXPECT_EQ(fv->err(), "");
	EXPECT_EQ(fv->out(), "") << "no banner, nothing";
}

TEST_F(Explorer, the_title_shows_the_rounds_until_the_picture_is_final)
{
	// Twenty times the points a pixel: the last round takes seconds.
	std::string denser = fern_file;
	denser.replace(denser.find("4 0.05 0"), 8, "4 1 0");
	start(denser);
	// Every title seen, until the last round's.
	std::vector<std::string> seen;
	ASSERT_TRUE(wait_until(120, [&] {
		seen.push_back(window_name(win));
		return seen.back().find(" - final - ") != std::string::npos;
	})) << seen.back();
	int last_round = 0;
	for (const std::string &t : seen) {
		int k = 0, n = 0;
		const size_t at = t.find(" - round ");
		if (at == std::string::npos)
			continue;
		ASSERT_EQ(std::sscanf(t.c_str() + at, " - round %d of %d - ", &k, &n), 2) << t;
		EXPECT_GE(k, last_round) << t;
		EXPECT_LE(k, n) << t;
		last_round = k;
	}
	EXPECT_GT(last_round, 0) << "no round shown before the last";
	// A new view starts the rounds again.
	keys({"plus"});
	EXPECT_TRUE(title_has("zoom 1.25 - final - ", 120)) << window_name(win);
	press_to_close("q");
	EXPECT_EQ(fv->wait(30), 0);
}

TEST_F(Explorer, zooming_by_keys_and_by_the_wheel_keeps_the_point_under_the_pointer)
{
	start();
	const double w = 5.5, h = 10.5, x0 = -2.75, y0 = -0.25;
	const int W = g.width, H = g.height;
	// Two notches in with +, at the window's centre, which stays.
	keys({"plus", "plus"});
	const double cx = x0 + (W / 2.0) * w / (W - 1), cy = y0 + (H - H / 2.0) * h / (H - 1);
	const double w2 = w / 1.25 / 1.25, h2 = h / 1.25 / 1.25;
	const double x2 = cx - (W / 2.0) * w2 / (W - 1), y2 = cy - (H - H / 2.0) * h2 / (H - 1);
	// Three in and one out with the wheel, near the top left corner.
	const int px = 12, py = 9;
	const double under_x = x2 + (px + 0.5) * w2 / (W - 1), under_y = y2 + (H - py - 0.5) * h2 / (H - 1);
	xdotool({"mousemove", "--window", win, std::to_string(px), std::to_string(py)});
	ASSERT_TRUE(title_has("zoom 1.562"));
	xdotool({"click", "4"});
	xdotool({"click", "4"});
	xdotool({"click", "4"});
	xdotool({"click", "5"});
	ASSERT_TRUE(title_has("zoom 2.441")) << window_name(win);

	data_file d = save(1);
	const double *a = d.set().area;
	EXPECT_NEAR(a[1], w / std::pow(1.25, 4), 1e-12);
	EXPECT_NEAR(a[3], h / std::pow(1.25, 4), 1e-12);
	// The point under the pointer, at the same place in the saved area.
	EXPECT_NEAR(a[0] + (px + 0.5) * a[1] / (W - 1), under_x, 1e-12);
	EXPECT_NEAR(a[2] + (H - py - 0.5) * a[3] / (H - 1), under_y, 1e-12);
	EXPECT_TRUE(a[0] <= under_x && under_x <= a[0] + a[1]);
	EXPECT_TRUE(a[2] <= under_y && under_y <= a[2] + a[3]);
	// The rest as the file had it.
	EXPECT_EQ(d.set().size, 4);
	EXPECT_EQ(d.set().density, 0.05);
	data_file orig = read_set(dir + "/fern.ifs");
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(std::memcmp(&d.map(i), &orig.map(i), offsetof(ifs_map, colour)), 0) << i;
	// Back to the file's area.
	keys({"0"});
	ASSERT_TRUE(title_has("zoom 1 "));
	data_file home = save(2);
	EXPECT_EQ(std::memcmp(home.set().area, orig.set().area, sizeof orig.set().area), 0);
}

plane_point apply(const ifs_map &m, plane_point p)
{
	return {m.a * p.x + m.b * p.y + m.e, m.c * p.x + m.d * p.y + m.f};
}

// The map followed by x -> c + k R(t) (x - c).
ifs_map about(const ifs_map &m, plane_point c, double k, double degrees)
{
	const double t = degrees * std::numbers::pi / 180, cs = k * std::cos(t), sn = k * std::sin(t);
	ifs_map r = m;
	r.a = cs * m.a - sn * m.c;
	r.b = cs * m.b - sn * m.d;
	r.c = sn * m.a + cs * m.c;
	r.d = sn * m.b + cs * m.d;
	r.e = c.x + cs * (m.e - c.x) - sn * (m.f - c.y);
	r.f = c.y + sn * (m.e - c.x) + cs * (m.f - c.y);
	return r;
}

TEST_F(Explorer, keys_move_turn_and_scale_a_map_and_ctrl_z_takes_it_back_exactly)
{
	start();
	keys({"e", "Tab", "Tab"});
	ASSERT_TRUE(title_has("editing map 3"));
	keys({"Right", "less", "bracketright"});
	ASSERT_TRUE(title_has("(edited)"));
	data_file d = save(1);
	const double *a = d.set().area;
	const plane_point centre{a[0] + a[1] / 2, a[2] + a[3] / 2};

	data_file orig = read_set(dir + "/fern.ifs");
	ifs_map want = orig.map(2);
	want.e += a[1] / 64;
	want = about(want, apply(want, centre), 1, 5);
	want = about(want, apply(want, centre), 1.05, 0);
	const ifs_map &got = d.map(2);
	for (auto [g, w] : {std::pair{got.a, want.a},
	                    {got.b, want.b},
	                    {got.c, want.c},
	                    {got.d, want.d},
	                    {got.e, want.e},
	                    {got.f, want.f}})
		EXPECT_NEAR(g, w, 1e-12);
	EXPECT_EQ(got.p, want.p);
	for (int i : {0, 1, 3})
		EXPECT_EQ(std::memcmp(&d.map(i), &orig.map(i), offsetof(ifs_map, colour)), 0) << i;

	// Saved: no longer edited; three undos make it so again, and bring
	// back every bit of the file's map.
	ASSERT_TRUE(wait_until(10, [&] { return window_name(win).find("(edited)") == std::string::npos; }));
	keys({"ctrl+z", "ctrl+z", "ctrl+z"});
	ASSERT_TRUE(title_has("(edited)"));
	data_file back = save(2);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(std::memcmp(&back.map(i), &orig.map(i), offsetof(ifs_map, colour)), 0) << i;
	// And redo the lot.
	keys({"ctrl+y", "ctrl+y", "ctrl+y"});
	data_file again = save(3);
	EXPECT_EQ(std::memcmp(&again.map(2), &d.map(2), offsetof(ifs_map, colour)), 0);
}

TEST_F(Explorer, a_corner_dragged_with_the_mouse_goes_where_the_pointer_goes)
{
	start();
	const double w = 5.5, h = 10.5, x0 = -2.75, y0 = -0.25;
	const int W = g.width, H = g.height;
	const double sx = (W - 1) / w, sy = (H - 1) / h;
	data_file orig = read_set(dir + "/fern.ifs");
	// The lower right corner of map 3's parallelogram: the image of the
	// frame's lower right corner.
	const ifs_map m = orig.map(2);
	const plane_point corner = apply(m, {x0 + w, y0}), opposite = apply(m, {x0, y0 + h});
	const int cx = static_cast<int>(std::floor((corner.x - x0) * sx));
	const int cy = static_cast<int>(std::floor(H - (corner.y - y0) * sy));
	ASSERT_TRUE(cx > 10 && cx < W - 40 && cy > 30 && cy < H - 10) << cx << "," << cy;
	keys({"e"});
	ASSERT_TRUE(title_has("editing map 1"));
	xdotool({"mousemove", "--window", win, std::to_string(cx), std::to_string(cy)});
	xdotool({"mousedown", "1"});
	for (int step = 1; step <= 5; step++)
		xdotool({"mousemove", "--window", win, std::to_string(cx + 5 * step), std::to_string(cy - 4 * step)});
	xdotool({"mouseup", "1"});
	ASSERT_TRUE(title_has("(edited) - 4 maps - zoom 1 - editing map 3"));

	data_file d = save(1);
	const ifs_map &got = d.map(2);
	// 25 pixels right and 20 up, in the plane.
	const plane_point moved = apply(got, {x0 + w, y0}), stayed = apply(got, {x0, y0 + h});
	EXPECT_NEAR(moved.x, corner.x + 25 / sx, 1e-12);
	EXPECT_NEAR(moved.y, corner.y + 20 / sy, 1e-12);
	EXPECT_NEAR(stayed.x, opposite.x, 1e-12);
	EXPECT_NEAR(stayed.y, opposite.y, 1e-12);
	// Stretched along its sides: the side from the opposite corner along
	// the frame's width keeps its direction.
	const plane_point side = apply(got, {x0 + w, y0 + h}), was = apply(m, {x0 + w, y0 + h});
	const double cross = (side.x - stayed.x) * (was.y - opposite.y) - (side.y - stayed.y) * (was.x - opposite.x);
	EXPECT_NEAR(cross, 0, 1e-12);

	// A drag on nothing in particular pans; a drag inside a map moves it.
	keys({"ctrl+z"});
	const plane_point inside = apply(m, {x0 + w / 2, y0 + h / 2});
	const int ix = static_cast<int>(std::floor((inside.x - x0) * sx)),
		  iy = static_cast<int>(std::floor(H - (inside.y - y0) * sy));
	xdotool({"mousemove", "--window", win, std::to_string(ix), std::to_string(iy)});
	xdotool({"mousedown", "1"});
	xdotool({"mousemove", "--window", win, std::to_string(ix - 7), std::to_string(iy + 3)});
	xdotool({"mouseup", "1"});
	ASSERT_TRUE(title_has("(edited)"));
	data_file mv = save(2);
	EXPECT_NEAR(mv.map(2).e, m.e - 7 / sx, 1e-12);
	EXPECT_NEAR(mv.map(2).f, m.f - 3 / sy, 1e-12);
	EXPECT_EQ(mv.map(2).a, m.a);
	EXPECT_EQ(mv.map(2).d, m.d);
}

TEST_F(Explorer, a_press_selects_the_smallest_map_under_it_and_clicks_there_go_round)
{
	// A large map, selected first, and a small one inside it.
	start("2 0.05 0\n-1 2 -1 2\n"
	      "0.9 0 0 0.9 0 0 0.5 1 0\n"
	      "0.2 0 0 0.2 0.5 0.5 0.5 2 0\n");
	const int W = g.width, H = g.height;
	// The pixel of a point of the plane.
	auto pixel = [&](double x, double y) {
		return std::vector<std::string>{std::to_string(static_cast<int>((x + 1) / 2 * (W - 1))),
		                                std::to_string(static_cast<int>((1 - y) / 2 * (H - 1)))};
	};
	auto click_at = [&](double x, double y) {
		std::vector<std::string> a{"mousemove", "--window", win};
		for (const std::string &v : pixel(x, y))
			a.push_back(v);
		xdotool(a);
		xdotool({"click", "1"});
	};
	keys({"e"});
	ASSERT_TRUE(title_has("editing map 1"));
	const struct {
		double x, y;
		int selected;
	} clicks[] = {
		{0.5, 0.5, 2},    // the small one, inside the selected large one
		{0.5, 0.5, 1},    // again there: the next larger
		{0.5, 0.5, 2},    // and round to the smallest
		{-0.5, -0.5, 1},  // elsewhere, only the large one
		{0.45, 0.55, 2},  // a new place in the small one
	};
	for (const auto &c : clicks) {
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
		click_at(c.x, c.y);
		ASSERT_TRUE(title_has("editing map " + std::to_string(c.selected) + " ")) << window_name(win);
	}
	// A drag from where the last click was moves the map it selected.
	xdotool({"mousedown", "1"});
	const std::vector<std::string> to = pixel(0.45, 0.55);
	xdotool({"mousemove", "--window", win, std::to_string(std::stoi(to[0]) + 10), to[1]});
	xdotool({"mouseup", "1"});
	ASSERT_TRUE(title_has("(edited) - 2 maps - zoom 1 - editing map 2 "));
	data_file d = save(1);
	EXPECT_NEAR(d.map(1).e, 0.5 + 10 * 2.0 / (W - 1), 1e-12);
	EXPECT_EQ(d.map(1).f, 0.5);
	EXPECT_EQ(d.map(0).e, 0);
}

TEST_F(Explorer, a_saved_file_keeps_the_comments_and_says_where_the_view_came_from_in_short_numbers)
{
	const std::string commented = std::string("# a fern\n#second\n") + fern_file + "0 0 0\n2 3 1\n# the end\n";
	const struct {
		const char *what;
		std::string name, title;
		std::string said;  // the name, as the comment gives it
	} cases[] = {
		{"a plain name", "fern.ifs", "^fern\\.ifs", "fern.ifs"},
		// A Ctrl-Z would end the file for the reader, a carriage return
		// would be dropped, a line feed would start a line of its own.
		{"control characters", "fern\x1a\n\\\r.ifs", "^fern", "fern\\x1a\\n\\\\\\r.ifs"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fresh_display();
		std::filesystem::remove_all(dir);
		std::filesystem::create_directory(dir);
		start(commented, c.name, c.title);
		data_file d = save(1);
		const std::string w = std::to_string(g.width), h = std::to_string(g.height);
		EXPECT_EQ(read_file(dir + "/fernview-001.ifs"),
		          "# a fern\n#second\n# a fern\n# the end\n"
		          "# fernview-001.ifs: the view of " +
		                  c.said + " at zoom 1, centre 0, 5 - as fernview showed it at " + w + " x " + h +
		                  "; fernbake -c -x " + w + " -y " + h +
		                  " fernview-001.ifs draws it so\n"
		                  "4 0.05 0\n"
		                  "-2.75 5.5 -0.25 10.5\n"
		                  "0 0 0 0.16 0 0 0.01 1 0\n"
		                  "0.85 0.04 -0.04 0.85 0 1.6 0.85 1 0\n"
		                  "0.2 -0.26 0.23 0.22 0 1.6 0.07 1 0\n"
		                  "-0.15 0.28 0.26 0.24 0 0.44 0.07 1 0\n"
		                  "0 0 0\n2 3 1\n");
		data_file orig = read_set(dir + "/" + c.name);
		EXPECT_EQ(d.set().size, 4);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(std::memcmp(&d.map(i), &orig.map(i), offsetof(ifs_map, colour)), 0) << i;
			EXPECT_EQ(d.map(i).colour, orig.map(i).colour) << i;
			EXPECT_EQ(d.map(i).group, orig.map(i).group) << i;
		}
		for (int i = 0; i < 16; i++)
			EXPECT_EQ(std::memcmp(&d.store->colours[i], &orig.store->colours[i], sizeof(ifs_colour)), 0)
				<< i;
		press_to_close("q");
		EXPECT_EQ(fv->wait(30), 0);
	}
}

// A PNG picture that fernbake drew is a data file too: the explorer opens
// the set it carries, with its comments, which a saved file keeps.
TEST_F(Explorer, opens_the_set_a_png_picture_carries)
{
	const std::string made = temp_dir();
	write_file(made + "/fern.ifs", fern_file);
	const run_result r = run(FERNBAKE, {"-q", "-c", "-s", "40", "-o", made + "/fern.png", made + "/fern.ifs"});
	ASSERT_EQ(r.status, 0) << r.err;
	start(read_file(made + "/fern.png"), "fern.png", "^fern\\.png");
	std::filesystem::remove_all(made);
	EXPECT_TRUE(title_has("fern.png - 4 maps - zoom 1 - ")) << window_name(win);
	EXPECT_NEAR(static_cast<double>(g.width - 1) / (g.height - 1), 5.5 / 10.5, 1.0 / g.height);
	save(1);
	const std::string saved = read_file(dir + "/fernview-001.ifs");
	EXPECT_EQ(saved.rfind("# a fern\n# fernview-001.ifs: the view of fern.png at zoom 1", 0), 0u) << saved;
	press_to_close("q");
	EXPECT_EQ(fv->wait(30), 0);
	EXPECT_EQ(fv->err(), "");
}

TEST_F(Explorer, quitting_with_unsaved_edits_takes_a_second_asking)
{
	const struct {
		const char *what;
		std::vector<std::string> before;  // keys, then "close" for the window's close
		std::vector<std::string> quits;   // each but the last leaves it running
	} cases[] = {
		{"no edits: q", {}, {"q"}},
		{"no edits: Escape", {}, {"Escape"}},
		{"edited: q twice", {"e", "Right"}, {"q", "q"}},
		{"edited: Escape, then q", {"e", "bracketleft"}, {"Escape", "q"}},
		{"edited: closed twice", {"e", "Right"}, {"close", "close"}},
		{"edited, then saved: q", {"e", "Right", "s"}, {"q"}},
		{"edited, asked, another key: q twice again", {"e", "Right", "q", "plus"}, {"q", "q"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A display of its own: a key that ends the program may end the
		// sender too, before it lets the key go, and the display would
		// repeat it into the next window.
		fresh_display();
		start();
		keys(c.before);
		for (size_t i = 0; i < c.quits.size(); i++) {
			if (c.quits[i] == "close")
				close_window(win);
			else
				press_to_close(c.quits[i]);
			if (i + 1 < c.quits.size()) {
				ASSERT_TRUE(title_has("unsaved edits: q again quits, s saves"));
				std::this_thread::sleep_for(std::chrono::milliseconds(300));
				ASSERT_TRUE(fv->running()) << "ended at the first asking";
			}
		}
		EXPECT_EQ(fv->wait(30), 0);
		EXPECT_EQ(fv->err(), "");
	}
}

TEST_F(Explorer, a_bad_file_gets_the_readers_message_and_no_window)
{
	const struct {
		const char *contents;  // nullptr: no such file
		const char *message;
	} cases[] = {
		{nullptr, "Can't open input file 'fern.ifs'"},
		{"", "premature end of input file"},
		{"4 10 0\n-1 2 -1 2\n0.5 0 0 0.5 0 0 1 1 0\n", "premature end of input file"},
		{"0 10 0\n", "Size zero  --  no transformations"},
		{"1 0 0\n", "Density zero  --  no calculations"},
		{"1 10 0\n-1 2 -1 2\n0.5 0 0 0.5 0 0 1 1 26\n", "line 3: group 26 out of range 0 to 25"},
		{"\x89PNG\r\n\x1a\nnothing else", "'fern.ifs': a PNG picture that can't be read"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.message);
		std::filesystem::remove(dir + "/fern.ifs");
		if (c.contents)
			write_file(dir + "/fern.ifs", c.contents);
		const run_result r = run(FERNVIEW, {"fern.ifs"}, "/dev/null", dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, std::string("\nError:") + c.message + "\n");
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(find_window_like("fern"), "");
	}
}

TEST(ExplorerFromSlideshow, x_explores_the_set_on_the_screen_and_q_comes_back)
{
	xvfb x;
	const std::string dir = temp_dir();
	background fv(FERNVIEW, {"-l", "3", "-u", "3", "-d", "500"}, dir);
	std::string show;
	ASSERT_TRUE(wait_until(30, [&] { return !(show = find_window("fernview")).empty(); })) << fv.err();
	send_key(show, "x");
	std::string ex;
	ASSERT_TRUE(wait_until(30, [&] { return !(ex = find_window_like("^random set - 3 maps")).empty(); }))
		<< fv.err();
	EXPECT_EQ(find_window("fernview"), "") << "one window at a time";
	send_key(ex, "s");
	ASSERT_TRUE(wait_until(30, [&] { return fv.out().find("saved fernview-001.ifs\n") != std::string::npos; }));
	const data_file d = read_set(dir + "/fernview-001.ifs");
	EXPECT_EQ(d.store->set.size, 3);
	EXPECT_EQ(d.store->set.area[0], -1.0);
	EXPECT_EQ(d.store->set.area[1], 2.0);
	press_to_close("q");
	ASSERT_TRUE(wait_until(30, [&] { return !(show = find_window("fernview")).empty(); })) << "back";
	press_to_close("q");
	EXPECT_EQ(fv.wait(30), 0);
	EXPECT_EQ(fv.err(), "");
	std::filesystem::remove_all(dir);
}

// Children that keep every processor busy while they live, as a loaded
// machine does; they go with the test, however it ends.
class busy_loops {
public:
	explicit busy_loops(int n)
	{
		for (int i = 0; i < n; i++) {
			const pid_t pid = fork();
			if (pid == 0) {
				prctl(PR_SET_PDEATHSIG, SIGKILL);
				volatile unsigned spin = 0;
				for (;;)
					spin = spin + 1;
			}
			if (pid > 0)
				pids_.push_back(pid);
		}
	}
	~busy_loops()
	{
		for (pid_t pid : pids_)
			kill(pid, SIGKILL);
		for (pid_t pid : pids_)
			waitpid(pid, nullptr, 0);
	}
	busy_loops(const busy_loops &) = delete;
	busy_loops &operator=(const busy_loops &) = delete;

private:
	std::vector<pid_t> pids_;
};

TEST(ExplorerFromSlideshow, switching_back_and_forth_on_a_busy_machine_keeps_the_display)
{
	// The video starts once for the program: a start for every window
	// failed now and then ("Initgraph: ... not available") on a busy
	// machine.
	xvfb x;
	const std::string dir = temp_dir();
	const busy_loops load(6);
	background fv(FERNVIEW, {"-l", "3", "-u", "3", "-d", "500"}, dir);
	std::string show;
	ASSERT_TRUE(wait_until(60, [&] { return !(show = find_window("fernview")).empty(); })) << fv.err();
	// Every window through the one link to the display: a number of its
	// own each time.  A link opened anew hands out the same numbers again.
	std::set<std::string> shows{show};
	const int switches = 24;
	for (int i = 1; i <= switches; i++) {
		SCOPED_TRACE(testing::Message() << "switch " << i);
		// On the display's keyboard: a key sent to a window by its number
		// may find the number gone, or taken by a new window.
		press_to_close("x");
		ASSERT_TRUE(wait_until(60, [&] { return !find_window_like("^random set - 3 maps").empty(); }))
			<< fv.err();
		press_to_close("q");
		ASSERT_TRUE(wait_until(60, [&] { return !(show = find_window("fernview")).empty(); })) << fv.err();
		shows.insert(show);
	}
	EXPECT_EQ(shows.size(), switches + 1u) << "the video started again";
	press_to_close("q");
	EXPECT_EQ(fv.wait(60), 0);
	EXPECT_EQ(fv.err(), "");
	std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fern
