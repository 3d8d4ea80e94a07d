// velttopbm: writes a VELT file as a PBM picture, for the common image tools.
#pragma once

namespace fern {

// The whole program; returns its exit status.
int velttopbm(int argc, char **argv);

}  // namespace fern
