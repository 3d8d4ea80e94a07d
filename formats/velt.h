// The VELT bit-image file: a 128-byte text header "name x y\n" padded with
// zero bytes, then y rows of xbytes bytes, one bit per pixel, 0x80 leftmost.
// Every program that reads or writes one uses these rules.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fern {

constexpr int velt_header_size = 128;
constexpr int velt_name_room = 99;    // characters of the name field
constexpr int velt_max_side = 32767;  // largest width or height

using velt_block = std::array<char, velt_header_size>;

struct velt_header {
	std::string name;  // at most velt_name_room characters
	int x = 0;         // width in pixels
	int y = 0;         // height in rows
};

// Bytes in one pixel row: x / 8, rounded up.
constexpr int velt_xbytes(int x) { return x / 8 + (x % 8 != 0); }

// The header block for a picture written under `name` ("no_file" when
// empty).  The name field keeps the first 99 characters, and white space in
// it becomes "_", since a blank inside the field would split it for readers.
velt_block velt_make_header(std::string_view name, int x, int y);

// Writes the header block of a picture written under `name`, then `count`
// rows of velt_xbytes(x) bytes each, which may come a few at a time.
// False when a write fell short.
bool velt_write_header(std::FILE *out, std::string_view name, int x, int y);
bool velt_write_rows(std::FILE *out, const uint8_t *rows, int x, size_t count);

// Parses a header block as "%s %d %d", never looking past its 128 bytes.
// Missing numbers stay 0; numbers too large for an int saturate.  The name
// is cut to 99 characters.  Returns whether the picture is usable: both
// sizes from 1 to 32767.
bool velt_parse_header(const velt_block &block, velt_header &h);

// Reads the header block from `in` and parses it into `h`, returning
// velt_parse_header's verdict; a file too short to hold the block ends the
// program with "premature end of file '%s'", naming `name`.
bool velt_read_header(std::FILE *in, const std::string &name, velt_header &h);

}  // namespace fern
