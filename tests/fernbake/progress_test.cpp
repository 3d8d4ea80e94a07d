/*
 * Checks the stars progress_marks writes to standard error, with points counted one at a time and
 * then in bursts of the same total.
 */
#include "fernbake/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace fern {
namespace {

TEST(ProgressMarks, MarkEveryPlotsPerMarkPoints)
{
	// Ten points at three per mark give three stars, the tenth point none; zero per mark expects
	// one star per point.
	struct {
		int64_t per_mark, plots;
		std::string marks;
	} cases[] = {{3, 10, "***"}, {0, 4, "****"}, {1, 2, "**"}};
	for (const auto &c : cases) {
		progress_marks one_by_one(c.per_mark);
		testing::internal::CaptureStderr();
		for (int i = 0; i < c.plots; i++)
			one_by_one(1);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.marks) << c.per_mark;

		// Points counted in bursts give the same marks.
		progress_marks marks(c.per_mark);
		testing::internal::CaptureStderr();
		marks(1);
		// With 1, plots - 2, 0 and 1 summing to plots, the burst of 8 spans two marks.
		marks(c.plots - 2);
		marks(0);
		marks(1);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.marks) << c.per_mark << ", in bursts";
	}
}

}  // namespace
}  // namespace fern
