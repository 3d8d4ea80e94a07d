#include "engine/ifsshow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "base/report.h"

namespace fern {

namespace {

constexpr int cycle = 100;           // iterations per cycle, shared among the groups
constexpr int choice_count = 32768;  // the random numbers rand15 returns

void normalize_weights(ifs_map *maps, int n)
{
	// Weights below 1e-6, not a number among them, are raised to 1e-6; an
	// infinite one is taken as the largest finite weight.
	double sum = 0, largest = 0;
	for (int i = 0; i < n; i++) {
		double &p = maps[i].p;
		if (!(p >= 1e-6))
			p = 1e-6;
		else if (p > DBL_MAX)
			p = DBL_MAX;
		sum += p;
		largest = std::max(largest, p);
	}
	// Huge weights (two of 1e308) overflow the sum, and every weight would
	// become 0: add them up as fractions of the largest instead.
	if (!std::isfinite(sum)) {
		sum = 0;
		for (int i = 0; i < n; i++)
			sum += maps[i].p /= largest;
	}
	for (int i = 0; i < n; i++)
		maps[i].p /= sum;
}

double pixel_scale(int16_t largest, double extent) { return std::fabs(extent) <= 1e-20 ? 1e20 : largest / extent; }

void prepare_fixed_maps(const ifs_set &set, const show_context &ctx, int n, fixed_map *out)
{
	const double x0 = set.area[0], y0 = set.area[2];
	const double sx = pixel_scale(ctx.x_max, set.area[1]);
	const double sy = pixel_scale(ctx.y_max, set.area[3]);
	for (int i = 0; i < n; i++) {
		const ifs_map &m = set.maps[i];
		if (m.group < 0 || m.group > set.max_group)
			error("map %d: group %d out of range 0 to %d", i + 1, m.group, set.max_group);
		fixed_map &f = out[i];
		f.a = to_fixed(m.a);
		f.b = to_fixed((m.b * sx) / sy);
		f.c = to_fixed((m.c * sy) / sx);
		f.d = to_fixed(m.d);
		f.e = to_fixed(sx * (x0 * (m.a - 1) + m.e + m.b * y0));
		f.f = to_fixed(sy * (y0 * (m.d - 1) + m.f + m.c * x0));
		f.colour = m.colour;
		f.p = m.p;
		f.threshold = 0;
		f.group = m.group;
	}
}

bool compare_group_keys(const fixed_map &l, const fixed_map &r) { return l.group < r.group; }

void prepare_groups(std::vector<fixed_map> &maps, std::vector<map_group> &groups)
{
	size_t pos = 0;
	for (size_t k = 0; k < groups.size(); k++) {
		map_group &g = groups[k];
		g = map_group{};
		double w = 0;
		for (; pos < maps.size() && maps[pos].group == static_cast<int>(k); pos++) {
			w += maps[pos].p;
			g.count++;
		}
		g.base = saturate_cast<int32_t>(cycle * w);
		g.fraction = cycle * w - g.base;
		g.carry = w > 0 ? w : 1e-6;
	}

	double running = 0;
	for (size_t i = 0; i < maps.size(); i++) {
		if (i > 0 && maps[i].group != maps[i - 1].group)
			running = 0;
		maps[i].threshold = saturate_cast<int16_t>(maps[i].p * 32767 / groups[maps[i].group].carry + running);
		running = maps[i].threshold;
	}

	for (map_group &g : groups)
		g.carry = 0;
}

// The drawing loop that the maps need (see loop_kind).
unsigned loop_kind_of(const std::vector<fixed_map> &maps, int16_t imm)
{
	unsigned kind = 0;
	bool all_positive = true;
	for (const fixed_map &m : maps) {
		for (int64_t v : {m.a, m.b, m.c, m.d})
			if (v <= -65536 || v >= 65536)
				kind |= checked;
		if (m.colour < 0)
			kind |= inherits;
		all_positive = all_positive && m.colour > 0;
	}
	// Intensity mode takes its colours from the levels.
	if (imm != 0)
		return intensity | (kind & checked);
	return all_positive ? kind | positive : kind;
}

// The loop's form of the maps, and for each group that has maps the map
// that each random number chooses: the first of the group's first count - 1
// maps whose threshold is above it, else the last.
void prepare_choices(show_tables &t)
{
	t.steps.resize(t.maps.size());
	for (size_t i = 0; i < t.maps.size(); i++) {
		const fixed_map &m = t.maps[i];
		t.steps[i] = {fixed_scale(m.a), fixed_scale(m.b), fixed_scale(m.c), fixed_scale(m.d), m.e, m.f,
		              m.colour};
	}
	size_t filled = 0;
	for (const map_group &g : t.groups)
		filled += g.count > 0;
	t.choices.resize(filled * choice_count);
	t.views.assign(t.groups.size(), group_view{nullptr, nullptr});
	size_t first = 0;
	uint16_t *choice = t.choices.data();
	for (size_t k = 0; k < t.groups.size(); k++) {
		const int count = t.groups[k].count;
		if (count <= 0)
			continue;
		const fixed_map *maps = &t.maps[first];
		int i = 0;
		for (int r = 0; r < choice_count; r++) {
			while (i < count - 1 && maps[i].threshold <= r)
				++i;
			choice[r] = static_cast<uint16_t>(i);
		}
		t.views[k] = {&t.steps[first], choice};
		choice += choice_count;
		first += count;
	}
}

}  // namespace

show_tables prepare_show(ifs_set &set, const show_context &ctx, bool every_point)
{
	const int n = maps_in_use(set) > 0 ? maps_in_use(set) : 0;
	normalize_weights(set.maps, n);

	show_tables t;
	try {
		t.maps.resize(n);
	} catch (const std::bad_alloc &) {
		error("Out of memory for transformations (ifsshow)");
	}
	try {
		t.groups.resize(set.max_group + 1);
	} catch (const std::bad_alloc &) {
		error("Out of memory for groups (ifsshow)");
	}

	prepare_fixed_maps(set, ctx, n, t.maps.data());
	// Stable, so that maps of one group keep their file order and the same
	// file draws the same picture everywhere.
	std::stable_sort(t.maps.begin(), t.maps.end(), compare_group_keys);
	t.budget = saturate_cast<int64_t>(set.density * (ctx.x_max + 1) * (ctx.y_max + 1));
	t.frame = frame_of(ctx.x_max, ctx.y_max, set.imm);
	t.pixels = (ctx.x_max + 1.0) * (ctx.y_max + 1.0);
	prepare_groups(t.maps, t.groups);
	try {
		prepare_choices(t);
	} catch (const std::bad_alloc &) {
		error("Out of memory for transformations (ifsshow)");
	}
	t.kind = loop_kind_of(t.maps, every_point ? 0 : set.imm);
	t.drawable = n > 0 && std::fabs(set.area[1]) > 1e-20 && std::fabs(set.area[3]) > 1e-20;
	return t;
}

}  // namespace fern
