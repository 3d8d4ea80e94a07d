#include "fernbake/fernbake.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sched.h>

#include "base/options.h"
#include "base/report.h"
#include "engine/fixed.h"
#include "engine/ifs.h"
#include "engine/ifsshare.h"
#include "fernbake/progress.h"
#include "formats/ifsread.h"
#include "formats/velt.h"
#include "picture/layers.h"
#include "picture/pixel_matrix.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace fern {

namespace {

constexpr int default_size = 512;

void usage()
{
	std::fprintf(stderr,
	             "Usage:\n"
	             "\tfernbake [options] ifs_data_file\n"
	             "Options are:\n"
	             "\t-o str\toutput file name (default standard output)\n"
	             "\t-x num\tx size (default %d)\n"
	             "\t-y num\ty size (default %d)\n"
	             "\t-s num\tx and y size (shorthand for square output)\n"
	             "\t-r num\trelative density (multiplier for the file value)\n"
	             "\t-i\tdon't reduce the density if im mode (1/im_levels)\n"
	             "\t-q\tquiet mode, don't stop at keyboard input\n"
	             "\n",
	             default_size, default_size);
}

int read_size(const char *s, char flag)
{
	const long long v = option_integer(s);
	if (v <= 0)
		error("-%c: size <= 0", flag);
	if (v > velt_max_side)
		error("-%c: size > %d", flag, velt_max_side);
	return static_cast<int>(v);
}

double read_factor(const char *s)
{
	const double v = option_real(s);
	if (v <= 0)
		error("-r: factor <= 0");
	if (!std::isfinite(v))
		error("-r: factor not finite");
	return v;
}

// The threads to draw with: FERN_THREADS, else every CPU this process may
// run on.
int thread_count()
{
	constexpr long most = 1024;
	if (const char *v = std::getenv("FERN_THREADS"); v && *v) {
		char *end;
		const long n = std::strtol(v, &end, 10);
		if (*end || n < 1 || n > most)
			error("FERN_THREADS: '%s' is not a number of threads from 1 to %ld", v, most);
		return static_cast<int>(n);
	}
	cpu_set_t cpus;
	if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
		return 1;
	return CPU_COUNT(&cpus) > 0 ? CPU_COUNT(&cpus) : 1;
}

}  // namespace

bake_options parse_bake_options(int argc, char **argv)
{
	bake_options o;
	auto name = [&](const char *arg) { take_input_name(o.input, arg, usage); };
	auto flag = [&](char flag, const char *value) {
		switch (flag) {
		case 'o':
			take_output_name(o.output, value);
			break;
		case 'x':
		case 'y':
		case 's': {
			if (!value)
				error("-%c: size missing", flag);
			const int size = read_size(value, flag);
			if (flag != 'y')
				o.x = size;
			if (flag != 'x')
				o.y = size;
			break;
		}
		case 'r':
			if (!value)
				error("-r: value missing");
			o.factor = read_factor(value);
			break;
		case 'i':
			o.reduce = false;
			break;
		case 'q':
			o.quiet++;
			break;
		default:
			usage();
			error("don't understand flag '-%c'", flag);
		}
	};
	walk_options(argc, argv, "oxysr", o.trace, name, flag);
	return o;
}

int fernbake(int argc, char **argv)
{
	ifs_store store;
	ifs_set &set = store.set;

	const bake_options o = parse_bake_options(argc, argv);
	const int threads = thread_count();
	if (o.input.empty())
		error("No IFS data file specified");
	std::FILE *data = open_for_reading(o.input.c_str());
	if (!data)
		error("Can't open input file '%s'", o.input.c_str());
	auto in = std::make_unique<text_file>(data);
	output_file out(o.output, data);
	ifsread(*in, set, o.trace);
	in.reset();
	if (o.trace)
		std::printf("(imeasm:%d)\n", set.imm);

	// The rendering run.
	pixel_matrix matrix(o.x, o.y);
	// Unless quiet, a key stops the run: from here on the terminal hands
	// keys over one at a time, unechoed, until the drawing is done.
	std::optional<console_keys> keys;
	if (!o.quiet)
		keys.emplace();
	show_context ctx;
	ctx.x_max = static_cast<int16_t>(o.x - 1);
	ctx.y_max = static_cast<int16_t>(o.y - 1);
	if (!o.quiet)
		std::fprintf(stderr, "\n");
	set.density *= o.factor;
	if (set.imm > 1 && o.reduce) {
		set.density /= set.imm;
		if (!o.quiet)
			std::fprintf(stderr, "(Density multiplied by 1/%d for im mode.)\n", set.imm);
	}
	const int64_t iterations = saturate_cast<int64_t>(o.x * set.density * o.y);
	if (!o.quiet) {
		std::fprintf(stderr, "Density is %g giving %.1e iterations.\n", set.density,
		             static_cast<double>(iterations));
		std::fprintf(stderr, "\n (hit any key to stop and write the output file)\n\n");
	}
	const int64_t plots_per_mark = iterations / 50;
	if (!o.quiet)
		std::fprintf(stderr, "        20%%       40%%       60%%       80%%       100%%\n"
		                     "    .    |    .    |    .    |    .    |    .    |\n");

	// Drawn on `threads` threads where that gives the same picture.  The
	// engine hands over the plotted points batch by batch for the marks,
	// and asks the stop test once a batch; the workers of a shared run
	// learn of a key through this thread, which asks the terminal about
	// every millisecond.
	if (keys) {
		matrix_share share(matrix, threads, progress_marks(plots_per_mark),
		                   [&keys] { return keys->key_waiting(); });
		ifsshow(set, ctx, key_stop(*keys), 0, plot_pixel(matrix), read_pixel(matrix), share);
		if (keys->key_waiting())
			keys->read_key();
		keys.reset();
		std::fprintf(stderr, "\n");
	} else {
		matrix_share share(
			matrix, threads, [](int64_t) {}, [] { return false; });
		ifsshow(set, ctx, never_stop{}, 0, plot_pixel(matrix), read_pixel(matrix), share);
	}

	// A full disk may show only at the close, a directory removed meanwhile
	// only when the file is put in place.
	if (!write_pixel_matrix(out.get(), matrix, o.output) || !out.finish()) {
		if (o.output.empty())
			error("could not write to standard output");
		error("could not write to file '%s'", o.output.c_str());
	}
	return 0;
}

}  // namespace fern
