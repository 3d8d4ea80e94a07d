// veltdot: prints a VELT file on a dot-matrix printer with Epson-type
// bit-image commands, eight rows a pass of the print head.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/printer.h"

namespace fern {

struct dot_options {
	std::string input;
	std::string output;  // empty: standard output
	int bios = 0;        // the printer port instead of a file
	int indent = 0;      // blanks before every pass
	int xoff = 0;        // columns left out at the left
	int yoff = 0;        // rows left out at the top
	int trace = 0;
};

// Reads the command line; option errors end through error().
dot_options parse_dot_options(int argc, char **argv);

// Where the printer stream goes: a buffered file, or the printer port one
// byte at a time.  The first byte that can't be delivered ends the job with
// "output write failure".
class dot_channel {
public:
	explicit dot_channel(std::FILE *f) : file_(f) {}
	explicit dot_channel(printer_port &p) : port_(&p) {}

	void send(const unsigned char *p, size_t n);

private:
	std::FILE *file_ = nullptr;
	printer_port *port_ = nullptr;
};

// Reads the VELT file `in` (o.input in messages) and sends the whole print
// job to `out`; every fault ends through error().
void print_velt(std::FILE *in, const dot_options &o, dot_channel &out);

// The whole program; returns its exit status.  With -b the printer stream
// goes to the device at `printer`.
int veltdot(int argc, char **argv, const char *printer = printer_device);

}  // namespace fern
