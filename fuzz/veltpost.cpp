// veltpost's conversion on any VELT file, the first byte choosing -b, -s, -t
// and -e.  The PostScript program is held against what the file holds: a
// header that is short or unusable gives its message and no output at all;
// pixel data that end early give the prologue and every whole line of hex
// digits before the end, then the message; a whole file gives every pixel
// byte, in hex, inverted unless -b, the padding and the trailer.  With -e
// the bounding box keeps the picture's shape within 500 points.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/veltpost.h"
#include "formats/velt.h"
#include "fuzz/converter.h"

using namespace fern;
using fern::fuzz::check;

namespace {

constexpr int piece = 32;  // bytes on one line of hex digits

std::string hex_lines(const std::string &bytes, unsigned char flip)
{
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < bytes.size(); i++) {
		const unsigned char b = static_cast<unsigned char>(bytes[i]) ^ flip;
		s += digits[b >> 4];
		s += digits[b & 15];
		if (i % piece == piece - 1 || i + 1 == bytes.size())
			s += "\r\n";
	}
	return s;
}

// The bounding box of an EPS picture: a 500-point square with -s; else one
// point a pixel up to 500, and beyond that the longer side 500 points and
// the shorter in proportion, to the nearest whole point (at least 1).
void check_box(const std::string &ps, const velt_header &h, bool square)
{
	const std::string tag = "\r\n%%BoundingBox: 0 0 ";
	const size_t at = ps.find(tag);
	check(at != std::string::npos, "no bounding box");
	long w = 0, bh = 0;
	check(std::sscanf(ps.c_str() + at + tag.size(), "%ld %ld", &w, &bh) == 2, "bounding box unreadable");
	const long x = h.x, y = h.y, longer = std::max(x, y);
	if (square || longer > 500) {
		check(std::max(w, bh) == 500, "box %ld x %ld for %ld x %ld", w, bh, x, y);
		if (square) {
			check(w == 500 && bh == 500, "box %ld x %ld with -s", w, bh);
		} else {
			const long side = x < y ? x : y, got = x < y ? w : bh;
			// Nearest: at most half a point off; 1 where that would be 0.
			const long off = 2 * std::abs(got * longer - side * 500);
			check(off <= longer || (got == 1 && 2 * side * 500 < longer), "box %ld x %ld for %ld x %ld", w,
			      bh, x, y);
		}
	} else {
		check(w == x && bh == y, "box %ld x %ld for %ld x %ld", w, bh, x, y);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	const uint8_t flags = in.byte();
	post_options o;
	o.input = "in.velt";
	o.black = flags & 1;
	o.square = flags >> 1 & 1;
	o.trace = flags >> 2 & 1;
	o.eps = flags >> 3 & 1;
	const std::string file(reinterpret_cast<const char *>(in.p), in.left);

	const fuzz::outcome r = fuzz::run_conversion(
		in.p, in.left, [&](std::FILE *velt, std::FILE *out) { velt_to_postscript(velt, out, o); });
	const std::string &ps = r.out, &err = r.err;

	velt_header h;
	if (!fuzz::usable_header(file, r, "premature end of file 'in.velt'",
	                         {"don't understand contents of file 'in.velt'"}, h))
		return 0;

	const long total = static_cast<long>(velt_xbytes(h.x)) * h.y;
	const std::string pixels = file.substr(velt_header_size);
	// Encapsulated, the image is as wide as the picture.
	const std::string dimensions =
		std::to_string(o.eps ? h.x : 8 * velt_xbytes(h.x)) + " " + std::to_string(h.y) + " 1 ";
	check(ps.find(dimensions) != std::string::npos, "no line '%s'", dimensions.c_str());
	if (o.eps)
		check_box(ps, h, o.square);
	// The title line ends in "image" too.
	const std::string image = o.eps ? "\r\nimage\r\n" : "\r\nimage\r\n\r\n";
	const size_t image_at = ps.find(image);
	check(image_at != std::string::npos, "no image operator");
	const unsigned char flip = o.black ? 0 : 0xff;
	std::string tail;
	if (static_cast<long>(pixels.size()) < total) {
		check(err == "premature end of file 'in.velt'", "short data: '%s'", err.c_str());
		tail = hex_lines(pixels.substr(0, pixels.size() / piece * piece), flip);
	} else {
		check(err.empty(), "whole file: '%s'", err.c_str());
		tail = hex_lines(pixels.substr(0, static_cast<size_t>(total)), flip);
		tail += hex_lines(std::string(static_cast<size_t>((256 - total % 256) % 256), '\xff'), 0);
		if (o.eps) {
			tail += "restore\r\nshowpage\r\n%%EOF\r\n";
		} else {
			for (int i = 0; i < 5; i++)
				tail += "% ffffffffffffffffffffffffffffffffffffffff\r\n";
			tail += "showpage\r\n";
		}
	}
	check(ps.compare(image_at + image.size(), std::string::npos, tail) == 0, "hex data differ for %d x %d", h.x,
	      h.y);
	return 0;
}
