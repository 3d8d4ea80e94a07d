// scripts/tools, the one list of the outside programs the tests start: what
// it lists is installed (scripts/deps read the right package names), and a
// program it doesn't list fails by its name instead of being started.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/run.h"

using namespace fern::test;

namespace {

std::vector<std::string> listed_programs()
{
	std::ifstream in(SOURCE_DIR "/scripts/tools");
	std::vector<std::string> names;
	for (std::string line; std::getline(in, line);) {
		std::istringstream words(line);
		std::string program;
		if (words >> program && program[0] != '#')
			names.push_back(program);
	}
	return names;
}

std::string refusal(void (*attempt)(const std::string &), const std::string &what)
{
	try {
		attempt(what);
	} catch (const std::runtime_error &e) {
		return e.what();
	}
	return "";
}

}  // namespace

TEST(Tools, EveryListedProgramIsInstalled)
{
	const std::vector<std::string> names = listed_programs();
	ASSERT_FALSE(names.empty());
	for (const std::string &name : names)
		EXPECT_NO_THROW(tool(name)) << name;
}

TEST(Tools, AnUnlistedProgramFailsByItsName)
{
	struct {
		void (*attempt)(const std::string &);
		const char *what;
	} cases[] = {
		{[](const std::string &n) { tool(n); }, "fern-unlisted"},
		{check_startable, "/usr/bin/fern-unlisted"},
		{check_startable, "/bin/fern-unlisted"},
		{check_startable, "fern-unlisted"},
		{[](const std::string &n) { run(n, {}); }, "/usr/bin/fern-unlisted"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string why = refusal(c.attempt, c.what);
		EXPECT_NE(why.find("fern-unlisted is not in scripts/tools"), std::string::npos) << why;
	}
	// Ours are not asked after.
	EXPECT_EQ(refusal(check_startable, FERNBAKE), "");
}
