// veltpost: turns a VELT file into a one-page PostScript program.
#pragma once

#include <cstdio>
#include <string>

namespace fern {

struct post_options {
	std::string input;
	std::string output;  // empty: standard output
	int black = 0;       // leave the bits alone: points print white on black
	int square = 0;      // a 500 point square instead of the whole page
	int eps = 0;         // Encapsulated PostScript: the picture's own box, for documents
	int trace = 0;
};

// Reads the command line; option errors end through error().
post_options parse_post_options(int argc, char **argv);

// Reads the VELT file `in` (o.input in messages) and writes the PostScript
// program to `out`; every fault ends through error().
void velt_to_postscript(std::FILE *in, std::FILE *out, const post_options &o);

// The whole program; returns its exit status.
int veltpost(int argc, char **argv);

}  // namespace fern
