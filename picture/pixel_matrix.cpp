#include "picture/pixel_matrix.h"

#include <new>

#include "base/report.h"
#include "formats/velt.h"

namespace fern {

pixel_matrix::pixel_matrix(int x_, int y_) : x(x_), y(y_), xbytes(velt_xbytes(x_))
{
	try {
		bytes.resize(static_cast<size_t>(xbytes) * static_cast<size_t>(y));
	} catch (const std::bad_alloc &) {
		error("out of memory for the pixel matrix");
	}
}

int write_pixel_matrix(std::FILE *out, const pixel_matrix &m, std::string_view name)
{
	if (!velt_write_header(out, name, m.x, m.y) ||
	    !velt_write_rows(out, m.bytes.data(), m.x, static_cast<size_t>(m.y)))
		return 0;
	// A full disk often shows only when the buffer goes out.
	return std::fflush(out) == 0;
}

}  // namespace fern
