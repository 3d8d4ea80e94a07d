// The random IFS generator: what it draws, in which order, and the limits
// every map and colour it makes keeps to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "engine/rand15.h"
#include "fernview/fernview.h"
#include "fernview/ifsinvent.h"

namespace fern {
namespace {

// The generator that the code under test and the test's own expectations
// draw from.
uint32_t gen = 1;

// The generator state whose next rand15 is r.
uint32_t state_before(int r)
{
	// The inverse of the multiplier modulo 2^32, by Newton's iteration.
	const uint32_t mul = 22695477u;
	uint32_t inv = mul;
	for (int i = 0; i < 5; i++)
		inv *= 2u - mul * inv;
	return ((static_cast<uint32_t>(r) << 16) - 1u) * inv;
}

TEST(Randscale, reaches_both_ends_of_its_range)
{
	const struct {
		int r;
		double s, expected;
	} cases[] = {
		{0, 2.0, 0.0},
		{32767, 2.0, 2.0},
		{32767, 1.0, 1.0},
		{16384, 1.0, 16384 / 32767.0},
	};
	for (const auto &c : cases) {
		gen = state_before(c.r);
		EXPECT_EQ(randscale(c.s, gen), c.expected) << c.r;
	}
}

TEST(Absdet, keeps_maps_that_shrink_areas_to_between_a_twentieth_and_a_half)
{
	const struct {
		double a, b, c, d;
		double det;
		bool accepted;
	} cases[] = {
		{0.5, 0, 0, 1, 0.5, false},     {0.05, 0, 0, 1, 0.05, true}, {0.049, 0, 0, 1, 0.049, false},
		{-0.25, 0, 0, 1, 0.25, true},   {0, 0.5, -1, 0, 0.5, false}, {0, -0.5, 0.5, 0, 0.25, true},
		{0.5, 0.5, 0.5, 0.5, 0, false}, {1, 0, 0, 1, 1, false},
	};
	for (const auto &c : cases) {
		ifs_map m{};
		m.a = c.a;
		m.b = c.b;
		m.c = c.c;
		m.d = c.d;
		EXPECT_EQ(absdet(m), c.det) << c.a << " " << c.b << " " << c.c << " " << c.d;
		EXPECT_EQ(det_accepted(absdet(m)), c.accepted) << c.det;
	}
}

// The trace line of the first attempt at map 0, from the generator as it is
// after `skip` draws: the attempt takes a, b, c and d first.
std::string first_attempt(int skip)
{
	for (int i = 0; i < skip; i++)
		rand15(gen);
	double v[4];
	for (double &x : v)
		x = rand15(gen) * 2.0 / 32767.0 - 1.0;
	char line[64];
	std::snprintf(line, sizeof line, "tr 0 det %g\n", std::fabs(v[0] * v[3] - v[1] * v[2]));
	return line;
}

std::string traced_invent(view_store &st, int lower, int upper, int &n)
{
	testing::internal::CaptureStdout();
	n = ifsinvent(st.set, lower, upper, 1, gen);
	return testing::internal::GetCapturedStdout();
}

TEST(Ifsinvent, draws_the_count_first_unless_the_limits_are_equal)
{
	for (uint16_t seed : {1, 2, 77, 4242, 65535}) {
		view_store st;
		int n;

		srand15(gen, seed);
		const std::string same = traced_invent(st, 4, 4, n);
		EXPECT_EQ(n, 4);
		srand15(gen, seed);
		EXPECT_EQ(same.substr(0, same.find('\n') + 1), first_attempt(0)) << seed;

		srand15(gen, seed);
		const std::string span = traced_invent(st, 2, 8, n);
		srand15(gen, seed);
		EXPECT_EQ(n, 2 + rand15(gen) % 7) << seed;
		srand15(gen, seed);
		EXPECT_EQ(span.substr(0, span.find('\n') + 1), first_attempt(1)) << seed;
	}
}

TEST(Ifsinvent, every_count_between_the_limits_comes_out)
{
	std::set<int> seen;
	view_store st;
	srand15(gen, 9);
	for (int i = 0; i < 200; i++)
		seen.insert(ifsinvent(st.set, 3, 7, 0, gen));
	EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7}));
}

TEST(Ifsinvent, makes_shrinking_maps_with_coloured_indices)
{
	const struct {
		int lower, upper;
	} limits[] = {{2, 8}, {5, 5}, {16, 16}, {50, 50}};
	for (const auto &l : limits) {
		for (uint16_t seed : {3, 1000, 31337}) {
			view_store st;
			for (ifs_map &m : st.maps)
				m.a = 99;  // untouched beyond the maps made
			st.colours[0] = {7, 7, 7};
			srand15(gen, seed);
			const int n = ifsinvent(st.set, l.lower, l.upper, 0, gen);
			SCOPED_TRACE(testing::Message() << l.lower << ".." << l.upper << " seed " << seed);
			ASSERT_GE(n, l.lower);
			ASSERT_LE(n, l.upper);
			EXPECT_EQ(st.set.area[0], -1.0);
			EXPECT_EQ(st.set.area[1], 2.0);
			EXPECT_EQ(st.set.area[2], -1.0);
			EXPECT_EQ(st.set.area[3], 2.0);
			for (int i = 0; i < n; i++) {
				const ifs_map &m = st.maps[i];
				for (double x : {m.a, m.b, m.c, m.d}) {
					EXPECT_GE(x, -1.0);
					EXPECT_LE(x, 1.0);
				}
				for (double x : {m.e, m.f}) {
					EXPECT_GE(x, -0.5);
					EXPECT_LE(x, 0.5);
				}
				EXPECT_GE(m.p, 0.1);
				EXPECT_LE(m.p, 1.1);
				EXPECT_TRUE(det_accepted(absdet(m))) << absdet(m);
				EXPECT_EQ(m.colour, i % 15 + 1);
				EXPECT_EQ(m.group, 0);
				const ifs_colour &c = st.colours[m.colour];
				EXPECT_FALSE(c.r == 0 && c.g == 0 && c.b == 0) << "map " << i << " is black";
				for (int16_t level : {c.r, c.g, c.b}) {
					EXPECT_GE(level, 0);
					EXPECT_LE(level, 3);
				}
			}
			for (int i = n; i < ifs_store::max_maps; i++)
				EXPECT_EQ(st.maps[i].a, 99) << i;
			EXPECT_EQ(st.colours[0].r, 7) << "the background entry was written";
		}
	}
}

TEST(Ifsinvent, trace_lists_every_attempt_and_the_last_of_each_map_is_kept)
{
	view_store st;
	int n;
	srand15(gen, 555);
	std::istringstream lines(traced_invent(st, 6, 6, n));
	int index, last = -1;
	double det = 0, kept = 0;
	std::string line;
	while (std::getline(lines, line)) {
		ASSERT_EQ(std::sscanf(line.c_str(), "tr %d det %lf", &index, &det), 2) << line;
		if (index != last) {
			ASSERT_EQ(index, last + 1) << line;
			if (last >= 0) {
				EXPECT_NEAR(kept, absdet(st.maps[last]), 1e-5 * kept);
			}
		} else {
			// The attempt before this one was rejected.  %g rounds, so a
			// rejected 0.04999 may read 0.05.
			EXPECT_FALSE(kept > 0.05 && kept < 0.5) << line;
		}
		last = index;
		kept = det;
	}
	EXPECT_EQ(last, n - 1);
	EXPECT_NEAR(kept, absdet(st.maps[last]), 1e-5 * kept);
}

}  // namespace
}  // namespace fern
