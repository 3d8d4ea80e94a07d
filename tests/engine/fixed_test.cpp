// The drawing loop multiplies a point by a coefficient pre-scaled by 2^-16
// where the fixed-point rule multiplies by the coefficient and then divides
// by 2^16.  Both must give the same double for every pair of operands.
//
// Why it holds: both operands are whole numbers, so their exact product is
// 0 or at least 1 in magnitude and at most 2^126: far from the bottom and
// the top of the double range.  Scaling by a power of two only moves the
// exponent there, and rounding to 53 bits depends on the significand
// alone, so rounding and scaling commute:
//   round(u v) / 2^16 == round(u v / 2^16) == round(u (v / 2^16)),
// the last step because v / 2^16 is itself exact.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/fixed.h"

namespace fern {
namespace {

bool same_double(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

::testing::AssertionResult scaling_commutes(int64_t u, int64_t v)
{
	const double du = static_cast<double>(u), dv = static_cast<double>(v);
	const double after = du * dv / 65536.0;
	const double before = du * fixed_scale(v);
	if (same_double(after, before))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << u << " * " << v << ": " << after << " != " << before;
}

// Operands of every magnitude from 2^0 to 2^63, each with the significands
// that stress rounding: a lone bit, a bit just above, all ones (where
// rounding carries into the next power of two) and alternating bits, and
// both signs.
std::vector<int64_t> structured_operands()
{
	std::vector<int64_t> out = {0, INT64_MIN, INT64_MAX};
	for (int e = 0; e < 63; e++) {
		const uint64_t top = uint64_t{1} << e;
		for (uint64_t m : {top, top + 1, top | (top - 1), top | ((top - 1) & 0x5555555555555555u),
		                   top | ((top - 1) & 0xAAAAAAAAAAAAAAAAu), top | (top >> 1), top | (top >> 53)}) {
			out.push_back(static_cast<int64_t>(m));
			out.push_back(-static_cast<int64_t>(m));
		}
	}
	return out;
}

TEST(FixedScale, ScalingCommutesWithRoundingForEveryStructuredPair)
{
	const std::vector<int64_t> ops = structured_operands();
	for (int64_t u : ops)
		for (int64_t v : ops)
			ASSERT_TRUE(scaling_commutes(u, v));
}

TEST(FixedScale, ScalingCommutesWithRoundingForRandomPairs)
{
	std::mt19937_64 rng(20240611);
	// Random magnitudes first, so that small and huge operands come up as
	// often as the 32-bit ones the old loop had.
	auto operand = [&] {
		const int bits = static_cast<int>(rng() % 64);
		const uint64_t v = bits == 0 ? 0 : rng() >> (64 - bits);
		return rng() & 1 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
	};
	for (int i = 0; i < 5000000; i++) {
		const int64_t u = operand(), v = operand();
		ASSERT_TRUE(scaling_commutes(u, v));
		// And so the loop's truncation gives fixed_mul's result.
		ASSERT_EQ(fixed_mul_scaled(u, fixed_scale(v)), fixed_mul(u, v)) << u << " * " << v;
	}
}

}  // namespace
}  // namespace fern
