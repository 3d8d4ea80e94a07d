// The explorer's window title: what it shows, where the pointer is, and
// what it asks.
#pragma once

#include <string>

#include "fernview/explore_view.h"

namespace fern {

struct title_facts {
	std::string name;      // the data file's name, or what else the set is
	int maps = 0;          // in the set
	double zoom = 1;       // as zoom_of gives it
	bool edited = false;   // changed since it was opened or last saved
	int editing = -1;      // the map selected in edit mode (from 0), or -1
	bool pointer = false;  // the pointer is over the picture,
	plane_point at{0, 0};  // at this point of the plane,
	double unit = 0;       // where a pixel is this many units across
	std::string notice;    // what the last key did, when it says
	bool asking = false;   // a quit with unsaved edits waits for another
};

// "fern.ifs (edited) - 4 maps - zoom 1.25 - editing map 2 - 0.123, -0.457 -
// fernview"; the coordinates with as many decimals as tell the pixels apart.
// A notice comes after the name; a question stands alone with it.
std::string title_text(const title_facts &f);

}  // namespace fern
