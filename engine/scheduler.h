// The scheduler of the shared run: which worker draws which segment of a
// planned stretch, when, from which points, and when its layer goes into
// the picture.  See engine/ifsshare.h for the whole scheme.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/chain.h"
#include "engine/share_plan.h"

namespace fern {

// What the scheduler asks of the drawing and of the caller's picture: the
// loop of one kind of set into one kind of layer, behind calls made once
// per segment or piece of one (engine/ifsshare.h makes it).
class segment_painter {
public:
	virtual ~segment_painter() = default;
	// Draws c to its target without plotting: a warm-up.  False when
	// `stopping` was seen.
	virtual bool warm(chain &c, const std::atomic<bool> &stopping) = 0;
	// Draws c to its target into the worker's layer, the first
	// `unstoppable` iterations whatever `stopping` says.
	virtual bool draw(int worker, chain &c, const std::atomic<bool> &stopping, int64_t unstoppable) = 0;
	// Draws a and b to their targets into the worker's layer, interleaved.
	virtual bool draw_two(int worker, chain &a, chain &b, const std::atomic<bool> &stopping) = 0;
	// ORs the worker's layer into the picture and empties it.
	virtual void merge(int worker) = 0;
	// Empties the worker's layer.
	virtual void clear(int worker) = 0;
	// n more points are in the picture, in order: called one at a time, on
	// a thread of its own, so that a slow reader of the progress holds up
	// neither the workers nor the stop test.  It may run while merge() and
	// stop_now() run on other threads.
	virtual void progress(int64_t n) = 0;
	// Asked about every millisecond on the calling thread; true ends the run.
	virtual bool stop_now() = 0;
};

enum class shared_outcome {
	done,         // the stretch is drawn
	stopped,      // stop_now() ended the run
	not_started,  // nothing drawn: no thread could start
};

// Draws the stretch that `planner` cuts from `start`, on as many of
// `workers` threads as start, one layer each; the calling thread plans the
// segments meanwhile and asks stop_now().  `end` is the state after the
// committed segments (the stretch's end when done); `outside` counts the
// points that fell outside the picture in them.
shared_outcome draw_shared(share_planner &planner, const run_state &start, segment_painter &painter, int workers,
                           run_state &end, int64_t &outside);

}  // namespace fern
