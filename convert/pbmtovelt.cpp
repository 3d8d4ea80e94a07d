/*
 * Converts a PBM image into a VELT file. parse_tovelt_options reads the command line through
 * walk_options. pbmtovelt opens the input and output files, then pbm_to_velt writes a header with
 * the image's size and copies the rows one at a time through a buffer holding one VELT row.
 */
#include "convert/pbmtovelt.h"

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
	           "\tpbmtovelt [options] [pbm_file]\n"
	           "Options are:\n"
	           "\t-o string\toutput file name\n"
	           "\n",
	           to);
}

constexpr option_help options[] = {
	{"-o FILE", "write the picture into FILE"},
	{"-t", "trace: echo the later arguments, show the image's header"},
};

constexpr program_about about{
	.name = "pbmtovelt",
	.usage = usage,
	.takes_value = "o",
	.synopsis = "[OPTION]... [PBM_FILE]",
	.purpose = "Turn a PBM image (P1 or P4) into a VELT picture.",
	.options = options,
	.notes = "With no file named, or -, the image is read from standard input.\n",
};

}  // namespace

tovelt_options parse_tovelt_options(int argc, char **argv)
{
	tovelt_options o;
	auto name = [&](const char *arg) { take_input_name(o.input, arg, about); };
	auto flag = [&](char flag, const char *value) {
		// Only -o is taken here. walk_options counts -t itself, so it never reaches this lambda,
		// and any other letter is refused with the usage text.
		if (flag != 'o')
			refuse_flag(flag, about);
		take_output_name(o.output, value);
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	return o;
}

// The VELT file is written as fernbake writes it: the header names the
// output as typed (no_file on standard output), the spare bits are 0.
void pbm_to_velt(std::FILE *in, const std::string &name, std::FILE *out, const tovelt_options &o)
{
	pbm_reader pbm(in, name);
	const int xbytes = velt_xbytes(pbm.x());
	if (o.trace)
		std::fprintf(stderr, "P%c x:%d y:%d  xbytes:%d\n", pbm.plain() ? '1' : '4', pbm.x(), pbm.y(), xbytes);

	// A failed write returns at once and leaves its error on out for the caller to find.
	if (!velt_write_header(out, o.output, pbm.x(), pbm.y()))
		return;
	std::vector<unsigned char> row(static_cast<size_t>(xbytes));
	// Only one row of xbytes bytes is held at a time, so memory does not grow with the image's
	// height.
	for (int r = 0; r < pbm.y(); r++) {
		pbm.read_row(row.data());
		if (!velt_write_rows(out, row.data(), pbm.x(), 1))
			return;
	}
}

int pbmtovelt(int argc, char **argv)
{
	const tovelt_options o = parse_tovelt_options(argc, argv);
	const input_file in(o.input);
	output_file out(o.output, in.get());
	pbm_to_velt(in.get(), in.name(), out.get(), o);
	// pbm_to_velt may have stopped at a failed write without saying so, so the output is finished
	// and checked here.
	out.finish_or_fail();
	return 0;
}

}  // namespace fern
