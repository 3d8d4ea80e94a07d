/*
 * Prints a VELT picture on a dot-matrix printer. print_velt checks the header and the offsets,
 * then print_rows packs every eight picture rows into one pass of column bytes. Each pass goes
 * through a dot_channel, which writes either to a file or, with -b, byte by byte to a
 * printer_port. At most pass_room columns are printed, starting at the x offset.
 */
#include "convert/veltdot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/report.h"
#include "formats/velt.h"
#include "platform/files.h"

namespace fern {

namespace {

constexpr int pass_room = 480;  // printer columns in one pass: 8 inches at 60 dots an inch

void usage(std::FILE *to)
{
	std::fputs("Usage:\n"
	           "\tveltdot [options] velt_file\n"
	           "Options are:\n"
	           "\t-o string\toutput file name\n"
	           "\t-b\tsend to the printer port (/dev/lp0)\n"
	           "\t-i num\tindent amount (characters)\n"
	           "\t-x num\tx offset\n"
	           "\t-y num\ty offset\n"
	           "\n",
	           to);
}

constexpr option_help options[] = {
	{"-o FILE", "write the printer stream into FILE"},
	{"-b", "send it to the printer port /dev/lp0"},
	{"-i INDENT", "INDENT blanks before every pass (0 to 32767)"},
	{"-x COLUMNS", "leave out COLUMNS columns at the left"},
	{"-y ROWS", "leave out ROWS rows at the top"},
	{"-t", "trace: echo the later arguments, show the header and rows"},
};

constexpr program_about about{
	.name = "veltdot",
	.usage = usage,
	.takes_value = "oixy",
	.synopsis = "[OPTION]... VELT_FILE",
	.purpose = "Print a VELT picture on an Epson-type dot-matrix printer.",
	.options = options,
};

// An option's number, refused above what 16 bits hold.
int read_number(const char *s, char flag, const char *what, long long least, const char *below)
{
	// option_integer reads loosely, as atoi does, so "5x" reads as 5. Only the range from least to
	// INT16_MAX is checked here.
	const long long v = option_integer(s);
	if (v < least)
		error("-%c: %s %s", flag, what, below);
	if (v > INT16_MAX)
		error("-%c: %s > %d", flag, what, INT16_MAX);
	return static_cast<int>(v);
}

}  // namespace

dot_options parse_dot_options(int argc, char **argv)
{
	dot_options o;
	auto name = [&](const char *arg) { take_input_name(o.input, arg, about); };
	auto flag = [&](char flag, const char *value) {
		switch (flag) {
		case 'o':
			take_output_name(o.output, value);
			break;
		case 'i':
			if (!value)
				error("-i: indent value missing");
			// An indent may be 0, but the x and y offsets below must be at least 1.
			o.indent = read_number(value, flag, "indent", 0, "< 0");
			break;
		case 'x':
		case 'y':
			if (!value)
				error("-%c: offset missing", flag);
			(flag == 'x' ? o.xoff : o.yoff) = read_number(value, flag, "offset", 1, "<= 0");
			break;
		case 'b':
			// -b is counted; any count above 0 sends the job to the printer port instead of a
			// file.
			o.bios++;
			break;
		default:
			refuse_flag(flag, about);
		}
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	return o;
}

void dot_channel::send(const unsigned char *p, size_t n)
{
	// Without a port, the bytes go to the file in one write. With a port, each byte goes through
	// put, and the first refusal ends the program.
	if (!port_) {
		write_or_fail(file_, p, n);
		return;
	}
	for (size_t i = 0; i < n; i++)
		if (!port_->put(p[i]))
			output_write_failure();
}

namespace {

// One pass of the print head: the indent, ESC K with the column count, the
// columns, and CR LF.
void send_pass(dot_channel &out, const std::array<unsigned char, pass_room> &pass, int n, int indent)
{
	const unsigned char blank = ' ';
	for (int i = 0; i < indent; i++)
		out.send(&blank, 1);
	// The column count is sent low byte first: 480 columns are sent as 0xE0, then 1.
	const unsigned char head[] = {0x1b, 'K', static_cast<unsigned char>(n % 256),
	                              static_cast<unsigned char>(n / 256)};
	out.send(head, sizeof head);
	out.send(pass.data(), static_cast<size_t>(n));
	const unsigned char end[] = {'\r', '\n'};
	out.send(end, sizeof end);
}

bool read_row(std::FILE *in, std::vector<unsigned char> &row)
{
	return std::fread(row.data(), 1, row.size(), in) == row.size();
}

// The job: rows y offset and on, eight to a pass, row 8k on the top pin;
// printer column j shows picture column x offset + j.
void print_rows(std::FILE *in, const velt_header &h, const dot_options &o, dot_channel &out)
{
	const int xbytes = velt_xbytes(h.x);
	std::vector<unsigned char> row;
	try {
		row.resize(static_cast<size_t>(xbytes));
	} catch (const std::bad_alloc &) {
		error("out of memory for the pixel matrix");
	}
	// Never read past the last row, even when more bytes follow.
	for (int r = 0; r < std::min(o.yoff, h.y); r++)
		if (!read_row(in, row))
			error("premature end of file '%s'", o.input.c_str());
	if (o.yoff > h.y)
		error("premature end of file '%s'", o.input.c_str());

	const unsigned char start[] = {0x1b, 'A', 8, 0x1b, '2'};
	out.send(start, sizeof start);
	std::array<unsigned char, pass_room> pass{};
	// n is the number of columns from the x offset to the right edge, capped at pass_room. For a
	// width of 1000 and an offset of 100, n = min(900, 480) = 480. print_velt has already made
	// xoff < h.x, so n is at least 1.
	const int n = std::min(h.x - o.xoff, pass_room);
	unsigned mask = 0;
	for (int r = 0; r < h.y - o.yoff; r++) {
		if (!read_row(in, row)) {
			if (o.trace)
				std::fprintf(stderr, "end at line %d (%d bytes) ", r + 1, (r + 1) * xbytes);
			error("premature end of file '%s'", o.input.c_str());
		}
		if (o.trace)
			std::fprintf(stderr, " y:%d ", r);
		// mask steps from 0x80 down to 0x01 over eight rows. When it reaches 0, the full pass is
		// sent (never before row 0) and cleared for the next one.
		if (mask == 0) {
			mask = 0x80;
			if (r != 0)
				send_pass(out, pass, n, o.indent);
			pass.fill(0);
		}
		for (int j = 0; j < n; j++) {
			const int c = o.xoff + j;
			// c >> 3 picks the row's byte and 0x80 >> (c & 7) picks its bit, with the leftmost
			// pixel in the high bit. Column 10, for example, is byte 1 with mask 0x20.
			if (row[c >> 3] & (0x80 >> (c & 7)))
				pass[j] |= mask;
		}
		mask >>= 1;
	}
	// The last pass is sent even if fewer than eight rows (or none) filled it; the pins for
	// missing rows stay 0.
	send_pass(out, pass, n, o.indent);
	const unsigned char end[] = {0x1b, '2', 0x0c};
	out.send(end, sizeof end);
}

}  // namespace

void print_velt(std::FILE *in, const dot_options &o, dot_channel &out)
{
	velt_header h;
	// The trace prints the header before usable is checked, so a header that cannot be used still
	// shows what was read.
	const bool usable = velt_read_header(in, o.input, h);
	if (o.trace)
		std::fprintf(stderr, "%s x:%d y:%d (offs %d, %d xbytes:%d)\n", h.name.c_str(), h.x, h.y, o.xoff, o.yoff,
		             velt_xbytes(h.x));
	if (!usable)
		error("don't understand contents of file '%s'", o.input.c_str());
	if (o.xoff >= h.x)
		error("-x: offset >= picture width (%d)", h.x);

	print_rows(in, h, o, out);
}

int veltdot(int argc, char **argv, const char *printer)
{
	const dot_options o = parse_dot_options(argc, argv);
	// An empty input name is refused here, so this program never reads standard input.
	if (o.input.empty())
		error("No VELT data file specified");
	const input_file in(o.input);
	if (o.bios) {
		printer_port port(printer);
		dot_channel out(port);
		print_velt(in.get(), o, out);
		return 0;
	}
	output_file file(o.output, in.get());
	dot_channel out(file.get());
	print_velt(in.get(), o, out);
	// A full disk may show only when the buffer goes out or the file is
	// closed.
	if (!file.finish())
		output_write_failure();
	return 0;
}

}  // namespace fern
