// A close that fails is a failed write: fernbake ends with "could not write
// to file '%s': REASON" and status 2, not as if the picture were whole, and the file
// keeps the picture it held.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fail_close.h"
#include "tests/support/run.h"

namespace fern::test {
namespace {

TEST(FailingClose, FernbakeReportsIt)
{
	const std::string dir = temp_dir(), out = dir + "/pic.velt";
	const std::vector<std::string> args{"-q", "-s", "16", "-o", out, std::string(DATA_DIR) + "/dot.ifs"};
	run_result r = run(FERNBAKE, args);
	ASSERT_EQ(r.status, 0) << "the run must succeed when the close does: " << r.err;
	const std::string before = read_file(out);
	{
		// Another picture, that would show had it replaced the first.
		failing_close fail(out);
		r = run(FERNBAKE, {"-q", "-s", "8", "-o", out, std::string(DATA_DIR) + "/dot.ifs"});
	}
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "\nError:could not write to file '" + out + "': Input/output error\n");
	EXPECT_EQ(read_file(out), before);
	std::remove(out.c_str());
	EXPECT_EQ(rmdir(dir.c_str()), 0) << "a temporary file was left";
}

}  // namespace
}  // namespace fern::test
