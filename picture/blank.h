// Whether a finished picture holds anything at all: a one-bit picture, or
// any other whose background is the zero byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace fern {

// True when every byte is 0: no point was left standing.  One scan, for a
// picture that is done.
inline bool is_blank(std::span<const uint8_t> bytes)
{
	return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace fern
