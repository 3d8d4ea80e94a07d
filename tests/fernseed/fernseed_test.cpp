// fernseed as a user runs it: the same files for the same seed and number
// however the run is cut or shared out, files that read back and pass the
// test when drawn again, a first comment line that makes the file again,
// and one Error line for every mistake.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/report.h"
#include "engine/fit.h"
#include "engine/ifsshow.h"
#include "engine/invent.h"
#include "engine/rand15.h"
#include "formats/ifsread.h"
#include "formats/ifswrite.h"
#include "platform/files.h"
#include "platform/textfile.h"
#include "tests/support/run.h"

#ifdef HAVE_FERNVIEW
#include "fernview/ifsinvent.h"
#endif

namespace fern::test {
namespace {

struct scratch {
	const std::string dir = temp_dir();
	~scratch() { std::filesystem::remove_all(dir); }
};

run_result seed(const std::vector<std::string> &args, const char *threads = nullptr)
{
	if (threads)
		setenv("FERN_THREADS", threads, 1);
	run_result r = run(FERNSEED, args);
	unsetenv("FERN_THREADS");
	return r;
}

// Every file of a directory, by name.
std::map<std::string, std::string> contents(const std::string &dir)
{
	std::map<std::string, std::string> files;
	for (const std::string &name : files_in(dir))
		files[name] = read_file(dir + "/" + name);
	return files;
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

// A data file read back as fernbake reads it.
struct read_set {
	ifs_store store;
	std::string comment;  // the "#" lines, without "# ", joined by newlines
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
	std::istringstream text(read_file(path));
	for (std::string line; std::getline(text, line) && line.rfind("# ", 0) == 0;) {
		if (!r->comment.empty())
			r->comment += '\n';
		r->comment.append(line, 2);
	}
	return r;
}

std::string written(const ifs_set &set, const std::string &comment)
{
	char *buf = nullptr;
	size_t size = 0;
	std::FILE *f = open_memstream(&buf, &size);
	EXPECT_TRUE(ifswrite(f, set, comment.c_str()));
	std::fclose(f);
	std::string s(buf, size);
	std::free(buf);
	return s;
}

// The share of a size x size one-bit picture that `density` points per pixel
// fill, counted here on a run of the whole budget.
double fill_of(const ifs_set &set, int size, double density)
{
	ifs_store copy;
	copy_set(set, copy);
	copy.set.density = density;
	show_context ctx;
	ctx.x_max = ctx.y_max = static_cast<int16_t>(size - 1);
	std::vector<bool> on(static_cast<size_t>(size) * size);
	ifsshow(
		copy.set, ctx, [] { return false; }, 0,
		[&](int x, int y, int) { on[static_cast<size_t>(y) * size + x] = true; },
		[](int, int) -> int16_t { return 0; });
	return static_cast<double>(std::count(on.begin(), on.end(), true)) / on.size();
}

// The share of the points of a run of the set's own (in doubles, with its
// weights) that fall outside its area.
double share_outside(const ifs_set &set)
{
	const int n = set.size, points = 1 << 17;
	double total = 0;
	for (int i = 0; i < n; i++)
		total += set.maps[i].p;
	uint32_t state = 7;
	double x = 0, y = 0;
	int outside = 0;
	for (int k = 0; k < 100 + points; k++) {
		double r = rand15(state) / 32768.0 * total;
		int i = 0;
		while (i < n - 1 && r >= set.maps[i].p)
			r -= set.maps[i++].p;
		const ifs_map &m = set.maps[i];
		const double nx = m.a * x + m.b * y + m.e, ny = m.c * x + m.d * y + m.f;
		x = nx;
		y = ny;
		if (k >= 100 && !(x >= set.area[0] && x <= set.area[0] + set.area[1] && y >= set.area[2] &&
		                  y <= set.area[2] + set.area[3]))
			outside++;
	}
	return static_cast<double>(outside) / points;
}

TEST(Fernseed, SameFilesHoweverTheRunIsCutOrShared)
{
	scratch s;
	const std::string whole = s.dir + "/whole", half = s.dir + "/half", range = s.dir + "/range";
	const run_result a = seed({"-n", "20", "-v", "2", "--seed", "77", "-o", whole}, "1");
	ASSERT_EQ(a.status, 0) << a.err;
	EXPECT_EQ(a.out + a.err, "");
	const auto all = contents(whole);
	ASSERT_EQ(all.size(), 60u);
	EXPECT_EQ(all.begin()->first, "000000-001.ifs");
	EXPECT_EQ(all.rbegin()->first, "000019.ifs");
	EXPECT_TRUE(all.count("000007-002.ifs"));

	const struct {
		std::vector<std::string> args;
		const char *threads;
		std::string dir;
		size_t from, files;
	} cases[] = {
		{{"-n", "10", "-v", "2", "--seed", "77"}, "2", half, 0, 30},
		{{"-n", "10", "-v", "2", "--seed", "77"}, "7", half + "7", 0, 30},
		{{"--first", "5", "-n", "9", "-v", "2", "--seed", "77"}, "3", range, 5, 27},
		{{"-F", "18", "-n", "2", "-v", "1", "-S", "77"}, nullptr, range + "-short", 18, 4},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.dir);
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-o", c.dir});
		const run_result r = seed(args, c.threads);
		ASSERT_EQ(r.status, 0) << r.err;
		const auto part = contents(c.dir);
		EXPECT_EQ(part.size(), c.files);
		for (const auto &[name, text] : part) {
			ASSERT_TRUE(all.count(name)) << name;
			EXPECT_TRUE(all.at(name) == text) << name << " differs";
			EXPECT_GE(std::stoul(name), c.from) << name;
		}
	}

	// Another seed, other sets.
	const run_result other = seed({"-n", "1", "--seed", "78", "-o", s.dir + "/other"});
	ASSERT_EQ(other.status, 0);
	EXPECT_NE(read_file(s.dir + "/other/000000.ifs"), all.at("000000.ifs"));
}

TEST(Fernseed, FilesReadBackAndPassTheTestDrawnAgain)
{
	const struct {
		std::vector<std::string> args;
		int size;
		double fill, span;
	} cases[] = {
		{{"-n", "12", "-v", "1"}, 256, 0.2, 0.25},
		{{"-n", "6", "-m", "view", "-f", "0.25", "-s", "128", "-w", "0.5"}, 128, 0.25, 0.5},
		{{"-n", "6", "-l", "5", "-u", "7", "-f", "0.3", "--seed", "3"}, 256, 0.3, 0.25},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		scratch s;
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-o", s.dir});
		const run_result r = seed(args);
		ASSERT_EQ(r.status, 0) << r.err;
		const auto files = contents(s.dir);
		ASSERT_FALSE(files.empty());
		for (const auto &[name, text] : files) {
			SCOPED_TRACE(name);
			const auto back = read_back(s.dir + "/" + name);
			const ifs_set &set = back->store.set;
			// Written again, the same bytes: nothing was lost on the way.
			EXPECT_EQ(written(set, back->comment), text);

			EXPECT_EQ(set.imm, 0);
			EXPECT_GT(set.density, 0);
			for (int i = 0; i < set.size; i++) {
				const ifs_map &m = set.maps[i];
				EXPECT_EQ(m.p, std::fabs(m.a * m.d - m.b * m.c))
					<< "map " << i << " not weighed by area";
				EXPECT_GT(m.colour, 0);
				const ifs_colour &colour = set.colours[m.colour];
				EXPECT_TRUE(colour.r || colour.g || colour.b) << "map " << i << " black";
			}
			if (std::find(c.args.begin(), c.args.end(), "-l") != c.args.end()) {
				EXPECT_GE(set.size, 5);
				EXPECT_LE(set.size, 7);
			}

			// A square area around the attractor, which spans enough of
			// it: no more than a few points in ten thousand of a run
			// eight times longer than fernseed's lie outside.
			EXPECT_EQ(set.area[1], set.area[3]);
			EXPECT_LT(share_outside(set), 3e-4);
			double box[4];
			ASSERT_TRUE(fit_area(set, 0, box, 1 << 14));
			EXPECT_GE(std::min(box[1], box[3]) / set.area[1], c.span);

			EXPECT_GE(fill_of(set, c.size, 1.0), c.fill);
		}
	}
}

TEST(Fernseed, TheFirstCommentLineMakesTheFileAgain)
{
	scratch s;
	const run_result r = seed({"-n", "3", "-v", "2", "-m", "view", "-u", "5", "--seed", "9", "--first", "40", "-f",
	                           "0.21", "-o", s.dir + "/a"});
	ASSERT_EQ(r.status, 0) << r.err;
	const std::string text = read_file(s.dir + "/a/000041-002.ifs");
	const std::string line = first_line(text);
	const std::string head =
		"# fernseed -m view -l 2 -u 5 -s 256 -f 0.21 -w 0.25 --seed 9: set 41, variant 2, try ";
	ASSERT_EQ(line.substr(0, head.size()), head);

	// The command of the line, for that set and variant alone.
	std::istringstream words(line.substr(2, line.find(':') - 2));
	std::vector<std::string> args;
	for (std::string w; words >> w;)
		args.push_back(w);
	args.erase(args.begin());
	args.insert(args.end(), {"--first", "41", "-n", "1", "-v", "2", "-o", s.dir + "/b"});
	const run_result again = seed(args);
	ASSERT_EQ(again.status, 0) << again.err;
	EXPECT_EQ(read_file(s.dir + "/b/000041-002.ifs"), text);
	EXPECT_EQ(first_line(read_file(s.dir + "/b/000041.ifs")), first_line(read_file(s.dir + "/a/000041.ifs")));
}

// A try whose maps grow without bound is skipped: the set of that number
// is a later try, and it settles.
TEST(Fernseed, SkipsSetsThatBlowUp)
{
	seed_recipe recipe;
	recipe.method = invent_method::view;
	recipe.upper = 8;
	recipe.seed = 1;
	uint64_t number = 0;
	for (;; number++) {
		ASSERT_LT(number, 2000u) << "no first try that blows up";
		ifs_store s;
		seed_stream g{try_key(recipe.seed, number, 0, 0)};
		uint32_t state = static_cast<uint32_t>(g.next() >> 32);
		s.set.size = static_cast<int16_t>(invent_view(s.set, 2, 8, state));
		weigh_by_area(s.set);
		double area[4];
		if (!fit_area(s.set, 0, area, 1 << 14))
			break;
	}
	scratch d;
	const run_result r =
		seed({"-m", "view", "--seed", "1", "--first", std::to_string(number), "-n", "1", "-o", d.dir});
	ASSERT_EQ(r.status, 0) << r.err;
	char name[32];
	std::snprintf(name, sizeof name, "/%06llu.ifs", static_cast<unsigned long long>(number));
	const auto back = read_back(d.dir + name);
	EXPECT_EQ(back->comment.find("try 0"), std::string::npos) << back->comment;
	double area[4];
	EXPECT_TRUE(fit_area(back->store.set, 0, area));
}

#ifdef HAVE_FERNVIEW
// The view method is the viewer's own generator: the same state, the same
// maps and colours.
TEST(Fernseed, ViewMethodIsTheViewersGenerator)
{
	for (uint32_t key : {1u, 2u, 12345u, 0xDEADBEEFu}) {
		ifs_store a, b;
		uint32_t sa = key, sb = key;
		const int na = ifsinvent(a.set, 2, 8, 0, sa);
		const int nb = invent_view(b.set, 2, 8, sb);
		ASSERT_EQ(na, nb);
		EXPECT_EQ(sa, sb);
		for (int i = 0; i < na; i++) {
			const ifs_map &x = a.set.maps[i], &y = b.set.maps[i];
			EXPECT_TRUE(x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.e == y.e && x.f == y.f &&
			            x.p == y.p && x.colour == y.colour);
			const ifs_colour &cx = a.set.colours[x.colour], &cy = b.set.colours[y.colour];
			EXPECT_TRUE(cx.r == cy.r && cx.g == cy.g && cx.b == cy.b);
		}
	}
}
#endif

TEST(Fernseed, NoTryPassingIsAnError)
{
	scratch s;
	// No attractor spans the whole of its area, margin and all.
	const run_result r = seed({"-n", "2", "-m", "view", "-w", "1", "-o", s.dir}, "2");
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "\nError:set 0: no try of 10000 passed the test (2 sets or variants left out)\n");
	EXPECT_TRUE(files_in(s.dir).empty());
}

TEST(Fernseed, MistakesGiveOneErrorLine)
{
	scratch s;
	const std::string file = s.dir + "/file";
	write_file(file, "keep me\n");
	const std::string out = s.dir + "/out";
	const struct {
		std::vector<std::string> args;
		std::string message;
	} cases[] = {
		{{"-o", out}, "-n: how many sets to write?"},
		{{"-n", "3"}, "-o: which directory to write in?"},
		{{"-n", "0", "-o", out}, "-n: the count must be 1 to 1000000000000"},
		{{"-n", "many", "-o", out}, "-n: 'many' is not a whole number"},
		{{"-n", "3x", "-o", out}, "-n: '3x' is not a whole number"},
		{{"-n", "1", "-o", out, "-o", out}, "-o: too many output directories"},
		{{"-n", "1", "-o", ""}, "-o: directory name empty"},
		{{"-n", "1", "-o", out, "-m", "fast"}, "-m: method must be sigma or view, not 'fast'"},
		{{"-n", "1", "-o", out, "-l", "1"}, "-l: the number of maps must be 2 to 50"},
		{{"-n", "1", "-o", out, "-u", "51"}, "-u: the number of maps must be 2 to 50"},
		{{"-n", "1", "-o", out, "-l", "6"}, "-l: fewest maps 6 above most 4"},
		{{"-n", "1", "-o", out, "-l", "5", "-u", "3"}, "-l: fewest maps 5 above most 3"},
		{{"-n", "1", "-o", out, "-f", "1.5"}, "-f: the share of pixels must be 0 to 1"},
		{{"-n", "1", "-o", out, "-w", "-0.1"}, "-w: the share of the area must be 0 to 1"},
		{{"-n", "1", "-o", out, "-f", "nan"}, "-f: 'nan' is not a number"},
		{{"-n", "1", "-o", out, "-f", "0,5"}, "-f: '0,5' is not a number"},
		{{"-n", "1", "-o", out, "-s", "4"}, "-s: the size must be 8 to 4096"},
		{{"-n", "1", "-o", out, "-v", "1000"}, "-v: the number of variants must be 0 to 999"},
		{{"-n", "1", "-o", out, "--seed", "-1"}, "-S: the seed must be 0 to 9223372036854775807"},
		{{"-n", "2", "-o", out, "--first", "999999999999"},
	         "--first: the sets would be numbered beyond 1000000000000"},
		{{"-n", "1", "-o", out, "--seed"}, "-S: value missing"},
		{{"-n", "1", "-o", file}, "'" + file + "' is not a directory"},
		{{"-n", "1", "-o", s.dir + "/no/such"},
	         "Can't make directory '" + s.dir + "/no/such': No such file or directory"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const run_result r = seed(c.args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + c.message + "\n");
		EXPECT_EQ(r.out, "");
		EXPECT_FALSE(std::filesystem::exists(out));
	}
	EXPECT_EQ(read_file(file), "keep me\n");

	// What the program doesn't know: its usage text, then the one line.
	const struct {
		std::vector<std::string> args;
		std::string message;
	} unknown[] = {
		{{"-n", "1", "-o", out, "-x"}, "don't understand flag '-x'"},
		{{"-n", "1", "-o", out, "--frist", "3"}, "don't understand option '--frist'"},
		{{"-n", "1", "-o", out, "sets"}, "don't understand 'sets': the sets go in the directory of -o"},
	};
	for (const auto &c : unknown) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		const run_result r = seed(c.args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err.find("Usage:\n\tfernseed"), 0u);
		EXPECT_EQ(r.err.substr(r.err.find("\nError:")), "\nError:" + c.message + "\n");
		EXPECT_FALSE(std::filesystem::exists(out));
	}

	setenv("FERN_THREADS", "0", 1);
	const run_result r = run(FERNSEED, {"-n", "1", "-o", out});
	unsetenv("FERN_THREADS");
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "\nError:FERN_THREADS: '0' is not a number of threads from 1 to 1024\n");
}

TEST(Fernseed, ReplacesAFileOnlyWithAFinishedOne)
{
	scratch s;
	// A set's file that is there already is replaced; a directory in the
	// way of one is an error, and the files before it are written.
	write_file(s.dir + "/000000.ifs", "old\n");
	ASSERT_EQ(mkdir((s.dir + "/000001.ifs").c_str(), 0777), 0);
	const run_result r = seed({"-n", "2", "-o", s.dir}, "1");
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "\nError:Can't create output file '" + s.dir + "/000001.ifs'\n");
	EXPECT_EQ(read_file(s.dir + "/000000.ifs").rfind("# fernseed", 0), 0u);
	EXPECT_EQ(files_in(s.dir), (std::vector<std::string>{"000000.ifs", "000001.ifs"}));
}

// Ended by a signal part way, a run leaves whole files and no temporary
// one.
TEST(Fernseed, ASignalLeavesOnlyWholeFiles)
{
	scratch s;
	started run(FERNSEED, {"-n", "1000000", "-v", "3", "-o", s.dir});
	for (int i = 0; i < 200 && files_in(s.dir).size() < 20; i++)
		usleep(20000);
	kill(run.pid(), SIGINT);
	const run_result r = run.finish();
	EXPECT_EQ(r.status, 128 + SIGINT);
	const auto names = files_in(s.dir);
	EXPECT_GE(names.size(), 20u);
	for (const std::string &name : names) {
		SCOPED_TRACE(name);
		ASSERT_NE(name[0], '.') << "a temporary file was left";
		const std::string text = read_file(s.dir + "/" + name);
		ASSERT_FALSE(text.empty());
		EXPECT_EQ(text.back(), '\n');
		// Two comment lines, the header, the area, the maps, and colour
		// lines up to the last that is not black: at least one.
		const auto set = read_back(s.dir + "/" + name);
		ASSERT_TRUE(set);
		EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 2 + 2 + set->store.set.size + 1);
	}
}

}  // namespace
}  // namespace fern::test
