// The yardstick for fernbake's speed: the fastest loop known that draws the
// same picture.  It takes fernbake's command line, reads the data file as
// fernbake does and writes the same VELT file to standard output, but draws
// with one bare loop: no call-backs, no batches, no progress, no key test.
// Single-group sets in colour mode without colour 0 only, which the
// benchmark's fern is.
#include <cstdio>
#include <memory>

#include "base/report.h"
#include "bench/baseline.h"
#include "engine/ifsshow.h"
#include "fernbake/fernbake.h"
#include "formats/ifsread.h"
#include "picture/pixel_matrix.h"
#include "platform/textfile.h"

namespace fern {
namespace {

int baseline(int argc, char **argv)
{
	ifs_store store;
	ifs_set &set = store.set;
	const bake_options o = parse_bake_options(argc, argv);
	std::unique_ptr<text_file> in = text_file::open(o.input.c_str());
	if (!in)
		error("Can't open input file '%s'", o.input.c_str());
	ifsread(*in, set, 0);
	if (set.imm != 0)
		error("baseline: colour mode only");
	for (int i = 0; i < maps_in_use(set); i++)
		if (set.maps[i].group != 0 || set.maps[i].colour == 0)
			error("baseline: one group, no colour 0");

	pixel_matrix matrix(o.x, o.y);
	show_context ctx;
	ctx.x_max = static_cast<int16_t>(o.x - 1);
	ctx.y_max = static_cast<int16_t>(o.y - 1);
	set.density *= o.factor;
	show_tables t = prepare_show(set, ctx);
	warm_up<0>(t, ctx.seed);
	const map_group &g = t.groups[0];
	const int64_t n = cycle_iterations(g, t.budget);
	uint8_t *bits = matrix.bytes.data();
	const auto xbytes = static_cast<uint64_t>(matrix.xbytes);
	if (t.kind & checked)
		draw_bare<true>(t.views[0], t.frame, g.x, g.y, ctx.seed, n, bits, xbytes);
	else
		draw_bare<false>(t.views[0], t.frame, g.x, g.y, ctx.seed, n, bits, xbytes);
	if (!write_pixel_matrix(stdout, matrix, o.output))
		error("could not write to file '%s'", o.output.c_str());
	return 0;
}

}  // namespace
}  // namespace fern

int main(int argc, char **argv) { return fern::guard_main(fern::baseline, argc, argv); }
