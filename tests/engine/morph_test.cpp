// In-between sets: maps taken apart and put together again, a morph that
// turns a map instead of flattening it, maps that grow from nothing, and a
// path without corners through three keyframes.
#include "engine/morph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace fern {
namespace {

constexpr double pi = std::numbers::pi;

// A set of the given maps (weight 0.5, colour 1, group 0 unless given).
std::unique_ptr<ifs_store> make_set(const std::vector<ifs_map> &maps, double density = 10,
                                    std::array<double, 4> area = {-1, 2, -1, 2})
{
	auto s = std::make_unique<ifs_store>();
	std::copy(maps.begin(), maps.end(), s->set.maps);
	s->set.size = static_cast<int16_t>(maps.size());
	s->set.density = density;
	std::copy(area.begin(), area.end(), s->set.area);
	return s;
}

ifs_map linear(double a, double b, double c, double d, double e = 0, double f = 0, double p = 0.5)
{
	return {a, b, c, d, e, f, p, 1, 0};
}

// A fern-like set with a colour table, a stem whose first column is zero,
// and two groups.
std::unique_ptr<ifs_store> fern_set()
{
	auto s =
		make_set({linear(0, 0, 0, 0.16, 0, 0, 0.01), linear(0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85),
	                  linear(0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07), linear(-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07)},
	                 10, {-2.75, 5.5, -0.25, 10.5});
	s->set.maps[2].colour = 2;
	s->set.maps[3].group = 1;
	s->set.colours[1] = {3, 1, 0};
	s->set.colours[2] = {0, 2, 3};
	return s;
}

double det(const ifs_map &m) { return m.a * m.d - m.b * m.c; }

// The six numbers, the weight and the area, one after another.
std::vector<double> numbers(const ifs_set &s)
{
	std::vector<double> v(s.area, s.area + 4);
	v.push_back(s.density);
	for (int i = 0; i < s.size; i++) {
		const ifs_map &m = s.maps[i];
		v.insert(v.end(), {m.a, m.b, m.c, m.d, m.e, m.f, m.p});
	}
	return v;
}

bool same_set(const ifs_set &x, const ifs_set &y)
{
	if (x.size != y.size || numbers(x) != numbers(y) || x.imm != y.imm)
		return false;
	for (int i = 0; i < x.size; i++)
		if (x.maps[i].colour != y.maps[i].colour || x.maps[i].group != y.maps[i].group)
			return false;
	for (int i = 0; i < x.n_colours; i++)
		if (x.colours[i].r != y.colours[i].r || x.colours[i].g != y.colours[i].g ||
		    x.colours[i].b != y.colours[i].b)
			return false;
	return true;
}

TEST(Morph, DecompositionRecomposesTheMap)
{
	const struct {
		const char *what;
		ifs_map m;
	} cases[] = {
		{"identity", linear(1, 0, 0, 1, 0.5, -2)},
		{"a turn and a shrink", linear(0.874972, -0.2842956, 0.2842956, 0.874972)},
		{"a reflection", linear(-0.5, 0, 0, 0.5, 1, 1)},
		{"a shear", linear(0.5, 0.3, 0, 0.5)},
		{"a fern's leaf", linear(-0.15, 0.28, 0.26, 0.24, 0, 0.44)},
		{"the first column zero", linear(0, 0.3, 0, 0.16)},
		{"a point", linear(0, 0, 0, 0, 0.25, 0.75)},
		{"half a turn", linear(-0.5, 0, 0, -0.5)},
		{"large numbers", linear(1e6, -3e5, 2e5, 7e5)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const map_parts p = decompose(c.m);
		EXPECT_GE(p.scale_x, 0);
		EXPECT_LE(std::fabs(p.angle), pi);
		// The determinant is the two scales' product: a reflection shows in
		// the sign of scale_y.
		const double scale =
			std::max({std::fabs(c.m.a), std::fabs(c.m.b), std::fabs(c.m.c), std::fabs(c.m.d), 1.0});
		EXPECT_NEAR(p.scale_x * p.scale_y, det(c.m), 1e-12 * scale * scale);
		ifs_map back = c.m;
		back.a = back.b = back.c = back.d = back.e = back.f = 99;
		recompose(p, back);
		EXPECT_NEAR(back.a, c.m.a, 1e-15 * scale);
		EXPECT_NEAR(back.b, c.m.b, 1e-15 * scale);
		EXPECT_NEAR(back.c, c.m.c, 1e-15 * scale);
		EXPECT_NEAR(back.d, c.m.d, 1e-15 * scale);
		EXPECT_EQ(back.e, c.m.e);
		EXPECT_EQ(back.f, c.m.f);
	}
}

// From a set to itself every step is the set, within 1e-12 (taking maps
// apart and together again rounds), colours, groups and table exactly.
TEST(Morph, ASetToItselfStaysTheSet)
{
	const auto a = fern_set();
	for (bool loop : {false, true}) {
		for (int keys : {2, 3}) {
			const std::vector<const ifs_set *> path(keys, &a->set);
			const morph_path morph(path, loop);
			for (int segment = 0; segment < morph.segments(); segment++)
				for (int step = 0; step <= 24; step++) {
					SCOPED_TRACE(testing::Message() << "loop " << loop << " keys " << keys
					                                << " segment " << segment << " step " << step);
					ifs_store out;
					morph.set_at(segment, step / 24.0, out.set);
					ASSERT_EQ(out.set.size, a->set.size);
					const std::vector<double> got = numbers(out.set), want = numbers(a->set);
					for (size_t i = 0; i < got.size(); i++)
						EXPECT_NEAR(got[i], want[i], 1e-12) << "number " << i;
					for (int i = 0; i < a->set.size; i++) {
						EXPECT_EQ(out.set.maps[i].colour, a->set.maps[i].colour);
						EXPECT_EQ(out.set.maps[i].group, a->set.maps[i].group);
					}
					for (int i = 0; i < a->set.n_colours; i++) {
						EXPECT_EQ(out.set.colours[i].r, a->set.colours[i].r);
						EXPECT_EQ(out.set.colours[i].g, a->set.colours[i].g);
						EXPECT_EQ(out.set.colours[i].b, a->set.colours[i].b);
					}
				}
		}
	}
}

TEST(Morph, TheEndsAreTheKeyframesThemselves)
{
	const auto a = fern_set();
	const auto b = make_set({linear(0.5, 0.1, -0.1, 0.5, 0.3, 0), linear(-0.4, 0, 0, 0.4, 0, 1)}, 20, {0, 1, 0, 3});
	b->set.imm = 0;
	const std::vector<const ifs_set *> keys = {&a->set, &b->set};
	const morph_path morph(keys, false);
	ifs_store out;
	morph.set_at(0, 0, out.set);
	EXPECT_TRUE(same_set(out.set, a->set));
	morph.set_at(0, 1, out.set);
	EXPECT_TRUE(same_set(out.set, b->set));
	// A set with fewer maps written over one with more keeps its own count.
	morph.set_at(0, 0.5, out.set);
	EXPECT_EQ(out.set.size, 4);
	morph.set_at(0, 1, out.set);
	EXPECT_EQ(out.set.size, 2);
	// Round the loop, the last stretch ends at the first keyframe.
	const morph_path round(keys, true);
	ASSERT_EQ(round.segments(), 2);
	round.set_at(1, 1, out.set);
	EXPECT_TRUE(same_set(out.set, a->set));
}

// Half a turn, which plain interpolation of the six numbers passes through
// the zero map: the in-between maps turn, and their determinant stays away
// from zero.  With a reflection on one side the determinant must change
// sign: it passes zero once, half way, where the map is a line (its first
// column keeps its length), never a point.
TEST(Morph, HalfATurnKeepsTheDeterminantAwayFromZero)
{
	const struct {
		const char *what;
		ifs_map from, to;
		double least;  // the least |det| along the way; 0: it must change sign
		bool quarter;  // exactly a quarter turn half way
	} cases[] = {
		{"half a turn", linear(0.5, 0, 0, 0.5), linear(-0.5, 0, 0, -0.5), 0.25, true},
		{"half a turn the other way", linear(-0.5, 0, 0, -0.5), linear(0.5, 0, 0, 0.5), 0.25, true},
		{"half a turn and a stretch", linear(0.6, 0, 0, 0.3), linear(-0.3, 0, 0, -0.6), 0.18, true},
		{"half a turn, sheared", linear(0.5, 0.4, 0, 0.5), linear(-0.5, -0.4, 0, -0.5), 0.25, true},
		{"a little less than half a turn", linear(0.5, 0, 0, 0.5), linear(-0.5, -0.01, 0.01, -0.5), 0.25,
	         false},
		{"a reflection on one side", linear(0.5, 0, 0, 0.5), linear(-0.5, 0, 0, 0.5), 0, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const auto a = make_set({c.from}), b = make_set({c.to});
		const std::vector<const ifs_set *> keys = {&a->set, &b->set};
		const morph_path morph(keys, false);
		double least = INFINITY, first_column_least = INFINITY;
		int sign_changes = 0;
		double last_det = det(c.from);
		for (int step = 1; step <= 100; step++) {
			ifs_store out;
			morph.set_at(0, step / 100.0, out.set);
			const ifs_map &m = out.set.maps[0];
			least = std::min(least, std::fabs(det(m)));
			first_column_least = std::min(first_column_least, std::hypot(m.a, m.c));
			if ((det(m) < 0) != (last_det < 0))
				sign_changes++;
			last_det = det(m);
			if (step == 50 && c.quarter) {
				// Half way the map has turned a quarter: its first column
				// stands upright.
				EXPECT_NEAR(m.a, 0, 1e-12);
				EXPECT_GT(std::fabs(m.c), 0.29);
			}
		}
		if (c.least > 0) {
			EXPECT_GE(least, c.least * (1 - 1e-12));
			EXPECT_EQ(sign_changes, 0);
		} else {
			EXPECT_EQ(sign_changes, 1);
			EXPECT_GE(first_column_least, 0.5 * (1 - 1e-12));
		}
	}
}

// A map that one set lacks grows from nothing, in place: its weight and
// size go up from zero together; going the other way it shrinks to nothing.
TEST(Morph, AMapInOneSetOnlyGrowsFromNothing)
{
	const auto a = make_set({linear(0.5, 0, 0, 0.5), linear(0.5, 0, 0, 0.5, 0.5, 0)});
	const auto b = make_set(
		{linear(0.5, 0, 0, 0.5), linear(0.5, 0, 0, 0.5, 0.5, 0), linear(0.3, -0.2, 0.2, 0.3, 0.2, 0.7, 0.4)});
	b->set.maps[2].colour = 5;
	for (bool grows : {true, false}) {
		SCOPED_TRACE(grows ? "grows" : "shrinks");
		const std::vector<const ifs_set *> keys = grows ? std::vector<const ifs_set *>{&a->set, &b->set}
		                                                : std::vector<const ifs_set *>{&b->set, &a->set};
		const morph_path morph(keys, false);
		double last_weight = 0, last_size = 0;
		for (int step = 1; step < 100; step++) {
			const double t = grows ? step / 100.0 : 1 - step / 100.0;
			ifs_store out;
			morph.set_at(0, t, out.set);
			ASSERT_EQ(out.set.size, 3);
			const ifs_map &m = out.set.maps[2];
			const double size = std::sqrt(std::fabs(det(m)));
			EXPECT_GT(m.p, last_weight);
			EXPECT_GT(size, last_size);
			EXPECT_LT(m.p, 0.4);
			EXPECT_LT(size, std::sqrt(0.13) + 1e-12);
			EXPECT_EQ(m.e, 0.2);
			EXPECT_EQ(m.f, 0.7);
			EXPECT_EQ(m.colour, 5);
			if (step == 1) {
				EXPECT_LT(m.p, 0.4 * 0.02);
				EXPECT_LT(size, 0.02);
			}
			last_weight = m.p;
			last_size = size;
		}
	}
}

// Through three keyframes the path has no corner: at the middle one the
// slopes from the left and from the right agree, where the steps of the
// keyframes differ (plain interpolation from one to the next would bend
// there).  The same where a loop closes.
TEST(Morph, ThreeKeyframesMakeAPathWithoutCorners)
{
	const auto a = make_set({linear(0.5, 0.1, -0.1, 0.5, 0, 0, 0.5), linear(0.4, 0, 0, 0.6, 0.5, 0.2, 0.5)}, 10,
	                        {-1, 2, -1, 2});
	const auto b = make_set({linear(0.1, -0.5, 0.5, 0.2, 0.3, 0.1, 0.7), linear(0.3, 0.2, 0, 0.5, 0.4, 0.6, 0.2)},
	                        15, {-1.5, 3, -0.5, 2.5});
	const auto c = make_set({linear(-0.45, -0.1, 0.3, -0.3, 1, 0.5, 0.6), linear(0.6, 0, 0.1, 0.6, 0.2, 0.1, 0.3)},
	                        40, {-2, 5, 0, 2});
	const std::vector<const ifs_set *> keys = {&a->set, &b->set, &c->set};
	const double h = 1e-5;
	auto at = [](const morph_path &m, int segment, double t) {
		ifs_store out;
		m.set_at(segment, t, out.set);
		return numbers(out.set);
	};
	auto expect_smooth = [&](const morph_path &m, int before, int after) {
		const std::vector<double> left = at(m, before, 1 - h), here = at(m, after, 0), right = at(m, after, h);
		const std::vector<double> far_left = at(m, before, 0), far_right = at(m, after, 1 - 1e-9);
		double bend = 0;
		for (size_t i = 0; i < here.size(); i++) {
			SCOPED_TRACE(testing::Message() << "number " << i);
			const double from_left = (here[i] - left[i]) / h, from_right = (right[i] - here[i]) / h;
			EXPECT_NEAR(from_left, from_right, 1e-3 * (1 + std::fabs(from_left)));
			bend = std::max(bend, std::fabs((here[i] - far_left[i]) - (far_right[i] - here[i])));
		}
		// The keyframes are not on a line: straight steps would bend.
		EXPECT_GT(bend, 0.1);
	};
	{
		SCOPED_TRACE("open, at the middle keyframe");
		expect_smooth(morph_path(keys, false), 0, 1);
	}
	{
		const morph_path loop(keys, true);
		SCOPED_TRACE("looped, at the middle keyframe");
		expect_smooth(loop, 0, 1);
		SCOPED_TRACE("looped, where it closes");
		expect_smooth(loop, 2, 0);
	}
}

// The weights and the colour table never leave the range of the two
// keyframes they run between, however the keyframes around them go.
TEST(Morph, WeightsAndColoursStayInRange)
{
	const auto a = make_set({linear(0.5, 0, 0, 0.5, 0, 0, 0)});
	const auto b = make_set({linear(0.5, 0, 0, 0.5, 0, 0, 1)});
	const auto c = make_set({linear(0.5, 0, 0, 0.5, 0, 0, 0.001)});
	a->set.colours[3] = {0, 3, 0};
	b->set.colours[3] = {3, 3, 0};
	c->set.colours[3] = {0, 0, 0};
	const std::vector<const ifs_set *> keys = {&a->set, &b->set, &c->set, &a->set};
	const morph_path morph(keys, false);
	for (int segment = 0; segment < morph.segments(); segment++) {
		const ifs_set *from = keys[segment], *to = keys[segment + 1];
		for (int step = 0; step <= 50; step++) {
			ifs_store out;
			morph.set_at(segment, step / 50.0, out.set);
			const double p = out.set.maps[0].p;
			EXPECT_GE(p, std::min(from->maps[0].p, to->maps[0].p));
			EXPECT_LE(p, std::max(from->maps[0].p, to->maps[0].p));
			const ifs_colour got = out.set.colours[3], x = from->colours[3], y = to->colours[3];
			EXPECT_GE(got.r, std::min(x.r, y.r));
			EXPECT_LE(got.r, std::max(x.r, y.r));
			EXPECT_GE(got.b, 0);
		}
	}
}

}  // namespace
}  // namespace fern
