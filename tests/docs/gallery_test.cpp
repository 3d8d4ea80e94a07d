// The examples in examples/: each says in its first line what it shows,
// draws a shape that its area frames with a small margin, and has its
// picture in docs/gallery/.  A broken example can't sit in the gallery.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/docs_test.h"

namespace fern::test {
namespace {

namespace fs = std::filesystem;

const std::string examples_dir = std::string(SOURCE_DIR) + "/examples";
const std::string gallery_dir = std::string(SOURCE_DIR) + "/docs/gallery";

std::vector<fs::path> examples()
{
	std::vector<fs::path> found;
	for (const auto &e : fs::directory_iterator(examples_dir))
		if (e.path().extension() == ".ifs")
			found.push_back(e.path());
	std::sort(found.begin(), found.end());
	return found;
}

// Where the ink of a square VELT picture of `side` pixels lies.
struct ink {
	long count = 0;
	int left, right = -1, top, bottom = -1;
};

ink find_ink(const std::string &velt, int side)
{
	const int xbytes = (side + 7) / 8;
	ink k{0, side, -1, side, -1};
	for (int y = 0; y < side; y++)
		for (int x = 0; x < side; x++)
			if (static_cast<unsigned char>(velt[128 + y * xbytes + x / 8]) & (0x80 >> (x % 8))) {
				k.count++;
				k.left = std::min(k.left, x);
				k.right = std::max(k.right, x);
				k.top = std::min(k.top, y);
				k.bottom = std::max(k.bottom, y);
			}
	return k;
}

TEST(Examples, OpenWithACommentSayingWhatTheyShow)
{
	const auto files = examples();
	ASSERT_GE(files.size(), 10u);
	for (const fs::path &file : files) {
		const std::string text = read_file(file);
		const std::string first = text.substr(0, text.find('\n'));
		EXPECT_EQ(first.rfind("# ", 0), 0u) << file;
		EXPECT_GT(first.size(), 12u) << file;
	}
}

// Drawn small and square, every example inks a plausible share of the
// picture, keeps clear of its edges, and reaches across most of it both
// ways: the area neither cuts the shape nor leaves it small in a corner.
TEST(Examples, DrawAShapeTheirAreaFrames)
{
	const int side = 128;
	for (const fs::path &file : examples()) {
		SCOPED_TRACE(file.filename());
		const run_result r = run(FERNBAKE, {"-q", "-s", std::to_string(side), file});
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.err, "");
		ASSERT_EQ(r.out.size(), 128u + side * side / 8);
		const ink k = find_ink(r.out, side);
		const double share = static_cast<double>(k.count) / (side * side);
		EXPECT_GT(share, 0.01);
		EXPECT_LT(share, 0.6);
		EXPECT_GE(k.left, 2);
		EXPECT_GE(k.top, 2);
		EXPECT_LE(k.right, side - 3);
		EXPECT_LE(k.bottom, side - 3);
		EXPECT_GE(k.right - k.left + 1, side * 7 / 10);
		EXPECT_GE(k.bottom - k.top + 1, side * 7 / 10);
	}
}

// scripts/gallery made the print, the colour and the grey picture of every
// example.
TEST(Examples, HaveTheirPicturesInTheGallery)
{
	for (const fs::path &file : examples())
		for (const char *kind : {"", "-colour", "-grey"}) {
			const std::string png = gallery_dir + "/" + file.stem().string() + kind + ".png";
			EXPECT_EQ(read_file(png).substr(0, 4), "\x89PNG") << png << ": run bash scripts/gallery";
		}
}

}  // namespace
}  // namespace fern::test
