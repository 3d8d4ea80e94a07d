/*
 * Tests the one-bit pixel_matrix: each row takes xbytes = ceil(x / 8) bytes, the leftmost pixel in
 * the top bit. plot_pixel sets a bit for any nonzero colour and clears it for 0, and read_pixel
 * returns it. layers_that_fit chooses how many per-worker copies fit in memory; merge_layer ORs a
 * copy in and empties it. write_pixel_matrix writes a velt header and then the rows, returning 1
 * or 0.
 */
#include "picture/layers.h"
#include "picture/pixel_matrix.h"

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
	// Rows are 3 bytes. (0,1) gives byte 3, bit 0x80. (9,2) gives byte 6 + 1 = 7, bit 0x80 >> 1 =
	// 0x40. (18,2) gives byte 8, bit 0x20, since -1 is nonzero.
	const std::vector<uint8_t> want = {0, 0, 0, 0x80, 0, 0, 0, 0x40, 0x20};
	EXPECT_EQ(m.bytes, want);
	EXPECT_EQ(read(9, 2), 1);
	EXPECT_EQ(read(10, 2), 0);

	// Colour 0 clears, whoever set the pixel.
	plot(9, 2, 0);
	plot(8, 2, 0);
	EXPECT_EQ(m.bytes[7], 0);
	EXPECT_EQ(read(9, 2), 0);
}

TEST(PixelMatrix, LayersOnlyAsMemoryAllows)
{
	// Two 128 MiB layers would need 256 + 4 = 260 MiB, so 259 MiB holds only one.
	constexpr size_t mib = size_t{1} << 20;
	struct {
		int wanted;
		size_t bytes, available;
		int want;
	} cases[] = {
		{8, 128 * mib, 1000 * mib, 7},  // 7 x 128 MiB + 4 MiB spare
		{8, 128 * mib, 4 * mib + 255 * mib, 1},
		{8, 128 * mib, 100 * mib, 0},  // not even one: the run stays serial
		{2, 128 * 1024, SIZE_MAX, 2},  // as many as asked
		{3, 0, 5 * mib, 3},
	};
	for (const auto &c : cases)
		EXPECT_EQ(layers_that_fit(c.wanted, c.bytes, c.available), c.want) << c.bytes << " " << c.available;

	// The layers go into the picture with OR and come back empty.
	pixel_matrix picture(16, 2), layer(16, 2);
	picture.bytes = {0x81, 0, 0, 0x0f};
	layer.bytes = {0x18, 0, 0xf0, 0x0f};
	merge_layer(picture, layer);
	// 0x81 | 0x18 = 0x99, and the other bytes OR alike.
	EXPECT_EQ(picture.bytes, (std::vector<uint8_t>{0x99, 0, 0xf0, 0x0f}));
	EXPECT_EQ(layer.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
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
	// The empty name is written as "no_file". Pixel (19,0) is byte 2, bit 0x80 >> 3 = 0x10, in 3
	// rows of 3 bytes.
	want += std::string("\0\0\x10\0\0\0\0\0\0", 9);
	EXPECT_EQ(test::read_file(path), want);
}

TEST(PixelMatrix, ShortWriteFails)
{
	pixel_matrix m(64, 64);
	// Writes to /dev/full fail, so the 512 bytes of rows cannot all be written.
	std::FILE *full = std::fopen("/dev/full", "wb");
	ASSERT_NE(full, nullptr);
	EXPECT_EQ(write_pixel_matrix(full, m, "x"), 0);
	std::fclose(full);
}

}  // namespace
}  // namespace fern
