// PNG pictures, written a row at a time through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fern {

// A text chunk (iTXt): a keyword of 1 to 79 Latin-1 letters, and the text.
struct png_note {
	std::string keyword, text;
};

// The keywords of the chunks a picture carries its recipe in: the data file,
// as read, and the options that drew it.
constexpr const char *png_data_keyword = "fern-ifs";
constexpr const char *png_options_keyword = "fern-options";

// The eight bytes every PNG file starts with.
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

class png_writer {
public:
	enum kind {
		bits,  // one bit a pixel, laid out as a VELT row: a set bit is ink (black)
		grey,  // a byte a pixel, 0 black
		rgb,   // three bytes a pixel, red, green, blue
	};

	// Writes the header of an x by y picture to `out`, with the notes as
	// uncompressed iTXt chunks before the pixels.
	png_writer(std::FILE *out, int x, int y, kind k, const std::vector<png_note> &notes = {});
	~png_writer();
	png_writer(const png_writer &) = delete;
	png_writer &operator=(const png_writer &) = delete;

	// The next row, top first.  False once anything failed.
	bool row(const uint8_t *pixels);
	// The end of the file, after the last row.  False when anything failed.
	bool finish();

private:
	struct state;
	std::unique_ptr<state> s_;
};

// The data file a PNG picture carries (the note `png_data_keyword`), read
// from `in`, whose first `signature_read` bytes (the signature, checked by
// the caller) are already taken.  Ends the program with "'NAME': a PNG
// picture with no data file in it" when it carries none, and with "'NAME':
// a PNG picture that can't be read" when it is broken before one is found.
std::string png_data_file(std::FILE *in, int signature_read, const std::string &name);

}  // namespace fern
