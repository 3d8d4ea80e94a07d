// How fast the engine draws the classic fern at 1024 x 1024, next to the
// bare loop of bench/baseline.cpp that does only what an iteration must: the
// random number, the map choice, the fixed-point affine step and the bit set.
// bench/fernbake_rate.py times the whole programs.
#include <benchmark/benchmark.h>

#include <array>

#include "bench/baseline.h"
#include "engine/ifsshare.h"
#include "engine/ifsshow.h"
#include "fernbake/progress.h"
#include "picture/layers.h"
#include "picture/pixel_matrix.h"
#include "platform/console.h"

namespace fern {
namespace {

constexpr int side = 1024;
constexpr double density = 10;  // iterations per pixel, as in the example file

std::array<ifs_map, 4> fern_maps()
{
	return {{
		{0, 0, 0, 0.16, 0, 0, 0.01, 1, 0},
		{0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85, 1, 0},
		{0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07, 1, 0},
		{-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07, 1, 0},
	}};
}

ifs_set fern_set(std::array<ifs_map, 4> &maps)
{
	ifs_set s{};
	s.maps = maps.data();
	s.size = s.max_size = maps.size();
	s.density = density;
	s.area[0] = -2.75;
	s.area[1] = 5.5;
	s.area[2] = -0.25;
	s.area[3] = 10.5;
	s.max_group = 25;
	return s;
}

// The picture and a fresh generator.
show_context fern_context() { return {side - 1, side - 1, 1}; }

const int64_t iterations_per_run = static_cast<int64_t>(density) * side * side;

// The bare loop of bench/baseline.cpp, the yardstick.
void Baseline(benchmark::State &state)
{
	for (auto _ : state) {
		auto maps = fern_maps();
		ifs_set set = fern_set(maps);
		pixel_matrix matrix(side, side);
		show_context ctx = fern_context();
		show_tables t = prepare_show(set, ctx);
		warm_up<0>(t, ctx.seed);
		const map_group &g = t.groups[0];
		draw_bare<false>(t.views[0], t.frame, g.x, g.y, ctx.seed, cycle_iterations(g, t.budget),
		                 matrix.bytes.data(), static_cast<uint64_t>(matrix.xbytes));
		benchmark::DoNotOptimize(matrix.bytes.data());
	}
	state.SetItemsProcessed(state.iterations() * iterations_per_run);
}

// The serial engine through plain call-backs, as fernview calls it: a
// plot and a stop test on every iteration.
void EngineCallBacks(benchmark::State &state)
{
	for (auto _ : state) {
		auto maps = fern_maps();
		ifs_set set = fern_set(maps);
		pixel_matrix matrix(side, side);
		show_context ctx = fern_context();
		ifsshow(set, ctx, never_stop{}, 0, plot_pixel(matrix), read_pixel(matrix));
		benchmark::DoNotOptimize(matrix.bytes.data());
	}
	state.SetItemsProcessed(state.iterations() * iterations_per_run);
}

// fernbake on `threads` threads with the progress marks and the keyboard's
// stop test (1: the serial engine).
void EngineFernbake(benchmark::State &state)
{
	const int threads = static_cast<int>(state.range(0));
	console_keys keys;
	for (auto _ : state) {
		auto maps = fern_maps();
		ifs_set set = fern_set(maps);
		pixel_matrix matrix(side, side);
		show_context ctx = fern_context();
		// Marks so rare that the output stays clean; the counting is the same.
		matrix_share share(matrix, threads, progress_marks(INT64_MAX), [&keys] { return keys.key_waiting(); });
		ifsshow(set, ctx, key_stop(keys), 0, plot_pixel(matrix), read_pixel(matrix), share);
		benchmark::DoNotOptimize(matrix.bytes.data());
	}
	state.SetItemsProcessed(state.iterations() * iterations_per_run);
}

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineCallBacks)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineFernbake)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fern

BENCHMARK_MAIN();
