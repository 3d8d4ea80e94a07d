// The explorer: one set in a window of its own, in full colour at the
// window's own pixel size, to look at, zoom into, shape by hand and save.
#pragma once

#include <string>
#include <vector>

#include "engine/ifs.h"
#include "platform/window.h"

namespace fern {

enum class explore_end {
	quit,    // with q or Escape
	closed,  // by closing the window
};

// Where the set came from, for the title and the files saved.
struct explore_source {
	std::string name;                   // for the title: the data file's name without its folders, or what else
	std::string path;                   // the data file as it was named; "" for a random set
	std::vector<std::string> comments;  // its comment lines, which the files saved keep
};

// Opens the window on the set (its maps in use, colours, density, levels
// and area, as a data file gives them), through the program's one video
// start, and runs until the user quits.  "Initgraph: %s" through error()
// when no window opens.
explore_end explore(video &v, const ifs_set &set, const explore_source &from);

// fernview FILE: reads the data file (or the one a PNG picture carries),
// whose errors are the reader's and come before any window, then explores
// it.
void explore_file(video &v, const std::string &path, int trace);

}  // namespace fern
