// The s key: the set on the screen kept in a data file for fernbake.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ifs.h"
#include "fernview/screen.h"

namespace fern {

// Writes the maps of set in use to the first of fernview-001.ifs to
// fernview-999.ifs that does not exist in the current directory, and says
// so on standard output.  When that fails, says why on standard error and
// on the screen's text line, and leaves no file behind.  Either way the
// caller goes on drawing.
void saveset(screen &s, const ifs_set &set);

// The density saveset writes for a random set: enough points for fernbake
// to show the set's shape, for its intensity levels too.
double saved_density(const ifs_set &set);

// Writes `set` as it is to the first of fernview-001.ifs to fernview-999.ifs
// that does not exist, exclusively, with the comment lines `kept` (of the
// file the set came from) and the comment that `comment` makes for the
// file's name.  True with the name in `saved`; false with what went wrong
// in `why` ("can't save ..."), and no file left behind.
bool save_numbered(const ifs_set &set, const std::function<std::string(const char *name)> &comment, std::string &saved,
                   std::string &why, const std::vector<std::string> &kept = {});

}  // namespace fern
