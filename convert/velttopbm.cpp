/*
 * Converts a VELT picture to PBM. parse_topbm_options builds the options from the command line,
 * velttopbm opens the input and output streams, and velt_to_pbm checks the header before copying
 * the rows one at a time to a pbm_writer. A fault in the input ends through error(). A failed
 * write only stops the copy, and finish_or_fail reports it later.
 */
#include "convert/velttopbm.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/report.h"
#include "formats/pbm.h"
#include "formats/velt.h"
#include "platform/files.h"

namespace fern {

namespace {

void usage(std::FILE *to)
{
	std::fputs("Usage:\n"
	           "\tvelttopbm [options] [velt_file]\n"
	           "Options are:\n"
	           "\t-o string\toutput file name\n"
	           "\t-p\t\tplain PBM (P1) instead of raw (P4)\n"
	           "\n",
	           to);
}

constexpr option_help options[] = {
	{"-p", "plain PBM (P1) instead of raw (P4)"},
	{"-o FILE", "write the image into FILE"},
	{"-t", "trace: echo the later arguments, show the picture's header"},
};

constexpr program_about about{
	.name = "velttopbm",
	.usage = usage,
	.takes_value = "o",
	.synopsis = "[OPTION]... [VELT_FILE]",
	.purpose = "Turn a VELT picture into a PBM image.",
	.options = options,
	.notes = "With no file named, or -, the picture is read from standard input.\n",
};

}  // namespace

topbm_options parse_topbm_options(int argc, char **argv)
{
	topbm_options o;
	auto name = [&](const char *arg) { take_input_name(o.input, arg, about); };
	auto flag = [&](char flag, const char *value) {
		switch (flag) {
		case 'o':
			take_output_name(o.output, value);
			break;
		case 'p':
			// Counted, so a repeated -p still means plain output.
			o.plain++;
			break;
		default:
			refuse_flag(flag, about);
		}
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	return o;
}

namespace {

// The VELT header, refused unless it gives a name and two sizes from 1 to
// 32767.  A size read as 0 can't be told from a size missing.
velt_header read_header(std::FILE *in, const std::string &name, bool trace)
{
	velt_header h;
	const bool usable = velt_read_header(in, name, h);
	if (trace)
		std::fprintf(stderr, "%s x:%d y:%d  xbytes:%d\n", h.name.c_str(), h.x, h.y, velt_xbytes(h.x));
	if (usable)
		return h;
	// Both sizes at 0 means none were read, so the file is not VELT at all. Otherwise one size is
	// out of range, as in 5 x 0.
	if (h.x == 0 && h.y == 0)
		error("'%s' is not a VELT file", name.c_str());
	error("picture size %d x %d out of range (1 to %d) in file '%s'", h.x, h.y, velt_max_side, name.c_str());
}

}  // namespace

void velt_to_pbm(std::FILE *in, const std::string &name, std::FILE *out, const topbm_options &o)
{
	const velt_header h = read_header(in, name, o.trace);
	pbm_writer pbm(out, o.plain, h.x);
	if (!pbm.header(h.name, h.y))
		return;
	// One VELT row is velt_xbytes(h.x) bytes, and each fread takes exactly one row.
	std::vector<unsigned char> row(static_cast<size_t>(velt_xbytes(h.x)));
	for (int r = 0; r < h.y; r++) {
		if (std::fread(row.data(), 1, row.size(), in) != row.size())
			error("premature end of file '%s' after %d of %d rows", name.c_str(), r, h.y);
		// False means a write failed. The mark stays on out, and the remaining rows are not read.
		if (!pbm.row(row.data()))
			return;
	}
}

int velttopbm(int argc, char **argv)
{
	const topbm_options o = parse_topbm_options(argc, argv);
	const input_file in(o.input);
	output_file out(o.output, in.get());
	velt_to_pbm(in.get(), in.name(), out.get(), o);
	// Reports any write failure that velt_to_pbm left on out.
	out.finish_or_fail();
	return 0;
}

}  // namespace fern
