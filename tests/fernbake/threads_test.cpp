// fernbake on any number of threads writes the bytes it writes on one: the
// picture, standard output and standard error (the progress marks too).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

// A thread that can't be had ends nothing: fernbake draws with those that
// started, the main thread alone when none did, and the picture is the one
// of a single thread.
TEST(Threads, ThreadsThatCannotStartLeaveTheSamePicture)
{
	const std::vector<std::string> picture = {"-q", "-s", "1024", "-r", "5", data + "/fern.ifs"};
	const run_result serial = run_with_threads("1", picture);
	ASSERT_EQ(serial.status, 0) << serial.err;

	struct {
		const char *name;
		std::vector<std::string> prefix;
		bool needs_root, under_asan;
	} limits[] = {
		// The process limit of an ordinary user: no thread can start.
		{"process limit",
	         {tool("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups", tool("prlimit"), "--nproc=1"},
	         true,
	         true},
		// Stacks of a gigabyte in an address space of a quarter of one: the
		// main thread's stack grows only as used, a new thread's is mapped
		// whole, and fails.
		{"address space", {tool("prlimit"), "--stack=1073741824", "--as=268435456"}, false, false},
	};
	for (const auto &l : limits) {
		SCOPED_TRACE(l.name);
		if (l.needs_root && geteuid() != 0) {
			GTEST_LOG_(INFO) << "needs root to become another user";
			continue;
		}
#if defined(__SANITIZE_ADDRESS__)
		if (!l.under_asan)
			continue;  // the sanitizer maps terabytes of its own at start
#endif
		std::vector<std::string> args(l.prefix.begin() + 1, l.prefix.end());
		args.push_back(FERNBAKE);
		args.insert(args.end(), picture.begin(), picture.end());
		setenv("FERN_THREADS", "2", 1);
#if defined(__SANITIZE_ADDRESS__)
		// The leak check at the end needs a thread of its own, which the
		// limit refuses it too.
		const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
		setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
#endif
		const run_result r = run(l.prefix[0], args);
		unsetenv("FERN_THREADS");
#if defined(__SANITIZE_ADDRESS__)
		setenv("ASAN_OPTIONS", asan.c_str(), 1);
#endif
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(r.out == serial.out) << "the pictures differ";
	}
}

// The most threads a process has at once, looked at every few milliseconds
// until it ends.
int most_threads(pid_t pid)
{
	int most = 0;
	for (;;) {
		int n = 0;
		if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
			while (dirent *e = readdir(d))
				n += e->d_name[0] != '.';
			closedir(d);
		}
		most = std::max(most, n);
		int status;
		if (waitpid(pid, &status, WNOHANG) == pid)
			return most;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

// More threads than CPUs would take turns, and a key stop would find most of
// their work not yet in the picture: FERN_THREADS=64 on one CPU draws in one
// thread.
TEST(Threads, NeverMoreThreadsThanCpus)
{
	cpu_set_t cpus;
	ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
	int first = 0;
	while (!CPU_ISSET(first, &cpus))
		first++;
	const pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		cpu_set_t one;
		CPU_ZERO(&one);
		CPU_SET(first, &one);
		sched_setaffinity(0, sizeof one, &one);
		setenv("FERN_THREADS", "64", 1);
		const std::string fern = data + "/fern.ifs";
		execl(FERNBAKE, FERNBAKE, "-q", "-s", "2048", "-r", "2", "-o", "/dev/null", fern.c_str(), nullptr);
		_exit(127);
	}
	EXPECT_EQ(most_threads(pid), 1);
}

}  // namespace
}  // namespace fern::test
