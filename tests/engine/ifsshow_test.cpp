#include "base/report.h"
#include "engine/ifsshow.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

namespace fern {
namespace {

struct point {
	int x, y, colour;
	bool operator==(const point &) const = default;
};

// A set on the square (-1, -1)..(1, 1) and a recorder of what the engine
// does with it.
struct drawing {
	std::array<ifs_map, 50> maps{};
	ifs_set set{};
	std::vector<point> plots;
	std::map<std::pair<int, int>, int16_t> pixels;  // for level()
	long stops = 0;                                 // stop() calls
	show_context ctx{99, 99, 1};

	drawing(std::initializer_list<ifs_map> m, double density = 1, int16_t imm = 0)
	{
		std::copy(m.begin(), m.end(), maps.begin());
		set.maps = maps.data();
		set.size = static_cast<int16_t>(m.size());
		set.max_size = 50;
		set.density = density;
		set.area[0] = -1;
		set.area[1] = 2;
		set.area[2] = -1;
		set.area[3] = 2;
		set.imm = imm;
		set.max_group = 25;
	}

	void show(int limit_outside = 0, long stop_after = -1)
	{
		ifsshow(
			set, ctx, [&] { return ++stops == stop_after; }, limit_outside,
			[&](int16_t x, int16_t y, int16_t c) {
				plots.push_back({x, y, c});
				pixels[{x, y}] = c;
			},
			[&](int16_t x, int16_t y) -> int16_t {
				auto it = pixels.find({x, y});
				return it == pixels.end() ? 0 : it->second;
			});
	}

	// The lengths of the runs of equal colours in the plot sequence.
	std::vector<std::pair<int, int>> colour_runs() const
	{
		std::vector<std::pair<int, int>> runs;
		for (const point &p : plots)
			if (!runs.empty() && runs.back().first == p.colour)
				runs.back().second++;
			else
				runs.push_back({p.colour, 1});
		return runs;
	}
};

// Contracts everything toward (e/(1-a), f/(1-d)).
ifs_map shrink(double e, double f, double p, int16_t colour = 1, int16_t group = 0)
{
	return ifs_map{0.5, 0, 0, 0.5, e, f, p, colour, group};
}

// Sends every point to (e, f).
ifs_map constant(double e, double f, int16_t colour = 1, int16_t group = 0)
{
	return ifs_map{0, 0, 0, 0, e, f, 1, colour, group};
}

TEST(Ifsshow, GeneratorSequence)
{
	uint32_t state = 1;
	for (int want : {346, 130, 10982, 1090, 11656})
		EXPECT_EQ(rand15(state), want);
	srand15(state, 12345);
	for (int want : {15301, 24996, 10921})
		EXPECT_EQ(rand15(state), want);
}

TEST(Ifsshow, FixedPointConversionsSaturate)
{
	struct {
		double v;
		int64_t want;
	} fixed[] = {
		{1.0, 65536},
		{-0.5, -32768},
		{1.99999 / 65536, 1},         // truncated toward zero
		{-1.99999 / 65536, -1},       // likewise
		{32768.0, int64_t{1} << 31},  // a whole part of 16 bits no longer wraps
		{-1e9, -65536000000000},
		{1e30, INT64_MAX},  // saturated
		{-1e30, INT64_MIN},
		{INFINITY, INT64_MAX},
		{-INFINITY, INT64_MIN},
		{NAN, 0},
	};
	for (const auto &c : fixed)
		EXPECT_EQ(to_fixed(c.v), c.want) << c.v;

	struct {
		int64_t u, v, want;
	} products[] = {
		{65536, 3 << 16, 3 << 16},
		{-1, 1, 0},  // -1/65536 truncates to 0
		{INT32_MIN, INT32_MIN, int64_t{1} << 46},
		{int64_t{1} << 39, int64_t{1} << 39, int64_t{1} << 62},
		{int64_t{1} << 40, int64_t{1} << 41, INT64_MAX},  // 2^65: saturated
		{int64_t{1} << 40, -(int64_t{1} << 41), INT64_MIN},
		{INT64_MIN, INT64_MIN, INT64_MAX},
		{INT64_MIN, 65536, INT64_MIN},  // exactly -2^63 fits
		{INT64_MAX, 65536, INT64_MAX},  // rounds up to 2^63, one beyond: saturated
	};
	for (const auto &c : products) {
		EXPECT_EQ(fixed_mul(c.u, c.v), c.want) << c.u << " * " << c.v;
		EXPECT_EQ(fixed_mul_scaled(c.u, fixed_scale(c.v)), c.want) << c.u << " * " << c.v;
	}
	EXPECT_EQ(fixed_add(INT64_MAX, 1), INT64_MIN);  // sums wrap
}

TEST(Ifsshow, WeightsAreNormalisedInPlace)
{
	drawing one({shrink(0, 0, 5)});
	one.show();
	EXPECT_EQ(one.maps[0].p, 1.0);

	drawing zero({shrink(0, 0, 0), shrink(0.5, 0, -2), shrink(0, 0.5, 0)});
	zero.show();
	for (int i = 0; i < 3; i++)
		EXPECT_DOUBLE_EQ(zero.maps[i].p, 1.0 / 3);
}

TEST(Ifsshow, CyclesShareIterationsByGroupWeight)
{
	struct {
		double w0, w1;
		std::vector<std::pair<int, int>> runs;  // (group colour, iterations) per batch
	} cases[] = {
		{0.75, 0.25, {{1, 75}, {2, 25}, {1, 75}, {2, 25}}},
		{0.9375, 0.0625, {{1, 93}, {2, 6}, {1, 94}, {2, 6}, {1, 94}, {2, 6}, {1, 94}, {2, 7}, {1, 93}}},
	};
	for (const auto &c : cases) {
		// Every point lands inside, so each batch shows as a run of plots.
		drawing d({shrink(0, 0, c.w0, 1, 0), shrink(0, 0, c.w1, 2, 3)}, 1);
		d.ctx.x_max = d.ctx.y_max = 31;
		d.show();
		auto runs = d.colour_runs();
		runs.resize(c.runs.size());
		EXPECT_EQ(runs, c.runs) << c.w0;
	}
}

TEST(Ifsshow, BudgetAndDensityDone)
{
	// 10 x 10 pixels at density 1.5: 150 iterations, done in two cycles of
	// 100, so the run overshoots by 50.
	drawing d({shrink(0, 0, 1)}, 1.5);
	d.ctx.x_max = d.ctx.y_max = 9;
	d.show();
	EXPECT_EQ(d.plots.size(), 200u);
	EXPECT_EQ(d.stops, 200);
	EXPECT_DOUBLE_EQ(d.set.density_done, 2.0);

	// A density that makes no whole iteration: only the warm-up runs.
	drawing none({shrink(0, 0, 1)}, 0.001);
	none.ctx.x_max = none.ctx.y_max = 9;
	none.show();
	EXPECT_TRUE(none.plots.empty());
	EXPECT_EQ(none.set.density_done, 0.001);
	uint32_t warmed_up = 1;
	for (int i = 0; i < 50; i++)
		rand15(warmed_up);
	EXPECT_EQ(none.ctx.seed, warmed_up);
}

TEST(Ifsshow, StopEndsTheRunAtOnce)
{
	drawing d({shrink(0, 0, 1)}, 100);
	d.show(0, 7);
	EXPECT_EQ(d.plots.size(), 6u);
	// The stopped batch counts as done in full: one batch of 100.
	EXPECT_DOUBLE_EQ(d.set.density_done, 100 - (100.0 * 100 * 100 - 100) / (100.0 * 100));

	// A budget of 10^10 iterations, beyond a 32-bit count.
	drawing big({shrink(0, 0, 1)}, 1e6);
	big.show(0, 2);
	EXPECT_DOUBLE_EQ(big.set.density_done, 1e6 - (1e10 - 100) / (100.0 * 100));
}

TEST(Ifsshow, AreaIsHalfOpen)
{
	struct {
		const char *name;
		ifs_map map;
		std::vector<point> first;  // nothing when empty
	} cases[] = {
		{"left edge is column 0", constant(-1, 0), {{0, 50, 1}}},
		{"right edge is outside", constant(1, 0), {}},
		{"bottom edge is the last row", constant(0, -1), {{49, 99, 1}}},
		{"top edge is outside", constant(0, 1), {}},
	};
	for (const auto &c : cases) {
		drawing d({c.map}, 0.01);
		d.show();
		if (c.first.empty())
			EXPECT_TRUE(d.plots.empty()) << c.name;
		else
			EXPECT_EQ(d.plots.at(0), c.first[0]) << c.name;
	}
}

TEST(Ifsshow, IntensityLevels)
{
	// imm 3: the one pixel is plotted with levels 1, 2, 3 and then never again.
	drawing d({constant(0, 0)}, 0.1, 3);
	d.show();
	ASSERT_EQ(d.plots.size(), 3u);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(d.plots[i].colour, i + 1);

	// imm 32767: a pixel takes a level more at every hit.
	drawing many({constant(0, 0)}, 0.1, 32767);
	many.show();
	ASSERT_EQ(many.plots.size(), 1000u);
	EXPECT_EQ(many.plots.back().colour, 1000);

	// A negative imm: every pixel counts as full.
	drawing full({constant(0, 0)}, 0.1, -1);
	full.show();
	EXPECT_TRUE(full.plots.empty());
}

TEST(Ifsshow, NegativeColourTakesThePreviousPointsColour)
{
	// Map 0 paints 5, map 1 (colour -1) repeats it.
	drawing d({shrink(0, 0, 1, 5), shrink(0.5, 0.5, 1, -1)}, 0.05);
	d.show();
	ASSERT_FALSE(d.plots.empty());
	for (const point &p : d.plots)
		EXPECT_EQ(p.colour, 5);

	// Only the repeating map: the warm-up points carry colour 0.
	drawing alone({shrink(0, 0, 1, -1)}, 0.05);
	alone.show();
	ASSERT_FALSE(alone.plots.empty());
	EXPECT_EQ(alone.plots[0].colour, 0);
}

TEST(Ifsshow, LimitOutsideEndsARunThatMissesThePicture)
{
	// Everything lands at (5, 5), far outside the square.
	drawing d({constant(5, 5)}, 10);
	d.show(1);
	// 10 * 100 * 100 iterations, of which a fifth may fall outside: the run
	// ends in the batch in which the 20001st point falls outside.
	EXPECT_EQ(d.stops, 20100);
	drawing all({constant(5, 5)}, 0.1);
	all.show(0);
	EXPECT_EQ(all.stops, 1000);
}

TEST(Ifsshow, DegenerateOrHugeSetsEndNormally)
{
	drawing flat({shrink(0, 0, 1), constant(0.3, 0.3)}, 1);
	flat.set.area[1] = 0;
	flat.show();
	EXPECT_TRUE(flat.plots.empty());

	drawing tiny({shrink(0, 0, 1)}, 1);
	tiny.set.area[3] = -1e-21;
	tiny.show();
	EXPECT_TRUE(tiny.plots.empty());

	drawing empty({shrink(0, 0, 1)}, 1);
	empty.set.size = 0;
	empty.show();
	EXPECT_TRUE(empty.plots.empty());

	// Coefficients far beyond 16.16 wrap but never misbehave.
	drawing huge({ifs_map{1e30, -1e300, INFINITY, 3e9, 1e18, -1e18, 1, 1, 0}, shrink(0, 0, 1e308)}, 1);
	huge.set.area[0] = -1e300;
	huge.show();
	SUCCEED();
}

// Weights of 1e308 are finite, but their sum is not: the run still shares
// the iterations out by weight, does its budget and ends.
TEST(Ifsshow, WeightsThatSumToInfinity)
{
	struct {
		const char *name;
		std::vector<ifs_map> maps;
		std::vector<double> normalised;
	} cases[] = {
		{"two of 1e308", {shrink(0, 0, 1e308), shrink(0.5, 0, 1e308)}, {0.5, 0.5}},
		{"two huge and a small one",
	         {shrink(0, 0, 1.5e308), shrink(0.5, 0, 1.5e308), shrink(0, 0.5, 1)},
	         {0.5, 0.5, 0}},
		{"infinity counts as the largest", {shrink(0, 0, INFINITY), shrink(0.5, 0, DBL_MAX)}, {0.5, 0.5}},
		{"in two groups", {shrink(0, 0, 1e308, 1, 0), shrink(0.5, 0, 1e308, 2, 1)}, {0.5, 0.5}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		drawing d({}, 1);
		std::copy(c.maps.begin(), c.maps.end(), d.maps.begin());
		d.set.size = static_cast<int16_t>(c.maps.size());
		d.show();
		EXPECT_EQ(d.stops, 100 * 100);
		EXPECT_DOUBLE_EQ(d.set.density_done, 1.0);
		for (size_t i = 0; i < c.normalised.size(); i++)
			EXPECT_NEAR(d.maps[i].p, c.normalised[i], 1e-15) << i;
	}
}

// Areas and coefficients at the ends of the double range, and budgets
// beyond a 32-bit count on the smallest and the largest pictures: the run
// plots inside the picture only, and ends when its budget is spent or stop
// fires.
TEST(Ifsshow, ExtremeSetsRunTheirBudgetAndEnd)
{
	struct {
		const char *name;
		ifs_map map;
		double width, density;
		int16_t side_max;  // x_max and y_max
		long stop_after;   // -1: never
		long stops;        // stop() calls made
	} cases[] = {
		// An area no wider than 1e-20 has no pixel to draw: nothing runs.
		{"width 1e-300", shrink(0.3, 0.3, 1), 1e-300, 0.5, 99, -1, 0},
		{"width 1e300", shrink(0.3, 0.3, 1), 1e300, 0.5, 99, -1, 5000},
		{"width -1e300", shrink(0.3, 0.3, 1), -1e300, 0.5, 99, -1, 5000},
		{"coefficients of 1e308", ifs_map{1e308, 1e308, -1e308, 1e308, 1e308, -1e308, 1, 1, 0}, 2, 0.5, 99, -1,
	         5000},
		{"size 1, a budget of 3e9", shrink(0, 0, 1), 2, 3e9, 0, 1000, 1000},
		{"size 32767, a budget of 3.2e9", shrink(0, 0, 1), 2, 3, 32766, 1000, 1000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		drawing d({c.map}, c.density);
		d.set.area[1] = c.width;
		d.ctx.x_max = d.ctx.y_max = c.side_max;
		d.show(0, c.stop_after);
		EXPECT_EQ(d.stops, c.stops);
		for (const point &p : d.plots)
			ASSERT_TRUE(p.x >= 0 && p.x < c.side_max && p.y >= 1 && p.y <= c.side_max)
				<< p.x << ", " << p.y;
		EXPECT_TRUE(std::isfinite(d.set.density_done));
	}
}

TEST(Ifsshow, GroupOutsideTheTableIsRefused)
{
	drawing d({shrink(0, 0, 1, 1, 26)}, 1);
	EXPECT_THROW(d.show(), fatal_error);
}

TEST(Ifsshow, SameStateSamePlots)
{
	drawing a({shrink(0, 0, 1, 1), shrink(0.5, 0, 2, 2), shrink(0, 0.5, 3, 3, 1)}, 0.5);
	a.show();
	drawing b({shrink(0, 0, 1, 1), shrink(0.5, 0, 2, 2), shrink(0, 0.5, 3, 3, 1)}, 0.5);
	b.show();
	EXPECT_EQ(a.plots, b.plots);
	EXPECT_GT(a.plots.size(), 1000u);
}

TEST(Ifsshow, FunctionPointerForm)
{
	static std::vector<point> seen;
	seen.clear();
	drawing d({shrink(0, 0, 1, 1), shrink(0.5, 0, 2, 2)}, 0.5);
	d.show();
	drawing e({shrink(0, 0, 1, 1), shrink(0.5, 0, 2, 2)}, 0.5);
	ifsshow(
		e.set, e.ctx, +[]() { return 0; }, 0,
		+[](int16_t x, int16_t y, int16_t c) {
			seen.push_back({x, y, c});
		},
		+[](int16_t, int16_t) -> int16_t { return 0; });
	EXPECT_EQ(seen, d.plots);
}

}  // namespace
}  // namespace fern
