#include "tests/support/tools.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fern::test {

namespace {

// program -> package, read once from scripts/tools.
const std::map<std::string, std::string> &listed()
{
	static const std::map<std::string, std::string> list = [] {
		std::map<std::string, std::string> m;
		std::ifstream in(FERN_TOOLS_LIST);
		if (!in)
			throw std::runtime_error("cannot read " FERN_TOOLS_LIST);
		for (std::string line; std::getline(in, line);) {
			std::istringstream words(line);
			std::string program, package;
			if (words >> program >> package && program[0] != '#')
				m[program] = package;
		}
		return m;
	}();
	return list;
}

std::string base_name(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

std::string package_of(const std::string &name)
{
	const auto it = listed().find(name);
	if (it == listed().end())
		throw std::runtime_error(name + " is not in scripts/tools: list it there with its Debian package, "
		                                "so that scripts/deps installs it");
	return it->second;
}

}  // namespace

std::string tool(const std::string &name)
{
	const std::string package = package_of(name);
	// Only the system's own folders: a program found elsewhere on PATH
	// would not be what the package installs.
	for (const char *dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
		const std::string path = dir + name;
		if (access(path.c_str(), X_OK) == 0)
			return path;
	}
	throw std::runtime_error(name + " is missing (Debian package " + package + "): bash scripts/deps installs it");
}

void check_startable(const std::string &program)
{
	// The system's programs; ours are in the build folder, or where a test
	// installed them.
	for (const char *system : {"/usr/", "/bin/", "/sbin/"})
		if (program.compare(0, std::string(system).size(), system) == 0 ||
		    program.find('/') == std::string::npos)
			package_of(base_name(program));
}

}  // namespace fern::test
