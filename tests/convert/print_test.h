// What the print tests share: the data folder, a directory that goes away
// with the test, VELT files made on the spot, and the two kinds of case
// that both converters' tables hold.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace fern::test {

inline const std::string data = DATA_DIR;

struct scratch {
	const std::string dir = temp_dir();
	~scratch() { std::filesystem::remove_all(dir); }
	std::string operator/(const std::string &name) const { return dir + "/" + name; }
};

// A header block holding `text`, zero-filled to 128 bytes, then `pixels`.
inline std::string velt(const std::string &text, const std::string &pixels = "")
{
	std::string block = text;
	block.resize(128, '\0');
	return block + pixels;
}

// A converter run on data/`input` with `args` that must give
// data/`expected`.
struct golden {
	const char *input;
	std::vector<std::string> args;
	const char *expected;
};

// Runs the case once to standard output and once through -o, and holds both
// against the expected file byte for byte.
inline void expect_golden(const char *program, const golden &c)
{
	SCOPED_TRACE(c.expected);
	const std::string want = read_file(data + "/" + c.expected);
	std::vector<std::string> args = c.args;
	args.push_back(data + "/" + c.input);
	run_result r = run(program, args);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, want);

	scratch s;
	args.insert(args.begin(), {"-o", s / "out"});
	r = run(program, args);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(read_file(s / "out"), want);
}

// A run of a converter in a directory that holds pic.velt (20 x 3), and
// all that it must show.
struct command {
	std::vector<std::string> args;
	std::string out, err;
	int status;
};

inline void expect_command(const char *program, const command &c)
{
	SCOPED_TRACE(testing::PrintToString(c.args));
	scratch s;
	write_file(s / "pic.velt", read_file(data + "/w20h3.velt"));
	const run_result r = run(program, c.args, "/dev/null", s.dir);
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.out, c.out);
	EXPECT_EQ(r.err, c.err);
}

}  // namespace fern::test
