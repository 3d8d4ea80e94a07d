// fernbake run as a user would run it: arguments, standard input from
// /dev/null, standard output and error captured, exit status checked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace fern::test {
namespace {

const std::string data = DATA_DIR;

const std::string usage = "Usage:\n"
			  "\tfernbake [options] ifs_data_file\n"
			  "Options are:\n"
			  "\t-o str\toutput file name (default standard output)\n"
			  "\t-x num\tx size (default 512)\n"
			  "\t-y num\ty size (default 512)\n"
			  "\t-s num\tx and y size (shorthand for square output)\n"
			  "\t-r num\trelative density (multiplier for the file value)\n"
			  "\t-i\tdon't reduce the density if im mode (1/im_levels)\n"
			  "\t-q\tquiet mode, don't stop at keyboard input\n"
			  "\n";

const std::string empty_warning = "\nWarning:the picture is empty\n";

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// Each case runs in a fresh directory holding a copy of its data file, so
// that names echoed or written into headers are the same everywhere.  The
// expected standard output, standard error and output file (if the case
// names one) stand beside the input in data/ as NAME.out, NAME.err and
// NAME.velt.
TEST(Fernbake, GoldenFiles)
{
	struct {
		const char *name, *input;
		std::vector<std::string> args;
		const char *output;  // the -o file, or nullptr
	} cases[] = {
		// One point, drawn 100 times (a whole cycle for a budget of 60),
		// a mark for each.  Column 9, row 1 of a 20 x 3 picture.
		{"dot", "dot.ifs", {"-x", "20", "-y", "3", "dot.ifs"}, nullptr},
		{"fern64", "fern.ifs", {"-q", "-s", "64", "fern.ifs"}, nullptr},
		// White space in the name would split the header's name field.
		{"groups",
	         "groups.ifs",
	         {"-x", "96", "-y", "48", "-o", "two groups.velt", "groups.ifs"},
	         "two groups.velt"},
		{"erase", "erase.ifs", {"-qs", "32", "-o", "erase.velt", "erase.ifs"}, "erase.velt"},
		{"erase-im", "erase-im.ifs", {"-s", "32", "-o", "erase-im.velt", "erase-im.ifs"}, "erase-im.velt"},
		{"erase-im-i", "erase-im.ifs", {"-i", "-s", "32", "-o", "x.velt", "erase-im.ifs"}, "x.velt"},
		// With -t and no -o the echo and the listing share standard output
		// with the picture.
		{"trace", "dot.ifs", {"-t", "-q", "-s", "16", "dot.ifs", "-"}, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string dir = temp_dir();
		write_file(dir + "/" + c.input, read_file(data + "/" + c.input));
		const run_result r = run(FERNBAKE, c.args, "/dev/null", dir);
		EXPECT_EQ(r.status, 0);
		const std::string base = data + "/" + c.name;
		EXPECT_EQ(r.out, read_file(base + ".out"));
		EXPECT_EQ(r.err, read_file(base + ".err"));
		if (c.output) {
			EXPECT_EQ(read_file(dir + "/" + c.output), read_file(base + ".velt"));
		}
	}
}

TEST(Fernbake, CommandLineErrors)
{
	const std::string dot = data + "/dot.ifs";
	struct {
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{{}, "\nError:No IFS data file specified\n"},
		{{"-q", "-"}, "\nError:No IFS data file specified\n"},
		{{"-z", dot}, usage + "\nError:don't understand flag '-z'\n"},
		{{"-qX", dot}, usage + "\nError:don't understand flag '-X'\n"},
		{{dot, dot}, usage + "\nError:too many data files specified\n"},
		{{"-o"}, "\nError:-o: output file name missing\n"},
		{{dot, "-x"}, "\nError:-x: size missing\n"},
		{{"-y"}, "\nError:-y: size missing\n"},
		{{"-s"}, "\nError:-s: size missing\n"},
		{{"-r"}, "\nError:-r: value missing\n"},
		{{"-xy", "10"}, "\nError:-y: size missing\n"},
		{{"-x", "abc", dot}, "\nError:-x: size <= 0\n"},
		{{"-y", "-5", dot}, "\nError:-y: size <= 0\n"},
		{{"-s", "0", dot}, "\nError:-s: size <= 0\n"},
		{{"-x", "32768", dot}, "\nError:-x: size > 32767\n"},
		{{"-s", "99999999999999999999999", dot}, "\nError:-s: size > 32767\n"},
		{{"-y", "-99999999999999999999999", dot}, "\nError:-y: size <= 0\n"},
		{{"-r", "0", dot}, "\nError:-r: factor <= 0\n"},
		{{"-r", "-inf", dot}, "\nError:-r: factor <= 0\n"},
		{{"-r", "nan", dot}, "\nError:-r: factor not finite\n"},
		{{"-r", "1e999", dot}, "\nError:-r: factor not finite\n"},
		{{"-o", "a", "-o", "b", dot}, "\nError:-o: too many output files\n"},
		{{"no such file"}, "\nError:Can't open input file 'no such file'\n"},
		{{data}, "\nError:Can't open input file '" + data + "'\n"},
		{{"-o", "/nonexistent/dir/out.velt", dot},
	         "\nError:Can't create output file '/nonexistent/dir/out.velt'\n"},
		{{"-q", "-o", "/dev/full", dot},
	         "\nError:could not write to file '/dev/full': No space left on device\n"},
	};
	for (const auto &c : cases) {
		std::string name;
		for (const std::string &a : c.args)
			name += a + " ";
		SCOPED_TRACE(name);
		const run_result r = run(FERNBAKE, c.args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.out, "");
	}
}

TEST(Fernbake, BadDataFilesEndWithAMessage)
{
	const std::string long_number(300, '7');
	struct {
		const char *name;
		std::string content, err;
	} cases[] = {
		{"empty", "", "premature end of input file"},
		{"comments only", "# nothing\n\n", "premature end of input file"},
		{"binary garbage", std::string("\x00\x01\xfe\xff\x1b[2J\x7f\x80", 10) + "\n\x90\x91\n",
	         "Size zero  --  no transformations"},
		{"overlong line", std::string(100000, 'x'), "Size zero  --  no transformations"},
		{"overlong number", long_number, "line 1: integer out of range (-32768 to 32767)"},
		{"group outside the table", "1 1 0\n0 1 0 1\n0 0 0 0 0 0 1 1 99\n",
	         "line 3: group 99 out of range 0 to 25"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string dir = temp_dir();
		write_file(dir + "/in.ifs", c.content);
		const run_result r = run(FERNBAKE, {"-o", "out.velt", "in.ifs"}, "/dev/null", dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + c.err + "\n");
		// A file is made only for a picture.
		EXPECT_FALSE(exists(dir + "/out.velt"));
		std::remove((dir + "/in.ifs").c_str());
		EXPECT_EQ(rmdir(dir.c_str()), 0) << "a temporary file was left";
	}
}

// Data files at the ends of the number range are legal: the run does the
// budget it announced, writes the whole picture and ends.
TEST(Fernbake, ExtremeDataFilesRunToTheEnd)
{
	const std::string two_maps = "0.5 0 0 0.5 0 0 1 1 0\n0.5 0 0 0.5 0.5 0.5 1 1 0\n";
	struct {
		const char *name;
		std::string content;
		bool drawn;           // some pixel is set
		const char *message;  // in the progress text
	} cases[] = {
		{"weights that sum to infinity",
	         "2 1 0\n0 1 0 1\n0.5 0 0 0.5 0 0 1e308 1 0\n0.5 0 0 0.5 0.5 0.5 1e308 1 0\n", true,
	         "Density is 1 giving 4.1e+03 iterations."},
		{"coefficients of 1e308", "1 1 0\n0 1 0 1\n1e308 -1e308 1e308 1e308 1e308 -1e308 1 1 0\n", false,
	         "Density is 1 giving 4.1e+03 iterations."},
		{"area of width 0", "2 1 0\n0 0 0 1\n" + two_maps, false, "Density is 1 giving 4.1e+03 iterations."},
		{"area of width 1e-300", "2 1 0\n0 1e-300 0 1\n" + two_maps, false,
	         "Density is 1 giving 4.1e+03 iterations."},
		// The whole attractor falls on the one pixel at the area's origin.
		{"area of width 1e300", "2 1 0\n0 1e300 0 1e300\n" + two_maps, true,
	         "Density is 1 giving 4.1e+03 iterations."},
		{"imm 32767", "2 32767 32767\n0 1 0 1\n" + two_maps, true,
	         "(Density multiplied by 1/32767 for im mode.)"},
		{"imm negative", "2 1 -5\n0 1 0 1\n" + two_maps, false, "Density is 1 giving 4.1e+03 iterations."},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string dir = temp_dir();
		write_file(dir + "/in.ifs", c.content);
		const run_result r = run(FERNBAKE, {"-s", "64", "in.ifs"}, "/dev/null", dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
		ASSERT_EQ(r.out.size(), 128u + 8 * 64);
		EXPECT_EQ(r.out.substr(0, 14), "no_file 64 64\n");
		EXPECT_EQ(r.out.find_first_not_of('\0', 128) != std::string::npos, c.drawn);
		EXPECT_EQ(r.err.ends_with(empty_warning), !c.drawn) << r.err;
	}
}

// A blank picture is written as any other, and then fernbake says so, as
// the last thing on standard error, quiet or not; the status stays 0.
TEST(Fernbake, WarnsWhenThePictureIsEmpty)
{
	const std::string two_maps = "0.5 0 0 0.5 0 0 1 1 0\n0.5 0 0 0.5 0.5 0.5 1 1 0\n";
	struct {
		const char *name;
		std::string content;
		std::vector<std::string> args;
		bool empty;
	} cases[] = {
		{"every map erases", "2 4 0\n0 1 0 1\n0.5 0 0 0.5 0 0 1 0 0\n0.5 0 0 0.5 0.5 0.5 1 0 0\n", {}, true},
		{"the area misses the attractor", "2 4 0\n5 1 5 1\n" + two_maps, {}, true},
		{"too few iterations for a point", "2 1 0\n0 1 0 1\n" + two_maps, {"-r", "1e-9"}, true},
		// One point is enough.
		{"a single point", "1 1 0\n0 1 0 1\n0 0 0 0 0.5 0.5 1 1 0\n", {}, false},
		{"two maps", "2 1 0\n0 1 0 1\n" + two_maps, {}, false},
	};
	for (const auto &c : cases) {
		for (const bool quiet : {false, true}) {
			SCOPED_TRACE(std::string(c.name) + (quiet ? ", -q" : ""));
			const std::string dir = temp_dir();
			write_file(dir + "/in.ifs", c.content);
			std::vector<std::string> args = c.args;
			if (quiet)
				args.push_back("-q");
			args.insert(args.end(), {"-s", "64", "-o", "out.velt", "in.ifs"});
			const run_result r = run(FERNBAKE, args, "/dev/null", dir);
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(r.out, "");
			const std::string picture = read_file(dir + "/out.velt");
			ASSERT_EQ(picture.size(), 128u + 8 * 64);
			EXPECT_EQ(picture.find_first_not_of('\0', 128) == std::string::npos, c.empty);
			if (!c.empty) {
				EXPECT_EQ(r.err.find("Warning:"), std::string::npos) << r.err;
				continue;
			}
			// Quiet, the warning is all; otherwise it follows the bar.
			if (quiet)
				EXPECT_EQ(r.err, empty_warning);
			else
				EXPECT_TRUE(r.err.ends_with("*\n" + empty_warning) ||
				            r.err.ends_with("|\n\n" + empty_warning))
					<< r.err;
		}
	}
}

TEST(Fernbake, SizesAndFlagsCombine)
{
	struct {
		std::vector<std::string> args;
		std::string header;  // text of the VELT header
		size_t size;         // of the whole file
	} cases[] = {
		{{"-s", "100", "-x", "200"}, "no_file 200 100\n", 128 + 25 * 100},
		{{"-x", "200", "-s", "100"}, "no_file 100 100\n", 128 + 13 * 100},
		{{"-xy", "300", "200"}, "no_file 300 200\n", 128 + 38 * 200},
		{{"-x", " +17"}, "no_file 17 512\n", 128 + 3 * 512},
		{{"-y", "9rows"}, "no_file 512 9\n", 128 + 64 * 9},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-q", "-r", "0.01", data + "/dot.ifs"});
		const run_result r = run(FERNBAKE, args);
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.out.size(), c.size);
		EXPECT_EQ(r.out.substr(0, c.header.size()), c.header);
		EXPECT_EQ(r.out.substr(c.header.size(), 128 - c.header.size()),
		          std::string(128 - c.header.size(), '\0'));
	}
}

TEST(Fernbake, LongOutputNamesAreOpenedInFullAndCutInTheHeader)
{
	const std::string dir = temp_dir();
	const std::string name(150, 'n');
	const run_result r = run(FERNBAKE, {"-q", "-s", "8", "-o", name, data + "/dot.ifs"}, "/dev/null", dir);
	ASSERT_EQ(r.status, 0) << r.err;
	const std::string file = read_file(dir + "/" + name);
	ASSERT_EQ(file.size(), 128u + 8);
	EXPECT_EQ(file.substr(0, 106), std::string(99, 'n') + " 8 8\n" + '\0' + '\0');
}

// A mark stands for iterations / 50 plotted points, and the last cycle of
// about 100 iterations always runs to its end: a run of few iterations goes
// past its total by up to a cycle, and marks past the bar's 50 as it does.
// The fern at 7 x 7 has 490 iterations, 9 points a mark and five cycles, 500
// points: 55 marks.  At 30 x 30 and a tenth of its density, 90 iterations
// and one point a mark: one cycle, 100 marks.  At 64 x 64, 50.
TEST(Fernbake, MarksAreTheIterationsOverFiftyPlottedPoints)
{
	const struct {
		std::vector<std::string> args;
		long marks;
	} cases[] = {
		{{"-s", "7"}, 55},
		{{"-s", "30", "-r", "0.01"}, 100},
		{{"-s", "64"}, 50},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-o", "/dev/null", data + "/fern.ifs"});
		const run_result r = run(FERNBAKE, args);
		EXPECT_EQ(r.status, 0) << r.err;
		const std::string bar = r.err.substr(r.err.rfind("|\n") + 2);
		EXPECT_EQ(std::count(bar.begin(), bar.end(), '*'), c.marks) << r.err;
	}
}

}  // namespace
}  // namespace fern::test
