// fernview's saved files read back by the reader: any set that the writer
// takes (finite numbers, a size and a density above 0, groups inside the
// table) and any comments, written to a data file and read again, comes
// back bit for bit.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/report.h"
#include "formats/ifsread.h"
#include "formats/ifswrite.h"
#include "fuzz/fuzz.h"

using namespace fern;
using fern::fuzz::check;

namespace {

double finite(fuzz::bytes &in)
{
	const double v = fuzz::real(in);
	return std::isfinite(v) ? v : 0.0;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::bytes in{data, size};
	ifs_store w;
	ifs_set &set = w.set;
	set.size = static_cast<int16_t>(in.byte() % 50 + 1);
	set.density = std::fabs(finite(in));
	if (!(set.density > 0))
		set.density = 1;
	set.imm = static_cast<int16_t>(in.u16());
	for (double &a : set.area)
		a = finite(in);
	for (int i = 0; i < set.size; i++) {
		ifs_map &m = w.maps[i];
		for (double *v : {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f, &m.p})
			*v = finite(in);
		m.colour = static_cast<int16_t>(in.u16());
		m.group = static_cast<int16_t>(in.byte() % 26);
	}
	for (ifs_colour &c : w.colours)
		c = {static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16())};
	// The rest is the comment, up to a zero byte, and a line kept from
	// another file: whatever bytes they hold (a Ctrl-Z, which would end the
	// file, a carriage return, line feeds), the set comes back.
	const std::string comment(reinterpret_cast<const char *>(in.p),
	                          strnlen(reinterpret_cast<const char *>(in.p), in.left));
	const std::vector<std::string> kept{"#" + comment};

	fuzz::memory_out out;
	check(ifswrite(out.f, set, comment.c_str(), kept), "ifswrite failed");
	const std::string file = out.take();

	ifs_store r;
	text_file f(fuzz::open_bytes(reinterpret_cast<const uint8_t *>(file.data()), file.size()));
	try {
		ifsread(f, r.set, 0);
	} catch (const fatal_error &e) {
		check(false, "written file refused: '%s'", e.what());
	}
	check(r.set.size == set.size && same(r.set.density, set.density) && r.set.imm == set.imm, "header differs");
	for (int k = 0; k < 4; k++)
		check(same(r.set.area[k], set.area[k]), "area[%d] %.17g, written %.17g", k, r.set.area[k], set.area[k]);
	for (int i = 0; i < set.size; i++) {
		const ifs_map &a = r.maps[i], &b = w.maps[i];
		check(same(a.a, b.a) && same(a.b, b.b) && same(a.c, b.c) && same(a.d, b.d) && same(a.e, b.e) &&
		              same(a.f, b.f) && same(a.p, b.p) && a.colour == b.colour && a.group == b.group,
		      "map %d differs", i);
	}
	for (size_t i = 0; i < w.colours.size(); i++) {
		const ifs_colour &a = r.colours[i], &b = w.colours[i];
		check(a.r == b.r && a.g == b.g && a.b == b.b, "colour %zu differs", i);
	}
	return 0;
}
