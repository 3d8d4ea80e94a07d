// The s key: the set on the screen kept in a data file for fernbake.
#pragma once

#include "engine/ifs.h"
#include "fernview/screen.h"

namespace fern {

// Writes the maps of set in use to the first of fernview-001.ifs to
// fernview-999.ifs that does not exist in the current directory, and says
// so on standard output.  When that fails, says why on standard error and
// on the screen's text line, and leaves no file behind.  Either way the
// caller goes on drawing.
void saveset(screen &s, const ifs_set &set);

}  // namespace fern
