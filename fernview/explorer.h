// The explorer: one set in a window of its own, in full colour at the
// window's own pixel size, to look at, zoom into, shape by hand and save.
#pragma once

#include <string>

#include "engine/ifs.h"

namespace fern {

enum class explore_end {
	quit,    // with q or Escape
	closed,  // by closing the window
};

// Opens the window on the set (its maps in use, colours, density, levels
// and area, as a data file gives them; `name` for the title) and runs until
// the user quits.  "Initgraph: %s" through error() when no window opens.
explore_end explore(const ifs_set &set, const std::string &name);

// fernview FILE: reads the data file, whose errors are the reader's and
// come before any window, then explores it.
void explore_file(const std::string &path, int trace);

}  // namespace fern
