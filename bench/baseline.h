// The bare drawing loop of bench/baseline.cpp, for the benchmarks.
#pragma once

#include <cstdint>

#include "engine/ifsshow.h"

namespace fern {

// The iterations that ifsshow's cycles add up to for a budget.
inline int64_t cycle_iterations(map_group g, int64_t budget)
{
	int64_t total = 0;
	while (budget > 0) {
		const int64_t n = next_batch(g);
		budget -= n;
		total += n;
	}
	return total;
}

// n iterations of one group from (x, y), setting the bits of a VELT-laid
// picture: nothing but what an iteration must do.
template <bool Checked>
[[gnu::noinline]] void draw_bare(const group_view v, const loop_frame f, int64_t x, int64_t y, uint32_t seed, int64_t n,
                                 uint8_t *bits, uint64_t xbytes)
{
	const uint64_t xm = f.xm, ym = f.ym;
	for (; n > 0; --n) {
		apply_step<Checked>(v.steps[v.choice[rand15(seed)]], x, y);
		const uint64_t px = static_cast<uint64_t>(x >> 16), py = static_cast<uint64_t>(y >> 16);
		if (px < xm && py < ym)
			bits[(ym - py) * xbytes + (px >> 3)] |= static_cast<uint8_t>(0x80u >> (px & 7));
	}
}

}  // namespace fern
