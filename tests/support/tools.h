// The outside programs the tests start, as scripts/tools lists them.
#pragma once

#include <string>

namespace fern::test {

// The path of outside program `name`.  Throws, naming it, when scripts/tools
// doesn't list it (so that scripts/deps would not install it on a new
// machine) or when its package is not installed.
std::string tool(const std::string &name);

// Throws, naming it, when `program` is the system's (under /usr, /bin or
// /sbin, or a bare name) and scripts/tools doesn't list it; run() and
// started() ask this of every program they start.
void check_startable(const std::string &program);

}  // namespace fern::test
