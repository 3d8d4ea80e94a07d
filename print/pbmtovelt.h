// pbmtovelt: turns a PBM picture into a VELT file, for the printers.
#pragma once

namespace fern {

// The whole program; returns its exit status.
int pbmtovelt(int argc, char **argv);

}  // namespace fern
