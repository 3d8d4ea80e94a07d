// The IFS data file reader.
#pragma once

#include <string>
#include <vector>

#include "engine/ifs.h"
#include "platform/textfile.h"

namespace fern {

// The next line of `file` that is neither a comment ("#" in the first
// column) nor blank, in `buffer` of `length` bytes; nullptr at the end of
// the file, which is fatal when `required`.  The comment lines passed over
// are added to `comments`, when given, without their line feeds.
char *ifsgetline(text_file &file, char *buffer, int length, int required, std::vector<std::string> *comments = nullptr);

// Fills `set` (maps, max_size, colours and n_colours already set) from the
// data file; with `trace`, lists what it read on standard output.  The
// comment lines read on the way are added to `comments`, when given.
void ifsread(text_file &file, ifs_set &set, int trace, std::vector<std::string> *comments = nullptr);

}  // namespace fern
