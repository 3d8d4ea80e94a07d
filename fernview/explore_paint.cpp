/*
 * A background thread paints the set in rounds ("rungs") of rising density, each starting from an
 * empty picture. paint() posts a job that replaces any job still waiting; run() takes it, and
 * draw_rounds renders each rung to 0xRRGGBB and publishes it. The window takes the newest picture
 * through take(). next_, done_, fresh_, failure_ and posted_ are shared under m_, and rounds read
 * quit_ and newest_ as atomics to give way to a newer job. first_rung picks the starting rung,
 * is_last_rung decides when to stop, and expected_last_rung estimates the rounds to show.
 */
#include "fernview/explore_paint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <new>
#include <type_traits>

#include "base/report.h"
#include "engine/ifsshare.h"
#include "picture/colours.h"
#include "picture/density.h"
#include "picture/tone.h"
#include "platform/machine.h"

namespace fern {

namespace {

// fernbake's default gamma.
constexpr double gamma = 2.2;

using steady = std::chrono::steady_clock;

}  // namespace

int first_rung(double density, double pixels, bool intensity)
{
	// Ends at the lowest rung that still expects first_iterations points, within -64 to 64.
	int k = 0;
	// Up while too few, down while a quarter would still do.
	while (k < 64 && rung_density(density, k) * pixels < first_iterations)
		k++;
	while (k > -64 && rung_density(density, k - 1) * pixels >= first_iterations)
		k--;
	// Intensity pictures never start above rung 0, their last.
	return intensity ? std::min(k, 0) : k;
}

bool is_last_rung(int rung, double density, double pixels, int64_t inside, bool intensity)
{
	if (intensity)
		return rung >= 0;
	// Colour pictures stop once the points inside reach 128 times the density per pixel, or when
	// the next rung would pass most_iterations.
	return static_cast<double>(inside) >= 128 * density * pixels ||
	       rung_density(density, rung + 1) * pixels > most_iterations;
}

int expected_last_rung(int rung, double density, double pixels, int64_t inside, bool intensity)
{
	if (is_last_rung(rung, density, pixels, inside, intensity))
		return rung;
	// The share of expected points that landed inside: for example, 1000 of 4000 gives 0.25. It is
	// assumed the same for later rungs.
	const double share = static_cast<double>(inside) / (rung_density(density, rung) * pixels);
	int last = rung + 1;
	// The estimate looks at most 64 rungs ahead.
	while (last < rung + 64 &&
	       !is_last_rung(last, density, pixels, static_cast<int64_t>(share * rung_density(density, last) * pixels),
	                     intensity))
		last++;
	return last;
}

painter::painter(int threads, std::function<void()> ready)
	: threads_(std::max(1, threads)), ready_(std::move(ready)), thread_([this] { run(); })
{
}

painter::~painter()
{
	{
		std::lock_guard<std::mutex> l(m_);
		// Set under the lock so that a waiting run() cannot miss it.
		quit_ = true;
	}
	wake_.notify_all();
	thread_.join();
}

uint64_t painter::paint(paint_job job)
{
	uint64_t n;
	{
		std::lock_guard<std::mutex> l(m_);
		// A job not yet started is replaced. posted_ numbers the jobs, and newest_ lets a running
		// round see that it is out of date.
		next_ = std::move(job);
		n = ++posted_;
		newest_ = n;
	}
	wake_.notify_all();
	return n;
}

bool painter::take(painted &out)
{
	std::lock_guard<std::mutex> l(m_);
	if (!fresh_)
		return false;
	// The caller's old buffer goes back into done_ for the next publish to swap out.
	std::swap(out, done_);
	fresh_ = false;
	return true;
}

std::string painter::failure()
{
	std::lock_guard<std::mutex> l(m_);
	return failure_;
}

void painter::publish(painted &p)
{
	{
		std::lock_guard<std::mutex> l(m_);
		// p gets the previous picture back. ready_ is called outside the lock.
		std::swap(done_, p);
		fresh_ = true;
	}
	if (ready_)
		ready_();
}

void painter::run()
{
	for (;;) {
		paint_job job;
		uint64_t number;
		{
			std::unique_lock<std::mutex> l(m_);
			// quit wins even when a job is waiting.
			wake_.wait(l, [this] { return quit_ || next_.has_value(); });
			if (quit_)
				return;
			job = std::move(*next_);
			next_.reset();
			// The number of the job just taken, because paint sets next_ and posted_ together
			// under the lock.
			number = posted_;
		}
		try {
			draw(job, number);
			std::lock_guard<std::mutex> l(m_);
			// Cleared after any draw that ended without an exception, including one that gave way.
			failure_.clear();
		} catch (const fatal_error &e) {
			std::lock_guard<std::mutex> l(m_);
			// The message is kept for failure(), and the thread goes on to the next job.
			failure_ = e.what();
		} catch (const std::bad_alloc &) {
			std::lock_guard<std::mutex> l(m_);
			failure_ = "out of memory for the picture";
		}
	}
}

void painter::draw(const paint_job &job, uint64_t number)
{
	// Too small a view, or no maps, publishes nothing.
	if (job.v.w < 2 || job.v.h < 2 || job.maps.empty())
		return;
	if (job.imm == 0)
		draw_rounds<colour_plane>(job, number);
	else
		draw_rounds<grey_plane>(job, number);
}

template <class Plane>
void painter::draw_rounds(const paint_job &job, uint64_t number)
{
	const steady::time_point start = steady::now();
	constexpr bool colour = std::is_same_v<Plane, colour_plane>;
	const int w = job.v.w, h = job.v.h;
	const double pixels = static_cast<double>(w) * h;

	// The set as a data file would give it, with the colours fernbake -c
	// gives its maps.
	ifs_store store;
	ifs_set &set = store.set;
	// Maps beyond max_maps are dropped.
	const int n = std::min<int>(static_cast<int>(job.maps.size()), ifs_store::max_maps);
	std::copy(job.maps.begin(), job.maps.begin() + n, store.maps.begin());
	std::copy(job.colours.begin(), job.colours.end(), store.colours.begin());
	set.size = static_cast<int16_t>(n);
	set.imm = set.imm_file = job.imm;
	// The area is stored in the order x, w, y, h.
	set.area[0] = job.v.area.x;
	set.area[1] = job.v.area.w;
	set.area[2] = job.v.area.y;
	set.area[3] = job.v.area.h;
	const level_palette palette = colour_points(set);
	const colour_plane::steps steps = colour_plane::steps_of(palette);
	// Colour planes plot through the colour steps, grey ones through the level palette.
	const auto *plot_palette = [&] {
		if constexpr (colour)
			return &steps;
		else
			return &palette;
	}();
	// The engine normalises the weights in place: each round starts from
	// these.
	const std::vector<ifs_map> maps(store.maps.begin(), store.maps.begin() + n);

	// Shared among several workers, the picture needs a layer for each as
	// well: as many as memory allows.
	const size_t plane_bytes = Plane::sample_bytes * static_cast<size_t>(w) * static_cast<size_t>(h);
	// Half of the free memory, in whole planes. For example, 8 MB planes and 4 GB free give 256
	// planes, and so up to 255 workers.
	const size_t planes = available_memory() / 2 / std::max<size_t>(plane_bytes, 1);
	// Fewer than three planes leaves one worker.
	const int workers = planes >= 3 ? static_cast<int>(std::min<size_t>(threads_, planes - 1)) : 1;

	std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
	const int first = first_rung(job.density, pixels, !colour);
	for (int rung = first;; rung++) {
		// The first round is always finished; later ones give way to a new
		// job.
		auto stop_now = [this, number, rung, first] {
			return quit_.load(std::memory_order_relaxed) ||
			       (rung > first && newest_.load(std::memory_order_relaxed) != number);
		};
		std::copy(maps.begin(), maps.end(), store.maps.begin());
		set.density = rung_density(job.density, rung);
		// Each rung starts from an empty plane; rounds do not add up.
		Plane plane(w, h, 0);
		std::atomic<int64_t> inside{0};
		auto progress = [&inside](int64_t k) { inside.fetch_add(k, std::memory_order_relaxed); };
		density_share share(plane, plot_palette, workers, progress, stop_now);
		show_context ctx;
		ctx.x_max = static_cast<int16_t>(w - 1);
		ctx.y_max = static_cast<int16_t>(h - 1);
		ifsshow(
			set, ctx, stop_now, 0, typename Plane::plot(plane, plot_palette),
			[](int, int) -> int16_t { return 0; }, share);
		// A round that was stopped is not published.
		if (stop_now())
			return;

		// A tone map takes a few milliseconds to make: the last few are kept.
		const double toned = toned_density(set);
		// The cache is emptied when it holds more than 8 and this density is new.
		if (tones_.size() > 8 && !tones_.count(toned))
			tones_.clear();
		std::unique_ptr<tone_map> &tone = tones_[toned];
		if (!tone)
			tone = std::make_unique<tone_map>(toned, gamma);
		painted p;
		p.rgb.resize(static_cast<size_t>(w) * h);
		for (int y = 0; y < h; y++) {
			if constexpr (colour)
				colour_row(plane, y, 1, *tone, row.data());
			else
				intensity_row(plane, y, 1, job.imm, palette, row.data());
			uint32_t *out = &p.rgb[static_cast<size_t>(y) * w];
			for (int x = 0; x < w; x++)
				out[x] = uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
		}
		p.v = job.v;
		p.job = number;
		p.rung = rung;
		p.points = inside.load();
		p.last = is_last_rung(rung, job.density, pixels, p.points, !colour);
		p.round = rung - first + 1;
		// The rounds expected in all, counted from the first rung.
		p.rounds = expected_last_rung(rung, job.density, pixels, p.points, !colour) - first + 1;
		p.seconds = std::chrono::duration<double>(steady::now() - start).count();
		const bool last = p.last;
		publish(p);
		// Ends after the last rung, when a newer job is posted, or when the painter quits.
		if (last || newest_ != number || quit_)
			return;
	}
}

}  // namespace fern
