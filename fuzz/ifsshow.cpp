// The engine on any set: doubles of every kind (huge, tiny, infinite, not a
// number, negative zero), any sizes, groups, colours and imm, pictures up
// to 32767 on a side and budgets up to the largest counts.  The run is cut
// by stop() after a bounded number of iterations; the picture is held
// sparsely, so that a large one costs nothing.
//
// What must hold: every point lands inside the picture; stop() is not asked
// again once it fired; in intensity mode a pixel gets the level after the
// one it had, and none beyond imm; the weights come back normalised; and
// the run ends.
#include <cmath>
#include <unordered_map>

#include "base/report.h"
#include "engine/ifsshow.h"
#include "fuzz/fuzz.h"

using namespace fern;
using fern::fuzz::check;

namespace {

struct sparse_picture {
	std::unordered_map<uint32_t, int16_t> pixels;
	int16_t get(int x, int y) const
	{
		const auto it = pixels.find(static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y));
		return it == pixels.end() ? 0 : it->second;
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	ifs_store store;
	ifs_set &set = store.set;
	auto &maps = store.maps;
	show_context ctx;
	ctx.x_max = static_cast<int16_t>(in.u16() & 0x7fff);
	ctx.y_max = static_cast<int16_t>(in.u16() & 0x7fff);
	const int x_max = ctx.x_max, y_max = ctx.y_max;
	const int limit_outside = in.byte() & 1;
	const long iterations = in.u16() % 20000;
	set.imm = static_cast<int16_t>(in.u16());
	set.size = static_cast<int16_t>(in.byte() % 64 - 2);
	set.density = fuzz::real(in);
	for (double &a : set.area)
		a = fuzz::real(in);
	for (int i = 0; i < maps_in_use(set); i++) {
		ifs_map &m = maps[i];
		for (double *v : {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f, &m.p})
			*v = fuzz::real(in);
		m.colour = static_cast<int16_t>(in.u16());
		m.group = static_cast<int16_t>(in.byte() % 28);  // 26 and 27 are outside the table
	}
	const unsigned seed = in.u16();
	ctx.seed = seed;

	long calls = 0;
	bool fired = false;
	auto stop = [&] {
		check(!fired, "stop() asked again after it fired");
		fired = ++calls > iterations;
		return fired;
	};
	sparse_picture picture;
	long plots = 0;
	auto plot = [&](int16_t x, int16_t y, int16_t colour) {
		check(x >= 0 && x < x_max && y >= 1 && y <= y_max, "plot(%d, %d) outside %d x %d", x, y, x_max, y_max);
		if (set.imm != 0) {
			const int16_t was = picture.get(x, y);
			check(colour == was + 1 && colour <= set.imm, "level %d after %d (imm %d)", colour, was,
			      set.imm);
		}
		picture.pixels[static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y)] = colour;
		plots++;
	};
	auto level = [&](int16_t x, int16_t y) { return picture.get(x, y); };

	try {
		ifsshow(set, ctx, stop, limit_outside, plot, level);
	} catch (const fatal_error &e) {
		check(fuzz::matches("map %d: group %d out of range 0 to %d", e.what()), "unexpected message '%s'",
		      e.what());
		return 0;
	}
	check(plots <= calls, "%ld plots in %ld iterations", plots, calls);
	if (std::isfinite(set.density))
		check(std::isfinite(set.density_done), "density %g done %g", set.density, set.density_done);

	double sum = 0;
	for (int i = 0; i < maps_in_use(set); i++) {
		check(maps[i].p >= 0 && maps[i].p <= 1, "weight %d is %g", i, maps[i].p);
		sum += maps[i].p;
	}
	if (maps_in_use(set) > 0)
		check(std::fabs(sum - 1) < 1e-9, "weights sum to %.17g", sum);
	return 0;
}
