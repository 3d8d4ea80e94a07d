// The engine with one worker and with several on the same set: the shared
// run must draw exactly the serial run's picture, count as many plotted
// points, reach the same density and leave the generator where the serial
// run leaves it.  Any numbers, groups and colours, pictures up to 32767 on
// a side, colour mode; the budget is at most 100,000 iterations, and
// segments may be as short as the engine allows, so that a small run is
// shared among many.  A shared run stopped once some points are in must
// hold exactly the serial run's first as many points.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "engine/ifsshare.h"
#include "fuzz/fuzz.h"

using namespace fern;
using fern::fuzz::check;

namespace {

uint32_t pixel(int x, int y) { return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y); }

// The picture of the input being run.
show_context ctx;

void check_inside(int x, int y)
{
	check(x >= 0 && x < ctx.x_max && y >= 1 && y <= ctx.y_max, "plot(%d, %d) outside %d x %d", x, y, ctx.x_max,
	      ctx.y_max);
}

// A picture as the list of what was done to its pixels, in order: set, or
// cleared by colour 0.  Cheaper than a map, however large the picture.
struct picture {
	std::vector<uint64_t> ops;  // the pixel, and 1 to set it

	void plot(int x, int y, int colour)
	{
		check_inside(x, y);
		ops.push_back(uint64_t{pixel(x, y)} << 1 | (colour != 0));
	}
	// The pixels set in the end: for each pixel its last operation counts.
	std::vector<uint32_t> set_pixels()
	{
		std::stable_sort(ops.begin(), ops.end(), [](uint64_t a, uint64_t b) { return a >> 1 < b >> 1; });
		std::vector<uint32_t> v;
		for (size_t i = 0; i < ops.size(); i++)
			if ((i + 1 == ops.size() || ops[i + 1] >> 1 != ops[i] >> 1) && (ops[i] & 1))
				v.push_back(static_cast<uint32_t>(ops[i] >> 1));
		return v;
	}
};

// The workers' layers for the shared run: the pixels each one set.
struct sparse_share {
	picture &pic;
	int wanted;
	int64_t stop_at;                  // stop_now() once this many points are in; -1: never
	std::atomic<int64_t> plotted{0};  // counted by progress() while stop_now() reads it
	std::vector<std::vector<uint32_t>> layers;

	int workers() const { return wanted; }
	int64_t min_segment() const { return 0; }
	int open(int n)
	{
		layers.assign(static_cast<size_t>(n), {});
		return n;
	}
	auto plot(int i)
	{
		return [layer = &layers[static_cast<size_t>(i)]](int x, int y, int colour) {
			check_inside(x, y);
			check(colour != 0, "a shared run plots colour 0");
			layer->push_back(pixel(x, y));
		};
	}
	void merge(int i)
	{
		for (uint32_t p : layers[static_cast<size_t>(i)])
			pic.ops.push_back(uint64_t{p} << 1 | 1);
		layers[static_cast<size_t>(i)].clear();
	}
	void clear(int i) { layers[static_cast<size_t>(i)].clear(); }
	void progress(int64_t n) { plotted += n; }
	bool stop_now() { return stop_at >= 0 && plotted >= stop_at; }
};

struct outcome {
	std::vector<uint32_t> pixels;
	int64_t plotted = 0;
	double density_done = 0;
	uint32_t generator = 0;
	std::string error;
};

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	ifs_store store;
	ifs_set &set = store.set;
	ctx.x_max = static_cast<int16_t>(in.u16() & 0x7fff);
	ctx.y_max = static_cast<int16_t>(in.u16() & 0x7fff);
	const int workers = 2 + in.byte() % 3;
	const int limit_outside = in.byte() & 1;
	set.size = static_cast<int16_t>(in.byte() % 12 + 1);
	const double pixels = (ctx.x_max + 1.0) * (ctx.y_max + 1.0);
	set.density = (in.u16() % 1001) * 100.0 / pixels;
	for (double &a : set.area)
		a = fuzz::real(in);
	for (int i = 0; i < set.size; i++) {
		ifs_map &m = store.maps[i];
		for (double *v : {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f, &m.p})
			*v = fuzz::real(in);
		// Mostly colours that only set bits, so that the run is shared.
		m.colour = static_cast<int16_t>(static_cast<int>(in.byte() % 8) - 1);
		m.group = static_cast<int16_t>(in.byte() % 27);  // 26 is outside the table
	}
	const uint16_t seed = in.u16();
	// Whether the shared run is stopped once so many points are in.
	const int64_t stop_at = in.byte() & 1 ? in.u16() % 2000 * 50 : -1;
	const auto maps = store.maps;

	// Draws serially (threads 1), stopped once `stop_at` points are in when
	// that is not negative, or shared.
	auto draw = [&](int threads, int64_t stop_at) {
		outcome o;
		store.maps = maps;
		set.density_done = 0;
		ctx.seed = seed;
		picture pic;
		auto stop = [&] { return threads == 1 && stop_at >= 0 && o.plotted >= stop_at; };
		// Intensity mode draws serially; the serial form is fuzzed on its own.
		auto level = [](int, int) -> int16_t { return 0; };
		try {
			if (threads == 1) {
				auto plot = [&](int x, int y, int colour) {
					pic.plot(x, y, colour);
					o.plotted++;
				};
				ifsshow(set, ctx, stop, limit_outside, plot, level);
			} else {
				sparse_share share{pic, threads, stop_at, 0, {}};
				auto plot = [&pic](int x, int y, int colour) { pic.plot(x, y, colour); };
				ifsshow(set, ctx, stop, limit_outside, plot, level, share);
				o.plotted = share.plotted;
			}
		} catch (const fatal_error &e) {
			o.error = e.what();
		}
		o.pixels = pic.set_pixels();
		o.density_done = set.density_done;
		o.generator = ctx.seed;
		return o;
	};
	const outcome shared = draw(workers, stop_at);
	// A shared run that was stopped holds what the serial run draws up to
	// as many points.
	const outcome serial = draw(1, stop_at >= 0 ? shared.plotted : -1);
	check(shared.error == serial.error, "message '%s', serially '%s'", shared.error.c_str(), serial.error.c_str());
	if (!serial.error.empty()) {
		check(fuzz::matches("map %d: group %d out of range 0 to %d", serial.error.c_str()),
		      "unexpected message '%s'", serial.error.c_str());
		return 0;
	}
	check(shared.pixels == serial.pixels, "%zu pixels on %d workers, %zu serially", shared.pixels.size(), workers,
	      serial.pixels.size());
	check(shared.plotted == serial.plotted, "%ld points plotted on %d workers, %ld serially",
	      static_cast<long>(shared.plotted), workers, static_cast<long>(serial.plotted));
	if (stop_at >= 0)
		return 0;
	check(same(shared.density_done, serial.density_done), "density done %.17g on %d workers, %.17g serially",
	      shared.density_done, workers, serial.density_done);
	check(shared.generator == serial.generator, "generator differs on %d workers", workers);
	return 0;
}
