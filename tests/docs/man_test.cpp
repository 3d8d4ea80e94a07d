// The manual pages in man/: every page renders without a single warning,
// every program's page lists exactly the options the program takes, and
// its --help names every option the page lists.
// Which options a program takes is asked of the program itself, letter by
// letter, never of a list kept by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/docs_test.h"

#ifdef HAVE_FERNVIEW
#include "base/report.h"
#include "fernview/fernview.h"
#endif

namespace fern::test {
namespace {

const std::string man_dir = std::string(SOURCE_DIR) + "/man";
const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string refusal(char letter) { return std::string("don't understand flag '-") + letter + "'"; }

// The letters that a program does not refuse, each tried alone with no file
// named, in a directory of its own and with nothing on standard input.
std::set<char> letters_taken_by(const std::string &program)
{
	scratch s;
	std::set<char> taken;
	for (char c : letters) {
		const run_result r = run(program, {std::string("-") + c}, "/dev/null", s.dir);
		if (r.err.find(refusal(c)) == std::string::npos)
			taken.insert(c);
	}
	return taken;
}

#ifdef HAVE_FERNVIEW
// fernview opens its window before it reads its options, so its parser is
// asked in-process.
std::set<char> letters_taken_by_fernview()
{
	std::set<char> taken;
	for (char c : letters) {
		std::string name = "fernview", arg = std::string("-") + c;
		char *argv[] = {name.data(), arg.data(), nullptr};
		std::string message;
		testing::internal::CaptureStdout();  // the usage text
		try {
			parse_view_options(2, argv);
		} catch (const fatal_error &e) {
			message = e.what();
		}
		testing::internal::GetCapturedStdout();
		if (message != refusal(c))
			taken.insert(c);
	}
	return taken;
}
#endif

// The source lines of one section of a page, from ".SH name" to the next
// ".SH".
std::vector<std::string> section(const std::string &page, const std::string &name)
{
	std::vector<std::string> lines;
	std::istringstream in(page);
	bool inside = false;
	for (std::string line; std::getline(in, line);) {
		if (line.rfind(".SH", 0) == 0)
			inside = line == ".SH " + name;
		else if (inside)
			lines.push_back(line);
	}
	return lines;
}

bool is_letter(char c) { return std::isalnum(static_cast<unsigned char>(c)); }

// The option that a tag line such as `.B \-q` or `.BI \-o " file"` names:
// a bold macro, blanks, a minus and one letter; 0 for any other line.
char tag_letter(const std::string &line)
{
	if (line.rfind(".B", 0) != 0)
		return 0;
	const size_t p = line.find_first_not_of(' ', line.find(' '));
	if (p == std::string::npos || line.compare(p, 2, "\\-") != 0 || p + 2 >= line.size())
		return 0;
	const char c = line[p + 2];
	const bool one_letter = is_letter(c) && (p + 3 == line.size() || !is_letter(line[p + 3]));
	return one_letter ? c : 0;
}

// The option of every tagged paragraph under OPTIONS: the line after ".TP".
std::set<char> option_tags(const std::string &page)
{
	const std::vector<std::string> lines = section(page, "OPTIONS");
	std::set<char> tags;
	for (size_t i = 1; i < lines.size(); i++)
		if (lines[i - 1] == ".TP")
			if (const char c = tag_letter(lines[i]))
				tags.insert(c);
	return tags;
}

// Every letter after a minus in the SYNOPSIS: `[ \-iq ]` gives i and q.
// A long option, `\-\-help`, is a word, not letters.
std::set<char> synopsis_letters(const std::string &page)
{
	std::set<char> found;
	for (const std::string &line : section(page, "SYNOPSIS")) {
		for (size_t p = line.find("\\-"); p != std::string::npos; p = line.find("\\-", p + 2)) {
			if (line.compare(p + 2, 2, "\\-") == 0) {
				size_t end = p + 4;
				while (end < line.size() && is_letter(line[end]))
					end++;
				p = end - 2;  // the search goes on after the word
				continue;
			}
			for (size_t q = p + 2; q < line.size() && is_letter(line[q]); q++)
				found.insert(line[q]);
		}
	}
	return found;
}

// The letters of the option lines of --help: "  -o FILE   what it does",
// or "  -S, --seed SEED   what it does".
std::set<char> help_letters(const std::string &help)
{
	std::set<char> found;
	std::istringstream in(help);
	for (std::string line; std::getline(in, line);)
		if (line.size() >= 4 && line.compare(0, 3, "  -") == 0 && is_letter(line[3]) &&
		    (line.size() == 4 || line[4] == ' ' || line[4] == ','))
			found.insert(line[3]);
	return found;
}

void expect_page_lists(const std::string &program, const std::set<char> &taken)
{
	SCOPED_TRACE(program);
	const std::string page = read_file(man_dir + "/" + program + ".1");
	ASSERT_FALSE(page.empty()) << "no page " << program << ".1";
	EXPECT_TRUE(taken.count('t')) << "every program takes -t; was the program run?";
	EXPECT_EQ(option_tags(page), taken) << "OPTIONS of " << program << ".1";
	EXPECT_EQ(synopsis_letters(page), taken) << "SYNOPSIS of " << program << ".1";
}

TEST(ManPages, RenderWithoutWarnings)
{
	const std::string groff = tool("groff");
	std::vector<std::string> pages;
	for (const auto &e : std::filesystem::directory_iterator(man_dir))
		if (const std::string ext = e.path().extension(); ext == ".1" || ext == ".5")
			pages.push_back(e.path());
	std::sort(pages.begin(), pages.end());
	ASSERT_FALSE(pages.empty());
	for (const std::string &page : pages) {
		SCOPED_TRACE(page);
		const run_result r = run(groff, {"-man", "-ww", "-z", page});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
	}
}

// A page that misses an option, or names one the program refuses, fails
// here.  Programs that are not built are skipped: they are not in the list.
TEST(ManPages, ListEveryOptionTheProgramTakes)
{
	const auto programs = built_programs();
	ASSERT_FALSE(programs.empty());
	for (const auto &[name, path] : programs)
		expect_page_lists(name, letters_taken_by(path));
}

#ifdef HAVE_FERNVIEW
TEST(ManPages, ListEveryOptionFernviewTakes) { expect_page_lists("fernview", letters_taken_by_fernview()); }
#endif

// The page and --help can't drift apart: every option the page's OPTIONS
// tell of has its line in --help, and --help has no other, each on one
// line of a terminal.
TEST(ManPages, HelpNamesEveryOptionThePageLists)
{
	auto programs = built_programs();
#ifdef HAVE_FERNVIEW
	programs.emplace_back("fernview", FERNVIEW);  // answers before its window
#endif
	ASSERT_FALSE(programs.empty());
	for (const auto &[name, path] : programs) {
		SCOPED_TRACE(name);
		const std::set<char> listed = option_tags(read_file(man_dir + "/" + name + ".1"));
		EXPECT_TRUE(listed.count('t')) << "no options read from " << name << ".1";
		const run_result r = run(path, {"--help"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(help_letters(r.out), listed) << r.out;
		for (const char *word : {"\n      --help ", "\n      --version "})
			EXPECT_NE(r.out.find(word), std::string::npos) << word;
		std::istringstream lines(r.out);
		for (std::string line; std::getline(lines, line);)
			EXPECT_LE(line.size(), 79u) << line;
	}
}

// The checks above must see a missing or an extra option.
TEST(ManPages, TheCheckSeesAMissingOrExtraOption)
{
	const std::string page = ".SH SYNOPSIS\n.B prog\n.RB [ \\-iq ]\n.RB [ \\-o\n.IR file ]\n"
				 ".br\n.B prog\n.BR \\-\\-help \" | \" \\-\\-version\n"
				 ".SH OPTIONS\nText about \\-x and\n.B \\-z\nin a sentence.\n"
				 ".TP\n.BI \\-o \" file\"\nWrite it.\n.TP\n.B \\-q\nQuiet.\n"
				 ".SH EXIT STATUS\n.TP\n.B \\-i\nnot an option tag.\n";
	EXPECT_EQ(option_tags(page), (std::set<char>{'o', 'q'}));
	EXPECT_EQ(synopsis_letters(page), (std::set<char>{'i', 'q', 'o'}));
	const std::string help = "Usage: prog [OPTION]... FILE\nDo it with -x.\n\n"
				 "  -o FILE     write it\n  -q          quiet, unlike -v\n"
				 "  -ab         not one letter\n      --help     help\n";
	EXPECT_EQ(help_letters(help), (std::set<char>{'o', 'q'}));
}

}  // namespace
}  // namespace fern::test
