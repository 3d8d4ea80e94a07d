// How much of the machine the process may use: memory and processors.
#pragma once

#include <cstddef>
#include <string>

namespace fern {

// The bytes the process can still have: the least of what the machine has
// available without swapping (MemAvailable), what the address-space limit
// (RLIMIT_AS, as `prlimit --as` or `ulimit -v` set it) leaves beside what
// is mapped, and what the memory limit of the process's control group
// leaves beside its use.  A large number when none of them says.
size_t available_memory();

// The control group part of that: the tightest memory limit less use from
// the group `group` (a path as /proc/self/cgroup gives it) up to the root
// of the hierarchy mounted at `mount`; `v2` says which layout's files to
// read (memory.max and memory.current, or memory.limit_in_bytes and
// memory.usage_in_bytes).  SIZE_MAX when no group on the way sets a limit.
size_t cgroup_memory_left(const std::string &mount, const std::string &group, bool v2);

// The processors the process may run on (its affinity), at least 1.
int usable_cpus();

}  // namespace fern
