// fernview's pictures on the screen: starting and stopping it, the palette
// made from a set's colours, and the count of maps in use.
#pragma once

#include <cstdint>

#include "engine/ifs.h"
#include "fernview/screen.h"
#include "platform/window.h"

namespace fern {

// Opens the window on s, through the program's one video start, and sets
// the context's x_max and y_max to the screen's; ends through error() when
// there is no display.
void grstart(screen &s, show_context &ctx, video &v);

// Closes the window; nothing when there is none.
void grstop(screen &s);

// The 6-bit EGA colour of an entry whose levels are 0 to 3: level 1 sets a
// component's low bit (red 32, green 16, blue 8), level 2 its high bit
// (red 4, green 2, blue 1), level 3 both; other levels set neither.
uint8_t egacolour(const ifs_colour &c);

// The first n entries of colours (16 at most) as a palette.
void makepalette(const ifs_colour *colours, int n, palette_record &p);

// Installs the palette of set's colour table.
void usepalette(screen &s, const ifs_set &set);

// Writes text at the current position in the drawing colour, over a box of
// the background that wipes out what was there.
void showtext(screen &s, const char *text);

// Writes count in the top left corner in the given colour.
void showcount(screen &s, int count, int colour);

}  // namespace fern
