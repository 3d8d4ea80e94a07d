/*
 * Tests ifsread, which fills an ifs_set from a text data file: a header line (size, density and an
 * optional imm), a line of four area numbers, then size map lines of nine fields each, then colour
 * lines. Each case builds a fresh `loaded`, whose arrays back the set's pointers, and feeds it
 * text through a memory stream. Failures arrive as a fatal_error message and are compared whole.
 * Otherwise the test checks the filled fields, or the listing printed at trace level 1 and the
 * warnings on stderr.
 */
#include "formats/ifsread.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/report.h"

namespace fern {
namespace {

// Owns the storage the set points into. A copy's set would still point into the original's arrays,
// so each case uses its own object in place.
struct loaded {
	std::array<ifs_map, 50> maps{};
	std::array<ifs_colour, 16> colours{};
	ifs_set set{};

	loaded()
	{
		set.maps = maps.data();
		// Matches the 50 entries of `maps`; TooManyMapsWarnsAndStoresTheFirst50 depends on this
		// bound.
		set.max_size = 50;
		set.colours = colours.data();
		set.n_colours = 16;
		set.max_colour = 15;
		// Gives the "0 to 25" range in the group error messages.
		set.max_group = 25;
	}

	// Reads `text` as a data file; returns the error message, or "" when
	// the file was read.
	std::string read(std::string text, int trace = 0)
	{
		// Empty text is opened as /dev/null rather than as a zero-length memory stream. `text` is
		// taken by value, so the buffer fmemopen reads lives as long as `f`.
		text_file f(text.empty() ? std::fopen("/dev/null", "rb") : fmemopen(text.data(), text.size(), "rb"));
		try {
			ifsread(f, set, trace);
		} catch (const fatal_error &e) {
			return e.what();
		}
		return "";
	}
};

// The smallest file that reads: one map with a = d = 0.5, p = 1, colour 1 and group 0, and no
// colour lines.
const char *const one_map = "1 2 0\n-1 2 -1 2\n0.5 0 0 0.5 0 0 1 1 0\n";

// Unreadable or missing header numbers are left at zero, so "abc", nan, inf and hex all end as
// "zero" errors. Integers are held to 16 bits, and a real that overflows a double is refused with
// its line number.
TEST(Reader, Errors)
{
	struct {
		const char *name;
		std::string text;
		const char *message;
	} cases[] = {
		{"empty", "", "premature end of input file"},
		{"only comments and blanks", "# a\n\n \t\n#\n", "premature end of input file"},
		{"no area", "1 2 0\n", "premature end of input file"},
		{"too few maps", "2 2 0\n-1 2 -1 2\n0 0 0 0 0 0 1 1 0\n", "premature end of input file"},
		{"size zero", "0 2 0\n", "Size zero  --  no transformations"},
		{"size negative", "-3 2 0\n", "Size zero  --  no transformations"},
		{"size missing", "abc\n", "Size zero  --  no transformations"},
		{"density zero", "1 0 0\n", "Density zero  --  no calculations"},
		{"density negative", "1 -1\n", "Density zero  --  no calculations"},
		{"density nan is no number", "1 nan 0\n-1 2 -1 2\n0 0 0 0 0 0 1 1 0\n",
	         "Density zero  --  no calculations"},
		{"density inf is no number", "1 inf 0\n-1 2 -1 2\n0 0 0 0 0 0 1 1 0\n",
	         "Density zero  --  no calculations"},
		{"density hex is no number", "1 0x10 0\n-1 2 -1 2\n0 0 0 0 0 0 1 1 0\n",
	         "Density zero  --  no calculations"},
		{"integer too large", "1 2 0\n-1 2 -1 2\n# map\n0 0 0 0 0 0 1 40000 0\n",
	         "line 4: integer out of range (-32768 to 32767)"},
		{"size too large", "99999 2 0\n", "line 1: integer out of range (-32768 to 32767)"},
		// A real number that overflows a double would reach the engine as an
		// infinity.
		{"density overflows", "1 1e400 0\n", "line 1: number out of range"},
		{"area overflows", "1 2 0\n-1 -1e309 -1 2\n", "line 2: number out of range"},
		{"coefficient overflows", "1 2 0\n-1 2 -1 2\n\n0 0 0 0 0 1e999 1 1 0\n", "line 4: number out of range"},
		{"weight overflows", "1 2 0\n-1 2 -1 2\n0 0 0 0 0 0 -2e308 1 0\n", "line 3: number out of range"},
		{"density underflows to zero", "1 1e-400 0\n", "Density zero  --  no calculations"},
		{"group too large", "1 2 0\n-1 2 -1 2\n0 0 0 0 0 0 1 1 26\n", "line 3: group 26 out of range 0 to 25"},
		{"group negative", "1 2 0\n\n-1 2 -1 2\n0 0 0 0 0 0 1 1 -1\n", "line 4: group -1 out of range 0 to 25"},
	};
	// A fresh fixture per case, since an unread field keeps whatever the set already held.
	for (const auto &c : cases) {
		loaded l;
		EXPECT_EQ(l.read(c.text), c.message) << c.name;
	}
}

// If the area were read before the size test, this input would fail as "premature end" instead.
TEST(Reader, SizeZeroIsReportedBeforeTheAreaIsRead)
{
	loaded l;
	testing::internal::CaptureStdout();
	EXPECT_EQ(l.read("0 5 0\n", 1), "Size zero  --  no transformations");
	// The header is listed before it is tested.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Size 0, density 5, imm 0\n");
}

// The comment, the trailing words, the blank line and the "#0 ..." line are all skipped, so the
// second data line is maps[1]. ".25" and "2." read as numbers. The two colour lines fill
// colours[0] and [1] only.
TEST(Reader, ReadsAllFields)
{
	loaded l;
	ASSERT_EQ(l.read("# comment\n"
	                 "2 1.5e1 3 trailing words\n"
	                 "  \t \n"
	                 "-1.5 3 -.25 2.\n"
	                 "0.1 0.2 0.3 0.4 0.5 0.6 0.7 8 9\n"
	                 "#0 0 0 0 0 0 0 0 0\n"
	                 "-1 -2 -3 -4 -5 -6 -7 -8 25\n"
	                 "1 2 3\n"
	                 "3 2 1\n"),
	          "");
	const ifs_set &s = l.set;
	EXPECT_EQ(s.size, 2);
	EXPECT_EQ(s.density, 15.0);
	EXPECT_EQ(s.imm, 3);
	EXPECT_EQ(s.imm_file, 3);
	EXPECT_EQ(s.area[0], -1.5);
	EXPECT_EQ(s.area[1], 3.0);
	EXPECT_EQ(s.area[2], -0.25);
	EXPECT_EQ(s.area[3], 2.0);
	const ifs_map &m = l.maps[1];
	EXPECT_EQ(m.a, -1);
	EXPECT_EQ(m.f, -6);
	EXPECT_EQ(m.p, -7);
	EXPECT_EQ(m.colour, -8);
	EXPECT_EQ(m.group, 25);
	// p is the seventh field; colour and group follow as integers.
	EXPECT_EQ(l.maps[0].p, 0.7);
	EXPECT_EQ(l.colours[0].r, 1);
	EXPECT_EQ(l.colours[1].r, 3);
	EXPECT_EQ(l.colours[2].r, 0);
}

// A map line stops at the first token that is no number, and the fields after it keep their zero.
// For "8.5", colour reads 8 and the group then meets ".5", no integer, so group stays 0. A line
// starting with a blank is data, not a comment.
TEST(Reader, UnreadableValuesKeepTheFieldsValue)
{
	struct {
		const char *name, *map_line;
		double a, b;
		int colour, group;
	} cases[] = {
		{"short line", "0.5 0.25\n", 0.5, 0.25, 0, 0},
		{"stops at text", "0.5 x 0.25 0 0 0 1 3 2\n", 0.5, 0, 0, 0},
		{"nan is no number", "0.5 nan 0 0 0 0 1 3 2\n", 0.5, 0, 0, 0},
		{"infinity is no number", "-inf 1 0 0 0 0 1 3 2\n", 0, 0, 0, 0},
		{"hex is no number: the 0 is read, the x stops", "0x1p3 1 0 0 0 0 1 3 2\n", 0, 0, 0, 0},
		{"blank then hash is data", " #\n", 0, 0, 0, 0},
		{"integer after a fraction", "1 2 3 4 5 6 7 8.5 1\n", 1, 2, 8, 0},
	};
	for (const auto &c : cases) {
		loaded l;
		ASSERT_EQ(l.read(std::string("1 2 0\n-1 2 -1 2\n") + c.map_line), "") << c.name;
		EXPECT_EQ(l.maps[0].a, c.a) << c.name;
		EXPECT_EQ(l.maps[0].b, c.b) << c.name;
		EXPECT_EQ(l.maps[0].colour, c.colour) << c.name;
		EXPECT_EQ(l.maps[0].group, c.group) << c.name;
	}
}

TEST(Reader, HeaderWithoutImmIsColourMode)
{
	loaded l;
	ASSERT_EQ(l.read("1 2\n-1 2 -1 2\n0 0 0 0 0 0 1 1 0\n"), "");
	EXPECT_EQ(l.set.imm, 0);
}

// Header size 60 and area 0 1 0 1, then map i has a = i.
TEST(Reader, TooManyMapsWarnsAndStoresTheFirst50)
{
	std::string text = "60 1 0\n0 1 0 1\n";
	for (int i = 0; i < 60; i++)
		text += std::to_string(i) + " 0 0 0 0 0 1 1 0\n";
	text += "7 8 9\n";
	loaded l;
	testing::internal::CaptureStderr();
	ASSERT_EQ(l.read(text), "");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nWarning:Max number of transformations (50) exeeded: 60\n");
	EXPECT_EQ(l.set.size, 60);
	// size keeps the file's 60, while maps_in_use gives the 50 stored.
	EXPECT_EQ(maps_in_use(l.set), 50);
	EXPECT_EQ(l.maps[49].a, 49);
	// The surplus map lines are read and dropped, so the colours follow.
	EXPECT_EQ(l.colours[0].r, 7);
}

TEST(Reader, LongLinesAreReadIn199CharacterPieces)
{
	// A map line of 250 characters: the first 199 hold the map (and two
	// numbers too many, which are ignored); the other 51 are read as a line
	// of their own, here the first colour line.
	std::string map = "0.5 0.25 0 0 0 0 1 1 0";
	// Trace: the map is 22 characters, then 171 blanks, reaching 193, then "   1 2" fills the 199.
	// " 3 4 5" starts the next piece.
	map += std::string(199 - map.size() - 6, ' ') + "   1 2 3 4 5";
	// Blanks up to 250 characters, then the line feed, giving 251 in all.
	map += std::string(250 - map.size(), ' ') + "\n";
	ASSERT_EQ(map.size(), 251u);
	loaded l;
	ASSERT_EQ(l.read("1 2 0\n-1 2 -1 2\n" + map), "");
	EXPECT_EQ(l.maps[0].b, 0.25);
	EXPECT_EQ(l.colours[0].r, 3);
	EXPECT_EQ(l.colours[0].g, 4);
	EXPECT_EQ(l.colours[0].b, 5);

	// A long comment is skipped for its first 199 characters only.
	std::string comment = "#" + std::string(198, 'x') + "2 3 4\n";
	loaded m;
	ASSERT_EQ(m.read(std::string(one_map) + comment), "");
	EXPECT_EQ(m.colours[0].r, 2);
}

// A line holds 199 characters: a map line of exactly 199 is read whole, and
// its line feed, alone, is a blank line; of 200, the last character is read
// as a line of its own, here the first colour line.
TEST(Reader, LinesOf199And200Characters)
{
	struct {
		size_t length;
		const char *last;  // the line's last character, after the blanks
		ifs_colour first, second;
	} cases[] = {
		{199, "0", {7, 8, 9}, {0, 0, 0}},
		{200, "6", {6, 0, 0}, {7, 8, 9}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.length);
		std::string map = "0.5 0.25 0 0 0 0 1 1 0";
		// The map's 22 characters, blanks, then `last` as character number `length`. For 199, '0'
		// is a tenth token and is ignored.
		map.append(c.length - map.size() - 1, ' ').append(c.last).append("\n");
		ASSERT_EQ(map.size(), c.length + 1);
		loaded l;
		ASSERT_EQ(l.read(std::string("1 2 0\n-1 2 -1 2\n").append(map).append("7 8 9\n")), "");
		EXPECT_EQ(l.maps[0].b, 0.25);
		// Extra tokens past the ninth leave the group untouched.
		EXPECT_EQ(l.maps[0].group, 0);
		const ifs_colour got[] = {l.colours[0], l.colours[1]};
		for (int i = 0; i < 2; i++) {
			const ifs_colour &want = i ? c.second : c.first;
			EXPECT_EQ(got[i].r, want.r) << i;
			EXPECT_EQ(got[i].g, want.g) << i;
			EXPECT_EQ(got[i].b, want.b) << i;
		}
	}
}

// A Ctrl-Z ends the file, in the middle of a number too: what stands before
// it is read, and nothing after.
TEST(Reader, CtrlZInTheMiddleOfANumber)
{
	loaded header;
	// Input ends after the density, before the area line, hence the error.
	EXPECT_EQ(header.read("1 2\x1a"
	                      "5 0\n-1 2 -1 2\n0.5 0 0 0.5 0 0 1 1 0\n"),
	          "premature end of input file");

	loaded map;
	// d reads "0." as 0 and input ends there. p keeps 0, and a short last map line is no error.
	ASSERT_EQ(map.read("1 2 0\n-1 2 -1 2\n0.5 0 0 0.\x1a"
	                   "75 1 1 1 1 1 0\n"),
	          "");
	EXPECT_EQ(map.maps[0].a, 0.5);
	EXPECT_EQ(map.maps[0].d, 0.0);
	EXPECT_EQ(map.maps[0].p, 0.0);

	loaded colour;
	// r reads 12 before the end. g and every later colour stay 0.
	ASSERT_EQ(colour.read(std::string(one_map) + "12\x1a"
	                                             "34 5 6\n7 8 9\n"),
	          "");
	EXPECT_EQ(colour.colours[0].r, 12);
	EXPECT_EQ(colour.colours[0].g, 0);
	EXPECT_EQ(colour.colours[1].r, 0);
}

TEST(Reader, ColourLines)
{
	std::string text = one_map;
	for (int i = 0; i < 17; i++)
		text += "#\n" + std::to_string(i + 1) + " 1 1\r\n";
	loaded l;
	ASSERT_EQ(l.read(text), "");
	EXPECT_EQ(l.colours[0].r, 1);
	EXPECT_EQ(l.colours[15].r, 16);

	loaded three;
	ASSERT_EQ(three.read(std::string(one_map) + "1 2 3\n4 5 6\n7 8 9\n"), "");
	EXPECT_EQ(three.colours[2].b, 9);
	EXPECT_EQ(three.colours[3].r, 0);
}

TEST(Reader, TraceListing)
{
	loaded l;
	testing::internal::CaptureStdout();
	// With trace 1 each map prints its first seven fields in %f form, without colour or group. The
	// colour table prints all 16 entries, four per line.
	ASSERT_EQ(l.read("3 2.5 1\n-1 2 -1 2\n"
	                 "0.5 0 0 0.5 0 0 1 1 0\n"
	                 "0.5 0 0 0.5 0.5 0 2 1 0\n"
	                 "0.5 0 0 0.5 0 0.5 3 1 0\n"
	                 "1 2 3\n",
	                 1),
	          "");
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Size 3, density 2.5, imm 1\n"
	          "area -1.000000 2.000000 -1.000000 2.000000\n"
	          "0.500000 0.000000 0.000000 0.500000 0.000000 0.000000 1.000000\n"
	          "0.500000 0.000000 0.000000 0.500000 0.500000 0.000000 2.000000\n"
	          "0.500000 0.000000 0.000000 0.500000 0.000000 0.500000 3.000000\n"
	          "index  r g b\n"
	          " 0: 1 2 3; 1: 0 0 0; 2: 0 0 0; 3: 0 0 0;\n"
	          " 4: 0 0 0; 5: 0 0 0; 6: 0 0 0; 7: 0 0 0;\n"
	          " 8: 0 0 0; 9: 0 0 0; 10: 0 0 0; 11: 0 0 0;\n"
	          " 12: 0 0 0; 13: 0 0 0; 14: 0 0 0; 15: 0 0 0;\n"
	          "\n");
}

}  // namespace
}  // namespace fern
