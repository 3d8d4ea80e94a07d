// JPEG pictures, written a row at a time through libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace fern {

class jpeg_writer {
public:
	// High enough that the fine points of an attractor keep their tone.
	static constexpr int quality = 92;

	// Writes the header of an x by y picture to `out`: grey, a byte a
	// pixel, or colour, three (red, green, blue).  Colour is kept at full
	// resolution, not halved as photographs are.
	jpeg_writer(std::FILE *out, int x, int y, bool colour);
	~jpeg_writer();
	jpeg_writer(const jpeg_writer &) = delete;
	jpeg_writer &operator=(const jpeg_writer &) = delete;

	// The next row, top first.  False once anything failed.
	bool row(const uint8_t *pixels);
	// The end of the file, after the last row.  False when anything failed.
	bool finish();

private:
	struct state;
	std::unique_ptr<state> s_;
};

}  // namespace fern
