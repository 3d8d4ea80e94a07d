// Conversions between doubles and the engine's integers.  Every conversion
// saturates before it truncates, so no value (huge, infinite or not a
// number) meets undefined behaviour; in range they truncate toward zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// saturate_cast<int64_t>, fast where it matters: the processor's own
// conversion gives INT64_MIN for anything out of range (and for NaN), and
// only then does the careful path run.  Out-of-range values are rare, so
// the branch is predicted and costs the drawing loop nothing.
[[gnu::always_inline]] inline int64_t trunc_to_int64(double v)
{
#if defined(__SSE2__) && defined(__x86_64__)
	const int64_t r = _mm_cvttsd_si64(_mm_set_sd(v));
	if (__builtin_expect(r == INT64_MIN, 0))
		return saturate_cast<int64_t>(v);
	return r;
#else
	return saturate_cast<int64_t>(v);
#endif
}

// The same for a v known to lie strictly inside the signed 64-bit range,
// without the test: the drawing loop's form for maps that cannot leave it.
[[gnu::always_inline]] inline int64_t trunc_in_range(double v)
{
#if defined(__SSE2__) && defined(__x86_64__)
	return _mm_cvttsd_si64(_mm_set_sd(v));
#else
	return saturate_cast<int64_t>(v);
#endif
}

// 16.16 fixed point with a 64-bit whole part: v * 65536 truncated,
// saturated to the signed 64-bit range.  A whole part of 16 bits wrapped
// as soon as the attractor spanned 32768 pixels, which a zoomed-in area
// reaches easily; 48 bits never do.
inline int64_t to_fixed(double v) { return saturate_cast<int64_t>(v * 65536.0); }

// u * v / 65536 computed in floating point and truncated toward zero,
// saturated to the signed 64-bit range.
inline int64_t fixed_mul(int64_t u, int64_t v)
{
	return trunc_to_int64(static_cast<double>(u) * static_cast<double>(v) / 65536.0);
}

// The same product with v given as fixed_scale(v): the drawing loop's
// form, one multiplication instead of a multiplication and a division on
// the point's chain.  fixed_mul_scaled(u, fixed_scale(v)) == fixed_mul(u, v)
// for all u and v: dividing by 65536 is exact (no integer product comes
// near the bottom of the double range), so it may happen before the
// rounded multiplication as well as after it.
inline double fixed_scale(int64_t v) { return static_cast<double>(v) / 65536.0; }

[[gnu::always_inline]] inline int64_t fixed_mul_scaled(int64_t u, double v_scaled)
{
	return trunc_to_int64(static_cast<double>(u) * v_scaled);
}

// Sums of fixed-point numbers wrap modulo 2^64.
[[gnu::always_inline]] inline int64_t fixed_add(int64_t a, int64_t b)
{
	return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace fern
