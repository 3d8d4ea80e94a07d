/*
 * Invents random sets for the slideshow. ifsinvent picks a map count, then gives each map
 * coefficients, an offset, a weight and a colour that is not black, all drawn by rand15 from the
 * caller's seed. It draws the whole map again until its area factor from absdet passes
 * det_accepted. randscale and randrgb turn each 15-bit draw into a real number or a colour level.
 */
#include "fernview/ifsinvent.h"

#include <cmath>
#include <cstdio>

#include "engine/rand15.h"

namespace fern {

double randscale(double s, uint32_t &seed) { return rand15(seed) * s / 32767.0; }

void randrgb(ifs_colour &c, uint32_t &seed)
{
	c.r = static_cast<int16_t>(rand15(seed) % 4);
	c.g = static_cast<int16_t>(rand15(seed) % 4);
	c.b = static_cast<int16_t>(rand15(seed) % 4);
}

double absdet(const ifs_map &m) { return std::fabs(m.a * m.d - m.b * m.c); }

bool det_accepted(double det) { return det >= 0.05 && det < 0.5; }

int ifsinvent(ifs_set &set, int lower, int upper, int trace, uint32_t &seed)
{
	set.area[0] = -1.0;
	set.area[1] = 2.0;
	set.area[2] = -1.0;
	set.area[3] = 2.0;

	// With lower 2 and upper 8 the count is 2 plus a draw mod 7, so 2 to 8; when lower is at or
	// above upper, the count is upper.
	const int n = lower >= upper ? upper : lower + rand15(seed) % (upper - lower + 1);
	for (int i = 0; i < n; i++) {
		ifs_map &m = set.maps[i];
		double det;
		do {
			m.a = randscale(2.0, seed) - 1.0;
			m.b = randscale(2.0, seed) - 1.0;
			m.c = randscale(2.0, seed) - 1.0;
			m.d = randscale(2.0, seed) - 1.0;
			m.e = randscale(1.0, seed) - 0.5;
			m.f = randscale(1.0, seed) - 0.5;
			m.p = randscale(1.0, seed) + 0.1;
			// Index 0 is the background: the maps take 1 to n_colours-1 in turn.
			m.colour = static_cast<int16_t>(i % (set.n_colours - 1) + 1);
			ifs_colour &c = set.colours[m.colour];
			do
				randrgb(c, seed);
			while (c.r == 0 && c.g == 0 && c.b == 0);
			m.group = 0;
			det = absdet(m);
			if (trace)
				std::printf("tr %d det %g\n", i, det);
		} while (!det_accepted(det));
	}
	return n;
}

}  // namespace fern
