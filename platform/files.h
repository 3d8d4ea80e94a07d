#pragma once

#include <cstdio>

namespace fern {

// Opens a file for reading in binary mode.  A directory counts as a file
// that can't be opened: fopen would take it, and only the first read fail.
std::FILE *open_for_reading(const char *path);

}  // namespace fern
