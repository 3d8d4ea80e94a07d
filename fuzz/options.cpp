// The option parsers of all six programs on any argument list: the first
// byte chooses the program, the rest, cut at zero bytes, are the
// arguments.  Each parser gives settings inside their ranges or ends with
// one of its program's own messages (thrown, so that the fuzzer goes on);
// a flag it does not understand is never one of its options, and it
// answers --help or --version only when one is on the line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/report.h"
#include "convert/pbmtovelt.h"
#include "convert/veltdot.h"
#include "convert/veltpost.h"
#include "convert/velttopbm.h"
#include "fernbake/fernbake.h"
#include "fernview/fernview.h"
#include "fuzz/fuzz.h"

using namespace fern;
using fern::fuzz::check;

namespace {

// Messages that every program that reads one file and writes another has.
#define FILE_MESSAGES "too many data files specified", "-o: output file name missing", "-o: too many output files"

struct program {
	const char *name;
	const char *letters;  // its options
	std::initializer_list<const char *> messages;
	void (*parse)(int argc, char **argv);  // checks the settings it gets
};

bool is_size(int v) { return v >= 1 && v <= 32767; }

const program programs[] = {
	{"fernbake",
         "oxysriqtgcaGf",
         {FILE_MESSAGES, "-x: size missing", "-y: size missing", "-s: size missing", "-x: size <= 0", "-y: size <= 0",
          "-s: size <= 0", "-x: size > 32767", "-y: size > 32767", "-s: size > 32767", "-r: value missing",
          "-r: factor <= 0", "-r: factor not finite",
          // The options we added say what is wrong in words of their own,
          // after the letter.
          "-a: %s", "-G: %s"},
         [](int argc, char **argv) {
		 const bake_options o = parse_bake_options(argc, argv);
		 check(is_size(o.x) && is_size(o.y), "size %d x %d", o.x, o.y);
		 check(o.factor > 0 && std::isfinite(o.factor), "factor %g", o.factor);
		 check(o.samples >= 1 && o.samples <= 8, "samples %d", o.samples);
		 check(o.gamma > 0 && std::isfinite(o.gamma), "gamma %g", o.gamma);
		 check(o.input.empty() || o.input[0] != '-', "input '%s'", o.input.c_str());
	 }},
	{"fernview",
         "ludnit",
         {"-d: density factor missing", "density %g is too low", "density %g is too high",
          "-l: lower limit for transformation count missing", "low limit %d is too low", "low limit %d is too high",
          "-u: upper limit for transformation count missing", "upper limit %d is too low", "upper limit %d is too high",
          "don't understand argument '%s'"},
         [](int argc, char **argv) {
		 const view_options o = parse_view_options(argc, argv);
		 check(2 <= o.lower && o.lower <= o.upper && o.upper <= ifs_store::max_maps, "limits %d, %d", o.lower,
	               o.upper);
		 check(o.factor > 0 && 2000.0 * o.factor < 2147483648.0, "factor %g", o.factor);
		 check(o.file.empty() || o.file[0] != '-', "file '%s'", o.file.c_str());
	 }},
	{"veltdot",
         "obixyt",
         {FILE_MESSAGES, "-i: indent value missing", "-i: indent < 0", "-i: indent > 32767", "-x: offset missing",
          "-x: offset <= 0", "-x: offset > 32767", "-y: offset missing", "-y: offset <= 0", "-y: offset > 32767"},
         [](int argc, char **argv) {
		 const dot_options o = parse_dot_options(argc, argv);
		 check(o.indent >= 0 && o.indent <= 32767, "indent %d", o.indent);
		 check(o.xoff >= 0 && o.xoff <= 32767 && o.yoff >= 0 && o.yoff <= 32767, "offsets %d, %d", o.xoff,
	               o.yoff);
	 }},
	{"veltpost", "obset", {FILE_MESSAGES}, [](int argc, char **argv) { parse_post_options(argc, argv); }},
	{"velttopbm", "opt", {FILE_MESSAGES}, [](int argc, char **argv) { parse_topbm_options(argc, argv); }},
	{"pbmtovelt", "ot", {FILE_MESSAGES}, [](int argc, char **argv) { parse_tovelt_options(argc, argv); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	const program &p = programs[in.byte() % (sizeof programs / sizeof programs[0])];
	std::vector<std::string> args{p.name};
	const std::string rest(reinterpret_cast<const char *>(in.p), in.left);
	for (size_t at = 0; at <= rest.size() && args.size() < 16;) {
		const size_t zero = std::min(rest.find('\0', at), rest.size());
		args.push_back(rest.substr(at, zero - at));
		at = zero + 1;
	}
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	try {
		p.parse(static_cast<int>(args.size()), argv.data());
	} catch (const answered &) {
		const bool asked = std::any_of(args.begin() + 1, args.end(),
		                               [](const std::string &a) { return a == "--help" || a == "--version"; });
		check(asked, "%s: answered what nobody asked", p.name);
	} catch (const fatal_error &e) {
		const std::string m = e.what();
		const std::string flag = "don't understand flag '-";
		if (m.compare(0, flag.size(), flag) == 0) {
			check(m.size() == flag.size() + 2 && m.back() == '\'', "message '%s'", m.c_str());
			check(!std::strchr(p.letters, m[flag.size()]), "%s: '-%c' is an option", p.name,
			      m[flag.size()]);
			return 0;
		}
		check(fuzz::matches_one(p.messages, m), "%s: unexpected message '%s'", p.name, m.c_str());
	}
	return 0;
}
