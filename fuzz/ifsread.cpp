// The IFS data file reader: any bytes as a data file.  The reader ends with
// one of its messages or gives a set the engine can draw: a size and a
// density above 0, finite numbers, groups inside the table.  A set that was
// read is then drawn as fernbake draws it, into a small picture, for a
// bounded number of iterations.
#include <cmath>

#include "base/report.h"
#include "engine/ifsshow.h"
#include "formats/ifsread.h"
#include "fuzz/fuzz.h"
#include "picture/pixel_matrix.h"

using namespace fern;
using fern::fuzz::check;

namespace {

constexpr int side = 64;           // of the picture drawn
constexpr long iterations = 3000;  // at most, after the warm-up

void draw(ifs_set &set)
{
	pixel_matrix matrix(side, side);
	show_context ctx{side - 1, side - 1, 1};
	long calls = 0;
	auto stop = [&calls] { return ++calls > iterations; };
	plot_pixel plot(matrix);
	auto checked_plot = [&](int x, int y, int colour) {
		check(x >= 0 && x < ctx.x_max && y >= 1 && y <= ctx.y_max, "plot(%d, %d) outside the picture", x, y);
		plot(x, y, colour);
	};
	ifsshow(set, ctx, stop, 0, checked_plot, read_pixel(matrix));
	check(calls <= iterations + 1, "stop() called %ld times after it fired", calls - iterations - 1);
	check(std::isfinite(set.density_done), "density_done %g", set.density_done);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ifs_store store;
	ifs_set &set = store.set;

	text_file file(fern::fuzz::open_bytes(data, size));
	try {
		ifsread(file, set, static_cast<int>(size & 1));
	} catch (const fatal_error &e) {
		check(fern::fuzz::matches_one(
			      {"premature end of input file", "Size zero  --  no transformations",
		               "Density zero  --  no calculations", "line %ld: integer out of range (-32768 to 32767)",
		               "line %ld: number out of range", "line %ld: group %d out of range 0 to %d"},
			      e.what()),
		      "unexpected message '%s'", e.what());
		return 0;
	}

	check(set.size > 0, "size %d", set.size);
	check(set.density > 0 && std::isfinite(set.density), "density %g", set.density);
	for (double v : set.area)
		check(std::isfinite(v), "area %g", v);
	for (int i = 0; i < maps_in_use(set); i++) {
		const ifs_map &m = set.maps[i];
		for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, m.p})
			check(std::isfinite(v), "map %d: %g", i, v);
		check(m.group >= 0 && m.group <= set.max_group, "map %d: group %d", i, m.group);
	}
	draw(set);
	return 0;
}
