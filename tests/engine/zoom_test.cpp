// Pictures of areas far smaller than the attractor: the points leave the
// picture by tens of thousands of pixels and come back.  The engine's
// picture must have ink where a double-precision rendering of the same
// random sequence has it, and nowhere else, give or take a pixel of
// rounding.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/ifsshow.h"

namespace fern {
namespace {

using pixel = std::pair<int, int>;  // column, row

struct picture {
	std::set<pixel> ink;
	long iterations = 0;  // stop() calls: the iterations after the warm-up
};

struct zoom_case {
	const char *name;
	std::vector<ifs_map> maps;
	std::array<double, 4> area;
	int side;
	double density;
};

ifs_set make_set(std::vector<ifs_map> &maps, const zoom_case &c)
{
	ifs_set s{};
	s.maps = maps.data();
	s.size = s.max_size = static_cast<int16_t>(maps.size());
	s.density = c.density;
	for (int i = 0; i < 4; i++)
		s.area[i] = c.area[i];
	s.max_group = 25;
	return s;
}

// The picture of the case, and the generator at its start.
show_context context_of(const zoom_case &c)
{
	const auto max = static_cast<int16_t>(c.side - 1);
	return {max, max, 1};
}

picture engine_picture(const zoom_case &c)
{
	std::vector<ifs_map> maps = c.maps;
	ifs_set set = make_set(maps, c);
	picture p;
	show_context ctx = context_of(c);
	ifsshow(
		set, ctx, [&] { return ++p.iterations, 0; }, 0,
		[&](int x, int y, int) {
			p.ink.insert({x, y});
		},
		[](int, int) -> int16_t { return 0; });
	return p;
}

// The same random numbers choose the same maps (one group), applied in
// doubles in the plane; a point's pixel is its place in the area, scaled.
// With `border`, points one pixel beyond the picture count too: rounding
// may put a point just inside in one picture and just outside in the other.
std::set<pixel> double_picture(const zoom_case &c, long iterations, int border)
{
	std::vector<ifs_map> maps = c.maps;
	ifs_set set = make_set(maps, c);
	const show_context ctx = context_of(c);
	const show_tables t = prepare_show(set, ctx);  // for the thresholds only
	const int count = static_cast<int>(maps.size());
	const int x_max = ctx.x_max, y_max = ctx.y_max;
	const double sx = x_max / c.area[1], sy = y_max / c.area[3];
	double x = c.area[0], y = c.area[2];
	uint32_t seed = 1;
	std::set<pixel> ink;
	for (long i = -50; i < iterations; i++) {
		const int r = rand15(seed);
		int k = 0;
		while (k < count - 1 && t.maps[k].threshold <= r)
			++k;
		const ifs_map &m = maps[k];
		const double nx = m.a * x + m.b * y + m.e, ny = m.c * x + m.d * y + m.f;
		x = nx;
		y = ny;
		const double px = std::floor(sx * (x - c.area[0])), py = std::floor(sy * (y - c.area[2]));
		if (i >= 0 && px >= -border && px < x_max + border && py >= -border && py < y_max + border)
			ink.insert({static_cast<int>(px), y_max - static_cast<int>(py)});
	}
	return ink;
}

// The pixels of `a` with no pixel of `b` at most one pixel away.
std::vector<pixel> strays(const std::set<pixel> &a, const std::set<pixel> &b)
{
	std::vector<pixel> out;
	for (const pixel &p : a) {
		bool near = false;
		for (int dx = -1; dx <= 1 && !near; dx++)
			for (int dy = -1; dy <= 1 && !near; dy++)
				near = b.count({p.first + dx, p.second + dy}) > 0;
		if (!near)
			out.push_back(p);
	}
	return out;
}

const std::vector<ifs_map> fern_maps = {
	{0, 0, 0, 0.16, 0, 0, 0.01, 1, 0},
	{0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85, 1, 0},
	{0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07, 1, 0},
	{-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07, 1, 0},
};

TEST(Zoom, InkWhereADoubleRenderingHasIt)
{
	const std::array<double, 4> tip = {2.6281, 0.055, 9.9308, 0.055};  // the fern's tip, 100 times closer
	const zoom_case cases[] = {
		// The whole fern spans under 32768 pixels at 64: drawn right before, too.
		{"tip at 64", fern_maps, tip, 64, 600},
		{"tip at 256", fern_maps, tip, 256, 60},
		{"tip at 512", fern_maps, tip, 512, 15},
		// Distances double 3 times in 10 and shrink to a fifth otherwise:
		// points fly far out and come back.
		{"doubling beside shrinking",
	         {{2, 0, 0, 2, 0.3, 0.1, 0.3, 1, 0}, {0.2, 0, 0, 0.2, 0.1, 0.2, 0.7, 1, 0}},
	         {0.12, 0.05, 0.24, 0.05},
	         200,
	         20},
	};
	for (const zoom_case &c : cases) {
		SCOPED_TRACE(c.name);
		const picture e = engine_picture(c);
		const std::set<pixel> d = double_picture(c, e.iterations, 0);
		ASSERT_GT(d.size(), 200u) << "too few points to compare; the engine drew " << e.ink.size();
		const std::vector<pixel> extra = strays(e.ink, double_picture(c, e.iterations, 1)),
					 missing = strays(d, e.ink);
		EXPECT_EQ(extra.size(), 0u) << "ink where the double rendering has none, first at " << extra[0].first
					    << "," << extra[0].second;
		EXPECT_EQ(missing.size(), 0u) << "no ink where the double rendering has it, first at "
					      << missing[0].first << "," << missing[0].second;
	}
}

TEST(Zoom, HugeCoefficientSaturatesAndThePointComesBack)
{
	// One map sends x beyond any range (x = 1e300 x); both halve the
	// distance to (0.5, 0.5) otherwise.  After the jump x saturates far to
	// the right and comes back from there: the ink is the row of y = 0.5
	// from x = 0.5 rightward, and nothing lands to the left.
	const zoom_case c = {
		"1e300",      {{1e300, 0, 0, 0.5, 0, 0.25, 0.05, 1, 0}, {0.5, 0, 0, 0.5, 0.25, 0.25, 0.95, 1, 0}},
		{0, 1, 0, 1}, 100,
		20,
	};
	const picture e = engine_picture(c);
	std::set<int> columns, rows;
	for (const pixel &p : e.ink) {
		columns.insert(p.first);
		rows.insert(p.second);
	}
	ASSERT_GE(columns.size(), 5u) << "the way back is drawn";
	EXPECT_GE(*columns.begin(), 48);
	EXPECT_EQ(rows.size(), 1u);
}

}  // namespace
}  // namespace fern
