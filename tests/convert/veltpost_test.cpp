// veltpost run as a user would run it, against expected output files in
// data/, worked out apart from this code and checked by eye.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

const std::string usage = "Usage:\n"
			  "\tveltpost [options] velt_file\n"
			  "Options are:\n"
			  "\t-o string\toutput file name\n"
			  "\t-b\t\tblack background\n"
			  "\t-s\t\tsquare image output (default: fill paper)\n"
			  "\n";

// Every picture, on standard output and through -o alike, must come out as
// the expected file byte for byte.
TEST(Veltpost, GoldenFiles)
{
	const golden cases[] = {
		// 20 x 3: W is 24; one data line of 18 digits, and 166 bytes of
		// ff to fill the read procedure's 256.
		{"w20h3.velt", {}, "w20h3.ps"},
		{"w20h3.velt", {"-b"}, "w20h3-b.ps"},
		{"w20h3.velt", {"-b", "-s"}, "w20h3-bs.ps"},
		{"w20h3.velt", {"-bs"}, "w20h3-bs.ps"},
		{"w20h3.velt", {"-s", "-bb", "-s"}, "w20h3-bs.ps"},
		{"w20h3.velt", {"-", "-"}, "w20h3.ps"},
		// Tabs and line feeds between the fields, signs, no zero fill,
		// bytes after the last row; a name longer than 99 characters and
		// no zero byte in the block.
		{"odd-header.velt", {}, "w20h3.ps"},
		{"long-name.velt", {}, "w20h3.ps"},
		// 33 bytes: a full line and a line of 2 digits.
		{"w88h3.velt", {}, "w88h3.ps"},
		// 256 bytes: no padding at all.
		{"w256h8.velt", {"-s"}, "w256h8-s.ps"},
		{"w600h20.velt", {"-b"}, "w600h20-b.ps"},
		// Encapsulated: a box of 20 x 3 points, the image 20 wide, not 24;
		// with -s a 500-point square.  600 x 20 is scaled to 500 x 17
		// (16.67 rounded).
		{"w20h3.velt", {"-e"}, "w20h3.eps"},
		{"w20h3.velt", {"-eb"}, "w20h3-b.eps"},
		{"w20h3.velt", {"-s", "-e"}, "w20h3-s.eps"},
		{"w600h20.velt", {"-e"}, "w600h20.eps"},
	};
	for (const auto &c : cases)
		expect_golden(VELTPOST, c);
}

// Option errors and the trace.
TEST(Veltpost, CommandLine)
{
	const std::string ps = read_file(data + "/w20h3.ps"), ps_b = read_file(data + "/w20h3-b.ps");
	const command cases[] = {
		{{}, "", "\nError:No VELT data file specified\n", 2},
		{{"-bs"}, "", "\nError:No VELT data file specified\n", 2},
		{{"-o"}, "", "\nError:-o: output file name missing\n", 2},
		{{"pic.velt", "-b", "-o"}, "", "\nError:-o: output file name missing\n", 2},
		{{"-o", "a.ps", "-o", "b.ps", "pic.velt"}, "", "\nError:-o: too many output files\n", 2},
		{{"-oo", "a.ps", "b.ps", "pic.velt"}, "", "\nError:-o: too many output files\n", 2},
		{{"-z", "pic.velt"}, "", usage + "\nError:don't understand flag '-z'\n", 2},
		{{"-bsB", "pic.velt"}, "", usage + "\nError:don't understand flag '-B'\n", 2},
		{{"pic.velt", "-b", "other.velt"}, "", usage + "\nError:too many data files specified\n", 2},
		{{"missing.velt"}, "", "\nError:Can't open input file 'missing.velt'\n", 2},
		{{"-b", "."}, "", "\nError:Can't open input file '.'\n", 2},
		{{"-o", "no/such/dir.ps", "pic.velt"}, "", "\nError:Can't create output file 'no/such/dir.ps'\n", 2},
		{{"-o", "no/such/dir.ps", "missing.velt"}, "", "\nError:Can't open input file 'missing.velt'\n", 2},
		// A full disk is a failure, not a shorter program.
		{{"-o", "/dev/full", "pic.velt"},
	         "",
	         "\nError:could not write to file '/dev/full': No space left on device\n",
	         2},
		// An empty name would be standard output without a word.
		{{"-o", "", "pic.velt"}, "", "\nError:-o: output file name missing\n", 2},
		// From -t on, each argument is echoed before it is looked at; the
		// header line shows W, not the width of the file.
		{{"-b", "-t", "-b", "pic.velt", "-"}, "-b:\npic.velt:\n-:\n" + ps_b, "no_file x:24 y:3  xbytes:3\n", 0},
		{{"-t", "-t"}, "-t:\n", "\nError:No VELT data file specified\n", 2},
		// The value of -o is taken, not echoed.
		{{"-to", "t.ps", "pic.velt"}, "pic.velt:\n", "no_file x:24 y:3  xbytes:3\n", 0},
		{{"-t", "pic.velt", "-q"}, "pic.velt:\n-q:\n", usage + "\nError:don't understand flag '-q'\n", 2},
	};
	for (const auto &c : cases)
		expect_command(VELTPOST, c);
}

TEST(Veltpost, OutputFileGetsOnlyThePostScript)
{
	scratch s;
	write_file(s / "pic.velt", read_file(data + "/w20h3.velt"));
	const run_result r = run(VELTPOST, {"-t", "-o", "out.ps", "pic.velt"}, "/dev/null", s.dir);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, "-o:\npic.velt:\n");
	EXPECT_EQ(read_file(s / "out.ps"), read_file(data + "/w20h3.ps"));
}

// Pixel data that stop short: the prologue and every complete line before
// the short piece stay, no padding and no trailer follow.  600 x 20 has
// 1500 bytes: 46 lines of 32 bytes and one of 28.
TEST(Veltpost, TruncatedData)
{
	const std::string file = read_file(data + "/w600h20.velt");
	const std::string ps = read_file(data + "/w600h20-b.ps");
	const size_t prologue = ps.find("\r\nimage\r\n\r\n") + 11;
	const size_t line = 66;
	struct {
		size_t pixels, lines;
		const char *missing;
	} cases[] = {
		{0, 0, "1500 bytes missing "},   {31, 0, "1500 bytes missing "},  {32, 1, "1468 bytes missing "},
		{1471, 45, "60 bytes missing "}, {1472, 46, "28 bytes missing "}, {1499, 46, "28 bytes missing "},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pixels);
		scratch s;
		write_file(s / "cut.velt", file.substr(0, 128 + c.pixels));
		const std::string expected = ps.substr(0, prologue + c.lines * line);
		const std::string message = "\nError:premature end of file 'cut.velt'\n";

		run_result r = run(VELTPOST, {"-b", "cut.velt"}, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.out, expected);
		EXPECT_EQ(r.err, message);

		r = run(VELTPOST, {"-t", "-b", "-o", "out.ps", "cut.velt"}, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.out, "-b:\n-o:\ncut.velt:\n");
		EXPECT_EQ(r.err, "w600h20 x:600 y:20  xbytes:75\n" + std::string(c.missing) + message);
		// Into a file: none is made of a program cut short.
		EXPECT_EQ(files_in(s.dir), std::vector<std::string>{"cut.velt"});
	}
}

}  // namespace
}  // namespace fern::test
