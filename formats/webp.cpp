/*
 * Collects rows as ARGB pixels in a libwebp picture, then encodes it losslessly in finish(). The
 * constructor sets up and allocates the picture, marking the state failed on any problem. row()
 * fills the rows in order up to the height. finish() encodes only once every row has come, and
 * libwebp hands the bytes to write_out, which writes them to the FILE kept in custom_ptr.
 */
#include "formats/webp.h"

#include <webp/encode.h>

#include <cerrno>

namespace fern {

struct webp_writer::state {
	WebPPicture pic{};
	std::FILE *out;
	bool colour;
	int next = 0;  // the row to come
	bool failed = false;
};

namespace {

// Nonzero only when every byte was written, so WebPEncode sees a short write as failure.
int write_out(const uint8_t *data, size_t size, const WebPPicture *pic)
{
	return std::fwrite(data, 1, size, static_cast<std::FILE *>(pic->custom_ptr)) == size;
}

}  // namespace

webp_writer::webp_writer(std::FILE *out, int x, int y, bool colour) : s_(std::make_unique<state>())
{
	state &s = *s_;
	s.out = out;
	s.colour = colour;
	s.failed = !WebPPictureInit(&s.pic);
	if (s.failed || x > max_side || y > max_side) {
		s.failed = true;
		return;
	}
	s.pic.use_argb = 1;
	s.pic.width = x;
	s.pic.height = y;
	s.pic.writer = write_out;
	s.pic.custom_ptr = out;
	s.failed = !WebPPictureAlloc(&s.pic);
	if (s.failed)
		errno = ENOMEM;
}

webp_writer::~webp_writer() { WebPPictureFree(&s_->pic); }

bool webp_writer::ok() const { return !s_->failed; }

bool webp_writer::row(const uint8_t *pixels)
{
	state &s = *s_;
	if (s.failed)
		return false;
	if (s.next >= s.pic.height) {
		s.failed = true;
		return false;
	}
	uint32_t *to = s.pic.argb + static_cast<size_t>(s.next++) * static_cast<size_t>(s.pic.argb_stride);
	for (int i = 0; i < s.pic.width; i++) {
		const uint8_t *p = pixels + (s.colour ? 3 * i : i);
		// A grey byte goes into all three channels with alpha fully opaque: 0x40 becomes
		// 0xff404040.
		const uint32_t r = p[0], g = s.colour ? p[1] : r, b = s.colour ? p[2] : r;
		to[i] = 0xff000000u | r << 16 | g << 8 | b;
	}
	return true;
}

bool webp_writer::finish()
{
	state &s = *s_;
	if (s.failed || s.next != s.pic.height)
		return false;
	WebPConfig config;
	if (!WebPConfigInit(&config))
		return false;
	config.lossless = 1;
	// Every pixel as it is, even where nothing would show it.
	config.exact = 1;
	s.failed = !WebPEncode(&config, &s.pic);
	return !s.failed;
}

}  // namespace fern
