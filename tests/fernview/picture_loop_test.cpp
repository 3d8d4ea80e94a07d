// The picture loop on the screen in memory, with a fixed seed and a
// scripted keyboard in place of the window.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/rand15.h"
#include "fernview/display.h"
#include "fernview/fernview.h"
#include "formats/ifsread.h"
#include "tests/support/run.h"

namespace fern {
namespace {

// The generator that the code under test and the test's own expectations
// draw from.
uint32_t gen = 1;

struct key_at {
	int set, size, nth;                      // the nth frame of that set drawn with size maps
	int key;                                 // pressed when not negative
	std::function<void(screen &)> act = {};  // done first, with the screen as the frame shows it
};

struct seen {
	int set, size;
	bool cleared;  // a drawn pixel went back to the background
	int top;       // the highest palette index on the screen
	std::array<uint8_t, 16> palette;
	std::string corner;  // the 8 x 8 pixels of the top left corner
};

// Stands in for the window: records every frame and presses the keys of its
// script.  A new set shows in new maps.
class script : public screen_device {
public:
	script(const screen &s, const ifs_set &set, std::vector<key_at> keys, int per_frame, bool watch)
		: set_(set), keys_(std::move(keys)), per_frame_(per_frame), watch_(watch),
		  last_(s.pixels(), s.pixels() + screen::width * screen::height)
	{
	}

	int points_per_frame() const override { return per_frame_; }

	void frame(screen &s) override
	{
		const ifs_map &m = set_.maps[0];
		const std::array<double, 6> first = {m.a, m.b, m.c, m.d, m.e, m.f};
		if (first != first_map_) {
			first_map_ = first;
			set_no_++;
		}
		seen f{set_no_, set_.size, false, 0, {}, {}};
		if (watch_) {
			const uint8_t *p = s.pixels();
			for (size_t i = 0; i < last_.size(); i++) {
				f.cleared |= last_[i] && !p[i];
				f.top = std::max<int>(f.top, p[i]);
			}
			last_.assign(p, p + last_.size());
		}
		std::copy_n(s.palette(), 16, f.palette.begin());
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
				f.corner += static_cast<char>(s.read_pixel(x, y));
		frames.push_back(f);

		const int nth = static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const seen &g) {
			return g.set == f.set && g.size == f.size;
		}));
		for (const key_at &k : keys_) {
			if (k.set != f.set || k.size != f.size || k.nth != nth)
				continue;
			if (k.act)
				k.act(s);
			if (k.key >= 0)
				s.press(k.key);
		}
		// A loop that never ends fails the test instead of hanging it.
		if (frames.size() == 100000) {
			ADD_FAILURE() << "the script ran out";
			s.press('q');
		}
	}

	void pause(screen &s, int seconds) override
	{
		pauses.push_back(seconds);
		screen_at_pause.emplace_back(s.pixels(), s.pixels() + screen::width * screen::height);
		auto k = keys_in_pause.find(static_cast<int>(pauses.size()));
		if (k != keys_in_pause.end())
			s.press(k->second);
	}

	std::vector<seen> frames;
	std::vector<int> pauses;
	std::vector<std::vector<uint8_t>> screen_at_pause;
	std::map<int, int> keys_in_pause;  // the nth pause -> a key pressed during it

private:
	const ifs_set &set_;
	std::vector<key_at> keys_;
	int per_frame_;
	bool watch_;
	std::vector<uint8_t> last_;
	std::array<double, 6> first_map_{};
	int set_no_ = 0;
};

class PictureLoop : public testing::Test {
protected:
	void SetUp() override
	{
		ctx.x_max = screen::width - 1;
		ctx.y_max = screen::height - 1;
		// Something on the screen, so that the first clear shows too.
		s->fill_colour = 9;
		s->fill_rect(0, 0, screen::width - 1, screen::height - 1);
	}

	script &run(const view_options &o, uint16_t seed, std::vector<key_at> keys, int per_frame = 250,
	            bool watch = true, std::map<int, int> keys_in_pause = {})
	{
		auto dev = std::make_unique<script>(*s, st.set, std::move(keys), per_frame, watch);
		dev->keys_in_pause = std::move(keys_in_pause);
		script &sc = *dev;
		s->attach(std::move(dev));
		srand15(ctx.seed, seed);
		testing::internal::CaptureStdout();
		picture_loop(st.set, o, *s, ctx, explore);
		trace = testing::internal::GetCapturedStdout();
		return sc;
	}

	explore_hook explore;  // what x calls

	std::unique_ptr<screen> s = std::make_unique<screen>();
	view_store st;
	show_context ctx;
	std::string trace;
};

// The counts drawn, one entry per picture: set * 100 + size.
std::vector<int> pictures(const std::vector<seen> &frames)
{
	std::vector<int> p;
	for (const seen &f : frames)
		if (p.empty() || p.back() != f.set * 100 + f.size)
			p.push_back(f.set * 100 + f.size);
	return p;
}

long frames_of(const std::vector<seen> &frames, int set, int size)
{
	return std::count_if(frames.begin(), frames.end(),
	                     [&](const seen &f) { return f.set == set && f.size == size; });
}

// A seed whose first set has n maps out of lower to upper.
uint16_t seed_for(int n, int lower, int upper)
{
	for (uint16_t seed = 1;; seed++) {
		srand15(gen, seed);
		if (lower + rand15(gen) % (upper - lower + 1) == n)
			return seed;
	}
}

TEST_F(PictureLoop, draws_each_set_from_the_lower_limit_up_to_its_maps_over_one_clear)
{
	view_options o;
	o.lower = 2;
	o.upper = 6;
	const uint16_t seed = 2024;
	srand15(gen, seed);
	const int first_n = 2 + rand15(gen) % 5;
	const script &sc = run(o, seed, {{4, 2, 1, 'q'}});

	// Counts lower, lower + 1, ... up to the set's maps, set after set.
	const std::vector<int> p = pictures(sc.frames);
	ASSERT_EQ(p.back(), 402);
	int set = 0, size = 0;
	for (int code : p) {
		if (code / 100 != set) {
			if (set == 1) {
				EXPECT_EQ(size, first_n);
			}
			EXPECT_EQ(code / 100, set + 1);
			EXPECT_EQ(code % 100, o.lower);
			set = code / 100;
		} else {
			EXPECT_EQ(code % 100, size + 1);
		}
		size = code % 100;
		EXPECT_LE(size, o.upper);
	}

	// Cleared at the start of every set, never between its counts; a new
	// palette per set; each picture only in the colours of its maps.
	for (size_t i = 0; i < sc.frames.size(); i++) {
		const seen &f = sc.frames[i];
		const bool first = i == 0 || sc.frames[i - 1].set != f.set;
		EXPECT_EQ(f.cleared, first) << "frame " << i << " set " << f.set << " size " << f.size;
		EXPECT_LE(f.top, f.size) << "frame " << i;
		if (i > 0) {
			EXPECT_EQ(f.palette == sc.frames[i - 1].palette, !first) << "frame " << i;
		}
		EXPECT_EQ(f.palette[0], 0);
		EXPECT_EQ(f.palette[15], 7) << "grey while no set has 15 maps";
		for (int c = 1; c <= f.size; c++)
			EXPECT_NE(f.palette[c], 0) << "colour " << c << " is black";
	}
	// Points were drawn.
	EXPECT_GT(sc.frames[sc.frames.size() - 3].top, 0);
}

TEST_F(PictureLoop, space_moves_on_and_any_other_key_ends)
{
	const struct {
		const char *what;
		std::vector<key_at> keys;
		std::vector<int> pictures;
		int cut_set, cut_size, cut_frames;  // the picture a key cut short
	} cases[] = {
		{"space during a picture ends it; the next count is drawn over it",
	         {{1, 3, 2, ' '}, {1, 5, 1, 'q'}},
	         {102, 103, 104, 105},
	         1,
	         3,
	         3},
		// One frame more: whether a key waits is asked again after the last count.
		{"space during the last count starts a new set",
	         {{1, 5, 2, ' '}, {2, 2, 1, 'q'}},
	         {102, 103, 104, 105, 202},
	         1,
	         5,
	         4},
		{"another key ends the program at once", {{1, 3, 2, 'q'}}, {102, 103}, 1, 3, 3},
		{"a closed window ends it like a key", {{1, 2, 2, key_closed}}, {102}, 1, 2, 3},
		{"keys wait their turn", {{1, 2, 2, ' '}, {1, 2, 2, 'q'}}, {102, 103}, 1, 3, 2},
	};
	const uint16_t seed = seed_for(5, 2, 5);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		view_options o;
		o.lower = 2;
		o.upper = 5;
		s = std::make_unique<screen>();
		const script &sc = run(o, seed, c.keys);
		EXPECT_EQ(pictures(sc.frames), c.pictures);
		EXPECT_EQ(frames_of(sc.frames, c.cut_set, c.cut_size), c.cut_frames);
		for (size_t i = 1; i < sc.frames.size(); i++)
			EXPECT_EQ(sc.frames[i].cleared, sc.frames[i].set != sc.frames[i - 1].set) << "frame " << i;
	}
}

TEST_F(PictureLoop, x_hands_the_set_on_the_screen_to_the_explorer_and_drawing_goes_on)
{
	view_options o;
	o.lower = 2;
	o.upper = 5;
	const uint16_t seed = seed_for(5, 2, 5);
	const std::vector<key_at> plain_keys = {{1, 3, 2, ' '}, {1, 5, 1, 'q'}};
	const std::vector<seen> plain = run(o, seed, plain_keys).frames;
	const std::vector<uint8_t> plain_screen(s->pixels(), s->pixels() + screen::width * screen::height);

	// The explorer sees the maps in use, as they are drawn.
	struct handed {
		int size;
		std::vector<ifs_map> maps;
		double area[4];
	};
	std::vector<handed> got;
	bool close = false;
	explore = [&](const ifs_set &shown) {
		handed h{shown.size, std::vector<ifs_map>(shown.maps, shown.maps + shown.size), {}};
		std::copy_n(shown.area, 4, h.area);
		got.push_back(h);
		return close;
	};
	s = std::make_unique<screen>();
	std::vector<key_at> keys = {{1, 3, 1, 'x'}, {1, 3, 2, ' '}, {1, 4, 1, 'x'}, {1, 5, 1, 'q'}};
	const script &sc = run(o, seed, keys);
	EXPECT_EQ(pictures(sc.frames), pictures(plain));
	EXPECT_EQ(sc.frames.size(), plain.size());
	EXPECT_TRUE(std::equal(plain_screen.begin(), plain_screen.end(), s->pixels())) << "the pictures differ";
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].size, 3);
	EXPECT_EQ(got[1].size, 4);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(std::memcmp(&got[1].maps[i], &st.maps[i], offsetof(ifs_map, p)), 0) << "map " << i;
	EXPECT_EQ(got[1].area[0], -1.0);
	EXPECT_EQ(got[1].area[1], 2.0);

	// The explorer's window closed: the program ends as when the screen's
	// is closed.
	close = true;
	got.clear();
	s = std::make_unique<screen>();
	const script &closed = run(o, seed, {{1, 3, 2, 'x'}});
	EXPECT_EQ(pictures(closed.frames), (std::vector<int>{102, 103}));
	EXPECT_EQ(got.size(), 1u);
}

TEST_F(PictureLoop, the_same_seed_gives_the_same_screen)
{
	view_options o;
	auto draw = [&](uint16_t seed) {
		s = std::make_unique<screen>();
		run(o, seed, {{2, 3, 4, 'q'}});
		return std::vector<uint8_t>(s->pixels(), s->pixels() + screen::width * screen::height);
	};
	const std::vector<uint8_t> first = draw(7), again = draw(7), other = draw(8);
	EXPECT_TRUE(first == again);
	EXPECT_FALSE(first == other);
	EXPECT_NE(std::count(first.begin(), first.end(), 0), static_cast<long>(first.size()));
}

TEST_F(PictureLoop, trace_pauses_with_the_last_picture_up_and_keeps_keys_pressed_meanwhile)
{
	view_options o;
	o.trace = 1;
	o.upper = 3;
	const script &sc = run(o, 99, {}, 250, true, {{3, 'q'}});
	EXPECT_EQ(sc.pauses, (std::vector<int>{5, 5, 5}));
	// Before each new set is cleared, the picture before it is still there.
	for (size_t i = 1; i < sc.screen_at_pause.size(); i++) {
		const std::vector<uint8_t> &p = sc.screen_at_pause[i];
		EXPECT_NE(std::count(p.begin(), p.end(), 0), static_cast<long>(p.size())) << "pause " << i + 1;
	}
	// The key pressed in the third pause ends the first picture of set 3.
	EXPECT_EQ(pictures(sc.frames).back(), 302);
	EXPECT_EQ(frames_of(sc.frames, 3, 2), 2);
	EXPECT_NE(trace.find("tr 0 det "), std::string::npos);
}

TEST_F(PictureLoop, a_tiny_density_draws_pictures_without_points)
{
	view_options o;
	o.factor = 0.0001;
	o.upper = 4;
	const script &sc = run(o, 5, {{3, 2, 1, 'q'}});
	EXPECT_EQ(pictures(sc.frames).back(), 302);
	for (const seen &f : sc.frames)
		EXPECT_EQ(f.top, 0);
}

TEST_F(PictureLoop, the_count_stands_in_the_corner_before_each_picture)
{
	view_options o;
	o.show_count = 1;
	o.upper = 4;
	// A frame before every point, so that the first shows the corner before
	// the picture's points can fall there.
	const script &sc = run(o, seed_for(4, 2, 4), {{1, 4, 1, 'q'}}, 1, false);
	for (int size = 2; size <= 4; size++) {
		auto f =
			std::find_if(sc.frames.begin(), sc.frames.end(), [&](const seen &g) { return g.size == size; });
		ASSERT_NE(f, sc.frames.end());
		auto ref = std::make_unique<screen>();
		ref->colour = 15;
		ref->text(std::to_string(size).c_str());
		std::string corner;
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
				corner += static_cast<char>(ref->read_pixel(x, y));
		EXPECT_EQ(f->corner, corner) << size;
	}
}

// The s key, in an empty directory of the test's own.
class Save : public PictureLoop {
protected:
	void SetUp() override
	{
		PictureLoop::SetUp();
		char cwd[4096];
		ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
		home_ = cwd;
		dir = test::temp_dir();
		ASSERT_EQ(chdir(dir.c_str()), 0);
		getrlimit(RLIMIT_FSIZE, &fsize_);
	}

	void TearDown() override
	{
		setrlimit(RLIMIT_FSIZE, &fsize_);
		std::signal(SIGXFSZ, SIG_DFL);
		EXPECT_EQ(chdir(home_.c_str()), 0);
		std::filesystem::remove_all(dir);
	}

	// Draws the first sets of seed with the keys, from a clean screen;
	// takes a copy of the set at every s.
	script &run_keys(std::vector<key_at> keys)
	{
		for (key_at &k : keys) {
			if (k.key != 's')
				continue;
			k.act = [this, act = k.act](screen &s) {
				if (act)
					act(s);
				auto v = std::make_unique<view_store>();
				v->maps = st.maps;
				v->colours = st.colours;
				v->set.size = st.set.size;
				std::copy_n(st.set.area, 4, v->set.area);
				v->set.imm = st.set.imm;
				at_s.push_back(std::move(v));
			};
		}
		view_options o;
		o.lower = 2;
		o.upper = 5;
		s = std::make_unique<screen>();
		at_s.clear();
		testing::internal::CaptureStderr();
		script &sc = run(o, seed, std::move(keys));
		err = testing::internal::GetCapturedStderr();
		return sc;
	}

	// The directory emptied, or made again when a test took it away.
	void fresh_dir()
	{
		std::filesystem::remove_all(dir);
		std::filesystem::create_directory(dir);
		ASSERT_EQ(chdir(dir.c_str()), 0);
	}

	std::vector<std::string> files() const
	{
		std::vector<std::string> names;
		for (const auto &e : std::filesystem::directory_iterator(dir))
			names.push_back(e.path().filename());
		std::sort(names.begin(), names.end());
		return names;
	}

	// The file as the data file reader sees it matches the set as the
	// s found it, bit for bit.
	void expect_saved(const std::string &name, const view_store &want)
	{
		SCOPED_TRACE(name);
		auto got = std::make_unique<view_store>();
		std::unique_ptr<text_file> f = text_file::open(name.c_str());
		ASSERT_TRUE(f);
		ifsread(*f, got->set, 0);
		EXPECT_EQ(got->set.size, want.set.size);
		EXPECT_EQ(got->set.density, 4.0);
		EXPECT_EQ(got->set.imm, want.set.imm);
		EXPECT_EQ(std::memcmp(got->set.area, want.set.area, sizeof want.set.area), 0);
		for (int i = 0; i < want.set.size; i++) {
			const ifs_map &g = got->maps[i], &w = want.maps[i];
			EXPECT_EQ(std::memcmp(&g, &w, offsetof(ifs_map, colour)), 0) << "map " << i;
			EXPECT_EQ(g.colour, w.colour) << "map " << i;
			EXPECT_EQ(g.group, w.group) << "map " << i;
		}
		for (int i = 0; i < 16; i++) {
			const ifs_colour &g = got->colours[i], &w = want.colours[i];
			EXPECT_TRUE(g.r == w.r && g.g == w.g && g.b == w.b) << "colour " << i;
		}
	}

	const uint16_t seed = seed_for(5, 2, 5);
	std::string dir, err;
	std::vector<std::unique_ptr<view_store>> at_s;  // the set as each s found it

private:
	std::string home_;
	struct rlimit fsize_;
};

std::string saved_lines(const std::vector<std::string> &names)
{
	std::string out;
	for (const std::string &n : names)
		out += "saved " + n + "\n";
	return out;
}

TEST_F(Save, s_saves_the_set_being_drawn_and_changes_nothing_else)
{
	// An nth of 0 or below counts back from the last frame of that picture
	// without the s: the look for a key after the picture (and, after the
	// last count, the look before the next set).
	const struct {
		const char *what;
		std::vector<key_at> keys, plain;  // with and without the s
		std::vector<int> sizes;           // the maps in each file saved
	} cases[] = {
		{"an s during a picture ends nothing", {{1, 3, 2, 's'}, {2, 2, 1, 'q'}}, {{2, 2, 1, 'q'}}, {3}},
		{"s after s, and in the next picture",
	         {{1, 3, 2, 's'}, {1, 3, 3, 's'}, {1, 4, 1, 's'}, {2, 2, 1, 'q'}},
	         {{2, 2, 1, 'q'}},
	         {3, 3, 4}},
		{"s and another key: saved, then the end", {{1, 3, 2, 's'}, {1, 3, 2, 'q'}}, {{1, 3, 2, 'q'}}, {3}},
		{"s and a space: saved, then the next count",
	         {{1, 3, 2, 's'}, {1, 3, 2, ' '}, {2, 2, 1, 'q'}},
	         {{1, 3, 2, ' '}, {2, 2, 1, 'q'}},
	         {3}},
		{"s as a picture ends: the next count comes", {{1, 3, 0, 's'}, {2, 2, 1, 'q'}}, {{2, 2, 1, 'q'}}, {3}},
		{"s as the last count ends: the next set comes",
	         {{1, 5, -1, 's'}, {2, 2, 1, 'q'}},
	         {{2, 2, 1, 'q'}},
	         {5}},
		{"s before the next set", {{1, 5, 0, 's'}, {2, 2, 1, 'q'}}, {{2, 2, 1, 'q'}}, {5}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fresh_dir();
		const std::vector<seen> plain = run_keys(c.plain).frames;
		const std::vector<uint8_t> plain_screen(s->pixels(), s->pixels() + screen::width * screen::height);
		EXPECT_EQ(trace, "");

		std::vector<key_at> keys = c.keys;
		for (key_at &k : keys)
			if (k.nth <= 0)
				k.nth += static_cast<int>(frames_of(plain, k.set, k.size));
		const script &sc = run_keys(keys);
		EXPECT_EQ(pictures(sc.frames), pictures(plain));
		EXPECT_EQ(sc.frames.size(), plain.size());
		EXPECT_TRUE(std::equal(plain_screen.begin(), plain_screen.end(), s->pixels())) << "the pictures differ";
		EXPECT_EQ(err, "");

		std::vector<std::string> names;
		for (size_t i = 1; i <= c.sizes.size(); i++)
			names.push_back("fernview-00" + std::to_string(i) + ".ifs");
		EXPECT_EQ(files(), names);
		EXPECT_EQ(trace, saved_lines(names));
		ASSERT_EQ(at_s.size(), c.sizes.size());
		for (size_t i = 0; i < names.size(); i++) {
			EXPECT_EQ(at_s[i]->set.size, c.sizes[i]);
			expect_saved(names[i], *at_s[i]);
		}
	}
}

TEST_F(Save, s_takes_the_first_free_name_and_never_overwrites_a_file)
{
	auto take = [](const char *name) { return [name](screen &) { test::write_file(name, "mine\n"); }; };
	const struct {
		const char *what;
		std::vector<std::string> before;  // files there at the start, which stay as they are
		std::vector<key_at> keys;
		std::vector<std::string> saved;
		const char *err;
	} cases[] = {
		{"001 taken", {"fernview-001.ifs"}, {{1, 3, 2, 's'}, {1, 4, 1, 'q'}}, {"fernview-002.ifs"}, ""},
		{"a gap is filled first",
	         {"fernview-002.ifs"},
	         {{1, 3, 2, 's'}, {1, 4, 1, 's'}, {1, 5, 1, 'q'}},
	         {"fernview-001.ifs", "fernview-003.ifs"},
	         ""},
		{"a name taken meanwhile is passed over",
	         {},
	         {{1, 3, 2, 's'}, {1, 4, 1, 's', take("fernview-002.ifs")}, {1, 5, 1, 'q'}},
	         {"fernview-001.ifs", "fernview-003.ifs"},
	         ""},
		{"all names taken",
	         {},
	         {{1, 3, 2, -1,
	           [](screen &) {
			   for (int n = 1; n <= 999; n++) {
				   char name[32];
				   std::snprintf(name, sizeof name, "fernview-%03d.ifs", n);
				   test::write_file(name, "mine\n");
			   }
		   }},
	          {1, 3, 3, 's'},
	          {1, 4, 1, 'q'}},
	         {},
	         "\nWarning:can't save: fernview-001.ifs to fernview-999.ifs all exist\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fresh_dir();
		for (const std::string &name : c.before)
			test::write_file(name, "mine\n");
		const std::vector<std::string> untouched = files();
		run_keys(c.keys);
		EXPECT_EQ(err, c.err);
		EXPECT_EQ(trace, saved_lines(c.saved));
		for (const std::string &name : files()) {
			if (std::find(c.saved.begin(), c.saved.end(), name) == c.saved.end()) {
				EXPECT_EQ(test::read_file(name), "mine\n") << name;
			}
		}
		ASSERT_EQ(at_s.size(), 1 + (c.saved.size() > 1));
		for (size_t i = 0; i < c.saved.size(); i++)
			expect_saved(c.saved[i], *at_s[i]);
	}
}

TEST_F(Save, a_link_in_the_way_is_not_followed)
{
	ASSERT_EQ(symlink("elsewhere", "fernview-001.ifs"), 0);
	run_keys({{1, 3, 2, 's'}, {1, 4, 1, 'q'}});
	EXPECT_EQ(trace, "saved fernview-002.ifs\n");
	EXPECT_EQ(files(), (std::vector<std::string>{"fernview-001.ifs", "fernview-002.ifs"}));
	EXPECT_TRUE(std::filesystem::is_symlink("fernview-001.ifs"));
}

TEST_F(Save, a_save_that_fails_says_why_on_the_text_line_and_drawing_goes_on)
{
	struct rlimit limit;
	getrlimit(RLIMIT_FSIZE, &limit);
	const struct rlimit unlimited = limit;
	const struct {
		const char *what;
		std::function<void(screen &)> before, after;  // around the first s
		const char *message;
		std::vector<std::string> saved;  // by a second s, after the first failed
	} cases[] = {
		{"the directory is gone",
	         [this](screen &) { std::filesystem::remove(dir); },
	         {},
	         "can't save fernview-001.ifs: No such file or directory",
	         {}},
		// As a full disk would: the name is made, the writing fails.
		{"the file outgrows the limit",
	         [&](screen &) {
			 std::signal(SIGXFSZ, SIG_IGN);
			 limit.rlim_cur = 200;
			 setrlimit(RLIMIT_FSIZE, &limit);
		 },
	         [&](screen &) { setrlimit(RLIMIT_FSIZE, &unlimited); },
	         "can't save fernview-001.ifs: File too large",
	         {"fernview-001.ifs"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		fresh_dir();
		const std::vector<seen> plain = run_keys({{2, 2, 1, 'q'}}).frames;

		// The text line as the frame after the s shows it.
		std::string line;
		const int width = screen::text_width(c.message);
		auto look = [&](screen &s) {
			if (c.after)
				c.after(s);
			for (int y = 0; y < 8; y++)
				for (int x = 0; x < width; x++)
					line += static_cast<char>(s.read_pixel(x, y));
		};
		const script &sc =
			run_keys({{1, 3, 2, 's', c.before}, {1, 3, 3, -1, look}, {1, 4, 1, 's'}, {2, 2, 1, 'q'}});
		EXPECT_EQ(pictures(sc.frames), pictures(plain));
		const std::string warning = "\nWarning:" + std::string(c.message) + "\n";
		EXPECT_EQ(err, c.saved.empty() ? warning + warning : warning);
		EXPECT_EQ(trace, saved_lines(c.saved));
		if (std::filesystem::exists(dir)) {
			EXPECT_EQ(files(), c.saved) << "half a file was left";
		}
		for (size_t i = 0; i < c.saved.size(); i++)
			expect_saved(c.saved[i], *at_s[i + 1]);

		// The message in the colour of the count on a box of the
		// background; points drawn since then may cover some of it.
		auto ref = std::make_unique<screen>();
		ref->colour = 15;
		showtext(*ref, c.message);
		ASSERT_EQ(line.size(), static_cast<size_t>(width * 8));
		long same = 0, ink = 0;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < width; x++) {
				const int got = line[y * width + x], want = ref->read_pixel(x, y);
				ink += want != 0;
				same += got == want;
				EXPECT_TRUE(got == want || (got >= 1 && got <= 3)) << x << "," << y;
			}
		}
		EXPECT_GT(ink, 100);
		EXPECT_GE(same, width * 8 * 95 / 100);
	}
}

}  // namespace
}  // namespace fern
