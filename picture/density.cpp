/*
 * Keeps a picture's point counts in two tiers. Layers gather small running counts per sample (a
 * byte for grey, a packed word of count and colour sums for colour) and log carries instead of
 * holding totals. Planes also hold 32-bit totals and fold layers in through take. A layer's
 * touched flags mark the blocks a point fell in, so take and clear visit only those. A colour
 * plane's totals spill into sparse high words, and total joins them into 64-bit sums.
 */
#include "picture/density.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/report.h"

namespace fern {

namespace {

// A block of n samples of `bytes` each, zero; "out of memory for the
// picture" when it can't be had.
page_block samples(size_t n, size_t bytes, bool huge = true)
{
	page_block b(n * bytes, huge);
	// An n of 0 is never an error, whatever data() gives back.
	if (n > 0 && !b.data())
		error("out of memory for the picture");
	return b;
}

// Splits a packed word into its four bytes, lowest first; as steps_of packs them the low byte is
// the point count, so 0x03020105 gives 5, 1, 2, 3 in that order.
colour_words unpack(uint32_t w) { return {w & 0xff, w >> 8 & 0xff, w >> 16 & 0xff, w >> 24}; }

// t += a, word by word; returns the carries out of each word (0 or 1).
colour_words add_words(colour_words &t, const colour_words &a)
{
	colour_words out{};
	auto add = [](uint32_t &to, uint32_t more) {
		to += more;
		// After an unsigned add the sum is below the addend only if it wrapped: 0xffffffff + 2
		// leaves 1, and 1 < 2 gives a carry of 1.
		return static_cast<uint32_t>(to < more);
	};
	out.count = add(t.count, a.count);
	out.r = add(t.r, a.r);
	out.g = add(t.g, a.g);
	out.b = add(t.b, a.b);
	return out;
}

bool any(const colour_words &w) { return (w.count | w.r | w.g | w.b) != 0; }

// High words saturate at their top: 2^64 points are beyond any run.
void add_high(colour_words &t, const colour_words &a)
{
	t.count = add_saturated(t.count, a.count);
	t.r = add_saturated(t.r, a.r);
	t.g = add_saturated(t.g, a.g);
	t.b = add_saturated(t.b, a.b);
}

uint64_t join(uint32_t high, uint32_t low) { return uint64_t{high} << 32 | low; }

// Carries lie all over the totals: each total is fetched this many
// carries ahead.
constexpr size_t fetch_ahead = 16;

// A grey log's carries, into the totals.
void add_carries(uint32_t *to, const std::vector<uint32_t> &log)
{
	for (size_t k = 0, n = log.size(); k < n; k++) {
		if (k + fetch_ahead < n)
			__builtin_prefetch(to + log[k + fetch_ahead], 1);
		// Each log entry stands for one carry of carry_at points at its index; an index logged
		// twice adds twice.
		to[log[k]] = add_saturated(to[log[k]], grey_plane::carry_at);
	}
}

}  // namespace

// One touched flag per block of 2^block_shift samples, rounded up: were block_shift 6, 1000
// samples would take (1000 + 63) >> 6 = 16 flags.
template <class Word, class Carry>
running_layer<Word, Carry>::running_layer(int x_, int rows_, int top_)
	: plane_rows{x_, rows_, top_}, running_(samples(size(), sizeof(Word))),
	  touched_((size() + (size_t{1} << block_shift) - 1) >> block_shift)
{
}

template <class Word, class Carry>
void running_layer<Word, Carry>::clear()
{
	// Only flagged blocks are zeroed, so any writer of running counts must flag its block, or its
	// counts survive the clear.
	for (size_t b = 0; b < blocks(); b++)
		if (touched_[b]) {
			std::memset(running() + block_first(b), 0, (block_last(b) - block_first(b)) * sizeof(Word));
			touched_[b] = 0;
		}
	log_.clear();
}

template <class Word, class Carry>
bool running_layer<Word, Carry>::empty() const
{
	// An unapplied carry means points are still owed, even when every running count is 0.
	if (!log_.empty())
		return false;
	for (size_t i = 0, n = size(); i < n; i++)
		if (running()[i] != 0)
			return false;
	return true;
}

// The member templates are defined in this file, so both layer kinds are built here for the rest
// of the program.
template class running_layer<uint8_t, uint32_t>;
template class running_layer<uint32_t, colour_carry>;

grey_plane::grey_plane(int x_, int rows_, int top_)
	: grey_layer(x_, rows_, top_), carried_(samples(size(), sizeof(uint32_t), false))
{
}

void grey_plane::apply_log()
{
	if (log_.empty())
		return;
	add_carries(carried(), log_);
	log_.clear();
}

void grey_plane::carry(size_t i)
{
	carried()[i] = add_saturated(carried()[i], running()[i]);
	running()[i] = 0;
}

// A layer goes in mostly through the running counts, which are what is in
// the caches; the totals are read only when the layer has carried any.
void grey_plane::take(grey_plane &layer)
{
	uint8_t *run = running();
	const uint8_t *more = layer.running();
	for (size_t i = 0, n = size(); i < n; i++) {
		// Both counts are widened before adding, so a sum at or past carry_at, which may exceed
		// 255, goes to the total whole instead of wrapping the byte.
		const unsigned sum = unsigned{run[i]} + more[i];
		if (sum < carry_at) {
			run[i] = static_cast<uint8_t>(sum);
		} else {
			carried()[i] = add_saturated(carried()[i], sum);
			run[i] = 0;
		}
	}
	if (layer.carried_any_) {
		uint32_t *to = carried();
		const uint32_t *from = std::as_const(layer).carried();
		for (size_t i = 0, n = size(); i < n; i++)
			to[i] = add_saturated(to[i], from[i]);
	}
	layer.clear();
}

// Only the blocks that a point fell in, and the carries.
void grey_plane::take(grey_layer &layer)
{
	uint8_t *run = running();
	uint8_t *more = layer.running();
	for (size_t b = 0; b < layer.blocks(); b++) {
		if (!layer.touched()[b])
			continue;
		for (size_t i = layer.block_first(b), n = layer.block_last(b); i < n; i++) {
			const unsigned sum = unsigned{run[i]} + more[i];
			if (sum < carry_at) {
				run[i] = static_cast<uint8_t>(sum);
			} else {
				carried()[i] = add_saturated(carried()[i], sum);
				run[i] = 0;
			}
		}
	}
	if (!layer.log().empty()) {
		add_carries(carried(), layer.log());
	}
	// Clearing comes last: the layer's clear zeroes only its touched blocks, and those flags are
	// what the scan above read.
	layer.clear();
}

void grey_plane::clear()
{
	// Unlike a layer's clear, a plane zeroes all its running counts, since take of another plane
	// writes them without flagging blocks.
	std::memset(running(), 0, size() * sizeof(uint8_t));
	if (carried_any_)
		std::memset(carried(), 0, size() * sizeof(uint32_t));
	carried_any_ = false;
	std::fill(touched_.begin(), touched_.end(), 0);
	log_.clear();
}

bool grey_plane::empty() const
{
	for (size_t i = 0, n = size(); i < n; i++)
		if (running()[i] != 0 || carried()[i] != 0)
			return false;
	return true;
}

colour_plane::colour_plane(int x_, int rows_, int top_)
	: colour_layer(x_, rows_, top_), carried_(samples(size(), sizeof(colour_words), false))
{
}

void colour_plane::add_carries(const std::vector<colour_carry> &log)
{
	colour_words *to = carried();
	for (size_t k = 0, n = log.size(); k < n; k++) {
		if (k + fetch_ahead < n)
			__builtin_prefetch(to + log[k + fetch_ahead].index, 1);
		add_total(log[k].index, unpack(log[k].word));
	}
}

void colour_plane::apply_log()
{
	add_carries(log_);
	log_.clear();
}

colour_plane::steps colour_plane::steps_of(const level_palette &palette)
{
	steps s;
	for (size_t i = 0; i < s.size(); i++) {
		const colour_levels &l = palette[i];
		// Each point adds 1 to the count byte and its level to each colour byte: levels 3, 1, 2
		// give 0x02010301.
		s[i] = 1 | uint32_t{l.r} << 8 | uint32_t{l.g} << 16 | uint32_t{l.b} << 24;
	}
	return s;
}

void colour_plane::add_total(size_t i, const colour_words &more)
{
	const colour_words over = add_words(carried()[i], more);
	// Overflow past 32 bits is rare, so high_ gains an entry only for a sample whose totals
	// overflowed.
	if (__builtin_expect(any(over), 0))
		add_high(high_[i], over);
}

void colour_plane::carry(size_t i)
{
	add_total(i, unpack(running()[i]));
	running()[i] = 0;
}

colour_total colour_plane::total(size_t i) const
{
	colour_words low = carried()[i];
	// high starts as the carries out of adding the running word to the totals, then gains the
	// sample's saturated high words.
	colour_words high = add_words(low, unpack(running()[i]));
	if (!high_.empty()) {
		const auto h = high_.find(i);
		if (h != high_.end())
			add_high(high, h->second);
	}
	return {join(high.count, low.count), join(high.r, low.r), join(high.g, low.g), join(high.b, low.b)};
}

void colour_plane::add_running(size_t i, uint32_t more)
{
	uint32_t &run = running()[i];
	// Below carry_at points together, no sum of the two words can overflow
	// its field, and they add as words.
	if ((run & 0xff) + (more & 0xff) < carry_at) {
		run += more;
	} else {
		// Else the two go to the totals separately, as unpacked fields, so no byte of the running
		// word overflows.
		add_total(i, unpack(run));
		add_total(i, unpack(more));
		run = 0;
	}
}

void colour_plane::take(colour_plane &layer)
{
	const uint32_t *more = layer.running();
	for (size_t i = 0, n = size(); i < n; i++)
		if (more[i] != 0)
			add_running(i, more[i]);
	if (layer.carried_any_) {
		const colour_words *from = std::as_const(layer).carried();
		for (size_t i = 0, n = size(); i < n; i++)
			add_total(i, from[i]);
	}
	// The source's high words merge by sample, creating an entry here where none was.
	for (const auto &[i, h] : layer.high_)
		add_high(high_[i], h);
	layer.clear();
}

// Only the blocks that a point fell in, and the carries.
void colour_plane::take(colour_layer &layer)
{
	const uint32_t *more = layer.running();
	for (size_t b = 0; b < layer.blocks(); b++) {
		if (!layer.touched()[b])
			continue;
		for (size_t i = layer.block_first(b), n = layer.block_last(b); i < n; i++)
			if (more[i] != 0)
				add_running(i, more[i]);
	}
	add_carries(layer.log());
	layer.clear();
}

void colour_plane::clear()
{
	std::memset(running(), 0, size() * sizeof(uint32_t));
	if (carried_any_)
		std::memset(static_cast<void *>(carried()), 0, size() * sizeof(colour_words));
	carried_any_ = false;
	high_.clear();
	std::fill(touched_.begin(), touched_.end(), 0);
	log_.clear();
}

bool colour_plane::empty() const
{
	for (size_t i = 0, n = size(); i < n; i++)
		if (running()[i] != 0 || carried()[i].count != 0)
			return false;
	return high_.empty() && log_.empty();
}

}  // namespace fern
