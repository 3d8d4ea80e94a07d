// Installing: cmake --install puts every built program in bin/, its page
// gzipped in share/man/man1, the file formats' pages in man5, the examples
// in share/fernsuite/examples, the copyright and the changelog in
// share/doc/fernsuite, and nothing else; the pages name the examples where
// they were installed.  cpack makes a Debian package of the same files,
// under /usr, of the project's version, that lintian accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/docs_test.h"

namespace fern::test {
namespace {

namespace fs = std::filesystem;

const std::string examples_place = "share/fernsuite/examples/";

// Every built program with its page, the pages of the file formats, the
// examples, and the package's documents.
std::set<std::string> expected_files()
{
	std::set<std::string> files = {"share/man/man5/velt.5.gz", "share/man/man5/fern-ifs.5.gz",
	                               "share/doc/fernsuite/copyright", "share/doc/fernsuite/changelog.gz"};
	std::vector<std::string> names;
	for (const auto &program : built_programs())
		names.push_back(program.first);
#ifdef HAVE_FERNVIEW
	names.push_back("fernview");
#endif
	for (const std::string &name : names) {
		files.insert("bin/" + name);
		files.insert("share/man/man1/" + name + ".1.gz");
	}
	for (const auto &e : fs::directory_iterator(std::string(SOURCE_DIR) + "/examples"))
		if (e.path().extension() == ".ifs")
			files.insert(examples_place + e.path().filename().string());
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

std::string gunzip(const std::string &path)
{
	const run_result r = run(tool("gzip"), {"-dc", path});
	EXPECT_EQ(r.status, 0) << path << ": " << r.err;
	return r.out;
}

// The pages under root (a prefix) name the examples under `place` (where
// they are once installed), and every example they name is there, in
// root.  Returns how many they name.
int expect_pages_name_examples(const std::string &root, const std::string &place)
{
	int named = 0;
	for (const std::string &file : files_under(root)) {
		if (file.rfind("share/man/", 0) != 0)
			continue;
		SCOPED_TRACE(file);
		const std::string page = gunzip(root + "/" + file);
		EXPECT_EQ(page.rfind(".TH ", 0), 0u) << "not a page";
		const std::string tail = "/share/fernsuite/examples";
		for (size_t at = page.find(tail); at != std::string::npos; at = page.find(tail, at + 1), ++named) {
			// The whole path: back to a blank or a quote, on over a file name.
			const size_t before = page.find_last_of(" \t\n\"", at);
			const size_t start = before == std::string::npos ? 0 : before + 1;
			size_t end = at + tail.size();
			if (end < page.size() && page[end] == '/')
				end++;
			const size_t name = end;
			while (end < page.size() &&
			       (std::isalnum(static_cast<unsigned char>(page[end])) || std::strchr("_.-", page[end])))
				end++;
			const std::string path = page.substr(start, end - start);
			EXPECT_EQ(page.substr(start, at - start) + tail + "/", place + examples_place) << path;
			if (end > name) {
				EXPECT_TRUE(fs::exists(root + "/" + examples_place + page.substr(name, end - name)))
					<< path;
			}
		}
	}
	return named;
}

TEST(Install, PutsProgramsPagesAndExamplesUnderThePrefix)
{
	scratch s;
	const run_result r = run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", s.dir});
	ASSERT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(files_under(s.dir), expected_files());

	// The installed programs run, and man finds the pages under the prefix.
	const run_result usage = run(s.dir + "/bin/fernbake", {"-?"});
	EXPECT_EQ(usage.status, 2);
	EXPECT_NE(usage.err.find("Usage:"), std::string::npos);
	{
		const run_result where = run(tool("man"), {"-M", s.dir + "/share/man", "-w", "fernbake", "velt"});
		EXPECT_EQ(where.status, 0) << where.err;
		EXPECT_EQ(where.out, s.dir + "/share/man/man1/fernbake.1.gz\n" + s.dir + "/share/man/man5/velt.5.gz\n");
	}

	// The pages' examples work where they were installed.
	EXPECT_GE(expect_pages_name_examples(s.dir, s.dir + "/"), 5);
	const std::string fern = s.dir + "/" + examples_place + "fern.ifs";
	const run_result drawn = run("/bin/sh", {"-c", "\"$0\" -q /dev/stdin <\"$1\" | \"$2\" /dev/stdin",
	                                         s.dir + "/bin/fernbake", fern, s.dir + "/bin/veltpost"});
	EXPECT_EQ(drawn.status, 0) << drawn.err;
	EXPECT_EQ(drawn.out.rfind("%! IFS bit image", 0), 0u);
}

// The copyright, in Debian's machine-readable form, holds LICENSE's text.
TEST(Install, CopyrightHoldsTheLicence)
{
	scratch s;
	ASSERT_EQ(run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", s.dir}).status, 0);
	const std::string copyright = read_file(s.dir + "/share/doc/fernsuite/copyright");
	EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
	          0u);
	EXPECT_NE(copyright.find("\nCopyright: 2026 the fern suite authors\nLicense: Expat\n"), std::string::npos);
	const std::string licence = read_file(std::string(SOURCE_DIR) + "/LICENSE");
	EXPECT_NE(licence.find("Copyright (c) 2026 the fern suite authors\n"), std::string::npos);
	const size_t text = licence.find("Permission is hereby granted");
	ASSERT_NE(text, std::string::npos);
	// Each line of the licence one blank in, an empty line as " .".
	std::string indented = "\nLicense: Expat\n";
	std::istringstream lines(licence.substr(text));
	for (std::string line; std::getline(lines, line);)
		indented += line.empty() ? " .\n" : " " + line + "\n";
	EXPECT_TRUE(copyright.ends_with(indented)) << copyright;

	const std::string changelog = gunzip(s.dir + "/share/doc/fernsuite/changelog.gz");
	EXPECT_EQ(changelog.rfind(std::string("fernsuite (") + VERSION + ") ", 0), 0u) << changelog;
}

class DebianPackage : public testing::Test {
protected:
	void SetUp() override
	{
		const run_result r = run(CPACK_COMMAND, {"-G", "DEB", "--config",
		                                         std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", s.dir});
		ASSERT_EQ(r.status, 0) << r.out << r.err;
		for (const auto &e : fs::directory_iterator(s.dir))
			if (e.path().extension() == ".deb")
				deb = e.path();
		ASSERT_FALSE(deb.empty()) << r.out;
	}

	run_result dpkg_deb(const std::vector<std::string> &args) { return run(tool("dpkg-deb"), args); }

	scratch s;
	std::string deb;
};

TEST_F(DebianPackage, HoldsTheSameFilesUnderUsr)
{
	const run_result contents = dpkg_deb({"--contents", deb});
	ASSERT_EQ(contents.status, 0) << contents.err;
	std::set<std::string> files;
	std::istringstream lines(contents.out);
	for (std::string line; std::getline(lines, line);)
		if (line[0] == '-')  // a regular file: the name is the last word, "./usr/..."
			files.insert(line.substr(line.rfind("./usr/") + 6));
	EXPECT_EQ(files, expected_files());

	// The version is the project's; the libraries the programs need are
	// the package's dependencies.
	EXPECT_EQ(dpkg_deb({"--field", deb, "Version"}).out, std::string(VERSION) + "\n");
	const run_result depends = dpkg_deb({"--field", deb, "Depends"});
	EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
#ifdef HAVE_FERNVIEW
	EXPECT_NE(depends.out.find("libsdl2"), std::string::npos) << depends.out;
#endif

	// After dpkg -i, the pages' examples are where they say.
	const std::string root = s.dir + "/root";
	ASSERT_EQ(dpkg_deb({"-x", deb, root}).status, 0);
	EXPECT_GE(expect_pages_name_examples(root + "/usr", "/usr/"), 5);
}

// Neither an error nor a warning from Debian's own checker.
TEST_F(DebianPackage, PassesLintian)
{
	const run_result r = run(tool("lintian"), {"--fail-on", "error,warning", deb});
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	std::istringstream lines(r.out);
	for (std::string line; std::getline(lines, line);)
		EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
}

}  // namespace
}  // namespace fern::test
