// --help and --version of every program, as a user types them: the help
// (every option, one a line; not the shorter usage text a wrong letter
// prints) on standard output, or one line with the suite's version; status
// 0, and nothing else done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/docs_test.h"

#ifdef HAVE_FERNVIEW
#include "base/report.h"
#include "fernview/fernview.h"
#endif

namespace fern::test {
namespace {

const std::string version = VERSION;

// The usage text as the program prints it with a letter it does not know.
std::string usage_of(const std::string &program)
{
	const std::string mistake = "\nError:don't understand flag '-%'\n";
	const run_result r = run(program, {"-%"});
	EXPECT_EQ(r.status, 2);
	EXPECT_GE(r.err.size(), mistake.size());
	EXPECT_EQ(r.err.substr(r.err.size() - mistake.size()), mistake);
	return r.err.substr(0, r.err.size() - mistake.size());
}

void expect_answers(const std::string &name, const std::string &path, const std::string &help, const std::string &usage)
{
	SCOPED_TRACE(name);
	ASSERT_NE(usage.find("Usage:"), std::string::npos);
	EXPECT_EQ(help.rfind("Usage: " + name + " ", 0), 0u) << help;
	EXPECT_NE(help, usage);
	scratch s;
	const struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{{"--help"}, help},
		{{"--version"}, name + " (fern suite) " + version + "\n"},
		// Wherever it stands, whatever stands before it: a -t echoes
		// nothing, a mistake or a missing file is not looked at, and no
		// file is written.
		{{"-t", "-o", "out", "no-such-file", "--help"}, help},
		{{"-%", "--version", "--help"}, name + " (fern suite) " + version + "\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const run_result r = run(path, c.args, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, "");
	}
	EXPECT_TRUE(std::filesystem::is_empty(s.dir));

	// A full standard output is no answer.
	const run_result full = run("/bin/sh", {"-c", "exec \"$0\" --help >/dev/full", path});
	EXPECT_EQ(full.status, 2);
	EXPECT_EQ(full.err, "\nError:output write failure\n");
}

TEST(LongOptions, EveryProgramAnswersHelpAndVersion)
{
	const auto programs = built_programs();
	ASSERT_FALSE(programs.empty());
	for (const auto &[name, path] : programs)
		expect_answers(name, path, run(path, {"--help"}).out, usage_of(path));
}

#ifdef HAVE_FERNVIEW
// fernview answers before its banner and its window: with no display at all.
TEST(LongOptions, FernviewAnswersWithoutAWindow)
{
	// What the parser itself writes, in-process.
	const auto written = [](std::string arg) {
		std::string name = "fernview";
		char *argv[] = {name.data(), arg.data(), nullptr};
		testing::internal::CaptureStdout();
		try {
			parse_view_options(2, argv);
		} catch (const fatal_error &) {
		} catch (const answered &) {
		}
		return testing::internal::GetCapturedStdout();
	};
	const std::string help = written("--help"), usage = written("-%");
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	expect_answers("fernview", FERNVIEW, help, usage);
}
#endif

}  // namespace
}  // namespace fern::test
