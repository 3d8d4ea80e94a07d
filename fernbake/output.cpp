/*
 * Turns the -g or -c choice and the output's name into a picture kind and a file format, then
 * writes that picture's header and rows. choose_picture settles the format first, and
 * check_picture_size then ends the run for sizes that format can't hold. picture_out writes or
 * starts the header as it is built, takes the rows top first, and its finish closes the PNG, JPEG
 * or WebP stream. Once a write falls short, ok_ stays false, later rows are dropped, and why_
 * keeps the errno of that first failure.
 */
#include "fernbake/output.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/report.h"
#include "formats/pnm.h"
#include "formats/velt.h"

namespace fern {

namespace {

bool ends_with(const std::string &s, const char *tail)
{
	// Only s is lowered, so tail must already be lower case: "FERN.PNG" ends with ".png".
	const size_t n = std::strlen(tail);
	if (s.size() < n)
		return false;
	for (size_t i = 0; i < n; i++)
		if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
			return false;
	return true;
}

// The extension of the file's own name, from its dot; "" when it has none
// (a name that starts with its only dot, as ".out", has none either).
std::string extension(const std::string &path)
{
	// A dot in the directory part, as in "dir.d/out", lies before leaf, and a leading dot, as in
	// ".out", sits at leaf; neither counts as an extension.
	const size_t slash = path.find_last_of('/');
	const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
	const size_t dot = path.find_last_of('.');
	return dot == std::string::npos || dot <= leaf ? std::string() : path.substr(dot);
}

const char *kind_name(picture_kind k)
{
	return k == picture_kind::bits ? "one-bit" : k == picture_kind::grey ? "grey" : "colour";
}

size_t row_bytes(picture_kind k, int x)
{
	// One-bit rows take velt_xbytes bytes, grey rows x bytes, and colour rows 3x bytes, so 512
	// colour pixels make 1536 bytes.
	return k == picture_kind::bits ? static_cast<size_t>(velt_xbytes(x))
	                               : static_cast<size_t>(x) * (k == picture_kind::colour ? 3 : 1);
}

}  // namespace

picture_choice choose_picture(picture_kind asked, const std::string &output)
{
	const struct {
		const char *ending;
		file_format format;
		picture_kind holds;
	} netpbm[] = {
		{".pbm", file_format::pbm, picture_kind::bits},
		{".pgm", file_format::pgm, picture_kind::grey},
		{".ppm", file_format::ppm, picture_kind::colour},
	};
	// PNG is tested first and keeps whatever kind was asked, one-bit included.
	if (ends_with(output, ".png"))
		return {asked, file_format::png};
	for (const auto &n : netpbm) {
		if (!ends_with(output, n.ending))
			continue;
		// Bits here means neither -g nor -c was given, so the name picks the kind: "a.pgm" alone
		// gives a grey picture.
		if (asked != picture_kind::bits && asked != n.holds)
			error("-o: a %s file holds no %s picture", n.ending + 1, kind_name(asked));
		return {n.holds, n.format};
	}
	// Past the netpbm names, a one-bit picture is VELT for any name, with or without an extension.
	if (asked == picture_kind::bits)
		return {asked, file_format::velt};
	if (ends_with(output, ".jpg") || ends_with(output, ".jpeg"))
		return {asked, file_format::jpeg};
	if (ends_with(output, ".webp"))
		return {asked, file_format::webp};
	const std::string ext = extension(output);
	if (!ext.empty())
		error("-o: no picture format has the extension '%s': a %s picture is .png, .jpg, .jpeg, .webp, "
		      "%s, or netpbm with no extension",
		      ext.c_str(), kind_name(asked), asked == picture_kind::grey ? ".pgm" : ".ppm");
	// Reached only with no extension, standard output included: grey goes to pgm, colour to ppm.
	return {asked, asked == picture_kind::grey ? file_format::pgm : file_format::ppm};
}

void check_picture_size(picture_choice c, int x, int y)
{
	if (c.format == file_format::webp && (x > webp_writer::max_side || y > webp_writer::max_side))
		error("-o: a WebP picture is at most %d pixels across and down", webp_writer::max_side);
}

picture_out::picture_out(std::FILE *out, picture_choice c, const std::string &name, int x, int y,
                         const std::vector<png_note> &notes)
	: out_(out), c_(c), x_(x)
{
	const bool colour = c.kind == picture_kind::colour;
	switch (c.format) {
	case file_format::velt:
		ok_ = velt_write_header(out, name, x, y);
		break;
	case file_format::pbm:
		pbm_ = std::make_unique<pbm_writer>(out, false, x);
		ok_ = pbm_->header("", y);
		break;
	case file_format::pgm:
	case file_format::ppm:
		ok_ = pnm_write_header(out, c.format == file_format::ppm, x, y);
		break;
	case file_format::png:
		png_ = std::make_unique<png_writer>(out, x, y,
		                                    c.kind == picture_kind::bits   ? png_writer::bits
		                                    : c.kind == picture_kind::grey ? png_writer::grey
		                                                                   : png_writer::rgb,
		                                    notes);
		break;
	case file_format::jpeg:
		jpeg_ = std::make_unique<jpeg_writer>(out, x, y, colour);
		break;
	case file_format::webp:
		webp_ = std::make_unique<webp_writer>(out, x, y, colour);
		ok_ = webp_->ok();
		break;
	}
	// errno is read right after the failing header call, before another call can change it.
	if (!ok_)
		why_ = errno;
}

picture_out::~picture_out() = default;

void picture_out::row(const uint8_t *pixels)
{
	if (!ok_)
		return;
	// The velt, pgm and ppm formats set no writer, so their rows go to the file as they are.
	if (png_)
		ok_ = png_->row(pixels);
	else if (jpeg_)
		ok_ = jpeg_->row(pixels);
	else if (webp_)
		ok_ = webp_->row(pixels);
	else if (pbm_)
		ok_ = pbm_->row(pixels);
	else
		ok_ = std::fwrite(pixels, 1, row_bytes(c_.kind, x_), out_) == row_bytes(c_.kind, x_);
	if (!ok_)
		why_ = errno;
}

bool picture_out::finish()
{
	// Only the PNG, JPEG and WebP writers have an ending to write, and an earlier failure skips
	// it.
	if (ok_ && ((png_ && !png_->finish()) || (jpeg_ && !jpeg_->finish()) || (webp_ && !webp_->finish()))) {
		ok_ = false;
		why_ = errno;
	}
	return ok_;
}

}  // namespace fern
