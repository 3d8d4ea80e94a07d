// Cutting a run into segments for the shared run (engine/ifsshare.h), one
// segment at a time: drawing begins as soon as the first is known, and the
// stop test is asked between the steps of the walk.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/chain.h"

namespace fern {

// The cycles of a run as the serial loop goes through them, walked without
// drawing: the groups' carries and the generator's jumps, so that stepping
// through millions of cycles stays cheap beside drawing them.
class cycle_walk {
public:
	explicit cycle_walk(const run_state &from);

	// Where the walk has got.
	const run_state &state() const { return s_; }

	// Whether another whole cycle fits: budget left, and the iterations
	// after it no more than `allowance`.
	bool can_go_on(int64_t allowance) const;

	// Steps through whole cycles while they fit, until the state's
	// iterations reach `target` or `cycles` cycles are done.
	void advance(int64_t target, int64_t allowance, int64_t cycles);

	// The groups with maps: what one cycle costs to walk.
	int64_t groups() const { return static_cast<int64_t>(index_.size()); }

private:
	int64_t peek() const;

	// rand15's step n times over, as one affine map of the state.
	struct jump {
		uint32_t mul = 1, add = 0;
		uint32_t operator()(uint32_t s) const { return mul * s + add; }
	};
	static jump jump_of(int64_t n);

	run_state s_;
	std::vector<size_t> index_;
	std::vector<double> carry_, fraction_;
	std::vector<int64_t> base_;
	std::vector<std::array<jump, 2>> jumps_;
	int64_t longest_ = 0;
};

class share_planner {
public:
	// The stretch of the run ahead of `from` that `workers` may share: as far
	// as the budget goes and no further than `allowance` iterations, so that
	// no batch in it can exhaust the allowance.
	share_planner(const run_state &from, int64_t allowance, int workers, int64_t min_segment);
	share_planner(const share_planner &) = delete;
	share_planner &operator=(const share_planner &) = delete;

	// Whether the stretch holds two segments at least; no gain otherwise.
	bool worth_sharing() const { return total_ >= 2 * length_; }
	// About how many segments the stretch will hold.
	int64_t segments_expected() const { return total_ / length_; }
	int64_t warm() const { return warm_; }                  // the first warm-up, in cycles
	int64_t longest_warm() const { return longest_warm_; }  // no warm-up may be longer

	// Walks towards the end of the next segment, about `steps` group-cycles
	// at most.  True once it is reached: boundary() is then the state there,
	// and finished() tells whether it is the end of the stretch.
	bool walk(int64_t steps);
	const run_state &boundary() const { return walk_.state(); }
	bool finished() const { return finished_; }

private:
	cycle_walk walk_;
	int64_t limit_, total_, length_, warm_ = 0, longest_warm_ = 0;
	int64_t target_;  // the iterations at the next boundary
	bool finished_ = false;
};

// The first warm-up of a guessed start, in cycles: long enough that even
// the group with the fewest iterations a cycle gets a few dozen.
int64_t warm_cycles(const run_state &from);

// Whether every plotted point of this set sets a bit, so that the order of
// plotting does not matter.  Asked after the warm-up.
bool drawing_commutes(const show_tables &t);

}  // namespace fern
