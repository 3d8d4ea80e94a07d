/*
 * Builds the explorer's window title and the comment line written into a saved file from plain
 * fact structs, using only text formatting. title_text joins the parts in a fixed order, and
 * printable escapes bytes so that a name cannot break a title or a comment line; saved_comment
 * passes the source through it.
 */
#include "fernview/explore_title.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fern {

namespace {

// Decimals enough that the next pixel shows a different last digit.
int decimals(double unit)
{
	// Zero, negative, NaN or infinite units fall back to three decimals.
	if (!(unit > 0) || !std::isfinite(unit))
		return 3;
	// Example: a unit of 0.004 gives ceil(2.4) = 3 decimals; a unit of 5 gives ceil(-0.7), which
	// is 0.
	return std::clamp(static_cast<int>(std::ceil(-std::log10(unit))), 0, 17);
}

}  // namespace

std::string title_text(const title_facts &f)
{
	std::string t = f.name;
	if (f.edited)
		t += " (edited)";
	// A pending question returns early, leaving out the notice, zoom, rounds and pointer.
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
	if (f.last)
		t += " - final";
	else if (f.round <= 0)
		t += " - drawing";
	else {
		// The max keeps an estimate that falls short from showing "round 3 of 2".
		std::snprintf(buf, sizeof buf, " - round %d of %d", f.round, std::max(f.round, f.rounds));
		t += buf;
	}
	if (f.pointer) {
		const int d = decimals(f.unit);
		std::snprintf(buf, sizeof buf, " - %.*f, %.*f", d, f.at.x, d, f.at.y);
		t += buf;
	}
	return t + " - fernview";
}

std::string printable(const std::string &name)
{
	std::string t;
	for (const char c : name) {
		const auto u = static_cast<unsigned char>(c);
		if (c == '\\') {
			t += "\\\\";
		} else if (c == '\n') {
			t += "\\n";
		} else if (c == '\t') {
			t += "\\t";
		} else if (c == '\r') {
			t += "\\r";
		} else if (u < 0x20 || u == 0x7f) {
			char buf[8];
			std::snprintf(buf, sizeof buf, "\\x%02x", u);
			t += buf;
		} else {
			t += c;
		}
	}
	return t;
}

std::string saved_comment(const saved_view &s)
{
	const plane_area &a = s.v.area;
	char view[160];
	std::snprintf(view, sizeof view, " at zoom %.4g, centre %.6g, %.6g - as fernview showed it at %d x %d", s.zoom,
	              a.x + a.w / 2, a.y + a.h / 2, s.v.w, s.v.h);
	std::string t = s.file + ": the view of ";
	t += s.source.empty() ? "a random set" : printable(s.source);
	if (s.edited)
		t += ", edited,";
	t += view;
	// The file name in the command goes in as it is, not through printable().
	t += "; fernbake -c -x " + std::to_string(s.v.w) + " -y " + std::to_string(s.v.h) + " " + s.file +
	     " draws it so";
	return t;
}

}  // namespace fern
