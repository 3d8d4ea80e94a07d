#include "formats/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "base/report.h"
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

namespace {

// The header and the notes through libpng; false when it jumped back with a
// fault.
bool write_header(png_structp png, png_infop info, std::FILE *out, png_uint_32 x, png_uint_32 y, int depth, int type,
                  png_text *texts, int n_texts)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_init_io(png, out);
	png_set_IHDR(png, info, x, y, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	if (n_texts > 0)
		png_set_text(png, info, texts, n_texts);
	png_write_info(png, info);
	return true;
}

}  // namespace

png_writer::png_writer(std::FILE *out, int x, int y, kind k, const std::vector<png_note> &notes)
	: s_(std::make_unique<state>())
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
	// libpng copies the texts; it takes them through pointers to char.
	std::vector<png_text> texts(notes.size());
	for (size_t i = 0; i < notes.size(); i++) {
		texts[i].compression = PNG_ITXT_COMPRESSION_NONE;
		texts[i].key = const_cast<char *>(notes[i].keyword.c_str());
		texts[i].text = const_cast<char *>(notes[i].text.c_str());
	}
	s.failed = !write_header(s.png, s.info, out, static_cast<png_uint_32>(x), static_cast<png_uint_32>(y),
	                         k == bits ? 1 : 8, k == rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, texts.data(),
	                         static_cast<int>(texts.size()));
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

namespace {

// The text of note `keyword` among those read so far into `info`.
bool find_note(png_structp png, png_infop info, const char *keyword, std::string &text)
{
	png_textp texts = nullptr;
	const int n = png_get_text(png, info, &texts, nullptr);
	for (int i = 0; i < n; i++) {
		if (std::strcmp(texts[i].key, keyword) != 0)
			continue;
		const bool itxt = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
		text.assign(texts[i].text, itxt ? texts[i].itxt_length : texts[i].text_length);
		return true;
	}
	return false;
}

enum class found { note, none, broken };

// Looks for the note before the pixels, and else after them: the rows are
// read, one at a time, to reach the chunks that follow.  Everything that
// lives across the long jump is made before it.
found read_note(png_structp png, png_infop info, std::FILE *in, int signature_read, std::vector<png_byte> &row,
                std::string &text)
{
	if (setjmp(png_jmpbuf(png)))
		return found::broken;
	png_init_io(png, in);
	png_set_sig_bytes(png, signature_read);
	png_read_info(png, info);
	if (find_note(png, info, png_data_keyword, text))
		return found::note;
	const int passes = png_set_interlace_handling(png);
	png_read_update_info(png, info);
	row.resize(png_get_rowbytes(png, info));
	const png_uint_32 rows = png_get_image_height(png, info);
	for (int p = 0; p < passes; p++)
		for (png_uint_32 r = 0; r < rows; r++)
			png_read_row(png, row.data(), nullptr);
	png_read_end(png, info);
	return find_note(png, info, png_data_keyword, text) ? found::note : found::none;
}

}  // namespace

std::string png_data_file(std::FILE *in, int signature_read, const std::string &name)
{
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	std::vector<png_byte> row;
	std::string text;
	const found f = info ? read_note(png, info, in, signature_read, row, text) : found::broken;
	if (png)
		png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
	if (f == found::broken)
		error("'%s': a PNG picture that can't be read", name.c_str());
	if (f == found::none)
		error("'%s': a PNG picture with no data file in it", name.c_str());
	return text;
}

}  // namespace fern
