// fernbake: renders an IFS data file into a VELT bit image.
#pragma once

#include <string>

namespace fern {

struct bake_options {
	std::string input;   // the IFS data file
	std::string output;  // empty: standard output
	int x = 512, y = 512;
	double factor = 1.0;  // density multiplier
	bool reduce = true;   // divide the density by imm in intensity mode
	int quiet = 0;
	int trace = 0;
};

// Reads the command line; option errors end through error().
bake_options parse_bake_options(int argc, char **argv);

// The whole program; returns its exit status.
int fernbake(int argc, char **argv);

}  // namespace fern
