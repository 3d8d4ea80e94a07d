// Pictures that carry their recipe (a PNG drawn again from its own data
// file), and the JPEG and WebP outputs, checked by outside decoders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png.h"
#include "tests/support/run.h"

namespace fern::test {
namespace {

const std::string data = DATA_DIR;

// A data file with comments before, among and after its lines, and
// carriage returns, which the reader drops.
const std::string commented = "# two colours\r\n"
			      "4 20 0\r\n"
			      "-0.05 1.1 -0.05 1.1\n"
			      "# the maps\n"
			      "0.45 0 0 0.5 0    0   1 1 0\n"
			      "0.45 0 0 0.5 0    0.5 1 1 0\n"
			      "0.45 0 0 0.5 0.55 0   1 2 0\n"
			      "0.45 0 0 0.5 0.55 0.5 1 2 0\n"
			      "0 0 0\n3 0 0\n0 0 3\n"
			      "# the end\n";

run_result bake(const std::vector<std::string> &args, const std::string &dir)
{
	std::vector<std::string> all = {"-q"};
	all.insert(all.end(), args.begin(), args.end());
	return run(FERNBAKE, all, "/dev/null", dir);
}

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> words(const std::string &s)
{
	std::istringstream in(s);
	std::vector<std::string> w;
	for (std::string one; in >> one;)
		w.push_back(one);
	return w;
}

// The note of a PNG file: the data file, read by the reader the programs
// use; the options, found in the chunk list as pngcheck -t prints it.
std::string carried_data_file(const std::string &path)
{
	std::FILE *f = std::fopen(path.c_str(), "rb");
	EXPECT_NE(f, nullptr) << path;
	if (!f)
		return "";
	unsigned char sig[8];
	EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
	std::string text = png_data_file(f, 8, path);
	std::fclose(f);
	return text;
}

// The text of the chunk with `keyword`, read from the file's bytes: an
// uncompressed iTXt is the keyword, a zero, two flags, two empty strings,
// and the text.
std::string itxt(const std::string &png, const std::string &keyword)
{
	for (size_t at = 8; at + 12 <= png.size();) {
		const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(png[i])); };
		const size_t n = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
		const std::string type = png.substr(at + 4, 4), body = png.substr(at + 8, n);
		if (type == "iTXt" && body.compare(0, keyword.size() + 1, keyword + '\0') == 0)
			return body.substr(keyword.size() + 5);
		at += 12 + n;
	}
	return "(none)";
}

// The PNG file with its text chunks moved after the pixels, where other
// programs may put them.
std::string texts_last(const std::string &png)
{
	std::string texts, others;
	for (size_t at = 8; at + 12 <= png.size();) {
		const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(png[i])); };
		const size_t n = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
		const std::string chunk = png.substr(at, 12 + n);
		(chunk.compare(4, 4, "iTXt") == 0 ? texts : others) += chunk;
		at += 12 + n;
	}
	const size_t end = others.size() - 12;  // IEND, empty
	return png.substr(0, 8) + others.substr(0, end) + texts + others.substr(end);
}

// fernbake -o x.png FILE, then fernbake with the same options on x.png:
// the second picture is the first, pixel for pixel, and the options the
// PNG carries, used again, draw it too.
TEST(Recipe, APngIsDrawnAgainFromTheDataFileItCarries)
{
	const std::string dir = temp_dir();
	write_file(dir + "/two.ifs", commented);
	const std::string as_read = "# two colours\n4 20 0\n" + commented.substr(commented.find("-0.05"));
	struct {
		std::vector<std::string> args;
		std::string options;  // what the PNG says made it
	} cases[] = {
		{{"-g", "-s", "64", "-r", "2"}, "-g -G 2.2 -s 64 -r 2"},
		{{"-c", "-x", "70", "-y", "41", "-G", "1.5", "-a", "2"}, "-c -a 2 -G 1.5 -x 70 -y 41"},
		// -f makes the size from the asked one and the attractor's shape.
		{{"-c", "-s", "50", "-x", "60", "-f"}, "-c -G 2.2 -f -s 50 -x 60"},
		{{"-y", "30", "-i"}, "-s 512 -y 30 -i"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.options);
		const bool bits = c.args[0] != "-g" && c.args[0] != "-c";
		const std::string netpbm = bits ? ".pbm" : c.args[0] == "-g" ? ".pgm" : ".ppm";
		auto with = [&](const std::vector<std::string> &options, const std::string &out,
		                const std::string &in) {
			std::vector<std::string> a = options;
			a.insert(a.end(), {"-o", out, in});
			return bake(a, dir);
		};
		ASSERT_EQ(with(c.args, "a.png", "two.ifs").status, 0);
		ASSERT_EQ(with(c.args, "a" + netpbm, "two.ifs").status, 0);
		const run_result check = run(tool("pngcheck"), {"-t", dir + "/a.png"});
		EXPECT_EQ(check.status, 0) << check.out;
		EXPECT_NE(check.out.find("fern-ifs:\n"), std::string::npos) << check.out;
		EXPECT_NE(check.out.find("fern-options:\n"), std::string::npos) << check.out;
		EXPECT_EQ(carried_data_file(dir + "/a.png"), as_read);
		EXPECT_EQ(itxt(read_file(dir + "/a.png"), "fern-options"), c.options);

		const run_result again = with(c.args, "b" + netpbm, "a.png");
		ASSERT_EQ(again.status, 0) << again.err;
		EXPECT_TRUE(read_file(dir + "/b" + netpbm) == read_file(dir + "/a" + netpbm)) << "pictures differ";
		ASSERT_EQ(with(words(c.options), "c" + netpbm, "a.png").status, 0);
		EXPECT_TRUE(read_file(dir + "/c" + netpbm) == read_file(dir + "/a" + netpbm)) << "options used again";
		// The recipe goes on into a picture drawn from a picture.
		ASSERT_EQ(with(c.args, "b.png", "a.png").status, 0);
		EXPECT_EQ(carried_data_file(dir + "/b.png"), as_read);
	}
	// The options a PNG carries are not applied: the user's hold.
	ASSERT_EQ(bake({"-g", "-s", "20", "-o", "small.pgm", "a.png"}, dir).status, 0);
	EXPECT_EQ(read_file(dir + "/small.pgm").substr(0, 9), "P5\n20 20\n");
}

// Only a PNG picture's signature makes the file a picture: a data file
// named .png is a data file, and a broken or bare PNG is one Error line,
// with nothing written.  The data file is found wherever its chunk is.
TEST(Recipe, APngWithoutADataFileIsAnError)
{
	const std::string dir = temp_dir();
	ASSERT_EQ(bake({"-g", "-s", "16", "-o", "plain.pgm", data + "/fern.ifs"}, dir).status, 0);
	const std::string fern = read_file(dir + "/plain.pgm");
	const run_result plain = run(tool("pnmtopng"), {dir + "/plain.pgm"});
	ASSERT_EQ(plain.status, 0);
	ASSERT_EQ(bake({"-g", "-s", "16", "-o", "carries.png", data + "/fern.ifs"}, dir).status, 0);
	const std::string late = texts_last(read_file(dir + "/carries.png"));
	ASSERT_EQ(late.substr(late.size() - 12, 8), std::string("\0\0\0\0IEND", 8));
	const std::string signature(reinterpret_cast<const char *>(png_signature), 8);
	struct {
		const char *name;
		std::string contents, err;  // err: "" for a good run
	} cases[] = {
		{"a picture without one", plain.out, "'in.png': a PNG picture with no data file in it"},
		{"a broken picture", signature + "not chunks at all", "'in.png': a PNG picture that can't be read"},
		{"a cut picture", plain.out.substr(0, 40), "'in.png': a PNG picture that can't be read"},
		{"a data file by the name", read_file(data + "/fern.ifs"), ""},
		{"the data file after the pixels", late, ""},
		// Less than the signature is a data file, with the reader's message.
		{"half a signature", signature.substr(0, 4) + "\n1 1 0\n", "Size zero  --  no transformations"},
		{"an empty file", "", "premature end of input file"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_file(dir + "/in.png", c.contents);
		std::remove((dir + "/out.pgm").c_str());
		const run_result r = bake({"-g", "-s", "16", "-o", "out.pgm", "in.png"}, dir);
		if (c.err.empty()) {
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_TRUE(read_file(dir + "/out.pgm") == fern) << "not the fern";
			continue;
		}
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + c.err + "\n");
		EXPECT_FALSE(exists(dir + "/out.pgm"));
	}
	// A text chunk ends at a zero byte: a data file that holds one stays
	// out of the picture, with a word, rather than go in cut short.
	write_file(dir + "/zero.ifs", std::string("# a\0b\n", 6) + read_file(data + "/fern.ifs"));
	const run_result zero = bake({"-g", "-s", "16", "-o", "zero.png", "zero.ifs"}, dir);
	EXPECT_EQ(zero.status, 0);
	EXPECT_EQ(zero.err, "\nWarning:the data file holds a zero byte: the picture doesn't carry it\n");
	EXPECT_EQ(bake({"-g", "-s", "16", "-o", "out.pgm", "zero.png"}, dir).err,
	          "\nError:'zero.png': a PNG picture with no data file in it\n");
}

// A grey or colour picture named .jpg, .jpeg or .webp is one: the JPEG
// decodes to the size and near the tones of the netpbm picture, the
// lossless WebP to exactly its pixels.
TEST(Recipe, JpegAndWebpDecodeToTheNetpbmPicture)
{
	const std::string dir = temp_dir();
	for (const char *kind : {"-g", "-c"}) {
		SCOPED_TRACE(kind);
		const bool colour = std::string(kind) == "-c";
		const std::string netpbm = colour ? "p.ppm" : "p.pgm";
		auto draw = [&](const std::string &out) {
			const run_result r =
				bake({kind, "-x", "97", "-y", "61", "-o", out, data + "/two-colours.ifs"}, dir);
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(r.err, "");
		};
		draw(netpbm);
		const std::string want = read_file(dir + "/" + netpbm);
		const std::string header = std::string(colour ? "P6" : "P5") + "\n97 61\n255\n";
		ASSERT_EQ(want.substr(0, header.size()), header);
		const std::string pixels = want.substr(header.size());

		for (const char *jpeg : {"p.jpg", "p.JPEG"}) {
			SCOPED_TRACE(jpeg);
			draw(jpeg);
			const run_result back = run(tool("jpegtopnm"), {dir + "/" + jpeg});
			ASSERT_EQ(back.status, 0) << back.err;
			ASSERT_EQ(back.out.substr(0, header.size()), header);
			const std::string got = back.out.substr(header.size());
			ASSERT_EQ(got.size(), pixels.size());
			long off = 0, lit = 0;
			for (size_t i = 0; i < got.size(); i++) {
				off += std::abs(static_cast<unsigned char>(got[i]) -
				                static_cast<unsigned char>(pixels[i]));
				lit += pixels[i] != 0;
			}
			EXPECT_GT(lit, static_cast<long>(pixels.size() / 10)) << "too little drawn to tell";
			EXPECT_LT(static_cast<double>(off) / static_cast<double>(got.size()), 4.0);
		}

		draw("p.webp");
		const run_result back = run(tool("dwebp"), {dir + "/p.webp", "-ppm", "-o", "-"});
		ASSERT_EQ(back.status, 0) << back.err;
		const std::string rgb_header = "P6\n97 61\n255\n";
		ASSERT_EQ(back.out.substr(0, rgb_header.size()), rgb_header);
		std::string got = back.out.substr(rgb_header.size());
		if (!colour) {
			// A grey picture comes back as colour, its three samples alike.
			std::string grey;
			for (size_t i = 0; i + 2 < got.size(); i += 3) {
				EXPECT_TRUE(got[i] == got[i + 1] && got[i] == got[i + 2]) << i / 3;
				grey += got[i];
			}
			got = grey;
		}
		EXPECT_TRUE(got == pixels) << "the WebP's pixels differ";
	}
}

// A name with an extension no format has is refused for grey and colour
// pictures before anything is drawn, and an old file keeps what it held;
// the one-bit picture writes VELT under any name but .png and netpbm.
TEST(Recipe, AnExtensionNoFormatHasIsAnError)
{
	const std::string dir = temp_dir();
	const std::string dot = data + "/dot.ifs";
	const struct {
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{{"-g", "-o", "x.gif"},
	         "-o: no picture format has the extension '.gif': a grey picture is .png, .jpg, .jpeg, .webp, .pgm, "
	         "or netpbm with no extension"},
		{{"-c", "-o", "x.velt"},
	         "-o: no picture format has the extension '.velt': a colour picture is .png, .jpg, .jpeg, .webp, "
	         ".ppm, or netpbm with no extension"},
		{{"-g", "-x", "16384", "-y", "2", "-o", "x.webp"},
	         "-o: a WebP picture is at most 16383 pixels across and down"},
	};
	for (const auto &c : cases) {
		const std::string out = dir + "/" + c.args[c.args.size() - 1];
		SCOPED_TRACE(out);
		write_file(out, "old");
		std::vector<std::string> args = c.args;
		args.push_back(dot);
		const run_result r = bake(args, dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + c.err + "\n");
		EXPECT_EQ(read_file(out), "old");
		EXPECT_EQ(files_in(dir).size(), 1u) << "a file was left";
		std::remove(out.c_str());
	}
	ASSERT_EQ(bake({"-s", "8", "-o", "bits.jpg", dot}, dir).status, 0);
	EXPECT_EQ(read_file(dir + "/bits.jpg").size(), 128u + 8) << "a VELT picture";
}

}  // namespace
}  // namespace fern::test
