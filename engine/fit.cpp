#include "engine/fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/rand15.h"

namespace fern {

namespace {

constexpr int warm = 100;          // points thrown away first, as the picture does
constexpr double far_out = 1e150;  // beyond this a point is taken to have left every bound
// The drawing takes a side of 1e-20 or less for none, and draws nothing: a
// smaller attractor gets the smallest side that draws, and shows as a dot
// in the middle, as a single point gets a side of 1.
constexpr double smallest_side = 1e-19;

}  // namespace

bool fit_area(const ifs_set &set, double margin, double area[4], int points)
{
	const int n = std::max(0, maps_in_use(set));
	double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
	uint32_t seed = 1;
	for (int group = 0; group <= set.max_group; group++) {
		// The group's maps and their weights added up, as the picture
		// chooses among them.
		std::vector<const ifs_map *> maps;
		std::vector<double> upto;
		double sum = 0;
		for (int i = 0; i < n; i++)
			if (set.maps[i].group == group) {
				const double p = set.maps[i].p;
				sum += p >= 1e-6 && std::isfinite(p) ? p : 1e-6;
				maps.push_back(&set.maps[i]);
				upto.push_back(sum);
			}
		if (maps.empty())
			continue;
		double x = 0, y = 0;
		for (int k = 0; k < warm + points; k++) {
			const double r = rand15(seed) / 32768.0 * sum;
			const size_t i = std::min(
				maps.size() - 1,
				static_cast<size_t>(std::upper_bound(upto.begin(), upto.end(), r) - upto.begin()));
			const ifs_map &m = *maps[i];
			const double nx = m.a * x + m.b * y + m.e, ny = m.c * x + m.d * y + m.f;
			x = nx;
			y = ny;
			if (!(std::fabs(x) < far_out && std::fabs(y) < far_out))
				return false;
			if (k < warm)
				continue;
			lo_x = std::min(lo_x, x);
			hi_x = std::max(hi_x, x);
			lo_y = std::min(lo_y, y);
			hi_y = std::max(hi_y, y);
		}
	}
	if (!(lo_x <= hi_x))
		return false;
	double w = hi_x - lo_x, h = hi_y - lo_y;
	const double longer = std::max(w, h) > 0 ? std::max(w, h) : 1;
	if (!(w > 0))
		w = longer;
	if (!(h > 0))
		h = longer;
	const double m = margin * longer;
	const double cx = (lo_x + hi_x) / 2, cy = (lo_y + hi_y) / 2;
	area[1] = std::max(w + 2 * m, smallest_side);
	area[3] = std::max(h + 2 * m, smallest_side);
	area[0] = cx - area[1] / 2;
	area[2] = cy - area[3] / 2;
	return true;
}

}  // namespace fern
