// The suite's pseudo-random generator: a 32-bit linear congruential
// generator returning 0 to 32767.  One sequence per program, state 1 at start.
#pragma once

#include <cstdint>

namespace fern {

inline uint32_t rand15_state = 1;

inline int rand15_step(uint32_t &s)
{
	s = s * 22695477u + 1u;
	return static_cast<int>((s >> 16) & 0x7FFF);
}

inline int rand15() { return rand15_step(rand15_state); }

inline void srand15(uint16_t seed) { rand15_state = seed; }

}  // namespace fern
