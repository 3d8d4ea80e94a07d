// fernbake's grey and colour pictures, their file formats, the fitted area
// and the strips, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fernbake/density.h"
#include "fernbake/output.h"
#include "tests/support/run.h"

namespace fern::test {
namespace {

const std::string data = DATA_DIR;
const std::string examples = data + "/../../../examples";

// A netpbm picture as its header says, and its raster.
struct pnm {
	char type = 0;
	int x = 0, y = 0;
	std::string raster;

	// Bytes a pixel (grey 1, colour 3); a PBM row is whole bytes of bits.
	int channels() const { return type == '6' ? 3 : 1; }
	bool ink(int px, int py) const
	{
		if (type == '4')
			return raster[static_cast<size_t>(py) * ((x + 7) / 8) + px / 8] & (0x80 >> (px % 8));
		for (int c = 0; c < channels(); c++)
			if (raster[(static_cast<size_t>(py) * x + px) * channels() + c] != 0)
				return true;
		return false;
	}
	const unsigned char *at(int px, int py) const
	{
		return reinterpret_cast<const unsigned char *>(raster.data()) +
		       (static_cast<size_t>(py) * x + px) * channels();
	}
};

pnm parse_pnm(const std::string &bytes)
{
	pnm p;
	std::istringstream in(bytes);
	std::string magic;
	in >> magic >> p.x >> p.y;
	p.type = magic.size() == 2 ? magic[1] : 0;
	if (p.type != '4') {
		int top;
		in >> top;
	}
	in.get();
	p.raster = bytes.substr(static_cast<size_t>(in.tellg()));
	return p;
}

// A VELT file as a PBM picture.
pnm parse_velt(const std::string &bytes)
{
	pnm p;
	std::istringstream in(bytes.substr(0, 128));
	std::string name;
	in >> name >> p.x >> p.y;
	p.type = '4';
	p.raster = bytes.substr(128);
	return p;
}

run_result bake(const std::vector<std::string> &args, const char *threads = "1", const char *memory = nullptr)
{
	setenv("FERN_THREADS", threads, 1);
	if (memory)
		setenv("FERN_MEMORY", memory, 1);
	run_result r = run(FERNBAKE, args);
	unsetenv("FERN_THREADS");
	unsetenv("FERN_MEMORY");
	return r;
}

// The grey picture counts the points the one-bit picture plots: a pixel is
// lit exactly where the VELT picture has ink, and the bytes are the same on
// every core and in strips.
TEST(Pictures, GreyLightsTheOneBitPicturesInk)
{
	struct {
		const char *name;
		std::vector<std::string> args;
	} cases[] = {
		{"fern", {"-s", "300", data + "/fern.ifs"}},
		{"groups", {"-x", "240", "-y", "120", "-r", "5", data + "/groups.ifs"}},
		{"zoomed in", {"-s", "200", data + "/fern-tip.ifs"}},
		// Intensity mode: the one-bit picture plots a pixel's first points.
		{"intensity", {"-s", "200", "-r", "3", examples + "/pentagons.ifs"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> args = {"-q"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		const run_result bits = bake(args);
		ASSERT_EQ(bits.status, 0) << bits.err;
		args.insert(args.begin(), "-g");
		const run_result grey = bake(args);
		ASSERT_EQ(grey.status, 0) << grey.err;
		const pnm b = parse_velt(bits.out), g = parse_pnm(grey.out);
		ASSERT_EQ(g.type, '5');
		ASSERT_EQ(g.x, b.x);
		ASSERT_EQ(g.y, b.y);
		long ink = 0, wrong = 0;
		for (int py = 0; py < b.y; py++)
			for (int px = 0; px < b.x; px++) {
				ink += b.ink(px, py);
				wrong += b.ink(px, py) != g.ink(px, py);
			}
		EXPECT_GT(ink, 100);
		EXPECT_EQ(wrong, 0);
		struct {
			const char *threads, *memory;
		} ways[] = {{"2", nullptr}, {"3", nullptr}, {"1", "40K"}, {"2", "90K"}};
		for (const auto &w : ways) {
			SCOPED_TRACE(std::string(w.threads) + " threads, memory " + (w.memory ? w.memory : "free"));
			for (const char *kind : {"-g", "-c"}) {
				args[0] = kind;
				const run_result one = bake(args, "1");
				const run_result other = bake(args, w.threads, w.memory);
				EXPECT_EQ(other.status, 0) << other.err;
				EXPECT_TRUE(one.out == other.out) << kind << ": the pictures differ";
			}
		}
	}
}

// Sets that draw serially as one-bit pictures (a map of colour 0 erases) are
// shared as density pictures: their bytes are the same too.
TEST(Pictures, ErasingSetsDrawTheSameOnEveryCore)
{
	for (const char *kind : {"-g", "-c"}) {
		SCOPED_TRACE(kind);
		const std::vector<std::string> args = {kind, "-q", "-s", "400", "-r", "20", data + "/erase.ifs"};
		const run_result one = bake(args, "1");
		ASSERT_EQ(one.status, 0) << one.err;
		const run_result two = bake(args, "2");
		EXPECT_TRUE(one.out == two.out);
	}
}

// Each map draws in its colour: where only one map's points land, the
// pixels have its colour and no other.
TEST(Pictures, ColourFilesShowTheirMapsColours)
{
	const run_result r = bake({"-c", "-q", "-s", "120", data + "/two-colours.ifs"});
	ASSERT_EQ(r.status, 0) << r.err;
	const pnm p = parse_pnm(r.out);
	ASSERT_EQ(p.type, '6');
	long left = 0, right = 0;
	for (int py = 0; py < p.y; py++)
		for (int px = 0; px < p.x; px++) {
			const unsigned char *rgb = p.at(px, py);
			if (!p.ink(px, py))
				continue;
			if (px < p.x / 2) {
				left++;
				EXPECT_TRUE(rgb[0] > 0 && rgb[1] == 0 && rgb[2] == 0) << px << "," << py;
			} else {
				right++;
				EXPECT_TRUE(rgb[0] == 0 && rgb[1] == 0 && rgb[2] > 0) << px << "," << py;
			}
		}
	EXPECT_GT(left, 50);
	EXPECT_GT(right, 50);

	// Without colour lines each map takes a default colour of its own.
	const run_result d = bake({"-c", "-q", "-s", "200", data + "/groups.ifs"});
	ASSERT_EQ(d.status, 0) << d.err;
	const pnm q = parse_pnm(d.out);
	std::vector<std::string> seen;
	for (int py = 0; py < q.y; py++)
		for (int px = 0; px < q.x; px++)
			if (q.ink(px, py)) {
				const unsigned char *rgb = q.at(px, py);
				// The hue, not the brightness.
				const int top = std::max({rgb[0], rgb[1], rgb[2]});
				std::string hue;
				for (int c = 0; c < 3; c++)
					hue += rgb[c] * 3 > top * 2 ? 'H' : 'l';
				if (std::find(seen.begin(), seen.end(), hue) == seen.end())
					seen.push_back(hue);
			}
	EXPECT_GE(seen.size(), 4u) << "six maps, hardly any colours";
}

// What the name of the output asks for, in every format: PNG and netpbm
// agree pixel for pixel, and the PNG files are sound.
TEST(Pictures, PngAndNetpbmAgree)
{
	const std::string dir = temp_dir();
	struct {
		const char *kind, *netpbm;
	} cases[] = {{"", "p.pbm"}, {"-g", "p.pgm"}, {"-c", "p.ppm"}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.netpbm);
		std::vector<std::string> args = {
			"-q", "-x", "97", "-y", "61", "-o", dir + "/" + c.netpbm, data + "/fern.ifs"};
		if (*c.kind)
			args.insert(args.begin(), c.kind);
		ASSERT_EQ(bake(args).status, 0);
		args[args.size() - 2] = dir + "/p.png";
		ASSERT_EQ(bake(args).status, 0);
		const run_result check = run(tool("pngcheck"), {"-q", dir + "/p.png"});
		EXPECT_EQ(check.status, 0) << check.out << check.err;
		const run_result back = run(tool("pngtopam"), {dir + "/p.png"});
		ASSERT_EQ(back.status, 0) << back.err;
		const pnm from_png = parse_pnm(back.out), netpbm = parse_pnm(read_file(dir + "/" + c.netpbm));
		ASSERT_EQ(from_png.x, 97);
		ASSERT_EQ(from_png.y, 61);
		for (int py = 0; py < 61; py++)
			for (int px = 0; px < 97; px++) {
				if (netpbm.type == '4') {
					// pngtopam gives a one-bit PNG back as PBM, black ink as 1.
					ASSERT_EQ(netpbm.ink(px, py), from_png.ink(px, py)) << px << "," << py;
				} else {
					for (int k = 0; k < netpbm.channels(); k++)
						ASSERT_EQ(netpbm.at(px, py)[k], from_png.at(px, py)[k])
							<< px << "," << py;
				}
			}
	}
	// Standard output gets netpbm for grey and colour.
	EXPECT_EQ(bake({"-g", "-q", "-s", "8", data + "/dot.ifs"}).out.substr(0, 3), "P5\n");
	EXPECT_EQ(bake({"-c", "-q", "-s", "8", data + "/dot.ifs"}).out.substr(0, 3), "P6\n");
}

// -f finds the attractor however wrong the file's area is: the picture
// holds all of it, with a margin all round.
TEST(Pictures, FitFramesTheWholeAttractor)
{
	const run_result p = bake({"-f", "-q", "-s", "400", data + "/fern-lost.ifs"});
	ASSERT_EQ(p.status, 0) << p.err;
	const pnm v = parse_velt(p.out);
	// The fern is taller than wide: 400 rows, fewer columns.
	EXPECT_EQ(v.y, 400);
	EXPECT_LT(v.x, 300);
	EXPECT_GT(v.x, 150);
	int left = v.x, right = -1, top = v.y, bottom = -1;
	for (int py = 0; py < v.y; py++)
		for (int px = 0; px < v.x; px++)
			if (v.ink(px, py)) {
				left = std::min(left, px);
				right = std::max(right, px);
				top = std::min(top, py);
				bottom = std::max(bottom, py);
			}
	// A margin of 3% of the longer side, give or take a pixel or two.
	for (int gap : {left, v.x - 1 - right, top, v.y - 1 - bottom}) {
		EXPECT_GE(gap, 9);
		EXPECT_LE(gap, 15);
	}

	// -x sets the width and the shape the height; -t tells the area.
	const run_result t = bake({"-f", "-t", "-q", "-x", "300", "-o", "/dev/null", data + "/fern-lost.ifs"});
	EXPECT_NE(t.out.find("fit: area "), std::string::npos) << t.out;
	EXPECT_NE(t.out.find(", 300 x "), std::string::npos) << t.out;
}

// An attractor too small for the drawing to scale (a side of 1e-20 or less
// draws nothing) gets the smallest area that draws: a dot in the middle,
// not an empty picture.
TEST(Pictures, FitDrawsEvenTheSmallestAttractor)
{
	const std::string dir = temp_dir();
	for (const char *size : {"1e-15", "1e-21", "1e-300"}) {
		SCOPED_TRACE(size);
		write_file(dir + "/tiny.ifs", std::string("3 10 0\n0 1 0 1\n") + "0.5 0 0 0.5 0 0 1 1 0\n" +
		                                      "0.5 0 0 0.5 " + size + " 0 1 1 0\n" + "0.5 0 0 0.5 0 " + size +
		                                      " 1 1 0\n");
		const run_result r = bake({"-f", "-q", "-s", "64", dir + "/tiny.ifs"});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
		const pnm v = parse_velt(r.out);
		int ink = 0;
		for (int py = 0; py < v.y; py++)
			for (int px = 0; px < v.x; px++)
				ink += v.ink(px, py);
		EXPECT_GT(ink, 0);
	}
	std::filesystem::remove_all(dir);
}

TEST(Pictures, OptionErrors)
{
	struct {
		std::vector<std::string> args;
		const char *message;
	} cases[] = {
		{{"-a", "0", "-g"}, "-a: samples must be 1 to 8"},
		{{"-a", "9", "-g"}, "-a: samples must be 1 to 8"},
		{{"-a", "2"}, "-a: samples are for grey and colour pictures (-g, -c)"},
		{{"-g", "-G", "0"}, "-G: gamma must be a number above 0"},
		{{"-g", "-o", "x.pbm"}, "-o: a pbm file holds no grey picture"},
		{{"-c", "-o", "x.pgm"}, "-o: a pgm file holds no colour picture"},
		{{"-g", "-a", "8", "-s", "5000"}, "-a: 8 samples a pixel make more than 32767 across or down"},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = c.args;
		args.push_back(data + "/dot.ifs");
		const run_result r = bake(args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, std::string("\nError:") + c.message + "\n");
	}
}

// The options and variables the suite added take a number, all of it, or
// end with one line that names them; the letters of old keep their loose
// reading (Fernbake.CommandLineErrors).
TEST(Pictures, AddedNumbersAreReadWhole)
{
	const std::string memory_error = "' is not a size (bytes, or a number with K, M, G or T)";
	struct {
		std::vector<std::string> args;
		const char *threads, *memory;
		std::string message;  // empty: the run succeeds
	} cases[] = {
		{{"-g", "-G", "2.5"}, "1", nullptr, ""},
		{{"-g", "-G", ".5"}, "1", nullptr, ""},
		{{"-g", "-G", "1e0"}, "1", nullptr, ""},
		{{"-g", "-G", "2,2"}, "1", nullptr, "-G: '2,2' is not a number"},
		{{"-g", "-G", "2.2x"}, "1", nullptr, "-G: '2.2x' is not a number"},
		{{"-g", "-G", ""}, "1", nullptr, "-G: '' is not a number"},
		{{"-g", "-G", "inf"}, "1", nullptr, "-G: 'inf' is not a number"},
		{{"-g", "-G", "0x2"}, "1", nullptr, "-G: '0x2' is not a number"},
		{{"-c", "-a", "2"}, "1", nullptr, ""},
		{{"-c", "-a", "3x"}, "1", nullptr, "-a: '3x' is not a whole number"},
		{{"-c", "-a", "2.0"}, "1", nullptr, "-a: '2.0' is not a whole number"},
		{{"-c", "-a", " 2"}, "1", nullptr, "-a: ' 2' is not a whole number"},
		{{"-g"}, "+2", nullptr, ""},
		{{"-g"}, " 2", nullptr, "FERN_THREADS: ' 2' is not a number of threads from 1 to 1024"},
		{{"-g"}, "2.0", nullptr, "FERN_THREADS: '2.0' is not a number of threads from 1 to 1024"},
		{{"-g"}, "1", "2g", ""},
		{{"-g"}, "1", "500MB", ""},
		{{"-g"}, "1", "lots", "FERN_MEMORY: 'lots" + memory_error},
		{{"-g"}, "1", "2X", "FERN_MEMORY: '2X" + memory_error},
		{{"-g"}, "1", "2,5G", "FERN_MEMORY: '2,5G" + memory_error},
		{{"-g"}, "1", "0", "FERN_MEMORY: '0" + memory_error},
		{{"-g"}, "1", "-1G", "FERN_MEMORY: '-1G" + memory_error},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = c.args;
		args.insert(args.begin(), {"-q", "-s", "16"});
		args.push_back(data + "/dot.ifs");
		SCOPED_TRACE(testing::PrintToString(args) + " FERN_THREADS=" + c.threads +
		             " FERN_MEMORY=" + (c.memory ? c.memory : "(unset)"));
		const run_result r = bake(args, c.threads, c.memory);
		if (c.message.empty()) {
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(r.err, "");
			EXPECT_GT(r.out.size(), 16u * 16u);
		} else {
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(r.err, "\nError:" + c.message + "\n");
			EXPECT_EQ(r.out, "");
		}
	}
}

// However the size is written, FERN_MEMORY gives the same number of bytes:
// the same strips, said the same way.
TEST(Pictures, MemorySizesInTheirUnits)
{
	const std::vector<std::string> args = {"-g", "-s", "256", data + "/fern.ifs"};
	const run_result bytes = bake(args, "1", "65536");
	ASSERT_EQ(bytes.status, 0) << bytes.err;
	EXPECT_NE(bytes.err.find(" strips, each from all the points.)"), std::string::npos) << bytes.err;
	for (const char *same : {"64k", "64K", "64KB", "64kib", "64 KiB", "0.0625M", "65536B"}) {
		SCOPED_TRACE(same);
		const run_result r = bake(args, "1", same);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, bytes.err);
		EXPECT_TRUE(r.out == bytes.out) << "the pictures differ";
	}
	// A unit of its own for each power of 1024.
	const run_result more = bake(args, "1", "64M");
	EXPECT_EQ(more.err.find(" strips"), std::string::npos) << more.err;
}

TEST(Pictures, TheNameChoosesTheFormat)
{
	struct {
		picture_kind asked;
		const char *name;
		picture_kind kind;
		file_format format;
	} cases[] = {
		{picture_kind::bits, "", picture_kind::bits, file_format::velt},
		{picture_kind::bits, "fern.velt", picture_kind::bits, file_format::velt},
		{picture_kind::grey, "", picture_kind::grey, file_format::pgm},
		{picture_kind::colour, "out", picture_kind::colour, file_format::ppm},
		{picture_kind::bits, "a.PNG", picture_kind::bits, file_format::png},
		{picture_kind::colour, "a.png", picture_kind::colour, file_format::png},
		// A netpbm name picks the kind when no option did.
		{picture_kind::bits, "a.pgm", picture_kind::grey, file_format::pgm},
		{picture_kind::bits, "a.ppm", picture_kind::colour, file_format::ppm},
		{picture_kind::grey, "a.pgm", picture_kind::grey, file_format::pgm},
		{picture_kind::bits, "a.pbm", picture_kind::bits, file_format::pbm},
		{picture_kind::grey, "a.jpg", picture_kind::grey, file_format::jpeg},
		{picture_kind::colour, "a.JPEG", picture_kind::colour, file_format::jpeg},
		{picture_kind::grey, "a.webp", picture_kind::grey, file_format::webp},
		// The one-bit picture is VELT under any other name.
		{picture_kind::bits, "a.webp", picture_kind::bits, file_format::velt},
		// Only the file's own name has an extension.
		{picture_kind::grey, "dir.d/out", picture_kind::grey, file_format::pgm},
		{picture_kind::colour, "dir/.out", picture_kind::colour, file_format::ppm},
	};
	for (const auto &c : cases) {
		const picture_choice got = choose_picture(c.asked, c.name);
		EXPECT_EQ(got.kind, c.kind) << c.name;
		EXPECT_EQ(got.format, c.format) << c.name;
	}
}

TEST(Pictures, StripsFitTheMemoryWithTheFewestRunsAWorker)
{
	struct {
		size_t row_bytes;
		int rows, n, threads;
		size_t budget;
		strip_plan want;
	} cases[] = {
		{100, 1000, 1, 2, 1 << 20, {2, 1000, 1}},  // all of it, twice over
		{100, 1000, 1, 2, 150000, {1, 1000, 1}},   // one plane fits, three don't
		{100, 1000, 1, 2, 68192, {1, 600, 2}},     // two strips on one worker beat seven on two
		{100, 1000, 3, 1, 9192, {1, 9, 112}},      // whole output rows of 3 samples
		{100, 1000, 3, 1, 8392, {0, 0, 0}},        // not one output row
		// Each plane's two blocks are whole pages (the 8192 above), and a
		// block of 2 MiB or more needs 2 MiB to spare while it is placed.
		{1 << 20, 1000, 1, 1, 10 << 20, {1, 7, 143}},
		{1 << 20, 1000, 1, 1, 3 << 20, {1, 1, 1000}},
	};
	for (const auto &c : cases) {
		const strip_plan p = plan_strips(c.row_bytes, c.rows, c.n, c.threads, c.budget);
		EXPECT_EQ(p.workers, c.want.workers) << c.budget;
		EXPECT_EQ(p.rows, c.want.rows) << c.budget;
		EXPECT_EQ(p.strips, c.want.strips) << c.budget;
	}
}

// Under an address-space limit (ulimit -v) the run fails at the start, when
// not even the smallest strips fit, or not at all: never part way, when a
// later strip finds less room than the first had (the planes' alignment,
// the compressor and the tone table take their share after it).
TEST(Pictures, AnAddressSpaceLimitFailsAtTheStartOrNotAtAll)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#else
	const std::string fern = examples + "/fern.ifs";
	const std::string dir = temp_dir();
	auto limited = [&dir](int kib, std::vector<std::string> args) {
		args.insert(args.begin(), {"-c", "ulimit -v " + std::to_string(kib) + "; exec \"$@\"", "sh", FERNBAKE});
		return run("/bin/sh", args, "/dev/null", dir);
	};
	// Below some limit the loader can't map the program and its libraries,
	// and it never runs: the limits start where it answers --version.
	int lowest = 4000;
	while (lowest < 24000 && limited(lowest, {"--version"}).status != 0)
		lowest += 500;
	int finished = 0;
	for (const char *out : {"x.png"}) {
		for (int kib = lowest; kib <= 24000; kib += 500) {
			SCOPED_TRACE(std::string(out) + ", ulimit -v " + std::to_string(kib));
			const run_result r = limited(kib, {"-c", "-s", "2000", "-r", "0.001", "-o", out, fern});
			if (r.status != 0) {
				EXPECT_EQ(r.status, 2);
				EXPECT_EQ(r.err.find("Density is"), std::string::npos) << "failed part way:" << r.err;
			}
			finished += r.status == 0;
		}
	}
	EXPECT_GT(finished, 0) << "no limit was wide enough: the test shows nothing";
	std::filesystem::remove_all(dir);
#endif
}

}  // namespace
}  // namespace fern::test
