// The PBM reader on any bytes.  It ends with one of its messages or gives
// a size from 1 to 32767 and rows whose bits beyond the width are 0; every
// row it gave, written again with the PBM writer in the same form, reads
// back the same.
#include <string>
#include <vector>

#include "base/report.h"
#include "formats/pbm.h"
#include "formats/velt.h"
#include "fuzz/fuzz.h"

using namespace fern;
using fern::fuzz::check;

namespace {

// The messages of the PBM reader, about a file named 'in'.
bool pbm_message(const std::string &m)
{
	return fuzz::matches_one({"premature end of file 'in'", "'in' is not a PBM file", "bad PBM header in file 'in'",
	                          "picture size %d x %d out of range (1 to 32767) in file 'in'",
	                          "premature end of file 'in' after %d of %d rows",
	                          "bad character %s in row %d, column %d of file 'in'"},
	                         m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::memory_in in(data, size);
	std::vector<std::string> rows;
	int x = 0, y = 0;
	bool plain = false;
	try {
		pbm_reader reader(in.f, "in");
		x = reader.x();
		y = reader.y();
		plain = reader.plain();
		check(x >= 1 && x <= velt_max_side && y >= 1 && y <= velt_max_side, "size %d x %d", x, y);
		std::string row(static_cast<size_t>(velt_xbytes(x)), '\0');
		for (int r = 0; r < y; r++) {
			reader.read_row(reinterpret_cast<unsigned char *>(row.data()));
			if (x % 8)
				check((row.back() & (0xff >> (x % 8))) == 0, "bits beyond the width in row %d", r);
			rows.push_back(row);
		}
	} catch (const fatal_error &e) {
		check(pbm_message(e.what()), "unexpected message '%s'", e.what());
		if (x == 0)
			return 0;
	}

	fuzz::memory_out out;
	pbm_writer writer(out.f, plain, x);
	writer.header("again", y);
	for (const std::string &row : rows)
		writer.row(reinterpret_cast<const unsigned char *>(row.data()));
	const std::string again = out.take();
	fuzz::memory_in back(reinterpret_cast<const uint8_t *>(again.data()), again.size());
	try {
		pbm_reader reader(back.f, "again");
		check(reader.x() == x && reader.y() == y, "read back as %d x %d", reader.x(), reader.y());
		std::string row(static_cast<size_t>(velt_xbytes(x)), '\0');
		for (size_t r = 0; r < rows.size(); r++) {
			reader.read_row(reinterpret_cast<unsigned char *>(row.data()));
			check(row == rows[r], "row %zu differs", r);
		}
	} catch (const fatal_error &e) {
		check(false, "written PBM unreadable: '%s'", e.what());
	}
	return 0;
}
