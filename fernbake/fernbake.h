// fernbake: renders an IFS data file into a VELT bit image, or a grey or
// colour picture of the density of its points.
#pragma once

#include <string>

#include "fernbake/output.h"

namespace fern {

struct bake_options {
	std::string input;   // the IFS data file
	std::string output;  // empty: standard output
	int x = 512, y = 512;
	bool sized_x = false, sized_y = false;   // -x or -y given (-s gives neither)
	double factor = 1.0;                     // density multiplier
	bool reduce = true;                      // divide the density by imm in intensity mode
	picture_kind kind = picture_kind::bits;  // -g, -c
	int samples = 1;                         // -a: samples across and down a pixel
	double gamma = 2.2;                      // -G
	bool fit = false;                        // -f: the area from the attractor
	int quiet = 0;
	int trace = 0;
};

// Reads the command line; option errors end through error().
bake_options parse_bake_options(int argc, char **argv);

// The whole program; returns its exit status.
int fernbake(int argc, char **argv);

}  // namespace fern
