// A data file as the programs take it: an IFS data file, or a PNG picture
// that carries one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ifs.h"

namespace fern {

// The data file read from `in` (named `name` in messages), which is closed
// after: ifsread's work, with its messages, and then the comment lines after
// the last line read.  A file that starts with the PNG signature is a
// picture, and the data file it carries is read instead (png_data_file's
// messages when it has none).  The text read, comments included, as the
// text reader gives it (carriage returns dropped, nothing from a Ctrl-Z on),
// goes into `text`, and the comment lines into `comments`, when given.
void read_data_file(std::FILE *in, const std::string &name, ifs_set &set, int trace, std::string *text = nullptr,
                    std::vector<std::string> *comments = nullptr);

}  // namespace fern
