// The shared run on several threads must draw the serial run's picture:
// every pixel, every plotted point counted, the same budget and overshoot,
// the same generator state at the end.  Segments are made very short here,
// so that a small run has dozens of them and every way between them (a
// guess that holds, one that fails, a start from the predecessor's points)
// is taken.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ifsshare.h"

namespace fern {
namespace {

// A picture of one byte per pixel, layers for the workers, and counts.
struct test_share {
	int width;
	int wanted;
	int64_t segment;
	std::vector<uint8_t> &picture;
	// Counted by progress() while stop_now() reads it on another thread.
	std::atomic<int64_t> plotted{0};
	std::function<bool()> stop = [] { return false; };
	std::vector<std::vector<uint8_t>> layers;
	int opened = 0;
	std::function<void(int64_t)> reported = [](int64_t) {};  // after progress() has counted

	int workers() const { return wanted; }
	int64_t min_segment() const { return segment; }
	int open(int n)
	{
		layers.assign(n, std::vector<uint8_t>(picture.size()));
		return opened = n;
	}
	auto plot(int i)
	{
		return [layer = layers[i].data(), w = width](int x, int y, int c) { layer[y * w + x] = c != 0; };
	}
	void merge(int i)
	{
		for (size_t k = 0; k < picture.size(); k++) {
			picture[k] |= layers[i][k];
			layers[i][k] = 0;
		}
	}
	void clear(int i) { std::fill(layers[i].begin(), layers[i].end(), 0); }
	void progress(int64_t n)
	{
		plotted += n;
		reported(n);
	}
	bool stop_now() { return stop(); }
};

struct outcome {
	std::vector<uint8_t> picture;
	int64_t plotted = 0;
	double density_done = 0;
	uint32_t generator = 0;
	int workers = 0;  // the layers the run opened: 0 when it drew serially
};

struct share_case {
	const char *name;
	std::vector<ifs_map> maps;
	std::array<double, 4> area;
	int width, height;
	double density;
	int16_t imm = 0;
	int limit_outside = 0;
	bool shared = true;  // whether the run may share at all
};

// Draws the case on `threads` threads (1: the serial ifsshow), stopping
// once `stop_after` points are plotted when that is not negative.
outcome draw(
	const share_case &c, int threads, long stop_after = -1, std::function<bool(int64_t plotted)> stop_now = nullptr,
	std::function<void(test_share &)> prepare = [](test_share &) {})
{
	std::vector<ifs_map> maps = c.maps;
	std::array<ifs_colour, 16> colours{};
	ifs_set set{};
	set.maps = maps.data();
	set.size = set.max_size = static_cast<int16_t>(maps.size());
	set.colours = colours.data();
	set.density = c.density;
	for (int i = 0; i < 4; i++)
		set.area[i] = c.area[i];
	set.imm = c.imm;
	set.max_group = 25;
	show_context ctx{static_cast<int16_t>(c.width - 1), static_cast<int16_t>(c.height - 1), 1};

	outcome o;
	o.picture.assign(static_cast<size_t>(c.width) * c.height, 0);
	auto stop = [&] { return stop_after >= 0 && o.plotted >= stop_after; };
	auto plot = [&](int x, int y, int colour) {
		o.picture[static_cast<size_t>(y) * c.width + x] = static_cast<uint8_t>(colour);
		o.plotted++;
	};
	auto level = [&](int x, int y) -> int16_t { return o.picture[static_cast<size_t>(y) * c.width + x]; };
	if (threads == 1) {
		ifsshow(set, ctx, stop, c.limit_outside, plot, level);
	} else {
		// The shared form counts the plotted points through progress.
		auto plot_only = [&](int x, int y, int colour) {
			o.picture[static_cast<size_t>(y) * c.width + x] = static_cast<uint8_t>(colour);
		};
		test_share share{c.width, threads, 2000, o.picture, {}, [] { return false; }, {}, 0};
		if (stop_now)
			share.stop = [&] { return stop_now(share.plotted); };
		prepare(share);
		ifsshow(set, ctx, stop, c.limit_outside, plot_only, level, share);
		o.plotted = share.plotted;
		o.workers = share.opened;
		// A shared run sets bits only: the picture is 0 or 1, as the
		// serial picture is wherever its colours are not 0.
	}
	for (uint8_t &p : o.picture)
		p = p != 0;
	o.density_done = set.density_done;
	o.generator = ctx.seed;
	return o;
}

ifs_map map(double a, double b, double c, double d, double e, double f, double p, int16_t colour = 1, int16_t group = 0)
{
	return {a, b, c, d, e, f, p, colour, group};
}

const std::vector<ifs_map> fern = {
	map(0, 0, 0, 0.16, 0, 0, 0.01),
	map(0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85),
	map(0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07),
	map(-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07),
};
const std::array<double, 4> fern_area = {-2.75, 5.5, -0.25, 10.5};

// Rotation by `degrees` about (0.5, 0.5).
ifs_map rotation(double degrees, double p)
{
	const double r = degrees * M_PI / 180, cs = std::cos(r), sn = std::sin(r);
	return map(cs, -sn, sn, cs, 0.5 - 0.5 * cs + 0.5 * sn, 0.5 - 0.5 * sn - 0.5 * cs, p);
}

std::vector<share_case> cases()
{
	return {
		{"fern", fern, fern_area, 160, 160, 20},
		{"fern at 3000 x 700", fern, fern_area, 3000, 700, 0.2},
		{"two groups",
	         {map(0.5, 0, 0, 0.5, 0, 0, 1), map(0.5, 0, 0, 0.5, 1, 0, 1), map(0.5, 0, 0, 0.5, 0.5, 1, 1),
	          map(0.5, 0, 0, 0.5, 1, 0, 0.25, 1, 2), map(0.5, 0, 0, 0.5, 2, 0, 0.25, 1, 2),
	          map(0.5, 0, 0, 0.5, 1, 1, 0.25, 1, 2)},
	         {0, 4, 0, 2},
	         96,
	         48,
	         60},
		// A group of a small weight gets one iteration in many cycles.
		{"groups of very different weights",
	         {map(0.5, 0, 0, 0.5, 0, 0, 1), map(0.5, 0, 0, 0.5, 1, 0, 1), map(0.4, 0, 0, 0.4, 0.5, 1, 0.01, 1, 1)},
	         {0, 2, 0, 2},
	         200,
	         200,
	         60},
		{"negative colours after a coloured point",
	         {map(0.5, 0, 0, 0.5, 0, 0, 1, 3), map(0.5, 0, 0, 0.5, 0.5, 0.5, 1, -1)},
	         {0, 1, 0, 1},
	         64,
	         64,
	         100},
		{"a map of colour 0",
	         {map(0.5, 0, 0, 0.5, 0, 0, 1), map(0.5, 0, 0, 0.5, 0.5, 0.5, 1), map(0.5, 0, 0, 0.5, 0.5, 0, 0.3, 0)},
	         {0, 1, 0, 1},
	         64,
	         64,
	         100,
	         0,
	         0,
	         false},
		{"intensity mode", fern, fern_area, 100, 100, 30, 3, 0, false},
		// Distances to the centre are kept: chains never meet, and every
		// guess is drawn again in order.
		{"two rotations about one centre", {rotation(10, 1), rotation(-37, 1)}, {0, 1, 0, 1}, 100, 100, 20},
		{"a rotation with a halving map (meet slowly)",
	         {rotation(23, 0.9), map(0.5, 0, 0, 0.5, 0.25, 0.25, 0.1)},
	         {0, 1, 0, 1},
	         100,
	         100,
	         20},
		{"points that fall outside", fern, {-1, 2, 3, 3}, 120, 120, 50},
		// A fifth of the budget may fall outside, and more do: the run ends
		// in the batch where the allowance runs out.
		{"the allowance runs out", fern, {-2.75, 5.5, 3, 3}, 120, 120, 50, 0, 1},
		{"the allowance holds", fern, {-2.75, 5.5, -0.25, 7}, 120, 120, 50, 0, 1},
		{"a budget smaller than a segment", fern, fern_area, 20, 20, 4, 0, 0, false},
	};
}

TEST(Share, SameAsSerialForEveryThreadCount)
{
	for (const share_case &c : cases()) {
		SCOPED_TRACE(c.name);
		const outcome serial = draw(c, 1);
		ASSERT_GT(serial.plotted, 0);
		for (int threads : {2, 3, 8}) {
			SCOPED_TRACE(std::to_string(threads) + " threads");
			const outcome shared = draw(c, threads);
			EXPECT_EQ(shared.workers > 0, c.shared);
			EXPECT_TRUE(shared.picture == serial.picture);
			EXPECT_EQ(shared.plotted, serial.plotted);
			EXPECT_EQ(shared.density_done, serial.density_done);
			EXPECT_EQ(shared.generator, serial.generator);
		}
	}
}

TEST(Share, StoppedRunHoldsTheSerialRunsFirstPoints)
{
	// Beyond 2^31 iterations; the whole fern lies inside, so every iteration
	// plots.  Whenever the shared run stops, what it has is exactly what the
	// serial run draws in as many iterations.
	share_case c = {"fern", fern, fern_area, 100, 100, 2.2e5};
	struct {
		const char *name;
		std::function<bool(int64_t plotted)> stop;
		int64_t fewest;  // points the picture must have
	} cases[] = {
		// Like the serial run, which asks the terminal every 8192 iterations.
		{"a stop at once", [](int64_t) { return true; }, 8192},
		{"a stop once a segment is in", [](int64_t plotted) { return plotted > 0; }, 1},
	};
	for (const auto &s : cases) {
		SCOPED_TRACE(s.name);
		const outcome shared = draw(c, 2, -1, s.stop);
		ASSERT_GE(shared.plotted, s.fewest);
		ASSERT_LT(shared.plotted, int64_t{1} << 31);
		const outcome serial = draw(c, 1, shared.plotted);
		EXPECT_EQ(serial.plotted, shared.plotted);
		EXPECT_TRUE(shared.picture == serial.picture);
	}
}

// Sets whose guesses fail, so that segments are drawn in pairs and drawn
// again, stopped once so many points are in: whenever the stop comes, the
// picture holds exactly the serial run's first as many points, and no
// point is counted that is not in it.
TEST(Share, StoppedRunCountsOnlyThePointsInThePicture)
{
	for (const share_case &c : cases()) {
		if (std::string(c.name).find("rotation") == std::string::npos)
			continue;
		for (int threads : {2, 3}) {
			for (int64_t points = 2000; points <= 60000; points += 2000) {
				SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) +
				             " threads, stopped at " + std::to_string(points));
				const outcome shared =
					draw(c, threads, -1, [points](int64_t plotted) { return plotted >= points; });
				const outcome serial = draw(c, 1, shared.plotted);
				ASSERT_EQ(serial.plotted, shared.plotted);
				ASSERT_TRUE(shared.picture == serial.picture);
			}
		}
	}
}

TEST(Share, AHugeBudgetIsStillStoppedAtOnce)
{
	// 10^15 iterations: planning the whole run before drawing any of it
	// would take hours, and no stop would be heard meanwhile.
	share_case c = {"fern", fern, fern_area, 100, 100, 1e11};
	const outcome shared = draw(c, 2, -1, [](int64_t) { return true; });
	EXPECT_GE(shared.plotted, 8192);
	EXPECT_LT(shared.plotted, int64_t{1} << 31);
}

TEST(Share, LayersOnlyForTheWorkersThatHaveSegments)
{
	// 40,000 iterations make three segments: of eight workers, five would
	// hold a layer with nothing to draw.
	const share_case c = {"fern", fern, fern_area, 100, 100, 4};
	const outcome serial = draw(c, 1);
	const outcome shared = draw(c, 8);
	EXPECT_GT(shared.workers, 1);
	EXPECT_LE(shared.workers, 3);
	EXPECT_TRUE(shared.picture == serial.picture);
	EXPECT_EQ(shared.plotted, serial.plotted);
}

TEST(Share, ASlowProgressHoldsUpNeitherTheWorkersNorTheStopTest)
{
	// The first progress() does not return until the stop test has been
	// asked 20 more times (a reader of the marks that has stopped reading):
	// the stop test and the workers must go on meanwhile, and the picture
	// come out whole.  A run long enough (a third of a second of drawing)
	// that the 20 questions come before its end.
	const share_case c = {"fern", fern, fern_area, 160, 160, 2000};
	const outcome serial = draw(c, 1);
	std::mutex m;
	std::condition_variable cv;
	int asked = 0;
	bool first = true, held_up = false;
	const outcome shared = draw(
		c, 2, -1,
		[&](int64_t) {
			std::lock_guard g(m);
			asked++;
			cv.notify_all();
			return false;
		},
		[&](test_share &share) {
			share.reported = [&](int64_t) {
				std::unique_lock lk(m);
				if (!first)
					return;
				first = false;
				const int until = asked + 20;
				held_up = !cv.wait_for(lk, std::chrono::seconds(5), [&] { return asked >= until; });
			};
		});
	EXPECT_FALSE(held_up) << "the stop test was not asked while progress() took its time";
	EXPECT_GT(shared.workers, 1);
	EXPECT_TRUE(shared.picture == serial.picture);
	EXPECT_EQ(shared.plotted, serial.plotted);
}

TEST(Share, AStopIsHeardWhileTheRunIsPlanned)
{
	// 26 groups and a budget of 10^12: walking a stretch of 2^30 iterations
	// cycle by cycle takes a third of a second on this machine, and a stop
	// must not wait for it.  (A generous bound: the stop takes a few
	// milliseconds.)
	std::vector<ifs_map> groups;
	for (int16_t g = 0; g <= 25; g++)
		groups.push_back(map(0.5, 0, 0, 0.5, 0.02 * g, 0.5, 1, 1, g));
	const share_case c = {"26 groups", groups, {0, 1, 0, 1}, 100, 100, 1e8};
	const auto start = std::chrono::steady_clock::now();
	const outcome shared = draw(c, 2, -1, [](int64_t) { return true; });
	const auto took = std::chrono::steady_clock::now() - start;
	EXPECT_GT(shared.plotted, 0);
	EXPECT_LT(took, std::chrono::milliseconds(200));
}

// A share that counts points (a density picture): every point inside is
// plotted whatever its colour or the intensity levels, counts add, and so
// every set shares, colour 0 and intensity mode too.
struct counting_share {
	static constexpr bool counts_points = true;

	int width, wanted;
	std::vector<uint32_t> &picture;
	std::vector<std::vector<uint32_t>> layers;
	int opened = 0;

	int workers() const { return wanted; }
	int64_t min_segment() const { return 2000; }
	int open(int n)
	{
		layers.assign(n, std::vector<uint32_t>(picture.size()));
		return opened = n;
	}
	auto plot(int i)
	{
		return [layer = layers[i].data(), w = width](int x, int y, int) { layer[y * w + x]++; };
	}
	void merge(int i)
	{
		for (size_t k = 0; k < picture.size(); k++) {
			picture[k] += layers[i][k];
			layers[i][k] = 0;
		}
	}
	void clear(int i) { std::fill(layers[i].begin(), layers[i].end(), 0); }
	void progress(int64_t) {}
	bool stop_now() { return false; }
};

TEST(Share, CountingSharesEverySet)
{
	for (const share_case &c : cases()) {
		SCOPED_TRACE(c.name);
		auto count = [&](int threads, int &opened) {
			std::vector<ifs_map> maps = c.maps;
			ifs_set set{};
			set.maps = maps.data();
			set.size = set.max_size = static_cast<int16_t>(maps.size());
			set.density = c.density;
			for (int i = 0; i < 4; i++)
				set.area[i] = c.area[i];
			set.imm = c.imm;
			set.max_group = 25;
			show_context ctx{static_cast<int16_t>(c.width - 1), static_cast<int16_t>(c.height - 1), 1};
			std::vector<uint32_t> picture(static_cast<size_t>(c.width) * c.height);
			counting_share share{c.width, threads, picture, {}, 0};
			auto plot = [&](int x, int y, int) { picture[static_cast<size_t>(y) * c.width + x]++; };
			ifsshow(
				set, ctx, never_stop{}, c.limit_outside, plot, [](int, int) -> int16_t { return 0; },
				share);
			opened = share.opened;
			return picture;
		};
		int serial_layers = 0, shared_layers = 0;
		const std::vector<uint32_t> one = count(1, serial_layers), three = count(3, shared_layers);
		EXPECT_TRUE(one == three);
		EXPECT_EQ(serial_layers, 0);
		// Every set long enough to share is shared, whatever its colours.
		if (std::string(c.name) != "a budget smaller than a segment") {
			EXPECT_GT(shared_layers, 1);
		}
	}
}

// One thread draws two chains where plotting commutes (draw_paired): the
// serial run's picture, points, budget and generator; and wherever a stop
// comes (the stop test is asked before every batch), exactly the serial
// run's first as many points.  The rotations' chains never meet, so their
// guesses fail and are dropped.
TEST(Share, OneThreadDrawsTwoChainsAsTheSerialRun)
{
	auto on_one_thread = [](const share_case &c, int stop_at_call) {
		std::vector<ifs_map> maps = c.maps;
		std::array<ifs_colour, 16> colours{};
		ifs_set set{};
		set.maps = maps.data();
		set.size = set.max_size = static_cast<int16_t>(maps.size());
		set.colours = colours.data();
		set.density = c.density;
		for (int i = 0; i < 4; i++)
			set.area[i] = c.area[i];
		set.imm = c.imm;
		set.max_group = 25;
		show_context ctx{static_cast<int16_t>(c.width - 1), static_cast<int16_t>(c.height - 1), 1};
		outcome o;
		o.picture.assign(static_cast<size_t>(c.width) * c.height, 0);
		int calls = 0;
		auto stop = [&] { return stop_at_call >= 0 && ++calls > stop_at_call; };
		auto plot = [&](int x, int y, int colour) {
			o.picture[static_cast<size_t>(y) * c.width + x] = static_cast<uint8_t>(colour);
		};
		auto level = [&](int x, int y) -> int16_t { return o.picture[static_cast<size_t>(y) * c.width + x]; };
		test_share share{c.width, 1, 2000, o.picture, {}, [] { return false; }, {}, 0};
		ifsshow(set, ctx, stop, c.limit_outside, plot, level, share);
		for (uint8_t &p : o.picture)
			p = p != 0;
		o.plotted = share.plotted;
		o.workers = share.opened;
		o.density_done = set.density_done;
		o.generator = ctx.seed;
		return o;
	};
	std::vector<share_case> all = cases();
	all.push_back({"a long fern", fern, fern_area, 300, 300, 40});
	all.push_back({"two rotations, long enough for pairs",
	               {rotation(10, 1), rotation(-37, 1)},
	               {0, 1, 0, 1},
	               100,
	               100,
	               200});
	all.push_back({"a rotation with a halving map, long enough for pairs",
	               {rotation(23, 0.9), map(0.5, 0, 0, 0.5, 0.25, 0.25, 0.1)},
	               {0, 1, 0, 1},
	               100,
	               100,
	               200});
	for (const share_case &c : all) {
		SCOPED_TRACE(c.name);
		const outcome serial = draw(c, 1);
		const outcome paired = on_one_thread(c, -1);
		EXPECT_EQ(paired.workers, 0);
		EXPECT_TRUE(paired.picture == serial.picture);
		EXPECT_EQ(paired.plotted, serial.plotted);
		EXPECT_EQ(paired.density_done, serial.density_done);
		EXPECT_EQ(paired.generator, serial.generator);
		for (int calls : {0, 1, 700, 1500, 2100, 5000}) {
			SCOPED_TRACE("stopped at call " + std::to_string(calls));
			const outcome stopped = on_one_thread(c, calls);
			const outcome first = draw(c, 1, stopped.plotted);
			ASSERT_EQ(first.plotted, stopped.plotted);
			ASSERT_TRUE(first.picture == stopped.picture);
		}
	}
}

}  // namespace
}  // namespace fern
