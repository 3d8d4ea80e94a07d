// Installing: cmake --install puts every built program in bin/ and its
// page in share/man/man1, the file formats' pages in man5, and nothing
// else; cpack makes a Debian package of the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/docs_test.h"

namespace fern::test {
namespace {

namespace fs = std::filesystem;

// Every built program with its page, and the pages of the file formats.
std::set<std::string> expected_files()
{
	std::set<std::string> files = {"share/man/man5/velt.5", "share/man/man5/fern-ifs.5"};
	std::vector<std::string> names;
	for (const auto &program : built_programs())
		names.push_back(program.first);
#ifdef HAVE_FERNVIEW
	names.push_back("fernview");
#endif
	for (const std::string &name : names) {
		files.insert("bin/" + name);
		files.insert("share/man/man1/" + name + ".1");
	}
	return files;
}

std::set<std::string> files_under(const std::string &root)
{
	std::set<std::string> files;
	for (const auto &e : fs::recursive_directory_iterator(root))
		if (e.is_regular_file())
			files.insert(fs::relative(e.path(), root).string());
	return files;
}

TEST(Install, PutsProgramsAndPagesUnderThePrefix)
{
	scratch s;
	const run_result r = run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", s.dir});
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(files_under(s.dir), expected_files());

	// The installed programs run, and man finds the pages under the prefix.
	const run_result usage = run(s.dir + "/bin/fernbake", {"-?"});
	EXPECT_EQ(usage.status, 2);
	EXPECT_NE(usage.err.find("Usage:"), std::string::npos);
	if (fs::exists("/usr/bin/man")) {
		const run_result where = run("/usr/bin/man", {"-M", s.dir + "/share/man", "-w", "fernbake", "velt"});
		EXPECT_EQ(where.status, 0) << where.err;
		EXPECT_EQ(where.out, s.dir + "/share/man/man1/fernbake.1\n" + s.dir + "/share/man/man5/velt.5\n");
	}
}

TEST(Install, DebianPackageHoldsTheSameFiles)
{
	const std::string dpkg_deb = DPKG_DEB;
	if (dpkg_deb.empty() || dpkg_deb.find("NOTFOUND") != std::string::npos)
		GTEST_SKIP() << "no dpkg-deb";
	scratch s;
	const run_result r = run(CPACK_COMMAND,
	                         {"-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", s.dir});
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	std::string deb;
	for (const auto &e : fs::directory_iterator(s.dir))
		if (e.path().extension() == ".deb")
			deb = e.path();
	ASSERT_FALSE(deb.empty()) << r.out;

	const run_result contents = run(dpkg_deb, {"--contents", deb});
	ASSERT_EQ(contents.status, 0) << contents.err;
	std::set<std::string> files;
	std::istringstream lines(contents.out);
	for (std::string line; std::getline(lines, line);)
		if (line[0] == '-')  // a regular file: the name is the last word, "./usr/..."
			files.insert(line.substr(line.rfind("./usr/") + 6));
	EXPECT_EQ(files, expected_files());

	// The libraries the programs need are the package's dependencies.
	const run_result depends = run(dpkg_deb, {"--field", deb, "Depends"});
	EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
#ifdef HAVE_FERNVIEW
	EXPECT_NE(depends.out.find("libsdl2"), std::string::npos) << depends.out;
#endif
}

}  // namespace
}  // namespace fern::test
