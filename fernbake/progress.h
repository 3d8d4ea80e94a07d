// fernbake's progress bar.
#pragma once

#include <cstdint>
#include <cstdio>

namespace fern {

// One "*" on standard error for every plots_per_mark plotted points (every
// point when plots_per_mark is 0).  The engine tells of the points in
// bursts, and the marks come in bursts too.
struct progress_marks {
	int64_t plots_per_mark;
	int64_t plot_count = 0;

	explicit progress_marks(int64_t per_mark) : plots_per_mark(per_mark) {}

	// n more points.
	void operator()(int64_t n)
	{
		const int64_t per_mark = plots_per_mark > 0 ? plots_per_mark : 1;
		plot_count += n;
		for (; plot_count >= per_mark; plot_count -= per_mark)
			std::fputc('*', stderr);
	}
};

}  // namespace fern
