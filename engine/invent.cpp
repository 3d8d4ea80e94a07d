#include "engine/invent.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fit.h"
#include "engine/ifsshow.h"
#include "engine/rand15.h"

namespace fern {

namespace {

constexpr double margin = 0.03;  // of the attractor's longer side, all round, as fernbake -f leaves
constexpr int fit_points = 1 << 13;

// A colour index of the map's own, and a colour for it: levels 0 to 3,
// never black, since black is the background.
int16_t colour_of(int map, const ifs_set &set) { return static_cast<int16_t>(map % (set.n_colours - 1) + 1); }

void random_colour(ifs_colour &c, seed_stream &g)
{
	do {
		c.r = static_cast<int16_t>(g.below(4));
		c.g = static_cast<int16_t>(g.below(4));
		c.b = static_cast<int16_t>(g.below(4));
	} while (c.r == 0 && c.g == 0 && c.b == 0);
}

// A uniformly random direction as cosine and sine: a point of the unit
// disc, scaled to length 1.  No trigonometry, whose last bit may differ
// between libraries; sqrt is exact everywhere.
void random_direction(seed_stream &g, double &c, double &s)
{
	for (;;) {
		const double x = g.between(-1, 1), y = g.between(-1, 1), r2 = x * x + y * y;
		if (r2 > 1e-6 && r2 <= 1) {
			const double r = std::sqrt(r2);
			c = x / r;
			s = y / r;
			return;
		}
	}
}

// The two singular values of each of n maps: s2 <= s1 < 1, and the sum of
// s1 + 2 s2 over all maps `total` (at most 3 n).  Each value is drawn from
// the range that still lets the maps after it make up the rest, each of
// which can add at most 3.
void sigma_values(int n, double total, seed_stream &g, double (*s)[2])
{
	double rest = total;
	for (int k = 0; k < n; k++) {
		const double after = 3.0 * (n - 1 - k);
		const double lo1 = std::max(0.0, (rest - after) / 3), hi1 = std::min(1.0, rest);
		const double s1 = g.between(lo1, std::max(lo1, hi1));
		rest -= s1;
		const double lo2 = std::max(0.0, (rest - after) / 2), hi2 = std::min(s1, rest / 2);
		const double s2 = std::max(0.0, g.between(lo2, std::max(lo2, hi2)));
		rest -= 2 * s2;
		s[k][0] = s1;
		s[k][1] = s2;
	}
}

bool finite_maps(const ifs_set &set)
{
	for (int i = 0; i < maps_in_use(set); i++) {
		const ifs_map &m = set.maps[i];
		for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
			if (!std::isfinite(v))
				return false;
	}
	return true;
}

// Widens box (left x, width, lower y, height) to take in the point that
// x -> A x + t leaves where it is, if that is a finite point.
void take_fixed_point(double a, double b, double c, double d, double e, double f, double box[4])
{
	// (I - A) p = t.
	const double det = (1 - a) * (1 - d) - b * c;
	const double x = ((1 - d) * e + b * f) / det, y = (c * e + (1 - a) * f) / det;
	if (!std::isfinite(x) || !std::isfinite(y))
		return;
	const double right = std::max(box[0] + box[1], x), top = std::max(box[2] + box[3], y);
	box[0] = std::min(box[0], x);
	box[2] = std::min(box[2], y);
	box[1] = right - box[0];
	box[3] = top - box[2];
}

// The far corners of an attractor are near the points that one map, or two
// in turn, leave in place: a random run reaches them only by a long run of
// that map, rarely when its weight is small or its pull near 1.  Those
// points belong to the attractor, so the box takes them in.
void widen_to_fixed_points(const ifs_set &set, double box[4])
{
	const int n = maps_in_use(set);
	for (int i = 0; i < n; i++) {
		const ifs_map &p = set.maps[i];
		take_fixed_point(p.a, p.b, p.c, p.d, p.e, p.f, box);
		for (int j = 0; j < n; j++) {
			// p after q.
			const ifs_map &q = set.maps[j];
			take_fixed_point(p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c,
			                 p.c * q.b + p.d * q.d, p.a * q.e + p.b * q.f + p.e,
			                 p.c * q.e + p.d * q.f + p.f, box);
		}
	}
}

// Whether every map brings any two points closer: its larger singular
// value is below 1.  A map that stretches some distance can, run after run,
// carry points off beyond every bound, however rarely the run takes it.
bool shrinks_all(const ifs_set &set)
{
	for (int i = 0; i < maps_in_use(set); i++) {
		const ifs_map &m = set.maps[i];
		// s1^2 = (q + sqrt(q^2 - 4 det^2)) / 2 < 1, with q the sum of the
		// squares, is q < 1 + det^2 and q < 2.
		const double q = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d, det = m.a * m.d - m.b * m.c;
		if (!(q < 1 + det * det && q < 2))
			return false;
	}
	return true;
}

int map_count(int lower, int upper, seed_stream &g)
{
	return lower >= upper ? upper : lower + g.below(upper - lower + 1);
}

// The fitted, weighed set passes the test.
bool kept(ifs_set &set, const quality_test &q)
{
	weigh_by_area(set);
	double span;
	if (!fit_square_area(set, span) || span < q.min_span)
		return false;
	return filling_rate(set, q.size, q.density, q.min_fill) >= q.min_fill;
}

}  // namespace

uint64_t seed_stream::next()
{
	state += 0x9E3779B97F4A7C15u;
	return mix64(state);
}

double seed_stream::uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

int seed_stream::below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

uint64_t mix64(uint64_t x)
{
	x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
	x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
	return x ^ (x >> 31);
}

uint64_t try_key(uint64_t seed, uint64_t number, int variant, int attempt)
{
	uint64_t k = mix64(seed + 0x9E3779B97F4A7C15u);
	k = mix64(k ^ number);
	k = mix64(k ^ static_cast<uint64_t>(variant));
	return mix64(k ^ static_cast<uint64_t>(attempt));
}

int invent_view(ifs_set &set, int lower, int upper, uint32_t &state)
{
	auto scale = [&](double s) { return rand15(state) * s / 32767.0; };
	set.area[0] = -1.0;
	set.area[1] = 2.0;
	set.area[2] = -1.0;
	set.area[3] = 2.0;
	const int n = lower >= upper ? upper : lower + rand15(state) % (upper - lower + 1);
	for (int i = 0; i < n; i++) {
		ifs_map &m = set.maps[i];
		double det;
		do {
			m.a = scale(2.0) - 1.0;
			m.b = scale(2.0) - 1.0;
			m.c = scale(2.0) - 1.0;
			m.d = scale(2.0) - 1.0;
			m.e = scale(1.0) - 0.5;
			m.f = scale(1.0) - 0.5;
			m.p = scale(1.0) + 0.1;
			m.colour = colour_of(i, set);
			ifs_colour &c = set.colours[m.colour];
			do {
				c.r = static_cast<int16_t>(rand15(state) % 4);
				c.g = static_cast<int16_t>(rand15(state) % 4);
				c.b = static_cast<int16_t>(rand15(state) % 4);
			} while (c.r == 0 && c.g == 0 && c.b == 0);
			m.group = 0;
			det = std::fabs(m.a * m.d - m.b * m.c);
		} while (!(det >= 0.05 && det < 0.5));
	}
	return n;
}

int invent_sigma(ifs_set &set, int lower, int upper, seed_stream &g)
{
	const int n = map_count(lower, upper, g);
	const double total = g.between(n / 2.0 + 2.5, n / 2.0 + 3.5);
	double s[ifs_store::max_maps][2];
	sigma_values(n, total, g, s);
	for (int i = 0; i < n; i++) {
		double ct, st, cu, su;
		random_direction(g, ct, st);
		random_direction(g, cu, su);
		const double flip = g.below(2) ? -1.0 : 1.0;
		// R(t) S R(u), then the first column's sign flipped (D).
		const double s1 = s[i][0], s2 = s[i][1];
		ifs_map &m = set.maps[i];
		m.a = (ct * s1 * cu - st * s2 * su) * flip;
		m.b = -ct * s1 * su - st * s2 * cu;
		m.c = (st * s1 * cu + ct * s2 * su) * flip;
		m.d = -st * s1 * su + ct * s2 * cu;
		m.e = g.between(-1, 1);
		m.f = g.between(-1, 1);
		m.p = 1;
		m.colour = colour_of(i, set);
		m.group = 0;
		random_colour(set.colours[m.colour], g);
	}
	set.area[0] = -1.0;
	set.area[1] = 2.0;
	set.area[2] = -1.0;
	set.area[3] = 2.0;
	return n;
}

void vary_maps(ifs_set &set, double spread, seed_stream &g)
{
	for (int i = 0; i < maps_in_use(set); i++) {
		ifs_map &m = set.maps[i];
		for (double *v : {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f})
			*v *= g.between(1 - spread, 1 + spread);
	}
}

void weigh_by_area(ifs_set &set)
{
	for (int i = 0; i < maps_in_use(set); i++) {
		ifs_map &m = set.maps[i];
		m.p = std::fabs(m.a * m.d - m.b * m.c);
	}
}

void copy_set(const ifs_set &from, ifs_store &to)
{
	ifs_set &s = to.set;
	const int n = std::min(maps_in_use(from), static_cast<int>(s.max_size));
	std::copy(from.maps, from.maps + n, s.maps);
	const int colours = std::min(from.n_colours, s.n_colours);
	std::copy(from.colours, from.colours + colours, s.colours);
	s.size = static_cast<int16_t>(n);
	s.density = from.density;
	s.density_done = from.density_done;
	std::copy(from.area, from.area + 4, s.area);
	s.imm = from.imm;
	s.imm_file = from.imm_file;
}

bool fit_square_area(ifs_set &set, double &span)
{
	double box[4];
	if (!finite_maps(set) || !shrinks_all(set) || !fit_area(set, 0, box, fit_points))
		return false;
	widen_to_fixed_points(set, box);
	const double longer = std::max(box[1], box[3]);
	const double side = longer * (1 + 2 * margin);
	if (!std::isfinite(side) || !(side > 0))
		return false;
	span = std::min(box[1], box[3]) / side;
	set.area[0] = box[0] + box[1] / 2 - side / 2;
	set.area[1] = side;
	set.area[2] = box[2] + box[3] / 2 - side / 2;
	set.area[3] = side;
	return true;
}

double filling_rate(const ifs_set &set, int size, double density, double enough)
{
	ifs_store copy;
	copy_set(set, copy);
	copy.set.density = density;
	copy.set.imm = 0;
	show_context ctx;
	ctx.x_max = ctx.y_max = static_cast<int16_t>(size - 1);
	const size_t pixels = static_cast<size_t>(size) * static_cast<size_t>(size);
	std::vector<uint64_t> bits((pixels + 63) / 64);
	int64_t filled = 0;
	const int64_t target = enough > 0 ? static_cast<int64_t>(std::ceil(enough * static_cast<double>(pixels)))
	                                  : static_cast<int64_t>(pixels) + 1;
	// The iterations the run may still make: the budget and at most one
	// cycle more (ifsshow.h).  Once the pixels still to come could not make
	// up the target even if each filled one, the answer is known.
	const int64_t most = static_cast<int64_t>(density * static_cast<double>(pixels)) + 1000;
	int64_t asked = 0;
	auto plot = [&](int x, int y, int) {
		const size_t i = static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x);
		uint64_t &word = bits[i / 64];
		const uint64_t bit = uint64_t{1} << (i % 64);
		filled += (word & bit) == 0 ? 1 : 0;
		word |= bit;
	};
	auto stop = [&] {
		++asked;
		return enough > 0 && (filled >= target || filled + (most - asked) < target);
	};
	auto level = [](int, int) -> int16_t { return 0; };
	ifsshow(copy.set, ctx, stop, 0, plot, level);
	return static_cast<double>(filled) / static_cast<double>(pixels);
}

int seed_set(const seed_recipe &r, uint64_t number, ifs_store &out)
{
	ifs_set &set = out.set;
	for (int attempt = 0; attempt < r.tries; attempt++) {
		seed_stream g{try_key(r.seed, number, 0, attempt)};
		std::fill(set.colours, set.colours + set.n_colours, ifs_colour{});
		if (r.method == invent_method::view) {
			uint32_t state = static_cast<uint32_t>(g.next() >> 32);
			set.size = static_cast<int16_t>(invent_view(set, r.lower, r.upper, state));
		} else {
			set.size = static_cast<int16_t>(invent_sigma(set, r.lower, r.upper, g));
		}
		set.density = r.density;
		set.density_done = 0;
		set.imm = set.imm_file = 0;
		if (kept(set, r.test))
			return attempt;
	}
	return -1;
}

int seed_variant(const seed_recipe &r, uint64_t number, int variant, const ifs_set &base, ifs_store &out)
{
	for (int attempt = 0; attempt < r.tries; attempt++) {
		seed_stream g{try_key(r.seed, number, variant, attempt)};
		copy_set(base, out);
		vary_maps(out.set, r.spread, g);
		if (kept(out.set, r.test))
			return attempt;
	}
	return -1;
}

}  // namespace fern
