/*
 * Builds, writes, reads and parses the 128-byte VELT header, and writes packed rows.
 * velt_make_header prints into a zeroed block, so zero bytes follow the text. velt_parse_header
 * reads it back through block_scanner, which stops at the first zero byte or at the block's end,
 * so a block with no zero in it is never overrun.
 */
#include "formats/velt.h"

#include <climits>
#include <cstdio>

#include "base/report.h"

namespace fern {

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

velt_block velt_make_header(std::string_view name, int x, int y)
{
	std::string field(name.empty() ? std::string_view("no_file") : name.substr(0, velt_name_room));
	for (char &c : field)
		if (is_blank(c))
			c = '_';
	velt_block block{};
	// The longest text fits with room to spare: 99 name characters, a blank, "-2147483648", a
	// blank, eleven more and the newline make 124 bytes, plus the zero.
	std::snprintf(block.data(), block.size(), "%s %d %d\n", field.c_str(), x, y);
	return block;
}

bool velt_write_header(std::FILE *out, std::string_view name, int x, int y)
{
	const velt_block header = velt_make_header(name, x, y);
	return std::fwrite(header.data(), header.size(), 1, out) == 1;
}

bool velt_write_rows(std::FILE *out, const uint8_t *rows, int x, size_t count)
{
	// fwrite returns 0 for a count of 0, which would look like a short write, so that case is
	// taken as success first.
	return count == 0 || std::fwrite(rows, static_cast<size_t>(velt_xbytes(x)), count, out) == count;
}

namespace {

// Reads the block like sscanf would read a C string: it ends at the first
// zero byte or at the end of the block.
struct block_scanner {
	const char *p, *end;

	bool at_end() const { return p == end || *p == '\0'; }
	void skip_blanks()
	{
		while (!at_end() && is_blank(*p))
			++p;
	}
	bool word(std::string &out)
	{
		skip_blanks();
		if (at_end())
			return false;
		out.clear();
		for (; !at_end() && !is_blank(*p); ++p)
			if (out.size() < velt_name_room)
				out += *p;
		return true;
	}
	bool integer(int &out)
	{
		skip_blanks();
		const char *q = p;
		bool neg = false;
		if (q != end && (*q == '+' || *q == '-'))
			neg = *q++ == '-';
		if (q == end || *q < '0' || *q > '9')
			return false;
		long long v = 0;
		// Once v passes INT_MAX, further digits are consumed but not added, so v never overflows
		// before it is clamped.
		for (; q != end && *q >= '0' && *q <= '9'; ++q)
			if (v <= INT_MAX)
				v = v * 10 + (*q - '0');
		if (v > INT_MAX)
			v = INT_MAX;
		out = static_cast<int>(neg ? -v : v);
		p = q;
		return true;
	}
};

}  // namespace

bool velt_parse_header(const velt_block &block, velt_header &h)
{
	h = velt_header{};
	block_scanner s{block.data(), block.data() + block.size()};
	if (s.word(h.name) && s.integer(h.x))
		s.integer(h.y);
	return h.x >= 1 && h.x <= velt_max_side && h.y >= 1 && h.y <= velt_max_side;
}

bool velt_read_header(std::FILE *in, const std::string &name, velt_header &h)
{
	velt_block block;
	if (std::fread(block.data(), block.size(), 1, in) != 1)
		error("premature end of file '%s'", name.c_str());
	return velt_parse_header(block, h);
}

}  // namespace fern
