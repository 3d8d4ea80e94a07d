#include "fernview/explore_title.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fern {

namespace {

// Decimals enough that the next pixel shows a different last digit.
int decimals(double unit)
{
	if (!(unit > 0) || !std::isfinite(unit))
		return 3;
	return std::clamp(static_cast<int>(std::ceil(-std::log10(unit))), 0, 17);
}

}  // namespace

std::string title_text(const title_facts &f)
{
	std::string t = f.name;
	if (f.edited)
		t += " (edited)";
	if (f.asking)
		return t + " - unsaved edits: q again quits, s saves - fernview";
	if (!f.notice.empty())
		t += " - " + f.notice;
	char buf[200];
	std::snprintf(buf, sizeof buf, " - %d map%s - zoom %.4g", f.maps, f.maps == 1 ? "" : "s", f.zoom);
	t += buf;
	if (f.editing >= 0) {
		std::snprintf(buf, sizeof buf, " - editing map %d", f.editing + 1);
		t += buf;
	}
	if (f.pointer) {
		const int d = decimals(f.unit);
		std::snprintf(buf, sizeof buf, " - %.*f, %.*f", d, f.at.x, d, f.at.y);
		t += buf;
	}
	return t + " - fernview";
}

}  // namespace fern
