#include "fernbake/density.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base/report.h"
#include "engine/ifsshare.h"
#include "picture/tone.h"

namespace fern {

namespace {

constexpr size_t huge_page = size_t{2} << 20;

// The most rows of `row_bytes` each that `planes` planes may have within
// `budget`.  Each of a plane's two blocks is whole pages, and a block of a
// huge page or more is mapped with a huge page to spare, given back at once,
// so that it can start on a huge page's boundary: one such spare at a time.
size_t rows_within(size_t budget, size_t planes, size_t row_bytes)
{
	row_bytes = std::max<size_t>(row_bytes, 1);
	auto fits = [&](size_t rows) {
		const size_t bytes = rows * row_bytes + 2 * 4096;
		return planes * bytes + (bytes >= huge_page ? huge_page : 0) <= budget;
	};
	size_t lo = 0, hi = budget / planes / row_bytes;
	while (lo < hi) {
		const size_t mid = hi - (hi - lo) / 2;
		if (fits(mid))
			lo = mid;
		else
			hi = mid - 1;
	}
	return lo;
}

}  // namespace

strip_plan plan_strips(size_t row_bytes, int sample_rows, int n, int threads, size_t budget)
{
	strip_plan best{0, 0, 0};
	double best_cost = 0;
	for (int w = 1; w <= std::max(1, threads); w++) {
		// The picture's strip and, when shared, a layer for each worker.
		const size_t planes = w > 1 ? static_cast<size_t>(w) + 1 : 1;
		const size_t fit = rows_within(budget, planes, row_bytes);
		const int rows = static_cast<int>(std::min<size_t>(fit, static_cast<size_t>(sample_rows))) / n * n;
		if (rows < n)
			break;
		const int strips = (sample_rows + rows - 1) / rows;
		const double cost = static_cast<double>(strips) / w;
		if (best.workers == 0 || cost < best_cost) {
			best = {w, rows, strips};
			best_cost = cost;
		}
	}
	return best;
}

size_t writing_room(int x) { return (size_t{1} << 20) + 8 * 3 * static_cast<size_t>(x); }

size_t sample_bytes(bool colour, int levels)
{
	return colour && levels == 0 ? colour_plane::sample_bytes : grey_plane::sample_bytes;
}

namespace {

// The rows of a done strip, tone-mapped, to the output.
template <class Plane>
void write_strip(const Plane &plane, const density_job &job, int levels, const tone_map &tone, picture_out &out,
                 std::vector<uint8_t> &row)
{
	for (int r = 0; r + job.samples <= plane.rows; r += job.samples) {
		if constexpr (std::is_same_v<Plane, colour_plane>)
			colour_row(plane, r, job.samples, tone, row.data());
		else if (job.colour)
			intensity_row(plane, r, job.samples, levels, job.palette, row.data());
		else
			grey_row(plane, r, job.samples, tone, row.data());
		out.row(row.data());
	}
}

template <class Plane, class Stop, class StopNow>
bool draw_strips(ifs_set &set, const show_context &ctx, const density_job &job, const strip_plan &plan, Stop stop,
                 StopNow stop_now, progress_marks &marks, picture_out &out, bool &empty)
{
	const int levels = set.imm;
	// The tone scale comes from the density the first strip reached: the
	// run's own when it ran to the end, less when a key stopped it there, so
	// that the points drawn so far make a picture as bright as a whole one.
	std::optional<tone_map> tone;
	std::vector<uint8_t> row(static_cast<size_t>(job.x) * (job.colour ? 3 : 1));
	// Every strip draws the same points: the weights the engine normalises
	// in place come back as they were, and the generator starts anew.
	const int n = maps_in_use(set);
	const std::vector<ifs_map> maps(set.maps, set.maps + std::max(0, n));
	const int sample_rows = ctx.y_max + 1;
	bool stopped = false;
	empty = true;
	// What a colour point adds, worked out once.
	const colour_plane::steps steps = colour_plane::steps_of(job.palette);
	const auto *palette = [&] {
		if constexpr (std::is_same_v<Plane, colour_plane>)
			return &steps;
		else
			return &job.palette;
	}();
	for (int top = 0; top < sample_rows; top += plan.rows) {
		Plane plane(ctx.x_max + 1, std::min(plan.rows, sample_rows - top), top);
		if (!stopped) {
			std::copy(maps.begin(), maps.end(), set.maps);
			show_context strip = ctx;
			auto progress = [&marks](int64_t k) { marks(k); };
			density_share share(plane, palette, plan.workers, progress, stop_now);
			ifsshow(
				set, strip, stop, 0, typename Plane::held_plot(plane, palette),
				[](int, int) -> int16_t { return 0; }, share);
			plane.apply_log();
			if (share.lost())
				error("out of memory for the picture");
			stopped = stop_now();
			empty = empty && plane.empty();
		}
		if (!tone)
			tone.emplace(toned_density(set), job.gamma);
		write_strip(plane, job, levels, *tone, out, row);
	}
	return stopped;
}

template <class Stop, class StopNow>
bool draw_any(ifs_set &set, const show_context &ctx, const density_job &job, const strip_plan &plan, Stop stop,
              StopNow stop_now, progress_marks &marks, picture_out &out, bool &empty)
{
	if (job.colour && set.imm == 0)
		return draw_strips<colour_plane>(set, ctx, job, plan, stop, stop_now, marks, out, empty);
	return draw_strips<grey_plane>(set, ctx, job, plan, stop, stop_now, marks, out, empty);
}

}  // namespace

bool draw_density(ifs_set &set, const show_context &ctx, const density_job &job, const strip_plan &plan,
                  console_keys *keys, progress_marks &marks, picture_out &out, bool &empty)
{
	if (keys)
		return draw_any(
			set, ctx, job, plan, key_stop(*keys), [keys] { return keys->key_waiting(); }, marks, out,
			empty);
	return draw_any(
		set, ctx, job, plan, never_stop{}, [] { return false; }, marks, out, empty);
}

}  // namespace fern
