// fernbake's picture: one bit per pixel, laid out exactly like the pixel
// rows of a VELT file so that it is written out unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace fern {

class pixel_matrix {
public:
	// A zero (empty) picture; "out of memory for the pixel matrix" when it
	// can't be had.
	pixel_matrix(int x, int y);

	int width() const { return x_; }
	int height() const { return y_; }
	int xbytes() const { return xbytes_; }
	const std::vector<uint8_t> &bytes() const { return bits_; }

	// Colour 0 clears the pixel, any other colour sets it.  No clipping:
	// the engine hands over pixels inside the picture only.
	void plot_pixel(int16_t x, int16_t y, int16_t colour)
	{
		uint8_t &byte = bits_[offset(x, y)];
		const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
		byte = colour ? byte | mask : byte & ~mask;
	}

	int16_t read_pixel(int16_t x, int16_t y) const { return (bits_[offset(x, y)] >> (7 - (x & 7))) & 1; }

private:
	size_t offset(int16_t x, int16_t y) const
	{
		return static_cast<size_t>(y) * static_cast<size_t>(xbytes_) + static_cast<size_t>(x >> 3);
	}

	int x_, y_, xbytes_;
	std::vector<uint8_t> bits_;
};

// The progress bar: one "*" on standard error for every plots_per_mark
// plotted points (every point when plots_per_mark is 0).
struct progress_marks {
	int64_t plots_per_mark = 0;
	int64_t plot_count = 0;

	void count()
	{
		if (++plot_count >= plots_per_mark) {
			plot_count = 0;
			std::fputc('*', stderr);
		}
	}
};

// Writes the VELT header (the name, or "no_file" when empty) and the rows.
// Returns 1 when everything was written, 0 when a write fell short.
int write_pixel_matrix(std::FILE *out, const pixel_matrix &m, std::string_view name);

}  // namespace fern
