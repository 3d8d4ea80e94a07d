// Conversions between doubles and the engine's integers.  Every conversion
// saturates before it truncates, so no value (huge, infinite or not a
// number) meets undefined behaviour; in range they truncate toward zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace fern {

// trunc(v) as a T, clamped to T's range; NaN gives 0.
template <class T>
T saturate_cast(double v)
{
	using lim = std::numeric_limits<T>;
	if (std::isnan(v))
		return 0;
	// The bounds are powers of two (exact doubles): lim::max() + 1 and lim::min().
	constexpr double hi = -2.0 * static_cast<double>(lim::min() / 2);
	if (v >= hi)
		return lim::max();
	if (v <= static_cast<double>(lim::min()))
		return lim::min();
	return static_cast<T>(v);
}

// 16.16 fixed point: v * 65536 truncated, its low 32 bits kept.
inline int32_t to_fixed(double v)
{
	return static_cast<int32_t>(static_cast<uint32_t>(saturate_cast<int64_t>(v * 65536.0)));
}

// u * v / 65536 computed in floating point and truncated toward zero; the
// low 32 bits of the result.  |u * v / 65536| < 2^47, so the conversion to
// a 64-bit integer is always defined.
inline int32_t fixed_mul(int32_t u, int32_t v)
{
	double q = static_cast<double>(u) * static_cast<double>(v) / 65536.0;
	return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(q)));
}

}  // namespace fern
