/*
 * Moves a run's state between the show tables and a run_state, and compares or copies only the
 * groups' points and colours. Counts and seeds stay as they are.
 */
#include "engine/chain.h"

namespace fern {

run_state state_of(const show_tables &t, uint32_t seed)
{
	run_state s;
	s.groups = t.groups;
	s.seed = seed;
	s.budget = t.budget;
	return s;
}

void resume_from(show_tables &t, uint32_t &seed, const run_state &s)
{
	// cycle and iterations are not written back.
	t.groups = s.groups;
	t.budget = s.budget;
	seed = s.seed;
}

bool same_points(const run_state &a, const run_state &b)
{
	// Walks a's groups, so b needs at least as many groups.
	for (size_t i = 0; i < a.groups.size(); i++) {
		const map_group &g = a.groups[i], &h = b.groups[i];
		if (g.x != h.x || g.y != h.y || g.last_colour != h.last_colour)
			return false;
	}
	return true;
}

void take_points(run_state &to, const run_state &from)
{
	for (size_t i = 0; i < to.groups.size(); i++) {
		to.groups[i].x = from.groups[i].x;
		to.groups[i].y = from.groups[i].y;
		to.groups[i].last_colour = from.groups[i].last_colour;
	}
}

}  // namespace fern
