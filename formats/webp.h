// WebP pictures, lossless, through libwebp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace fern {

class webp_writer {
public:
	// The largest width and height the format has room for.
	static constexpr int max_side = 16383;

	// An x by y picture for `out` (at most max_side each way): grey, a byte
	// a pixel, or colour, three (red, green, blue).  The format packs the
	// whole picture at once: the rows are held, 4 bytes a pixel, until
	// finish().
	webp_writer(std::FILE *out, int x, int y, bool colour);
	~webp_writer();
	webp_writer(const webp_writer &) = delete;
	webp_writer &operator=(const webp_writer &) = delete;

	// False when the picture could not be had (its memory, its size).
	bool ok() const;

	// The next row, top first.  False once anything failed.
	bool row(const uint8_t *pixels);
	// Packs the picture and writes it, after the last row.  False when
	// anything failed.
	bool finish();

private:
	struct state;
	std::unique_ptr<state> s_;
};

}  // namespace fern
