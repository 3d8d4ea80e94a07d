#include "engine/share_plan.h"

#include <algorithm>
#include <climits>

namespace fern {

bool drawing_commutes(const show_tables &t)
{
	if (t.kind & intensity)
		return false;
	for (const fixed_map &m : t.maps)
		if (m.colour == 0 || (m.colour < 0 && t.groups[m.group].last_colour == 0))
			return false;
	return true;
}

int64_t warm_cycles(const run_state &from)
{
	double slowest = 1e9;  // the fewest iterations a group gets per cycle
	for (const map_group &g : from.groups)
		if (g.count > 0)
			slowest = std::min(slowest, g.base + g.fraction);
	return static_cast<int>(std::clamp(64 / std::max(slowest, 1e-3), 8.0, 1e6));
}

cycle_walk::jump cycle_walk::jump_of(int64_t n)
{
	jump j;
	for (int64_t i = 0; i < n; i++) {
		j.mul *= 22695477u;
		j.add = j.add * 22695477u + 1u;
	}
	return j;
}

cycle_walk::cycle_walk(const run_state &from) : s_(from)
{
	for (size_t i = 0; i < s_.groups.size(); i++)
		if (s_.groups[i].count > 0) {
			const map_group &g = s_.groups[i];
			index_.push_back(i);
			carry_.push_back(g.carry);
			fraction_.push_back(g.fraction);
			base_.push_back(g.base);
			jumps_.push_back({jump_of(g.base), jump_of(g.base + 1)});
			longest_ += g.base + 1;
		}
}

// The iterations of the next cycle.
int64_t cycle_walk::peek() const
{
	int64_t n = 0;
	for (size_t j = 0; j < carry_.size(); j++)
		n += base_[j] + static_cast<int>(carry_[j] + fraction_[j]);
	return n;
}

// The serial loop tests the budget before each cycle, and the allowance
// only between batches: a stretch that never does more iterations than the
// allowance can never see it run out.
bool cycle_walk::can_go_on(int64_t allowance) const
{
	return s_.budget > 0 && !(s_.iterations + longest_ > allowance && s_.iterations + peek() > allowance);
}

void cycle_walk::advance(int64_t target, int64_t allowance, int64_t cycles)
{
	for (; cycles > 0 && s_.iterations < target && can_go_on(allowance); cycles--) {
		int64_t n = 0;
		for (size_t j = 0; j < carry_.size(); j++) {
			// next_batch's arithmetic.
			double c = carry_[j] + fraction_[j];
			const int k = static_cast<int>(c);
			c -= k;
			carry_[j] = c;
			n += base_[j] + k;
			s_.seed = jumps_[j][k](s_.seed);
		}
		s_.budget -= n;
		s_.iterations += n;
		s_.cycle++;
	}
	for (size_t j = 0; j < index_.size(); j++)
		s_.groups[index_[j]].carry = carry_[j];
}

share_planner::share_planner(const run_state &from, int64_t allowance, int workers, int64_t min_segment) : walk_(from)
{
	// A stretch at a time, so that the segments stay long enough for a
	// huge budget, and no batch of a stretch can exhaust the allowance.
	constexpr int64_t longest_stretch = int64_t{1} << 30;
	limit_ = std::min(allowance, longest_stretch);
	total_ = std::max<int64_t>(0, std::min(from.budget, limit_));
	// Enough segments to keep every worker busy to the end, few enough to
	// keep their bookkeeping small, and none shorter than the caller wants.
	constexpr int64_t most_segments = 256;
	const int64_t shortest =
		std::max({int64_t{1}, min_segment, total_ / (16 * int64_t{workers}), total_ / most_segments});

	// Segments long enough to hold many warm-ups.
	warm_ = warm_cycles(from);
	constexpr int64_t per_cycle = 100;  // iterations in a cycle, all groups together
	length_ = std::max(shortest, 16 * warm_ * per_cycle);
	// No segment is shorter than half a length (a short remainder joins
	// the segment before it), and a warm-up longer than a quarter of a
	// segment is no longer worth it.
	longest_warm_ = length_ / 2 / per_cycle / 4;
	// The first segment is short, so that it is planned in a moment: the
	// workers start at once, and a stop is heard at once.  It is never a
	// guess, so its length bounds no warm-up.
	constexpr int64_t first_length = int64_t{1} << 20;
	target_ = from.iterations + std::min(length_, first_length);
}

bool share_planner::walk(int64_t steps)
{
	walk_.advance(target_, limit_, std::max<int64_t>(1, steps / std::max<int64_t>(1, walk_.groups())));
	if (!walk_.can_go_on(limit_)) {
		finished_ = true;
		return true;
	}
	const int64_t at = walk_.state().iterations;
	if (at < target_)
		return false;
	// The last segment takes what is left once less than one and a half
	// lengths are.
	target_ = total_ - at < length_ * 3 / 2 ? INT64_MAX : at + length_;
	return true;
}

}  // namespace fern
