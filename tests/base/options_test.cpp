// The option walker's --help and --version: where on the line they are
// seen, what they print, and that nothing else of the line counts then.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/report.h"

namespace fern {
namespace {

void usage(std::FILE *to) { std::fputs("Usage:\n\tprog [options] file\n\n", to); }

// A program whose letters o and x take a value.
constexpr program_about prog{"prog", usage, "ox"};

const std::string help = "Usage:\n\tprog [options] file\n\n";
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
constexpr program_about worded{"prog", usage, "oxSF", words};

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

}  // namespace
}  // namespace fern
