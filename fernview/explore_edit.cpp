#include "fernview/explore_edit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fern {

namespace {

bool same_map(const ifs_map &l, const ifs_map &r)
{
	return l.a == r.a && l.b == r.b && l.c == r.c && l.d == r.d && l.e == r.e && l.f == r.f && l.p == r.p &&
	       l.colour == r.colour && l.group == r.group;
}

double cross(plane_point u, plane_point v) { return u.x * v.y - u.y * v.x; }

plane_point minus(plane_point u, plane_point v) { return {u.x - v.x, u.y - v.y}; }

// Sets the map's linear part to a, b, c, d and its move so that point p
// still goes where it went.
void keep_point(ifs_map &m, double a, double b, double c, double d, plane_point p)
{
	const plane_point q = apply(m, p);
	m.a = a;
	m.b = b;
	m.c = c;
	m.d = d;
	m.e = q.x - (a * p.x + b * p.y);
	m.f = q.y - (c * p.x + d * p.y);
}

// The point of the frame whose image is corner k.
plane_point frame_corner(const plane_area &f, int k)
{
	return {k == 1 || k == 2 ? f.x + f.w : f.x, k >= 2 ? f.y + f.h : f.y};
}

}  // namespace

plane_point apply(const ifs_map &m, plane_point p)
{
	return {m.a * p.x + m.b * p.y + m.e, m.c * p.x + m.d * p.y + m.f};
}

std::array<plane_point, 4> frame_image(const ifs_map &m, const plane_area &frame)
{
	std::array<plane_point, 4> c;
	for (int k = 0; k < 4; k++)
		c[k] = apply(m, frame_corner(frame, k));
	return c;
}

plane_point image_centre(const ifs_map &m, const plane_area &frame)
{
	return apply(m, {frame.x + frame.w / 2, frame.y + frame.h / 2});
}

void move_map(ifs_map &m, double dx, double dy)
{
	m.e += dx;
	m.f += dy;
}

void turn_map(ifs_map &m, double degrees, plane_point c)
{
	const double t = degrees * std::numbers::pi / 180;
	const double cs = std::cos(t), sn = std::sin(t);
	// (x, y) -> c + R (M(x, y) - c)
	const ifs_map o = m;
	m.a = cs * o.a - sn * o.c;
	m.b = cs * o.b - sn * o.d;
	m.c = sn * o.a + cs * o.c;
	m.d = sn * o.b + cs * o.d;
	m.e = c.x + cs * (o.e - c.x) - sn * (o.f - c.y);
	m.f = c.y + sn * (o.e - c.x) + cs * (o.f - c.y);
}

void scale_map(ifs_map &m, double factor, plane_point c)
{
	m.a *= factor;
	m.b *= factor;
	m.c *= factor;
	m.d *= factor;
	m.e = c.x + factor * (m.e - c.x);
	m.f = c.y + factor * (m.f - c.y);
}

bool drag_corner(ifs_map &m, const plane_area &frame, int corner, plane_point to)
{
	const int k = corner & 3, o = (k + 2) & 3;
	const std::array<plane_point, 4> q = frame_image(m, frame);
	// The sides from the opposite corner: u to its neighbour across the
	// frame's width (the image of a column a, c), v to the one across its
	// height (of b, d).
	const plane_point u = minus(q[o ^ 1], q[o]), v = minus(q[3 - o], q[o]);
	const double det = cross(u, v);
	if (!(std::fabs(det) > 0))
		return false;
	// to - q[o] = s u + t v: the sides stretched by s and t.
	const plane_point w = minus(to, q[o]);
	const double s = cross(w, v) / det, t = cross(u, w) / det;
	if (!std::isfinite(s) || !std::isfinite(t))
		return false;
	keep_point(m, m.a * s, m.b * t, m.c * s, m.d * t, frame_corner(frame, o));
	return true;
}

bool swing_corner(ifs_map &m, const plane_area &frame, int corner, plane_point to)
{
	const int k = corner & 3, o = (k + 2) & 3;
	const std::array<plane_point, 4> q = frame_image(m, frame);
	const plane_point from = minus(q[k], q[o]), want = minus(to, q[o]);
	const double n = from.x * from.x + from.y * from.y;
	if (!(n > 0))
		return false;
	// The similarity z -> (p + i r) z that takes `from` to `want`.
	const double p = (want.x * from.x + want.y * from.y) / n, r = cross(from, want) / n;
	if (!std::isfinite(p) || !std::isfinite(r))
		return false;
	keep_point(m, p * m.a - r * m.c, p * m.b - r * m.d, r * m.a + p * m.c, r * m.b + p * m.d,
	           frame_corner(frame, o));
	return true;
}

ifs_map half_copy(const ifs_map &m, const plane_area &frame)
{
	ifs_map h = m;
	scale_map(h, 0.5, image_centre(m, frame));
	return h;
}

void weights_from_areas(std::vector<ifs_map> &maps)
{
	double largest = 0;
	for (const ifs_map &m : maps)
		largest = std::max(largest, std::fabs(m.a * m.d - m.b * m.c));
	double sum = 0;
	for (ifs_map &m : maps) {
		const double area = std::fabs(m.a * m.d - m.b * m.c);
		m.p = largest > 0 && std::isfinite(largest) ? std::max(area, largest / 20) : 1;
		sum += m.p;
	}
	for (ifs_map &m : maps)
		m.p /= sum;
}

std::vector<int> maps_at(const std::vector<ifs_map> &maps, const plane_area &frame, plane_point p)
{
	auto inside = [&](const ifs_map &m) {
		const std::array<plane_point, 4> q = frame_image(m, frame);
		// On the same side of all four sides, whichever way round they go.
		int sides = 0;
		for (int k = 0; k < 4; k++) {
			const double c = cross(minus(q[(k + 1) & 3], q[k]), minus(p, q[k]));
			sides += c > 0 ? 1 : c < 0 ? -1 : 0;
		}
		return sides == 4 || sides == -4;
	};
	std::vector<int> under;
	for (int i = static_cast<int>(maps.size()) - 1; i >= 0; i--)
		if (inside(maps[i]))
			under.push_back(i);
	// The image's area is the frame's times |a d - b c|; a stable sort keeps
	// the top one first among equals.
	auto size = [&maps](int i) { return std::fabs(maps[i].a * maps[i].d - maps[i].b * maps[i].c); };
	std::stable_sort(under.begin(), under.end(), [&](int l, int r) { return size(l) < size(r); });
	return under;
}

int next_map(const std::vector<int> &under, int selected)
{
	if (under.empty())
		return -1;
	const auto at = std::find(under.begin(), under.end(), selected);
	if (at == under.end() || at + 1 == under.end())
		return under.front();
	return *(at + 1);
}

bool edit_state::operator==(const edit_state &o) const
{
	return selected == o.selected && maps.size() == o.maps.size() &&
	       std::equal(maps.begin(), maps.end(), o.maps.begin(), same_map);
}

void edit_history::keep(const edit_state &before)
{
	undo_.push_back(before);
	redo_.clear();
}

bool edit_history::undo(edit_state &now)
{
	if (undo_.empty())
		return false;
	redo_.push_back(std::move(now));
	now = std::move(undo_.back());
	undo_.pop_back();
	return true;
}

bool edit_history::redo(edit_state &now)
{
	if (redo_.empty())
		return false;
	undo_.push_back(std::move(now));
	now = std::move(redo_.back());
	redo_.pop_back();
	return true;
}

}  // namespace fern
