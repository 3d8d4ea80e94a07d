/*
 * Works out how much memory and how many processors the process may use. available_memory() takes
 * the least of three figures: the machine's MemAvailable, the address-space limit less the pages
 * already mapped, and the control group's limit less its use. Each figure is SIZE_MAX when its
 * source can't be read or sets no limit, so that figure drops out of the minimum.
 */
#include "platform/machine.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace fern {

namespace {

// The first number in a file; nothing when there is none ("max" included).
bool read_number(const std::string &path, unsigned long long &v)
{
	std::FILE *f = std::fopen(path.c_str(), "r");
	if (!f)
		return false;
	const bool ok = std::fscanf(f, "%llu", &v) == 1;
	std::fclose(f);
	return ok;
}

size_t meminfo_available()
{
	size_t kib = 0;
	if (std::FILE *f = std::fopen("/proc/meminfo", "r")) {
		char line[128];
		while (std::fgets(line, sizeof line, f))
			if (std::sscanf(line, "MemAvailable: %zu kB", &kib) == 1)
				break;
		std::fclose(f);
	}
	// A missing MemAvailable line leaves kib at 0, which counts as unknown; "MemAvailable: 2048
	// kB" gives 2097152 bytes.
	return kib > 0 ? kib * 1024 : SIZE_MAX;
}

size_t address_space_left()
{
	struct rlimit lim;
	if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
		return SIZE_MAX;
	unsigned long long pages = 0;
	if (!read_number("/proc/self/statm", pages))
		return SIZE_MAX;
	// The first field of statm is the mapped size in pages: 1000 pages of 4096 bytes make 4096000
	// bytes.
	const unsigned long long used = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
	// Mapped beyond the limit gives 0, not a wrapped huge number.
	return used < lim.rlim_cur ? static_cast<size_t>(lim.rlim_cur - used) : 0;
}

// The process's memory control group, from /proc/self/cgroup: the unified
// hierarchy's line "0::PATH", or a line of the older layout that names the
// memory controller, "N:...memory...:PATH", which wins when both are there.
size_t own_cgroup_left()
{
	std::ifstream in("/proc/self/cgroup");
	std::string line, unified;
	while (std::getline(in, line)) {
		const size_t a = line.find(':'), b = line.find(':', a + 1);
		if (a == std::string::npos || b == std::string::npos)
			continue;
		// The path is everything after the second colon, so a path that holds colons stays whole.
		const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
		if (controllers.empty() && line.compare(0, a, "0") == 0)
			unified = path;
		size_t p = 0;
		// The loop runs to p == size so that the last name, which has no comma after it, is
		// checked: "cpu,memory" tries "cpu" at 0..3, then "memory" at 4..10.
		while (p <= controllers.size()) {
			const size_t q = std::min(controllers.find(',', p), controllers.size());
			if (controllers.compare(p, q - p, "memory") == 0)
				return cgroup_memory_left("/sys/fs/cgroup/memory", path, false);
			p = q + 1;
		}
	}
	return unified.empty() ? SIZE_MAX : cgroup_memory_left("/sys/fs/cgroup", unified, true);
}

}  // namespace

size_t cgroup_memory_left(const std::string &mount, const std::string &group, bool v2)
{
	const char *limit_file = v2 ? "/memory.max" : "/memory.limit_in_bytes";
	const char *use_file = v2 ? "/memory.current" : "/memory.usage_in_bytes";
	size_t left = SIZE_MAX;
	std::string path = group;
	for (;;) {
		const std::string dir = mount + (path == "/" ? "" : path);
		unsigned long long limit, use = 0;
		// The older layout writes "no limit" as a huge number.
		if (read_number(dir + limit_file, limit) && limit < (1ULL << 62)) {
			read_number(dir + use_file, use);
			// Each level's limit less its use, never below 0; the tightest level wins.
			left = std::min<size_t>(left, use < limit ? static_cast<size_t>(limit - use) : 0);
		}
		if (path.empty() || path == "/")
			break;
		const size_t up = path.rfind('/');
		// "/a/b" becomes "/a" and then "/"; the root is read at the mount itself, and the loop
		// then stops.
		path = up == 0 || up == std::string::npos ? "/" : path.substr(0, up);
	}
	return left;
}

int usable_cpus()
{
	cpu_set_t cpus;
	if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
		return 1;
	// An empty set still counts as one processor.
	return CPU_COUNT(&cpus) > 0 ? CPU_COUNT(&cpus) : 1;
}

size_t available_memory() { return std::min({meminfo_available(), address_space_left(), own_cgroup_left()}); }

}  // namespace fern
