// The drawing loop: one group's iterations, with the call-backs inlined.
//
// Call-backs may be any callables:
//   stop()                -> non-zero ends the run
//   plot(x, y, colour)    -> draws a pixel; x in 0..x_max-1, y in 1..y_max
//   level(x, y) -> int16  -> the pixel's level, asked in intensity mode only
// x, y and colour are 16-bit values; callables may take them as int.
// A plot call-back may hold points back (to fetch their pixels from memory
// ahead of drawing them): then it has flush(), which draws what it holds,
// and which the loop calls at the end of every batch.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/fixed.h"
#include "engine/rand15.h"

namespace fern {

// A map as the drawing loop applies it: the coefficients pre-scaled by
// fixed_scale, so that each term is one multiplication and one truncation.
// A cache line each, so that finding one is a shift.
struct alignas(64) map_step {
	double a, b, c, d;
	int64_t e, f;
	int16_t colour;
};

// What the drawing loop needs of one group: its maps, and for each random
// number 0..32767 the map it chooses (the same choice as walking the
// thresholds, without the walk's unpredictable branches).
struct group_view {
	const map_step *steps;
	const uint16_t *choice;
};

struct map_group {
	int16_t count;    // maps in the group
	int32_t base;     // iterations per cycle: trunc(100 W)
	double fraction;  // 100 W - base
	double carry;     // the fraction carried from cycle to cycle
	int64_t x, y;     // current point, fixed point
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

// What the drawing loop must handle; each combination is a loop of its own,
// so that a set pays only for what it uses.
enum loop_kind : unsigned {
	intensity = 1,  // imm is not 0: levels are read
	checked = 2,    // a coefficient of magnitude 1 or more: products may leave the 64-bit range
	inherits = 4,   // a map of negative colour takes the previous point's
	positive = 8,   // every colour is above 0 (colour mode only, no inherits)
};

// The picture as the loop tests it: one unsigned comparison per axis tests
// 0 <= p < bound.  A negative largest column or row leaves no pixel.
struct loop_frame {
	uint64_t xm, ym;  // x_max and y_max, or 0 when negative
	int16_t imm;      // intensity levels; 0 in colour mode
};

inline loop_frame frame_of(int16_t x_max, int16_t y_max, int16_t imm)
{
	auto bound = [](int16_t max) { return max > 0 ? static_cast<uint64_t>(max) : 0; };
	return {bound(x_max), bound(y_max), imm};
}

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
[[gnu::always_inline]] inline void iterate_once(group_view v, const loop_frame &f, int64_t &x, int64_t &y,
                                                uint32_t &seed, int16_t &last_colour, int64_t &allowance, Plot &plot,
                                                Level &level)
{
	const map_step &m = v.steps[v.choice[rand15(seed)]];
	apply_step<(Kind & checked) != 0>(m, x, y);
	// The pixel is the whole part.
	const uint64_t px = static_cast<uint64_t>(x >> 16), py = static_cast<uint64_t>(y >> 16);
	if (px >= f.xm || py >= f.ym) {
		--allowance;
		return;
	}
	// Inside, both fit 16 bits; call-backs may take them as int.
	const int col = static_cast<int>(px);
	const int row = static_cast<int>(f.ym - py);
	int16_t colour;
	if constexpr ((Kind & intensity) != 0) {
		const int16_t lv = level(col, row);
		if (lv >= f.imm)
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

// Draws what a plot call-back holds back, if it holds any.
template <class Plot>
[[gnu::always_inline]] inline void flush_plot(Plot &plot)
{
	if constexpr (requires { plot.flush(); })
		plot.flush();
}

// The iteration loop of iterate_group.
template <unsigned Kind, class Stop, class Plot, class Level>
[[gnu::always_inline]] inline bool iterate_loop(group_view v, const loop_frame &f, map_group &g, uint32_t &state,
                                                int64_t n, int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	const loop_frame frame = f;
	uint32_t seed = state;
	int64_t x = g.x, y = g.y;
	int16_t last_colour = g.last_colour;
	bool stopped = false;

	for (; n > 0; --n) {
		if (stop()) {
			stopped = true;
			break;
		}
		iterate_once<Kind>(v, frame, x, y, seed, last_colour, allowance, plot, level);
	}
	flush_plot(plot);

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
[[gnu::noinline]] bool iterate_group(group_view v, const loop_frame &f, map_group &g, uint32_t &state, int64_t n,
                                     int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	if constexpr (std::is_copy_assignable_v<Stop> && std::is_copy_assignable_v<Plot> &&
	              std::is_copy_constructible_v<Level>) {
		Stop s = stop;
		Plot p = plot;
		Level l = level;
		int64_t left = allowance;
		const bool done = iterate_loop<Kind>(v, f, g, state, n, left, s, p, l);
		stop = s;
		plot = p;
		allowance = left;
		return done;
	} else {
		return iterate_loop<Kind>(v, f, g, state, n, allowance, stop, plot, level);
	}
}

// The stop test of a run that only its budget ends.
struct never_stop {
	int operator()() const { return 0; }
};

// Calls f.template operator()<Kind>() with the kind as a constant.
template <class F>
void with_loop_kind(unsigned kind, F &&f)
{
	switch (kind) {
	case intensity:
		return f.template operator()<intensity>();
	case intensity | checked:
		return f.template operator()<intensity | checked>();
	case checked:
		return f.template operator()<checked>();
	case inherits:
		return f.template operator()<inherits>();
	case inherits | checked:
		return f.template operator()<inherits | checked>();
	case positive:
		return f.template operator()<positive>();
	case positive | checked:
		return f.template operator()<positive | checked>();
	default:
		return f.template operator()<0>();
	}
}

}  // namespace fern
