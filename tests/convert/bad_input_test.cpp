// Files that are no usable VELT file, given to both converters: each ends
// with its message and status 2 before any output, and makes no file of
// the name given with -o.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

const std::string premature = "\nError:premature end of file 'bad.velt'\n";
const std::string not_velt = "\nError:don't understand contents of file 'bad.velt'\n";

TEST(BadInput, BothConverters)
{
	const std::string rows(9, '\0');
	struct {
		const char *name;
		std::string file, err;
	} cases[] = {
		{"empty", "", premature},
		// A header too short is reported before its text is looked at.
		{"100 bytes", velt("no_file 20 3\n").substr(0, 100), premature},
		{"127 bytes", velt("no_file 20 3\n").substr(0, 127), premature},
		{"all zero", velt("", rows), not_velt},
		{"a PNG file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(200, '\x01'), not_velt},
		{"garbage", std::string(128, '\xa7') + rows, not_velt},
		{"name only", velt("no_file\n", rows), not_velt},
		{"one number", velt("no_file 20\n", rows), not_velt},
		{"no name", velt("20 3\n", rows), not_velt},
		{"number glued to text", velt("no_file 20x 3\n", rows), not_velt},
		{"width 0", velt("no_file 0 5\n", rows), not_velt},
		{"height 0", velt("no_file 20 0\n", rows), not_velt},
		{"negative width", velt("no_file -20 3\n", rows), not_velt},
		{"negative height", velt("no_file 20 -3\n", rows), not_velt},
		{"width 32768", velt("no_file 32768 1\n", std::string(4096, '\0')), not_velt},
		{"height 32768", velt("no_file 8 32768\n", std::string(32768, '\0')), not_velt},
		{"huge width", velt("no_file 99999999999999999999 3\n", rows), not_velt},
		{"huge height", velt("no_file 20 99999999999999999999\n", rows), not_velt},
		{"huge negative", velt("no_file -99999999999999999999 3\n", rows), not_velt},
	};
	for (const char *program : {VELTPOST, VELTDOT}) {
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(program) + ": " + c.name);
			scratch s;
			write_file(s / "bad.velt", c.file);
			const run_result r = run(program, {"-o", "out", "bad.velt"}, "/dev/null", s.dir);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(r.out, "");
			EXPECT_EQ(r.err, c.err);
			EXPECT_EQ(files_in(s.dir), std::vector<std::string>{"bad.velt"});
		}
	}
}

// The trace shows the header as read, before it is refused.
TEST(BadInput, TraceShowsTheHeaderFirst)
{
	struct {
		const char *program, *header, *trace;
	} cases[] = {
		{VELTPOST, "pic 0 5\n", "pic x:0 y:5  xbytes:0\n"},
		{VELTPOST, "pic 20\n", "pic x:24 y:0  xbytes:3\n"},
		{VELTDOT, "pic 0 5\n", "pic x:0 y:5 (offs 0, 0 xbytes:0)\n"},
		{VELTDOT, "pic 20 40000\n", "pic x:20 y:40000 (offs 0, 0 xbytes:3)\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.header);
		scratch s;
		write_file(s / "bad.velt", velt(c.header));
		const run_result r = run(c.program, {"-t", "bad.velt"}, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.out, "bad.velt:\n");
		EXPECT_EQ(r.err, c.trace + not_velt);
	}
}

TEST(BadInput, DirectoryIsNoFile)
{
	for (const char *program : {VELTPOST, VELTDOT}) {
		SCOPED_TRACE(program);
		scratch s;
		std::filesystem::create_directory(s / "pictures");
		const run_result r = run(program, {"-o", "out", "pictures"}, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:Can't open input file 'pictures'\n");
		EXPECT_FALSE(std::filesystem::exists(s / "out"));
	}
}

// Names are used whole, however long; only the header's name field is cut
// to 99 characters, and only in what the trace shows.
TEST(BadInput, LongNamesAreUsedWhole)
{
	const std::string in(150, 'i'), out(150, 'o');
	for (const char *program : {VELTPOST, VELTDOT}) {
		SCOPED_TRACE(program);
		scratch s;
		write_file(s / in, read_file(data + "/long-name.velt"));
		run_result r = run(program, {"-o", out, in}, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0);
		EXPECT_NE(read_file(s / out), "");
		r = run(program, {"-o", out, in + "x"}, "/dev/null", s.dir);
		EXPECT_EQ(r.err, "\nError:Can't open input file '" + in + "x'\n");
		r = run(program, {"-o", "x/" + out, in}, "/dev/null", s.dir);
		EXPECT_EQ(r.err, "\nError:Can't create output file 'x/" + out + "'\n");
		r = run(program, {"-t", "-o", out, in}, "/dev/null", s.dir);
		EXPECT_EQ(r.err.substr(0, 102), std::string(99, 'n') + " x:");
	}
}

}  // namespace
}  // namespace fern::test
