// fernbake on any number of threads writes the bytes it writes on one: the
// picture, standard output and standard error (the progress marks too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace fern::test {
namespace {

const std::string data = DATA_DIR;

run_result run_with_threads(const char *threads, const std::vector<std::string> &args)
{
	setenv("FERN_THREADS", threads, 1);
	run_result r = run(FERNBAKE, args);
	unsetenv("FERN_THREADS");
	return r;
}

TEST(Threads, SameBytesForEveryThreadCount)
{
	const std::vector<std::vector<std::string>> cases = {
		{"-s", "512", data + "/fern.ifs"},
		{"-q", "-x", "3000", "-y", "700", "-r", "0.3", data + "/fern.ifs"},
		{"-s", "400", "-r", "3", data + "/fern-tip.ifs"},
		{"-x", "960", "-y", "480", "-r", "20", data + "/groups.ifs"},
		// Colour 0 and intensity mode draw serially, whatever the count.
		{"-s", "300", "-r", "100", data + "/erase.ifs"},
		{"-s", "300", "-r", "300", data + "/erase-im.ifs"},
		// Too few iterations to share.
		{"-s", "64", data + "/fern.ifs"},
	};
	for (const auto &args : cases) {
		std::string name;
		for (const std::string &a : args)
			name += a.substr(a.rfind('/') + 1) + " ";
		SCOPED_TRACE(name);
		const run_result serial = run_with_threads("1", args);
		ASSERT_EQ(serial.status, 0) << serial.err;
		ASSERT_GT(serial.out.size(), 128u);
		for (const char *threads : {"2", "3", "8"}) {
			SCOPED_TRACE(std::string(threads) + " threads");
			const run_result shared = run_with_threads(threads, args);
			EXPECT_EQ(shared.status, 0);
			EXPECT_TRUE(shared.out == serial.out) << "the pictures differ";
			EXPECT_EQ(shared.err, serial.err);
		}
	}
}

TEST(Threads, CountMustBeAWholeNumberFromOne)
{
	for (const char *bad : {"0", "-2", "two", "3x", "1025", "99999999999999999999"}) {
		SCOPED_TRACE(bad);
		const run_result r = run_with_threads(bad, {"-q", "-s", "8", data + "/dot.ifs"});
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, std::string("\nError:FERN_THREADS: '") + bad +
		                         "' is not a number of threads from 1 to 1024\n");
		EXPECT_EQ(r.out, "");
	}
	// Empty counts as not set.
	const run_result r = run_with_threads("", {"-q", "-s", "8", data + "/dot.ifs"});
	EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace fern::test
