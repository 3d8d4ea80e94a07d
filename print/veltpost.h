// veltpost: turns a VELT file into a one-page PostScript program.
#pragma once

namespace fern {

// The whole program; returns its exit status.
int veltpost(int argc, char **argv);

}  // namespace fern
