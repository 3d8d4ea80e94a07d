#include "fernview/fernview.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/options.h"
#include "base/report.h"
#include "engine/ifsshow.h"
#include "engine/rand15.h"
#include "fernview/display.h"
#include "fernview/explorer.h"
#include "fernview/ifsinvent.h"
#include "fernview/saveset.h"

namespace fern {

namespace {

void banner()
{
	static const char *const lines[] = {
		"",
		"/*",
		" *  fernview  --  one random iterated function system after another",
		" *",
		" *  Invents sets of contracting affine maps and draws their attractors",
		" *  by random iteration, after the theory of fractal geometry.",
		" *  fern suite, December 2026",
		" */",
		"",
		"",
	};
	std::printf("\n");
	for (const char *line : lines)
		std::printf("%-76s\n", line);
}

// fernview writes its usage text to standard output, before an error too.
void usage(std::FILE *to)
{
	std::fprintf(to, "Usage:\n\tfernview options\n\tfernview options ifs_data_file\n\n"
	                 "options are:\n"
	                 "\t-l number\tlower limit for transformation count\n"
	                 "\t-u number\tupper limit for transformation count\n"
	                 "\t-d number\tdensity scaling factor (float)\n"
	                 "\t-n\t\tshow number of currently active transformations\n"
	                 "\nwhen running: space bar gives another ifs.\n"
	                 "when running: s key saves the ifs shown as fernview-NNN.ifs.\n"
	                 "when running: x key explores the ifs shown.\n"
	                 "\nexploring: wheel, + - 0 f zoom, drag or arrows pan, right drag zooms to a box,\n"
	                 "e edits the maps, s saves, q quits (see man fernview).\n"
	                 "\n");
}

constexpr option_help options[] = {
	{"-l LOWER", "the fewest maps in a set, 2 to 50 (default 2)"},
	{"-u UPPER", "the most maps in a set, 2 to 50 (default 8)"},
	{"-d FACTOR", "about 2000 x FACTOR points a picture (default 1)"},
	{"-n", "show the number of maps in use"},
	{"-i", "intensity: each point a step brighter, up to one step per -i"},
	{"-t", "trace: echo the later arguments, show the maps tried"},
};

constexpr program_about about{
	.name = "fernview",
	.usage = usage,
	.takes_value = "lud",
	.synopsis = "[OPTION]...\n[-t] IFS_DATA_FILE",
	.purpose = "Show one random iterated function system after another, or explore one.",
	.options = options,
	.notes = "Keys: space, the next set; s, save it as fernview-NNN.ifs; x, explore it;\n"
		 "any other key ends.  Exploring: wheel, + - 0 f zoom; drag or arrows pan;\n"
		 "right drag zooms to a box; e edits the maps; s saves; q ends.\n",
};

// A limit read as atoi reads it; which is "low" or "upper".
int read_limit(const char *s, const char *which)
{
	const int n = static_cast<int>(std::clamp<long long>(option_integer(s), INT_MIN, INT_MAX));
	if (n < 2)
		error("%s limit %d is too low", which, n);
	// The map store has room for no more.
	if (n > ifs_store::max_maps)
		error("%s limit %d is too high", which, n);
	return n;
}

double read_factor(const char *s)
{
	const double f = option_real(s);
	if (!(f > 0))
		error("density %g is too low", f);
	// A picture's points are counted in 32 bits.
	if (!(2000.0 * f < 2147483648.0))
		error("density %g is too high", f);
	return f;
}

// Saves the set for every s at the head of the keys, and hands it to
// `explore` for every x; tells whether another key waits after them.
// Neither ends a picture: drawing goes on.  When the explorer's window was
// closed, the program ends as if the screen's had been.
bool take_saves(screen &s, const ifs_set &set, const explore_hook &explore)
{
	for (int k; (k = s.peek_key()) == 's' || k == 'x';) {
		s.read_key();
		if (k == 's')
			saveset(s, set);
		else if (explore && explore(set))
			s.press(key_closed);
	}
	return s.peek_key() >= 0;
}

// The set of the screen as the explorer takes it: as s would save it.
bool explore_shown(screen &s, show_context &ctx, video &v, const ifs_set &shown)
{
	ifs_store store;
	ifs_set set = store.set;
	const int n = maps_in_use(shown);
	std::copy(shown.maps, shown.maps + n, store.maps.begin());
	std::copy(shown.colours, shown.colours + std::min<int>(shown.n_colours, 16), store.colours.begin());
	set.size = static_cast<int16_t>(n);
	set.imm = set.imm_file = shown.imm;
	set.density = saved_density(shown);
	std::copy(shown.area, shown.area + 4, set.area);
	// One window at a time: the screen's comes back as it was.
	grstop(s);
	const explore_end end = explore(v, set, {"random set", "", {}});
	grstart(s, ctx, v);
	return end == explore_end::closed;
}

// The data file named on the command line, if any, found as the options are
// walked but without a word of output: the first argument that is neither
// an option nor an option's value.
const char *data_file(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		if (argv[i][0] != '-')
			return argv[i];
		for (const char *p = argv[i] + 1; *p; p++)
			if (std::strchr("lud", *p) && i + 1 < argc)
				i++;
	}
	return nullptr;
}

}  // namespace

view_options parse_view_options(int argc, char **argv)
{
	view_options o;
	// One data file; any other argument is a mistake.
	auto name = [&o](const char *arg) {
		if (!o.file.empty()) {
			usage(stdout);
			error("don't understand argument '%s'", arg);
		}
		o.file = arg;
	};
	auto flag = [&o](char letter, const char *value) {
		switch (letter) {
		case 'l':
			if (!value)
				error("-l: lower limit for transformation count missing");
			o.lower = read_limit(value, "low");
			o.upper = std::max(o.upper, o.lower);
			break;
		case 'u':
			if (!value)
				error("-u: upper limit for transformation count missing");
			o.upper = read_limit(value, "upper");
			o.lower = std::min(o.lower, o.upper);
			break;
		case 'd':
			if (!value)
				error("-d: density factor missing");
			o.factor = read_factor(value);
			break;
		case 'n':
			o.show_count++;
			break;
		case 'i':
			o.imm++;
			break;
		default:
			refuse_flag(letter, about, stdout);
		}
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	return o;
}

void picture_loop(ifs_set &set, const view_options &o, screen &s, show_context &ctx, const explore_hook &explore)
{
	auto stop = [&] { return s.stop_requested() && take_saves(s, set, explore); };
	auto plot = [&s](int16_t x, int16_t y, int16_t c) { s.put_pixel(x, y, c); };
	auto level = [&s](int16_t x, int16_t y) { return s.read_pixel(x, y); };
	for (;;) {
		const int n = ifsinvent(set, o.lower, o.upper, o.trace, ctx.seed);
		if (o.trace)
			s.pause(5);
		set.colours[0] = {0, 0, 0};
		s.clear();
		usepalette(s, set);
		// Each count is drawn over the pictures before it.
		for (int count = o.lower; count <= n; count++) {
			if (o.show_count)
				showcount(s, count, set.max_colour);
			// About 2000 * factor points, whatever the screen's size.
			set.density = static_cast<int32_t>(2000.0 * o.factor) / ((ctx.x_max + 1.0) * (ctx.y_max + 1.0));
			set.size = static_cast<int16_t>(count);
			ifsshow(set, ctx, stop, 1, plot, level);
			if (s.key_waiting() && take_saves(s, set, explore) && s.read_key() != ' ')
				return;
		}
		if (s.key_waiting() && take_saves(s, set, explore) && s.read_key() != ' ')
			return;
	}
}

int fernview(int argc, char **argv)
{
	// Answered at once: no banner, no pause, no window.
	if (answer_help_or_version(argc, argv, about))
		return 0;

	// The video starts once for all the windows to come, and ends after the
	// last has gone, however the program ends.
	video v;

	// With a data file, the explorer: every mistake is told before a window
	// opens.
	if (data_file(argc, argv)) {
		try {
			const view_options o = parse_view_options(argc, argv);
			explore_file(v, o.file, o.trace);
		} catch (const fatal_error &e) {
			report_error(e);
			return 2;
		}
		return 0;
	}

	screen s;
	try {
		banner();
		s.pause(1);

		view_store store;
		show_context ctx;
		srand15(ctx.seed, static_cast<uint16_t>(std::time(nullptr)));
		grstart(s, ctx, v);
		const view_options o = parse_view_options(argc, argv);
		store.set.imm = static_cast<int16_t>(o.imm);
		picture_loop(store.set, o, s, ctx,
		             [&s, &ctx, &v](const ifs_set &shown) { return explore_shown(s, ctx, v, shown); });
	} catch (const fatal_error &e) {
		// The message is read with the window still up.
		report_error(e);
		s.pause(5);
		grstop(s);
		return 2;
	}
	grstop(s);
	return 0;
}

}  // namespace fern
