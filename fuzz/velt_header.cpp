// The VELT header reader on any block of 128 bytes (a shorter input is
// padded with zero bytes).  The name never holds more than 99 characters
// nor a blank; a usable header has both sizes from 1 to 32767; and a header
// made from what was read reads back the same.
#include <algorithm>
#include <cstring>

#include "formats/velt.h"
#include "fuzz/fuzz.h"

using namespace fern;
using fern::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	velt_block block{};
	std::memcpy(block.data(), data, std::min(size, block.size()));
	velt_header h;
	const bool usable = velt_parse_header(block, h);
	check(h.name.size() <= velt_name_room, "name of %zu characters", h.name.size());
	for (char c : h.name)
		check(c != '\0' && !std::strchr(" \t\n\v\f\r", c), "blank 0x%02x in the name", c & 0xff);
	check(usable == (h.x >= 1 && h.x <= velt_max_side && h.y >= 1 && h.y <= velt_max_side),
	      "usable %d with %d x %d", usable, h.x, h.y);
	if (!usable)
		return 0;
	check(!h.name.empty(), "sizes without a name");
	velt_header again;
	check(velt_parse_header(velt_make_header(h.name, h.x, h.y), again), "written header unusable");
	check(again.name == h.name && again.x == h.x && again.y == h.y, "read back as %s %d %d", again.name.c_str(),
	      again.x, again.y);
	return 0;
}
