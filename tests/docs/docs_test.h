// What the tests of the pages, the install rules and the examples share.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run.h"

namespace fern::test {

// A directory that goes away with the test.
struct scratch {
	const std::string dir = temp_dir();
	~scratch() { std::filesystem::remove_all(dir); }
};

// The programs that have a page in man/ and are built, as name and path.
// fernview is not among them: its options are asked of its parser
// in-process, since the program opens its window before reading them.
inline std::vector<std::pair<std::string, std::string>> built_programs()
{
	std::vector<std::pair<std::string, std::string>> programs;
	std::istringstream list(PROGRAMS);  // "name=path|name=path|"
	for (std::string item; std::getline(list, item, '|');)
		if (const size_t eq = item.find('='); eq != std::string::npos)
			programs.emplace_back(item.substr(0, eq), item.substr(eq + 1));
	return programs;
}

}  // namespace fern::test
