// What fernbake writes: the kind of picture and the file format, chosen by
// the options and the output's name, and a writer of its rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/jpeg.h"
#include "formats/pbm.h"
#include "formats/png.h"
#include "formats/webp.h"

namespace fern {

enum class picture_kind {
	bits,    // one bit a pixel: the VELT picture
	grey,    // the density of the points (-g)
	colour,  // their colours at that density (-c)
};

enum class file_format { velt, pbm, pgm, ppm, png, jpeg, webp };

struct picture_choice {
	picture_kind kind;
	file_format format;
};

// The kind asked for with -g or -c (`asked`, bits when neither), and the
// format the output's name asks for, whatever the case of its extension:
// NAME.png PNG; NAME.pbm, NAME.pgm and NAME.ppm netpbm; for grey and colour
// pictures NAME.jpg and NAME.jpeg JPEG, NAME.webp WebP, and a name without
// an extension (or standard output) netpbm.  Any other name is VELT for the
// one-bit picture, and an error for the others.  A netpbm name picks the
// kind when no option did; a name that can't hold the kind asked for is an
// error.
picture_choice choose_picture(picture_kind asked, const std::string &output);

// Ends the program when the chosen format has no room for an x by y
// picture.
void check_picture_size(picture_choice c, int x, int y);

// Writes a picture of x by y pixels to `out` a row at a time, in the
// chosen format: the header first, then each row, top first.  A bits row is
// laid out as a VELT row (a set bit is ink); a grey row has a byte a pixel;
// a colour row three, red, green and blue.  `name` goes into a VELT header,
// the notes into a PNG picture (the other formats leave them out).
class picture_out {
public:
	picture_out(std::FILE *out, picture_choice c, const std::string &name, int x, int y,
	            const std::vector<png_note> &notes = {});
	~picture_out();

	// False once a write fell short.
	bool ok() const { return ok_; }
	// The errno of the write that fell short, 0 when none is known.
	int why() const { return why_; }
	void row(const uint8_t *pixels);
	// The end of the file, after the last row; false when anything failed.
	bool finish();

private:
	std::FILE *out_;
	picture_choice c_;
	int x_;
	bool ok_ = true;
	int why_ = 0;
	std::unique_ptr<png_writer> png_;
	std::unique_ptr<pbm_writer> pbm_;
	std::unique_ptr<jpeg_writer> jpeg_;
	std::unique_ptr<webp_writer> webp_;
};

}  // namespace fern
