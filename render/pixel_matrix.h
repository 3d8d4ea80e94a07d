// fernbake's picture: one bit per pixel, laid out exactly like the pixel
// rows of a VELT file so that it is written out unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

namespace fern {

struct pixel_matrix {
	int x, y;   // width and height in pixels
	int xbytes; // bytes in one row
	std::vector<uint8_t> bytes;

	// A zero (empty) picture; "out of memory for the pixel matrix" when it
	// can't be had.
	pixel_matrix(int x, int y);
};

// The engine's call-backs on a matrix.  They are small values, not
// references to the matrix, so that the drawing loop can hold them (and the
// progress count) in registers.

// Colour 0 clears the pixel, any other colour sets it.  No clipping: the
// engine hands over pixels inside the picture only.
struct plot_pixel {
	uint8_t *bits;
	size_t xbytes;

	explicit plot_pixel(pixel_matrix &m) : bits(m.bytes.data()), xbytes(static_cast<size_t>(m.xbytes)) {}

	void operator()(int x, int y, int colour) const
	{
		uint8_t &byte = bits[static_cast<size_t>(y) * xbytes + (static_cast<unsigned>(x) >> 3)];
		const unsigned mask = 0x80u >> (x & 7);
		// A branch, not a select: a picture mostly sets, so it predicts well
		// and the select's extra work stays off the common path.
		if (__builtin_expect(colour != 0, 1))
			byte = static_cast<uint8_t>(byte | mask);
		else
			byte = static_cast<uint8_t>(byte & ~mask);
	}
};

// One "*" on standard error for every plots_per_mark plotted points (every
// point when plots_per_mark is 0): the progress bar.  The engine tells of
// the points in bursts, and the marks come in bursts too.
struct progress_marks {
	int64_t plots_per_mark;
	int64_t plot_count = 0;

	explicit progress_marks(int64_t per_mark) : plots_per_mark(per_mark) {}

	// n more points.
	void operator()(int64_t n)
	{
		const int64_t per_mark = plots_per_mark > 0 ? plots_per_mark : 1;
		plot_count += n;
		for (; plot_count >= per_mark; plot_count -= per_mark)
			std::fputc('*', stderr);
	}
};

// 1 when the pixel is set, else 0.
struct read_pixel {
	const uint8_t *bits;
	unsigned xbytes;

	explicit read_pixel(const pixel_matrix &m) : bits(m.bytes.data()), xbytes(static_cast<unsigned>(m.xbytes)) {}

	int16_t operator()(int x, int y) const
	{
		return (bits[static_cast<unsigned>(y) * xbytes + (static_cast<unsigned>(x) >> 3)] >> (7 - (x & 7))) & 1;
	}
};

struct never_stop {
	int operator()() const { return 0; }
};

// The bytes of memory that can still be had without swapping, as far as
// the system tells; a large number when it does not.
size_t available_memory();

// How many of `wanted` layers of `bytes` each fit into `available` bytes
// with a few MiB to spare.
int layers_that_fit(int wanted, size_t bytes, size_t available);

// ORs `layer` into `picture` and empties it.
void merge_layer(pixel_matrix &picture, pixel_matrix &layer);

// A picture drawn by several workers at once for the engine's shared run
// (engine/ifsshare.h): each worker plots into a layer of its own, and the
// layers go into the picture with OR.  Progress and the stop test are the
// caller's.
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
	int64_t min_segment() const { return std::max<int64_t>(int64_t{1} << 20, 4 * static_cast<int64_t>(picture_.bytes.size())); }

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

// Writes the VELT header (the name, or "no_file" when empty) and the rows.
// Returns 1 when everything was written, 0 when a write fell short.
int write_pixel_matrix(std::FILE *out, const pixel_matrix &m, std::string_view name);

}  // namespace fern
