// Finding the area that frames a set's attractor.
#pragma once

#include "engine/ifs.h"

namespace fern {

// The area (left x, width, lower y, height) of the smallest box around the
// points of a short run of the set's own (in doubles, on a generator of its
// own: no run's random numbers are taken), with `margin`, a fraction of the
// box's longer side, added all round.  A box without width or height gets
// the other's, or 1 when it is a single point; no side is below 1e-19, the
// smallest that the drawing can scale to.  False when the points grow
// beyond every bound, as those of a set that does not contract do.
// `points` is the length of the run in each group.
bool fit_area(const ifs_set &set, double margin, double area[4], int points = 1 << 17);

}  // namespace fern
