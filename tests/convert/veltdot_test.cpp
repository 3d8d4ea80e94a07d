// veltdot run as a user would run it, against expected printer streams in
// data/, worked out apart from this code and checked by eye.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/printer.h"
#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

const std::string usage = "Usage:\n"
			  "\tveltdot [options] velt_file\n"
			  "Options are:\n"
			  "\t-o string\toutput file name\n"
			  "\t-b\tsend to the printer port (/dev/lp0)\n"
			  "\t-i num\tindent amount (characters)\n"
			  "\t-x num\tx offset\n"
			  "\t-y num\ty offset\n"
			  "\n";

const std::string start_of_job = "\x1b"
				 "A\x08\x1b"
				 "2";

// Every picture, on standard output and through -o alike, must come out as
// the expected printer stream byte for byte.
TEST(Veltdot, GoldenFiles)
{
	const golden cases[] = {
		{"w20h3.velt", {}, "w20h3.dot"},
		{"odd-header.velt", {}, "w20h3.dot"},
		{"long-name.velt", {"-", "-"}, "w20h3.dot"},
		// An X: 9 rows make a full pass and one on the top pin only.
		{"w9h9.velt", {}, "w9h9.dot"},
		// 100 columns (count 64 00), three blanks before every pass.
		{"w100h8.velt", {"-i", "3"}, "w100h8-i3.dot"},
		{"w100h8.velt", {"-i", "+3"}, "w100h8-i3.dot"},
		// 600 columns: passes of 480 (count e0 01); ink on columns 0, 479,
		// 480 and 599 of every row marks the edges.
		{"w600h20.velt", {"-i", "0"}, "w600h20.dot"},
		{"w600h20.velt", {"-x", "480"}, "w600h20-x480.dot"},
		{"w600h20.velt", {"-x", " 480th"}, "w600h20-x480.dot"},
		{"w600h20.velt", {"-y", "8"}, "w600h20-y8.dot"},
		// Every row left out: one blank pass.
		{"w600h20.velt", {"-y", "20"}, "w600h20-y20.dot"},
		// A second letter that takes a value takes the argument after.
		{"w600h20.velt", {"-xyi", "100", "4", "2"}, "w600h20-x100-y4-i2.dot"},
		{"w600h20.velt", {"-i", "2", "-y", "4", "-x", "100"}, "w600h20-x100-y4-i2.dot"},
	};
	for (const auto &c : cases)
		expect_golden(VELTDOT, c);
}

// Option errors and the trace.
TEST(Veltdot, CommandLine)
{
	const std::string dot = read_file(data + "/w20h3.dot");
	const command cases[] = {
		{{}, "", "\nError:No VELT data file specified\n", 2},
		{{"-b", "-i", "3"}, "", "\nError:No VELT data file specified\n", 2},
		{{"-o"}, "", "\nError:-o: output file name missing\n", 2},
		{{"-o", "a", "-o", "b", "pic.velt"}, "", "\nError:-o: too many output files\n", 2},
		{{"pic.velt", "-i"}, "", "\nError:-i: indent value missing\n", 2},
		{{"pic.velt", "-x"}, "", "\nError:-x: offset missing\n", 2},
		{{"pic.velt", "-y"}, "", "\nError:-y: offset missing\n", 2},
		{{"pic.velt", "-xy", "3"}, "", "\nError:-y: offset missing\n", 2},
		// The second letter takes the file name as its value.
		{{"-xy", "3", "pic.velt"}, "", "\nError:-y: offset <= 0\n", 2},
		{{"-i", "-1", "pic.velt"}, "", "\nError:-i: indent < 0\n", 2},
		{{"-i", "-99999999999999999999", "pic.velt"}, "", "\nError:-i: indent < 0\n", 2},
		{{"-x", "0", "pic.velt"}, "", "\nError:-x: offset <= 0\n", 2},
		{{"-x", "none", "pic.velt"}, "", "\nError:-x: offset <= 0\n", 2},
		{{"-y", "-8", "pic.velt"}, "", "\nError:-y: offset <= 0\n", 2},
		// Beyond 16 bits, in each option's own words.
		{{"-i", "32768", "pic.velt"}, "", "\nError:-i: indent > 32767\n", 2},
		{{"-x", "65537", "pic.velt"}, "", "\nError:-x: offset > 32767\n", 2},
		{{"-y", "99999999999999999999", "pic.velt"}, "", "\nError:-y: offset > 32767\n", 2},
		// No column left to print: the pass would be empty.
		{{"-x", "20", "pic.velt"}, "", "\nError:-x: offset >= picture width (20)\n", 2},
		{{"-x", "32767", "pic.velt"}, "", "\nError:-x: offset >= picture width (20)\n", 2},
		{{"-y", "4", "pic.velt"}, "", "\nError:premature end of file 'pic.velt'\n", 2},
		{{"-k", "pic.velt"}, "", usage + "\nError:don't understand flag '-k'\n", 2},
		{{"-bs", "pic.velt"}, "", usage + "\nError:don't understand flag '-s'\n", 2},
		{{"pic.velt", "pic.velt"}, "", usage + "\nError:too many data files specified\n", 2},
		{{"missing.velt"}, "", "\nError:Can't open input file 'missing.velt'\n", 2},
		{{".."}, "", "\nError:Can't open input file '..'\n", 2},
		{{"-o", "no/such/dir.dot", "pic.velt"}, "", "\nError:Can't create output file 'no/such/dir.dot'\n", 2},
		// The echo goes to standard output, which is also the printer
		// stream; the header line and a mark for each row go to the error
		// stream.
		{{"-t", "pic.velt", "-"},
	         "pic.velt:\n-:\n" + dot,
	         "no_file x:20 y:3 (offs 0, 0 xbytes:3)\n y:0  y:1  y:2 ",
	         0},
		// Column 0 left out: the pass of the first case less its first byte.
		{{"-ti", "0", "-x", "1", "pic.velt"},
	         "-x:\npic.velt:\n" + start_of_job + std::string("\x1bK\x13\x00", 4) + dot.substr(10, 19) +
	                 "\r\n\x1b"
	                 "2\x0c",
	         "no_file x:20 y:3 (offs 1, 0 xbytes:3)\n y:0  y:1  y:2 ",
	         0},
		{{"-t", "-y", "9", "pic.velt"},
	         "-y:\npic.velt:\n",
	         "no_file x:20 y:3 (offs 0, 9 xbytes:3)\n\nError:premature end of file 'pic.velt'\n",
	         2},
	};
	for (const auto &c : cases)
		expect_command(VELTDOT, c);
}

// Rows that stop short.  A pass goes out only once the first row of the
// next one has been read, so the pass under construction and the end of
// the job are lost.  600 x 20 has 75 bytes a row, passes of 486 bytes.
TEST(Veltdot, TruncatedData)
{
	// One row more than the header says, for reading past the last row.
	const std::string file = read_file(data + "/w600h20.velt") + std::string(75, '\xff');
	const size_t pass = 486;
	struct {
		size_t pixels;
		std::vector<std::string> args;
		const char *golden;  // the whole job; nullptr: nothing may be sent
		size_t passes;       // passes of it sent before the shortage
		const char *trace;
	} cases[] = {
		{0, {}, "w600h20.dot", 0, "end at line 1 (75 bytes) "},
		{74, {}, "w600h20.dot", 0, "end at line 1 (75 bytes) "},
		{75 * 8 + 10,
	         {},
	         "w600h20.dot",
	         0,
	         " y:0  y:1  y:2  y:3  y:4  y:5  y:6  y:7 end at line 9 (675 bytes) "},
		{75 * 9,
	         {},
	         "w600h20.dot",
	         1,
	         " y:0  y:1  y:2  y:3  y:4  y:5  y:6  y:7  y:8 end at line 10 (750 bytes) "},
		{75 * 19 + 74,
	         {"-y", "8"},
	         "w600h20-y8.dot",
	         1,
	         " y:0  y:1  y:2  y:3  y:4  y:5  y:6  y:7  y:8  y:9  y:10 end at line 12 (900 bytes) "},
		// Too few rows to leave out: nothing is sent.
		{75 * 5, {"-y", "8"}, nullptr, 0, ""},
		// More rows left out than the picture has: the row after the last
		// is never read.
		{75 * 21, {"-y", "21"}, nullptr, 0, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pixels);
		scratch s;
		write_file(s / "cut.velt", file.substr(0, 128 + c.pixels));
		std::vector<std::string> args = c.args;
		args.push_back("cut.velt");
		const std::string message = "\nError:premature end of file 'cut.velt'\n";
		run_result r = run(VELTDOT, args, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, message);
		const std::string job = c.golden ? read_file(data + "/" + c.golden) : "";
		EXPECT_EQ(r.out, job.substr(0, c.golden ? 5 + c.passes * pass : 0));

		// Into a file: none is made of a job cut short.
		args.insert(args.begin(), {"-t", "-o", "out.dot"});
		r = run(VELTDOT, args, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		const std::string y_offset = c.args.empty() ? "0" : c.args[1];
		EXPECT_EQ(r.err, "w600h20 x:600 y:20 (offs 0, " + y_offset + " xbytes:75)\n" + c.trace + message);
		EXPECT_EQ(files_in(s.dir), std::vector<std::string>{"cut.velt"});
	}
}

}  // namespace
}  // namespace fern::test
