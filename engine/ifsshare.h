// ifsshow on every core, drawing exactly the serial run's picture.
//
// The cycles of a run are cut into segments.  A worker starts a segment
// from the serial run's true point when its predecessor has already passed
// the segment's start; otherwise from a guess (any point of the attractor),
// iterating a warm-up of `warm` cycles without plotting.  Chains of
// fixed-point numbers fed the same random numbers become bit-identical
// after a few dozen steps on a contracting set, so from the end of the
// warm-up on the guess is, almost always, the serial run's point.  The
// predecessor runs on past its own end through that warm-up, plotting, and
// the points it reaches there decide: the same, and the segment's picture
// is the serial run's; different (a set whose chains never meet), and the
// segment is drawn again, in order, from the true point.  Segments are
// committed in order: only then is a worker's layer merged into the picture
// and its points counted for the progress marks, so the marks, the budget,
// the outside allowance and every pixel come out as in the serial run.
//
// Only where drawing commutes: every plotted point must set a bit.  Sets
// with a map of colour 0, or a map of negative colour while the colour it
// takes may still be 0, and intensity mode, draw serially.
//
// The caller lends `share`, which holds the picture and a layer per worker:
//   workers() -> int        how many workers it would like to run
//   min_segment() -> int64  the fewest iterations a segment should have for
//                           merging a layer to pay (0: no wish)
//   open(n) -> int          makes up to n layers, as memory allows; returns
//                           how many it made
//   plot(i) -> callable     plots into layer i, from worker i's thread only
//   merge(i)                ORs layer i into the picture and empties it
//   clear(i)                empties layer i
//   progress(n)             n more points are in the picture, in order
//   stop_now() -> bool      asked about every millisecond on the caller's
//                           thread; true ends the run at once
// merge and progress are never called on two threads at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ifsshow.h"

namespace fern {

// The state of a run between two cycles: every group's point, colour and
// carry, the generator, and what the serial run counts.
struct run_state {
	std::vector<map_group> groups;
	uint32_t seed = 0;
	int64_t cycle = 0;      // cycles done since the sharing began
	int64_t iterations = 0; // iterations done since the sharing began
	int64_t budget = 0;     // T before the next cycle
};

run_state state_of(const show_tables &t);
// Writes the state back, for the serial run to go on from there.
void resume_from(show_tables &t, const run_state &s);
// Whether the points (and colours) of every group are the same.
bool same_points(const run_state &a, const run_state &b);
// Takes the points (and colours) of `from`.
void take_points(run_state &to, const run_state &from);

// The segments of a shared stretch of the run: segment k starts at
// starts[k] (points not set) and ends where k + 1 starts; starts.back() is
// the end of the stretch.
struct share_plan {
	std::vector<run_state> starts;
	int64_t warm = 0;         // first warm-up, in cycles
	int64_t longest_warm = 0; // no warm-up may be longer
};

// Cuts the cycles ahead of `from` into segments for `workers` workers: as
// far as the budget goes and no further than `allowance` iterations, so
// that no batch in the stretch can exhaust it.  No segments (starts empty)
// when the stretch is too short to gain from sharing.
share_plan plan_sharing(const run_state &from, int64_t allowance, int workers,
                        int64_t min_segment);

// Whether every plotted point of this set sets a bit, so that the order of
// plotting does not matter.  Asked after the warm-up.
bool drawing_commutes(const ifs_set &set, const show_tables &t);

// Runs `cycles` cycles of every group from s, plotting through `plot` and
// counting the points that fall outside.  Returns false when `stopping`
// was seen (checked once per cycle).
template <unsigned Kind, class Plot>
bool run_span(const show_tables &t, int16_t imm, run_state &s, int64_t cycles, Plot &plot, int64_t &outside,
              const std::atomic<bool> &stopping)
{
	auto never = [] { return false; };
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	for (int64_t c = 0; c < cycles; c++) {
		if (stopping.load(std::memory_order_relaxed))
			return false;
		for (size_t i = 0; i < s.groups.size(); i++) {
			map_group &g = s.groups[i];
			if (g.count <= 0)
				continue;
			const int64_t n = next_batch(g);
			s.budget -= n;
			s.iterations += n;
			int64_t left = 0;
			iterate_group<Kind>(t.views[i], g, s.seed, imm, n, left, never, plot, zero);
			outside -= left;
		}
		s.cycle++;
	}
	return true;
}

template <unsigned Kind, class Share>
class shared_run {
public:
	shared_run(const show_tables &t, int16_t imm, const share_plan &plan, const run_state &start, Share &share,
	           int workers)
		: t_(t), imm_(imm), plan_(plan), start_(start), share_(share), workers_(workers),
		  segs_(plan.starts.size() - 1), warm_(plan.warm)
	{
	}

	// Draws the stretch; false when stop_now() ended it.  `end` is then
	// the state after the committed segments, else after the stretch.
	bool run(run_state &end, int64_t &outside)
	{
		std::vector<std::thread> workers;
		const int n = workers_;
		for (int i = 0; i < n; i++)
			workers.emplace_back([this, i] { work(i); });
		{
			std::unique_lock lk(m_);
			while (running_ > 0 || started_ < n) {
				cv_.wait_for(lk, std::chrono::milliseconds(1));
				if (!stopping_ && share_.stop_now()) {
					stopping_ = true;
					cv_.notify_all();
				}
			}
		}
		for (std::thread &w : workers)
			w.join();
		outside = committed_outside_;
		end = committed_state_;
		return !stopping_;
	}

private:
	struct segment {
		int owner = -1;
		int64_t warm = -1;    // warm-up cycles; -1 while not known yet
		run_state assumed;    // its points where its drawing begins
		run_state after_warm; // clock where its drawing begins
		int64_t run_on = -1;  // cycles past its end, into the next warm-up
		run_state reached;    // its points at the end of its run-on
		int64_t outside = 0, plotted = 0;
		bool finished = false, committed = false, redo = false;
	};

	void work(int id)
	{
		auto plot = share_.plot(id);
		std::unique_lock lk(m_);
		++started_;
		++running_;
		while (!stopping_ && next_claim_ < segs_.size()) {
			const size_t k = next_claim_++;
			segment &s = segs_[k];
			s.owner = id;
			run_state st = plan_.starts[k];
			if (k == 0) {
				take_points(st, start_);
				s.warm = 0;
			} else if (segs_[k - 1].run_on == 0) {
				// The predecessor has passed this start and left its points.
				take_points(st, segs_[k - 1].reached);
				s.warm = 0;
			} else if (!speculate_) {
				s.warm = 0;
				cv_.notify_all();
				cv_.wait(lk, [&] { return stopping_ || segs_[k - 1].run_on == 0; });
				if (stopping_)
					break;
				take_points(st, segs_[k - 1].reached);
			} else {
				take_points(st, latest_);
				const int64_t warm = warm_;
				lk.unlock();
				int64_t ignored = 0;
				auto nothing = [](int16_t, int16_t, int16_t) {};
				const bool went = run_span<Kind>(t_, imm_, st, warm, nothing, ignored, stopping_);
				lk.lock();
				if (!went)
					break;
				s.warm = warm;
				cv_.notify_all();
			}
			s.assumed = st;
			s.after_warm = st;
			lk.unlock();
			if (!draw(k, st, plot, lk)) {
				keep_partial(id, k);
				break;
			}
			// Wait for the commit, drawing the segment again from the true
			// points when its guess turns out wrong.
			for (;;) {
				cv_.wait(lk, [&] { return stopping_ || s.committed || s.redo; });
				if (s.committed || stopping_)
					break;
				s.redo = false;
				run_state again = s.after_warm;
				take_points(again, segs_[k - 1].reached);
				s.assumed = again;
				lk.unlock();
				share_.clear(id);
				if (!draw(k, again, plot, lk)) {
					keep_partial(id, k);
					break;
				}
			}
			if (!s.committed)
				break;
			lk.unlock();
			{
				std::lock_guard merge(merge_m_);
				share_.merge(id);
			}
			lk.lock();
		}
		--running_;
		cv_.notify_all();
	}

	// Draws segment k from st (its drawing start) through its run-on, then
	// marks it finished and commits what can be.  Called and returns with
	// the lock released and held respectively; false when stopped.
	template <class Plot>
	bool draw(size_t k, run_state &st, Plot &plot, std::unique_lock<std::mutex> &lk)
	{
		segment &s = segs_[k];
		int64_t outside = 0;
		const int64_t first = st.iterations;
		bool went = run_span<Kind>(t_, imm_, st, plan_.starts[k + 1].cycle - st.cycle, plot, outside, stopping_);
		lk.lock();
		s.plotted = st.iterations - first - outside;
		if (!went)
			return false;
		if (s.run_on < 0) {
			// The next segment's warm-up is this one's run-on: wait until it
			// is known, or tell the next segment to start from here.
			if (k + 1 == segs_.size()) {
				s.run_on = 0;
			} else {
				segment &next = segs_[k + 1];
				cv_.wait(lk, [&] { return stopping_ || next.owner < 0 || next.warm >= 0; });
				if (stopping_)
					return false;
				s.run_on = next.owner < 0 ? 0 : next.warm;
			}
		}
		const int64_t run_on = s.run_on;
		if (run_on > 0) {
			lk.unlock();
			went = run_span<Kind>(t_, imm_, st, run_on, plot, outside, stopping_);
			lk.lock();
			s.plotted = st.iterations - first - outside;
			if (!went)
				return false;
		}
		s.reached = st;
		s.outside = outside;
		s.plotted = st.iterations - first - outside;
		s.finished = true;
		commit();
		cv_.notify_all();
		return true;
	}

	// A run stopped in the middle of segment k: when every segment before it
	// is in and it began from the true points, what it drew so far is the
	// serial run's next stretch, and goes into the picture too.  Called with
	// the lock held.
	void keep_partial(int id, size_t k)
	{
		const segment &s = segs_[k];
		if (next_commit_ != k || s.finished || s.plotted <= 0 ||
		    (k > 0 && !same_points(s.assumed, segs_[k - 1].reached)))
			return;
		{
			std::lock_guard merge(merge_m_);
			share_.merge(id);
		}
		share_.progress(s.plotted);
	}

	// Commits the finished segments in order, as far as their guesses held.
	void commit()
	{
		while (next_commit_ < segs_.size()) {
			segment &s = segs_[next_commit_];
			if (!s.finished)
				return;
			if (next_commit_ > 0 && !same_points(s.assumed, segs_[next_commit_ - 1].reached)) {
				// The chains had not met: draw it again from the true points,
				// and warm up longer from now on.
				s.finished = false;
				s.redo = true;
				if (warm_ * 4 <= plan_.longest_warm)
					warm_ *= 4;
				else
					speculate_ = false;
				return;
			}
			s.committed = true;
			committed_outside_ += s.outside;
			committed_state_ = s.reached;
			latest_ = s.reached;
			share_.progress(s.plotted);
			next_commit_++;
		}
	}

	const show_tables &t_;
	const int16_t imm_;
	const share_plan &plan_;
	const run_state &start_;
	Share &share_;
	const int workers_;

	std::mutex m_, merge_m_;
	std::condition_variable cv_;
	std::atomic<bool> stopping_{false};
	std::vector<segment> segs_;
	size_t next_claim_ = 0, next_commit_ = 0;
	int started_ = 0, running_ = 0;
	int64_t warm_;
	bool speculate_ = warm_ <= plan_.longest_warm;
	run_state latest_ = start_;          // the last true points known, for guesses
	run_state committed_state_ = start_; // after the committed segments
	int64_t committed_outside_ = 0;
};

// The shared stretches of a run, after the warm-up: returns false when the
// run ended (stopped), true when the serial loop should go on from t.
template <unsigned Kind, class Share>
bool share_drawing(ifs_set &set, show_tables &t, int64_t &allowance, Share &share)
{
	if constexpr ((Kind & intensity) != 0) {
		return true;
	} else {
		const int workers = share.workers();
		if (workers <= 1 || !drawing_commutes(set, t))
			return true;
		for (;;) {
			run_state start = state_of(t);
			const share_plan plan = plan_sharing(start, allowance, workers, share.min_segment());
			if (plan.starts.empty())
				return true;
			const int made = share.open(workers);
			if (made <= 1)
				return true;
			shared_run<Kind, Share> r(t, set.imm, plan, start, share, made);
			run_state end;
			int64_t outside = 0;
			const bool went = r.run(end, outside);
			allowance -= outside;
			resume_from(t, end);
			if (!went)
				return false;
		}
	}
}

template <class Stop, class Plot, class Level, class Share>
void ifsshow(ifs_set &set, Stop &&stop, int limit_outside, Plot &&plot, Level &&level, Share &share)
{
	show_tables t = prepare_show(set);
	if (!t.drawable) {
		set.density_done = 0.0;
		return;
	}
	int64_t allowance = first_allowance(t, limit_outside);
	with_loop_kind(t.kind, [&]<unsigned Kind>() {
		warm_up<Kind>(set, t);
		if (share_drawing<Kind>(set, t, allowance, share))
			run_cycles<Kind>(set, t, allowance, stop, plot, level);
	});
	note_density_done(set, t);
}

}  // namespace fern
