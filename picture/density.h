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
#include <new>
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

// What a colour layer's running word held when it carried: its sample,
// and the word.
struct colour_carry {
	uint32_t index, word;
};

// What drawing writes: for every sample a small running sum that a point
// adds to in one step, and a log of the running sums that reached their
// top and went over, so that drawing never touches the totals.  A worker's
// layer is no more than this; it goes into the picture's totals when its
// points are committed.  Blocks of samples that no point touched are
// marked, so that adding a layer in and emptying it skips them (and their
// memory is never made real).
template <class Word, class Carry>
class running_layer : public plane_rows {
public:
	using word = Word;
	using carry_entry = Carry;
	static constexpr int block_shift = 10;

	running_layer(int x, int rows, int top);

	Word *running() const { return static_cast<Word *>(running_.data()); }
	uint8_t *touched() { return touched_.data(); }
	const uint8_t *touched() const { return touched_.data(); }
	std::vector<Carry> &log() { return log_; }
	// A plane's own log is carried in once it holds this many: in bulk,
	// its totals are fetched ahead.
	static constexpr size_t log_batch = 4096;
	size_t blocks() const { return touched_.size(); }
	// Samples first..last - 1 of block b.
	size_t block_first(size_t b) const { return b << block_shift; }
	size_t block_last(size_t b) const { return std::min(size(), (b + 1) << block_shift); }

	// Empties the touched blocks and the log.
	void clear();
	bool empty() const;
	// Whether a carry was lost: the log could not grow (out of memory).
	bool lost() const { return lost_; }
	bool *lost_flag() { return &lost_; }

	// Logs a carry; a log that can't grow leaves the layer lost instead of
	// throwing, as a worker's thread can't.
	static void log_carry(std::vector<Carry> *log, bool *lost, Carry c)
	{
		try {
			log->push_back(c);
		} catch (const std::bad_alloc &) {
			*lost = true;
		}
	}

protected:
	page_block running_;
	std::vector<uint8_t> touched_;  // a byte a block: whether a point fell in it
	std::vector<Carry> log_;
	bool lost_ = false;
};

// Points held back: each point's sample is fetched from memory as it comes,
// and added `depth` points later, so that the drawing loop never waits for
// memory.  Whoever holds points adds them all at the end of every batch
// (flush): nothing is ever held past one.
template <class Entry>
class held_points {
public:
	static constexpr uint32_t depth = 32;

	// Puts `in` in; once full, the oldest comes out into `out`.
	bool push(Entry in, Entry &out)
	{
		Entry &slot = e_[next_++ & (depth - 1)];
		const bool full = held_ == depth;
		if (full)
			out = slot;
		else
			held_++;
		slot = in;
		return full;
	}

	// f(entry) for every point held, oldest first; then holds none.
	template <class F>
	void drain(F &&f)
	{
		for (uint32_t k = held_; k > 0; k--)
			f(e_[(next_ - k) & (depth - 1)]);
		held_ = 0;
	}

private:
	Entry e_[depth]{};
	uint32_t next_ = 0, held_ = 0;
};

// Both kinds of plane are a running layer with totals: whenever a running
// count reaches its top, the running sums go over into the sample's totals.
// The running sums take a fraction of the totals' memory and are all that
// drawing touches for most points, so that far more of them stay in the
// processor's caches.
//
// Each has two plot call-backs: `plot` adds a point at once (and carries at
// once), `held_plot` holds points back to fetch their samples ahead, logs
// the carries, and adds the points in at the end of every batch (flush);
// it draws into the plane or into a worker's layer.  A plane drawn through
// it carries its log in when the log is long, and on apply_log(), which
// must come before its totals are read.

using grey_layer = running_layer<uint8_t, uint32_t>;

// A grey picture: a count a sample, a byte running.
class grey_plane : public grey_layer {
public:
	static constexpr uint8_t carry_at = 255;
	using layer = grey_layer;

	// An empty strip; "out of memory for the picture" when it can't be had.
	grey_plane(int x, int rows, int top);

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
	void take(grey_layer &layer);
	void clear();
	bool empty() const;

	// Bytes a sample takes.
	static constexpr size_t sample_bytes = sizeof(uint8_t) + sizeof(uint32_t);

	// Carries sample i's running count over into its total.
	void carry(size_t i);
	// Carries what the log holds into the totals, and empties it.
	void apply_log();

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

	// The call-back that holds points back, into the plane (which takes its
	// carries in at every flush) or into a worker's layer.
	struct held_plot {
		uint8_t *running, *touched;
		std::vector<uint32_t> *log;
		bool *lost;
		grey_plane *plane;
		uint32_t x, top, rows;
		held_points<uint32_t> held;

		held_plot(grey_plane &p, const void *) : held_plot(static_cast<grey_layer &>(p), nullptr)
		{
			plane = &p;
		}
		held_plot(grey_layer &l, const void *)
			: running(l.running()), touched(l.touched()), log(&l.log()), lost(l.lost_flag()),
			  plane(nullptr), x(static_cast<uint32_t>(l.x)), top(static_cast<uint32_t>(l.top)),
			  rows(static_cast<uint32_t>(l.rows))
		{
		}

		[[gnu::always_inline]] void operator()(int px, int py, int)
		{
			const uint32_t r = static_cast<uint32_t>(py) - top;
			if (r >= rows)
				return;
			const uint32_t i = r * x + static_cast<uint32_t>(px);
			__builtin_prefetch(running + i, 1);
			uint32_t due;
			if (held.push(i, due))
				add(due);
		}

		[[gnu::always_inline]] void add(uint32_t i)
		{
			touched[i >> block_shift] = 1;
			if (__builtin_expect(++running[i] == carry_at, 0)) {
				running[i] = 0;
				log_carry(log, lost, i);
			}
		}

		void flush()
		{
			held.drain([this](uint32_t i) { add(i); });
			if (plane && log->size() >= log_batch)
				plane->apply_log();
		}
	};

private:
	page_block carried_;
	bool carried_any_ = false;  // whether a total is not 0
};

using colour_layer = running_layer<uint32_t, colour_carry>;

// A colour picture: a running word a sample holds the count, red, green
// and blue sums, a byte each; below 85 points no sum of levels 0 to 3 can
// overflow its byte.  (16-bit sums in a 64-bit word carry far less often
// and drew 7% faster on one core, but 20% slower on two: two workers'
// words then no longer fit their caches.)
class colour_plane : public colour_layer {
public:
	static constexpr uint32_t carry_at = 255 / 3;
	using layer = colour_layer;

	colour_plane(int x, int rows, int top);

	const colour_words *carried() const { return static_cast<const colour_words *>(carried_.data()); }
	colour_words *carried()
	{
		carried_any_ = true;
		return static_cast<colour_words *>(carried_.data());
	}
	// The sample's totals.
	colour_total total(size_t i) const;
	void take(colour_plane &layer);
	void take(colour_layer &layer);
	void clear();
	bool empty() const;

	static constexpr size_t sample_bytes = sizeof(uint32_t) + sizeof(colour_words);

	// What a point of each palette entry adds to a running word.
	using steps = std::array<uint32_t, 16>;
	static steps steps_of(const level_palette &palette);

	void carry(size_t i);
	void apply_log();
	// Adds `more` to sample i's totals, the bits past 32 to its high words.
	void add_total(size_t i, const colour_words &more);
	// Adds the carries of a log to the totals.
	void add_carries(const std::vector<colour_carry> &log);
	// Adds another plane's running word `more` to sample i's.
	void add_running(size_t i, uint32_t more);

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

	struct held_plot {
		uint32_t *running;
		uint8_t *touched;
		std::vector<colour_carry> *log;
		bool *lost;
		colour_plane *plane;
		const steps *step;
		uint32_t x, top, rows;
		held_points<colour_carry> held;  // the sample, and what the point adds

		held_plot(colour_plane &p, const steps *s) : held_plot(static_cast<colour_layer &>(p), s)
		{
			plane = &p;
		}
		held_plot(colour_layer &l, const steps *s)
			: running(l.running()), touched(l.touched()), log(&l.log()), lost(l.lost_flag()),
			  plane(nullptr), step(s), x(static_cast<uint32_t>(l.x)), top(static_cast<uint32_t>(l.top)),
			  rows(static_cast<uint32_t>(l.rows))
		{
		}

		[[gnu::always_inline]] void operator()(int px, int py, int colour)
		{
			const uint32_t r = static_cast<uint32_t>(py) - top;
			if (r >= rows)
				return;
			const uint32_t i = r * x + static_cast<uint32_t>(px);
			__builtin_prefetch(running + i, 1);
			colour_carry due;
			if (held.push({i, (*step)[colour < 0 ? 0 : colour > 15 ? 15 : colour]}, due))
				add(due);
		}

		[[gnu::always_inline]] void add(colour_carry c)
		{
			touched[c.index >> block_shift] = 1;
			uint32_t &w = running[c.index];
			w += c.word;
			if (__builtin_expect((w & 0xff) == carry_at, 0)) {
				log_carry(log, lost, {c.index, w});
				w = 0;
			}
		}

		void flush()
		{
			held.drain([this](colour_carry c) { add(c); });
			if (plane && log->size() >= log_batch)
				plane->apply_log();
		}
	};

private:
	page_block carried_;
	bool carried_any_ = false;  // whether a total is not 0
	// The bits of sample i's totals above the low 32, for the few samples
	// that have any.
	std::unordered_map<size_t, colour_words> high_;
};

extern template class running_layer<uint8_t, uint32_t>;
extern template class running_layer<uint32_t, colour_carry>;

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

	// Adding a layer in reads its running sums and the plane's, in the
	// blocks that points fell in: a segment of an iteration per sample
	// makes that small beside the drawing, and leaves segments enough for
	// the workers to draw two at a time.
	int64_t min_segment() const { return std::max<int64_t>(int64_t{1} << 20, static_cast<int64_t>(plane_.size())); }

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

	typename Plane::held_plot plot(int i) { return typename Plane::held_plot(layers_[i], palette_); }
	void merge(int i) { plane_.take(layers_[i]); }
	void clear(int i) { layers_[i].clear(); }
	void progress(int64_t n) { progress_(n); }
	bool stop_now() { return stop_now_(); }
	// Whether a carry was lost for want of memory: the picture is wrong.
	bool lost() const
	{
		return plane_.lost() ||
		       std::any_of(layers_.begin(), layers_.end(), [](const auto &l) { return l.lost(); });
	}

private:
	Plane &plane_;
	const Palette *palette_;
	int wanted_;
	std::vector<typename Plane::layer> layers_;
	Progress progress_;
	StopNow stop_now_;
};

}  // namespace fern
