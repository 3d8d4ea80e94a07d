// What the explorer draws over the picture: the maps' parallelograms with
// their corner handles, and the box of a zoom being dragged.  Lines of one
// pixel on a canvas of 0xRRGGBB pixels, clipped to it, wherever their ends
// lie.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ifs.h"
#include "fernview/explore_view.h"

namespace fern {

struct canvas {
	uint32_t *rgb;
	int w, h;
};

// The line from (x0, y0) to (x1, y1), pixel places as view::place gives them.
void draw_line(canvas c, double x0, double y0, double x1, double y1, uint32_t colour);

// A square handle of side 2 * half + 1 pixels about (x, y): filled, or its
// outline.
void draw_handle(canvas c, double x, double y, int half, uint32_t colour, bool filled);

// Half the side of a corner handle, and how near a pointer must come to
// take it, in pixels.
constexpr int handle_half = 3;
constexpr int handle_reach = 6;

// Every map's image of the view's area, outlined in the map's colour with
// handles at its corners; the selected one with a double line and filled
// handles.  `colours` holds each map's colour as 0xRRGGBB.
void draw_maps(canvas c, const view &v, const std::vector<ifs_map> &maps, const std::vector<uint32_t> &colours,
               int selected);

// The corner handle (map * 4 + corner) within handle_reach of pixel place
// (px, py), the selected map's first; -1 for none.
int handle_at(const view &v, const std::vector<ifs_map> &maps, int selected, double px, double py);

// The colours draw_maps outlines the maps in: each map's colour in the
// picture, a grey for a map drawn in black.
std::vector<uint32_t> outline_colours(const ifs_set &set);

}  // namespace fern
