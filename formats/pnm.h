// The grey and colour pictures of the common image tools: raw PGM (P5, a
// byte a pixel) and raw PPM (P6, red, green, blue bytes), 255 for white,
// rows from the top.  The header goes first; the rows follow as bytes.
#pragma once

#include <cstdio>

namespace fern {

// "P5" (colour false) or "P6", the width, the height and 255.  False when
// the write fell short.
bool pnm_write_header(std::FILE *out, bool colour, int x, int y);

}  // namespace fern
