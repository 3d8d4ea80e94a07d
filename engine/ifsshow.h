// Random iteration: ifsshow draws the attractor of a set through three
// call-backs.
//
// The call-backs may be any callables (the template form, which the
// compiler inlines into the iteration loop), or plain function pointers.
//   stop()                -> non-zero ends the run; called once per iteration
//   plot(x, y, colour)    -> draws a pixel; x in 0..x_max-1, y in 1..y_max
//   level(x, y) -> int16  -> the pixel's level, asked in intensity mode only
// x, y and colour are 16-bit values; callables may take them as int.
// The call-backs must not draw from rand15 themselves.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/fixed.h"
#include "engine/ifs.h"
#include "engine/rand15.h"

namespace fern {

struct fixed_map {
	int64_t a, b, c, d, e, f; // 16.16 with a 64-bit whole part, in pixel space
	int16_t colour;
	double p;
	int16_t threshold; // top of this map's slice of 0..32767 in its group
	int16_t group;
};

// A map as the drawing loop applies it: the coefficients pre-scaled by
// fixed_scale, so that each term is one multiplication and one truncation.
// A cache line each, so that finding one is a shift.
struct alignas(64) map_step {
	double a, b, c, d;
	int64_t e, f;
	int16_t colour;
};

struct map_group {
	int16_t count;   // maps in the group
	int32_t base;    // iterations per cycle: trunc(100 W)
	double fraction; // 100 W - base
	double carry;    // the fraction carried from cycle to cycle
	int64_t x, y;    // current point, fixed point
	int16_t last_colour;
};

// The iterations a group gets in its next cycle.
inline int64_t next_batch(map_group &g)
{
	g.carry += g.fraction;
	const int k = static_cast<int>(g.carry);
	g.carry -= k;
	return g.base + k;
}

// What the drawing loop needs of one group: its maps, and for each random
// number 0..32767 the map it chooses (the same choice as walking the
// thresholds, without the walk's unpredictable branches).
struct group_view {
	const map_step *steps;
	const uint16_t *choice;
};

// Maps and groups of one call, made by the steps before the iteration.
struct show_tables {
	std::vector<fixed_map> maps; // sorted by group, file order within a group
	std::vector<map_group> groups;
	std::vector<map_step> steps;   // maps, in the same order
	std::vector<uint16_t> choices; // 32768 for each group that has maps
	std::vector<group_view> views; // one per group
	int64_t budget = 0;   // iterations still to do
	bool drawable = true; // false without maps, or when the area has no width or height
	unsigned kind = 0;    // the loop_kind flags that the maps need
};

// What the drawing loop must handle; each combination is a loop of its own,
// so that a set pays only for what it uses.
enum loop_kind : unsigned {
	intensity = 1, // imm is not 0: levels are read
	checked = 2,   // a coefficient of magnitude 1 or more: products may leave the 64-bit range
	inherits = 4,  // a map of negative colour takes the previous point's
	positive = 8,  // every colour is above 0 (colour mode only, no inherits)
};

// Normalises the weights, builds the fixed maps, sorts them by group and
// shares the cycle out among the groups.
show_tables prepare_show(ifs_set &set);

// One iteration's arithmetic: the map applied to the point, in place.
// Unless Checked, every coefficient is below 1 in magnitude, so no product
// can leave the signed 64-bit range and the conversions need no test.
template <bool Checked>
[[gnu::always_inline]] inline void apply_step(const map_step &m, int64_t &x, int64_t &y)
{
	const double fx = static_cast<double>(x), fy = static_cast<double>(y);
	auto trunc = [](double v) { return Checked ? trunc_to_int64(v) : trunc_in_range(v); };
	const int64_t nx = fixed_add(fixed_add(trunc(fx * m.a), trunc(fy * m.b)), m.e);
	const int64_t ny = fixed_add(fixed_add(trunc(fx * m.c), trunc(fy * m.d)), m.f);
	x = nx;
	y = ny;
}

// One iteration: a random number picks a map, the map moves the point, and
// a point inside the picture is plotted (allowance counts the others).
template <unsigned Kind, class Plot, class Level>
[[gnu::always_inline]] inline void iterate_once(group_view v, int64_t &x, int64_t &y, uint32_t &seed,
                                                int16_t &last_colour, int64_t &allowance, int16_t imm, uint64_t xm,
                                                uint64_t ym, Plot &plot, Level &level)
{
	const map_step &m = v.steps[v.choice[rand15_step(seed)]];
	apply_step<(Kind & checked) != 0>(m, x, y);
	// The pixel is the whole part; one unsigned comparison per axis tests
	// 0 <= p < max.
	const uint64_t px = static_cast<uint64_t>(x >> 16), py = static_cast<uint64_t>(y >> 16);
	if (px >= xm || py >= ym) {
		--allowance;
		return;
	}
	// Inside, both fit 16 bits; call-backs may take them as int.
	const int col = static_cast<int>(px);
	const int row = static_cast<int>(ym - py);
	int16_t colour;
	if constexpr ((Kind & intensity) != 0) {
		const int16_t lv = level(col, row);
		if (lv >= imm)
			return;
		colour = static_cast<int16_t>(lv + 1);
	} else if constexpr ((Kind & inherits) != 0) {
		colour = m.colour < 0 ? last_colour : m.colour;
	} else {
		colour = m.colour;
		// Lets an inlined plot drop its test for colour 0.
		if constexpr ((Kind & positive) != 0)
			if (colour <= 0)
				__builtin_unreachable();
	}
	last_colour = colour;
	plot(col, row, colour);
}

// The picture's bounds as the loop tests them: a negative bound leaves no
// pixel, as the signed test would.
inline uint64_t loop_bound(int16_t max) { return max > 0 ? static_cast<uint64_t>(max) : 0; }

// The iteration loop of iterate_group.
template <unsigned Kind, class Stop, class Plot, class Level>
[[gnu::always_inline]] inline bool iterate_loop(group_view v, map_group &g, uint32_t &state, int16_t imm, int64_t n,
                                                int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	const uint64_t xm = loop_bound(x_max), ym = loop_bound(y_max);
	uint32_t seed = state;
	int64_t x = g.x, y = g.y;
	int16_t last_colour = g.last_colour;
	bool stopped = false;

	for (; n > 0; --n) {
		if (stop()) {
			stopped = true;
			break;
		}
		iterate_once<Kind>(v, x, y, seed, last_colour, allowance, imm, xm, ym, plot, level);
	}

	state = seed;
	g.x = x;
	g.y = y;
	g.last_colour = last_colour;
	return !stopped;
}

// Runs n iterations of one group, drawing from the generator state
// `state`.  Returns false when stop() fired.
//
// Kept out of line, so that the point and the generator keep their
// registers.  Call-backs that are plain values run on local copies, which
// the compiler can hold in registers too (a counter in a call-back would
// otherwise go to memory and back on every iteration); their state is
// copied back at the end of the batch.
template <unsigned Kind, class Stop, class Plot, class Level>
[[gnu::noinline]] bool iterate_group(group_view v, map_group &g, uint32_t &state, int16_t imm, int64_t n,
                                     int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	if constexpr (std::is_copy_assignable_v<Stop> && std::is_copy_assignable_v<Plot> &&
	              std::is_copy_constructible_v<Level>) {
		Stop s = stop;
		Plot p = plot;
		Level l = level;
		int64_t left = allowance;
		const bool done = iterate_loop<Kind>(v, g, state, imm, n, left, s, p, l);
		stop = s;
		plot = p;
		allowance = left;
		return done;
	} else {
		return iterate_loop<Kind>(v, g, state, imm, n, allowance, stop, plot, level);
	}
}

// Warm-up: the first 50 points of every group are thrown away, so that
// drawing starts on the attractor.
template <unsigned Kind>
void warm_up(ifs_set &set, show_tables &t)
{
	auto never = [] { return false; };
	auto nothing = [](int16_t, int16_t, int16_t) {};
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	for (size_t i = 0; i < t.groups.size(); i++) {
		map_group &g = t.groups[i];
		if (g.count <= 0)
			continue;
		g.x = g.y = 0;
		g.last_colour = 0;
		int64_t ignored = 0;
		iterate_group<Kind>(t.views[i], g, rand15_state, set.imm, 50, ignored, never, nothing, zero);
	}
}

// Serves the groups that have maps, cycle after cycle, while the budget
// lasts: batch(i, n) runs group i for n iterations, and returns false to
// end the run.  Returns false when the run ended early.
template <class Batch>
bool each_batch(show_tables &t, Batch &&batch)
{
	while (t.budget > 0) {
		for (size_t i = 0; i < t.groups.size(); i++) {
			map_group &g = t.groups[i];
			if (g.count <= 0)
				continue;
			const int64_t n = next_batch(g);
			t.budget -= n;
			if (!batch(i, n))
				return false;
		}
	}
	return true;
}

// Cycles until the budget is spent, stop() fires or more points than the
// allowance fell outside.  Returns false when the run ended early.
template <unsigned Kind, class Stop, class Plot, class Level>
bool run_cycles(ifs_set &set, show_tables &t, int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	return each_batch(t, [&](size_t i, int64_t n) {
		return iterate_group<Kind>(t.views[i], t.groups[i], rand15_state, set.imm, n, allowance, stop, plot, level) &&
		       allowance >= 0;
	});
}

// Calls f.template operator()<Kind>() with the kind as a constant.
template <class F>
void with_loop_kind(unsigned kind, F &&f)
{
	switch (kind) {
	case intensity: return f.template operator()<intensity>();
	case intensity | checked: return f.template operator()<intensity | checked>();
	case checked: return f.template operator()<checked>();
	case inherits: return f.template operator()<inherits>();
	case inherits | checked: return f.template operator()<inherits | checked>();
	case positive: return f.template operator()<positive>();
	case positive | checked: return f.template operator()<positive | checked>();
	default: return f.template operator()<0>();
	}
}

inline int64_t first_allowance(const show_tables &t, int limit_outside)
{
	return limit_outside ? t.budget / 5 : t.budget;
}

inline void note_density_done(ifs_set &set, const show_tables &t)
{
	const double pixels = (x_max + 1.0) * (y_max + 1.0);
	set.density_done = set.density - static_cast<double>(t.budget) / pixels;
}

template <class Stop, class Plot, class Level>
void ifsshow(ifs_set &set, Stop &&stop, int limit_outside, Plot &&plot, Level &&level)
{
	show_tables t = prepare_show(set);
	if (!t.drawable) {
		// No maps, or an area without width or height (and so without a
		// pixel): nothing to draw.
		set.density_done = 0.0;
		return;
	}
	int64_t allowance = first_allowance(t, limit_outside);
	with_loop_kind(t.kind, [&]<unsigned Kind>() {
		warm_up<Kind>(set, t);
		run_cycles<Kind>(set, t, allowance, stop, plot, level);
	});
	note_density_done(set, t);
}

// The same for callers that hand over plain function pointers.
using stop_fn = int (*)();
using plot_fn = void (*)(int16_t x, int16_t y, int16_t colour);
using level_fn = int16_t (*)(int16_t x, int16_t y);

void ifsshow(ifs_set &set, stop_fn stop, int limit_outside, plot_fn plot, level_fn level);

}  // namespace fern
