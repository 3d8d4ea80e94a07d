// velttopbm and pbmtovelt against the real netpbm tools: what velttopbm
// writes, netpbm reads as the same picture (and turns into a PNG that
// holds it); what netpbm writes, pbmtovelt turns into the same picture,
// which veltdot and veltpost then print.  Plain and raw, at the widths
// where the padding of a row changes, and the widest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/velt.h"
#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

// A picture as netpbm's plain format spells it: the digits 0 and 1, one a
// pixel, row after row, with the header and all white space dropped.
std::string digits_of_plain(const std::string &plain)
{
	size_t at = 0;
	for (int field = 0; field < 3; field++) {  // P1, width, height
		at = plain.find_first_not_of(" \t\r\n", at);
		at = plain.find_first_of(" \t\r\n", at);
	}
	std::string d;
	for (size_t i = at; i < plain.size(); i++)
		if (plain[i] == '0' || plain[i] == '1')
			d += plain[i];
	return d;
}

// The same spelling for the rows of a VELT file.
std::string digits_of_velt(const std::string &file, int x, int y)
{
	const int xbytes = velt_xbytes(x);
	std::string d;
	for (int r = 0; r < y; r++)
		for (int c = 0; c < x; c++)
			d += file[velt_header_size + r * xbytes + c / 8] & (0x80 >> (c % 8)) ? '1' : '0';
	return d;
}

// Pseudo-random rows; the bits beyond the width set as well, which no
// reader may show.
std::string noise_velt(int x, int y)
{
	std::string rows(static_cast<size_t>(velt_xbytes(x)) * y, '\0');
	uint32_t seed = 12345;
	for (char &b : rows)
		b = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
	const velt_block header = velt_make_header("noise", x, y);
	return std::string(header.begin(), header.end()) + rows;
}

velt_block block_of(const std::string &file)
{
	velt_block b{};
	std::copy_n(file.begin(), std::min(file.size(), b.size()), b.begin());
	return b;
}

const int widths[] = {1, 7, 8, 9, 32767};

TEST(Netpbm, ReadsWhatVelttopbmWrites)
{
	for (const int x : widths) {
		const int y = x > 100 ? 3 : 11;
		for (const bool plain : {false, true}) {
			SCOPED_TRACE(std::to_string(x) + (plain ? " plain" : " raw"));
			scratch s;
			const std::string velt = noise_velt(x, y);
			write_file(s / "pic.velt", velt);
			std::vector<std::string> args{"-o", s / "pic.pbm", s / "pic.velt"};
			if (plain)
				args.insert(args.begin(), "-p");
			run_result r = run(VELTTOPBM, args);
			ASSERT_EQ(r.status, 0) << r.err;

			r = run(tool("pnmfile"), {}, s / "pic.pbm");
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(r.out, "stdin:\tPBM " + std::string(plain ? "plain" : "raw") + ", " +
			                         std::to_string(x) + " by " + std::to_string(y) + "\n");

			const std::string want = digits_of_velt(velt, x, y);
			r = run(tool("pamtopnm"), {"-plain"}, s / "pic.pbm");
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(digits_of_plain(r.out), want);

			// Through a PNG and back.
			r = run(tool("pamtopng"), {}, s / "pic.pbm");
			ASSERT_EQ(r.status, 0) << r.err;
			ASSERT_EQ(r.out.substr(1, 3), "PNG");
			write_file(s / "pic.png", r.out);
			r = run(tool("pngtopam"), {}, s / "pic.png");
			write_file(s / "back.pbm", r.out);
			r = run(tool("pamtopnm"), {"-plain"}, s / "back.pbm");
			EXPECT_EQ(digits_of_plain(r.out), want);
		}
	}
}

TEST(Netpbm, PbmtoveltReadsWhatNetpbmWrites)
{
	struct source {
		std::string what, tool;
		std::vector<std::string> args;
	};
	std::vector<source> sources;
	for (const int x : widths)
		for (const char *pattern : {"-gray", "-black"})
			sources.push_back(
				{std::to_string(x) + " " + pattern, "pbmmake", {pattern, std::to_string(x), "5"}});
	sources.push_back({"text", "pbmtext", {"-builtin", "fixed", "fern suite"}});
	for (const source &src : sources) {
		for (const bool plain : {false, true}) {
			SCOPED_TRACE(src.what + (plain ? " plain" : " raw"));
			scratch s;
			std::vector<std::string> args = src.args;
			if (plain)
				args.insert(args.begin(), "-plain");
			run_result r = run(tool(src.tool), args);
			ASSERT_EQ(r.status, 0) << r.err;
			ASSERT_EQ(r.out.substr(0, 2), plain ? "P1" : "P4");
			write_file(s / "pic.pbm", r.out);
			const std::string want = digits_of_plain(run(tool("pamtopnm"), {"-plain"}, s / "pic.pbm").out);
			ASSERT_NE(want.find('1'), std::string::npos) << "a blank picture proves little";

			r = run(PBMTOVELT, {"-o", "pic.velt", "pic.pbm"}, "/dev/null", s.dir);
			ASSERT_EQ(r.status, 0) << r.err;
			const std::string velt = read_file(s / "pic.velt");
			velt_header h;
			ASSERT_TRUE(velt_parse_header(block_of(velt), h));
			EXPECT_EQ(h.name, "pic.velt");
			ASSERT_EQ(velt.size(), velt_header_size + static_cast<size_t>(velt_xbytes(h.x)) * h.y);
			EXPECT_EQ(digits_of_velt(velt, h.x, h.y), want);
			for (int row = 0; row < h.y && h.x % 8; row++)
				EXPECT_EQ(velt[velt_header_size + (row + 1) * velt_xbytes(h.x) - 1] &
				                  (0xff >> (h.x % 8)),
				          0)
					<< "spare bits of row " << row;

			r = run(VELTDOT, {"-o", "pic.dot", "pic.velt"}, "/dev/null", s.dir);
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(read_file(s / "pic.dot").substr(0, 5), "\x1b"
			                                                 "A\x08\x1b"
			                                                 "2");
			r = run(VELTPOST, {"-o", "pic.ps", "pic.velt"}, "/dev/null", s.dir);
			EXPECT_EQ(r.status, 0) << r.err;
			const std::string ps = read_file(s / "pic.ps");
			EXPECT_NE(ps.find(std::to_string(8 * velt_xbytes(h.x)) + " " + std::to_string(h.y) + " 1 "),
			          std::string::npos);
			EXPECT_EQ(ps.substr(ps.size() - 10), "showpage\r\n");
		}
	}
}

}  // namespace
}  // namespace fern::test
