// velttopbm and pbmtovelt run as a user would run them, against expected
// files in data/ worked out apart from this code and read back by netpbm.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/velt.h"
#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

const std::string topbm_usage = "Usage:\n"
				"\tvelttopbm [options] [velt_file]\n"
				"Options are:\n"
				"\t-o string\toutput file name\n"
				"\t-p\t\tplain PBM (P1) instead of raw (P4)\n"
				"\n";

const std::string tovelt_usage = "Usage:\n"
				 "\tpbmtovelt [options] [pbm_file]\n"
				 "Options are:\n"
				 "\t-o string\toutput file name\n"
				 "\n";

// Each picture, from a named file and through -o alike, and from standard
// input, must come out as the expected PBM file byte for byte.
TEST(Velttopbm, GoldenFiles)
{
	const golden cases[] = {
		// Rows padded to whole bytes, as in VELT; the name in a comment.
		{"w20h3.velt", {}, "w20h3.pbm"},
		{"w100h8.velt", {}, "w100h8.pbm"},
		// Plain: a row is 100 digits, in lines of 70 and 30.
		{"w20h3.velt", {"-p"}, "w20h3-p.pbm"},
		{"w9h9.velt", {"-p"}, "w9h9-p.pbm"},
		{"w100h8.velt", {"-pp"}, "w100h8-p.pbm"},
		// Set bits beyond the width are not part of the picture.
		{"w12h2-spare.velt", {}, "w12h2-spare.pbm"},
		{"w12h2-spare.velt", {"-p"}, "w12h2-spare-p.pbm"},
		// The name as the VELT readers take it: cut to 99 characters.
		{"long-name.velt", {"-", "-"}, "w20h3-long.pbm"},
		{"odd-header.velt", {}, "w20h3-odd.pbm"},
	};
	for (const auto &c : cases) {
		expect_golden(VELTTOPBM, c);
		const run_result r = run(VELTTOPBM, c.args, data + "/" + c.input);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, read_file(data + "/" + c.expected)) << "from standard input";
	}
}

// The VELT file is written as fernbake writes it, so the header names the
// output: each case runs where `name` is the expected header's name, with
// -o and that name, or to standard output for no_file.  Standard input
// gives the same.
TEST(Pbmtovelt, GoldenFiles)
{
	const struct {
		const char *input, *name, *expected;
	} cases[] = {
		{"w20h3.pbm", "", "w20h3.velt"},
		{"w20h3-p.pbm", "", "w20h3.velt"},
		{"w100h8.pbm", "w100h8", "w100h8.velt"},
		{"w100h8-p.pbm", "w100h8", "w100h8.velt"},
		{"w9h9-p.pbm", "w9h9", "w9h9.velt"},
		// Comments and white space wherever PBM allows them, CR LF line
		// ends, a comment in the pixels of a plain file.
		{"in-comments-p.pbm", "", "w20h3.velt"},
		// Plain digits need no white space between them.
		{"in-tight-p.pbm", "", "w20h3.velt"},
		// A comment after the height: the raster starts after its line
		// end.  The bits beyond the width are set and must come out 0.
		{"in-comment-after-height.pbm", "", "w20h3.velt"},
		{"w12h2-spare.pbm", "w12h2", "w12h2.velt"},
		{"w12h2-spare-p.pbm", "w12h2", "w12h2.velt"},
		// A stream of two pictures: the first.
		{"in-two-images.pbm", "", "w20h3.velt"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.input);
		const std::string name = c.name, want = read_file(data + "/" + c.expected);
		for (bool from_stdin : {false, true}) {
			scratch s;
			std::vector<std::string> args;
			if (!name.empty())
				args = {"-o", name};
			if (!from_stdin)
				args.push_back(data + "/" + c.input);
			const run_result r =
				run(PBMTOVELT, args, from_stdin ? data + "/" + c.input : "/dev/null", s.dir);
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(name.empty() ? r.out : read_file(s / name), want);
		}
	}
}

// The header name follows fernbake's rules: as typed, white space as "_",
// cut to 99 characters.
TEST(Pbmtovelt, HeaderNamesTheOutputAsTyped)
{
	const std::string pbm = data + "/w20h3.pbm";
	const std::string long_name(150, 'n');
	const struct {
		std::string name, header;
	} cases[] = {
		{"pic.velt", "pic.velt 20 3\n"},
		{"./sub/../pic.velt", "./sub/../pic.velt 20 3\n"},
		{"my picture\t1.velt", "my_picture_1.velt 20 3\n"},
		{long_name, std::string(99, 'n') + " 20 3\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		scratch s;
		std::filesystem::create_directory(s / "sub");
		const run_result r = run(PBMTOVELT, {"-o", c.name, pbm}, "/dev/null", s.dir);
		ASSERT_EQ(r.status, 0) << r.err;
		const std::string file = read_file(s / c.name);
		EXPECT_EQ(file, velt(c.header, read_file(data + "/w20h3.velt").substr(velt_header_size)));
	}
}

// What fernbake draws comes back the same, byte for byte, through PBM of
// either kind, by name and through pipes (files stand in for them here).
TEST(PbmRoundTrip, FernbakeVelttopbmPbmtovelt)
{
	const struct {
		int x, y;
	} sizes[] = {{1, 5}, {7, 9}, {8, 8}, {9, 30}, {20, 3}, {71, 40}, {333, 200}};
	for (const auto &size : sizes) {
		for (const std::vector<std::string> &plain : {std::vector<std::string>{}, {"-p"}}) {
			SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y) +
			             (plain.empty() ? "" : " -p"));
			scratch s;
			run_result r = run(FERNBAKE,
			                   {"-q", "-r", "4", "-x", std::to_string(size.x), "-y", std::to_string(size.y),
			                    "-o", "pic.velt", FERN_IFS},
			                   "/dev/null", s.dir);
			ASSERT_EQ(r.status, 0) << r.err;
			const std::string baked = read_file(s / "pic.velt");
			if (size.x > 8) {
				ASSERT_NE(baked.find_first_not_of('\0', velt_header_size), std::string::npos)
					<< "an empty picture";
			}

			std::vector<std::string> args = plain;
			args.insert(args.end(), {"-o", "pic.pbm", "pic.velt"});
			ASSERT_EQ(run(VELTTOPBM, args, "/dev/null", s.dir).status, 0);
			r = run(PBMTOVELT, {"-o", "pic.velt", "pic.pbm"}, "/dev/null", s.dir);
			ASSERT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(read_file(s / "pic.velt"), baked);

			// fernbake | velttopbm | pbmtovelt: no_file all the way.
			r = run(FERNBAKE, {"-q", "-r", "4", "-x", std::to_string(size.x), "-y", std::to_string(size.y),
			                   FERN_IFS});
			write_file(s / "baked", r.out);
			r = run(VELTTOPBM, plain, s / "baked");
			write_file(s / "pbm", r.out);
			r = run(PBMTOVELT, {}, s / "pbm");
			EXPECT_EQ(r.out, read_file(s / "baked"));
		}
	}
}

// Option errors, the trace and standard input.
TEST(Velttopbm, CommandLine)
{
	const std::string pbm = read_file(data + "/w20h3.pbm"), plain = read_file(data + "/w20h3-p.pbm");
	const command cases[] = {
		{{"-z", "pic.velt"}, "", topbm_usage + "\nError:don't understand flag '-z'\n", 2},
		{{"-pP", "pic.velt"}, "", topbm_usage + "\nError:don't understand flag '-P'\n", 2},
		{{"pic.velt", "other.velt"}, "", topbm_usage + "\nError:too many data files specified\n", 2},
		{{"pic.velt", "-o"}, "", "\nError:-o: output file name missing\n", 2},
		{{"-o", "a", "-o", "b", "pic.velt"}, "", "\nError:-o: too many output files\n", 2},
		{{"missing.velt"}, "", "\nError:Can't open input file 'missing.velt'\n", 2},
		{{"."}, "", "\nError:Can't open input file '.'\n", 2},
		{{"-o", "no/such/dir.pbm", "pic.velt"}, "", "\nError:Can't create output file 'no/such/dir.pbm'\n", 2},
		{{"-o", "/dev/full", "pic.velt"},
	         "",
	         "\nError:could not write to file '/dev/full': No space left on device\n",
	         2},
		// No name, or "-": standard input, here /dev/null.
		{{}, "", "\nError:premature end of file 'standard input'\n", 2},
		{{"-p", "-"}, "", "\nError:premature end of file 'standard input'\n", 2},
		{{"-o", "", "pic.velt"}, "", "\nError:-o: output file name missing\n", 2},
		// From -t on each argument is echoed; the header goes to the error
		// stream before it is checked.
		{{"-p", "-t", "pic.velt", "-"}, "pic.velt:\n-:\n" + plain, "no_file x:20 y:3  xbytes:3\n", 0},
		{{"-to", "t.pbm", "pic.velt"}, "pic.velt:\n", "no_file x:20 y:3  xbytes:3\n", 0},
	};
	for (const auto &c : cases)
		expect_command(VELTTOPBM, c);
}

TEST(Pbmtovelt, CommandLine)
{
	const std::string velt = read_file(data + "/w20h3.velt");
	const command cases[] = {
		{{"-p", "pic.pbm"}, "", tovelt_usage + "\nError:don't understand flag '-p'\n", 2},
		{{"pic.pbm", "other.pbm"}, "", tovelt_usage + "\nError:too many data files specified\n", 2},
		{{"-o"}, "", "\nError:-o: output file name missing\n", 2},
		{{"-oo", "a", "b", "pic.pbm"}, "", "\nError:-o: too many output files\n", 2},
		{{"missing.pbm"}, "", "\nError:Can't open input file 'missing.pbm'\n", 2},
		{{"-o", "no/such/dir.velt", "pic.pbm"}, "", "\nError:Can't create output file 'no/such/dir.velt'\n", 2},
		{{"-o", "/dev/full", "pic.pbm"},
	         "",
	         "\nError:could not write to file '/dev/full': No space left on device\n",
	         2},
		{{"-"}, "", "\nError:premature end of file 'standard input'\n", 2},
		{{"-t", "pic.pbm"}, "pic.pbm:\n" + velt, "P4 x:20 y:3  xbytes:3\n", 0},
		{{"-t", "-o", "t.velt", "plain.pbm"}, "-o:\nplain.pbm:\n", "P1 x:20 y:3  xbytes:3\n", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		scratch s;
		write_file(s / "pic.pbm", read_file(data + "/w20h3.pbm"));
		write_file(s / "plain.pbm", read_file(data + "/w20h3-p.pbm"));
		const run_result r = run(PBMTOVELT, c.args, "/dev/null", s.dir);
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}
}

// Input that is no usable picture: one message and status 2.  What goes
// out to a pipe named with -o is nothing when the header was refused, else
// the header and the rows that arrived whole; a file of that name keeps
// what it held.
struct bad_input {
	const char *what;
	std::string file, err, out;
};

void expect_bad_input(const char *program, const std::vector<bad_input> &cases)
{
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		scratch s;
		write_file(s / "bad", c.file);
		ASSERT_EQ(mkfifo((s / "out").c_str(), 0600), 0);
		std::string piped;
		std::thread reader([&] { piped = read_file(s / "out"); });
		run_result r = run(program, {"-o", "out", "bad"}, "/dev/null", s.dir);
		reader.join();
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "\nError:" + c.err + "\n");
		EXPECT_EQ(piped, c.out);

		std::filesystem::remove(s / "out");
		write_file(s / "out", "what was there before");
		r = run(program, {"-o", "out", "bad"}, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(read_file(s / "out"), "what was there before");
		EXPECT_EQ(files_in(s.dir), (std::vector<std::string>{"bad", "out"}));
	}
}

TEST(Velttopbm, BadInput)
{
	const std::string rows = read_file(data + "/w20h3.velt").substr(velt_header_size);
	const std::string pbm = "P4\n# no_file\n20 3\n";
	const std::string range = "out of range (1 to 32767) in file 'bad'";
	const std::vector<bad_input> cases = {
		{"empty", "", "premature end of file 'bad'", ""},
		{"127 bytes", velt("no_file 20 3\n").substr(0, 127), "premature end of file 'bad'", ""},
		{"a PNG file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(200, '\x01'),
	         "'bad' is not a VELT file", ""},
		{"all zero", velt("", rows), "'bad' is not a VELT file", ""},
		{"name only", velt("pic\n", rows), "'bad' is not a VELT file", ""},
		{"width 0", velt("pic 0 3\n", rows), "picture size 0 x 3 " + range, ""},
		{"height 0", velt("pic 20 0\n", rows), "picture size 20 x 0 " + range, ""},
		{"no height", velt("pic 20\n", rows), "picture size 20 x 0 " + range, ""},
		{"negative", velt("pic -20 3\n", rows), "picture size -20 x 3 " + range, ""},
		{"width 32768", velt("pic 32768 1\n", std::string(4096, '\0')), "picture size 32768 x 1 " + range, ""},
		{"height 32768", velt("pic 8 32768\n"), "picture size 8 x 32768 " + range, ""},
		{"huge", velt("pic 99999999999999999999 3\n"), "picture size 2147483647 x 3 " + range, ""},
		{"no rows", velt("no_file 20 3\n"), "premature end of file 'bad' after 0 of 3 rows", pbm},
		{"a row and a half", velt("no_file 20 3\n", rows.substr(0, 5)),
	         "premature end of file 'bad' after 1 of 3 rows", pbm + rows.substr(0, 3)},
		{"a byte short", velt("no_file 20 3\n", rows.substr(0, 8)),
	         "premature end of file 'bad' after 2 of 3 rows", pbm + rows.substr(0, 6)},
	};
	expect_bad_input(VELTTOPBM, cases);
}

TEST(Pbmtovelt, BadInput)
{
	const std::string rows = read_file(data + "/w20h3.velt").substr(velt_header_size);
	const std::string head = velt("out 20 3\n");
	const std::string range = "out of range (1 to 32767) in file 'bad'";
	const std::vector<bad_input> cases = {
		{"empty", "", "premature end of file 'bad'", ""},
		{"only P", "P", "premature end of file 'bad'", ""},
		{"a VELT file", read_file(data + "/w20h3.velt"), "'bad' is not a PBM file", ""},
		{"a grey map", "P5\n20 3\n255\n" + std::string(60, '\x80'), "'bad' is not a PBM file", ""},
		{"a colour map", "P3\n1 1\n255\n0 0 0\n", "'bad' is not a PBM file", ""},
		{"lower case", "p4\n20 3\n" + rows, "'bad' is not a PBM file", ""},
		{"no white space after P4", "P420 3\n" + rows, "bad PBM header in file 'bad'", ""},
		{"letters for the width", "P4\nwide 3\n" + rows, "bad PBM header in file 'bad'", ""},
		{"number glued to text", "P4\n20x 3\n" + rows, "bad PBM header in file 'bad'", ""},
		{"negative width", "P4\n-20 3\n" + rows, "bad PBM header in file 'bad'", ""},
		{"vertical tab is no white space", "P1\n20\v3\n", "bad PBM header in file 'bad'", ""},
		{"cut in the header", "P4\n20", "premature end of file 'bad'", ""},
		{"cut in a comment", "P1\n20 # the height is", "premature end of file 'bad'", ""},
		{"width 0", "P4\n0 3\n", "picture size 0 x 3 " + range, ""},
		{"height 0", "P1 20 0\n", "picture size 20 x 0 " + range, ""},
		{"width 32768", "P4\n32768 1\n" + std::string(4096, '\0'), "picture size 32768 x 1 " + range, ""},
		{"height 32768", "P1\n1 32768\n", "picture size 1 x 32768 " + range, ""},
		{"huge", "P4 99999999999999999999 3\n", "picture size 2147483647 x 3 " + range, ""},
		// Once the PBM header is read the VELT header goes out, then the
		// rows as they arrive whole.
		{"no rows", "P4\n20 3", "premature end of file 'bad' after 0 of 3 rows", head},
		{"no rows after the line end", "P4\n20 3\n", "premature end of file 'bad' after 0 of 3 rows", head},
		{"a byte short", "P4\n20 3\n" + rows.substr(0, 8), "premature end of file 'bad' after 2 of 3 rows",
	         head + rows.substr(0, 6)},
		{"plain, a digit short", "P1 20 3 " + std::string(59, '1'),
	         "premature end of file 'bad' after 2 of 3 rows", head + "\xff\xff\xf0\xff\xff\xf0"},
		{"plain, a 2", "P1 20 3\n" + std::string(25, '0') + "2",
	         "bad character '2' in row 2, column 6 of file 'bad'", head + std::string(3, '\0')},
		{"plain, a letter", "P1 2 1\n1 x", "bad character 'x' in row 1, column 2 of file 'bad'",
	         velt("out 2 1\n")},
		{"plain, a zero byte", std::string("P1 2 1\n1\0", 9),
	         "bad character 0x00 in row 1, column 2 of file 'bad'", velt("out 2 1\n")},
		{"plain, a form feed", "P1 2 1\n1\f1", "bad character 0x0c in row 1, column 2 of file 'bad'",
	         velt("out 2 1\n")},
	};
	expect_bad_input(PBMTOVELT, cases);
}

}  // namespace
}  // namespace fern::test
