// The suite's pseudo-random generator: a 32-bit linear congruential
// generator returning 0 to 32767.  Its state belongs to the caller; a
// program draws one sequence from the state 1 unless it seeds it.
#pragma once

#include <cstdint>

namespace fern {

inline int rand15(uint32_t &state)
{
	state = state * 22695477u + 1u;
	return static_cast<int>((state >> 16) & 0x7FFF);
}

inline void srand15(uint32_t &state, uint16_t seed) { state = seed; }

}  // namespace fern
