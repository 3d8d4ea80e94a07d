// The PBM picture formats of the common image tools: plain (P1, the digits
// 0 and 1) and raw (P4, one bit a pixel).  In both 1 is black (ink), rows
// run from the top and, in P4, are padded to whole bytes with the leftmost
// pixel in the most significant bit: the rows of a VELT file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace fern {

// Reads the first picture of a PBM file or stream, one row at a time.  Every
// fault ends the program through error(), naming the input `name`.
class pbm_reader {
public:
	// Reads the header: "P1" or "P4", the width and the height, with white
	// space and "#" comments between them.  Sizes from 1 to 32767.
	pbm_reader(std::FILE *in, std::string name);

	int x() const { return x_; }
	int y() const { return y_; }
	bool plain() const { return plain_; }

	// Reads the next row into `row`, velt_xbytes(x) bytes; the bits beyond
	// the width are 0.
	void read_row(unsigned char *row);

private:
	int get();
	int number();
	[[noreturn]] void cut_short() const;
	void read_plain_row(unsigned char *row);

	std::FILE *in_;
	std::string name_;
	bool plain_ = false;
	int x_ = 0, y_ = 0;
	int rows_ = 0;  // rows read so far
};

// Writes PBM: the header, then one row at a time.
class pbm_writer {
public:
	pbm_writer(std::FILE *out, bool plain, int x);

	// The magic number, `comment` on a "#" line of its own (none when
	// empty; it must hold no line end), the width and the height.
	bool header(std::string_view comment, int y);

	// One row from velt_xbytes(x) bytes; the bits beyond the width are not
	// written (P1) or written as 0 (P4).  Plain rows are broken into lines
	// of 70 digits, as the format asks.
	bool row(const unsigned char *bits);

private:
	std::FILE *out_;
	bool plain_;
	int x_;
	std::string line_;  // one row as written
};

}  // namespace fern
