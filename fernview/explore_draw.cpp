/*
 * Draws over a canvas of 0xRRGGBB pixels: each map's image of the view's area is outlined with
 * corner handles. handle_at finds the handle under a pointer, and outline_colours gives the
 * colours to draw in. Lines are cut to the canvas by clip, then stepped one pixel at a time, and
 * put drops anything still outside. draw_maps and handle_at both place corners through frame_image
 * and view::place, so the handles drawn and the handles hit agree; a handle is numbered map * 4 +
 * corner.
 */
#include "fernview/explore_draw.h"

#include <algorithm>
#include <cmath>

#include "fernview/explore_edit.h"
#include "picture/colours.h"

namespace fern {

namespace {

void put(canvas c, int x, int y, uint32_t colour)
{
	// The index is computed in size_t, so y * w cannot overflow an int.
	if (x >= 0 && y >= 0 && x < c.w && y < c.h)
		c.rgb[static_cast<size_t>(y) * c.w + x] = colour;
}

// Which sides of the box [lo, hi] a point lies beyond.
int outside(double x, double y, double lo_x, double lo_y, double hi_x, double hi_y)
{
	// Bits: 1 left, 2 right, 4 below, 8 above.
	return (x < lo_x ? 1 : 0) | (x > hi_x ? 2 : 0) | (y < lo_y ? 4 : 0) | (y > hi_y ? 8 : 0);
}

// Cuts the line to the box (Cohen and Sutherland): an end beyond a side
// moves onto it, with that coordinate set exactly, so that a line from far
// away still hits the right pixels.  False when none of it is inside.
bool clip(double &x0, double &y0, double &x1, double &y1, double lo_x, double lo_y, double hi_x, double hi_y)
{
	for (int round = 0; round < 8; round++) {
		const int c0 = outside(x0, y0, lo_x, lo_y, hi_x, hi_y), c1 = outside(x1, y1, lo_x, lo_y, hi_x, hi_y);
		if ((c0 | c1) == 0)
			return true;
		// Both ends beyond one side: nothing of the line can be inside.
		if (c0 & c1)
			return false;
		// Moves the first end while it is outside, then the second.
		const bool first = c0 != 0;
		const int c = first ? c0 : c1;
		double &x = first ? x0 : x1, &y = first ? y0 : y1;
		const double ox = first ? x1 : x0, oy = first ? y1 : y0;
		if (c & 1) {
			// Example: from (-10, 0) to (10, 10), with lo_x 0, y = 10 + (-10)(-10)/(-20) = 5,
			// giving (0, 5).
			y = oy + (y - oy) * (lo_x - ox) / (x - ox);
			x = lo_x;
		} else if (c & 2) {
			y = oy + (y - oy) * (hi_x - ox) / (x - ox);
			x = hi_x;
		} else if (c & 4) {
			x = ox + (x - ox) * (lo_y - oy) / (y - oy);
			y = lo_y;
		} else {
			x = ox + (x - ox) * (hi_y - oy) / (y - oy);
			y = hi_y;
		}
		// A division by a zero difference can give an infinity or a NaN; then nothing is drawn.
		if (!std::isfinite(x) || !std::isfinite(y))
			return false;
	}
	// Eight rounds without settling also draw nothing.
	return false;
}

}  // namespace

void draw_line(canvas c, double x0, double y0, double x1, double y1, uint32_t colour)
{
	for (double v : {x0, y0, x1, y1})
		if (!std::isfinite(v))
			return;
	if (!clip(x0, y0, x1, y1, 0, 0, c.w - 1, c.h - 1))
		return;
	// A step of one pixel along the longer way.
	const double dx = x1 - x0, dy = y1 - y0;
	// Example: from (0, 0) to (3.5, 1), steps = 4, and t goes 0, 0.25 and so on to 1.
	const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
	for (int i = 0; i <= steps; i++) {
		// Ends in the same place give steps 0 and a single pixel.
		const double t = steps ? static_cast<double>(i) / steps : 0;
		put(c, static_cast<int>(std::lround(x0 + t * dx)), static_cast<int>(std::lround(y0 + t * dy)), colour);
	}
}

void draw_handle(canvas c, double x, double y, int half, uint32_t colour, bool filled)
{
	// Also refuses NaN, which fails both comparisons, before lround could get a value out of
	// range.
	if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9))
		return;
	const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
	// With half 3 the square is 7 by 7; unfilled, only the border where |i| or |j| equals half is
	// drawn.
	for (int j = -half; j <= half; j++)
		for (int i = -half; i <= half; i++)
			if (filled || std::abs(i) == half || std::abs(j) == half)
				put(c, cx + i, cy + j, colour);
}

void draw_maps(canvas c, const view &v, const std::vector<ifs_map> &maps, const std::vector<uint32_t> &colours,
               int selected)
{
	auto one = [&](size_t i) {
		const std::array<plane_point, 4> q = frame_image(maps[i], v.area);
		double x[4], y[4];
		for (int k = 0; k < 4; k++)
			v.place(q[k], x[k], y[k]);
		const bool chosen = static_cast<int>(i) == selected;
		// Maps with no colour given are drawn white.
		const uint32_t colour = i < colours.size() ? colours[i] : 0xffffff;
		for (int k = 0; k < 4; k++) {
			// The next corner, wrapping from 3 to 0.
			const int n = (k + 1) & 3;
			draw_line(c, x[k], y[k], x[n], y[n], colour);
			// The chosen one's outline is doubled inwards and outwards.
			if (chosen) {
				draw_line(c, x[k] + 1, y[k], x[n] + 1, y[n], colour);
				draw_line(c, x[k], y[k] + 1, x[n], y[n] + 1, colour);
			}
		}
		for (int k = 0; k < 4; k++)
			draw_handle(c, x[k], y[k], handle_half, colour, chosen);
	};
	// The selected one on top.
	for (size_t i = 0; i < maps.size(); i++)
		if (static_cast<int>(i) != selected)
			one(i);
	// An out-of-range selection, such as -1, just draws every map in order.
	if (selected >= 0 && static_cast<size_t>(selected) < maps.size())
		one(static_cast<size_t>(selected));
}

int handle_at(const view &v, const std::vector<ifs_map> &maps, int selected, double px, double py)
{
	auto near = [&](size_t i) {
		const std::array<plane_point, 4> q = frame_image(maps[i], v.area);
		int best = -1;
		// Chebyshev distance below 6.5: a corner 6.4 pixels away is taken, one 6.5 away is not.
		double best_d = handle_reach + 0.5;
		for (int k = 0; k < 4; k++) {
			double x, y;
			v.place(q[k], x, y);
			const double d = std::max(std::fabs(x - px), std::fabs(y - py));
			if (d < best_d) {
				best_d = d;
				best = k;
			}
		}
		return best;
	};
	const int n = static_cast<int>(maps.size());
	// The selected map is tried first, so its handles win even under a later map.
	if (selected >= 0 && selected < n) {
		const int k = near(static_cast<size_t>(selected));
		if (k >= 0)
			return selected * 4 + k;
	}
	// From the last, the map drawn on top of the others.
	for (int i = n - 1; i >= 0; i--) {
		const int k = near(static_cast<size_t>(i));
		if (k >= 0)
			return i * 4 + k;
	}
	return -1;
}

std::vector<uint32_t> outline_colours(const ifs_set &set)
{
	ifs_store copy;
	const int n = maps_in_use(set);
	// Only the maps in use are copied, so the palette is made the way the picture makes it.
	std::copy(set.maps, set.maps + n, copy.maps.begin());
	std::copy(set.colours, set.colours + std::min<int>(set.n_colours, 16), copy.colours.begin());
	copy.set.size = static_cast<int16_t>(n);
	copy.set.imm = set.imm;
	const level_palette p = colour_points(copy.set);
	std::vector<uint32_t> out;
	for (int i = 0; i < n; i++) {
		int16_t k = copy.maps[i].colour;
		// Intensity pictures show levels, not the maps' colours.
		if (set.imm != 0)
			k = static_cast<int16_t>(1 + i % 15);
		const colour_levels l = set.imm != 0 ? default_palette[k] : p[std::clamp<int>(k, 0, 15)];
		// Levels 0 to 3 become 0, 85, 170 and 255.
		const uint32_t rgb = uint32_t{85u * l.r} << 16 | uint32_t{85u * l.g} << 8 | 85u * l.b;
		// A map drawn in black is outlined grey so that it shows.
		out.push_back(rgb == 0 ? 0x808080 : rgb);
	}
	return out;
}

}  // namespace fern
