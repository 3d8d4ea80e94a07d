// Cutting a run into segments for the shared run (engine/ifsshare.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/chain.h"

namespace fern {

// The segments of a shared stretch of the run: segment k starts at
// starts[k] (points not set) and ends where k + 1 starts; starts.back() is
// the end of the stretch.
struct share_plan {
	std::vector<run_state> starts;
	int64_t warm = 0;          // first warm-up, in cycles
	int64_t longest_warm = 0;  // no warm-up may be longer
};

// Cuts the cycles ahead of `from` into segments for `workers` workers: as
// far as the budget goes and no further than `allowance` iterations, so
// that no batch in the stretch can exhaust it.  No segments (starts empty)
// when the stretch is too short to gain from sharing.
share_plan plan_sharing(const run_state &from, int64_t allowance, int workers, int64_t min_segment);

// Whether every plotted point of this set sets a bit, so that the order of
// plotting does not matter.  Asked after the warm-up.
bool drawing_commutes(const show_tables &t);

}  // namespace fern
