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
	int32_t a, b, c, d, e, f; // 16.16, in pixel space
	int16_t colour;
	double p;
	int16_t threshold; // top of this map's slice of 0..32767 in its group
	int16_t group;
};

struct map_group {
	int16_t count;   // maps in the group
	int32_t base;    // iterations per cycle: trunc(100 W)
	double fraction; // 100 W - base
	double carry;    // the fraction carried from cycle to cycle
	int32_t x, y;    // current point, 16.16
	int16_t last_colour;
};

// Maps and groups of one call, made by the steps before the iteration.
struct show_tables {
	std::vector<fixed_map> maps; // sorted by group, file order within a group
	std::vector<map_group> groups;
	int64_t budget = 0;   // iterations still to do
	bool drawable = true; // false without maps, or when the area has no width or height
};

// Normalises the weights, builds the fixed maps, sorts them by group and
// shares the cycle out among the groups.
show_tables prepare_show(ifs_set &set);

// The iteration loop of iterate_group.
template <bool Intensity, class Stop, class Plot, class Level>
[[gnu::always_inline]] inline bool iterate_loop(const fixed_map *maps, map_group &g, int16_t imm, int64_t n,
                                                int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	// A negative bound leaves no pixel, as the signed test would.
	const unsigned xm = x_max > 0 ? x_max : 0, ym = y_max > 0 ? y_max : 0;
	const int last = g.count - 1;
	uint32_t seed = rand15_state;
	int32_t x = g.x, y = g.y;
	int16_t last_colour = g.last_colour;
	bool stopped = false;

	for (; n > 0; --n) {
		if (stop()) {
			stopped = true;
			break;
		}
		const int r = rand15_step(seed);
		int k = 0;
		while (k < last && maps[k].threshold <= r)
			++k;
		const fixed_map &m = maps[k];
		// Sums of fixed-point numbers wrap modulo 2^32.
		const uint32_t nx = static_cast<uint32_t>(fixed_mul(m.a, x)) +
		                    static_cast<uint32_t>(fixed_mul(m.b, y)) + static_cast<uint32_t>(m.e);
		const uint32_t ny = static_cast<uint32_t>(fixed_mul(m.c, x)) +
		                    static_cast<uint32_t>(fixed_mul(m.d, y)) + static_cast<uint32_t>(m.f);
		x = static_cast<int32_t>(nx);
		y = static_cast<int32_t>(ny);
		// The pixel is the upper 16 bits; one unsigned comparison per axis
		// tests 0 <= p < max.
		const int px = x >> 16, py = y >> 16;
		if (static_cast<unsigned>(px) >= xm || static_cast<unsigned>(py) >= ym) {
			--allowance;
			continue;
		}
		// Inside, both fit 16 bits; call-backs may take them as int.
		const int row = static_cast<int>(ym) - py;
		int16_t colour;
		if constexpr (Intensity) {
			const int16_t v = level(px, row);
			if (v >= imm)
				continue;
			colour = static_cast<int16_t>(v + 1);
		} else {
			colour = m.colour < 0 ? last_colour : m.colour;
		}
		last_colour = colour;
		plot(px, row, colour);
	}

	rand15_state = seed;
	g.x = x;
	g.y = y;
	g.last_colour = last_colour;
	return !stopped;
}

// Runs n iterations of one group.  Returns false when stop() fired.
//
// Kept out of line, so that the point and the generator keep their
// registers.  Call-backs that are plain values run on local copies, which
// the compiler can hold in registers too (a counter in a call-back would
// otherwise go to memory and back on every iteration); their state is
// copied back at the end of the batch.
template <bool Intensity, class Stop, class Plot, class Level>
[[gnu::noinline]] bool iterate_group(const fixed_map *maps, map_group &g, int16_t imm, int64_t n,
                                     int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	if constexpr (std::is_copy_assignable_v<Stop> && std::is_copy_assignable_v<Plot> &&
	              std::is_copy_constructible_v<Level>) {
		Stop s = stop;
		Plot p = plot;
		Level l = level;
		int64_t left = allowance;
		const bool done = iterate_loop<Intensity>(maps, g, imm, n, left, s, p, l);
		stop = s;
		plot = p;
		allowance = left;
		return done;
	} else {
		return iterate_loop<Intensity>(maps, g, imm, n, allowance, stop, plot, level);
	}
}

template <bool Intensity, class Stop, class Plot, class Level>
void run_show(ifs_set &set, show_tables &t, int limit_outside, Stop &stop, Plot &plot, Level &level)
{
	// Warm-up: the first 50 points of every group are thrown away, so that
	// drawing starts on the attractor.
	auto never = [] { return false; };
	auto nothing = [](int16_t, int16_t, int16_t) {};
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	// Each group's maps lie together in the sorted table, in group order.
	std::vector<const fixed_map *> group_maps(t.groups.size());
	const fixed_map *first = t.maps.data();
	for (size_t i = 0; i < t.groups.size(); i++) {
		map_group &g = t.groups[i];
		group_maps[i] = first;
		first += g.count;
		if (g.count <= 0)
			continue;
		g.x = g.y = 0;
		g.last_colour = 0;
		int64_t ignored = 0;
		iterate_group<Intensity>(group_maps[i], g, set.imm, 50, ignored, never, nothing, zero);
	}

	int64_t &budget = t.budget;
	int64_t allowance = limit_outside ? budget / 5 : budget;
	bool ended = false;
	while (!ended && budget > 0) {
		for (size_t i = 0; i < t.groups.size(); i++) {
			map_group &g = t.groups[i];
			if (g.count <= 0)
				continue;
			g.carry += g.fraction;
			const int k = static_cast<int>(g.carry);
			g.carry -= k;
			const int64_t n = g.base + k;
			budget -= n;
			if (!iterate_group<Intensity>(group_maps[i], g, set.imm, n, allowance, stop, plot, level) ||
			    allowance < 0) {
				ended = true;
				break;
			}
		}
	}
}

template <class Stop, class Plot, class Level>
void ifsshow(ifs_set &set, Stop &&stop, int limit_outside, Plot &&plot, Level &&level)
{
	show_tables t = prepare_show(set);
	const double pixels = (x_max + 1.0) * (y_max + 1.0);
	if (!t.drawable) {
		// No maps, or an area without width or height (and so without a
		// pixel): nothing to draw.
		set.density_done = 0.0;
		return;
	}
	if (set.imm != 0)
		run_show<true>(set, t, limit_outside, stop, plot, level);
	else
		run_show<false>(set, t, limit_outside, stop, plot, level);
	set.density_done = set.density - static_cast<double>(t.budget) / pixels;
}

// The same for callers that hand over plain function pointers.
using stop_fn = int (*)();
using plot_fn = void (*)(int16_t x, int16_t y, int16_t colour);
using level_fn = int16_t (*)(int16_t x, int16_t y);

void ifsshow(ifs_set &set, stop_fn stop, int limit_outside, plot_fn plot, level_fn level);

}  // namespace fern
