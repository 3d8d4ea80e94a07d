// veltpost's PostScript rendered by Ghostscript, its real consumer.  At a
// resolution where the picture's corner and every pixel border fall on
// device pixel borders, ink must stand exactly where the VELT file has set
// bits (with -b: clear bits), and nowhere else.  The spare columns of a
// width like 20 are clear bits in the file, so they must show as
// background.  Encapsulated PostScript (-e) is rendered as a document
// would place it, cropped to its bounding box, and turned into a PDF whose
// page is the picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "formats/velt.h"
#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

// One direction of the page: the picture's `pixels` stretched over `span`
// points from `offset` points on, as the translate and scale lines say.
struct axis {
	int res = 1;  // device pixels per inch
	int scale;    // device pixels per picture pixel
	int start;    // device pixel where the picture begins
	int size;     // device pixels of the page, a margin on both sides

	axis(int offset, int span, int pixels)
	{
		while ((offset * res) % 72 != 0 || (span * res) % (72 * pixels) != 0)
			res++;
		scale = span * res / (72 * pixels);
		start = offset * res / 72;
		size = (2 * offset + span) * res / 72;
	}
};

// A raw PBM file: 1 is ink, rows from the top, each padded to whole bytes.
struct bitmap {
	int w = 0, h = 0;
	std::string bits;

	explicit bitmap(const std::string &file)
	{
		std::istringstream in(file);
		std::string magic;
		in >> magic;
		EXPECT_EQ(magic, "P4");
		for (int *n : {&w, &h}) {
			while (in >> std::ws && in.peek() == '#')
				in.ignore(1 << 20, '\n');
			in >> *n;
		}
		in.get();
		bits = file.substr(static_cast<size_t>(in.tellg()));
		EXPECT_EQ(bits.size(), static_cast<size_t>((w + 7) / 8) * h);
	}
	bool ink(int x, int y) const
	{
		return static_cast<unsigned char>(bits[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8]) &
		       (0x80 >> (x % 8));
	}
};

TEST(Ghostscript, InkExactlyWhereTheBitsAre)
{
	const std::string gs = tool("gs");
	struct {
		int x, y;
		bool black, square;
	} cases[] = {
		// 90 bytes of pixels, 166 of padding; four spare columns.
		{20, 30, false, false},
		{20, 30, true, false},
		{20, 30, false, true},
		{20, 30, true, true},
		// 5000 bytes, 120 of padding.
		{200, 200, false, true},
		{200, 200, true, true},
		// 256 bytes: no padding.
		{32, 64, false, true},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args;
		if (c.black)
			args.push_back("-b");
		if (c.square)
			args.push_back("-s");
		SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " " + testing::PrintToString(args));
		scratch s;
		run_result r = run(FERNBAKE, {"-q", "-x", std::to_string(c.x), "-y", std::to_string(c.y), "-o",
		                              s / "pic.velt", FERN_IFS});
		ASSERT_EQ(r.status, 0) << r.err;
		args.insert(args.end(), {"-o", s / "pic.ps", s / "pic.velt"});
		r = run(VELTPOST, args);
		ASSERT_EQ(r.status, 0) << r.err;

		const int xbytes = velt_xbytes(c.x), w = 8 * xbytes;
		const axis ax = c.square ? axis(50, 500, w) : axis(10, 580, w);
		const axis ay = c.square ? axis(200, 500, c.y) : axis(10, 810, c.y);
		r = run(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw",
		             "-r" + std::to_string(ax.res) + "x" + std::to_string(ay.res),
		             "-g" + std::to_string(ax.size) + "x" + std::to_string(ay.size),
		             "-sOutputFile=" + s / "pic.pbm", s / "pic.ps"});
		ASSERT_EQ(r.status, 0) << r.out << r.err;
		EXPECT_EQ(r.out + r.err, "");

		const std::string picture = read_file(s / "pic.velt").substr(velt_header_size);
		ASSERT_EQ(picture.size(), static_cast<size_t>(xbytes) * c.y);
		ASSERT_NE(picture.find_first_not_of('\0'), std::string::npos) << "an empty picture proves nothing";
		const std::string raster = read_file(s / "pic.pbm");
		ASSERT_NE(raster, "") << "no page was printed";
		const bitmap page(raster);
		ASSERT_EQ(page.w, ax.size);
		ASSERT_EQ(page.h, ay.size);
		long wrong = 0;
		std::string first;
		for (int py = 0; py < page.h; py++) {
			// Device rows count from the top, PostScript from the bottom.
			const int up = page.h - 1 - py - ay.start;
			for (int px = 0; px < page.w; px++) {
				const int across = px - ax.start;
				bool ink = false;
				if (across >= 0 && across < w * ax.scale && up >= 0 && up < c.y * ay.scale) {
					const int col = across / ax.scale, row = c.y - 1 - up / ay.scale;
					const bool set = static_cast<unsigned char>(picture[row * xbytes + col / 8]) &
					                 (0x80 >> (col % 8));
					ink = set != c.black;
				}
				if (page.ink(px, py) != ink && wrong++ == 0)
					first = "device pixel " + std::to_string(px) + "," + std::to_string(py);
			}
		}
		EXPECT_EQ(wrong, 0) << "first at " << first;
	}
}

// Each EPS picture cropped to its bounding box at a resolution of a whole
// number of device pixels a picture pixel: the page is the picture, ink
// exactly where the bits are, and no spare columns.
TEST(Ghostscript, EncapsulatedPictureIsItsBoundingBox)
{
	const std::string gs = tool("gs");
	struct {
		int x, y;
		bool black;
		int box_x, box_y;  // the bounding box, in points
		int res;           // device pixels an inch, for `scale` a pixel
		int scale;
	} cases[] = {
		// One point a pixel.
		{20, 30, false, 20, 30, 144, 2},
		{20, 30, true, 20, 30, 144, 2},
		{500, 8, false, 500, 8, 72, 1},
		// Scaled down by half to 500 points on the longer side.
		{1000, 600, false, 500, 300, 144, 1},
		{600, 1000, true, 300, 500, 144, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + (c.black ? " -b" : ""));
		scratch s;
		run_result r = run(FERNBAKE, {"-q", "-x", std::to_string(c.x), "-y", std::to_string(c.y), "-o",
		                              s / "pic.velt", FERN_IFS});
		ASSERT_EQ(r.status, 0) << r.err;
		r = run(VELTPOST, {c.black ? "-eb" : "-e", "-o", s / "pic.eps", s / "pic.velt"});
		ASSERT_EQ(r.status, 0) << r.err;
		const std::string eps = read_file(s / "pic.eps");
		EXPECT_EQ(eps.substr(0, 25), "%!PS-Adobe-3.0 EPSF-3.0\r\n");
		EXPECT_NE(eps.find("\r\n%%BoundingBox: 0 0 " + std::to_string(c.box_x) + " " + std::to_string(c.box_y) +
		                   "\r\n"),
		          std::string::npos);

		r = run(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pbmraw",
		             "-r" + std::to_string(c.res), "-sOutputFile=" + s / "pic.pbm", s / "pic.eps"});
		ASSERT_EQ(r.status, 0) << r.out << r.err;
		EXPECT_EQ(r.out + r.err, "");
		const bitmap page(read_file(s / "pic.pbm"));
		ASSERT_EQ(page.w, c.x * c.scale);
		ASSERT_EQ(page.h, c.y * c.scale);

		const int xbytes = velt_xbytes(c.x);
		const std::string picture = read_file(s / "pic.velt").substr(velt_header_size);
		ASSERT_NE(picture.find_first_not_of('\0'), std::string::npos) << "an empty picture proves nothing";
		long wrong = 0;
		std::string first;
		for (int py = 0; py < page.h; py++) {
			for (int px = 0; px < page.w; px++) {
				const int col = px / c.scale, row = py / c.scale;
				const bool set = static_cast<unsigned char>(picture[row * xbytes + col / 8]) &
				                 (0x80 >> (col % 8));
				if (page.ink(px, py) != (set != c.black) && wrong++ == 0)
					first = "device pixel " + std::to_string(px) + "," + std::to_string(py);
			}
		}
		EXPECT_EQ(wrong, 0) << "first at " << first;
	}
}

// A PDF made of the EPS picture, as a document's tools make one, has one
// page of the picture's shape: the longer side 500 points, or one point a
// pixel, and the shorter side rounded to a whole point.
TEST(Ghostscript, EncapsulatedPictureMakesAPdfOfItsShape)
{
	const std::string ps2pdf = tool("ps2pdf"), pdfinfo = tool("pdfinfo");
	struct {
		int x, y;
		std::vector<std::string> args;
		const char *size;
	} cases[] = {
		{640, 480, {"-e"}, "500 x 375 pts"},  {512, 512, {"-e"}, "500 x 500 pts"},
		{333, 1000, {"-e"}, "167 x 500 pts"}, {1000, 1, {"-e"}, "500 x 1 pts"},
		{20, 3, {"-eb"}, "20 x 3 pts"},       {640, 480, {"-es"}, "500 x 500 pts"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " " + testing::PrintToString(c.args));
		scratch s;
		run_result r = run(FERNBAKE, {"-q", "-r", "0.1", "-x", std::to_string(c.x), "-y", std::to_string(c.y),
		                              "-o", s / "pic.velt", FERN_IFS});
		ASSERT_EQ(r.status, 0) << r.err;
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-o", s / "pic.eps", s / "pic.velt"});
		r = run(VELTPOST, args);
		ASSERT_EQ(r.status, 0) << r.err;
		r = run(ps2pdf, {"-dEPSCrop", s / "pic.eps", s / "pic.pdf"});
		ASSERT_EQ(r.status, 0) << r.out << r.err;
		r = run(pdfinfo, {s / "pic.pdf"});
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.out.find("\nPages:           1\n"), std::string::npos) << r.out;
		EXPECT_NE(r.out.find(std::string("\nPage size:       ") + c.size + "\n"), std::string::npos) << r.out;
	}
}

}  // namespace
}  // namespace fern::test
