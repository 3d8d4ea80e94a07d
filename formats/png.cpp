#include "formats/png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "formats/velt.h"

namespace fern {

// libpng reports a fault by a long jump to the last setjmp: each call into
// it sets one, and the jump turns into `failed`.  Nothing of ours with a
// destructor lives between the setjmp and the libpng call.
struct png_writer::state {
	png_structp png = nullptr;
	png_infop info = nullptr;
	kind k;
	int x;
	bool failed = false;
	std::vector<uint8_t> flipped;  // a bits row with ink as 0
};

namespace {

// libpng's own reporters print a line of their own ("libpng error: ..."):
// the caller says what failed, in its one line.
void quiet_warning(png_structp, png_const_charp) {}

[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

png_writer::png_writer(std::FILE *out, int x, int y, kind k) : s_(std::make_unique<state>())
{
	state &s = *s_;
	s.k = k;
	s.x = x;
	s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
	if (s.png)
		s.info = png_create_info_struct(s.png);
	if (!s.png || !s.info) {
		s.failed = true;
		return;
	}
	if (k == bits)
		s.flipped.resize(static_cast<size_t>(velt_xbytes(x)));
	if (setjmp(png_jmpbuf(s.png))) {
		s.failed = true;
		return;
	}
	png_init_io(s.png, out);
	const int depth = k == bits ? 1 : 8, type = k == rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
	png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(x), static_cast<png_uint_32>(y), depth, type,
	             PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(s.png, s.info);
}

png_writer::~png_writer()
{
	if (s_->png)
		png_destroy_write_struct(&s_->png, s_->info ? &s_->info : nullptr);
}

namespace {

// One row through libpng; false when it jumped back with a fault.  The row
// is held where a long jump can't lose it.
bool write_row(png_structp png, const uint8_t *pixels)
{
	const uint8_t *volatile row = pixels;
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_write_row(png, row);
	return true;
}

}  // namespace

bool png_writer::row(const uint8_t *pixels)
{
	state &s = *s_;
	if (s.failed)
		return false;
	const uint8_t *p = pixels;
	if (s.k == bits) {
		// PNG's one-bit grey has 1 for white.
		for (size_t i = 0; i < s.flipped.size(); i++)
			s.flipped[i] = static_cast<uint8_t>(~pixels[i]);
		p = s.flipped.data();
	}
	s.failed = !write_row(s.png, p);
	return !s.failed;
}

bool png_writer::finish()
{
	state &s = *s_;
	if (s.failed)
		return false;
	if (setjmp(png_jmpbuf(s.png))) {
		s.failed = true;
		return false;
	}
	png_write_end(s.png, nullptr);
	return true;
}

}  // namespace fern
