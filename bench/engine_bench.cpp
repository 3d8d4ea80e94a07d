// How fast the engine draws the classic fern at 1024 x 1024, next to a bare
// loop that does only what an iteration must: the random number, the map
// choice, the fixed-point affine step and the bit set.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "engine/ifsshow.h"
#include "platform/console.h"
#include "render/pixel_matrix.h"

namespace fern {
namespace {

constexpr int side = 1024;
constexpr double density = 10; // iterations per pixel, as in the example file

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
	x_max = y_max = side - 1;
	return s;
}

const int64_t iterations_per_run = static_cast<int64_t>(density) * side * side;

void Baseline(benchmark::State &state)
{
	auto maps = fern_maps();
	ifs_set set = fern_set(maps);
	const show_tables t = prepare_show(set);
	const fixed_map *m = t.maps.data();
	const int last = t.groups[0].count - 1;
	// The picture's size comes from the command line: not a constant.
	int width = side, height = side;
	benchmark::DoNotOptimize(width);
	benchmark::DoNotOptimize(height);
	const size_t xbytes = static_cast<size_t>(width + 7) / 8;
	std::vector<uint8_t> bits(xbytes * static_cast<size_t>(height));
	for (auto _ : state) {
		uint32_t seed = 1;
		int32_t x = 0, y = 0;
		for (int64_t i = 0; i < iterations_per_run; i++) {
			const int r = rand15_step(seed);
			int k = 0;
			while (k < last && m[k].threshold <= r)
				++k;
			const uint32_t nx = static_cast<uint32_t>(fixed_mul(m[k].a, x)) +
			                    static_cast<uint32_t>(fixed_mul(m[k].b, y)) + static_cast<uint32_t>(m[k].e);
			const uint32_t ny = static_cast<uint32_t>(fixed_mul(m[k].c, x)) +
			                    static_cast<uint32_t>(fixed_mul(m[k].d, y)) + static_cast<uint32_t>(m[k].f);
			x = static_cast<int32_t>(nx);
			y = static_cast<int32_t>(ny);
			const int px = x >> 16, py = y >> 16;
			if (px >= 0 && px < width - 1 && py >= 0 && py < height - 1)
				bits[static_cast<size_t>(height - 1 - py) * xbytes + (px >> 3)] |= 0x80 >> (px & 7);
		}
		benchmark::DoNotOptimize(bits.data());
	}
	state.SetItemsProcessed(state.iterations() * iterations_per_run);
}

// fernbake -q: plain plot, never stop.
void EngineQuiet(benchmark::State &state)
{
	for (auto _ : state) {
		auto maps = fern_maps();
		ifs_set set = fern_set(maps);
		pixel_matrix matrix(side, side);
		rand15_state = 1;
		ifsshow(set, never_stop{}, 0, plot_pixel(matrix), read_pixel(matrix));
		benchmark::DoNotOptimize(matrix.bytes.data());
	}
	state.SetItemsProcessed(state.iterations() * iterations_per_run);
}

// fernbake without -q: progress marks and the keyboard's stop test.
void EngineMarked(benchmark::State &state)
{
	console_keys keys;
	for (auto _ : state) {
		auto maps = fern_maps();
		ifs_set set = fern_set(maps);
		pixel_matrix matrix(side, side);
		rand15_state = 1;
		// Marks so rare that the output stays clean; the counting is the same.
		ifsshow(set, key_stop(keys), 0, plot_pixel_marked(matrix, INT64_MAX), read_pixel(matrix));
		benchmark::DoNotOptimize(matrix.bytes.data());
	}
	state.SetItemsProcessed(state.iterations() * iterations_per_run);
}

BENCHMARK(Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineMarked)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fern

BENCHMARK_MAIN();
