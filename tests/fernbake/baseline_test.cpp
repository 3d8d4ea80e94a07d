// The benchmark's yardstick loop must draw exactly fernbake's picture, or
// its speed says nothing about fernbake's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace fern::test {
namespace {

TEST(Baseline, DrawsFernbakesPicture)
{
	const std::string fern = std::string(DATA_DIR) + "/fern.ifs";
	const std::vector<std::vector<std::string>> cases = {
		{"-s", "300", fern},
		{"-x", "203", "-y", "97", "-r", "3", fern},
		// The fern's tip, zoomed in until points leave the picture by far.
		{"-s", "256", "-r", "3", std::string(DATA_DIR) + "/fern-tip.ifs"},
	};
	for (const auto &args : cases) {
		SCOPED_TRACE(args[1]);
		std::vector<std::string> quiet = args;
		quiet.insert(quiet.begin(), "-q");
		const run_result bake = run(FERNBAKE, quiet), base = run(BASELINE, args);
		ASSERT_EQ(bake.status, 0) << bake.err;
		ASSERT_EQ(base.status, 0) << base.err;
		EXPECT_GT(bake.out.find_first_not_of('\0', 128), 128u + 1) << "nothing drawn";
		EXPECT_TRUE(bake.out == base.out);
	}
}

}  // namespace
}  // namespace fern::test
