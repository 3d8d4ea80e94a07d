// The colours of a density picture, as fernbake and fernview draw it.
#pragma once

#include "engine/ifs.h"
#include "picture/density.h"

namespace fern {

// The default colours, as levels 0 to 3, for a file without colour lines:
// black, then fifteen that tell maps apart.
extern const level_palette default_palette;

// Readies `set` (the copy to be drawn: it may change the maps' colour
// fields) for a colour picture and returns the palette its colours index.
// A file's colour lines, when it has any, are its palette, and each map
// draws in the entry its colour field names.  Without them each map draws
// in a default colour of its own, by its place in the file, so that the
// maps can be told apart: a map of colour 0 stays black, and one of a
// negative colour takes the previous point's, as in the engine.  An
// intensity-mode set keeps its fields: its pixels show the entries of their
// levels.
level_palette colour_points(ifs_set &set);

}  // namespace fern
