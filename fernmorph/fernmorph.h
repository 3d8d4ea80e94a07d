// fernmorph: the in-between sets of two or more sets (keyframes), each
// written as a numbered data file that fernbake draws.
#pragma once

#include <string>
#include <vector>

namespace fern {

struct morph_options {
	std::vector<std::string> keys;  // the keyframes' data files, in order
	std::string sets;               // -k: the directory of the data files
	int frames = 24;                // -n: from one keyframe to the next
	bool loop = false;              // -l: on from the last back to the first
	int trace = 0;
};

// Reads the command line; option errors end through error().
morph_options parse_morph_options(int argc, char **argv);

// The whole program; returns its exit status.
int fernmorph(int argc, char **argv);

}  // namespace fern
