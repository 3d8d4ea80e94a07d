// Chains: stretches of a run drawn from a known state to a given cycle, the
// pieces that the shared run (engine/ifsshare.h) cuts a run into.  A chain
// serves the groups cycle by cycle exactly as the serial loop does, so a
// chain from the serial run's state draws the serial run's points.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/ifsshow.h"

namespace fern {

// The state of a run between two cycles: every group's point, colour and
// carry, the generator, and what the serial run counts.
struct run_state {
	std::vector<map_group> groups;
	uint32_t seed = 0;
	int64_t cycle = 0;       // cycles done since the sharing began
	int64_t iterations = 0;  // iterations done since the sharing began
	int64_t budget = 0;      // T before the next cycle
};

run_state state_of(const show_tables &t, uint32_t seed);
// Writes the state back, for the serial run to go on from there.
void resume_from(show_tables &t, uint32_t &seed, const run_state &s);
// Whether the points (and colours) of every group are the same.
bool same_points(const run_state &a, const run_state &b);
// Takes the points (and colours) of `from`.
void take_points(run_state &to, const run_state &from);

// A segment being drawn: its state, the cycle where it is to stop, and
// where it is within the current cycle.
struct chain {
	run_state *st;
	int64_t target;      // the cycle to stop at
	size_t next = 0;     // the group to serve next in this cycle
	size_t current = 0;  // the group of the batch under way
	int64_t left = 0;    // iterations left in that batch
	int64_t outside = 0;
	bool done = false;
};

// Moves c on to a batch with iterations left, serving the groups as the
// serial loop does; done when it reaches its target cycle.
inline void next_batch_of(chain &c)
{
	run_state &s = *c.st;
	while (c.left == 0) {
		if (c.next == s.groups.size()) {
			c.next = 0;
			s.cycle++;
		}
		if (c.next == 0 && s.cycle >= c.target) {
			c.done = true;
			return;
		}
		map_group &g = s.groups[c.next++];
		if (g.count <= 0)
			continue;
		const int64_t n = next_batch(g);
		s.budget -= n;
		s.iterations += n;
		c.current = c.next - 1;
		c.left = n;
	}
}

// The iterations the chain's state has counted and drawn: a batch is
// counted when it begins.
inline int64_t drawn(const chain &c) { return c.st->iterations - c.left; }

// A chain starting at a cycle boundary.
inline chain chain_to(run_state &s, int64_t target)
{
	chain c{&s, target};
	next_batch_of(c);
	return c;
}

// The chain drawn on past its target by `cycles` more.
inline void extend(chain &c, int64_t cycles)
{
	c.target += cycles;
	c.done = false;
	next_batch_of(c);
}

// Draws c to its target alone.  False when `stopping` was seen (checked
// once per batch, once `unstoppable` iterations are done).
template <unsigned Kind, class Plot>
bool draw_alone(const show_tables &t, chain &c, Plot &plot, const std::atomic<bool> &stopping, int64_t unstoppable = 0)
{
	auto never = [] { return false; };
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	const int64_t until = drawn(c) + unstoppable;
	while (!c.done) {
		if (drawn(c) >= until && stopping.load(std::memory_order_relaxed))
			return false;
		int64_t left = 0;
		iterate_group<Kind>(t.views[c.current], t.frame, c.st->groups[c.current], c.st->seed, c.left, left,
		                    never, plot, zero);
		c.outside -= left;
		c.left = 0;
		next_batch_of(c);
	}
	return true;
}

// n iterations of two chains, interleaved: each point's chain of
// dependent operations is long, and a core has the room to run two.
template <unsigned Kind, class Plot>
[[gnu::noinline]] void iterate_two(const show_tables &t, chain &a, chain &b, int64_t n, Plot &plot)
{
	const loop_frame f = t.frame;
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	map_group &ga = a.st->groups[a.current], &gb = b.st->groups[b.current];
	const group_view va = t.views[a.current], vb = t.views[b.current];
	int64_t xa = ga.x, ya = ga.y, xb = gb.x, yb = gb.y, outside_a = 0, outside_b = 0;
	uint32_t sa = a.st->seed, sb = b.st->seed;
	int16_t ca = ga.last_colour, cb = gb.last_colour;
	// A copy of the call-back, as in iterate_group, keeps it in registers.
	Plot p = plot;
	for (int64_t i = 0; i < n; i++) {
		iterate_once<Kind>(va, f, xa, ya, sa, ca, outside_a, p, zero);
		iterate_once<Kind>(vb, f, xb, yb, sb, cb, outside_b, p, zero);
	}
	flush_plot(p);
	if constexpr (std::is_copy_assignable_v<Plot>)
		plot = p;
	ga.x = xa, ga.y = ya, ga.last_colour = ca;
	gb.x = xb, gb.y = yb, gb.last_colour = cb;
	a.st->seed = sa, b.st->seed = sb;
	a.outside -= outside_a, b.outside -= outside_b;
	a.left -= n, b.left -= n;
}

// n iterations of two chains, interleaved, each plotting through a
// call-back of its own.
template <unsigned Kind, class PlotA, class PlotB>
[[gnu::noinline]] void iterate_pair(const show_tables &t, chain &a, chain &b, int64_t n, PlotA &plot_a, PlotB &plot_b)
{
	const loop_frame f = t.frame;
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	map_group &ga = a.st->groups[a.current], &gb = b.st->groups[b.current];
	const group_view va = t.views[a.current], vb = t.views[b.current];
	int64_t xa = ga.x, ya = ga.y, xb = gb.x, yb = gb.y, outside_a = 0, outside_b = 0;
	uint32_t sa = a.st->seed, sb = b.st->seed;
	int16_t ca = ga.last_colour, cb = gb.last_colour;
	PlotA pa = plot_a;
	PlotB pb = plot_b;
	for (int64_t i = 0; i < n; i++) {
		iterate_once<Kind>(va, f, xa, ya, sa, ca, outside_a, pa, zero);
		iterate_once<Kind>(vb, f, xb, yb, sb, cb, outside_b, pb, zero);
	}
	flush_plot(pa);
	flush_plot(pb);
	if constexpr (std::is_copy_assignable_v<PlotA>)
		plot_a = pa;
	if constexpr (std::is_copy_assignable_v<PlotB>)
		plot_b = pb;
	ga.x = xa, ga.y = ya, ga.last_colour = ca;
	gb.x = xb, gb.y = yb, gb.last_colour = cb;
	a.st->seed = sa, b.st->seed = sb;
	a.outside -= outside_a, b.outside -= outside_b;
	a.left -= n, b.left -= n;
}

// Draws two chains to their targets, interleaved while both run.
template <unsigned Kind, class Plot>
bool draw_two(const show_tables &t, chain &a, chain &b, Plot &plot, const std::atomic<bool> &stopping)
{
	while (!a.done && !b.done) {
		if (stopping.load(std::memory_order_relaxed))
			return false;
		iterate_two<Kind>(t, a, b, std::min(a.left, b.left), plot);
		next_batch_of(a);
		next_batch_of(b);
	}
	return draw_alone<Kind>(t, a, plot, stopping) && draw_alone<Kind>(t, b, plot, stopping);
}

}  // namespace fern
