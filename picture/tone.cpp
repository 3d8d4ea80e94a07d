/*
 * Turns density counts into output pixels: tone_map works out a log-gamma brightness once for each
 * count below 65536 and computes larger ones when asked, and the row functions tone-map each
 * sample and average every n x n block into one pixel's grey or RGB bytes.
 */
#include "picture/tone.h"

#include <algorithm>
#include <cmath>

namespace fern {

namespace {

// The brightness of the small counts is looked up: most pixels have one.
constexpr uint32_t table_size = 1 << 16;

// Level 0 to 3 to a screen byte, levels above 3 taken as 3: 2 gives 170.
uint8_t level_byte(uint8_t level) { return static_cast<uint8_t>(85 * std::min<int>(level, 3)); }

// The mean of n samples' values, rounded.
uint8_t mean(unsigned sum, unsigned n) { return static_cast<uint8_t>((sum + n / 2) / n); }

}  // namespace

// A density of 0 or less is taken as 1; scale_ makes white_point times the density reach
// brightness 1.
tone_map::tone_map(double density, double gamma)
	: density_(density > 0 ? density : 1), gamma_(gamma), scale_(1 / std::log1p(white_point))
{
	table_.resize(table_size);
	for (uint32_t c = 0; c < table_size; c++)
		table_[c] = compute(c);
}

double tone_map::compute(uint64_t count) const
{
	if (count == 0)
		return 0;
	// With density 10, a count of 640 gives log1p(64) * scale_ = 1; larger counts are held at 1.
	const double v = std::min(1.0, std::log1p(count / density_) * scale_);
	return std::pow(v, 1 / gamma_);
}

uint8_t tone_map::grey(uint32_t count) const
{
	if (count == 0)
		return 0;
	// Rounding could turn a faint count into 0; the clamp to 1 keeps every hit pixel visible.
	return static_cast<uint8_t>(std::clamp(std::lround(255 * brightness(count)), 1L, 255L));
}

void tone_map::colour(const colour_total &c, uint8_t *rgb) const
{
	if (c.count == 0) {
		rgb[0] = rgb[1] = rgb[2] = 0;
		return;
	}
	// The mean level (sum / count) times 85, at the brightness.
	const double k = 85 * brightness(c.count) / c.count;
	// Each channel is sum * 85 / count * brightness: 4 points with a red sum of 8 (mean level 2)
	// at brightness 0.5 give 8 * 10.625 = 85.
	for (int i = 0; i < 3; i++) {
		const uint64_t sum = i == 0 ? c.r : i == 1 ? c.g : c.b;
		rgb[i] = static_cast<uint8_t>(std::clamp(std::lround(sum * k), 0L, 255L));
	}
}

namespace {

// One output row: each pixel's n x n samples, which sample(i, bytes) turns
// into Channels bytes each, averaged.
template <int Channels, class Plane, class Sample>
void average_row(const Plane &plane, int first, int n, uint8_t *out, Sample sample)
{
	// Columns past the last whole n-wide pixel are dropped: width 10 with n 3 gives 3 pixels.
	const int width = plane.x / n;
	const unsigned samples = static_cast<unsigned>(n * n);
	for (int px = 0; px < width; px++) {
		unsigned sum[Channels] = {};
		for (int r = 0; r < n; r++) {
			const size_t at = plane.index(first + r, px * n);
			for (int s = 0; s < n; s++) {
				uint8_t v[Channels];
				sample(at + s, v);
				for (int c = 0; c < Channels; c++)
					sum[c] += v[c];
			}
		}
		for (int c = 0; c < Channels; c++)
			out[Channels * px + c] = mean(sum[c], samples);
	}
}

}  // namespace

void grey_row(const grey_plane &plane, int first, int n, const tone_map &tone, uint8_t *out)
{
	average_row<1>(plane, first, n, out, [&](size_t i, uint8_t *v) { v[0] = tone.grey(plane.count(i)); });
}

void colour_row(const colour_plane &plane, int first, int n, const tone_map &tone, uint8_t *out)
{
	average_row<3>(plane, first, n, out, [&](size_t i, uint8_t *v) { tone.colour(plane.total(i), v); });
}

void intensity_row(const grey_plane &plane, int first, int n, int levels, const level_palette &palette, uint8_t *out)
{
	// A count of 0 picks entry 0; counts are capped at levels and at 15.
	average_row<3>(plane, first, n, out, [&](size_t i, uint8_t *v) {
		const colour_levels &e =
			palette[std::min<uint32_t>({plane.count(i), static_cast<uint32_t>(levels), 15})];
		v[0] = level_byte(e.r);
		v[1] = level_byte(e.g);
		v[2] = level_byte(e.b);
	});
}

}  // namespace fern
