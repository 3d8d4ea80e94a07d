// Locking: one mutex, m_, guards all of the scheduler's state.  Every
// method below runs with m_ held and returns with it held; it lets go only
// while a worker draws or empties its layer, while the calling thread walks
// the planner or asks the stop test, while the progress goes out
// (unlocked()), and while it waits on cv_.  A layer goes into the picture
// under merge_m_ alone, so that one worker's merge holds up nobody's
// bookkeeping; merge_m_ is taken after m_ or without it, never the other way
// round.
//
// Threads: the calling thread plans segments ahead of the claims and asks
// the stop test; each worker claims segments in order and draws them; one
// more thread hands the committed points to progress(), in order, so that a
// slow reader of the progress (a full pipe) holds up no one.
#include "engine/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace fern {

namespace {

// The iterations that a shared run draws before it heeds a stop: as many as
// the serial run draws between two looks at the keyboard.
constexpr int64_t key_stop_interval = 8192;

// Group-cycles the planner walks between two looks at the stop test: well
// under a millisecond.
constexpr int64_t plan_steps = 1 << 16;

using lock = std::unique_lock<std::mutex>;

// f() with the lock let go meanwhile.
template <class F>
auto unlocked(lock &lk, F &&f)
{
	lk.unlock();
	struct relock {
		lock &lk;
		~relock() { lk.lock(); }
	} again{lk};
	return f();
}

class scheduler {
public:
	scheduler(share_planner &planner, const run_state &start, segment_painter &painter, int workers)
		: planner_(planner), start_(start), painter_(painter), wanted_(workers), latest_(start),
		  committed_state_(start)
	{
		warm_ = planner.warm();
		speculate_ = warm_ <= planner.longest_warm();
		starts_.push_back(start);
	}

	shared_outcome run(run_state &end, int64_t &outside)
	{
		std::vector<std::thread> threads;
		start_threads(threads);
		if (threads.empty())
			return shared_outcome::not_started;
		std::thread reporter;
		try {
			reporter = std::thread([this] { report(); });
		} catch (const std::exception &) {
			// The progress goes out from this thread instead.
		}
		{
			lock lk(m_);
			while (running_ > 0) {
				if (!plan_ahead(lk))
					cv_.wait_for(lk, std::chrono::milliseconds(1));
				if (!reporter.joinable())
					report_pending(lk);
				ask_stop(lk);
			}
			reported_all_ = true;
			cv_.notify_all();
		}
		for (std::thread &t : threads)
			t.join();
		if (reporter.joinable())
			reporter.join();
		lock lk(m_);
		report_pending(lk);
		outside = committed_outside_;
		end = committed_state_;
		if (!claimed_any_)
			return shared_outcome::not_started;
		return stopping_ ? shared_outcome::stopped : shared_outcome::done;
	}

private:
	struct segment {
		bool claimed = false;
		int64_t warm = -1;    // warm-up cycles; -1 while not known yet
		run_state assumed;    // where its drawing begins, with the points it took
		int64_t run_on = -1;  // cycles past its end, into the next warm-up
		run_state reached;    // its points at the end of its run-on
		int64_t outside = 0, plotted = 0;
		bool finished = false, committed = false, redo = false;
		bool paired = false;  // drawn into one layer with the next segment
	};

	// As many of the workers as will start: a thread that can't be had (a
	// process limit, an address space full) leaves the work to the others.
	void start_threads(std::vector<std::thread> &threads)
	{
		lock lk(m_);
		for (int i = 0; i < wanted_; i++) {
			try {
				threads.emplace_back([this, i] { work(i); });
			} catch (const std::exception &) {
				break;
			}
			++running_;
		}
		// Speculation goes no further ahead of the commit point than two
		// segments a worker, so that a stop finds most of what was drawn
		// committed.
		ahead_ = 2 * threads.size();
	}

	// The segments whose end is known.
	size_t planned() const { return starts_.size() - 1; }

	// Walks the planner on while the workers may claim more segments than
	// are planned.  False when there was nothing to plan.
	bool plan_ahead(lock &lk)
	{
		if (planned_all_ || stopping_ || planned() >= next_commit_ + ahead_)
			return false;
		const bool reached = unlocked(lk, [&] { return planner_.walk(plan_steps); });
		if (reached) {
			starts_.push_back(planner_.boundary());
			segs_.emplace_back();
			planned_all_ = planner_.finished();
			cv_.notify_all();
		}
		return true;
	}

	// The stop test is asked once the first segment is planned, so that a
	// stop finds it drawn as far as the serial run would have drawn.
	void ask_stop(lock &lk)
	{
		if (stopping_ || planned() == 0)
			return;
		if (unlocked(lk, [&] { return painter_.stop_now(); })) {
			stopping_ = true;
			cv_.notify_all();
		}
	}

	bool claimable() const { return next_claim_ < planned() && next_claim_ < next_commit_ + ahead_; }

	void work(int id)
	{
		lock lk(m_);
		for (;;) {
			cv_.wait(lk, [&] {
				return stopping_ || claimable() || (planned_all_ && next_claim_ >= planned());
			});
			// The first segment is drawn even when a stop came at once: see draw.
			if (!claimable() || (stopping_ && next_claim_ != 0))
				break;
			// Two segments at once, interleaved, while guesses pay; the first
			// segment alone, so that a stop keeps the true stretch it drew.
			const size_t k = next_claim_++;
			const bool pair = k > 0 && speculate_ && claimable();
			if (pair)
				next_claim_++;
			claimed_any_ = true;
			const size_t last = pair ? k + 1 : k;
			run_state a = starts_[k], b;
			if (!start(k, a, true, lk))
				break;
			if (pair) {
				b = starts_[k + 1];
				if (!start(k + 1, b, false, lk))
					break;
				segs_[k].run_on = segs_[k + 1].warm;
				segs_[k].paired = true;
			}
			if (!(pair ? draw_pair(id, k, a, b, lk) : draw(id, k, a, lk))) {
				if (!pair)
					keep_partial(id, k);
				break;
			}
			if (!await_commit(id, k, last, lk))
				break;
			unlocked(lk, [&] { merge(id); });
		}
		--running_;
		cv_.notify_all();
	}

	void merge(int id)
	{
		std::lock_guard g(merge_m_);
		painter_.merge(id);
	}

	// Sets st to where segment k begins to draw: the true points when
	// known, else a guess after a warm-up.  With `may_wait`, and guesses no
	// longer worth making, waits for the predecessor's points instead.
	// False when stopped.
	bool start(size_t k, run_state &st, bool may_wait, lock &lk)
	{
		segment &s = segs_[k];
		s.claimed = true;
		if (k == 0) {
			take_points(st, start_);
			s.warm = 0;
		} else if (segs_[k - 1].run_on == 0) {
			// The predecessor has passed this start and left its points.
			take_points(st, segs_[k - 1].reached);
			s.warm = 0;
		} else if (may_wait && !speculate_) {
			s.warm = 0;
			cv_.notify_all();
			cv_.wait(lk, [&] { return stopping_ || segs_[k - 1].run_on == 0; });
			if (stopping_)
				return false;
			take_points(st, segs_[k - 1].reached);
		} else {
			take_points(st, latest_);
			const int64_t warm = warm_;
			const bool went = unlocked(lk, [&] {
				chain c = chain_to(st, st.cycle + warm);
				return painter_.warm(c, stopping_);
			});
			if (!went)
				return false;
			s.warm = warm;
			cv_.notify_all();
		}
		s.assumed = st;
		return true;
	}

	// Waits until segments first..last are committed, drawing them again
	// when a guess among them turns out wrong: the layer holds them all, so
	// all are drawn again, the wrong one from the true points.  False when
	// stopped.
	bool await_commit(int id, size_t first, size_t last, lock &lk)
	{
		auto redo = [&] {
			for (size_t j = first; j <= last; j++)
				if (segs_[j].redo)
					return true;
			return false;
		};
		for (;;) {
			cv_.wait(lk, [&] { return stopping_ || segs_[last].committed || redo(); });
			if (segs_[last].committed)
				return true;
			if (stopping_)
				return false;
			// The layer is emptied: none of its segments counts as drawn
			// until drawn again, or one could be committed (and counted)
			// that a stop during the drawing leaves out of the picture.
			for (size_t j = first; j <= last; j++)
				segs_[j].finished = false;
			unlocked(lk, [&] { painter_.clear(id); });
			for (size_t j = first; j <= last; j++) {
				segment &s = segs_[j];
				if (s.redo) {
					s.redo = false;
					take_points(s.assumed, segs_[j - 1].reached);
				}
				run_state again = s.assumed;
				if (!draw(id, j, again, lk)) {
					if (first == last)
						keep_partial(id, j);
					return false;
				}
			}
		}
	}

	// Draws segment k from st (its drawing start) through its run-on, then
	// marks it finished and commits what can be.  False when stopped.
	bool draw(int id, size_t k, run_state &st, lock &lk)
	{
		const int64_t first = st.iterations;
		chain c = chain_to(st, starts_[k + 1].cycle);
		// Like the serial run, whose key test asks the terminal only every
		// so many iterations, a shared run draws its first ones whatever
		// comes: a key pressed at once still leaves a picture.
		const int64_t unstoppable = k == 0 ? key_stop_interval : 0;
		const bool went = unlocked(lk, [&] { return painter_.draw(id, c, stopping_, unstoppable); });
		segs_[k].plotted = drawn(c) - first - c.outside;
		return went && finish(id, k, c, first, lk);
	}

	// Two segments, k and k + 1, interleaved; k runs on into the warm-up of
	// k + 1, which is already known.
	bool draw_pair(int id, size_t k, run_state &a, run_state &b, lock &lk)
	{
		const int64_t first_a = a.iterations, first_b = b.iterations;
		chain ca = chain_to(a, starts_[k + 1].cycle + segs_[k].run_on);
		chain cb = chain_to(b, starts_[k + 2].cycle);
		const bool went = unlocked(lk, [&] { return painter_.draw_two(id, ca, cb, stopping_); });
		return went && finish(id, k, ca, first_a, lk) && finish(id, k + 1, cb, first_b, lk);
	}

	// Segment k's chain at the end of its own cycles: runs on into the next
	// segment's warm-up (deciding how far, when not yet known), then notes
	// where it got and commits what can be.  False when stopped.
	bool finish(int id, size_t k, chain &c, int64_t first, lock &lk)
	{
		segment &s = segs_[k];
		run_state &st = *c.st;
		s.plotted = drawn(c) - first - c.outside;
		if (s.run_on < 0) {
			// The next segment's warm-up is this one's run-on: wait until it
			// is known, or tell the next segment (not claimed, or not even
			// planned yet) to start from here.
			if (k + 1 >= planned()) {
				s.run_on = 0;
			} else {
				segment &next = segs_[k + 1];
				cv_.wait(lk, [&] { return stopping_ || !next.claimed || next.warm >= 0; });
				if (stopping_)
					return false;
				s.run_on = next.claimed ? next.warm : 0;
			}
		}
		if (st.cycle < starts_[k + 1].cycle + s.run_on) {
			extend(c, starts_[k + 1].cycle + s.run_on - st.cycle);
			const bool went = unlocked(lk, [&] { return painter_.draw(id, c, stopping_, 0); });
			s.plotted = drawn(c) - first - c.outside;
			if (!went)
				return false;
		}
		s.reached = st;
		s.outside = c.outside;
		s.finished = true;
		commit();
		cv_.notify_all();
		return true;
	}

	// A run stopped in the middle of segment k: when every segment before it
	// is in and it began from the true points, what it drew so far is the
	// serial run's next stretch, and goes into the picture too.
	void keep_partial(int id, size_t k)
	{
		const segment &s = segs_[k];
		if (next_commit_ != k || s.finished || s.plotted <= 0 ||
		    (k > 0 && !same_points(s.assumed, segs_[k - 1].reached)))
			return;
		merge(id);
		pending_ += s.plotted;
		cv_.notify_all();
	}

	// Whether segment k is finished and began where its predecessor ended.
	// When its guess turns out wrong, it is to be drawn again.
	bool ready(size_t k)
	{
		segment &s = segs_[k];
		if (!s.finished)
			return false;
		if (k > 0 && !same_points(s.assumed, segs_[k - 1].reached)) {
			// The chains had not met: draw it again from the true points,
			// and warm up longer from now on.
			s.finished = false;
			s.redo = true;
			if (warm_ * 4 <= planner_.longest_warm())
				warm_ *= 4;
			else
				speculate_ = false;
			return false;
		}
		return true;
	}

	// Commits the finished segments in order, as far as their guesses held.
	// Two segments drawn into one layer go in together: the layer can't be
	// merged with only one of them, and a stop between the two would leave
	// the first counted but not in the picture.
	void commit()
	{
		while (next_commit_ < planned()) {
			if (!ready(next_commit_) || (segs_[next_commit_].paired && !ready(next_commit_ + 1)))
				return;
			for (size_t n = segs_[next_commit_].paired ? 2 : 1; n > 0; n--) {
				segment &s = segs_[next_commit_];
				s.committed = true;
				committed_outside_ += s.outside;
				committed_state_ = s.reached;
				latest_ = s.reached;
				pending_ += s.plotted;
				next_commit_++;
			}
		}
	}

	// Hands the committed points to progress(), in order, until the run is
	// over and all are out.
	void report()
	{
		lock lk(m_);
		for (;;) {
			cv_.wait(lk, [&] { return pending_ > 0 || reported_all_; });
			if (pending_ == 0)
				return;
			report_pending(lk);
		}
	}

	void report_pending(lock &lk)
	{
		const int64_t n = pending_;
		pending_ = 0;
		if (n > 0)
			unlocked(lk, [&] { painter_.progress(n); });
	}

	share_planner &planner_;  // walked by the calling thread only
	const run_state &start_;
	segment_painter &painter_;
	const int wanted_;

	std::mutex m_, merge_m_;
	std::condition_variable cv_;
	std::atomic<bool> stopping_{false};  // also read by drawing workers without m_
	std::deque<run_state> starts_;       // segment k starts at starts_[k], ends at starts_[k + 1]
	std::deque<segment> segs_;           // one per planned segment; a deque keeps references valid
	bool planned_all_ = false;
	size_t next_claim_ = 0, next_commit_ = 0, ahead_ = 0;
	int running_ = 0;
	bool claimed_any_ = false;
	int64_t warm_;               // the warm-up for the next guess, in cycles
	bool speculate_;             // guesses still pay
	run_state latest_;           // the last true points known, for guesses
	run_state committed_state_;  // after the committed segments
	int64_t committed_outside_ = 0;
	int64_t pending_ = 0;  // committed points not yet handed to progress()
	bool reported_all_ = false;
};

}  // namespace

shared_outcome draw_shared(share_planner &planner, const run_state &start, segment_painter &painter, int workers,
                           run_state &end, int64_t &outside)
{
	scheduler s(planner, start, painter, workers);
	return s.run(end, outside);
}

}  // namespace fern
