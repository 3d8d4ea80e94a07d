// PNG pictures, written a row at a time through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace fern {

class png_writer {
public:
	enum kind {
		bits,  // one bit a pixel, laid out as a VELT row: a set bit is ink (black)
		grey,  // a byte a pixel, 0 black
		rgb,   // three bytes a pixel, red, green, blue
	};

	// Writes the header of an x by y picture to `out`.
	png_writer(std::FILE *out, int x, int y, kind k);
	~png_writer();
	png_writer(const png_writer &) = delete;
	png_writer &operator=(const png_writer &) = delete;

	// The next row, top first.  False once anything failed.
	bool row(const uint8_t *pixels);
	// The end of the file, after the last row.  False when anything failed.
	bool finish();

private:
	struct state;
	std::unique_ptr<state> s_;
};

}  // namespace fern
