/*
 * Tests of pixel_matrix, a bitmap of one bit per pixel, and its helpers. plot_pixel and read_pixel
 * work on one matrix, plot_pixel_marked also prints a mark every so many plots, and
 * write_pixel_matrix writes a 128-byte header followed by the rows.
 */
#include "render/pixel_matrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/run.h"

namespace fern {
namespace {

TEST(PixelMatrix, RowsAreWholeBytesMostSignificantBitLeftmost)
{
	struct {
		int x, xbytes;
	} widths[] = {{8, 1}, {9, 2}, {10, 2}, {16, 2}, {17, 3}, {20, 3}};
	// Rows round up to whole bytes: 9 pixels need 2 bytes and 17 need 3.
	for (const auto &w : widths) {
		pixel_matrix m(w.x, 3);
		EXPECT_EQ(m.xbytes, w.xbytes) << w.x;
		EXPECT_EQ(m.bytes.size(), static_cast<size_t>(w.xbytes * 3)) << w.x;
	}

	pixel_matrix m(20, 3);
	plot_pixel plot(m);
	read_pixel read(m);
	plot(0, 1, 1);
	plot(9, 2, 7);
	plot(18, 2, -1);
	// With 3 bytes a row, (0,1) is byte 3 bit 0x80, (9,2) is byte 6+1 bit 0x80>>1 = 0x40, and
	// (18,2) is byte 8 bit 0x20. Any nonzero colour, -1 included, sets the bit.
	const std::vector<uint8_t> want = {0, 0, 0, 0x80, 0, 0, 0, 0x40, 0x20};
	EXPECT_EQ(m.bytes, want);
	EXPECT_EQ(read(9, 2), 1);
	EXPECT_EQ(read(10, 2), 0);

	// Colour 0 clears, whoever set the pixel.
	plot(9, 2, 0);
	// Clearing a bit that is already clear leaves the rest of byte 7 as it was.
	plot(8, 2, 0);
	EXPECT_EQ(m.bytes[7], 0);
	EXPECT_EQ(read(9, 2), 0);
}

TEST(PixelMatrix, MarksEveryPlotsPerMarkPoints)
{
	struct {
		int64_t per_mark, plots;
		std::string marks;
	} cases[] = {{3, 10, "***"}, {0, 4, "****"}, {1, 2, "**"}};
	for (const auto &c : cases) {
		pixel_matrix m(8, 1);
		plot_pixel_marked plot(m, c.per_mark);
		testing::internal::CaptureStderr();
		for (int i = 0; i < c.plots; i++)
			plot(0, 0, 1);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.marks) << c.per_mark;
	}
}

TEST(PixelMatrix, WritesHeaderAndRows)
{
	pixel_matrix m(20, 3);
	plot_pixel plot(m);
	plot(19, 0, 1);
	const std::string path = test::temp_dir() + "/p.velt";
	std::FILE *f = std::fopen(path.c_str(), "wb");
	ASSERT_EQ(write_pixel_matrix(f, m, ""), 1);
	std::fclose(f);
	std::string want = "no_file 20 3\n";
	want.resize(128, '\0');
	// Pixel (19,0) is byte 2 of row 0, bit 0x80>>3 = 0x10, and three rows of 3 bytes follow the
	// header.
	want += std::string("\0\0\x10\0\0\0\0\0\0", 9);
	EXPECT_EQ(test::read_file(path), want);
}

TEST(PixelMatrix, ShortWriteFails)
{
	pixel_matrix m(64, 64);
	// Every write to /dev/full fails, so write_pixel_matrix reports 0 rather than 1.
	std::FILE *full = std::fopen("/dev/full", "wb");
	ASSERT_NE(full, nullptr);
	EXPECT_EQ(write_pixel_matrix(full, m, "x"), 0);
	std::fclose(full);
}

}  // namespace
}  // namespace fern
