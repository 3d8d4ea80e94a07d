// Random iteration: ifsshow draws the attractor of a set through three
// call-backs (engine/iterate.h), on the picture and with the generator of a
// show_context.  The call-backs must not draw from the context's generator
// themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ifs.h"
#include "engine/iterate.h"

namespace fern {

struct fixed_map {
	int64_t a, b, c, d, e, f;  // 16.16 with a 64-bit whole part, in pixel space
	int16_t colour;
	double p;
	int16_t threshold;  // top of this map's slice of 0..32767 in its group
	int16_t group;
};

// Maps and groups of one call, made by the steps before the iteration.
struct show_tables {
	std::vector<fixed_map> maps;  // sorted by group, file order within a group
	std::vector<map_group> groups;
	std::vector<map_step> steps;    // maps, in the same order
	std::vector<uint16_t> choices;  // 32768 for each group that has maps
	std::vector<group_view> views;  // one per group
	loop_frame frame{};             // the picture as the loop tests it
	double pixels = 0;              // in the picture: (x_max + 1) (y_max + 1)
	int64_t budget = 0;             // iterations still to do
	bool drawable = true;           // false without maps, or when the area has no width or height
	unsigned kind = 0;              // the loop_kind flags that the maps need
};

// Normalises the weights, builds the fixed maps for the context's picture,
// sorts them by group and shares the cycle out among the groups.  With
// `every_point`, every point inside the picture is plotted with its map's
// colour, as in colour mode, whatever the intensity levels.
show_tables prepare_show(ifs_set &set, const show_context &ctx, bool every_point = false);

// Warm-up: the first 50 points of every group are thrown away, so that
// drawing starts on the attractor.
template <unsigned Kind>
void warm_up(show_tables &t, uint32_t &seed)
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
		iterate_group<Kind>(t.views[i], t.frame, g, seed, 50, ignored, never, nothing, zero);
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
bool run_cycles(show_tables &t, uint32_t &seed, int64_t &allowance, Stop &stop, Plot &plot, Level &level)
{
	return each_batch(t, [&](size_t i, int64_t n) {
		return iterate_group<Kind>(t.views[i], t.frame, t.groups[i], seed, n, allowance, stop, plot, level) &&
		       allowance >= 0;
	});
}

inline int64_t first_allowance(const show_tables &t, int limit_outside)
{
	return limit_outside ? t.budget / 5 : t.budget;
}

inline void note_density_done(ifs_set &set, const show_tables &t)
{
	set.density_done = set.density - static_cast<double>(t.budget) / t.pixels;
}

// Draws the set on ctx's picture from ctx's generator, which it moves on.
// stop() is asked before every iteration.  With limit_outside, the run ends
// once more than a fifth of its budget fell outside the picture.
template <class Stop, class Plot, class Level>
void ifsshow(ifs_set &set, show_context &ctx, Stop &&stop, int limit_outside, Plot &&plot, Level &&level)
{
	show_tables t = prepare_show(set, ctx);
	if (!t.drawable) {
		// No maps, or an area without width or height (and so without a
		// pixel): nothing to draw.
		set.density_done = 0.0;
		return;
	}
	int64_t allowance = first_allowance(t, limit_outside);
	with_loop_kind(t.kind, [&]<unsigned Kind>() {
		warm_up<Kind>(t, ctx.seed);
		run_cycles<Kind>(t, ctx.seed, allowance, stop, plot, level);
	});
	note_density_done(set, t);
}

}  // namespace fern
