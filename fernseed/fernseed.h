// fernseed: invents random sets that pass a quality test and writes each
// as a numbered data file, with variations of each if asked.
#pragma once

#include <cstdint>
#include <string>

#include "engine/invent.h"

namespace fern {

struct seed_options {
	std::string output;  // the directory
	uint64_t count = 0;  // -n: sets to write; 0 until given
	uint64_t first = 0;  // --first: the number of the first
	int variants = 0;    // -v: variants of each set
	bool upper_given = false;
	seed_recipe recipe;
	int trace = 0;
};

// Reads the command line; option errors end through error().
seed_options parse_seed_options(int argc, char **argv);

// The name of set `number`, or of one of its variants (from 1), in `dir`:
// DIR/NNNNNN.ifs and DIR/NNNNNN-VVV.ifs, numbers of at least six and three
// digits, so that in a directory of fewer than a million sets the names
// sort by number with each set's variants beside it.
std::string seed_file_name(const std::string &dir, uint64_t number, int variant);

// The first comment line of each file: how it was made.
std::string seed_comment(const seed_options &o, uint64_t number, int variant, int attempt);

// The whole program; returns its exit status.
int fernseed(int argc, char **argv);

}  // namespace fern
