// Inventing random sets that are worth drawing: two ways of making the
// maps, a variation of a set, and the quality test that decides which are
// kept.  Each set depends on its recipe and its number alone (a generator
// state of its own is mixed from the seed, the number, the variant and the
// try), so sets can be made in any order, on any thread or machine.
#pragma once

#include <cstdint>

#include "engine/ifs.h"

namespace fern {

// A 64-bit generator (splitmix64): the state moves on by a constant, and
// each output is a mix of it.
struct seed_stream {
	uint64_t state;

	uint64_t next();
	// Uniform in [0, 1), from the top 53 bits of the next output.
	double uniform();
	// Uniform in [lo, hi).
	double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
	// 0 to n - 1 (n > 0).
	int below(int n);
};

// One 64-bit value that every bit of x changes (the splitmix64 finaliser).
uint64_t mix64(uint64_t x);

// The generator state of one try at one set or variant.
uint64_t try_key(uint64_t seed, uint64_t number, int variant, int attempt);

enum class invent_method { view, sigma };

// The random generator of the viewer's slideshow, on a state of its own:
// the same draws in the same order, so the same state gives the same maps.
// N from lower to upper maps, each with a..d in [-1, 1], e and f in
// [-0.5, 0.5], |det| in [0.05, 0.5), colour index i mod (n_colours - 1) + 1
// with a random colour (levels 0 to 3, never black), group 0.  Sets the
// area to the square (-1, -1) to (1, 1).  Returns N.
int invent_view(ifs_set &set, int lower, int upper, uint32_t &state);

// Sigma-factor sampling: N from lower to upper maps, each A = R(t) S R(u) D
// with R random rotations, S = diag(s1, s2), s2 <= s1 < 1, and D a random
// reflection, so that every map contracts; the singular values are drawn
// one map after another so that sum (s1 + 2 s2) over the maps comes to a
// total drawn from [N/2 + 2.5, N/2 + 3.5], which keeps the sets from being
// dust (too small) or blobs (too large).  Translations in [-1, 1]^2;
// colours as above.  Returns N.
int invent_sigma(ifs_set &set, int lower, int upper, seed_stream &g);

// Moves each of a, b, c, d, e and f of every map by a random factor in
// [1 - spread, 1 + spread].
void vary_maps(ifs_set &set, double spread, seed_stream &g);

// Each map's weight its |det|: the share of the attractor it makes.
void weigh_by_area(ifs_set &set);

// Copies the set's maps in use, colours and fields into `to`.
void copy_set(const ifs_set &from, ifs_store &to);

// What a set must show to be kept.
struct quality_test {
	int size = 256;          // the side of the test's one-bit picture
	double min_fill = 0.2;   // share of its pixels that size * size points must fill
	double min_span = 0.25;  // the attractor's extent across and down, as a share of the area's side
	double density = 1;      // points drawn per pixel of the picture
};

// The square area, with a margin, around the points of the set's attractor,
// in set.area: around a short run of its own (engine/fit.h) and the points
// that each map, and each two in turn, leave in place.  A far corner that
// only long runs of rare maps reach may be left out.  `span` is the
// attractor's shorter extent (across or down) as a share of the area's
// side.  False, with the area unchanged, when the set never settles: a
// coefficient is not a finite number, a map stretches some distance (its
// larger singular value is 1 or more), or the points grow beyond every
// bound.
bool fit_square_area(ifs_set &set, double &span);

// The share of the pixels of a size x size one-bit picture of the set's
// area that `density` points per pixel (drawn on a copy, from the generator
// state 1) fill.  With `enough` above 0 the drawing stops as soon as that
// share is reached, or can no longer be reached: the share returned is then
// only as far as it tells which.
double filling_rate(const ifs_set &set, int size, double density, double enough = 0);

// Everything that makes a set.
struct seed_recipe {
	invent_method method = invent_method::sigma;
	int lower = 2, upper = 4;  // the number of maps
	uint64_t seed = 0;
	quality_test test;
	double spread = 0.1;  // variants: the factor by which each number moves
	double density = 10;  // as written for drawing
	int tries = 10000;    // for each set or variant, before giving up
};

// Set `number` of the recipe in `out`: the first try that passes the test,
// with its area fitted and its weights by area.  Returns that try (from 0),
// or -1 when none of recipe.tries did.
int seed_set(const seed_recipe &r, uint64_t number, ifs_store &out);

// Variant `variant` (from 1) of set `number`, whose maps are `base`, made
// and tested the same way.  Returns the try, or -1.
int seed_variant(const seed_recipe &r, uint64_t number, int variant, const ifs_set &base, ifs_store &out);

}  // namespace fern
