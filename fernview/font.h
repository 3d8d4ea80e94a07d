// The screen's 8 x 8 font: every printable ASCII character, enough for
// numbers and short messages.
#pragma once

#include <cstdint>

namespace fern {

// The eight rows of c's glyph, top row first, the leftmost pixel of a row
// in its top bit; nullptr when the font has no glyph for c.
const uint8_t *glyph(char c);

}  // namespace fern
