// The explorer's view: the part of the plane its window shows, and how
// zooming and panning change it.  Plain arithmetic on doubles, with the
// engine's own mapping from the plane to pixels, so that what the window
// shows is what fernbake draws of the same area at the same size.
#pragma once

namespace fern {

struct plane_point {
	double x, y;
};

// Left x, width, lower y, height, as a data file's area line gives them.
struct plane_area {
	double x, w, y, h;
};

// An area shown on a picture of w x h pixels.  The engine maps the area's
// width onto w - 1 columns and its height onto h - 1 rows (x_max and
// y_max), column 0 at the left and row 0 at the top; so does this.
struct view {
	plane_area area;
	int w, h;

	// Pixels per unit of the plane, across and down.
	double scale_x() const { return (w - 1) / area.w; }
	double scale_y() const { return (h - 1) / area.h; }

	// The point at a place of the picture, in pixels: (0, 0) is the top left
	// corner of the top left pixel, (c + 0.5, r + 0.5) the centre of pixel
	// c, r.  A point falls into the pixel whose square holds its place, as
	// the engine puts it there.
	plane_point at(double px, double py) const;
	void place(plane_point p, double &px, double &py) const;
};

// The area a window of w x h shows of `wanted`: the same, when its shape
// is the window's to within a pixel; else widened about its centre along
// the short way, so that pixels stay square.
plane_area shown_area(const plane_area &wanted, int w, int h);

// How far the views in from `home` (the area it started from, as a window
// of the same size shows it): 2 is twice as close.
double zoom_of(const view &v, const plane_area &home);

// The view `factor` times closer (below 1: farther), with the point at
// pixel place (px, py) staying where it is; no closer than `finest` units
// a pixel allows.
plane_area zoomed(const view &v, double factor, double px, double py, double finest);

// The view moved so that its picture follows the pointer dx, dy pixels
// (right and down).
plane_area dragged(const view &v, double dx, double dy);

// The area of the pixels from (c0, r0) to (c1, r1), both included, in any
// order.
plane_area pixel_box(const view &v, int c0, int r0, int c1, int r1);

// The least units a pixel may stand for when the attractor lies within
// `reach` of the origin (in either coordinate): the engine's fixed point
// keeps 48 whole bits of pixels, and zooming stops well before the
// attractor's distance from the view in pixels could come near them.
double finest_unit(const plane_area &a, double reach);

}  // namespace fern
