// pbmtovelt's conversion on any PBM file, the first byte choosing -t and
// whether -o names the output.  The VELT file must be the header that
// names the output, then exactly the rows that the PBM reader reads from
// the same bytes; a fault ends with the reader's own message, and a header
// the reader refuses leaves no output at all.
#include <string>

#include "base/report.h"
#include "convert/pbmtovelt.h"
#include "formats/pbm.h"
#include "formats/velt.h"
#include "fuzz/converter.h"

using namespace fern;
using fern::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	const uint8_t flags = in.byte();
	tovelt_options o;
	o.trace = flags & 1;
	if (flags & 2)
		o.output = "out.velt";

	const fuzz::outcome r = fuzz::run_conversion(
		in.p, in.left, [&](std::FILE *pbm, std::FILE *out) { pbm_to_velt(pbm, "in", out, o); });

	// The same bytes through the reader alone.
	fuzz::memory_in again(in.p, in.left);
	std::string want, want_err;
	try {
		pbm_reader reader(again.f, "in");
		const velt_block header = velt_make_header(o.output, reader.x(), reader.y());
		want.assign(header.begin(), header.end());
		std::string row(static_cast<size_t>(velt_xbytes(reader.x())), '\0');
		for (int r = 0; r < reader.y(); r++) {
			reader.read_row(reinterpret_cast<unsigned char *>(row.data()));
			want += row;
		}
	} catch (const fatal_error &e) {
		want_err = e.what();
	}
	check(r.err == want_err, "message '%s', the reader's '%s'", r.err.c_str(), want_err.c_str());
	check(r.out == want, "VELT file of %zu bytes, %zu wanted", r.out.size(), want.size());
	return 0;
}
