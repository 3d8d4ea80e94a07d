#include "base/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>

namespace fern {

namespace {

// The suite's version, from the project's own in CMakeLists.txt.
constexpr const char version[] = FERN_VERSION;

bool is(const char *arg, const char *word) { return std::strcmp(arg, word) == 0; }

// The units of a size, each 1024 times the one before it.
constexpr const char units[] = "kmgt";

bool digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_digits(const char *p)
{
	while (digit(*p))
		p++;
	return p;
}

// Where the decimal real number at p ends, or nullptr when none begins
// there: a sign, digits with a point somewhere or none, an exponent.
const char *decimal_end(const char *p)
{
	if (*p == '+' || *p == '-')
		p++;
	const char *whole = p;
	p = skip_digits(p);
	bool any = p != whole;
	if (*p == '.') {
		const char *fraction = ++p;
		p = skip_digits(p);
		any = any || p != fraction;
	}
	if (!any)
		return nullptr;
	if (*p == 'e' || *p == 'E') {
		const char *q = p + 1;
		if (*q == '+' || *q == '-')
			q++;
		if (!digit(*q))
			return nullptr;
		p = skip_digits(q);
	}
	return p;
}

void write_option_line(std::FILE *to, int width, const char *option, const char *what)
{
	std::fprintf(to, "  %-*s  %s\n", width, option, what);
}

}  // namespace

void write_help(std::FILE *to, const program_about &p)
{
	const char *line = p.synopsis;
	for (bool first = true;; first = false) {
		const char *end = std::strchr(line, '\n');
		const int n = static_cast<int>(end ? end - line : std::strlen(line));
		std::fprintf(to, "%s %s %.*s\n", first ? "Usage:" : "  or: ", p.name, n, line);
		if (!end)
			break;
		line = end + 1;
	}
	std::fprintf(to, "%s\n\n", p.purpose);
	// Long options stand where a short one's letter would be followed by
	// its value, as is the custom.
	const option_help common[] = {{"    --help", "show this help and end"},
	                              {"    --version", "show the version and end"}};
	size_t width = 0;
	for (const option_help &o : p.options)
		width = std::max(width, std::strlen(o.option));
	for (const option_help &o : common)
		width = std::max(width, std::strlen(o.option));
	for (const option_help &o : p.options)
		write_option_line(to, static_cast<int>(width), o.option, o.what);
	for (const option_help &o : common)
		write_option_line(to, static_cast<int>(width), o.option, o.what);
	if (p.notes)
		std::fprintf(to, "\n%s", p.notes);
	std::fprintf(to, "\nThe manual page tells more: man %s\n", p.name);
}

bool answer_help_or_version(int argc, char **argv, const program_about &p)
{
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		if (is(arg, "--help") || is(arg, "--version")) {
			if (is(arg, "--help"))
				write_help(stdout, p);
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

std::optional<long long> whole_number(const char *s)
{
	const char *p = s;
	if (*p == '+' || *p == '-')
		p++;
	if (!digit(*p) || *skip_digits(p) != '\0')
		return std::nullopt;
	errno = 0;
	const long long v = std::strtoll(s, nullptr, 10);
	if (errno == ERANGE)
		return std::nullopt;
	return v;
}

std::optional<double> real_number(const char *s)
{
	const char *end = decimal_end(s);
	if (!end || *end != '\0')
		return std::nullopt;
	const double v = std::strtod(s, nullptr);
	if (!std::isfinite(v))
		return std::nullopt;
	return v;
}

std::optional<uint64_t> byte_size(const char *s)
{
	const char *end = decimal_end(s);
	if (!end)
		return std::nullopt;
	const double n = std::strtod(s, nullptr);
	const char *unit = end + std::strspn(end, " \t");
	double scale = 1;
	if (const char *u = *unit ? std::strchr(units, std::tolower(static_cast<unsigned char>(*unit))) : nullptr) {
		scale = std::ldexp(1.0, 10 * static_cast<int>(u - units + 1));
		unit++;
		if (*unit == 'i' && (unit[1] == 'B' || unit[1] == 'b'))
			unit++;
	}
	if (*unit == 'B' || *unit == 'b')
		unit++;
	// Blanks only before a unit.
	if (*unit != '\0' || (unit != end && std::isblank(static_cast<unsigned char>(unit[-1]))))
		return std::nullopt;
	const double bytes = std::floor(n * scale);
	if (!(bytes >= 1) || !(bytes < 0x1p63))
		return std::nullopt;
	return static_cast<uint64_t>(bytes);
}

long long strict_integer(const char *s, const char *option)
{
	const std::optional<long long> v = whole_number(s);
	if (!v)
		error("%s: '%s' is not a whole number", option, s);
	return *v;
}

double strict_real(const char *s, const char *option)
{
	const std::optional<double> v = real_number(s);
	if (!v)
		error("%s: '%s' is not a number", option, s);
	return *v;
}

}  // namespace fern
