// Density pictures: for every sample pixel, the points that fell on it and,
// for a colour picture, the sums of their colours.  Counts add, so workers
// count into layers of their own and the layers are added up, in any order,
// to the same picture; every total saturates at its top instead of wrapping.
//
// A plane holds a strip of rows, `top` to `top + rows - 1`, of a picture
// `x` samples wide: a picture too large for memory is drawn a strip at a
// time, each strip from the same points.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/pages.h"

namespace fern {

// A colour as levels 0 to 3 of red, green and blue, as the data files give
// them (0, 85, 170, 255 on the screen).
struct colour_levels {
	uint8_t r, g, b;
};

// What a colour picture's point colours are looked up in: palette entries 0
// to 15; an index above 15 is taken as 15, below 0 as 0 (black).
using level_palette = std::array<colour_levels, 16>;

// A sample pixel of a colour picture: the points, and the sums of their
// levels.
struct colour_total {
	uint64_t count, r, g, b;
};

// How a colour plane keeps a sample's totals: the low 32 bits of each.  A
// sum passes 2^32 after some 1.4e9 points on one sample, long before the
// count does; the bits above go to a few words kept aside for such samples
// (colour_plane::high), so that every total stays exact and the mean colour
// right, whatever the order the points come in.
struct colour_words {
	uint32_t count, r, g, b;
};

// a + b, or the top when that is beyond it.
inline uint32_t add_saturated(uint32_t a, uint32_t b)
{
	const uint32_t s = a + b;
	return s < a ? UINT32_MAX : s;
}

// The strip's geometry, and its memory.
struct plane_rows {
	int x = 0, rows = 0, top = 0;

	size_t size() const { return static_cast<size_t>(x) * static_cast<size_t>(rows); }
	size_t index(int row, int column) const { return static_cast<size_t>(row) * static_cast<size_t>(x) + column; }
};

// Both kinds of plane keep, for every sample, small running sums that a
// point adds to in one step, and totals: whenever a running count reaches
// its top, the running sums go over into the sample's totals.  The running
// sums take a fraction of the totals' memory and are all that drawing
// touches for most points, so that far more of them stay in the processor's
// caches.

// A grey picture: a count a sample, a byte running.
class grey_plane : public plane_rows {
public:
	static constexpr uint8_t carry_at = 255;

	// An empty strip; "out of memory for the picture" when it can't be had.
	grey_plane(int x, int rows, int top);

	uint8_t *running() const { return static_cast<uint8_t *>(running_.data()); }
	// The totals; asked for to write, they are taken to hold something.
	const uint32_t *carried() const { return static_cast<const uint32_t *>(carried_.data()); }
	uint32_t *carried()
	{
		carried_any_ = true;
		return static_cast<uint32_t *>(carried_.data());
	}
	// The sample's count.
	uint32_t count(size_t i) const { return add_saturated(carried()[i], running()[i]); }
	// Adds `layer` in and empties it.
	void take(grey_plane &layer);
	void clear();
	bool empty() const;

	// Bytes a sample takes.
	static constexpr size_t sample_bytes = sizeof(uint8_t) + sizeof(uint32_t);

	// Carries sample i's running count over into its total.
	void carry(size_t i);

	// The engine's plot call-back: counts the point when its row is in the
	// strip.  A small value, so that the drawing loop holds it in registers.
	struct plot {
		uint8_t *running;
		grey_plane *plane;
		size_t x;
		uint32_t top, rows;

		explicit plot(grey_plane &p, const void *)
			: running(p.running()), plane(&p), x(static_cast<size_t>(p.x)),
			  top(static_cast<uint32_t>(p.top)), rows(static_cast<uint32_t>(p.rows))
		{
		}

		void operator()(int px, int py, int) const
		{
			const uint32_t r = static_cast<uint32_t>(py) - top;
			if (r >= rows)
				return;
			const size_t i = r * x + static_cast<size_t>(px);
			if (__builtin_expect(++running[i] == carry_at, 0))
				plane->carry(i);
		}
	};

private:
	page_block running_, carried_;
	bool carried_any_ = false;  // whether a total is not 0
};

// A colour picture: a running word a sample holds the count, red, green
// and blue sums, a byte each; below 85 points no sum of levels 0 to 3 can
// overflow its byte.  (16-bit sums in a 64-bit word carry far less often
// and drew 7% faster on one core, but 20% slower on two: two workers'
// words then no longer fit their caches.)
class colour_plane : public plane_rows {
public:
	static constexpr uint32_t carry_at = 255 / 3;

	colour_plane(int x, int rows, int top);

	uint32_t *running() const { return static_cast<uint32_t *>(running_.data()); }
	const colour_words *carried() const { return static_cast<const colour_words *>(carried_.data()); }
	colour_words *carried()
	{
		carried_any_ = true;
		return static_cast<colour_words *>(carried_.data());
	}
	// The sample's totals.
	colour_total total(size_t i) const;
	void take(colour_plane &layer);
	void clear();
	bool empty() const;

	static constexpr size_t sample_bytes = sizeof(uint32_t) + sizeof(colour_words);

	// What a point of each palette entry adds to a running word.
	using steps = std::array<uint32_t, 16>;
	static steps steps_of(const level_palette &palette);

	void carry(size_t i);
	// Adds `more` to sample i's totals, the bits past 32 to its high words.
	void add_total(size_t i, const colour_words &more);

	struct plot {
		uint32_t *running;
		colour_plane *plane;
		size_t x;
		uint32_t top, rows;
		const steps *step;

		explicit plot(colour_plane &p, const steps *s)
			: running(p.running()), plane(&p), x(static_cast<size_t>(p.x)),
			  top(static_cast<uint32_t>(p.top)), rows(static_cast<uint32_t>(p.rows)), step(s)
		{
		}

		void operator()(int px, int py, int colour) const
		{
			const uint32_t r = static_cast<uint32_t>(py) - top;
			if (r >= rows)
				return;
			const size_t i = r * x + static_cast<size_t>(px);
			uint32_t &w = running[i];
			w += (*step)[colour < 0 ? 0 : colour > 15 ? 15 : colour];
			if (__builtin_expect((w & 0xff) == carry_at, 0))
				plane->carry(i);
		}
	};

private:
	page_block running_, carried_;
	bool carried_any_ = false;  // whether a total is not 0
	// The bits of sample i's totals above the low 32, for the few samples
	// that have any.
	std::unordered_map<size_t, colour_words> high_;
};

// The share that the engine's shared run borrows for a density picture: the
// plane, a layer per worker (as many as the caller has room for), and the
// caller's progress and stop test.  `palette` is what the plot call-backs
// need of the colours (colour_plane::steps, or nothing for grey).
template <class Plane, class Palette, class Progress, class StopNow>
class density_share {
public:
	static constexpr bool counts_points = true;

	density_share(Plane &plane, const Palette *palette, int workers, Progress progress, StopNow stop_now)
		: plane_(plane), palette_(palette), wanted_(workers), progress_(std::move(progress)),
		  stop_now_(std::move(stop_now))
	{
	}

	int workers() const { return wanted_; }

	// Adding a layer in reads two planes and writes one: a segment of a
	// few iterations per sample makes that small beside the drawing.
	int64_t min_segment() const
	{
		return std::max<int64_t>(int64_t{1} << 20, 4 * static_cast<int64_t>(plane_.size()));
	}

	// One layer per worker, up to the number asked for when the share was
	// made: the caller has counted their memory.
	int open(int n)
	{
		n = std::min(n, wanted_);
		while (static_cast<int>(layers_.size()) < n) {
			try {
				layers_.emplace_back(plane_.x, plane_.rows, plane_.top);
			} catch (const std::exception &) {
				break;
			}
		}
		return static_cast<int>(layers_.size());
	}

	typename Plane::plot plot(int i) { return typename Plane::plot(layers_[i], palette_); }
	void merge(int i) { plane_.take(layers_[i]); }
	void clear(int i) { layers_[i].clear(); }
	void progress(int64_t n) { progress_(n); }
	bool stop_now() { return stop_now_(); }

private:
	Plane &plane_;
	const Palette *palette_;
	int wanted_;
	std::vector<Plane> layers_;
	Progress progress_;
	StopNow stop_now_;
};

}  // namespace fern
