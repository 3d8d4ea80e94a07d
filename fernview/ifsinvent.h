// The random IFS generator of fernview: contracting maps with random
// coefficients, weights and colours, all drawn from rand15 on the caller's
// generator state `seed`, the one that the drawing runs use too.
#pragma once

#include <cstdint>

#include "engine/ifs.h"

namespace fern {

// R * s / 32767 for the next R of rand15: 0 to s, both ends included.
double randscale(double s, uint32_t &seed);

// Sets r, g and b, in that order, to a level 0 to 3 each.
void randrgb(ifs_colour &c, uint32_t &seed);

// |a d - b c|, the factor by which the map changes areas.
double absdet(const ifs_map &m);

// Whether a map changing areas by det is kept: it must shrink them, but
// not so much that its part of the picture is lost.
bool det_accepted(double det);

// Fills the area and maps 0 to N-1 of set, and the colours those maps use,
// with N from lower to upper (lower <= upper, both within the map array).
// With trace, each attempt at a map prints a line.  Returns N.
int ifsinvent(ifs_set &set, int lower, int upper, int trace, uint32_t &seed);

}  // namespace fern
