#include "formats/jpeg.h"

// libjpeg's header wants FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace fern {

namespace {

// libjpeg ends the process on a fault unless told otherwise: the fault
// jumps back to the last setjmp, and turns into `failed`.  Nothing of ours
// with a destructor lives between the setjmp and the libjpeg call.
struct jump_errors {
	jpeg_error_mgr mgr;
	std::jmp_buf back;
};

[[noreturn]] void jump_back(j_common_ptr c) { std::longjmp(reinterpret_cast<jump_errors *>(c->err)->back, 1); }

// Its own lines on standard error would be a second message: the caller
// says what failed.
void keep_quiet(j_common_ptr) {}

}  // namespace

struct jpeg_writer::state {
	jpeg_compress_struct c{};
	jump_errors errors{};
	bool made = false, failed = false;
};

jpeg_writer::jpeg_writer(std::FILE *out, int x, int y, bool colour) : s_(std::make_unique<state>())
{
	state &s = *s_;
	s.c.err = jpeg_std_error(&s.errors.mgr);
	s.errors.mgr.error_exit = jump_back;
	s.errors.mgr.output_message = keep_quiet;
	if (setjmp(s.errors.back)) {
		s.failed = true;
		return;
	}
	jpeg_create_compress(&s.c);
	s.made = true;
	jpeg_stdio_dest(&s.c, out);
	s.c.image_width = static_cast<JDIMENSION>(x);
	s.c.image_height = static_cast<JDIMENSION>(y);
	s.c.input_components = colour ? 3 : 1;
	s.c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
	jpeg_set_defaults(&s.c);
	jpeg_set_quality(&s.c, quality, TRUE);
	for (int i = 0; i < s.c.num_components; i++)
		s.c.comp_info[i].h_samp_factor = s.c.comp_info[i].v_samp_factor = 1;
	jpeg_start_compress(&s.c, TRUE);
}

jpeg_writer::~jpeg_writer()
{
	if (s_->made)
		jpeg_destroy_compress(&s_->c);
}

bool jpeg_writer::row(const uint8_t *pixels)
{
	state &s = *s_;
	if (s.failed)
		return false;
	JSAMPROW rows[1] = {const_cast<JSAMPLE *>(pixels)};
	if (setjmp(s.errors.back)) {
		s.failed = true;
		return false;
	}
	jpeg_write_scanlines(&s.c, rows, 1);
	return true;
}

bool jpeg_writer::finish()
{
	state &s = *s_;
	if (s.failed)
		return false;
	if (setjmp(s.errors.back)) {
		s.failed = true;
		return false;
	}
	jpeg_finish_compress(&s.c);
	return true;
}

}  // namespace fern
