// The picture loop on the screen in memory, with a fixed seed and a
// scripted keyboard in place of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/rand15.h"
#include "viewer/display.h"
#include "viewer/fernview.h"

namespace fern {
namespace {

struct key_at {
	int set, size, nth; // the nth frame of that set drawn with size maps
	int key;
};

struct seen {
	int set, size;
	bool cleared;  // a drawn pixel went back to the background
	int top;       // the highest palette index on the screen
	std::array<uint8_t, 16> palette;
	std::string corner; // the 8 x 8 pixels of the top left corner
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
		for (const key_at &k : keys_)
			if (k.set == f.set && k.size == f.size && k.nth == nth)
				s.press(k.key);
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
	std::map<int, int> keys_in_pause; // the nth pause -> a key pressed during it

private:
	const ifs_set &set_;
	std::vector<key_at> keys_;
	int per_frame_;
	bool watch_;
	std::vector<uint8_t> last_;
	std::array<double, 6> first_map_{};
	int set_no_ = 0;
};

class picture_loop_test : public testing::Test {
protected:
	void SetUp() override
	{
		x_max = screen::width - 1;
		y_max = screen::height - 1;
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
		srand15(seed);
		testing::internal::CaptureStdout();
		picture_loop(st.set, o, *s);
		trace = testing::internal::GetCapturedStdout();
		return sc;
	}

	std::unique_ptr<screen> s = std::make_unique<screen>();
	view_store st;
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
	return std::count_if(frames.begin(), frames.end(), [&](const seen &f) { return f.set == set && f.size == size; });
}

// A seed whose first set has n maps out of lower to upper.
uint16_t seed_for(int n, int lower, int upper)
{
	for (uint16_t seed = 1;; seed++) {
		srand15(seed);
		if (lower + rand15() % (upper - lower + 1) == n)
			return seed;
	}
}

TEST_F(picture_loop_test, draws_each_set_from_the_lower_limit_up_to_its_maps_over_one_clear)
{
	view_options o;
	o.lower = 2;
	o.upper = 6;
	const uint16_t seed = 2024;
	srand15(seed);
	const int first_n = 2 + rand15() % 5;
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

TEST_F(picture_loop_test, space_moves_on_and_any_other_key_ends)
{
	const struct {
		const char *what;
		std::vector<key_at> keys;
		std::vector<int> pictures;
		int cut_set, cut_size, cut_frames; // the picture a key cut short
	} cases[] = {
		{"space during a picture ends it; the next count is drawn over it",
		 {{1, 3, 2, ' '}, {1, 5, 1, 'x'}}, {102, 103, 104, 105}, 1, 3, 3},
		// One frame more: whether a key waits is asked again after the last count.
		{"space during the last count starts a new set",
		 {{1, 5, 2, ' '}, {2, 2, 1, 'x'}}, {102, 103, 104, 105, 202}, 1, 5, 4},
		{"another key ends the program at once", {{1, 3, 2, 'x'}}, {102, 103}, 1, 3, 3},
		{"a closed window ends it like a key", {{1, 2, 2, key_closed}}, {102}, 1, 2, 3},
		{"keys wait their turn", {{1, 2, 2, ' '}, {1, 2, 2, 'x'}}, {102, 103}, 1, 3, 2},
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

TEST_F(picture_loop_test, the_same_seed_gives_the_same_screen)
{
	view_options o;
	auto draw = [&](uint16_t seed) {
		s = std::make_unique<screen>();
		run(o, seed, {{2, 3, 4, 'x'}});
		return std::vector<uint8_t>(s->pixels(), s->pixels() + screen::width * screen::height);
	};
	const std::vector<uint8_t> first = draw(7), again = draw(7), other = draw(8);
	EXPECT_TRUE(first == again);
	EXPECT_FALSE(first == other);
	EXPECT_NE(std::count(first.begin(), first.end(), 0), static_cast<long>(first.size()));
}

TEST_F(picture_loop_test, trace_pauses_with_the_last_picture_up_and_keeps_keys_pressed_meanwhile)
{
	view_options o;
	o.trace = 1;
	o.upper = 3;
	const script &sc = run(o, 99, {}, 250, true, {{3, 'x'}});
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

TEST_F(picture_loop_test, a_tiny_density_draws_pictures_without_points)
{
	view_options o;
	o.factor = 0.0001;
	o.upper = 4;
	const script &sc = run(o, 5, {{3, 2, 1, 'x'}});
	EXPECT_EQ(pictures(sc.frames).back(), 302);
	for (const seen &f : sc.frames)
		EXPECT_EQ(f.top, 0);
}

TEST_F(picture_loop_test, the_count_stands_in_the_corner_before_each_picture)
{
	view_options o;
	o.show_count = 1;
	o.upper = 4;
	// A frame before every point, so that the first shows the corner before
	// the picture's points can fall there.
	const script &sc = run(o, seed_for(4, 2, 4), {{1, 4, 1, 'x'}}, 1, false);
	for (int size = 2; size <= 4; size++) {
		auto f = std::find_if(sc.frames.begin(), sc.frames.end(), [&](const seen &g) { return g.size == size; });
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

}  // namespace
}  // namespace fern
