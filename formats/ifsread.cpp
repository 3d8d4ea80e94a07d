#include "formats/ifsread.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/report.h"

namespace fern {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the numbers of one data line in order, as a scanf-style format of
// "%d" and "%lf" conversions would: at the first field without a readable
// value it stops, and that field and all after it keep their values.
// Only decimal notation is a number here (no "nan", "inf" or hex).
class line_scanner {
public:
	line_scanner(const char *text, long line) : p_(text), line_(line) {}

	line_scanner &operator>>(double &v)
	{
		const char *start = skip_space();
		const char *q = start;
		if (*q == '+' || *q == '-')
			++q;
		const char *digits = q;
		while (is_digit(*q))
			++q;
		bool any = q != digits;
		if (*q == '.') {
			const char *frac = ++q;
			while (is_digit(*q))
				++q;
			any = any || q != frac;
		}
		if (!any)
			return fail();
		if (*q == 'e' || *q == 'E') {
			const char *x = q + 1;
			if (*x == '+' || *x == '-')
				++x;
			if (is_digit(*x)) {
				while (is_digit(*x))
					++x;
				q = x;
			}
		}
		// strtod on exactly the span that was checked above.  Decimal digits
		// give an infinity only when they overflow a double; it is refused
		// like an integer out of range, before it reaches the engine.
		std::string span(start, q);
		const double d = std::strtod(span.c_str(), nullptr);
		if (std::isinf(d))
			error("line %ld: number out of range", line_);
		v = d;
		p_ = q;
		return *this;
	}

	line_scanner &operator>>(int16_t &v)
	{
		const char *q = skip_space();
		bool neg = false;
		if (*q == '+' || *q == '-')
			neg = *q++ == '-';
		if (!is_digit(*q))
			return fail();
		long long n = 0;
		for (; is_digit(*q); ++q)
			if (n <= INT16_MAX + 1)
				n = n * 10 + (*q - '0');
		if (neg)
			n = -n;
		if (n < INT16_MIN || n > INT16_MAX)
			error("line %ld: integer out of range (-32768 to 32767)", line_);
		v = static_cast<int16_t>(n);
		p_ = q;
		return *this;
	}

private:
	const char *skip_space()
	{
		if (!p_)
			return "";
		while (is_space(*p_))
			++p_;
		return p_;
	}
	line_scanner &fail()
	{
		p_ = nullptr;
		return *this;
	}

	const char *p_;  // nullptr once a field failed
	long line_;
};

bool is_blank_line(const char *s, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (!is_space(s[i]))
			return false;
	return true;
}

}  // namespace

char *ifsgetline(text_file &file, char *buffer, int length, int required, std::vector<std::string> *comments)
{
	for (;;) {
		buffer[0] = '\0';
		size_t n = file.get_line(buffer, static_cast<size_t>(length));
		if (n == 0) {
			if (required)
				error("premature end of input file");
			return nullptr;
		}
		if (buffer[0] == '#') {
			if (comments)
				comments->emplace_back(buffer, buffer[n - 1] == '\n' ? n - 1 : n);
			continue;
		}
		if (is_blank_line(buffer, n))
			continue;
		return buffer;
	}
}

void ifsread(text_file &file, ifs_set &set, int trace, std::vector<std::string> *comments)
{
	char line[200];

	set.imm = 0;
	set.density = 0;
	set.size = 0;
	ifsgetline(file, line, sizeof line, 1, comments);
	line_scanner(line, file.line()) >> set.size >> set.density >> set.imm;
	set.imm_file = set.imm;
	if (trace)
		std::printf("Size %d, density %g, imm %d\n", set.size, set.density, set.imm);
	if (set.size <= 0)
		error("Size zero  --  no transformations");
	if (!(set.density > 0))
		error("Density zero  --  no calculations");
	if (set.size > set.max_size)
		warning("Max number of transformations (%d) exeeded: %d", set.max_size, set.size);

	ifsgetline(file, line, sizeof line, 1, comments);
	line_scanner(line, file.line()) >> set.area[0] >> set.area[1] >> set.area[2] >> set.area[3];

	for (int i = 0; i < set.size; i++) {
		ifsgetline(file, line, sizeof line, 1, comments);
		if (i >= set.max_size)
			continue;
		ifs_map &m = set.maps[i];
		line_scanner(line, file.line()) >> m.a >> m.b >> m.c >> m.d >> m.e >> m.f >> m.p >> m.colour >> m.group;
		// The group number picks a record of the engine's group table.
		if (m.group < 0 || m.group > set.max_group)
			error("line %ld: group %d out of range 0 to %d", file.line(), m.group, set.max_group);
	}

	if (trace) {
		std::printf("area %lf %lf %lf %lf\n", set.area[0], set.area[1], set.area[2], set.area[3]);
		for (int i = 0; i < maps_in_use(set); i++) {
			const ifs_map &m = set.maps[i];
			std::printf("%lf %lf %lf %lf %lf %lf %lf\n", m.a, m.b, m.c, m.d, m.e, m.f, m.p);
		}
	}

	for (int i = 0; i < set.n_colours; i++) {
		if (!ifsgetline(file, line, sizeof line, 0, comments))
			break;
		ifs_colour &c = set.colours[i];
		line_scanner(line, file.line()) >> c.r >> c.g >> c.b;
	}

	if (trace) {
		std::printf("index  r g b\n");
		for (int i = 0; i < set.n_colours; i++) {
			const ifs_colour &c = set.colours[i];
			std::printf(" %d: %d %d %d;", i, c.r, c.g, c.b);
			if ((i + 1) % 4 == 0)
				std::printf("\n");
		}
		std::printf("\n");
	}
}

}  // namespace fern
