// The IFS data file writer: the other half of ifsread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ifs.h"

namespace fern {

// Writes set to f as a data file that ifsread reads back to the same set,
// bit for bit, into a colour table that starts at zero (as the programs'
// tables do):
// - `kept`, comment lines of the file the set came from ("#..." as the
//   reader passed them over), as they were;
// - the comment, as "# " lines;
// - the header (the maps in use, the density and imm), the area, and one
//   line per map in use;
// - the colour entries up to the last that is not 0 0 0.
// Each double is written in the shortest form that reads back to it
// exactly (0.4, not 0.40000000000000002); they must be finite, as the
// reader knows no others.  No line is longer than the reader takes, and a
// byte that the reader drops or stops at (carriage return, Ctrl-Z) is
// never written: a comment holding one gets '?' instead.  Returns false
// as soon as a write fails, with errno saying why; the caller still
// closes f and checks that too.
bool ifswrite(std::FILE *f, const ifs_set &set, const char *comment, const std::vector<std::string> &kept = {});

// The same into the file `name`, replaced only when finished
// (platform/files.h); a failure ends the program with its Error line.
void ifswrite_file(const std::string &name, const ifs_set &set, const std::string &comment);

}  // namespace fern
