/*
 * Writes numbered random sets, and optionally variants of each, into a directory as data files.
 * The command line is parsed into seed_options, and the thread count comes from FERN_THREADS or
 * the usable CPUs. Threads then take set numbers one at a time from a shared counter. Each
 * number's set comes from seed_set and is written at once, then each variant comes from
 * seed_variant using that set. Workers report into one run_failure under its lock; after all
 * threads join, fernseed reports a fatal error first, then any sets or variants that no try
 * passed.
 */
#include "fernseed/fernseed.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/options.h"
#include "base/report.h"
#include "engine/ifs.h"
#include "engine/invent.h"
#include "formats/ifswrite.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace fern {

namespace {

// Used only when -u is not given, chosen by the method once all options are read.
constexpr int default_upper_sigma = 4, default_upper_view = 8;
// Bounds -n, and first + count may not pass it. For example, -F 999999999999 -n 1 is allowed, but
// -n 2 is not.
constexpr uint64_t most_numbers = 1000000000000;  // sets numbered below this
// Keeps a variant number within the three digits of %03d in seed_file_name.
constexpr int most_variants = 999;

// The lines of --help, one for each option; -t is the only one without a value.
constexpr option_help options[] = {
	{"-n COUNT", "the number of sets to write"},
	{"-o DIR", "the directory to write them in (made if missing)"},
	{"-m METHOD", "sigma (the default) or view, fernview's generator"},
	{"-l FEWEST", "the fewest maps in a set (default 2)"},
	{"-u MOST", "the most maps in a set (default 4, with -m view 8)"},
	{"-v VARIANTS", "variations of each set to write too (default 0)"},
	{"-s SIZE", "the side of the test picture in pixels (default 256)"},
	{"-f SHARE", "the least share of its pixels a set fills (default 0.2)"},
	{"-w SHARE", "the least share of its area it spans (default 0.25)"},
	{"-S, --seed SEED", "the seed (default 0)"},
	{"-F, --first K", "the number of the first set (default 0)"},
	{"-t", "trace: echo the later arguments"},
};

// Declared ahead because `about` refers to it.
void usage(std::FILE *to);

constexpr long_option long_names[] = {{"seed", 'S'}, {"first", 'F'}, {nullptr, 0}};
// takes_value lists every letter but t; the flag lambda uses it to demand a value.
constexpr program_about about{
	.name = "fernseed",
	.usage = usage,
	.takes_value = "nomluvsfwSF",
	.synopsis = "[OPTION]... -n COUNT -o DIR",
	.purpose = "Write data files of random sets that pass a quality test.",
	.options = options,
	.long_names = long_names,
};

// What a wrong letter prints, short as the other programs' usage texts;
// --help tells the whole.
void usage(std::FILE *to)
{
	std::fprintf(to, "Usage:\n"
	                 "\tfernseed [options] -n count -o directory\n"
	                 "Options are: -n -o -m -l -u -v -s -f -w -S (--seed) -F (--first) -t\n"
	                 "\n");
}

// Parses through strict_integer with "-x" as the option's name, then checks the inclusive range.
// For example, -l 1 fails because its lo is 2.
long long read_integer(const char *s, char flag, long long lo, long long hi, const char *what)
{
	const std::string option = std::string("-") + flag;
	const long long v = strict_integer(s, option.c_str());
	if (v < lo || v > hi)
		error("-%c: %s must be %lld to %lld", flag, what, lo, hi);
	return v;
}

double read_share(const char *s, char flag, const char *what)
{
	const std::string option = std::string("-") + flag;
	const double v = strict_real(s, option.c_str());
	// Written negated so that a NaN, which fails every comparison, is refused too.
	if (!(v >= 0 && v <= 1))
		error("-%c: %s must be 0 to 1", flag, what);
	return v;
}

invent_method read_method(const char *s)
{
	// The match is exact and case-sensitive; anything else ends through error().
	if (std::strcmp(s, "sigma") == 0)
		return invent_method::sigma;
	if (std::strcmp(s, "view") == 0)
		return invent_method::view;
	error("-m: method must be sigma or view, not '%s'", s);
}

// Any value other than view is named sigma.
const char *method_name(invent_method m) { return m == invent_method::view ? "view" : "sigma"; }

// The threads to work with: FERN_THREADS, or every CPU this process may run
// on.  The files are the same for any number.
int thread_count()
{
	constexpr long most = 1024;
	// A variable that is set but empty counts as unset.
	if (const char *v = std::getenv("FERN_THREADS"); v && *v) {
		char *end;
		const long n = std::strtol(v, &end, 10);
		// `*end` refuses trailing characters, so "4x" fails, as does "0" or "2000".
		if (*end || n < 1 || n > most)
			error("FERN_THREADS: '%s' is not a number of threads from 1 to %ld", v, most);
		return static_cast<int>(n);
	}
	return usable_cpus();
}

// The shortest form of v that reads back as v.
std::string exact(double v)
{
	char buf[40];
	// Stops at the fewest digits that read back equal. 0.2 stops at 6 digits as "0.2". Seventeen
	// significant digits always round-trip a double.
	for (int digits = 6; digits <= 17; digits++) {
		std::snprintf(buf, sizeof buf, "%.*g", digits, v);
		if (std::strtod(buf, nullptr) == v)
			break;
	}
	return buf;
}

// What the workers found that ends the run: the lowest number that failed,
// so that the message is the same for any number of threads.
struct run_failure {
	std::mutex lock;
	// UINT64_MAX until any worker fails.
	uint64_t number = UINT64_MAX;
	std::string message;
	uint64_t unfound = 0;  // sets or variants that no try passed
	uint64_t first_unfound = UINT64_MAX;
	// Read by workers without the lock to stop taking new numbers.
	std::atomic<bool> fatal{false};

	// Only the lowest number's message is kept, but any failure sets fatal.
	void fail(uint64_t n, const std::string &why)
	{
		const std::lock_guard hold(lock);
		if (n < number) {
			number = n;
			message = why;
		}
		fatal = true;
	}
	// Counts each missing set and each missing variant. The lowest number is kept for the message.
	void not_found(uint64_t n)
	{
		const std::lock_guard hold(lock);
		unfound++;
		first_unfound = std::min(first_unfound, n);
	}
};

// Set `number` and its variants, each written as soon as it passed.
void make_number(const seed_options &o, uint64_t number, run_failure &failure)
{
	// Both stores are reused: `variant` is overwritten for each variant.
	ifs_store set, variant;
	// Negative when no try passed; otherwise the try is recorded in the file's comment.
	const int attempt = seed_set(o.recipe, number, set);
	if (attempt < 0) {
		failure.not_found(number);
		return;
	}
	ifswrite_file(seed_file_name(o.output, number, 0), set.set, seed_comment(o, number, 0, attempt));
	for (int v = 1; v <= o.variants; v++) {
		// Every variant is made from the set that passed, numbered from 1.
		const int tried = seed_variant(o.recipe, number, v, set.set, variant);
		if (tried < 0) {
			failure.not_found(number);
			// One missing variant does not stop the others.
			continue;
		}
		ifswrite_file(seed_file_name(o.output, number, v), variant.set, seed_comment(o, number, v, tried));
	}
}

// The numbers shared out among the threads one at a time, as each is free.
void make_all(const seed_options &o, int threads, run_failure &failure)
{
	// Each increment hands out a distinct index, so no number is made twice.
	std::atomic<uint64_t> next{0};
	auto work = [&] {
		for (;;) {
			const uint64_t i = next++;
			// fatal is checked only before taking a number, so numbers already started still
			// finish.
			if (i >= o.count || failure.fatal)
				return;
			try {
				make_number(o, o.first + i, failure);
			} catch (const fatal_error &e) {
				failure.fail(o.first + i, e.what());
				return;
			}
		}
	};
	// Each thread writes one file at a time, and a signal removes the
	// unfinished files of 64 at most.
	const int n = static_cast<int>(std::min<uint64_t>(std::min(threads, 64), o.count));
	std::vector<std::thread> pool;
	// Starts at 1 because the calling thread works too.
	for (int t = 1; t < n; t++) {
		try {
			pool.emplace_back(work);
		} catch (const std::system_error &) {
			break;  // fewer threads make the same files
		}
	}
	// The calling thread works until the numbers run out.
	work();
	// Joined before returning, so `failure` is complete when fernseed reads it.
	for (std::thread &t : pool)
		t.join();
}

}  // namespace

seed_options parse_seed_options(int argc, char **argv)
{
	seed_options o;
	// Any argument that is not an option ends the program.
	auto name = [&](const char *arg) {
		usage(stderr);
		error("don't understand '%s': the sets go in the directory of -o", arg);
	};
	auto flag = [&](char flag, const char *value) {
		if (!value && std::strchr(about.takes_value, flag))
			error("-%c: value missing", flag);
		seed_recipe &r = o.recipe;
		switch (flag) {
		case 'n':
			o.count = static_cast<uint64_t>(read_integer(value, flag, 1, most_numbers, "the count"));
			break;
		case 'o':
			// Only one -o is allowed.
			if (!o.output.empty())
				error("-o: too many output directories");
			if (!*value)
				error("-o: directory name empty");
			o.output = value;
			break;
		case 'm':
			r.method = read_method(value);
			break;
		case 'l':
		case 'u': {
			const int v = static_cast<int>(
				read_integer(value, flag, 2, ifs_store::max_maps, "the number of maps"));
			(flag == 'l' ? r.lower : r.upper) = v;
			// Records -u so that the default upper does not override it, whatever order -m and -u
			// come in.
			o.upper_given = o.upper_given || flag == 'u';
			break;
		}
		case 'v':
			o.variants =
				static_cast<int>(read_integer(value, flag, 0, most_variants, "the number of variants"));
			break;
		case 's':
			r.test.size = static_cast<int>(read_integer(value, flag, 8, 4096, "the size"));
			break;
		case 'f':
			r.test.min_fill = read_share(value, flag, "the share of pixels");
			break;
		case 'w':
			r.test.min_span = read_share(value, flag, "the share of the area");
			break;
		case 'S':
			// Capped at INT64_MAX because read_integer returns long long.
			r.seed = static_cast<uint64_t>(read_integer(value, flag, 0, INT64_MAX, "the seed"));
			break;
		case 'F':
			o.first = static_cast<uint64_t>(
				read_integer(value, flag, 0, most_numbers - 1, "the first number"));
			break;
		default:
			refuse_flag(flag, about);
		}
	};
	// Calls name or flag for each argument in turn.
	walk_options(argc, argv, about, o.trace, name, flag);
	if (!o.upper_given)
		o.recipe.upper = o.recipe.method == invent_method::view ? default_upper_view : default_upper_sigma;
	if (o.recipe.lower > o.recipe.upper)
		error("-l: fewest maps %d above most %d", o.recipe.lower, o.recipe.upper);
	// Still 0 only if -n was never given, since read_integer refuses 0.
	if (o.count == 0)
		error("-n: how many sets to write?");
	if (o.output.empty())
		error("-o: which directory to write in?");
	// Both values are below 10^12, so the sum cannot overflow.
	if (o.first + o.count > most_numbers)
		error("--first: the sets would be numbered beyond %llu", static_cast<unsigned long long>(most_numbers));
	return o;
}

std::string seed_file_name(const std::string &dir, uint64_t number, int variant)
{
	char leaf[48];
	if (variant == 0)
		std::snprintf(leaf, sizeof leaf, "%06llu.ifs", static_cast<unsigned long long>(number));
	else
		std::snprintf(leaf, sizeof leaf, "%06llu-%03d.ifs", static_cast<unsigned long long>(number), variant);
	// The directory is joined with a plain "/", so "out/" gives "out//000001.ifs".
	return dir + "/" + leaf;
}

std::string seed_comment(const seed_options &o, uint64_t number, int variant, int attempt)
{
	const seed_recipe &r = o.recipe;
	char buf[300];
	// exact() prints the shares so that the command reads them back as the same values.
	std::snprintf(buf, sizeof buf,
	              "fernseed -m %s -l %d -u %d -s %d -f %s -w %s --seed %llu: set %llu, variant %d, try %d",
	              method_name(r.method), r.lower, r.upper, r.test.size, exact(r.test.min_fill).c_str(),
	              exact(r.test.min_span).c_str(), static_cast<unsigned long long>(r.seed),
	              static_cast<unsigned long long>(number), variant, attempt);
	return std::string(buf) +
	       "\nMade again by that command with --first and the set's number, -n 1 and -v the variant's.";
}

int fernseed(int argc, char **argv)
{
	const seed_options o = parse_seed_options(argc, argv);
	// Read before the directory is made, so a bad FERN_THREADS creates nothing.
	const int threads = thread_count();
	make_directory(o.output);

	run_failure failure;
	make_all(o, threads, failure);

	// A fatal error is reported before missing sets. Files already written stay.
	if (failure.fatal)
		error("%s", failure.message.c_str());
	if (failure.unfound)
		error("set %llu: no try of %d passed the test (%llu sets or variants left out)",
		      static_cast<unsigned long long>(failure.first_unfound), o.recipe.tries,
		      static_cast<unsigned long long>(failure.unfound));
	// The summary is printed only when every set and variant was written.
	if (o.trace)
		std::printf("%llu sets from %llu, %d variants each, in %s\n", static_cast<unsigned long long>(o.count),
		            static_cast<unsigned long long>(o.first), o.variants, o.output.c_str());
	return 0;
}

}  // namespace fern
