// fernview: shows one random IFS after another, drawn with more and more of
// its maps, until a key other than the space bar is pressed.
#pragma once

#include <functional>
#include <string>

#include "engine/ifs.h"
#include "fernview/screen.h"

namespace fern {

// The map store, the colour table and the one set over them, as they are
// when the program starts: colour 15 is grey at two thirds, until a set has
// 15 maps.
struct view_store : ifs_store {
	view_store() { colours[15] = {2, 2, 2}; }
};

struct view_options {
	int lower = 2, upper = 8;  // fewest and most maps in a set
	double factor = 1.0;       // each picture gets about 2000 * factor points
	int show_count = 0;        // write the count of maps in use before each picture
	int imm = 0;               // intensity levels; 0 draws each map in its colour
	int trace = 0;
	std::string file;  // a data file to explore instead
};

// What the slideshow's x does with the set on the screen: true when the
// program should end (the explorer's window was closed).
using explore_hook = std::function<bool(const ifs_set &shown)>;

// Reads the command line; errors end through error(), after the usage text
// where the mistake was in the options themselves.  The first argument that
// is no option names a data file; a second is a mistake.
view_options parse_view_options(int argc, char **argv);

// Invents sets and draws them on s until a key other than the space bar (or
// s or x) is read.  set holds the map and colour arrays and the fixed
// fields; ctx is the screen's size and the generator, which the sets are
// invented from too.  x hands the set on the screen to `explore`.
void picture_loop(ifs_set &set, const view_options &o, screen &s, show_context &ctx, const explore_hook &explore = {});

// The whole program; returns its exit status.
int fernview(int argc, char **argv);

}  // namespace fern
