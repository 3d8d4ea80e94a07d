// In-between sets: a path through two or more sets (keyframes) that turns
// each map instead of flattening it, as plain interpolation of the six
// numbers would.
#pragma once

#include <span>
#include <vector>

#include "engine/ifs.h"

namespace fern {

// A map's linear part taken apart as rotation(angle) times
//     | scale_x  shear   |
//     |    0     scale_y |
// (the QR form: the first column gives the angle and scale_x >= 0, the rest
// is what is left).  It is unique whenever the first column is not zero,
// stays continuous as a map changes, and puts a reflection in one place,
// the sign of scale_y; the polar form (rotation times a symmetric stretch)
// has an axis of stretch that jumps about when the two stretches are near
// equal, as in the similarities most sets are made of.  A map whose first
// column is zero takes its angle from the second column (scale_x 0, shear
// 0), so that a map squashed to a line, like a fern's stem, still has one.
struct map_parts {
	double angle;  // radians, -pi to pi
	double scale_x, scale_y;
	double shear;
	double e, f;  // the translation, as it is
};

map_parts decompose(const ifs_map &m);

// The six numbers of the map again (the weight, colour and group of `m`
// are left alone).
void recompose(const map_parts &parts, ifs_map &m);

// The path through the keyframes.  Every number of a set (each map's
// parts, weight and colour, the colour table, the area, the density) has a
// curve of its own through its values at the keyframes: a cubic from one
// keyframe to the next whose slope at a keyframe is the Catmull-Rom one
// (half the difference of its neighbours), made smaller where the curve
// would overshoot the two values it joins, and 0 at a keyframe where the
// number turns back.  So the path has no corner at a keyframe, two
// keyframes are joined at an even pace, and a number never leaves the range
// of the two keyframes it runs between: a weight never goes below zero, a
// scale that is zero at a keyframe doesn't flip through it.
//
// Angles go the short way round from one keyframe to the next (half a turn
// exactly goes clockwise).  A scale, the density, and the area's width and
// height run on a log scale, when all the keyframes give them one sign and
// none gives zero; otherwise linearly (a reflection on one side must pass
// through zero once; a map missing from a keyframe shrinks to it).
//
// Maps are matched by their place.  A map that a keyframe lacks is there
// as nothing: scales, shear and weight zero, with the angle, translation,
// colour and group of the nearest keyframe that has it.  A map's colour
// index and group, which can't be between two, are those of the nearer of
// the two keyframes (the later one from half way).  The colour table is
// interpolated entry by entry and rounded to the nearest level.  The
// intensity levels (imm) are the first keyframe's: the caller sees that
// they agree.
//
// Only +, -, *, /, atan2, cos, sin, log, exp and sqrt are used, so the sets
// are the same on every machine with the same mathematics library.
class morph_path {
public:
	// `keys` must hold two sets at least, and stay alive with the path.
	// With `loop`, the path goes on from the last keyframe back to the first.
	morph_path(std::span<const ifs_set *const> keys, bool loop);

	// The number of stretches from one keyframe to the next: one fewer than
	// the keyframes, or as many with a loop.
	int segments() const { return segments_; }

	// The set `t` of the way (0 to 1) along stretch `segment`, into `out`
	// (whose maps and colours arrays must hold as many as the keyframes').
	// At t = 0, and at t = 1 of the last stretch without a loop, it is the
	// keyframe itself, copied.
	void set_at(int segment, double t, ifs_set &out) const;

private:
	// One number's values at the keyframes, as the curve runs through them:
	// logarithms for a log scale, angles unwound so that each step is the
	// short way.  With a loop a last value closes it (the first again, or
	// the angle a whole number of turns on).
	struct track {
		enum kind { plain, scale, angle };

		std::vector<double> knots;
		bool log = false;
		double sign = 1;

		track(const std::vector<double> &raw, kind k, bool loop);
	};

	double value(const track &tr, int segment, double t) const;
	// The keyframe nearest to `key` (round the loop, with one) that has map
	// `map`; the earlier of two as near.
	int nearest_with(int map, int key) const;
	void copy_key(const ifs_set &key, ifs_set &out) const;

	std::vector<const ifs_set *> keys_;
	bool loop_;
	int segments_;
	int maps_;  // the most maps in use in any keyframe
	int colours_;
	std::vector<track> tracks_;
};

}  // namespace fern
