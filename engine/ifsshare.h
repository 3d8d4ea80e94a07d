// ifsshow on every core, drawing exactly the serial run's picture.
//
// The cycles of a run are cut into segments (engine/share_plan.h).  A
// worker starts a segment from the serial run's true point when its
// predecessor has already passed the segment's start; otherwise from a
// guess (any point of the attractor), iterating a warm-up of `warm` cycles
// without plotting.  Chains of fixed-point numbers fed the same random
// numbers become bit-identical after a few dozen steps on a contracting
// set, so from the end of the warm-up on the guess is, almost always, the
// serial run's point.  The predecessor runs on past its own end through
// that warm-up, plotting, and the points it reaches there decide: the same,
// and the segment's picture is the serial run's; different (a set whose
// chains never meet), and the segment is drawn again, in order, from the
// true point.  Segments are committed in order: only then is a worker's
// layer merged into the picture and its points counted for the progress
// marks, so the marks, the budget, the outside allowance and every pixel
// come out as in the serial run (engine/scheduler.cpp).
//
// After a wrong guess the warm-ups grow fourfold; once they would take more
// than a quarter of a segment, segments start only from the true points,
// one after the other.  A worker draws two segments at once where it can,
// interleaved in one loop: a point's chain of dependent operations is long,
// and one core has the room for two.  On one thread, or where the run goes
// on serially, the calling thread does the same (draw_paired).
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
//                           (also when the run draws serially); one call
//                           at a time, but on a thread of its own while
//                           workers draw, alongside merge and stop_now
//   stop_now() -> bool      asked about every millisecond on the caller's
//                           thread while workers draw; true ends the run
// merge is never called on two threads at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/chain.h"
#include "engine/ifsshow.h"
#include "engine/scheduler.h"
#include "engine/share_plan.h"

namespace fern {

// Whether the share counts the points of each pixel (a density picture)
// rather than setting bits: then every point inside the picture is plotted,
// whatever its colour or the intensity levels, and as counts add, the order
// of plotting never matters.  Such a share says
// `static constexpr bool counts_points = true;`.
template <class Share, class = void>
struct counts_points_of : std::false_type {
};
template <class Share>
struct counts_points_of<Share, std::void_t<decltype(Share::counts_points)>> : std::bool_constant<Share::counts_points> {
};
template <class Share>
constexpr bool counts_points = counts_points_of<Share>::value;

// The drawing loop of one kind of set into the layers of one share, as the
// scheduler asks for it.
template <unsigned Kind, class Share>
class share_painter final : public segment_painter {
public:
	share_painter(const show_tables &t, Share &share) : t_(t), share_(share) {}

	bool warm(chain &c, const std::atomic<bool> &stopping) override
	{
		auto nothing = [](int16_t, int16_t, int16_t) {};
		return draw_alone<Kind>(t_, c, nothing, stopping);
	}
	bool draw(int worker, chain &c, const std::atomic<bool> &stopping, int64_t unstoppable) override
	{
		auto plot = share_.plot(worker);
		return draw_alone<Kind>(t_, c, plot, stopping, unstoppable);
	}
	bool draw_two(int worker, chain &a, chain &b, const std::atomic<bool> &stopping) override
	{
		auto plot = share_.plot(worker);
		return fern::draw_two<Kind>(t_, a, b, plot, stopping);
	}
	void merge(int worker) override { share_.merge(worker); }
	void clear(int worker) override { share_.clear(worker); }
	void progress(int64_t n) override { share_.progress(n); }
	bool stop_now() override { return share_.stop_now(); }

private:
	const show_tables &t_;
	Share &share_;
};

// The shared stretches of a run, after the warm-up: returns false when the
// run ended (stopped), true when the serial loop should go on from t.
template <unsigned Kind, class Share>
bool share_drawing(show_tables &t, uint32_t &seed, int64_t &allowance, Share &share)
{
	if constexpr ((Kind & intensity) != 0) {
		return true;
	} else {
		const int workers = share.workers();
		if (workers <= 1 || !(counts_points<Share> || drawing_commutes(t)))
			return true;
		share_painter<Kind, Share> painter(t, share);
		for (;;) {
			const run_state start = state_of(t, seed);
			share_planner planner(start, allowance, workers, share.min_segment());
			if (!planner.worth_sharing())
				return true;
			// A layer for each worker that will have a segment to draw.
			const int64_t segments = planner.segments_expected();
			const int made = share.open(static_cast<int>(std::min<int64_t>(workers, segments)));
			if (made <= 1)
				return true;
			run_state end;
			int64_t outside = 0;
			const shared_outcome went = draw_shared(planner, start, painter, made, end, outside);
			if (went == shared_outcome::not_started)
				return true;
			allowance -= outside;
			resume_from(t, seed, end);
			if (went == shared_outcome::stopped)
				return false;
		}
	}
}

// A point that a chain from a guessed start plotted, kept until the guess
// is known to hold.
struct kept_point {
	int16_t x, y, colour;
};

// The plot call-back that keeps them.
struct keep_points {
	kept_point *at;

	void operator()(int x, int y, int colour)
	{
		*at++ = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(colour)};
	}
};

// Two chains on the calling thread, where plotting commutes: chain A draws
// the serial run's next segment from its true point and runs on through
// the warm-up of the segment after it, which chain B draws from a guess,
// interleaved with A; B's points are kept aside, and plotted only when A's
// points at the end of that warm-up turn out to be B's.  Otherwise they are
// dropped, and the run goes on from A's point.  The stop test is asked
// before every batch of A, as the serial loop asks it, and a stop leaves
// the picture, the budget and the generator where the serial run would;
// the allowance, as in the shared run, bounds the stretch.  Returns false
// when the run ended (stopped), true when the serial loop should go on
// from t.
template <unsigned Kind, class Stop, class Plot, class Share>
bool draw_paired(show_tables &t, uint32_t &seed, int64_t &allowance, Stop &stop, Plot &plot, Share &share)
{
	if constexpr ((Kind & intensity) != 0) {
		return true;
	} else {
		if (!(counts_points<Share> || drawing_commutes(t)))
			return true;
		run_state truth = state_of(t, seed);
		int64_t warm = warm_cycles(truth);
		// Segments of a millisecond or so, so that B's points stay in the
		// caches; the warm-up a small part of them.
		const int64_t length = std::max<int64_t>(1024, 16 * warm);
		if (length > 8192)
			return true;
		int64_t per_cycle = 0;  // the most iterations a cycle has
		for (const map_group &g : truth.groups)
			if (g.count > 0)
				per_cycle += g.base + 1;
		std::vector<kept_point> kept;  // made when a pair fits
		const int64_t limit = allowance;
		const std::atomic<bool> never{false};
		auto nothing = [](int16_t, int16_t, int16_t) {};
		auto zero = [](int16_t, int16_t) -> int16_t { return 0; };
		auto no_stop = [] { return false; };
		for (;;) {
			// Where the second segment begins, and whether both fit.
			cycle_walk walk(truth);
			walk.advance(INT64_MAX, limit, length);
			run_state b = walk.state();  // with truth's points: the guess
			const int64_t mid = b.cycle;
			walk.advance(INT64_MAX, limit, length);
			if (mid != truth.cycle + length || walk.state().cycle != mid + length)
				break;
			if (kept.empty()) {
				try {
					kept.resize(static_cast<size_t>(length * per_cycle));
				} catch (const std::bad_alloc &) {
					break;  // no room: one chain it is
				}
			}
			chain cb = chain_to(b, mid + warm);
			draw_alone<Kind>(t, cb, nothing, never);
			const run_state assumed = b;
			cb.outside = 0;
			extend(cb, length - warm);
			run_state a = truth;
			chain ca = chain_to(a, mid + warm);
			keep_points keep{kept.data()};
			bool fresh = true;  // A is at the start of a batch
			while (!ca.done) {
				if (fresh && stop()) {
					allowance -= ca.outside;
					share.progress(drawn(ca) - truth.iterations - ca.outside);
					resume_from(t, seed, a);
					return false;
				}
				if (cb.done) {
					int64_t left = 0;
					iterate_group<Kind>(t.views[ca.current], t.frame, a.groups[ca.current], a.seed,
					                    ca.left, left, no_stop, plot, zero);
					ca.outside -= left;
					ca.left = 0;
				} else {
					iterate_pair<Kind>(t, ca, cb, std::min(ca.left, cb.left), plot, keep);
					if (cb.left == 0)
						next_batch_of(cb);
				}
				fresh = ca.left == 0;
				if (fresh)
					next_batch_of(ca);
			}
			draw_alone<Kind>(t, cb, keep, never);
			const int64_t plotted_a = a.iterations - truth.iterations - ca.outside;
			if (same_points(a, assumed)) {
				for (const kept_point *p = kept.data(); p != keep.at; ++p)
					plot(p->x, p->y, p->colour);
				flush_plot(plot);
				allowance -= ca.outside + cb.outside;
				share.progress(plotted_a + (keep.at - kept.data()));
				truth = b;
			} else {
				// The chains had not met: warm up longer, while that pays.
				allowance -= ca.outside;
				share.progress(plotted_a);
				truth = a;
				warm *= 4;
				if (4 * warm > length)
					break;
			}
		}
		resume_from(t, seed, truth);
		return true;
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
	void flush() { flush_plot(plot); }
};

// The serial cycles of the shared form: as run_cycles, but stop() is asked
// once a batch, and the plotted points go to share.progress batch by batch
// rather than being counted by the plot call-back on every point.
template <unsigned Kind, class Stop, class Plot, class Level, class Share>
void run_batches(show_tables &t, uint32_t &seed, int64_t &allowance, Stop &stop, Plot &plot, Level &level, Share &share)
{
	auto never = [] { return false; };
	each_batch(t, [&](size_t i, int64_t n) {
		if (stop())
			return false;
		map_group &g = t.groups[i];
		if constexpr ((Kind & intensity) != 0) {
			// Points inside the picture are plotted only below the top level.
			counted_plot<std::remove_cvref_t<Plot>> counted{plot};
			iterate_group<Kind>(t.views[i], t.frame, g, seed, n, allowance, never, counted, level);
			share.progress(counted.count);
		} else {
			// Every point inside the picture is plotted.
			const int64_t before = allowance;
			iterate_group<Kind>(t.views[i], t.frame, g, seed, n, allowance, never, plot, level);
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
void ifsshow(ifs_set &set, show_context &ctx, Stop &&stop, int limit_outside, Plot &&plot, Level &&level, Share &share)
{
	show_tables t = prepare_show(set, ctx, counts_points<Share>);
	if (!t.drawable) {
		set.density_done = 0.0;
		return;
	}
	int64_t allowance = first_allowance(t, limit_outside);
	with_loop_kind(t.kind, [&]<unsigned Kind>() {
		warm_up<Kind>(t, ctx.seed);
		if (share_drawing<Kind>(t, ctx.seed, allowance, share) &&
		    draw_paired<Kind>(t, ctx.seed, allowance, stop, plot, share))
			run_batches<Kind>(t, ctx.seed, allowance, stop, plot, level, share);
	});
	note_density_done(set, t);
}

}  // namespace fern
