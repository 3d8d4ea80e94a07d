/*
 * Tests the 128-byte velt header block. velt_make_header writes "name width height\n" padded with
 * zero bytes: blanks in the name become '_', an empty name becomes "no_file", and the name is cut
 * to 99 characters. velt_parse_header reads name, width and height back. It fills the header even
 * on failure and returns true only when both numbers lie in 1 to 32767.
 */
#include "formats/velt.h"

#include <gtest/gtest.h>

#include <string>

namespace fern {
namespace {

// Copies at most one block of bytes; the rest stays zero, and longer input is cut off.
velt_block block_of(const std::string &bytes)
{
	velt_block b{};
	std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
	return b;
}

TEST(VeltHeader, Make)
{
	struct {
		std::string name;
		int x, y;
		std::string text;
	} cases[] = {
		{"", 20, 3, "no_file 20 3\n"},
		{"dir/pic.velt", 32767, 1, "dir/pic.velt 32767 1\n"},
		{"a b\tc\nd", 5, 6, "a_b_c_d 5 6\n"},
		{std::string(120, 'z'), 32767, 32767, std::string(99, 'z') + " 32767 32767\n"},
		{std::string(99, 'z'), 1, 1, std::string(99, 'z') + " 1 1\n"},
		{std::string(100, 'z'), 1, 1, std::string(99, 'z') + " 1 1\n"},
	};
	for (const auto &c : cases) {
		const velt_block b = velt_make_header(c.name, c.x, c.y);
		std::string want = c.text;
		// The expected text padded with zeros to the full 128-byte block.
		want.resize(128, '\0');
		EXPECT_EQ(std::string(b.begin(), b.end()), want) << c.name;
	}
}

TEST(VeltHeader, Parse)
{
	struct {
		const char *what;
		std::string bytes;
		bool ok;
		std::string name;
		int x, y;
	} cases[] = {
		{"as written", "no_file 20 3\n", true, "no_file", 20, 3},
		{"tabs and line feeds", "\n\tpic\t20\n\n3", true, "pic", 20, 3},
		{"garbage after the numbers", "pic 20 3\nxyz\xff\xfe", true, "pic", 20, 3},
		{"zero width", "pic 0 5\n", false, "pic", 0, 5},
		{"negative height", "pic 5 -5\n", false, "pic", 5, -5},
		{"only a name", "pic\n", false, "pic", 0, 0},
		{"one number", "pic 5\n", false, "pic", 5, 0},
		{"all zero", std::string(128, '\0'), false, "", 0, 0},
		{"garbage", std::string(128, '\xa5'), false, std::string(99, '\xa5'), 0, 0},
		{"largest", "pic 32767 32767\n", true, "pic", 32767, 32767},
		{"too wide", "pic 32768 1\n", false, "pic", 32768, 1},
		{"width -1", "pic -1 5\n", false, "pic", -1, 5},
		{"beyond an int", "pic 99999999999 1\n", false, "pic", 2147483647, 1},
		{"name of 99", std::string(99, 'n') + " 7 8\n", true, std::string(99, 'n'), 7, 8},
		{"name of 100", std::string(100, 'n') + " 7 8\n", true, std::string(99, 'n'), 7, 8},
		{"huge", "pic 1 99999999999999999999\n", false, "pic", 1, 2147483647},
		{"long name is cut", std::string(110, 'n') + " 7 8\n", true, std::string(99, 'n'), 7, 8},
		{"no zero byte", std::string(124, 'n') + " 7 8", true, std::string(99, 'n'), 7, 8},
		{"numbers cut by the block end", std::string(125, 'n') + " 7 8", false, std::string(99, 'n'), 7, 0},
	};
	for (const auto &c : cases) {
		velt_header h;
		// "beyond an int" reads as 2147483647 and fails. "no zero byte" is 124 + 4 = 128 bytes and
		// still parses. In the last case the "8" is the 129th byte, so y stays 0.
		EXPECT_EQ(velt_parse_header(block_of(c.bytes), h), c.ok) << c.what;
		EXPECT_EQ(h.name, c.name) << c.what;
		EXPECT_EQ(h.x, c.x) << c.what;
		EXPECT_EQ(h.y, c.y) << c.what;
	}
}

TEST(VeltHeader, RoundTrip)
{
	velt_header h;
	ASSERT_TRUE(velt_parse_header(velt_make_header("my picture", 640, 350), h));
	// The blank became '_', so the name does not come back as it went in.
	EXPECT_EQ(h.name, "my_picture");
	EXPECT_EQ(h.x, 640);
	EXPECT_EQ(h.y, 350);
}

}  // namespace
}  // namespace fern
