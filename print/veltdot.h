// veltdot: prints a VELT file on a dot-matrix printer with Epson-type
// bit-image commands, eight rows a pass of the print head.
#pragma once

#include "platform/printer.h"

namespace fern {

// The whole program; returns its exit status.  With -b the printer stream
// goes to the device at `printer`.
int veltdot(int argc, char **argv, const char *printer = printer_device);

}  // namespace fern
