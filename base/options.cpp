#include "base/options.h"

namespace fern {

namespace {

// The suite's version, from the project's own in CMakeLists.txt.
constexpr const char version[] = FERN_VERSION;

bool is(const char *arg, const char *word) { return std::strcmp(arg, word) == 0; }

}  // namespace

bool answer_help_or_version(int argc, char **argv, const program_about &p)
{
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		if (is(arg, "--help") || is(arg, "--version")) {
			if (is(arg, "--help"))
				p.usage(stdout);
			else
				std::printf("%s (fern suite) %s\n", p.name, version);
			if (std::fflush(stdout) != 0 || std::ferror(stdout))
				error("output write failure");
			return true;
		}
		// Skip the values that this argument's letters take, as the walk
		// does.
		if (const char letter = long_letter(arg, p)) {
			if (std::strchr(p.takes_value, letter) && i + 1 < argc)
				i++;
		} else if (p.long_names && arg[0] == '-' && arg[1] == '-') {
			// A word the walk will refuse: it takes nothing.
		} else if (arg[0] == '-')
			for (const char *c = arg + 1; *c; c++)
				if (*c != 't' && std::strchr(p.takes_value, *c) && i + 1 < argc)
					i++;
	}
	return false;
}

}  // namespace fern
