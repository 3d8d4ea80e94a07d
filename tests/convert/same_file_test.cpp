// A program told to write over the file it reads refuses before it
// touches it, whatever the name leads there: the name itself, another
// spelling, a symbolic link, a hard link, or standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

struct program {
	const char *path;
	std::string input;              // what the file holds
	std::vector<std::string> args;  // before -o
	bool reads_stdin;               // without a name
};

std::vector<program> programs()
{
	const std::string velt = read_file(data + "/w20h3.velt");
	return {
		{FERNBAKE, read_file(FERN_IFS), {"-q", "-s", "16"}, false},
		{VELTPOST, velt, {}, false},
		{VELTDOT, velt, {}, false},
		{VELTTOPBM, velt, {"-p"}, true},
		{PBMTOVELT, read_file(data + "/w20h3.pbm"), {}, true},
	};
}

TEST(SameFile, RefusedAndUntouched)
{
	for (const program &p : programs()) {
		const struct {
			const char *output;
			bool by_stdin;
		} cases[] = {
			{"in", false},   {"./in", false}, {"../dir/in", false},
			{"link", false}, {"hard", false}, {"sub/link-up", false},  // a link to the link
			{"in", true},    {"link", true},
		};
		for (const auto &c : cases) {
			if (c.by_stdin && !p.reads_stdin)
				continue;
			SCOPED_TRACE(std::string(p.path) + " -o " + c.output + (c.by_stdin ? " < in" : " in"));
			scratch s;
			const std::string dir = s / "dir";
			std::filesystem::create_directories(dir + "/sub");
			write_file(dir + "/in", p.input);
			std::filesystem::create_symlink("in", dir + "/link");
			std::filesystem::create_hard_link(dir + "/in", dir + "/hard");
			std::filesystem::create_symlink("../link", dir + "/sub/link-up");

			std::vector<std::string> args = p.args;
			args.insert(args.end(), {"-o", c.output});
			if (!c.by_stdin)
				args.push_back("in");
			const run_result r = run(p.path, args, c.by_stdin ? dir + "/in" : "/dev/null", dir);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(r.out, "");
			EXPECT_EQ(r.err,
			          "\nError:input and output are the same file '" + std::string(c.output) + "'\n");
			EXPECT_EQ(read_file(dir + "/in"), p.input);
			EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link"));
		}
	}
}

// A copy is another file; and a device or a pipe loses nothing by being
// opened for writing, so it may be both.
TEST(SameFile, OnlyTheSameRegularFileIsRefused)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		write_file(s / "in", p.input);
		write_file(s / "copy", p.input);
		std::vector<std::string> args = p.args;
		args.insert(args.end(), {"-o", "copy", "in"});
		run_result r = run(p.path, args, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;

		args = p.args;
		args.insert(args.end(), {"-o", "/dev/null", "/dev/null"});
		r = run(p.path, args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err.find("same file"), std::string::npos) << r.err;
	}
}

}  // namespace
}  // namespace fern::test
