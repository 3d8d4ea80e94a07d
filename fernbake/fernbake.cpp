#include "fernbake/fernbake.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/report.h"
#include "engine/fit.h"
#include "engine/fixed.h"
#include "engine/ifs.h"
#include "engine/ifsshare.h"
#include "fernbake/density.h"
#include "fernbake/output.h"
#include "fernbake/progress.h"
#include "formats/datafile.h"
#include "formats/velt.h"
#include "picture/blank.h"
#include "picture/colours.h"
#include "picture/layers.h"
#include "picture/pixel_matrix.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace fern {

namespace {

constexpr int default_size = 512;

void usage(std::FILE *to)
{
	std::fprintf(to,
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

// Every letter, in the order of the manual page.
constexpr option_help options[] = {
	{"-o FILE", "write into FILE, in the format its extension names"},
	{"-g", "a grey picture of the density of the points"},
	{"-c", "a colour picture of the density, in the colours of the maps"},
	{"-a SAMPLES", "with -g or -c, draw SAMPLES x SAMPLES points a pixel (1 to 8)"},
	{"-G GAMMA", "the gamma of the grey and colour tones, above 0 (default 2.2)"},
	{"-f", "fit the area to the attractor instead of the file's area"},
	{"-x WIDTH", "the picture's width in pixels (default 512)"},
	{"-y HEIGHT", "the picture's height in pixels (default 512)"},
	{"-s SIZE", "a square picture, SIZE pixels wide and high"},
	{"-r FACTOR", "multiply the data file's density by FACTOR"},
	{"-i", "don't divide an intensity-mode file's density by its levels"},
	{"-q", "quiet: no progress on standard error, and no key stops the run"},
	{"-t", "trace: echo the later arguments, list the data file as read"},
};

constexpr program_about about{
	.name = "fernbake",
	.usage = usage,
	.takes_value = "oxysraG",
	.synopsis = "[OPTION]... IFS_DATA_FILE",
	.purpose = "Draw an iterated function system into a one-bit, grey or colour picture.",
	.options = options,
	.notes = "Unless -q, a key stops the run and the picture drawn so far is written.\n"
		 "FERN_THREADS and FERN_MEMORY limit the threads and the memory it takes.\n",
};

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

double read_gamma(const char *s)
{
	const double v = strict_real(s, "-G");
	if (!(v > 0) || !std::isfinite(v))
		error("-G: gamma must be a number above 0");
	return v;
}

int read_samples(const char *s)
{
	const long long v = strict_integer(s, "-a");
	if (v < 1 || v > 8)
		error("-a: samples must be 1 to 8");
	return static_cast<int>(v);
}

// The bytes the counts of a density picture `x` pixels wide may take:
// FERN_MEMORY (a size as byte_size reads it), else what the machine has
// free, less what writing the picture takes and some room for everything
// else.
size_t memory_budget(int x)
{
	if (const char *v = std::getenv("FERN_MEMORY"); v && *v) {
		const std::optional<uint64_t> n = byte_size(v);
		if (!n)
			error("FERN_MEMORY: '%s' is not a size (bytes, or a number with K, M, G or T)", v);
		return static_cast<size_t>(std::min<uint64_t>(*n, SIZE_MAX));
	}
	const size_t room = size_t{64} << 20, writing = writing_room(x);
	size_t free = available_memory();
	free = free > writing ? free - writing : 0;
	return free > 2 * room ? free - room : free / 2;
}

// The area from the attractor (-f), and the picture's size from its shape:
// -x and -y keep both sizes and widen the area to their shape; one of them
// sets that side and the shape the other; otherwise the longer side is the
// -s size, or the default.
void fit_picture(ifs_set &set, bake_options &o)
{
	double a[4];
	if (!fit_area(set, 0.03, a))
		error("-f: the points of the set grow without bound");
	const double w = a[1], h = a[3];
	auto side = [](double v) {
		if (!(v <= velt_max_side))
			error("-f: size > %d", velt_max_side);
		return std::max(1, static_cast<int>(std::lround(v)));
	};
	if (o.sized_x && o.sized_y) {
		// Pixels stay square: the area grows along the short way.
		const double s = std::min((o.x - 1) / w, (o.y - 1) / h);
		if (s > 0) {
			const double cx = a[0] + w / 2, cy = a[2] + h / 2;
			a[1] = o.x > 1 ? (o.x - 1) / s : w;
			a[3] = o.y > 1 ? (o.y - 1) / s : h;
			a[0] = cx - a[1] / 2;
			a[2] = cy - a[3] / 2;
		}
	} else if (o.sized_x) {
		o.y = side(1 + (o.x - 1) * h / w);
	} else if (o.sized_y) {
		o.x = side(1 + (o.y - 1) * w / h);
	} else if (w >= h) {
		o.y = side(1 + (o.x - 1) * h / w);
	} else {
		o.x = side(1 + (o.y - 1) * w / h);
	}
	for (int i = 0; i < 4; i++)
		set.area[i] = a[i];
	if (o.trace)
		std::printf("fit: area %.17g %.17g %.17g %.17g, %d x %d\n", a[0], a[1], a[2], a[3], o.x, o.y);
}

// The threads to draw with: FERN_THREADS, or every CPU this process may run
// on, but never more than those CPUs.  A thread beyond them would only take
// turns with the others, and the one drawing the points a key stop keeps
// would then draw the slower.
int thread_count()
{
	constexpr long most = 1024;
	const int cpus = usable_cpus();
	if (const char *v = std::getenv("FERN_THREADS"); v && *v) {
		const std::optional<long long> n = whole_number(v);
		if (!n || *n < 1 || *n > most)
			error("FERN_THREADS: '%s' is not a number of threads from 1 to %ld", v, most);
		return static_cast<int>(std::min<long long>(*n, cpus));
	}
	return cpus;
}

// A number as the option readers take it back: the shortest form that
// reads as the same double.
std::string number(double v)
{
	char buf[32];
	const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
	return std::string(buf, end);
}

// The options that shape a picture of kind `kind`, as a command line takes
// them again: the size as asked, before -f fits it (-s sets both sides and
// forgets an -x or -y before it, so it comes first).
std::string picture_options(const bake_options &o, picture_kind kind)
{
	std::string s = kind == picture_kind::grey ? "-g" : kind == picture_kind::colour ? "-c" : "";
	auto add = [&s](const std::string &word) { s += (s.empty() ? "" : " ") + word; };
	if (kind != picture_kind::bits) {
		if (o.samples != 1)
			add("-a " + std::to_string(o.samples));
		add("-G " + number(o.gamma));
	}
	if (o.fit)
		add("-f");
	if (o.sized_x && o.sized_y)
		add("-x " + std::to_string(o.x) + " -y " + std::to_string(o.y));
	else if (o.sized_x)
		add("-s " + std::to_string(o.y) + " -x " + std::to_string(o.x));
	else if (o.sized_y)
		add("-s " + std::to_string(o.x) + " -y " + std::to_string(o.y));
	else
		add("-s " + std::to_string(o.x));
	if (o.factor != 1)
		add("-r " + number(o.factor));
	if (!o.reduce)
		add("-i");
	return s;
}

// What a PNG picture carries to be drawn again: the data file as read, and
// the options.  A text chunk ends at a zero byte, so a data file that holds
// one stays out.
std::vector<png_note> recipe(const std::string &data_text, const std::string &options)
{
	std::vector<png_note> notes;
	if (data_text.find('\0') == std::string::npos)
		notes.push_back({png_data_keyword, data_text});
	else
		warning("the data file holds a zero byte: the picture doesn't carry it");
	notes.push_back({png_options_keyword, options});
	return notes;
}

}  // namespace

bake_options parse_bake_options(int argc, char **argv)
{
	bake_options o;
	auto name = [&](const char *arg) { take_input_name(o.input, arg, about); };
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
			o.sized_x = flag == 'x' || (o.sized_x && flag == 'y');
			o.sized_y = flag == 'y' || (o.sized_y && flag == 'x');
			break;
		}
		case 'g':
			o.kind = picture_kind::grey;
			break;
		case 'c':
			o.kind = picture_kind::colour;
			break;
		case 'a':
			if (!value)
				error("-a: samples missing");
			o.samples = read_samples(value);
			break;
		case 'G':
			if (!value)
				error("-G: gamma missing");
			o.gamma = read_gamma(value);
			break;
		case 'f':
			o.fit = true;
			break;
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
			refuse_flag(flag, about);
		}
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	return o;
}

int fernbake(int argc, char **argv)
{
	ifs_store store;
	ifs_set &set = store.set;

	bake_options o = parse_bake_options(argc, argv);
	const int threads = thread_count();
	if (o.input.empty())
		error("No IFS data file specified");
	const picture_choice choice = choose_picture(o.kind, o.output);
	const std::string options_used = picture_options(o, choice.kind);
	std::unique_ptr<std::FILE, int (*)(std::FILE *)> data(open_for_reading(o.input.c_str()), std::fclose);
	if (!data)
		error("Can't open input file '%s'", o.input.c_str());
	output_file out(o.output, data.get());
	std::string data_text;
	read_data_file(data.release(), o.input, set, o.trace, &data_text);
	if (o.trace)
		std::printf("(imeasm:%d)\n", set.imm);
	const std::vector<png_note> notes =
		choice.format == file_format::png ? recipe(data_text, options_used) : std::vector<png_note>{};

	const bool density = choice.kind != picture_kind::bits;
	if (o.samples > 1 && !density)
		error("-a: samples are for grey and colour pictures (-g, -c)");
	if (o.fit)
		fit_picture(set, o);
	check_picture_size(choice, o.x, o.y);
	// The picture is drawn on a grid of n x n samples a pixel.
	const int n = density ? o.samples : 1;
	if (o.x * n > velt_max_side || o.y * n > velt_max_side)
		error("-a: %d samples a pixel make more than %d across or down", n, velt_max_side);
	density_job job{o.x, o.y, n, choice.kind == picture_kind::colour, o.gamma, {}};
	if (density)
		job.palette = colour_points(set);

	// The rendering run.
	std::optional<pixel_matrix> matrix;
	if (!density)
		matrix.emplace(o.x, o.y);
	// Unless quiet, a key stops the run: from here on the terminal hands
	// keys over one at a time, unechoed, until the drawing is done.
	std::optional<console_keys> keys;
	if (!o.quiet)
		keys.emplace();
	show_context ctx;
	ctx.x_max = static_cast<int16_t>(o.x * n - 1);
	ctx.y_max = static_cast<int16_t>(o.y * n - 1);
	if (!o.quiet)
		std::fprintf(stderr, "\n");
	set.density *= o.factor;
	if (set.imm > 1 && o.reduce) {
		set.density /= set.imm;
		if (!o.quiet)
			std::fprintf(stderr, "(Density multiplied by 1/%d for im mode.)\n", set.imm);
	}
	const int64_t iterations = saturate_cast<int64_t>((ctx.x_max + 1.0) * set.density * (ctx.y_max + 1.0));
	strip_plan strips{threads, ctx.y_max + 1, 1};
	if (density) {
		const size_t row_bytes = sample_bytes(job.colour, set.imm) * static_cast<size_t>(ctx.x_max + 1);
		strips = plan_strips(row_bytes, ctx.y_max + 1, n, threads, memory_budget(o.x));
		if (strips.workers == 0)
			error("out of memory for the picture");
	}
	if (!o.quiet) {
		std::fprintf(stderr, "Density is %g giving %.1e iterations.\n", set.density,
		             static_cast<double>(iterations));
		if (strips.strips > 1)
			std::fprintf(stderr, "(Drawn in %d strips, each from all the points.)\n", strips.strips);
		std::fprintf(stderr, "\n (hit any key to stop and write the output file)\n\n");
	}
	// The marks cover every strip; quiet, there are none.
	const int64_t per_mark = iterations / 50;
	progress_marks marks(o.quiet                                ? INT64_MAX
	                     : per_mark > INT64_MAX / strips.strips ? INT64_MAX
	                                                            : per_mark * strips.strips);
	if (!o.quiet)
		std::fprintf(stderr, "        20%%       40%%       60%%       80%%       100%%\n"
		                     "    .    |    .    |    .    |    .    |    .    |\n");

	picture_out picture(out.get(), choice, o.output, o.x, o.y, notes);
	// A WebP picture takes its room here, whole: without it, fail before the
	// drawing rather than after.
	if (!picture.ok())
		out.write_failed(picture.why());
	// Drawn on `threads` threads where that gives the same picture.  The
	// engine hands over the plotted points batch by batch for the marks,
	// and asks the stop test once a batch; the workers of a shared run
	// learn of a key through this thread, which asks the terminal about
	// every millisecond.
	bool empty = false;
	if (density) {
		draw_density(set, ctx, job, strips, keys ? &*keys : nullptr, marks, picture, empty);
	} else if (keys) {
		matrix_share share(*matrix, threads, std::ref(marks), [&keys] { return keys->key_waiting(); });
		ifsshow(set, ctx, key_stop(*keys), 0, plot_pixel(*matrix), read_pixel(*matrix), share);
	} else {
		matrix_share share(
			*matrix, threads, [](int64_t) {}, [] { return false; });
		ifsshow(set, ctx, never_stop{}, 0, plot_pixel(*matrix), read_pixel(*matrix), share);
	}
	if (keys) {
		if (keys->key_waiting())
			keys->read_key();
		keys.reset();
		std::fprintf(stderr, "\n");
	}
	if (matrix)
		for (int r = 0; r < matrix->y; r++)
			picture.row(&matrix->bytes[static_cast<size_t>(r) * static_cast<size_t>(matrix->xbytes)]);

	// A full disk may show only at the close, a directory removed meanwhile
	// only when the file is put in place.
	if (!picture.finish() || !out.finish())
		out.write_failed(picture.why());
	// A set whose maps all erase (colour 0), an area that misses the
	// attractor, a density too low for a point: all end in a blank picture,
	// which is worth a word.
	if (matrix ? is_blank(matrix->bytes) : empty)
		warning("the picture is empty");
	return 0;
}

}  // namespace fern
