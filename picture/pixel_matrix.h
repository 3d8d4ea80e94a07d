// The one-bit picture: one bit per pixel, laid out exactly like the pixel
// rows of a VELT file so that it is written out unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace fern {

struct pixel_matrix {
	int x, y;    // width and height in pixels
	int xbytes;  // bytes in one row
	std::vector<uint8_t> bytes;

	// A zero (empty) picture; "out of memory for the pixel matrix" when it
	// can't be had.
	pixel_matrix(int x, int y);
};

// The engine's call-backs on a matrix.  They are small values, not
// references to the matrix, so that the drawing loop can hold them in
// registers.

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

// Writes the VELT header (the name, or "no_file" when empty) and the rows.
// Returns 1 when everything was written, 0 when a write fell short.
int write_pixel_matrix(std::FILE *out, const pixel_matrix &m, std::string_view name);

}  // namespace fern
