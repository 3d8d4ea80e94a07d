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
// After a wrong guess the warm-ups grow fourfold; once they would take more
// than a quarter of a segment, segments start only from the true points,
// one after the other.
//
// A worker draws two segments at once where it can, interleaved in one
// loop: a point's chain of dependent operations is long, and one core has
// the room for two.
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
//                           (also when the run draws serially)
//   stop_now() -> bool      asked about every millisecond on the caller's
//                           thread while workers draw; true ends the run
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
bool drawing_commutes(const show_tables &t);

// A segment being drawn: its state, the cycle where it is to stop, and
// where it is within the current cycle.
struct chain {
	run_state *st;
	int64_t target;     // the cycle to stop at
	size_t next = 0;    // the group to serve next in this cycle
	size_t current = 0; // the group of the batch under way
	int64_t left = 0;   // iterations left in that batch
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
bool draw_alone(const show_tables &t, int16_t imm, chain &c, Plot &plot, const std::atomic<bool> &stopping,
                int64_t unstoppable = 0)
{
	auto never = [] { return false; };
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	const int64_t until = drawn(c) + unstoppable;
	while (!c.done) {
		if (drawn(c) >= until && stopping.load(std::memory_order_relaxed))
			return false;
		int64_t left = 0;
		iterate_group<Kind>(t.views[c.current], c.st->groups[c.current], c.st->seed, imm, c.left, left, never, plot,
		                    zero);
		c.outside -= left;
		c.left = 0;
		next_batch_of(c);
	}
	return true;
}

// n iterations of two chains, interleaved: each point's chain of
// dependent operations is long, and a core has the room to run two.
template <unsigned Kind, class Plot>
[[gnu::noinline]] void iterate_two(const show_tables &t, int16_t imm, chain &a, chain &b, int64_t n, Plot &plot)
{
	const uint64_t xm = loop_bound(x_max), ym = loop_bound(y_max);
	auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
	map_group &ga = a.st->groups[a.current], &gb = b.st->groups[b.current];
	const group_view va = t.views[a.current], vb = t.views[b.current];
	int64_t xa = ga.x, ya = ga.y, xb = gb.x, yb = gb.y, outside_a = 0, outside_b = 0;
	uint32_t sa = a.st->seed, sb = b.st->seed;
	int16_t ca = ga.last_colour, cb = gb.last_colour;
	// A copy of the call-back, as in iterate_group, keeps it in registers.
	Plot p = plot;
	for (int64_t i = 0; i < n; i++) {
		iterate_once<Kind>(va, xa, ya, sa, ca, outside_a, imm, xm, ym, p, zero);
		iterate_once<Kind>(vb, xb, yb, sb, cb, outside_b, imm, xm, ym, p, zero);
	}
	if constexpr (std::is_copy_assignable_v<Plot>)
		plot = p;
	ga.x = xa, ga.y = ya, ga.last_colour = ca;
	gb.x = xb, gb.y = yb, gb.last_colour = cb;
	a.st->seed = sa, b.st->seed = sb;
	a.outside -= outside_a, b.outside -= outside_b;
	a.left -= n, b.left -= n;
}

// Draws two chains to their targets, interleaved while both run.
template <unsigned Kind, class Plot>
bool draw_two(const show_tables &t, int16_t imm, chain &a, chain &b, Plot &plot, const std::atomic<bool> &stopping)
{
	while (!a.done && !b.done) {
		if (stopping.load(std::memory_order_relaxed))
			return false;
		iterate_two<Kind>(t, imm, a, b, std::min(a.left, b.left), plot);
		next_batch_of(a);
		next_batch_of(b);
	}
	return draw_alone<Kind>(t, imm, a, plot, stopping) && draw_alone<Kind>(t, imm, b, plot, stopping);
}

// The iterations that a shared run draws before it heeds a stop.
constexpr int64_t key_stop_interval = 8192;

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
		bool claimed = false;
		int64_t warm = -1;   // warm-up cycles; -1 while not known yet
		run_state assumed;   // where its drawing begins, with the points it took
		int64_t run_on = -1; // cycles past its end, into the next warm-up
		run_state reached;   // its points at the end of its run-on
		int64_t outside = 0, plotted = 0;
		bool finished = false, committed = false, redo = false;
		bool paired = false; // drawn into one layer with the next segment
	};

	void work(int id)
	{
		auto plot = share_.plot(id);
		std::unique_lock lk(m_);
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
			lk.unlock();
			if (!(pair ? draw_pair(k, a, b, plot, lk) : draw(k, a, plot, lk))) {
				if (!pair)
					keep_partial(id, k);
				break;
			}
			if (!await_commit(id, k, last, plot, lk))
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

	// Sets st to where segment k begins to draw: the true points when
	// known, else a guess after a warm-up.  With `may_wait`, and guesses no
	// longer worth making, waits for the predecessor's points instead.
	// Called and returns with the lock held; false when stopped.
	bool start(size_t k, run_state &st, bool may_wait, std::unique_lock<std::mutex> &lk)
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
			lk.unlock();
			chain c = chain_to(st, st.cycle + warm);
			auto nothing = [](int16_t, int16_t, int16_t) {};
			const bool went = draw_alone<Kind>(t_, imm_, c, nothing, stopping_);
			lk.lock();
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
	// all are drawn again, the wrong one from the true points.  Called and
	// returns with the lock held; false when stopped.
	template <class Plot>
	bool await_commit(int id, size_t first, size_t last, Plot &plot, std::unique_lock<std::mutex> &lk)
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
			lk.unlock();
			share_.clear(id);
			lk.lock();
			for (size_t j = first; j <= last; j++) {
				segment &s = segs_[j];
				if (s.redo) {
					s.redo = false;
					take_points(s.assumed, segs_[j - 1].reached);
				}
				run_state again = s.assumed;
				lk.unlock();
				if (!draw(j, again, plot, lk)) {
					if (first == last)
						keep_partial(id, j);
					return false;
				}
			}
		}
	}

	// Draws segment k from st (its drawing start) through its run-on, then
	// marks it finished and commits what can be.  Called and returns with
	// the lock released and held respectively; false when stopped.
	template <class Plot>
	bool draw(size_t k, run_state &st, Plot &plot, std::unique_lock<std::mutex> &lk)
	{
		const int64_t first = st.iterations;
		chain c = chain_to(st, plan_.starts[k + 1].cycle);
		// Like the serial run, whose key test asks the terminal only every
		// so many iterations, a shared run draws its first ones whatever
		// comes: a key pressed at once still leaves a picture.
		const int64_t unstoppable = k == 0 ? key_stop_interval : 0;
		const bool went = draw_alone<Kind>(t_, imm_, c, plot, stopping_, unstoppable);
		lk.lock();
		segs_[k].plotted = drawn(c) - first - c.outside;
		return went && finish(k, c, first, plot, lk);
	}

	// Two segments, k and k + 1, interleaved; k runs on into the warm-up of
	// k + 1, which is already known.
	template <class Plot>
	bool draw_pair(size_t k, run_state &a, run_state &b, Plot &plot, std::unique_lock<std::mutex> &lk)
	{
		const int64_t first_a = a.iterations, first_b = b.iterations;
		chain ca = chain_to(a, plan_.starts[k + 1].cycle + segs_[k].run_on);
		chain cb = chain_to(b, plan_.starts[k + 2].cycle);
		const bool went = draw_two<Kind>(t_, imm_, ca, cb, plot, stopping_);
		lk.lock();
		return went && finish(k, ca, first_a, plot, lk) && finish(k + 1, cb, first_b, plot, lk);
	}

	// Segment k's chain at the end of its own cycles: runs on into the next
	// segment's warm-up (deciding how far, when not yet known), then notes
	// where it got and commits what can be.  Called and returns with the
	// lock held; false when stopped.
	template <class Plot>
	bool finish(size_t k, chain &c, int64_t first, Plot &plot, std::unique_lock<std::mutex> &lk)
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
			lk.unlock();
			const bool went = draw_alone<Kind>(t_, imm_, c, plot, stopping_);
			lk.lock();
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
				share_.progress(s.plotted);
				next_commit_++;
			}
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
		if (workers <= 1 || !drawing_commutes(t))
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

// A plot call-back that counts the points it plots.
template <class Plot>
struct counted_plot {
	Plot plot;
	int64_t count = 0;

	void operator()(int x, int y, int colour)
	{
		plot(x, y, colour);
		++count;
	}
};

// The serial cycles of the shared form: as run_cycles, but stop() is asked
// once a batch, and the plotted points go to share.progress batch by batch
// rather than being counted by the plot call-back on every point.
template <unsigned Kind, class Stop, class Plot, class Level, class Share>
void run_batches(ifs_set &set, show_tables &t, int64_t &allowance, Stop &stop, Plot &plot, Level &level,
                 Share &share)
{
	auto never = [] { return false; };
	each_batch(t, [&](size_t i, int64_t n) {
		if (stop())
			return false;
		map_group &g = t.groups[i];
		if constexpr ((Kind & intensity) != 0) {
			// Points inside the picture are plotted only below the top level.
			counted_plot<std::remove_cvref_t<Plot>> counted{plot};
			iterate_group<Kind>(t.views[i], g, rand15_state, set.imm, n, allowance, never, counted, level);
			share.progress(counted.count);
		} else {
			// Every point inside the picture is plotted.
			const int64_t before = allowance;
			iterate_group<Kind>(t.views[i], g, rand15_state, set.imm, n, allowance, never, plot, level);
			share.progress(n - (before - allowance));
		}
		return allowance >= 0;
	});
}

// The shared form of ifsshow: as the serial one, on share.workers()
// threads where the picture allows, with two differences for every run:
// `plot` need not count (share.progress hears of every plotted point, in
// bursts), and stop() is asked once a batch of about 100 iterations, not
// before every one.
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
			run_batches<Kind>(set, t, allowance, stop, plot, level, share);
	});
	note_density_done(set, t);
}

}  // namespace fern
