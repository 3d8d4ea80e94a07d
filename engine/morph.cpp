#include "engine/morph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fern {

namespace {

constexpr double pi = std::numbers::pi;

// The difference of two angles the short way round: -pi to just below pi.
double short_turn(double d)
{
	while (d >= pi)
		d -= 2 * pi;
	while (d < -pi)
		d += 2 * pi;
	return d;
}

// The slope of the curve at a value b between its neighbours a and c: the
// Catmull-Rom one, none where the values turn back, and at most three times
// either step, which keeps the cubic from overshooting.
double slope(double a, double b, double c)
{
	const double left = b - a, right = c - b;
	if (!((left > 0 && right > 0) || (left < 0 && right < 0)))
		return 0;
	const double m = (left + right) / 2;
	const double most = 3 * std::min(std::fabs(left), std::fabs(right));
	return m > 0 ? std::min(m, most) : std::max(m, -most);
}

// The length of (x, y), scaled first so that the squares can't overflow.
double length(double x, double y)
{
	const double most = std::max(std::fabs(x), std::fabs(y));
	if (!(most > 0))
		return 0;
	x /= most;
	y /= most;
	return most * std::sqrt(x * x + y * y);
}

}  // namespace

map_parts decompose(const ifs_map &m)
{
	map_parts p{};
	p.e = m.e;
	p.f = m.f;
	const double sx = length(m.a, m.c);
	if (sx > 0) {
		// What is left once the first column is turned onto the x axis.
		const double cos = m.a / sx, sin = m.c / sx;
		p.angle = std::atan2(m.c, m.a);
		p.scale_x = sx;
		p.shear = cos * m.b + sin * m.d;
		p.scale_y = cos * m.d - sin * m.b;
		return p;
	}
	// The first column is zero: the angle that turns (0, 1) onto the second.
	const double sy = length(m.b, m.d);
	p.angle = sy > 0 ? std::atan2(-m.b, m.d) : 0;
	p.scale_y = sy;
	return p;
}

void recompose(const map_parts &p, ifs_map &m)
{
	const double c = std::cos(p.angle), s = std::sin(p.angle);
	m.a = c * p.scale_x;
	m.c = s * p.scale_x;
	m.b = c * p.shear - s * p.scale_y;
	m.d = s * p.shear + c * p.scale_y;
	m.e = p.e;
	m.f = p.f;
}

morph_path::track::track(const std::vector<double> &raw, kind k, bool loop)
{
	const size_t n = raw.size();
	if (k == scale) {
		const bool positive = std::all_of(raw.begin(), raw.end(), [](double v) { return v > 0; });
		const bool negative = std::all_of(raw.begin(), raw.end(), [](double v) { return v < 0; });
		log = positive || negative;
		sign = negative ? -1 : 1;
	}
	for (size_t i = 0; i < n; i++) {
		if (log)
			knots.push_back(std::log(sign * raw[i]));
		else if (k == angle && i > 0)
			knots.push_back(knots.back() + short_turn(raw[i] - raw[i - 1]));
		else
			knots.push_back(raw[i]);
	}
	if (loop)
		knots.push_back(k == angle ? knots.back() + short_turn(raw[0] - raw[n - 1]) : knots[0]);
}

double morph_path::value(const track &tr, int segment, double t) const
{
	const std::vector<double> &k = tr.knots;
	const int last = static_cast<int>(k.size()) - 1;
	// The values beyond the ends: a loop goes round again (an angle a whole
	// number of turns on); an open path goes on straight, so that two
	// keyframes are joined at an even pace.
	auto at = [&](int i) {
		if (i >= 0 && i <= last)
			return k[i];
		if (loop_)
			return i < 0 ? k[i + last] - (k[last] - k[0]) : k[i - last] + (k[last] - k[0]);
		return i < 0 ? 2 * k[0] - k[1] : 2 * k[last] - k[last - 1];
	};
	const int i = segment;
	const double p0 = at(i), p1 = at(i + 1);
	const double m0 = slope(at(i - 1), p0, p1), m1 = slope(p0, p1, at(i + 2));
	// The cubic Hermite form, written so that equal ends and flat slopes
	// give the value itself.
	const double u = 1 - t;
	const double v = p0 + t * t * (3 - 2 * t) * (p1 - p0) + t * u * u * m0 - t * t * u * m1;
	return tr.log ? tr.sign * std::exp(v) : v;
}

namespace {

// The numbers of a map kept as tracks, in this order.
enum map_number { n_angle, n_scale_x, n_scale_y, n_shear, n_e, n_f, n_p, per_map };
enum area_number { n_cx, n_cy, n_width, n_height, n_density, per_set };

}  // namespace

morph_path::morph_path(std::span<const ifs_set *const> keys, bool loop) : keys_(keys.begin(), keys.end()), loop_(loop)
{
	const int n = static_cast<int>(keys_.size());
	segments_ = loop ? n : n - 1;
	maps_ = 0;
	colours_ = keys_[0]->n_colours;
	for (const ifs_set *k : keys_) {
		maps_ = std::max(maps_, maps_in_use(*k));
		colours_ = std::min<int>(colours_, k->n_colours);
	}

	std::vector<double> raw(n);
	auto add = [&](track::kind kind, auto of) {
		for (int i = 0; i < n; i++)
			raw[i] = of(*keys_[i], i);
		tracks_.emplace_back(raw, kind, loop);
	};
	add(track::plain, [](const ifs_set &s, int) { return s.area[0] + s.area[1] / 2; });
	add(track::plain, [](const ifs_set &s, int) { return s.area[2] + s.area[3] / 2; });
	add(track::scale, [](const ifs_set &s, int) { return s.area[1]; });
	add(track::scale, [](const ifs_set &s, int) { return s.area[3]; });
	add(track::scale, [](const ifs_set &s, int) { return s.density; });

	for (int j = 0; j < maps_; j++) {
		std::vector<map_parts> parts(n);
		std::vector<double> weight(n);
		for (int i = 0; i < n; i++) {
			if (j < maps_in_use(*keys_[i])) {
				parts[i] = decompose(keys_[i]->maps[j]);
				weight[i] = keys_[i]->maps[j].p;
				continue;
			}
			// Missing: nothing, where the nearest keyframe that has it puts it.
			const map_parts near = decompose(keys_[nearest_with(j, i)]->maps[j]);
			parts[i] = {near.angle, 0, 0, 0, near.e, near.f};
			weight[i] = 0;
		}
		add(track::angle, [&](const ifs_set &, int i) { return parts[i].angle; });
		add(track::scale, [&](const ifs_set &, int i) { return parts[i].scale_x; });
		add(track::scale, [&](const ifs_set &, int i) { return parts[i].scale_y; });
		add(track::plain, [&](const ifs_set &, int i) { return parts[i].shear; });
		add(track::plain, [&](const ifs_set &, int i) { return parts[i].e; });
		add(track::plain, [&](const ifs_set &, int i) { return parts[i].f; });
		add(track::plain, [&](const ifs_set &, int i) { return weight[i]; });
	}
	for (int c = 0; c < colours_; c++) {
		add(track::plain, [&](const ifs_set &s, int) { return double(s.colours[c].r); });
		add(track::plain, [&](const ifs_set &s, int) { return double(s.colours[c].g); });
		add(track::plain, [&](const ifs_set &s, int) { return double(s.colours[c].b); });
	}
}

int morph_path::nearest_with(int map, int key) const
{
	const int n = static_cast<int>(keys_.size());
	int best = -1, best_distance = 0;
	for (int i = 0; i < n; i++) {
		if (map >= maps_in_use(*keys_[i]))
			continue;
		int d = std::abs(i - key);
		if (loop_)
			d = std::min(d, n - d);
		if (best < 0 || d < best_distance) {
			best = i;
			best_distance = d;
		}
	}
	return best;
}

void morph_path::set_at(int segment, double t, ifs_set &out) const
{
	const int n = static_cast<int>(keys_.size());
	const int from = segment, to = (segment + 1) % n;
	const ifs_set *ends[2] = {keys_[from], keys_[to]};
	if (t == 0 || t == 1) {
		copy_key(*ends[t == 1], out);
		return;
	}

	const int size = std::max(maps_in_use(*ends[0]), maps_in_use(*ends[1]));
	out.size = static_cast<int16_t>(size);
	out.imm = keys_[0]->imm;
	out.imm_file = keys_[0]->imm_file;
	out.max_group = keys_[0]->max_group;
	out.density_done = 0;
	const double cx = value(tracks_[n_cx], segment, t), cy = value(tracks_[n_cy], segment, t);
	const double width = value(tracks_[n_width], segment, t), height = value(tracks_[n_height], segment, t);
	out.area[0] = cx - width / 2;
	out.area[1] = width;
	out.area[2] = cy - height / 2;
	out.area[3] = height;
	out.density = value(tracks_[n_density], segment, t);

	// The discrete numbers from the nearer keyframe, of those that have the map.
	const int nearer = t < 0.5 ? from : to;
	for (int j = 0; j < size; j++) {
		const track *tr = &tracks_[per_set + j * per_map];
		map_parts p;
		p.angle = value(tr[n_angle], segment, t);
		p.scale_x = value(tr[n_scale_x], segment, t);
		p.scale_y = value(tr[n_scale_y], segment, t);
		p.shear = value(tr[n_shear], segment, t);
		p.e = value(tr[n_e], segment, t);
		p.f = value(tr[n_f], segment, t);
		ifs_map &m = out.maps[j];
		recompose(p, m);
		m.p = value(tr[n_p], segment, t);
		const ifs_map &like = keys_[nearest_with(j, nearer)]->maps[j];
		m.colour = like.colour;
		m.group = like.group;
	}

	const track *tr = &tracks_[per_set + maps_ * per_map];
	auto level = [&](const track &c) {
		return static_cast<int16_t>(std::clamp(std::floor(value(c, segment, t) + 0.5), -32768.0, 32767.0));
	};
	for (int c = 0; c < std::min<int>(colours_, out.n_colours); c++)
		out.colours[c] = {level(tr[3 * c]), level(tr[3 * c + 1]), level(tr[3 * c + 2])};
}

void morph_path::copy_key(const ifs_set &key, ifs_set &out) const
{
	const int size = maps_in_use(key);
	std::copy(key.maps, key.maps + size, out.maps);
	out.size = static_cast<int16_t>(size);
	out.density = key.density;
	out.density_done = 0;
	std::copy(key.area, key.area + 4, out.area);
	const int colours = std::min(key.n_colours, out.n_colours);
	std::copy(key.colours, key.colours + colours, out.colours);
	out.imm = key.imm;
	out.imm_file = key.imm_file;
	out.max_group = key.max_group;
}

}  // namespace fern
