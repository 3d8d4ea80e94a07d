#include "formats/pbm.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/report.h"
#include "formats/velt.h"

namespace fern {

namespace {

constexpr int plain_line = 70;  // the longest line a plain PBM file should have

// White space as the format counts it: blanks, tabs, carriage returns and
// line feeds.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The low bits of a row's last byte that lie beyond the width are cleared
// by this mask.
unsigned char last_byte_mask(int x) { return static_cast<unsigned char>(0xff00 >> ((x - 1) % 8 + 1)); }

}  // namespace

pbm_reader::pbm_reader(std::FILE *in, std::string name) : in_(in), name_(std::move(name))
{
	const int p = getc_unlocked(in_), kind = getc_unlocked(in_);
	if (p == EOF || kind == EOF)
		error("premature end of file '%s'", name_.c_str());
	if (p != 'P' || (kind != '1' && kind != '4'))
		error("'%s' is not a PBM file", name_.c_str());
	plain_ = kind == '1';
	const int after = get();
	if (after == EOF)
		error("premature end of file '%s'", name_.c_str());
	if (!is_space(after))
		error("bad PBM header in file '%s'", name_.c_str());
	x_ = number();
	y_ = number();
	if (x_ < 1 || x_ > velt_max_side || y_ < 1 || y_ > velt_max_side)
		error("picture size %d x %d out of range (1 to %d) in file '%s'", x_, y_, velt_max_side, name_.c_str());
}

// The next byte; a comment, from "#" to the end of its line, reads as the
// line end that closes it.
int pbm_reader::get()
{
	int c = getc_unlocked(in_);
	if (c == '#')
		while (c != '\n' && c != '\r' && c != EOF)
			c = getc_unlocked(in_);
	return c;
}

// A decimal number after white space, and the one byte after it, which
// must be white space: in P4 the pixels start right after that byte.
// Numbers beyond an int saturate; the caller refuses them by size.
int pbm_reader::number()
{
	int c;
	while (is_space(c = get())) {}
	if (c == EOF)
		error("premature end of file '%s'", name_.c_str());
	if (!is_digit(c))
		error("bad PBM header in file '%s'", name_.c_str());
	long long v = 0;
	for (; is_digit(c); c = get())
		v = std::min<long long>(v * 10 + (c - '0'), INT_MAX);
	if (c != EOF && !is_space(c))
		error("bad PBM header in file '%s'", name_.c_str());
	return static_cast<int>(v);
}

void pbm_reader::cut_short() const
{
	error("premature end of file '%s' after %d of %d rows", name_.c_str(), rows_, y_);
}

void pbm_reader::read_row(unsigned char *row)
{
	const size_t xbytes = static_cast<size_t>(velt_xbytes(x_));
	if (plain_)
		read_plain_row(row);
	else if (std::fread(row, 1, xbytes, in_) != xbytes)
		cut_short();
	row[xbytes - 1] &= last_byte_mask(x_);
	rows_++;
}

// Digits 0 and 1, one a pixel, with white space and comments anywhere
// between them.
void pbm_reader::read_plain_row(unsigned char *row)
{
	std::memset(row, 0, static_cast<size_t>(velt_xbytes(x_)));
	for (int c = 0; c < x_; c++) {
		int d;
		while (is_space(d = get())) {}
		if (d == '1')
			row[c >> 3] |= static_cast<unsigned char>(0x80 >> (c & 7));
		else if (d == EOF)
			cut_short();
		else if (d != '0') {
			char shown[8];
			std::snprintf(shown, sizeof shown, d > ' ' && d < 0x7f ? "'%c'" : "0x%02x", d);
			error("bad character %s in row %d, column %d of file '%s'", shown, rows_ + 1, c + 1,
			      name_.c_str());
		}
	}
}

pbm_writer::pbm_writer(std::FILE *out, bool plain, int x) : out_(out), plain_(plain), x_(x)
{
	line_.resize(static_cast<size_t>(plain ? x + (x - 1) / plain_line + 1 : velt_xbytes(x)));
}

bool pbm_writer::header(std::string_view comment, int y)
{
	std::string text = plain_ ? "P1\n" : "P4\n";
	if (!comment.empty())
		text.append("# ").append(comment).append("\n");
	text += std::to_string(x_) + " " + std::to_string(y) + "\n";
	return std::fwrite(text.data(), 1, text.size(), out_) == text.size();
}

bool pbm_writer::row(const unsigned char *bits)
{
	if (plain_) {
		char *q = line_.data();
		for (int c = 0; c < x_; c++) {
			if (c > 0 && c % plain_line == 0)
				*q++ = '\n';
			*q++ = (bits[c >> 3] & (0x80 >> (c & 7))) ? '1' : '0';
		}
		*q = '\n';
	} else {
		std::memcpy(line_.data(), bits, line_.size());
		line_.back() = static_cast<char>(line_.back() & last_byte_mask(x_));
	}
	return std::fwrite(line_.data(), 1, line_.size(), out_) == line_.size();
}

}  // namespace fern
