// The command line of every program of the suite.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/report.h"

namespace fern {

// What a program's command line needs to know of it, and what --help and
// --version tell.
struct program_about {
	const char *name;            // as --version names it
	void (*usage)(std::FILE *);  // writes the usage text, as it stands, to the stream
	const char *takes_value;     // the option letters that take a value
};

// --help and --version, each a whole argument where an option may stand
// (not the value of a letter: "-o --help" names a file).  The first of
// them anywhere on the line is answered on standard output, the usage text
// or one line "NAME (fern suite) VERSION", and the answer is true; false
// when there is neither.  Nothing else is looked at, so a mistake elsewhere
// on the line, or a -t before it, changes nothing.  "output write failure"
// when standard output can't take the answer.
bool answer_help_or_version(int argc, char **argv, const program_about &p);

// Walks the arguments from left to right, after answering --help and
// --version (which end the program: answered is thrown).  An argument that
// begins with "-" holds option letters, handled one after another by
// on_flag(letter, value); a letter listed in `about.takes_value` takes the next
// argument that no option has taken yet as its value (nullptr when none is
// left).  Any other argument goes to on_name(argument).  The letter t counts
// in `trace`, and from then on every argument the walk comes to is first
// echoed to standard output as "%s:\n" (values taken by a letter are not).
template <class Name, class Flag>
void walk_options(int argc, char **argv, const program_about &about, int &trace, Name on_name, Flag on_flag)
{
	if (answer_help_or_version(argc, argv, about))
		throw answered{};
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
			if (std::strchr(about.takes_value, *p) && i + 1 < argc)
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
inline void take_input_name(std::string &input, const char *arg, const program_about &p)
{
	if (!input.empty()) {
		p.usage(stderr);
		error("too many data files specified");
	}
	input = arg;
}

// A letter the program doesn't take: its usage text, then the error.
[[noreturn]] inline void refuse_flag(char flag, const program_about &p, std::FILE *usage_to = stderr)
{
	p.usage(usage_to);
	error("don't understand flag '-%c'", flag);
}

// The value of -o, which may be given once.  An empty name is as good as
// none: it would write to standard output without a word.
inline void take_output_name(std::string &output, const char *value)
{
	if (!value || !*value)
		error("-o: output file name missing");
	if (!output.empty())
		error("-o: too many output files");
	output = value;
}

}  // namespace fern
