// The command line of every program of the suite.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "base/report.h"

namespace fern {

// One line of --help: the option as typed ("-o FILE") and what it does.
struct option_help {
	const char *option;
	const char *what;
};

// A word that stands for an option letter: "--name" reads as "-letter".
struct long_option {
	const char *name;  // without the two dashes
	char letter;
};

// What a program's command line needs to know of it, and what --help and
// --version tell.
struct program_about {
	const char *name;                         // as --version names it
	void (*usage)(std::FILE *);               // the usage text of a wrong letter, as it stands
	const char *takes_value;                  // the option letters that take a value
	const char *synopsis;                     // what follows the name on a usage line; '\n' between lines
	const char *purpose;                      // one line
	std::span<const option_help> options;     // every letter the program takes, -t too
	const char *notes = nullptr;              // lines after the options, if any
	const long_option *long_names = nullptr;  // ended by a null name; none when nullptr
};

// The answer to --help: the usage lines, the purpose, every option on a
// line of its own with --help and --version last, then the notes.
void write_help(std::FILE *to, const program_about &p);

// The letter that the argument "--name" stands for; 0 when the program has
// no such word (or no words at all, or arg is not one).
inline char long_letter(const char *arg, const program_about &p)
{
	if (!p.long_names || arg[0] != '-' || arg[1] != '-')
		return 0;
	for (const long_option *o = p.long_names; o->name; o++)
		if (std::strcmp(arg + 2, o->name) == 0)
			return o->letter;
	return 0;
}

// --help and --version, each a whole argument where an option may stand
// (not the value of a letter: "-o --help" names a file).  The first of
// them anywhere on the line is answered on standard output, write_help's
// text or one line "NAME (fern suite) VERSION", and the answer is true;
// false when there is neither.  Nothing else is looked at, so a mistake elsewhere
// on the line, or a -t before it, changes nothing.  "output write failure"
// when standard output can't take the answer.
bool answer_help_or_version(int argc, char **argv, const program_about &p);

// Walks the arguments from left to right, after answering --help and
// --version (which end the program: answered is thrown).  An argument that
// begins with "-" holds option letters, handled one after another by
// on_flag(letter, value); a letter listed in `about.takes_value` takes the next
// argument that no option has taken yet as its value (nullptr when none is
// left).  A program with long names takes "--name" as its letter, and
// refuses a word it doesn't know with its usage text and an error; without
// them "--" is a letter like any other.  Any other argument goes to
// on_name(argument).  The letter t counts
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
		if (about.long_names && arg[1] == '-') {
			const char letter = long_letter(arg, about);
			if (!letter) {
				about.usage(stderr);
				error("don't understand option '%s'", arg);
			}
			const char *value = nullptr;
			if (std::strchr(about.takes_value, letter) && i + 1 < argc)
				value = argv[++i];
			on_flag(letter, value);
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

// The options and variables the suite added read their numbers strictly:
// the whole text is the number, or it is refused.  These loose readers
// above stay for the letters that have always read as atoi and atof do.

// A whole decimal number: an optional sign and digits, nothing before or
// after; none when it is anything else or beyond 64 bits.
std::optional<long long> whole_number(const char *s);

// A decimal real number (0.5, -.25, 1e-3), nothing before or after, and
// finite; none otherwise (no "inf", "nan" or hexadecimal).
std::optional<double> real_number(const char *s);

// A number of bytes as people write it: a number, then perhaps a unit
// K, M, G or T (powers of 1024, either case), which may be followed by B
// or iB: "500000", "64k", "500MB", "2GiB", "1.5G".  Blanks may stand
// between the number and its unit.  None unless it is above 0 and at most
// 2^63 bytes; a part of a byte is dropped.
std::optional<uint64_t> byte_size(const char *s);

// The value of an added option, read strictly; anything else is an error
// that names the option: "-a: '3x' is not a whole number".
long long strict_integer(const char *s, const char *option);
double strict_real(const char *s, const char *option);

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
