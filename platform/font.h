// The screen's 8 x 8 font: the digits and the minus sign, enough for
// numbers.
#pragma once

namespace fern {

// The eight rows of c's glyph, '#' for a set pixel, or nullptr when the font
// has no glyph for c.
const char *const *glyph(char c);

}  // namespace fern
