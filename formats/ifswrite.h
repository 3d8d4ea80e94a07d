// The IFS data file writer: the other half of ifsread.
#pragma once

#include <cstdio>

#include "engine/ifs.h"

namespace fern {

// Writes set to f as a data file that ifsread reads back to the same set,
// bit for bit: the comment as "#" lines, the header (the maps in use, the
// density and imm), the area, one line per map and one per colour entry.
// Every double is written with 17 significant digits, which is enough to
// come back exactly; they must be finite, as the reader knows no others.
// Returns false as soon as a write fails, with errno saying why; the
// caller still closes f and checks that too.
bool ifswrite(std::FILE *f, const ifs_set &set, const char *comment);

}  // namespace fern
