// velttopbm: writes a VELT file as a PBM picture, for the common image tools.
#pragma once

#include <cstdio>
#include <string>

namespace fern {

struct topbm_options {
	std::string input;   // empty: standard input
	std::string output;  // empty: standard output
	int plain = 0;       // P1 instead of P4
	int trace = 0;
};

// Reads the command line; option errors end through error().
topbm_options parse_topbm_options(int argc, char **argv);

// Reads the VELT file `in` (`name` in messages) and writes it to `out` as
// PBM; every fault of the input ends through error().  It stops at the
// first write that fails, which leaves its mark on `out` for the caller.
void velt_to_pbm(std::FILE *in, const std::string &name, std::FILE *out, const topbm_options &o);

// The whole program; returns its exit status.
int velttopbm(int argc, char **argv);

}  // namespace fern
