// fernview's command line: what each option sets, and the exact message of
// every mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/report.h"
#include "fernview/fernview.h"

namespace fern {
namespace {

// The whole text expected on standard output after a flag or argument that is not understood; it
// is compared byte for byte, so any change to the program's usage text must be copied here.
const char usage_text[] = "Usage:\n\tfernview options\n\tfernview options ifs_data_file\n\n"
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
			  "\n";

// What one call of parse_view_options left behind; error stays empty when the call returned
// normally, and then o holds the parsed options.
struct parsed {
	view_options o;
	std::string out;    // standard output
	std::string error;  // the message of error(), if any
};

// Builds a real-looking argv from the words: the program name first, then pointers into the
// strings of args, which lives until the call returns. Standard output is captured across the
// call, so usage and trace text is caught even when fatal_error is thrown.
parsed parse(std::vector<std::string> args)
{
	args.insert(args.begin(), "fernview");
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	// A null pointer ends argv, as it does for a program's own arguments; argc below does not
	// count it.
	argv.push_back(nullptr);
	parsed p;
	testing::internal::CaptureStdout();
	try {
		p.o = parse_view_options(static_cast<int>(args.size()), argv.data());
	} catch (const fatal_error &e) {
		p.error = e.what();
	}
	p.out = testing::internal::GetCapturedStdout();
	return p;
}

// Defaults are 2, 8 and 1.0. When the limits cross, the later flag wins and pulls the other limit
// to it: "-l 5 -u 3" gives 3 and 3. Letters grouped in one word take their values in order ("-ld 4
// 2.5"), repeated n, i and t letters count up, and a lone "-" is passed over.
TEST(ViewOptions, set_the_limits_density_and_counters)
{
	const struct {
		std::vector<std::string> args;
		int lower, upper;
		double factor;
		int show_count, imm, trace;
		// Empty unless the case names a data file; only the later cases list one.
		std::string file = "";
	} cases[] = {
		{{}, 2, 8, 1.0, 0, 0, 0},
		{{"-"}, 2, 8, 1.0, 0, 0, 0},
		{{"-l", "5", "-u", "3"}, 3, 3, 1.0, 0, 0, 0},
		{{"-u", "3", "-l", "5"}, 5, 5, 1.0, 0, 0, 0},
		{{"-l", "12"}, 12, 12, 1.0, 0, 0, 0},
		{{"-u", "50", "-l", "50"}, 50, 50, 1.0, 0, 0, 0},
		{{"-ld", "4", "2.5"}, 4, 8, 2.5, 0, 0, 0},
		{{"-dl", "2.5", "4"}, 4, 8, 2.5, 0, 0, 0},
		{{"-l", " +7", "-u", "9x"}, 7, 9, 1.0, 0, 0, 0},
		{{"-d", "0.0001"}, 2, 8, 0.0001, 0, 0, 0},
		{{"-d", "1e3"}, 2, 8, 1000, 0, 0, 0},
		{{"-d", "1073741"}, 2, 8, 1073741, 0, 0, 0},
		{{"-nn", "-n"}, 2, 8, 1.0, 3, 0, 0},
		{{"-ii", "-iti"}, 2, 8, 1.0, 0, 4, 1},
		// One data file: the explorer.
		{{"fern.ifs"}, 2, 8, 1.0, 0, 0, 0, "fern.ifs"},
		{{"-l", "3", "4"}, 3, 8, 1.0, 0, 0, 0, "4"},
		{{"-n", "-", "a b.ifs"}, 2, 8, 1.0, 1, 0, 0, "a b.ifs"},
	};
	for (const auto &c : cases) {
		const parsed p = parse(c.args);
		SCOPED_TRACE(testing::PrintToString(c.args));
		// A thrown error makes the option checks that follow meaningless, so the case stops here.
		ASSERT_EQ(p.error, "");
		EXPECT_EQ(p.o.lower, c.lower);
		EXPECT_EQ(p.o.upper, c.upper);
		// Doubles are compared exactly, so the parsed factor must equal the literal, e.g. 0.0001.
		EXPECT_EQ(p.o.factor, c.factor);
		EXPECT_EQ(p.o.show_count, c.show_count);
		EXPECT_EQ(p.o.imm, c.imm);
		EXPECT_EQ(p.o.trace, c.trace);
		EXPECT_EQ(p.o.file, c.file);
	}
}

// A value that does not read as a number counts as 0, and the next word is taken as the value even
// when it is a flag ("-d -n"). A value too large for an int is reported as 2147483647. "-l4" on
// its own fails on l's missing value before the 4 is looked at. Only unknown flags and arguments
// also print the usage.
TEST(ViewOptions, mistakes_give_their_message_after_the_usage_where_it_helps)
{
	const struct {
		std::vector<std::string> args;
		const char *message;
		bool usage;
	} cases[] = {
		{{"-d"}, "-d: density factor missing", false},
		{{"-d", "0"}, "density 0 is too low", false},
		{{"-d", "-1"}, "density -1 is too low", false},
		{{"-d", "x"}, "density 0 is too low", false},
		{{"-d", "-n"}, "density 0 is too low", false},
		{{"-d", "1073742"}, "density 1.07374e+06 is too high", false},
		{{"-l"}, "-l: lower limit for transformation count missing", false},
		{{"-l", "1"}, "low limit 1 is too low", false},
		{{"-l", "abc"}, "low limit 0 is too low", false},
		{{"-l", "-3"}, "low limit -3 is too low", false},
		{{"-l", "51"}, "low limit 51 is too high", false},
		{{"-l", "99999999999"}, "low limit 2147483647 is too high", false},
		{{"-u"}, "-u: upper limit for transformation count missing", false},
		{{"-u", "0"}, "upper limit 0 is too low", false},
		{{"-u", "51"}, "upper limit 51 is too high", false},
		{{"-l4"}, "-l: lower limit for transformation count missing", false},
		{{"-l4", "3"}, "don't understand flag '-4'", true},
		{{"-x"}, "don't understand flag '-x'", true},
		{{"-L", "3"}, "don't understand flag '-L'", true},
		{{"-n", "-h"}, "don't understand flag '-h'", true},
		{{"foo", "bar"}, "don't understand argument 'bar'", true},
		{{"-l", "3", "4", "-n", "5"}, "don't understand argument '5'", true},
	};
	for (const auto &c : cases) {
		const parsed p = parse(c.args);
		SCOPED_TRACE(testing::PrintToString(c.args));
		EXPECT_EQ(p.error, c.message);
		// Where no usage is expected, standard output must stay empty.
		EXPECT_EQ(p.out, c.usage ? usage_text : "");
	}
}

// Once t has been seen, each later word is echoed with ":\n", but the values taken by flags are
// not. The word that holds the first t is not echoed, and the echo comes before the usage text of
// a later mistake.
TEST(ViewOptions, trace_echoes_each_later_argument_but_not_the_values)
{
	const struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{{"-t", "-l", "3", "-n"}, "-l:\n-n:\n"},
		{{"-nt", "-i", "-ud", "4", "2", "-t"}, "-i:\n-ud:\n-t:\n"},
		{{"-l", "3", "-t"}, ""},
		{{"-t", "one.ifs"}, "one.ifs:\n"},
		{{"-t", "one.ifs", "two"}, std::string("one.ifs:\ntwo:\n") + usage_text},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		EXPECT_EQ(parse(c.args).out, c.out);
	}
}

}  // namespace
}  // namespace fern
