// What the process may still have: the memory limits of its control group
// and of its address space.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fern {
namespace {

namespace fs = std::filesystem;

struct group_file {
	const char *path, *text;
};

// A made-up control group hierarchy: each file with its text.
std::string make_tree(const std::vector<group_file> &files)
{
	char tmpl[] = "/tmp/fern-cgroup-XXXXXX";
	const std::string root = mkdtemp(tmpl);
	for (const group_file &f : files) {
		const fs::path p = root + f.path;
		fs::create_directories(p.parent_path());
		std::ofstream(p) << f.text;
	}
	return root;
}

TEST(Machine, TheTightestControlGroupOnTheWayUpCounts)
{
	struct {
		const char *name;
		bool v2;
		std::vector<group_file> files;
		const char *group;
		size_t want;
	} cases[] = {
		{"no limit anywhere",
	         true,
	         {{"/memory.max", "max\n"}, {"/a/memory.max", "max\n"}, {"/a/memory.current", "500\n"}},
	         "/a",
	         SIZE_MAX},
		{"the group's own", true, {{"/a/memory.max", "1000\n"}, {"/a/memory.current", "400\n"}}, "/a", 600},
		{"a parent's is tighter",
	         true,
	         {{"/a/memory.max", "1000\n"},
	          {"/a/memory.current", "700\n"},
	          {"/a/b/memory.max", "5000\n"},
	          {"/a/b/memory.current", "100\n"}},
	         "/a/b",
	         300},
		{"used up", true, {{"/a/memory.max", "1000\n"}, {"/a/memory.current", "1200\n"}}, "/a", 0},
		{"the older layout, where no limit is a huge number",
	         false,
	         {{"/memory.limit_in_bytes", "9223372036854771712\n"},
	          {"/g/memory.limit_in_bytes", "2048\n"},
	          {"/g/memory.usage_in_bytes", "48\n"}},
	         "/g",
	         2000},
		{"the older layout without a limit",
	         false,
	         {{"/memory.limit_in_bytes", "9223372036854771712\n"}, {"/memory.usage_in_bytes", "5\n"}},
	         "/",
	         SIZE_MAX},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string root = make_tree(c.files);
		EXPECT_EQ(cgroup_memory_left(root, c.group, c.v2), c.want);
		fs::remove_all(root);
	}
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of address space at start: a limit on it
// can't be set to test this.
TEST(Machine, AnAddressSpaceLimitLeavesOnlyWhatItAllows)
{
	// In a child, so that the limit stays there.
	const pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		unsigned long pages = 0;
		std::FILE *f = std::fopen("/proc/self/statm", "r");
		if (!f || std::fscanf(f, "%lu", &pages) != 1)
			_exit(3);
		std::fclose(f);
		const size_t mapped = pages * sysconf(_SC_PAGESIZE), room = size_t{64} << 20;
		struct rlimit lim = {mapped + room, mapped + room};
		if (setrlimit(RLIMIT_AS, &lim) != 0)
			_exit(3);
		const size_t left = available_memory();
		_exit(left <= room && left >= room / 2 ? 0 : 1);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

}  // namespace
}  // namespace fern
