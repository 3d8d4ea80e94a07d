// The suite's two message reporters.
//
// error() does not write or exit by itself: it throws fatal_error, and the
// program's main turns that into "\nError:<message>\n" on standard error and
// status 2 through guard_main().  Unwinding through main closes and flushes
// every stream on the normal exit path, and lets tests call the libraries
// in-process and look at the message.
#pragma once

#include <stdexcept>
#include <string>

namespace fern {

struct fatal_error : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// Thrown once --help or --version has been answered (base/options.h): the
// program has done what it was asked and ends at once, with status 0.
struct answered {};

[[noreturn, gnu::format(printf, 1, 2)]] void error(const char *fmt, ...);
[[gnu::format(printf, 1, 2)]] void warning(const char *fmt, ...);

// Writes "\nError:<what>\n" to standard error.
void report_error(const fatal_error &e);

// Runs a program's body; a fatal_error is reported and becomes status 2,
// answered becomes status 0.
int guard_main(int (*body)(int, char **), int argc, char **argv);

}  // namespace fern
