#include "convert/veltpost.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/options.h"
#include "base/report.h"
#include "formats/velt.h"
#include "platform/files.h"

namespace fern {

namespace {

constexpr int piece_size = 32;  // pixel bytes on one line of hex digits
constexpr int read_size = 256;  // bytes the PostScript read procedure takes a call

void usage(std::FILE *to)
{
	std::fputs("Usage:\n"
	           "\tveltpost [options] velt_file\n"
	           "Options are:\n"
	           "\t-o string\toutput file name\n"
	           "\t-b\t\tblack background\n"
	           "\t-s\t\tsquare image output (default: fill paper)\n"
	           "\n",
	           to);
}

constexpr option_help options[] = {
	{"-o FILE", "write the PostScript program into FILE"},
	{"-b", "black background: the points print white"},
	{"-s", "a 500-point square instead of the whole page"},
	{"-e", "Encapsulated PostScript, for a document"},
	{"-t", "trace: echo the later arguments, show the picture's header"},
};

constexpr program_about about{
	.name = "veltpost",
	.usage = usage,
	.takes_value = "o",
	.synopsis = "[OPTION]... VELT_FILE",
	.purpose = "Turn a VELT picture into a one-page PostScript program.",
	.options = options,
};

}  // namespace

post_options parse_post_options(int argc, char **argv)
{
	post_options o;
	auto name = [&](const char *arg) { take_input_name(o.input, arg, about); };
	auto flag = [&](char flag, const char *value) {
		switch (flag) {
		case 'o':
			take_output_name(o.output, value);
			break;
		case 'b':
			o.black++;
			break;
		case 's':
			o.square++;
			break;
		case 'e':
			o.eps++;
			break;
		default:
			refuse_flag(flag, about);
		}
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	return o;
}

namespace {

// The lines before the hex data; PostScript's image operator takes the
// data from the text that follows it.
void write_prologue(std::FILE *out, int w, int h, bool square)
{
	std::fputs("%! IFS bit image\r\n\r\n"
	           "/picstr 256 string def      % tmp storage \r\n\r\n",
	           out);
	if (square)
		std::fputs("50 200 translate            % lower left corner\r\n"
		           "500 500 scale               % map to 500 points square\r\n\r\n",
		           out);
	else
		std::fputs("10 10 translate               % lower left corner\r\n"
		           "580 810 scale                 % map to fill the paper\r\n\r\n",
		           out);
	std::fprintf(out, "%d %d 1                     %% source data dimensions\r\n", w, h);
	std::fprintf(out, "[%d 0 0 -%d 0 %d]           %% map to unit square (flip y)\r\n", w, h, h);
	std::fputs("{                           % procedure to read hex data\r\n"
	           "  currentfile picstr readhexstring pop\r\n"
	           "}\r\n",
	           out);
	std::fprintf(out, "%% hex data  %d * %d * 1 / 4 = %ld digits\r\n", w, h, static_cast<long>(w) * h / 4);
	std::fputs("% (don't put anything between the image operator and the hex data)\r\n"
	           "image\r\n\r\n",
	           out);
}

constexpr std::array<char, 512> hex_digits = [] {
	std::array<char, 512> t{};
	const char *digits = "0123456789abcdef";
	for (int b = 0; b < 256; b++) {
		t[2 * b] = digits[b >> 4];
		t[2 * b + 1] = digits[b & 15];
	}
	return t;
}();

// One line of data: two lowercase hex digits for each byte, flipped by
// `flip`.
void write_hex_line(std::FILE *out, const unsigned char *p, size_t n, unsigned char flip)
{
	char line[2 * piece_size + 2];
	char *q = line;
	for (size_t i = 0; i < n; i++) {
		const char *d = &hex_digits[2 * (p[i] ^ flip)];
		*q++ = d[0];
		*q++ = d[1];
	}
	*q++ = '\r';
	*q++ = '\n';
	std::fwrite(line, 1, static_cast<size_t>(q - line), out);
}

// Copies the pixel data to hex lines a piece at a time, inverted unless
// `black` (PostScript prints a 0 bit black).
void write_data(std::FILE *in, std::FILE *out, long total, bool black, bool trace, const std::string &name)
{
	const unsigned char flip = black ? 0x00 : 0xff;
	unsigned char piece[piece_size];
	for (long left = total; left > 0;) {
		const size_t n = static_cast<size_t>(std::min<long>(left, piece_size));
		if (std::fread(piece, 1, n, in) != n) {
			if (trace)
				std::fprintf(stderr, "%ld bytes missing ", left);
			error("premature end of file '%s'", name.c_str());
		}
		left -= static_cast<long>(n);
		write_hex_line(out, piece, n, flip);
	}
}

// The read procedure takes 256 bytes a call, so its last call reaches past
// the picture.  Lines of ff fill that call exactly; left to the comment
// lines of the trailer, it would stop inside one of them and the rest of
// the line would be run as a name.
void write_padding(std::FILE *out, long total)
{
	unsigned char ones[piece_size];
	std::fill(std::begin(ones), std::end(ones), 0xff);
	for (long left = (read_size - total % read_size) % read_size; left > 0;) {
		const long n = std::min<long>(left, piece_size);
		write_hex_line(out, ones, static_cast<size_t>(n), 0);
		left -= n;
	}
}

// Encapsulated PostScript, for a picture placed in a document: the
// bounding box is the picture itself, one point a pixel, scaled down to 500
// points on the longer side (the shorter to the nearest whole point); with
// -s a 500-point square.  The image is x pixels wide, not widened to whole
// bytes: each row of its data begins on a byte of its own, as the VELT
// rows do, so the spare bits are left out.  All it defines goes with the
// restore; the importing program takes care of showpage.
void write_eps_prologue(std::FILE *out, const velt_header &h, bool square)
{
	constexpr long most = 500;
	const long longer = std::max(h.x, h.y);
	auto points = [&](long side) {
		if (square)
			return most;
		if (longer <= most)
			return side;
		return std::max(1L, (2 * side * most + longer) / (2 * longer));
	};
	std::fputs("%!PS-Adobe-3.0 EPSF-3.0\r\n"
	           "%%Creator: veltpost (fern suite)\r\n",
	           out);
	std::fprintf(out, "%%%%Title: %s\r\n", h.name.c_str());
	std::fprintf(out, "%%%%BoundingBox: 0 0 %ld %ld\r\n", points(h.x), points(h.y));
	std::fputs("%%LanguageLevel: 1\r\n"
	           "%%EndComments\r\n"
	           "save\r\n"
	           "/picstr 256 string def\r\n",
	           out);
	std::fprintf(out, "%ld %ld scale\r\n", points(h.x), points(h.y));
	std::fprintf(out, "%d %d 1 [%d 0 0 -%d 0 %d]\r\n", h.x, h.y, h.x, h.y, h.y);
	std::fputs("{ currentfile picstr readhexstring pop }\r\n"
	           "image\r\n",
	           out);
}

void write_eps_trailer(std::FILE *out)
{
	std::fputs("restore\r\n"
	           "showpage\r\n"
	           "%%EOF\r\n",
	           out);
}

void write_trailer(std::FILE *out)
{
	for (int i = 0; i < 5; i++)
		std::fputs("% ffffffffffffffffffffffffffffffffffffffff\r\n", out);
	std::fputs("showpage\r\n", out);
}

}  // namespace

void velt_to_postscript(std::FILE *in, std::FILE *out, const post_options &o)
{
	velt_header h;
	const bool usable = velt_read_header(in, o.input, h);
	const int xbytes = velt_xbytes(h.x);
	if (o.trace)
		std::fprintf(stderr, "%s x:%lld y:%d  xbytes:%d\n", h.name.c_str(), 8LL * xbytes, h.y, xbytes);
	if (!usable)
		error("don't understand contents of file '%s'", o.input.c_str());

	const long total = static_cast<long>(xbytes) * h.y;
	if (o.eps)
		write_eps_prologue(out, h, o.square);
	else
		write_prologue(out, 8 * xbytes, h.y, o.square);
	write_data(in, out, total, o.black, o.trace, o.input);
	write_padding(out, total);
	if (o.eps)
		write_eps_trailer(out);
	else
		write_trailer(out);
}

int veltpost(int argc, char **argv)
{
	const post_options o = parse_post_options(argc, argv);
	if (o.input.empty())
		error("No VELT data file specified");
	const input_file in(o.input);
	// Binary: the line ends are written as CR LF already.
	output_file file(o.output, in.get());
	velt_to_postscript(in.get(), file.get(), o);
	// A full disk may show only when the buffer goes out or the file is
	// closed; a program cut short must not end as if it were whole.
	file.finish_or_fail();
	return 0;
}

}  // namespace fern
