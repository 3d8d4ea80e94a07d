#include "formats/ifswrite.h"

#include <algorithm>
#include <cstring>

namespace fern {

namespace {

// The reader takes a line of up to 199 bytes: a longer comment would leave
// its rest as a data line.  Each piece of the comment gets a line of its
// own, and so does each line of it.
bool write_comment(std::FILE *f, const char *comment)
{
	constexpr size_t piece = 190;
	const char *p = comment;
	do {
		const size_t n = std::min(std::strcspn(p, "\n"), piece);
		if (std::fprintf(f, "# %.*s\n", static_cast<int>(n), p) < 0)
			return false;
		p += n;
		if (*p == '\n')
			++p;
	} while (*p);
	return true;
}

}  // namespace

bool ifswrite(std::FILE *f, const ifs_set &set, const char *comment)
{
	if (!write_comment(f, comment))
		return false;
	if (std::fprintf(f, "%d %.17g %d\n", maps_in_use(set), set.density, set.imm) < 0)
		return false;
	const double *a = set.area;
	if (std::fprintf(f, "%.17g %.17g %.17g %.17g\n", a[0], a[1], a[2], a[3]) < 0)
		return false;
	for (int i = 0; i < maps_in_use(set); i++) {
		const ifs_map &m = set.maps[i];
		if (std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d\n", m.a, m.b, m.c, m.d, m.e, m.f,
		                 m.p, m.colour, m.group) < 0)
			return false;
	}
	for (int i = 0; i < set.n_colours; i++) {
		const ifs_colour &c = set.colours[i];
		if (std::fprintf(f, "%d %d %d\n", c.r, c.g, c.b) < 0)
			return false;
	}
	// What is still buffered may fail too: a full disk shows here.
	return std::fflush(f) == 0;
}

}  // namespace fern
