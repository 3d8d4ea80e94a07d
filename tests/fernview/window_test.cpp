// fernview as a user meets it: a real window on a private X display, keys
// sent to it, and what the screen and the terminal show.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/ifsshow.h"
#include "engine/rand15.h"
#include "fernview/fernview.h"
#include "fernview/ifsinvent.h"
#include "fernview/screen.h"
#include "tests/fernview/xsession.h"
#include "tests/support/run.h"

namespace fern {
namespace {

// The generator that the code under test and the test's own expectations
// draw from.
uint32_t gen = 1;

using namespace fern::test;

const char usage_tail[] = "\nwhen running: space bar gives another ifs.\n"
			  "when running: s key saves the ifs shown as fernview-NNN.ifs.\n"
			  "when running: x key explores the ifs shown.\n"
			  "\nexploring: wheel, + - 0 f zoom, drag or arrows pan, right drag zooms to a box,\n"
			  "e edits the maps, s saves, q quits (see man fernview).\n\n";

// The first set of a run seeded with seed, and the lines its trace printed.
struct first_set {
	std::unique_ptr<view_store> store = std::make_unique<view_store>();
	int n = 0;
	std::string trace;
};

first_set invent_first(uint16_t seed, int lower, int upper)
{
	first_set f;
	srand15(gen, seed);
	testing::internal::CaptureStdout();
	f.n = ifsinvent(f.store->set, lower, upper, 1, gen);
	f.trace = testing::internal::GetCapturedStdout();
	return f;
}

// The program seeds itself from the clock: the seed is the second whose
// first set printed what the program printed.
std::optional<first_set> find_first_set(const std::string &out, time_t since, int lower, int upper)
{
	for (time_t t = since; t <= std::time(nullptr) + 1; t++) {
		first_set f = invent_first(static_cast<uint16_t>(t), lower, upper);
		if (out.size() >= f.trace.size() &&
		    out.compare(out.size() - f.trace.size(), f.trace.size(), f.trace) == 0)
			return f;
	}
	return std::nullopt;
}

// The points a set puts on the screen within its first `points` iterations.
long points_within(const ifs_set &invented, int n, double factor, long points)
{
	view_store st;
	std::copy(invented.maps, invented.maps + n, st.maps.begin());
	st.set.area[1] = st.set.area[3] = 2.0;
	st.set.area[0] = st.set.area[2] = -1.0;
	st.set.size = static_cast<int16_t>(n);
	// Drawn on from the generator as the invention of the set left it.
	show_context ctx{screen::width - 1, screen::height - 1, gen};
	st.set.density = static_cast<int32_t>(2000.0 * factor) / (640.0 * 350.0);
	auto s = std::make_unique<screen>();
	ifsshow(
		st.set, ctx, [&points] { return --points < 0; }, 1,
		[&](int16_t x, int16_t y, int16_t c) { s->put_pixel(x, y, c); },
		[&](int16_t x, int16_t y) { return s->read_pixel(x, y); });
	return std::count_if(s->pixels(), s->pixels() + screen::width * screen::height, [](uint8_t v) { return v; });
}

// An empty line, then a blank line, a comment block of seven lines and two
// blank lines, all of 76 columns.
constexpr size_t banner_size = 1 + 10 * 77;

void expect_banner(const std::string &out)
{
	ASSERT_GE(out.size(), banner_size);
	EXPECT_EQ(out[0], '\n');
	std::vector<std::string> lines;
	for (size_t at = 1; at < banner_size; at += 77) {
		EXPECT_EQ(out[at + 76], '\n') << "banner line " << lines.size() + 1;
		lines.push_back(out.substr(at, 76));
	}
	const std::string blank(76, ' ');
	EXPECT_EQ(lines[0], blank);
	EXPECT_EQ(lines[1].substr(0, 3), "/* ");
	for (int i = 2; i < 7; i++)
		EXPECT_EQ(lines[i].substr(0, 2), " *") << "banner line " << i + 1;
	EXPECT_EQ(lines[7].substr(0, 4), " */ ");
	EXPECT_EQ(lines[8], blank);
	EXPECT_EQ(lines[9], blank);
}

// A colour of the table as the window shows it: each level a third of full.
uint32_t shown(const ifs_colour &c) { return (c.r * 0x55u) << 16 | (c.g * 0x55u) << 8 | c.b * 0x55u; }

TEST(Window, shows_the_sets_colours_moves_on_with_space_and_ends_with_another_key)
{
	xvfb x;
	const time_t started = std::time(nullptr);
	// -d 500: a picture lasts minutes, so only the space can end it.
	background fv(FERNVIEW, {"-t", "-l", "3", "-u", "3", "-d", "500"});
	std::string win;
	ASSERT_TRUE(wait_until(30, [&] { return !(win = find_window("fernview")).empty(); })) << fv.err();

	// The trace of the first set comes out for its pause.
	std::optional<first_set> first;
	ASSERT_TRUE(wait_until(30, [&] { return (first = find_first_set(fv.out(), started, 3, 3)).has_value(); }))
		<< fv.out();
	const size_t first_end = fv.out().size();

	std::set<uint32_t> colours;
	for (int i = 1; i <= first->n; i++)
		colours.insert(shown(first->store->colours[i]));
	auto lit = [](const shot &s) {
		return std::count_if(s.rgb.begin(), s.rgb.end(), [](uint32_t v) { return v != 0; });
	};
	// A set whose points nearly all fall off the screen leaves too little
	// to look at.
	if (points_within(first->store->set, first->n, 500, 20000) >= 20) {
		shot s;
		EXPECT_TRUE(wait_until(30, [&] { return lit(s = screenshot()) >= 20; }));
		for (uint32_t v : s.rgb)
			ASSERT_TRUE(v == 0 || colours.count(v)) << std::hex << v << " is none of the set's colours";
	}

	EXPECT_EQ(fv.out().find("tr 0 det", first_end), std::string::npos) << "a new set before the space";
	send_key(win, "space");
	EXPECT_TRUE(wait_until(30, [&] { return fv.out().find("tr 0 det", first_end) != std::string::npos; }))
		<< "no new set after the space";
	send_key(win, "q");
	EXPECT_EQ(fv.wait(30), 0);
	EXPECT_EQ(fv.err(), "");

	const std::string out = fv.out();
	expect_banner(out);
	EXPECT_EQ(out.substr(banner_size, 12), "-l:\n-u:\n-d:\n");
}

// The window's pixels, lit or not, row by row.
std::vector<bool> window_lit(const geometry &g)
{
	const shot s = screenshot();
	std::vector<bool> lit;
	for (int y = g.y; y < g.y + g.height; y++)
		for (int x = g.x; x < g.x + g.width; x++)
			lit.push_back(s.rgb.at(static_cast<size_t>(y) * s.width + x) != 0);
	return lit;
}

long count(const std::vector<bool> &v) { return std::count(v.begin(), v.end(), true); }

// The share of the lit pixels of a 640 x 480 window that have a set bit of
// the VELT picture at most a pixel away.  The window stretches the
// screen's 350 rows to 480 and fernbake rounds a point in its own way: a
// row or a column either way.
double covered(const std::vector<bool> &window, const std::string &velt)
{
	auto bit = [&](int x, int y) {
		if (x < 0 || y < 0 || x >= 640 || y >= 480)
			return false;
		return (static_cast<uint8_t>(velt.at(128 + static_cast<size_t>(y) * 80 + x / 8)) >> (7 - x % 8) & 1) !=
		       0;
	};
	long lit = 0, near = 0;
	for (int y = 0; y < 480; y++) {
		for (int x = 0; x < 640; x++) {
			if (!window[static_cast<size_t>(y) * 640 + x])
				continue;
			lit++;
			bool found = false;
			for (int dy = -1; dy <= 1; dy++)
				for (int dx = -1; dx <= 1; dx++)
					found = found || bit(x + dx, y + dy);
			near += found;
		}
	}
	return lit ? static_cast<double>(near) / lit : 0;
}

TEST(Window, s_saves_the_set_shown_and_fernbake_draws_it_where_the_window_showed_it)
{
	xvfb x;
	const std::string dir = temp_dir();
	// Three maps, all in use from the first picture, which lasts a minute:
	// the window shows one set until the space bar.
	background fv(FERNVIEW, {"-l", "3", "-u", "3", "-d", "120"}, dir);
	std::string win;
	ASSERT_TRUE(wait_until(30, [&] { return !(win = find_window("fernview")).empty(); })) << fv.err();
	const geometry g = window_geometry(win);
	ASSERT_EQ(g.width, 640);
	ASSERT_EQ(g.height, 480);

	// A set that shows few points tells little, and one whose picture
	// fills most of the window would seem to match any window: the space
	// bar passes over such sets.
	int saved = 0;
	for (int tries = 1;; tries++) {
		ASSERT_LE(tries, 10) << "no set to compare";
		SCOPED_TRACE(tries);
		if (tries > 1) {
			send_key(win, "space");
			// A key is taken at the next frame, and the screen cleared.
			std::this_thread::sleep_for(std::chrono::seconds(1));
		}
		std::vector<bool> before;
		if (!wait_until(5, [&] { return count(before = window_lit(g)) >= 3000; }))
			continue;
		char name[32];
		std::snprintf(name, sizeof name, "fernview-%03d.ifs", ++saved);
		send_key(win, "s");
		ASSERT_TRUE(wait_until(
			30, [&] { return fv.out().find("saved " + std::string(name) + "\n") != std::string::npos; }))
			<< fv.out() << fv.err();
		const std::vector<bool> after = window_lit(g);
		// Still the same set, and it goes on growing.
		for (size_t i = 0; i < before.size(); i++)
			ASSERT_TRUE(!before[i] || after[i])
				<< "the screen was cleared at " << i % 640 << "," << i / 640;
		EXPECT_TRUE(wait_until(10, [&] { return count(window_lit(g)) > count(after); })) << "drawing stopped";

		const run_result r = run(FERNBAKE, {"-x", "640", "-y", "480", name}, "/dev/null", dir);
		ASSERT_EQ(r.status, 0) << r.err;
		ASSERT_EQ(r.out.size(), 128u + 80 * 480);
		EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "no_file 640 480\n");
		if (covered(std::vector<bool>(640 * 480, true), r.out) > 0.5)
			continue;
		// fernbake draws many more points than the window shows: nearly
		// every point of the window has one of them beside it.
		EXPECT_GE(covered(after, r.out), 0.98);
		break;
	}
	send_key(win, "q");
	EXPECT_EQ(fv.wait(30), 0);
	EXPECT_EQ(fv.err(), "");
	std::filesystem::remove_all(dir);
}

// What a screenshot shows of the screen in a window at g, in the frame f
// (relative to the window): "" when every column stands `across` pixels
// wide and every row `down` high, with black all round; else the first
// thing that is not so.
std::string whole_rows(const shot &s, const geometry &g, const window_rect &f, int across, int down)
{
	auto at = [&](int x, int y) { return s.rgb.at(static_cast<size_t>(g.y + y) * s.width + g.x + x); };
	long lit = 0;
	for (int y = 0; y < g.height; y++) {
		for (int x = 0; x < g.width; x++) {
			const bool inside = x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
			if (!inside) {
				if (at(x, y) != 0)
					return "lit outside the frame at " + std::to_string(x) + "," +
					       std::to_string(y);
				continue;
			}
			lit += at(x, y) != 0;
			// Every pixel like the first of its screen pixel's block.
			const int x0 = f.x + (x - f.x) / across * across, y0 = f.y + (y - f.y) / down * down;
			if (at(x, y) != at(x0, y0))
				return "uneven at " + std::to_string(x) + "," + std::to_string(y);
		}
	}
	return lit >= 1000 ? "" : "only " + std::to_string(lit) + " pixels lit";
}

TEST(Window, a_large_window_shows_whole_rows_near_4_to_3)
{
	xvfb x("1600x1200");
	background fv(FERNVIEW, {"-n", "-l", "3", "-u", "3", "-d", "500"});
	std::string win;
	ASSERT_TRUE(wait_until(30, [&] { return !(win = find_window("fernview")).empty(); })) << fv.err();
	resize_window(win, 1300, 1100);
	geometry g;
	ASSERT_TRUE(wait_until(30, [&] {
		g = window_geometry(win);
		return g.x == 0 && g.y == 0 && g.width == 1300 && g.height == 1100;
	}));
	// Columns two pixels wide, rows three high: 1280 x 1050 in the middle.
	std::string why;
	EXPECT_TRUE(wait_until(30, [&] {
		return (why = whole_rows(screenshot(), g, {10, 25, 1280, 1050}, 2, 3)).empty();
	})) << why;
	send_key(win, "q");
	EXPECT_EQ(fv.wait(30), 0);
	EXPECT_EQ(fv.err(), "");
}

TEST(Window, an_option_error_is_read_with_the_window_still_up)
{
	xvfb x;
	background fv(FERNVIEW, {"-x"});
	EXPECT_TRUE(wait_until(30, [] { return !find_window("fernview").empty(); }));
	EXPECT_EQ(fv.wait(30), 2);
	EXPECT_EQ(fv.err(), "\nError:don't understand flag '-x'\n");
	const std::string out = fv.out();
	EXPECT_EQ(out.substr(out.size() - std::strlen(usage_tail)), usage_tail);
	EXPECT_EQ(find_window("fernview"), "");
}

TEST(Window, closing_the_window_ends_the_program_like_a_key)
{
	xvfb x;
	background fv(FERNVIEW, {"-d", "500"});
	std::string win;
	ASSERT_TRUE(wait_until(30, [&] { return !(win = find_window("fernview")).empty(); }));
	close_window(win);
	EXPECT_EQ(fv.wait(30), 0);
	EXPECT_EQ(fv.err(), "");
}

// Ctrl-C at the terminal, or kill: the program ends as that signal, as the
// shell expects, not as if a key had ended it.
TEST(Window, ctrl_c_and_sigterm_end_it_as_those_signals)
{
	xvfb x;
	for (int sig : {SIGINT, SIGTERM}) {
		SCOPED_TRACE(sig);
		background fv(FERNVIEW, {"-d", "500"});
		ASSERT_TRUE(wait_until(30, [] { return !find_window("fernview").empty(); }));
		kill(fv.pid(), sig);
		EXPECT_EQ(fv.wait(30), 128 + sig);
		EXPECT_EQ(fv.err(), "");
		EXPECT_TRUE(wait_until(30, [] { return find_window("fernview").empty(); }));
	}
}

TEST(Window, without_a_display_it_says_so_and_leaves_the_terminal_as_it_was)
{
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	unsetenv("SDL_VIDEODRIVER");
	int master, slave;
	ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
	struct termios before, after;
	ASSERT_EQ(tcgetattr(slave, &before), 0);

	const run_result r = run(FERNVIEW, {"-l", "3"}, ttyname(slave));
	EXPECT_EQ(r.status, 2);
	const std::string head = "\nError:Initgraph: ";
	EXPECT_EQ(r.err.substr(0, head.size()), head);
	EXPECT_GT(r.err.size(), head.size() + 1) << "no reason given";
	EXPECT_EQ(r.err.back(), '\n');
	expect_banner(r.out);
	EXPECT_EQ(r.out.size(), banner_size) << "only the banner";

	ASSERT_EQ(tcgetattr(slave, &after), 0);
	EXPECT_EQ(after.c_iflag, before.c_iflag);
	EXPECT_EQ(after.c_oflag, before.c_oflag);
	EXPECT_EQ(after.c_cflag, before.c_cflag);
	EXPECT_EQ(after.c_lflag, before.c_lflag);
	EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
	close(slave);
	close(master);
}

}  // namespace
}  // namespace fern
