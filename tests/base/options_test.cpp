// The option walker's --help and --version: where on the line they are
// seen, what they print, and that nothing else of the line counts then;
// and the strict readers of the numbers the suite's own options take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/report.h"

namespace fern {
namespace {

void usage(std::FILE *to) { std::fputs("Usage:\n\tprog [options] file\n\n", to); }

constexpr option_help prog_options[] = {
	{"-o FILE", "write into FILE"},
	{"-q", "quiet"},
	{"-x NUMBER", "the number"},
};

// A program whose letters o and x take a value.
constexpr program_about prog{
	.name = "prog",
	.usage = usage,
	.takes_value = "ox",
	.synopsis = "[OPTION]... FILE\n--list",
	.purpose = "Do a thing.",
	.options = prog_options,
	.notes = "A note.\n",
};

// The options in a column, the long ones where a short one's value stands.
const std::string help = "Usage: prog [OPTION]... FILE\n"
			 "  or:  prog --list\n"
			 "Do a thing.\n"
			 "\n"
			 "  -o FILE        write into FILE\n"
			 "  -q             quiet\n"
			 "  -x NUMBER      the number\n"
			 "      --help     show this help and end\n"
			 "      --version  show the version and end\n"
			 "\n"
			 "A note.\n"
			 "\n"
			 "The manual page tells more: man prog\n";
const std::string version = std::string("prog (fern suite) ") + VERSION + "\n";

struct walked {
	bool answered = false;
	std::string out;                // standard output
	std::string error;              // the message of error(), if any
	std::vector<std::string> seen;  // names and letters the walk handed over
};

// One that takes --seed and --first for S and F, which take a value, and
// --quiet for q.
constexpr long_option words[] = {{"seed", 'S'}, {"first", 'F'}, {"quiet", 'q'}, {nullptr, 0}};
constexpr program_about worded{.name = "prog",
                               .usage = usage,
                               .takes_value = "oxSF",
                               .synopsis = prog.synopsis,
                               .purpose = prog.purpose,
                               .options = prog.options,
                               .notes = prog.notes,
                               .long_names = words};

walked walk(std::vector<std::string> args, const program_about &about = prog)
{
	args.insert(args.begin(), "prog");
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	walked w;
	int trace = 0;
	testing::internal::CaptureStdout();
	try {
		walk_options(
			static_cast<int>(args.size()), argv.data(), about, trace,
			[&](const char *name) { w.seen.push_back(name); },
			[&](char letter, const char *value) {
				if (!std::strchr("oxqSF", letter))
					error("don't understand flag '-%c'", letter);
				w.seen.push_back(std::string("-") + letter + (value ? std::string(" ") + value : ""));
			});
	} catch (const answered &) {
		w.answered = true;
	} catch (const fatal_error &e) {
		w.error = e.what();
	}
	w.out = testing::internal::GetCapturedStdout();
	return w;
}

TEST(OptionWalker, AnsweredAnywhereBeforeAnythingElse)
{
	const struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{{"--help"}, help},
		{{"--version"}, version},
		// After a file, a value, a mistake or a -t: nothing before it
		// counts, nothing is echoed.
		{{"file", "-q", "--help"}, help},
		{{"-x", "10", "--version", "file"}, version},
		{{"-z", "--help"}, help},
		{{"file", "file", "--help"}, help},
		{{"-t", "a", "--help"}, help},
		{{"-o"}, ""},
		// The first of the two wins.
		{{"--version", "--help"}, version},
		{{"--help", "--version"}, help},
		// The value of a letter is no option, not even in a group.
		{{"-o", "--help", "--version"}, version},
		{{"-xo", "1", "--help", "--version"}, version},
		{{"-tq", "--help"}, help},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const walked w = walk(c.args);
		EXPECT_EQ(w.answered, !c.out.empty());
		EXPECT_EQ(w.out, c.out);
		if (w.answered) {
			EXPECT_EQ(w.error, "");
			EXPECT_TRUE(w.seen.empty()) << "the walk went on";
		}
	}
}

// Only the two whole words: anything else that begins with "--" is letters,
// as before, and a value that reads --help is a value.
TEST(OptionWalker, OtherwiseTheWalkIsAsItWas)
{
	const struct {
		std::vector<std::string> args;
		std::vector<std::string> seen;
		std::string error;
	} cases[] = {
		{{"-o", "--help"}, {"-o --help"}, ""},
		{{"-xo", "1", "--version", "f"}, {"-x 1", "-o --version", "f"}, ""},
		{{"-", "f"}, {"f"}, ""},
		{{"--"}, {}, "don't understand flag '--'"},
		{{"--hel"}, {}, "don't understand flag '--'"},
		{{"--help=1"}, {}, "don't understand flag '--'"},
		{{"-help"}, {}, "don't understand flag '-h'"},
		{{"--HELP"}, {}, "don't understand flag '--'"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const walked w = walk(c.args);
		EXPECT_FALSE(w.answered);
		EXPECT_EQ(w.out, "");
		EXPECT_EQ(w.seen, c.seen);
		EXPECT_EQ(w.error, c.error);
	}
}

// A program with long names takes each as its letter, value and all, and
// refuses any other word that begins with "--".
TEST(OptionWalker, LongNamesStandForTheirLetters)
{
	const struct {
		std::vector<std::string> args;
		std::vector<std::string> seen;
		std::string out, error;
	} cases[] = {
		{{"--seed", "5", "f"}, {"-S 5", "f"}, "", ""},
		{{"--quiet", "-q", "--first", "2"}, {"-q", "-q", "-F 2"}, "", ""},
		{{"--seed"}, {"-S"}, "", ""},
		{{"--seed", "--help"}, {"-S --help"}, "", ""},
		{{"--first", "--seed", "1", "--help"}, {}, help, ""},
		{{"--sed", "1"}, {}, "", "don't understand option '--sed'"},
		{{"--seed=5"}, {}, "", "don't understand option '--seed=5'"},
		{{"--"}, {}, "", "don't understand option '--'"},
		{{"-S", "3", "--Seed"}, {"-S 3"}, "", "don't understand option '--Seed'"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		testing::internal::CaptureStderr();  // the usage text before a refusal
		const walked w = walk(c.args, worded);
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(w.answered, !c.out.empty());
		EXPECT_EQ(w.out, c.out);
		EXPECT_EQ(w.seen, c.seen);
		EXPECT_EQ(w.error, c.error);
	}
}

int answers(int argc, char **argv)
{
	int trace = 0;
	walk_options(
		argc, argv, prog, trace, [](const char *) {}, [](char, const char *) {});
	return 7;
}

TEST(OptionWalker, AnAnswerEndsTheProgramWithStatus0)
{
	std::string name = "prog", arg = "--version";
	char *argv[] = {name.data(), arg.data(), nullptr};
	testing::internal::CaptureStdout();
	EXPECT_EQ(guard_main(answers, 2, argv), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), version);
	char *plain[] = {name.data(), nullptr};
	EXPECT_EQ(guard_main(answers, 1, plain), 7);
}

TEST(StrictNumbers, TheWholeTextIsTheNumber)
{
	const struct {
		const char *text;
		std::optional<long long> whole;
		std::optional<double> real;
	} cases[] = {
		{"3", 3, 3.0},
		{"-12", -12, -12.0},
		{"+7", 7, 7.0},
		{"0", 0, 0.0},
		{"2.2", std::nullopt, 2.2},
		{".5", std::nullopt, 0.5},
		{"5.", std::nullopt, 5.0},
		{"-.25", std::nullopt, -0.25},
		{"1e-3", std::nullopt, 1e-3},
		{"2E+2", std::nullopt, 200.0},
		{"9223372036854775807", INT64_MAX, 9223372036854775807.0},
		// What atoi and atof would read as a number and a rest.
		{"3x", std::nullopt, std::nullopt},
		{"2,2", std::nullopt, std::nullopt},
		{" 3", std::nullopt, std::nullopt},
		{"3 ", std::nullopt, std::nullopt},
		{"1e", std::nullopt, std::nullopt},
		{"1e+", std::nullopt, std::nullopt},
		{"..5", std::nullopt, std::nullopt},
		// No number at all, or one of strtod's other spellings.
		{"", std::nullopt, std::nullopt},
		{"-", std::nullopt, std::nullopt},
		{".", std::nullopt, std::nullopt},
		{"e5", std::nullopt, std::nullopt},
		{"inf", std::nullopt, std::nullopt},
		{"nan", std::nullopt, std::nullopt},
		{"0x10", std::nullopt, std::nullopt},
		// Beyond what the types hold.
		{"9223372036854775808", std::nullopt, 9223372036854775808.0},
		{"-99999999999999999999", std::nullopt, -99999999999999999999.0},
		{"1e999", std::nullopt, std::nullopt},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(whole_number(c.text), c.whole);
		EXPECT_EQ(real_number(c.text), c.real);
	}
}

TEST(StrictNumbers, SizesAsPeopleWriteThem)
{
	constexpr uint64_t k = 1024, m = k * k, g = m * k;
	const struct {
		const char *text;
		std::optional<uint64_t> bytes;
	} cases[] = {
		{"500000", 500000},
		{"64k", 64 * k},
		{"64K", 64 * k},
		{"500M", 500 * m},
		{"500MB", 500 * m},
		{"500mb", 500 * m},
		{"500MiB", 500 * m},
		{"2g", 2 * g},
		{"2G", 2 * g},
		{"2 GB", 2 * g},
		{"1.5G", 3 * g / 2},
		{"1T", g * k},
		{"100B", 100},
		{"1e3", 1000},
		{"2.9", 2},  // a part of a byte is no byte
		{"0.5K", 512},
		// Not sizes.
		{"", std::nullopt},
		{"lots", std::nullopt},
		{"G", std::nullopt},
		{"2GG", std::nullopt},
		{"2Gi", std::nullopt},
		{"2X", std::nullopt},
		{"2,5G", std::nullopt},
		{"2G ", std::nullopt},
		{" 2G", std::nullopt},
		{"2 ", std::nullopt},
		{"0", std::nullopt},
		{"0.5", std::nullopt},
		{"-1G", std::nullopt},
		{"inf", std::nullopt},
		{"8E", std::nullopt},
		{"8388608T", std::nullopt},  // 2^63 bytes
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(byte_size(c.text), c.bytes);
	}
}

// The message names the option and the text, whole.
TEST(StrictNumbers, AnErrorNamesTheOption)
{
	const auto message = [](auto read) {
		try {
			read();
		} catch (const fatal_error &e) {
			return std::string(e.what());
		}
		return std::string();
	};
	EXPECT_EQ(message([] { strict_integer("3x", "-a"); }), "-a: '3x' is not a whole number");
	EXPECT_EQ(message([] { strict_real("2,2", "-G"); }), "-G: '2,2' is not a number");
	EXPECT_EQ(strict_integer("-4", "-a"), -4);
	EXPECT_EQ(strict_real("2.5", "-G"), 2.5);
}

}  // namespace
}  // namespace fern
