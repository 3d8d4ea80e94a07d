// How soon the explorer shows a set again after an edit: from the edit to
// the first picture of at least 200,000 points, composed as the window shows
// it in edit mode, at 1024 x 768, for the classic fern.  Each edit comes
// while the picture before it is still growing, as a user's do.  Prints
// the median and the spread of 20 edits.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "fernview/explore_draw.h"
#include "fernview/explore_edit.h"
#include "fernview/explore_paint.h"
#include "platform/machine.h"

namespace fern {
namespace {

constexpr int width = 1024, height = 768, edits = 20;
constexpr int64_t enough = 200000;

using steady = std::chrono::steady_clock;

paint_job fern_job()
{
	paint_job j;
	j.maps = {
		{0, 0, 0, 0.16, 0, 0, 0.01, 1, 0},
		{0.85, 0.04, -0.04, 0.85, 0, 1.6, 0.85, 1, 0},
		{0.2, -0.26, 0.23, 0.22, 0, 1.6, 0.07, 1, 0},
		{-0.15, 0.28, 0.26, 0.24, 0, 0.44, 0.07, 1, 0},
	};
	j.density = 10;
	j.v = {shown_area({-2.75, 5.5, -0.25, 10.5}, width, height), width, height};
	return j;
}

int run()
{
	std::mutex m;
	std::condition_variable cv;
	painter p(usable_cpus(), [&] { cv.notify_all(); });
	paint_job job = fern_job();
	std::vector<uint32_t> screen(static_cast<size_t>(width) * height);
	std::vector<double> ms;
	painted got;
	for (int i = 0; i < edits + 1; i++) {
		// The picture before grows for a while first.
		std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * (i % 5)));
		move_map(job.maps[2], i % 2 ? 0.01 : -0.01, 0);
		const steady::time_point start = steady::now();
		const uint64_t number = p.paint(job);
		for (;;) {
			std::unique_lock<std::mutex> l(m);
			cv.wait_for(l, std::chrono::milliseconds(1));
			if (p.take(got) && got.job == number && got.points >= enough)
				break;
		}
		std::copy(got.rgb.begin(), got.rgb.end(), screen.begin());
		draw_maps({screen.data(), width, height}, job.v, job.maps, {0xff0000, 0x00ff00, 0x0000ff, 0xffff00}, 2);
		const double t = std::chrono::duration<double, std::milli>(steady::now() - start).count();
		// The first edit finds nothing drawing yet: not counted.
		if (i > 0)
			ms.push_back(t);
		if (std::getenv("FERN_BENCH_EACH"))
			std::printf("%.1f ms rung %d points %lld\n", t, got.rung, static_cast<long long>(got.points));
	}
	std::sort(ms.begin(), ms.end());
	std::printf("explorer: edit to a picture of %lld points at %d x %d, %d edits, %d threads: median %.1f ms "
	            "(fastest %.1f, slowest %.1f)\n",
	            static_cast<long long>(enough), width, height, edits, usable_cpus(), ms[ms.size() / 2], ms.front(),
	            ms.back());
	return 0;
}

}  // namespace
}  // namespace fern

int main() { return fern::run(); }
