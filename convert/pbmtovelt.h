// pbmtovelt: turns a PBM picture into a VELT file, for the printers.
#pragma once

#include <cstdio>
#include <string>

namespace fern {

struct tovelt_options {
	std::string input;   // empty: standard input
	std::string output;  // empty: standard output
	int trace = 0;
};

// Reads the command line; option errors end through error().
tovelt_options parse_tovelt_options(int argc, char **argv);

// Reads the PBM picture `in` (`name` in messages) and writes it to `out` as
// a VELT file whose header names o.output; every fault of the input ends
// through error().  It stops at the first write that fails, which leaves its
// mark on `out` for the caller.
void pbm_to_velt(std::FILE *in, const std::string &name, std::FILE *out, const tovelt_options &o);

// The whole program; returns its exit status.
int pbmtovelt(int argc, char **argv);

}  // namespace fern
