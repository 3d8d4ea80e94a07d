// fernview: shows one random IFS after another, drawn with more and more of
// its maps, until a key other than the space bar is pressed.
#pragma once

#include <array>

#include "engine/ifs.h"
#include "platform/screen.h"

namespace fern {

constexpr int max_maps = 50;

// The map store, the colour table and the one set over them, as they are
// when the program starts.
struct view_store {
	std::array<ifs_map, max_maps> maps{};
	std::array<ifs_colour, 16> colours{};
	ifs_set set{};

	view_store();
	view_store(const view_store &) = delete;
	view_store &operator=(const view_store &) = delete;
};

struct view_options {
	int lower = 2, upper = 8; // fewest and most maps in a set
	double factor = 1.0;      // each picture gets about 2000 * factor points
	int show_count = 0;       // write the count of maps in use before each picture
	int imm = 0;              // intensity levels; 0 draws each map in its colour
	int trace = 0;
};

// Reads the command line; errors end through error(), after the usage text
// where the mistake was in the options themselves.
view_options parse_view_options(int argc, char **argv);

// Invents sets and draws them on s until a key other than the space bar is
// read.  set holds the map and colour arrays and the fixed fields.
void picture_loop(ifs_set &set, const view_options &o, screen &s);

// The whole program; returns its exit status.
int fernview(int argc, char **argv);

}  // namespace fern
