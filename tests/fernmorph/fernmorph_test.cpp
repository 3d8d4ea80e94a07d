// fernmorph as a user runs it: as many files as frames asked for, the
// keyframes written as themselves, every file a data file that reads back,
// and one Error line, with no file written, for every mistake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ifs.h"
#include "formats/ifsread.h"
#include "platform/files.h"
#include "platform/textfile.h"
#include "tests/support/run.h"

namespace fern::test {
namespace {

namespace fs = std::filesystem;

// A directory of keyframes, named as a user would: a fern in two groups, a
// spiral and a tree, without colour lines, and the fern with them.
struct scratch {
	const std::string dir = temp_dir();
	const std::string examples = std::string(SOURCE_DIR) + "/examples/";
	scratch()
	{
		const std::string fern = "4 10 0\n-2.75 5.5 -0.25 10.5\n"
					 "0 0 0 0.16 0 0 0.01 1 0\n"
					 "0.85 0.04 -0.04 0.85 0 1.6 0.85 2 0\n"
					 "0.2 -0.26 0.23 0.22 0 1.6 0.07 3 0\n"
					 "-0.15 0.28 0.26 0.24 0 0.44 0.07 1 1\n";
		write_file(dir + "/a.ifs", "# a fern\n" + fern);
		write_file(dir + "/coloured.ifs", fern + "0 0 0\n1 3 1\n3 1 1\n2 2 3\n");
		fs::copy_file(examples + "spiral.ifs", dir + "/b.ifs");
		fs::copy_file(examples + "tree.ifs", dir + "/c.ifs");
	}
	~scratch() { fs::remove_all(dir); }
};

run_result morph(const scratch &s, const std::vector<std::string> &args)
{
	return run(FERNMORPH, args, "/dev/null", s.dir);
}

// A data file read as fernbake reads it; the first comment line beside it.
struct read_set {
	ifs_store store;
	std::string comment;
};

std::unique_ptr<read_set> read_back(const std::string &path)
{
	auto r = std::make_unique<read_set>();
	std::FILE *f = open_for_reading(path.c_str());
	EXPECT_NE(f, nullptr) << path;
	if (!f)
		return r;
	text_file in(f);
	ifsread(in, r->store.set, 0);
	const std::string text = read_file(path);
	if (text.rfind("# ", 0) == 0)
		r->comment = text.substr(2, text.find('\n') - 2);
	return r;
}

void expect_same_set(const ifs_set &x, const ifs_set &y)
{
	ASSERT_EQ(x.size, y.size);
	EXPECT_EQ(x.density, y.density);
	EXPECT_EQ(x.imm, y.imm);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(x.area[i], y.area[i]);
	for (int i = 0; i < x.size; i++) {
		const ifs_map &m = x.maps[i], &n = y.maps[i];
		EXPECT_EQ(std::vector<double>({m.a, m.b, m.c, m.d, m.e, m.f, m.p}),
		          std::vector<double>({n.a, n.b, n.c, n.d, n.e, n.f, n.p}))
			<< "map " << i;
		EXPECT_EQ(m.colour, n.colour);
		EXPECT_EQ(m.group, n.group);
	}
	for (int i = 0; i < x.n_colours; i++)
		EXPECT_TRUE(x.colours[i].r == y.colours[i].r && x.colours[i].g == y.colours[i].g &&
		            x.colours[i].b == y.colours[i].b)
			<< "colour " << i;
}

std::string frame(int k)
{
	char name[32];
	std::snprintf(name, sizeof name, "%06d.ifs", k);
	return name;
}

TEST(Fernmorph, WritesAFileForEveryFrame)
{
	const struct {
		std::vector<std::string> keys;
		std::vector<std::string> options;
		int files;
	} cases[] = {
		{{"a.ifs", "c.ifs"}, {}, 25},
		{{"a.ifs", "c.ifs"}, {"-n", "4"}, 5},
		{{"a.ifs", "c.ifs"}, {"-ln", "4"}, 8},
		{{"a.ifs", "b.ifs", "c.ifs"}, {"-n", "3"}, 7},
		{{"a.ifs", "b.ifs", "c.ifs"}, {"-n", "3", "-l"}, 9},
		{{"a.ifs", "b.ifs", "c.ifs"}, {"-n", "1", "-l"}, 3},
	};
	for (const auto &c : cases) {
		scratch s;
		std::vector<std::string> args = c.options;
		args.insert(args.end(), c.keys.begin(), c.keys.end());
		args.insert(args.end(), {"-k", "sets"});
		SCOPED_TRACE(testing::PrintToString(args));
		const run_result r = morph(s, args);
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "");
		std::vector<std::string> want;
		for (int k = 0; k < c.files; k++)
			want.push_back(frame(k));
		EXPECT_EQ(files_in(s.dir + "/sets"), want);
	}
}

// Frames 0, n, 2n are the keyframes as read, number for number; every file
// in between reads back as a set of finite numbers with the maps of both
// of its keyframes, and says how it was made.
TEST(Fernmorph, KeyframesComeOutAsThemselvesAndEveryFileReadsBack)
{
	scratch s;
	const run_result r = morph(s, {"-n", "5", "a.ifs", "b.ifs", "c.ifs", "-k", "sets"});
	ASSERT_EQ(r.status, 0) << r.err;
	const std::vector<std::string> keys = {"a.ifs", "b.ifs", "c.ifs"};
	std::vector<std::unique_ptr<read_set>> key_sets;
	for (const std::string &k : keys)
		key_sets.push_back(read_back(s.dir + "/" + k));
	const std::string command = "fernmorph -n 5 a.ifs b.ifs c.ifs: frame ";
	for (int k = 0; k <= 10; k++) {
		SCOPED_TRACE(frame(k));
		const auto got = read_back(s.dir + "/sets/" + frame(k));
		const ifs_set &set = got->store.set;
		const int from = k / 5, step = k % 5;
		if (step == 0) {
			expect_same_set(set, key_sets[from]->store.set);
			EXPECT_EQ(got->comment, command + std::to_string(k) + ", keyframe " + std::to_string(from) +
			                                " (" + keys[from] + ")");
			continue;
		}
		EXPECT_EQ(got->comment, command + std::to_string(k) + ", " + std::to_string(step) +
		                                "/5 of the way from keyframe " + std::to_string(from) + " (" +
		                                keys[from] + ") to keyframe " + std::to_string(from + 1) + " (" +
		                                keys[from + 1] + ")");
		EXPECT_EQ(set.size, std::max(key_sets[from]->store.set.size, key_sets[from + 1]->store.set.size));
		EXPECT_GT(set.density, 0);
		EXPECT_GT(set.area[1], 0);
		EXPECT_GT(set.area[3], 0);
		for (int i = 0; i < set.size; i++) {
			const ifs_map &m = set.maps[i];
			EXPECT_TRUE(std::isfinite(m.a + m.b + m.c + m.d + m.e + m.f)) << "map " << i;
			EXPECT_GE(m.p, 0) << "map " << i;
		}
	}
}

// The spiral has no colour lines: beside the fern's, it takes the colours
// it is drawn in, so the in-between sets have a table.  Round the loop the
// last file leads back to the first keyframe, without being it.
TEST(Fernmorph, ALoopEndsOneStepBeforeTheFirstKeyframe)
{
	scratch s;
	const run_result r = morph(s, {"-l", "-n", "2", "coloured.ifs", "b.ifs", "-k", "sets"});
	ASSERT_EQ(r.status, 0) << r.err;
	ASSERT_EQ(files_in(s.dir + "/sets").size(), 4u);
	const auto last = read_back(s.dir + "/sets/" + frame(3));
	EXPECT_EQ(last->comment,
	          "fernmorph -n 2 -l coloured.ifs b.ifs: frame 3, 1/2 of the way from keyframe 1 (b.ifs) "
	          "to keyframe 0 (coloured.ifs)");
	const auto spiral = read_back(s.dir + "/sets/" + frame(2));
	EXPECT_EQ(spiral->store.set.colours[1].r, 3) << "the default table's first colour";
}

TEST(Fernmorph, MistakesGiveOneErrorLineAndNoFile)
{
	scratch s;
	write_file(s.dir + "/empty.ifs", "0 10 0\n0 1 0 1\n");
	write_file(s.dir + "/short.ifs", "2 10 0\n0 1 0 1\n0.5 0 0 0.5 0 0 1 1 0\n");
	write_file(s.dir + "/levels.ifs", "1 10 4\n0 1 0 1\n0.5 0 0 0.5 0 0 1 1 0\n");
	write_file(s.dir + "/file", "keep me\n");
	write_file(s.dir + "/far.ifs", "1 10 0\n0 1 0 1\n0.5 0 0 0.5 1.7e308 0 1 1 0\n");
	write_file(s.dir + "/far-away.ifs", "1 10 0\n0 1 0 1\n0.5 0 0 0.5 -1.7e308 0 1 1 0\n");
	struct mistake {
		std::vector<std::string> args;
		std::string message;
	};
	std::vector<mistake> cases = {
		{{"a.ifs", "missing.ifs", "-k", "sets"}, "Can't open input file 'missing.ifs'"},
		{{"a.ifs", "sets", "-k", "sets"}, "Can't open input file 'sets'"},
		{{"empty.ifs", "a.ifs", "-k", "sets"}, "Size zero  --  no transformations"},
		{{"a.ifs", "short.ifs", "-k", "sets"}, "premature end of input file"},
		{{"a.ifs", "b.ifs", "levels.ifs", "-k", "sets"},
	         "keyframes in different intensity modes: 'a.ifs' has imm 0, 'levels.ifs' 4"},
		{{"-n", "3", "far.ifs", "far-away.ifs", "-k", "sets"},
	         "frame 1: numbers beyond the range of doubles on the way from 'far.ifs'"},
		{{"a.ifs", "b.ifs"}, "-k: which directory to write the sets in?"},
		{{"a.ifs", "b.ifs", "-k"}, "-k: value missing"},
		{{"a.ifs", "b.ifs", "-k", ""}, "-k: directory name empty"},
		{{"a.ifs", "b.ifs", "-k", "sets", "-k", "sets"}, "-k: too many directories"},
		{{"a.ifs", "b.ifs", "-k", "file"}, "'file' is not a directory"},
		{{"a.ifs", "b.ifs", "-k", "no/sets"}, "Can't make directory 'no/sets': No such file or directory"},
		{{"-n", "0", "a.ifs", "b.ifs", "-k", "sets"}, "-n: frames must be 1 to 10000"},
		{{"-n", "10001", "a.ifs", "b.ifs", "-k", "sets"}, "-n: frames must be 1 to 10000"},
		{{"-n", "2x", "a.ifs", "b.ifs", "-k", "sets"}, "-n: '2x' is not a whole number"},
		{{"a.ifs", "b.ifs", "-k", "sets", "-n"}, "-n: value missing"},
	};
	// 101 stretches of 10000 frames make too many files for six digits.
	mistake too_many{{"-l", "-n", "10000", "-k", "sets"}, "-n: more than 1000000 files to write"};
	for (int k = 0; k < 101; k++)
		too_many.args.push_back(k % 2 ? "b.ifs" : "a.ifs");
	cases.push_back(too_many);
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const run_result r = morph(s, c.args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + c.message + "\n");
		EXPECT_EQ(r.out, "");
		EXPECT_FALSE(fs::exists(s.dir + "/sets"));
	}
	EXPECT_EQ(read_file(s.dir + "/file"), "keep me\n");

	// What the program doesn't know, or too few keyframes: its usage text,
	// then the one line.
	const struct {
		std::vector<std::string> args;
		std::string message;
	} usage[] = {
		{{"a.ifs", "b.ifs", "-k", "sets", "-x"}, "don't understand flag '-x'"},
		{{"a.ifs", "-k", "sets"}, "two keyframes at least, please"},
	};
	for (const auto &c : usage) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const run_result r = morph(s, c.args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err.find("Usage:\n\tfernmorph"), 0u);
		EXPECT_EQ(r.err.substr(r.err.find("\nError:")), "\nError:" + c.message + "\n");
		EXPECT_FALSE(fs::exists(s.dir + "/sets"));
	}
}

// A failed run leaves the files of an earlier one as they were.
TEST(Fernmorph, AFailedRunLeavesEarlierFiles)
{
	scratch s;
	ASSERT_EQ(morph(s, {"-n", "2", "a.ifs", "b.ifs", "-k", "sets"}).status, 0);
	const std::string before = read_file(s.dir + "/sets/" + frame(1));
	EXPECT_EQ(morph(s, {"-n", "2", "b.ifs", "missing.ifs", "-k", "sets"}).status, 2);
	EXPECT_EQ(files_in(s.dir + "/sets").size(), 3u);
	EXPECT_EQ(read_file(s.dir + "/sets/" + frame(1)), before);
}

}  // namespace
}  // namespace fern::test
