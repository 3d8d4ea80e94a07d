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
	int round = 0;         // rounds of this view's picture shown so far (0: none),
	int rounds = 0;        // of about so many,
	bool last = false;     // and whether that was the last
};

// "fern.ifs (edited) - 4 maps - zoom 1.25 - editing map 2 - round 2 of 5 -
// 0.123, -0.457 - fernview"; the coordinates with as many decimals as tell
// the pixels apart.  The picture is "drawing" until its first round is
// shown, and "final" after its last.  A notice comes after the name; a
// question stands alone with it.
std::string title_text(const title_facts &f);

// A name as text fit for a title or a data file's comment line: control
// bytes (line feed, Ctrl-Z, ...) as \n, \t, \r or \xNN, and a backslash as
// \\; every other byte as it is.
std::string printable(const std::string &name);

// What a saved file says of the view it holds.
struct saved_view {
	std::string file;    // the file's name
	std::string source;  // the data file the set was read from; "" for a random set
	bool edited = false;
	view v{{0, 1, 0, 1}, 2, 2};  // the view shown, and the window's size
	double zoom = 1;
};

// "fernview-001.ifs: the view of fern.ifs at zoom 2, centre 0.1, 5 - as
// fernview showed it at 1024 x 1024; fernbake -c -x 1024 -y 1024
// fernview-001.ifs draws it so"; the source as printable() gives it.
std::string saved_comment(const saved_view &s);

}  // namespace fern
