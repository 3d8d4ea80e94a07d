// fernbake: renders an IFS data file into a VELT bit image.
#pragma once

#include <array>
#include <string>

#include "engine/ifs.h"

namespace fern {

struct bake_options {
	std::string input;  // the IFS data file
	std::string output; // empty: standard output
	int x = 512, y = 512;
	double factor = 1.0; // density multiplier
	bool reduce = true;  // divide the density by imm in intensity mode
	int quiet = 0;
	int trace = 0;
};

// The program's set and the fixed arrays it points into: 50 maps, 16
// colours, groups 0 to 25.
struct bake_store {
	std::array<ifs_map, 50> maps{};
	std::array<ifs_colour, 16> colours{};
	ifs_set set{};
	bake_store();
};

// Reads the command line; option errors end through error().
bake_options parse_bake_options(int argc, char **argv);

// The whole program; returns its exit status.
int fernbake(int argc, char **argv);

}  // namespace fern
