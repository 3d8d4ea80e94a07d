// A close that fails is a failed write: the converters end with their
// message for it (veltdot's "output write failure", the others naming the
// file and the reason) and status 2, not as if the file were whole, and the
// file keeps what it held.  (fernbake's own test is with the render tests.)
#include <gtest/gtest.h>

#include <string>

#include "tests/convert/print_test.h"
#include "tests/support/fail_close.h"

namespace fern::test {
namespace {

TEST(FailingClose, IsAWriteFailure)
{
	const struct {
		const char *program, *input;
	} cases[] = {
		{VELTPOST, "w20h3.velt"},
		{VELTDOT, "w20h3.velt"},
		{VELTTOPBM, "w20h3.velt"},
		{PBMTOVELT, "w20h3.pbm"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.program);
		scratch s;
		const std::string out = s / "out";
		run_result r = run(c.program, {"-o", out, data + "/" + c.input});
		ASSERT_EQ(r.status, 0) << "the run must succeed when the close does: " << r.err;
		write_file(out, "what was there before");
		{
			failing_close fail(out);
			r = run(c.program, {"-o", out, data + "/" + c.input});
		}
		EXPECT_EQ(r.status, 2);
		const std::string message = std::string(c.program) == VELTDOT
		                                    ? "output write failure"
		                                    : "could not write to file '" + out + "': Input/output error";
		EXPECT_EQ(r.err, "\nError:" + message + "\n");
		EXPECT_EQ(read_file(out), "what was there before");
	}
}

}  // namespace
}  // namespace fern::test
