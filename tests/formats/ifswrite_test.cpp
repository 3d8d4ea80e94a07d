// The data file writer: what it writes comes back through the reader bit
// for bit, in numbers no longer than they need be, with the comments kept;
// and a write that fails says so.
#include "formats/ifswrite.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/report.h"
#include "formats/ifsread.h"

namespace fern {
namespace {

// A set over arrays of its own, as the programs make it.
struct store {
	std::array<ifs_map, 50> maps{};
	std::array<ifs_colour, 16> colours{};
	// set points into maps and colours of this same object, so a copied store's set would still
	// point at the first store's arrays. Stores are used in place or behind a unique_ptr.
	ifs_set set{maps.data(), 0, 50, 0.0, 0.0, {}, colours.data(), 16, 15, 0, 0, 25};
};

// What ifswrite wrote, and whether it said it succeeded.
struct written {
	std::string text;
	bool ok;
};

// open_memstream gives the final buffer and size only after fclose, so the text is taken after the
// close, and the buffer is freed here.
written write(const ifs_set &set, const char *comment, const std::vector<std::string> &kept = {})
{
	char *buf = nullptr;
	size_t size = 0;
	std::FILE *f = open_memstream(&buf, &size);
	written w;
	w.ok = ifswrite(f, set, comment, kept);
	EXPECT_EQ(std::fclose(f), 0);
	w.text.assign(buf, size);
	std::free(buf);
	return w;
}

// Reads text through ifsread into a fresh store.
std::unique_ptr<store> read_back(std::string text, std::vector<std::string> *comments = nullptr)
{
	auto s = std::make_unique<store>();
	text_file f(fmemopen(text.data(), text.size(), "r"));
	ifsread(f, s->set, 0, comments);
	return s;
}

// Compares bit patterns, so -0.0 differs from 0.0, which == would call equal.
bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

void expect_same_set(const ifs_set &got, const ifs_set &want)
{
	// The read set should have as many maps as the written one uses, which can be fewer than
	// want.size claims.
	EXPECT_EQ(got.size, maps_in_use(want));
	EXPECT_TRUE(same(got.density, want.density)) << got.density << " " << want.density;
	EXPECT_EQ(got.imm, want.imm);
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(same(got.area[i], want.area[i]))
			<< "area " << i << ": " << got.area[i] << " " << want.area[i];
	for (int i = 0; i < maps_in_use(want); i++) {
		const ifs_map &g = got.maps[i], &w = want.maps[i];
		const double gv[] = {g.a, g.b, g.c, g.d, g.e, g.f, g.p}, wv[] = {w.a, w.b, w.c, w.d, w.e, w.f, w.p};
		for (int k = 0; k < 7; k++)
			EXPECT_TRUE(same(gv[k], wv[k]))
				<< "map " << i << " field " << k << ": " << gv[k] << " " << wv[k];
		EXPECT_EQ(g.colour, w.colour) << "map " << i;
		EXPECT_EQ(g.group, w.group) << "map " << i;
	}
	// Every colour entry is compared, so entries the writer leaves out must read back as zero.
	for (int i = 0; i < want.n_colours; i++) {
		EXPECT_EQ(got.colours[i].r, want.colours[i].r) << "colour " << i;
		EXPECT_EQ(got.colours[i].g, want.colours[i].g) << "colour " << i;
		EXPECT_EQ(got.colours[i].b, want.colours[i].b) << "colour " << i;
	}
}

// Each value needs all 17 significant digits, or keeps a sign or magnitude that is easy to lose:
// 0.1 + 0.2 prints as 0.30000000000000004, -0.0 keeps its sign, and denorm_min sits below the
// normal range.
TEST(Ifswrite, sets_read_back_bit_for_bit)
{
	// Doubles that a shorter format, or a careless reader, gets wrong.
	const double tenth = 0.1, third = 1.0 / 3, sum = 0.1 + 0.2;
	const double above_one = std::nextafter(1.0, 2.0), below_half = std::nextafter(0.5, 0.0);
	const double smallest = std::numeric_limits<double>::denorm_min();
	const struct {
		const char *what;
		double density;
		int16_t imm, size;
		std::array<double, 4> area;
		std::vector<std::array<double, 7>> maps;
	} cases[] = {
		{"negative zeros",
	         4,
	         0,
	         2,
	         {-0.0, 2, -0.0, 2},
	         {{-0.0, 0.0, -0.0, 0.5, -0.0, 0.0, 1}, {0.5, -0.0, 0, -0.5, 0, -0.0, 0}}},
		{"tiny and huge",
	         1e-300,
	         3,
	         1,
	         {-1e300, DBL_MAX, DBL_MIN, 1e-300},
	         {{smallest, -smallest, DBL_MIN, -DBL_MAX, 1e-300, -1e300, 5e-324}}},
		{"tenths and thirds",
	         tenth,
	         -2,
	         3,
	         {-tenth, 0.2, 0.3, third},
	         {{tenth, 0.2, 0.3, 0.7, 0.9, 1.1, tenth},
	          {third, 2 * third, -third, 0.6, 1e-1, 1e-7, third},
	          {0.01, 0.001, 1e-5, 0.15, 0.45, 0.95, 0.05}}},
		{"seventeen digits",
	         sum,
	         1,
	         2,
	         {above_one, below_half, -above_one, 1e17 + 8},
	         {{sum, above_one, below_half, std::numbers::pi, std::numbers::e, std::sqrt(2.0), 0.30000000000000004},
	          {123456789.12345679, -9007199254740991.0, 2.5e-17, 0.1 * 3, 1.0 - DBL_EPSILON, 4503599627370497.0,
	           1}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		store s;
		s.set.density = c.density;
		s.set.imm = c.imm;
		s.set.size = c.size;
		std::copy(c.area.begin(), c.area.end(), s.set.area);
		for (size_t i = 0; i < c.maps.size(); i++) {
			const auto &m = c.maps[i];
			// The last two fields get i - 1 and 25 - i, so the first map holds a negative value
			// there and every map holds a different pair.
			s.maps[i] = {m[0],
			             m[1],
			             m[2],
			             m[3],
			             m[4],
			             m[5],
			             m[6],
			             static_cast<int16_t>(i - 1),
			             static_cast<int16_t>(25 - i)};
		}
		// Entries differ in sign and reach 15 * 2047 = 30705, before entry 15 is set to the int16
		// extremes 32767 and -32768.
		for (int i = 0; i < 16; i++)
			s.colours[i] = {static_cast<int16_t>(i % 4), static_cast<int16_t>(-i),
			                static_cast<int16_t>(i * 2047)};
		s.colours[15] = {32767, -32768, 0};
		const written w = write(s.set, c.what);
		ASSERT_TRUE(w.ok);
		expect_same_set(read_back(w.text)->set, s.set);
	}
}

TEST(Ifswrite, a_full_set_keeps_every_map_and_a_set_that_says_more_keeps_what_exists)
{
	store s;
	s.set.density = 4;
	s.set.area[1] = s.set.area[3] = 2;
	// Every field differs from map to map, so a map that is dropped or written in the wrong order
	// fails the comparison.
	for (int i = 0; i < 50; i++)
		s.maps[i] = {i / 7.0,
		             -i / 9.0,
		             i * 0.1,
		             1.0 / (i + 1),
		             i * 1e-3,
		             -i * 1e3,
		             i + 0.5,
		             static_cast<int16_t>(i % 16),
		             static_cast<int16_t>(i % 26)};
	// Size 60 claims ten maps more than the arrays hold; the reader must return the maps that
	// exist, as expect_same_set counts them.
	for (int16_t size : {50, 60}) {
		SCOPED_TRACE(size);
		s.set.size = size;
		const written w = write(s.set, "fifty maps");
		ASSERT_TRUE(w.ok);
		expect_same_set(read_back(w.text)->set, s.set);
	}
}

// A set of two maps (a third not in use) and colours up to entry 3.
std::unique_ptr<store> two_maps()
{
	auto s = std::make_unique<store>();
	s->set.size = 2;
	s->set.density = 4;
	s->set.imm = 0;
	const double area[] = {-1, 2, -1, 2};
	std::copy(area, area + 4, s->set.area);
	s->maps[0] = {0.5, 0, 0, 0.5, -0.5, 0, 0.25, 1, 0};
	s->maps[1] = {0.1, -0.25, 1.0 / 3, 0.4, 0.5, -0.0, 0.75, 2, 0};
	// These nines must not appear in the output, because size 2 leaves this map out of use.
	s->maps[2] = {9, 9, 9, 9, 9, 9, 9, 9, 9};  // not in use
	s->colours[1] = {3, 2, 1};
	s->colours[3] = {1, 0, 2};
	return s;
}

TEST(Ifswrite, writes_kept_comments_the_comment_the_maps_in_use_and_the_colours_that_are_not_zero)
{
	const auto s = two_maps();
	const std::vector<std::string> kept = {"# a fern", "#", "#\tindented, with a tab"};
	const written w = write(s->set, "two maps", kept);
	// Colour lines run up to the last entry that is not zero (entry 3), so the zero entries 0 and
	// 2 are written and entries 4 to 15 are not.
	ASSERT_TRUE(w.ok);
	// Each number in its shortest exact form.
	EXPECT_EQ(w.text, "# a fern\n#\n#\tindented, with a tab\n"
	                  "# two maps\n"
	                  "2 4 0\n"
	                  "-1 2 -1 2\n"
	                  "0.5 0 0 0.5 -0.5 0 0.25 1 0\n"
	                  "0.1 -0.25 0.3333333333333333 0.4 0.5 -0 0.75 2 0\n"
	                  "0 0 0\n3 2 1\n0 0 0\n1 0 2\n");
	std::vector<std::string> comments;
	expect_same_set(read_back(w.text, &comments)->set, s->set);
	EXPECT_EQ(comments, (std::vector<std::string>{"# a fern", "#", "#\tindented, with a tab", "# two maps"}));

	// Without a colour that is not zero, no colour lines at all.
	std::fill(s->colours.begin(), s->colours.end(), ifs_colour{});
	// An empty comment still gives one comment line, so only the end of the text is checked.
	const written bare = write(s->set, "");
	EXPECT_TRUE(bare.text.ends_with("\n0.1 -0.25 0.3333333333333333 0.4 0.5 -0 0.75 2 0\n")) << bare.text;
	expect_same_set(read_back(bare.text)->set, s->set);
}

// The old form has 17-digit numbers and all 16 colour lines; both files must read to the same set,
// bit for bit.
TEST(Ifswrite, a_file_of_the_first_writer_reads_to_the_same_set_as_the_new_one)
{
	// 17 digits, and all 16 colour lines, as fernview wrote them before.
	const std::string old = "# two maps\n"
				"2 4 0\n"
				"-1 2 -1 2\n"
				"0.5 0 0 0.5 -0.5 0 0.25 1 0\n"
				"0.10000000000000001 -0.25 0.33333333333333331 0.40000000000000002 0.5 -0 0.75 2 0\n"
				"0 0 0\n3 2 1\n0 0 0\n1 0 2\n"
				"0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n";
	const auto s = two_maps();
	const written w = write(s->set, "two maps");
	ASSERT_TRUE(w.ok);
	expect_same_set(read_back(old)->set, s->set);
	expect_same_set(read_back(w.text)->set, read_back(old)->set);
}

TEST(Ifswrite, no_comment_holds_a_byte_that_would_end_or_change_the_file)
{
	// A Ctrl-Z ends a data file for the reader, a carriage return is
	// dropped, a line feed starts a line that must be a comment too, and a
	// line longer than the reader takes goes on as a line of its own.
	const std::string hostile = std::string("end\x1aof\rfile\nsplit") + '\0' + "zero" + std::string(400, 'y');
	// 198 k's after the # make 199 bytes, 200 with the newline, one too many for the reader. The
	// other cases bring Ctrl-Z, CR, LF and NUL in the comment, in a kept line, and in a kept line
	// that lacks its #.
	const struct {
		const char *what;
		std::string comment;
		std::vector<std::string> kept;
	} cases[] = {
		{"in the comment", hostile, {}},
		{"in a kept line", "", {"#" + hostile}},
		{"in a kept line without its #", "", {hostile}},
		{"a kept line of 199 bytes", "", {"#" + std::string(198, 'k')}},
	};
	const auto s = two_maps();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const written w = write(s->set, c.comment.c_str(), c.kept);
		ASSERT_TRUE(w.ok);
		// The three-byte length lets the NUL be one of the bytes searched for.
		EXPECT_EQ(w.text.find_first_of(std::string("\x1a\r\0", 3)), std::string::npos);
		// Every line before the first "2 4 0" header must start with # and, newline included, stay
		// under 200 bytes.
		size_t at = 0, header = w.text.find("\n2 4 0\n") + 1;
		for (int line = 1; at < header; line++) {
			const size_t nl = w.text.find('\n', at);
			EXPECT_EQ(w.text[at], '#') << "line " << line;
			EXPECT_LT(nl - at + 1, 200u) << "line " << line;
			at = nl + 1;
		}
		expect_same_set(read_back(w.text)->set, s->set);
	}
}

TEST(Ifswrite, a_long_or_many_line_comment_stays_in_comment_lines)
{
	// The reader takes lines of up to 199 bytes; the rest of a longer one
	// would be read as the header.
	const std::string long_line(450, '7'), lines = "first\nsecond\n\n" + std::string(300, 'x') + "\nlast\n";
	const struct {
		std::string comment;
		int comment_lines;
	} cases[] = {{"", 1}, {long_line, 3}, {lines, 6}};
	store s;
	s.set.size = 1;
	s.set.density = 2;
	s.set.area[1] = s.set.area[3] = 1;
	s.maps[0] = {0.5, 0, 0, 0.5, 0, 0, 1, 1, 0};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.comment);
		const written w = write(s.set, c.comment.c_str());
		ASSERT_TRUE(w.ok);
		size_t at = 0;
		for (int i = 0; i < c.comment_lines; i++) {
			const size_t nl = w.text.find('\n', at);
			ASSERT_NE(nl, std::string::npos);
			EXPECT_EQ(w.text.substr(at, 2), "# ") << "line " << i + 1;
			EXPECT_LT(nl - at + 1, 200u) << "line " << i + 1;
			at = nl + 1;
		}
		// The header line of size, density and imm must come right after the comment lines.
		EXPECT_EQ(w.text.substr(at, 6), "1 2 0\n");
		expect_same_set(read_back(w.text)->set, s.set);
	}
}

// /dev/full fails each write with ENOSPC, and a stream opened for reading fails with EBADF. errno
// is cleared first, so an earlier value cannot pass for the reason.
TEST(Ifswrite, a_write_that_fails_is_reported_with_its_reason)
{
	const struct {
		const char *what, *path, *mode;
		int err;
	} cases[] = {
		{"a full disk", "/dev/full", "w", ENOSPC},
		{"a stream open for reading", "/dev/null", "r", EBADF},
	};
	store s;
	s.set.size = 1;
	s.set.density = 2;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::FILE *f = std::fopen(c.path, c.mode);
		ASSERT_NE(f, nullptr);
		errno = 0;
		EXPECT_FALSE(ifswrite(f, s.set, "lost"));
		EXPECT_EQ(errno, c.err);
		std::fclose(f);
	}
}

}  // namespace
}  // namespace fern
