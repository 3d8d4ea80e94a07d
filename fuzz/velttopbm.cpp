// velttopbm's conversion on any VELT file, the first byte choosing -p and
// -t.  What it writes is read back with the PBM reader: the size of the
// header, and every row that the file held in full, the bits beyond the
// width cleared.  A header that is short or unusable gives its message and
// no output; pixel data that end early give the rows before, then the
// message.
#include <algorithm>
#include <string>
#include <vector>

#include "base/report.h"
#include "convert/velttopbm.h"
#include "formats/pbm.h"
#include "formats/velt.h"
#include "fuzz/converter.h"

using namespace fern;
using fern::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	const uint8_t flags = in.byte();
	topbm_options o;
	o.plain = flags & 1;
	o.trace = flags >> 1 & 1;
	const std::string file(reinterpret_cast<const char *>(in.p), in.left);

	const fuzz::outcome r = fuzz::run_conversion(
		in.p, in.left, [&](std::FILE *velt, std::FILE *out) { velt_to_pbm(velt, "in.velt", out, o); });
	const std::string &pbm = r.out, &err = r.err;

	velt_header h;
	if (!fuzz::usable_header(file, r, "premature end of file 'in.velt'",
	                         {"'in.velt' is not a VELT file",
	                          "picture size %d x %d out of range (1 to 32767) in file 'in.velt'"},
	                         h))
		return 0;
	const int xbytes = velt_xbytes(h.x);
	const long rows = std::min<long>(h.y, static_cast<long>(file.size() - velt_header_size) / xbytes);
	if (rows < h.y)
		check(err == "premature end of file 'in.velt' after " + std::to_string(rows) + " of " +
		                      std::to_string(h.y) + " rows",
		      "short data: '%s'", err.c_str());
	else
		check(err.empty(), "whole file: '%s'", err.c_str());

	fuzz::memory_in back(reinterpret_cast<const uint8_t *>(pbm.data()), pbm.size());
	try {
		pbm_reader reader(back.f, "back");
		check(reader.x() == h.x && reader.y() == h.y && reader.plain() == (o.plain != 0),
		      "read back as %d x %d", reader.x(), reader.y());
		std::vector<unsigned char> row(static_cast<size_t>(xbytes));
		for (long r = 0; r < rows; r++) {
			reader.read_row(row.data());
			std::string want = file.substr(static_cast<size_t>(velt_header_size + r * xbytes), row.size());
			if (h.x % 8)
				want.back() = static_cast<char>(want.back() & (0xff00 >> (h.x % 8)));
			check(want.compare(0, row.size(), reinterpret_cast<const char *>(row.data()), row.size()) == 0,
			      "row %ld differs", r);
		}
	} catch (const fatal_error &e) {
		check(false, "written PBM unreadable: '%s'", e.what());
	}
	return 0;
}
