#include "engine/share_plan.h"

#include <algorithm>
#include <array>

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

namespace {

// rand15's step n times over, as one affine map of the state.
struct generator_jump {
	uint32_t mul = 1, add = 0;

	explicit generator_jump(int64_t n)
	{
		for (int64_t i = 0; i < n; i++) {
			mul *= 22695477u;
			add = add * 22695477u + 1u;
		}
	}
	uint32_t operator()(uint32_t s) const { return mul * s + add; }
};

// The cycles as the serial loop goes through them, for the groups that
// have maps: their carries in an array of their own, so that stepping
// through millions of cycles stays cheap beside drawing them.
class cycle_walk {
public:
	explicit cycle_walk(run_state &s) : s_(s)
	{
		for (size_t i = 0; i < s.groups.size(); i++)
			if (s.groups[i].count > 0) {
				const map_group &g = s.groups[i];
				index_.push_back(i);
				carry_.push_back(g.carry);
				fraction_.push_back(g.fraction);
				base_.push_back(g.base);
				jumps_.push_back({generator_jump(g.base), generator_jump(g.base + 1)});
				longest_ += g.base + 1;
			}
	}

	// The iterations of the next cycle.
	int64_t peek() const
	{
		int64_t n = 0;
		for (size_t j = 0; j < carry_.size(); j++)
			n += base_[j] + static_cast<int>(carry_[j] + fraction_[j]);
		return n;
	}

	// Steps through whole cycles until `iterations` more are done, the
	// budget is spent, or the next cycle would take the count of
	// iterations beyond `allowance`.
	void advance(int64_t iterations, int64_t allowance)
	{
		const int64_t target = s_.iterations + iterations;
		while (s_.iterations < target && s_.budget > 0) {
			if (s_.iterations + longest_ > allowance && s_.iterations + peek() > allowance)
				break;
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

private:
	run_state &s_;
	std::vector<size_t> index_;
	std::vector<double> carry_, fraction_;
	std::vector<int64_t> base_;
	std::vector<std::array<generator_jump, 2>> jumps_;
	int64_t longest_ = 0;
};

}  // namespace

share_plan plan_sharing(const run_state &from, int64_t allowance, int workers, int64_t min_segment)
{
	share_plan plan;
	// A stretch is planned cycle by cycle before it is drawn, so a huge
	// budget is shared out a stretch at a time: planning one stays a matter
	// of milliseconds, and a key is heard between and during stretches.
	constexpr int64_t longest_stretch = int64_t{1} << 30;
	const int64_t limit = std::min(allowance, longest_stretch);
	const int64_t total = std::min(from.budget, limit);
	// Enough segments to keep every worker busy to the end, few enough to
	// keep their bookkeeping small, and none shorter than the caller wants.
	constexpr int64_t most_segments = 256;
	const int64_t shortest =
		std::max({int64_t{1}, min_segment, total / (16 * int64_t{workers}), total / most_segments});

	double slowest = 1e9;  // the fewest iterations a group gets per cycle
	for (const map_group &g : from.groups)
		if (g.count > 0)
			slowest = std::min(slowest, g.base + g.fraction);
	// Warm-ups long enough that even the group with the fewest iterations
	// per cycle gets a few dozen, and segments long enough to hold many.
	plan.warm = static_cast<int>(std::clamp(64 / std::max(slowest, 1e-3), 8.0, 1e6));
	const int64_t length = std::max(shortest, 16 * plan.warm * 100);  // a cycle is 100 iterations
	if (total < 2 * length)
		return plan;

	// The serial loop tests the budget before each cycle, and the allowance
	// only between batches: a stretch that never does more iterations than
	// the allowance can never see it run out.
	run_state s = from;
	cycle_walk walk(s);
	plan.starts.push_back(s);
	for (;;) {
		walk.advance(length, limit);
		if (s.cycle == plan.starts.back().cycle)
			break;
		plan.starts.push_back(s);
	}
	// A short remainder joins the last segment.
	if (plan.starts.size() > 2 && s.iterations - plan.starts[plan.starts.size() - 2].iterations < length / 2) {
		plan.starts.erase(plan.starts.end() - 2);
	}
	if (plan.starts.size() < 3) {
		plan.starts.clear();
		return plan;
	}
	// A warm-up longer than a quarter of a segment is no longer worth it.
	plan.longest_warm = INT64_MAX;
	for (size_t k = 0; k + 1 < plan.starts.size(); k++)
		plan.longest_warm = std::min(plan.longest_warm, (plan.starts[k + 1].cycle - plan.starts[k].cycle) / 4);
	return plan;
}

}  // namespace fern
