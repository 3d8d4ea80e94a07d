// The command line of every program of the suite.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/report.h"

namespace fern {

// Walks the arguments from left to right.  An argument that begins with "-"
// holds option letters, handled one after another by on_flag(letter,
// value); a letter listed in `takes_value` takes the next argument that no
// option has taken yet as its value (nullptr when none is left).  Any other
// argument goes to on_name(argument).  The letter t counts in `trace`, and
// from then on every argument the walk comes to is first echoed to standard
// output as "%s:\n" (values taken by a letter are not).
template <class Name, class Flag>
void walk_options(int argc, char **argv, const char *takes_value, int &trace, Name on_name, Flag on_flag)
{
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		if (trace)
			std::printf("%s:\n", arg);
		if (arg[0] != '-') {
			on_name(arg);
			continue;
		}
		for (const char *p = arg + 1; *p; p++) {
			if (*p == 't') {
				trace++;
				continue;
			}
			const char *value = nullptr;
			if (std::strchr(takes_value, *p) && i + 1 < argc)
				value = argv[++i];
			on_flag(*p, value);
		}
	}
}

// An option's whole number, read as atoi reads it (blanks, a sign, digits;
// whatever follows is ignored, and no digits read as 0), but saturated
// where atoi would overflow.  Each program checks the range itself.
inline long long option_integer(const char *s) { return std::strtoll(s, nullptr, 10); }

// An option's real number, read as atof reads it.
inline double option_real(const char *s) { return std::strtod(s, nullptr); }

// The one data file that fernbake and the converters take; a second name
// is an error.
inline void take_input_name(std::string &input, const char *arg, void (*usage)())
{
	if (!input.empty()) {
		usage();
		error("too many data files specified");
	}
	input = arg;
}

// The value of -o, which may be given once.
inline void take_output_name(std::string &output, const char *value)
{
	if (!value)
		error("-o: output file name missing");
	if (!output.empty())
		error("-o: too many output files");
	output = value;
}

}  // namespace fern
