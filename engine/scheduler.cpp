// Locking: one mutex, m_, guards all of the scheduler's state.  Every
// method below runs with m_ held and returns with it held; it lets go only
// while a worker draws or empties its layer (unlocked()) and while it waits
// on cv_.  A layer goes into the picture under merge_m_ alone, so that one
// worker's merge holds up nobody's bookkeeping; merge_m_ is taken after m_
// or without it, never the other way round.  progress() is called only
// under m_, in the order of the segments.
#include "engine/scheduler.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fern {

namespace {

// The iterations that a shared run draws before it heeds a stop: as many as
// the serial run draws between two looks at the keyboard.
constexpr int64_t key_stop_interval = 8192;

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
	scheduler(const share_plan &plan, const run_state &start, segment_painter &painter, int workers)
		: plan_(plan), start_(start), painter_(painter), workers_(workers), segs_(plan.starts.size() - 1),
		  warm_(plan.warm), latest_(start), committed_state_(start)
	{
		speculate_ = warm_ <= plan_.longest_warm;
	}

	bool run(run_state &end, int64_t &outside)
	{
		std::vector<std::thread> threads;
		for (int i = 0; i < workers_; i++)
			threads.emplace_back([this, i] { work(i); });
		{
			lock lk(m_);
			while (running_ > 0 || started_ < workers_) {
				cv_.wait_for(lk, std::chrono::milliseconds(1));
				if (!stopping_ && painter_.stop_now()) {
					stopping_ = true;
					cv_.notify_all();
				}
			}
		}
		for (std::thread &t : threads)
			t.join();
		outside = committed_outside_;
		end = committed_state_;
		return !stopping_;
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

	void work(int id)
	{
		lock lk(m_);
		++started_;
		++running_;
		// The first segment is drawn even when a stop came at once: see draw.
		while (next_claim_ < segs_.size() && (!stopping_ || next_claim_ == 0)) {
			// Two segments at once, interleaved, while guesses pay; the first
			// segment alone, so that a stop keeps the true stretch it drew.
			const size_t k = next_claim_++;
			const bool pair = k > 0 && speculate_ && next_claim_ < segs_.size();
			if (pair)
				next_claim_++;
			const size_t last = pair ? k + 1 : k;
			run_state a = plan_.starts[k], b;
			if (!start(k, a, true, lk))
				break;
			if (pair) {
				b = plan_.starts[k + 1];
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
		chain c = chain_to(st, plan_.starts[k + 1].cycle);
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
		chain ca = chain_to(a, plan_.starts[k + 1].cycle + segs_[k].run_on);
		chain cb = chain_to(b, plan_.starts[k + 2].cycle);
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
			// is known, or tell the next segment to start from here.
			if (k + 1 == segs_.size()) {
				s.run_on = 0;
			} else {
				segment &next = segs_[k + 1];
				cv_.wait(lk, [&] { return stopping_ || !next.claimed || next.warm >= 0; });
				if (stopping_)
					return false;
				s.run_on = next.claimed ? next.warm : 0;
			}
		}
		if (st.cycle < plan_.starts[k + 1].cycle + s.run_on) {
			extend(c, plan_.starts[k + 1].cycle + s.run_on - st.cycle);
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
		painter_.progress(s.plotted);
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
			if (warm_ * 4 <= plan_.longest_warm)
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
		while (next_commit_ < segs_.size()) {
			if (!ready(next_commit_) || (segs_[next_commit_].paired && !ready(next_commit_ + 1)))
				return;
			for (size_t n = segs_[next_commit_].paired ? 2 : 1; n > 0; n--) {
				segment &s = segs_[next_commit_];
				s.committed = true;
				committed_outside_ += s.outside;
				committed_state_ = s.reached;
				latest_ = s.reached;
				painter_.progress(s.plotted);
				next_commit_++;
			}
		}
	}

	const share_plan &plan_;
	const run_state &start_;
	segment_painter &painter_;
	const int workers_;

	std::mutex m_, merge_m_;
	std::condition_variable cv_;
	std::atomic<bool> stopping_{false};  // also read by drawing workers without m_
	std::vector<segment> segs_;
	size_t next_claim_ = 0, next_commit_ = 0;
	int started_ = 0, running_ = 0;
	int64_t warm_;               // the warm-up for the next guess, in cycles
	bool speculate_;             // guesses still pay
	run_state latest_;           // the last true points known, for guesses
	run_state committed_state_;  // after the committed segments
	int64_t committed_outside_ = 0;
};

}  // namespace

bool draw_shared(const share_plan &plan, const run_state &start, segment_painter &painter, int workers, run_state &end,
                 int64_t &outside)
{
	scheduler s(plan, start, painter, workers);
	return s.run(end, outside);
}

}  // namespace fern
