#include "fernview/explore_view.h"

#include <algorithm>
#include <cmath>

namespace fern {

plane_point view::at(double px, double py) const
{
	// Column c holds x from area.x + c / scale_x on; row r holds y from
	// area.y + (h - 1 - r) / scale_y on (the engine counts rows from the
	// top, y from the bottom).
	return {area.x + px / scale_x(), area.y + (h - py) / scale_y()};
}

void view::place(plane_point p, double &px, double &py) const
{
	px = (p.x - area.x) * scale_x();
	py = h - (p.y - area.y) * scale_y();
}

plane_area shown_area(const plane_area &wanted, int w, int h)
{
	if (w < 2 || h < 2 || !(wanted.w > 0) || !(wanted.h > 0))
		return wanted;
	const double ux = wanted.w / (w - 1), uy = wanted.h / (h - 1), u = std::max(ux, uy);
	// Widening that adds less than a pixel leaves the area as the data file
	// says: a window rounds its size to whole pixels.
	const double added = ux < uy ? (u / ux - 1) * (w - 1) : (u / uy - 1) * (h - 1);
	if (added < 1)
		return wanted;
	plane_area a = wanted;
	if (ux < uy) {
		a.w = u * (w - 1);
		a.x = wanted.x + (wanted.w - a.w) / 2;
	} else {
		a.h = u * (h - 1);
		a.y = wanted.y + (wanted.h - a.h) / 2;
	}
	return a;
}

double zoom_of(const view &v, const plane_area &home)
{
	const plane_area shown = shown_area(home, v.w, v.h);
	return std::sqrt(shown.w * shown.h / (v.area.w * v.area.h));
}

plane_area zoomed(const view &v, double factor, double px, double py, double finest)
{
	const plane_point p = v.at(px, py);
	// Units a pixel, across and down: the closest view keeps its shape.
	double ux = v.area.w / (v.w - 1) / factor, uy = v.area.h / (v.h - 1) / factor;
	const double least = std::min(ux, uy);
	if (least < finest) {
		ux *= finest / least;
		uy *= finest / least;
	}
	plane_area a;
	a.w = ux * (v.w - 1);
	a.h = uy * (v.h - 1);
	a.x = p.x - px * ux;
	a.y = p.y - (v.h - py) * uy;
	return a;
}

plane_area dragged(const view &v, double dx, double dy)
{
	plane_area a = v.area;
	a.x -= dx / v.scale_x();
	a.y += dy / v.scale_y();
	return a;
}

plane_area pixel_box(const view &v, int c0, int r0, int c1, int r1)
{
	const plane_point lo = v.at(std::min(c0, c1), std::max(r0, r1) + 1);
	const plane_point hi = v.at(std::max(c0, c1) + 1, std::min(r0, r1));
	return {lo.x, hi.x - lo.x, lo.y, hi.y - lo.y};
}

double finest_unit(const plane_area &a, double reach)
{
	const double far =
		reach + std::max(std::fabs(a.x), std::fabs(a.x + a.w)) + std::max(std::fabs(a.y), std::fabs(a.y + a.h));
	// 2^44 pixels: a sixteenth of the 2^48 that the fixed point holds.
	return std::ldexp(far, -44);
}

}  // namespace fern
