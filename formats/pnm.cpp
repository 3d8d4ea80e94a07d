/*
 * Writes the raw PGM or PPM header; the rows follow as bytes.
 */
#include "formats/pnm.h"

namespace fern {

bool pnm_write_header(std::FILE *out, bool colour, int x, int y)
{
	return std::fprintf(out, "P%c\n%d %d\n255\n", colour ? '6' : '5', x, y) > 0;
}

}  // namespace fern
