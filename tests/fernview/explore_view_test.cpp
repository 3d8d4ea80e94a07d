// The explorer's view arithmetic: where the engine puts a point, zooming at
// a pixel, panning, boxes, the window's shape, and how deep zooming goes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ifsshow.h"
#include "fernview/explore_view.h"

namespace fern {
namespace {

// The pixel the engine plots point p into on view v, or (-1, -1) for none:
// a set of one map that sends every point to p.
std::pair<int, int> engine_pixel(const view &v, plane_point p)
{
	std::vector<ifs_map> maps = {{0, 0, 0, 0, p.x, p.y, 1, 1, 0}};
	ifs_set set{};
	set.maps = maps.data();
	set.size = set.max_size = 1;
	set.density = 1.0 / (static_cast<double>(v.w) * v.h);
	set.area[0] = v.area.x;
	set.area[1] = v.area.w;
	set.area[2] = v.area.y;
	set.area[3] = v.area.h;
	set.max_group = 25;
	show_context ctx{static_cast<int16_t>(v.w - 1), static_cast<int16_t>(v.h - 1), 1};
	std::pair<int, int> at{-1, -1};
	ifsshow(
		set, ctx, [] { return 0; }, 0,
		[&](int x, int y, int) {
			at = {x, y};
		},
		[](int, int) -> int16_t { return 0; });
	return at;
}

TEST(ExploreView, places_a_point_in_the_pixel_the_engine_plots_it_in)
{
	const view views[] = {
		{{-2.75, 5.5, -0.25, 10.5}, 362, 691},
		{{-1, 2, -1, 2}, 640, 480},
		{{0.123456789, 1e-9, -3.3, 0.7e-9}, 1024, 768},
	};
	for (const view &v : views) {
		SCOPED_TRACE(v.area.w);
		for (double fx : {0.013, 0.25, 0.5, 0.77, 0.991}) {
			for (double fy : {0.021, 0.4, 0.6, 0.97}) {
				const plane_point p{v.area.x + fx * v.area.w, v.area.y + fy * v.area.h};
				double px, py;
				v.place(p, px, py);
				const auto [col, row] = engine_pixel(v, p);
				// Inside a pixel, not on its edge, where rounding could
				// tip either way.
				if (std::fabs(px - std::round(px)) < 1e-6 || std::fabs(py - std::round(py)) < 1e-6)
					continue;
				EXPECT_EQ(col, static_cast<int>(std::floor(px))) << fx << "," << fy;
				EXPECT_EQ(row, static_cast<int>(std::floor(py))) << fx << "," << fy;
				const plane_point back = v.at(px, py);
				EXPECT_NEAR(back.x, p.x, 1e-12 * std::fabs(v.area.w) + 1e-15 * std::fabs(p.x));
				EXPECT_NEAR(back.y, p.y, 1e-12 * std::fabs(v.area.h) + 1e-15 * std::fabs(p.y));
			}
		}
	}
}

TEST(ExploreView, zooming_keeps_the_point_under_the_pointer_and_shrinks_by_the_factor)
{
	const view v{{-2.75, 5.5, -0.25, 10.5}, 362, 691};
	const struct {
		double factor, px, py;
	} cases[] = {
		{1.25, 0.5, 0.5},        // the top left corner
		{1.25, 361.5, 690.5},    // the bottom right
		{1 / 1.25, 100.5, 7.5},  // out
		{1.25 * 1.25 * 1.25, 181, 345.5},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.factor);
		const view z{zoomed(v, c.factor, c.px, c.py, 0), v.w, v.h};
		const plane_point before = v.at(c.px, c.py), after = z.at(c.px, c.py);
		EXPECT_NEAR(after.x, before.x, 1e-14 * 10);
		EXPECT_NEAR(after.y, before.y, 1e-14 * 10);
		EXPECT_NEAR(z.area.w, v.area.w / c.factor, 1e-14 * v.area.w);
		EXPECT_NEAR(z.area.h, v.area.h / c.factor, 1e-14 * v.area.h);
		EXPECT_NEAR(zoom_of(z, v.area), c.factor, 1e-12);
	}
}

TEST(ExploreView, zooming_in_stops_where_the_fixed_point_would_run_short)
{
	view v{{-2.75, 5.5, -0.25, 10.5}, 1024, 768};
	v.area = shown_area(v.area, v.w, v.h);
	const double reach = 10.25;  // the fern's farthest point from the origin, about
	for (int i = 0; i < 400; i++)
		v.area = zoomed(v, 1.25, 700.5, 200.5, finest_unit(v.area, reach));
	// Stopped, and the attractor's farthest point lies well within the
	// 2^47 pixels of the engine's fixed point, whichever it is.
	EXPECT_GT(v.area.w / (v.w - 1), 0);
	EXPECT_EQ(zoomed(v, 1.25, 700.5, 200.5, finest_unit(v.area, reach)).w, v.area.w);
	for (double x : {-reach, reach})
		EXPECT_LT(std::fabs((x - v.area.x) * v.scale_x()), std::ldexp(1.0, 46));
	for (double y : {-reach, reach})
		EXPECT_LT(std::fabs((y - v.area.y) * v.scale_y()), std::ldexp(1.0, 46));
	// And yet far in: a billion times and more.
	EXPECT_GT(zoom_of(v, {-2.75, 5.5, -0.25, 10.5}), 1e9);
	// At that depth a pixel still has its own coordinates.
	EXPECT_NE(v.at(500.5, 300.5).x, v.at(501.5, 300.5).x);
	EXPECT_NE(v.at(500.5, 300.5).y, v.at(500.5, 301.5).y);
}

TEST(ExploreView, a_window_of_another_shape_widens_the_area_about_its_centre)
{
	const plane_area fern{-2.75, 5.5, -0.25, 10.5};
	// The fern's shape to within a pixel: as the file says.
	for (auto [w, h] : {std::pair{362, 691}, {363, 691}, {287, 547}}) {
		const plane_area a = shown_area(fern, w, h);
		EXPECT_EQ(a.x, fern.x);
		EXPECT_EQ(a.w, fern.w);
		EXPECT_EQ(a.y, fern.y);
		EXPECT_EQ(a.h, fern.h);
	}
	for (auto [w, h] : {std::pair{1024, 768}, {300, 900}, {365, 691}}) {
		SCOPED_TRACE(w);
		const plane_area a = shown_area(fern, w, h);
		EXPECT_NEAR(a.w / (w - 1), a.h / (h - 1), 1e-15);
		EXPECT_NEAR(a.x + a.w / 2, fern.x + fern.w / 2, 1e-14);
		EXPECT_NEAR(a.y + a.h / 2, fern.y + fern.h / 2, 1e-14);
		EXPECT_TRUE((a.w == fern.w && a.h > fern.h) || (a.h == fern.h && a.w > fern.w)) << a.w << " " << a.h;
	}
}

TEST(ExploreView, a_drag_moves_the_picture_with_the_pointer)
{
	const view v{{-1, 2, -1, 2}, 640, 480};
	const view d{dragged(v, 30, -12), v.w, v.h};
	const plane_point grabbed = v.at(100.5, 200.5), now = d.at(130.5, 188.5);
	EXPECT_NEAR(now.x, grabbed.x, 1e-15);
	EXPECT_NEAR(now.y, grabbed.y, 1e-15);
	EXPECT_EQ(d.area.w, v.area.w);
	EXPECT_EQ(d.area.h, v.area.h);
}

TEST(ExploreView, a_box_covers_its_pixels_whichever_way_it_was_dragged)
{
	const view v{{-1, 2, -1, 2}, 201, 101};
	for (auto [c0, r0, c1, r1] : {std::array{10, 20, 59, 39}, {59, 39, 10, 20}, {59, 20, 10, 39}}) {
		const plane_area a = pixel_box(v, c0, r0, c1, r1);
		const plane_point top_left = v.at(10, 20), bottom_right = v.at(60, 40);
		EXPECT_NEAR(a.x, top_left.x, 1e-15);
		EXPECT_NEAR(a.x + a.w, bottom_right.x, 1e-15);
		EXPECT_NEAR(a.y, bottom_right.y, 1e-15);
		EXPECT_NEAR(a.y + a.h, top_left.y, 1e-15);
	}
}

}  // namespace
}  // namespace fern
