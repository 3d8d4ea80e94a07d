// veltdot's print job on any VELT file, the first bytes choosing the indent
// (0 to 255), the x and y offsets (0 to 32767, 0 for none) and -t.  The
// printer stream is held byte for byte against a plain model of the job:
// the start, one pass of n columns for every 8 rows (row 8k + i on pin i
// of pass k), the end; a pass goes out only once the row after it has been
// read, so pixel data that end early leave the passes before and nothing
// more.  Faults in the header or the offsets give their message and no
// output at all.
#include <algorithm>
#include <string>

#include "convert/veltdot.h"
#include "formats/velt.h"
#include "fuzz/converter.h"

using namespace fern;
using fern::fuzz::check;

namespace {

constexpr int pass_room = 480;
const std::string start = "\x1b"
			  "A\x08\x1b"
			  "2";
const std::string end = "\x1b"
			"2\x0c";

struct picture {
	const std::string &pixels;
	int xbytes;
	bool at(long c, long r) const
	{
		return static_cast<unsigned char>(pixels[static_cast<size_t>(r * xbytes + c / 8)]) & (0x80 >> (c % 8));
	}
};

// Pass k of the rows printed: columns xoff to xoff + n - 1 of the rows
// yoff + 8k to yoff + 8k + 7 that exist.
std::string pass(const picture &p, const dot_options &o, int n, long k, long rows)
{
	std::string s(static_cast<size_t>(o.indent), ' ');
	s += "\x1b"
	     "K";
	s += static_cast<char>(n % 256);
	s += static_cast<char>(n / 256);
	for (int j = 0; j < n; j++) {
		unsigned char pins = 0;
		for (int i = 0; i < 8 && 8 * k + i < rows; i++)
			if (p.at(o.xoff + j, o.yoff + 8 * k + i))
				pins |= static_cast<unsigned char>(0x80 >> i);
		s += static_cast<char>(pins);
	}
	return s + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	dot_options o;
	o.input = "in.velt";
	o.indent = in.byte();
	o.xoff = in.u16() & 0x7fff;
	o.yoff = in.u16() & 0x7fff;
	o.trace = in.byte() & 1;
	const std::string file(reinterpret_cast<const char *>(in.p), in.left);

	const fuzz::outcome r = fuzz::run_conversion(in.p, in.left, [&](std::FILE *velt, std::FILE *out) {
		dot_channel channel(out);
		print_velt(velt, o, channel);
	});
	const std::string &job = r.out, &err = r.err;

	const std::string premature = "premature end of file 'in.velt'";
	velt_header h;
	if (!fuzz::usable_header(file, r, premature.c_str(), {"don't understand contents of file 'in.velt'"}, h))
		return 0;
	if (o.xoff >= h.x) {
		check(fuzz::matches("-x: offset >= picture width (%d)", err.c_str()) && job.empty(), "x offset: '%s'",
		      err.c_str());
		return 0;
	}
	const std::string pixels = file.substr(velt_header_size);
	const picture p{pixels, velt_xbytes(h.x)};
	const long rows_there = static_cast<long>(pixels.size()) / p.xbytes;
	if (o.yoff > h.y || rows_there < o.yoff) {
		check(err == premature && job.empty(), "rows left out: '%s'", err.c_str());
		return 0;
	}

	const int n = std::min(h.x - o.xoff, pass_room);
	const long rows = h.y - o.yoff;
	const long read = std::min(rows, rows_there - o.yoff);
	std::string want = start;
	if (read < rows) {
		check(err == premature, "short data: '%s'", err.c_str());
		for (long k = 0; 8 * (k + 1) <= read - 1; k++)
			want += pass(p, o, n, k, rows);
	} else {
		check(err.empty(), "whole file: '%s'", err.c_str());
		for (long k = 0; k == 0 || 8 * k < rows; k++)
			want += pass(p, o, n, k, rows);
		want += end;
	}
	check(job == want, "print job differs for %d x %d (offsets %d, %d)", h.x, h.y, o.xoff, o.yoff);
	return 0;
}
