// A picture drawn by several workers at once for the engine's shared run
// (engine/ifsshare.h): each worker plots into a layer of its own, and the
// layers go into the picture with OR.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "picture/pixel_matrix.h"
#include "platform/machine.h"

namespace fern {

// How many of `wanted` layers of `bytes` each fit into `available` bytes
// with a few MiB to spare.
int layers_that_fit(int wanted, size_t bytes, size_t available);

// ORs `layer` into `picture` and empties it.
void merge_layer(pixel_matrix &picture, pixel_matrix &layer);

// The share that the engine's shared run borrows: the picture, a layer per
// worker, and the caller's progress and stop test.
template <class Progress, class StopNow>
class matrix_share {
public:
	matrix_share(pixel_matrix &picture, int workers, Progress progress, StopNow stop_now)
		: picture_(picture), wanted_(workers), progress_(std::move(progress)), stop_now_(std::move(stop_now))
	{
	}

	int workers() const { return wanted_; }

	// Merging a layer reads and writes it and the picture once: a segment
	// of a few iterations per byte makes that small beside the drawing, and
	// a million (a few milliseconds) the rest of a segment's bookkeeping.
	int64_t min_segment() const
	{
		return std::max<int64_t>(int64_t{1} << 20, 4 * static_cast<int64_t>(picture_.bytes.size()));
	}

	// One layer per worker; fewer when memory is short, so that the
	// picture, the layers and a few MiB to spare fit.
	int open(int n)
	{
		n = layers_that_fit(n, picture_.bytes.size(), available_memory());
		while (static_cast<int>(layers_.size()) < n) {
			try {
				layers_.emplace_back(picture_.x, picture_.y);
			} catch (const std::exception &) {
				break;
			}
		}
		return static_cast<int>(layers_.size());
	}

	plot_pixel plot(int i) { return plot_pixel(layers_[i]); }
	void merge(int i) { merge_layer(picture_, layers_[i]); }
	void clear(int i) { std::fill(layers_[i].bytes.begin(), layers_[i].bytes.end(), 0); }
	void progress(int64_t n) { progress_(n); }
	bool stop_now() { return stop_now_(); }

private:
	pixel_matrix &picture_;
	int wanted_;
	std::vector<pixel_matrix> layers_;
	Progress progress_;
	StopNow stop_now_;
};

}  // namespace fern
