// Inventing sets: what each method's maps are made of, that a set depends
// on its seed and number alone, and that the quality test keeps only sets
// that settle, fill and span.
#include "engine/invent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fern {
namespace {

// The two singular values of a map's linear part, larger first.
void singular_values(const ifs_map &m, double &s1, double &s2)
{
	// Of the 2 x 2 matrix: from the sums of squares and |det|.
	const double q = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d, det = std::fabs(m.a * m.d - m.b * m.c);
	const double root = std::sqrt(std::max(0.0, q * q - 4 * det * det));
	s1 = std::sqrt((q + root) / 2);
	s2 = std::sqrt(std::max(0.0, (q - root) / 2));
}

bool same_maps(const ifs_set &x, const ifs_set &y)
{
	if (x.size != y.size || std::memcmp(x.area, y.area, sizeof x.area) != 0)
		return false;
	for (int i = 0; i < x.size; i++) {
		const ifs_map &a = x.maps[i], &b = y.maps[i];
		if (std::memcmp(&a.a, &b.a, 7 * sizeof(double)) != 0 || a.colour != b.colour || a.group != b.group)
			return false;
	}
	for (int i = 0; i < x.n_colours; i++)
		if (x.colours[i].r != y.colours[i].r || x.colours[i].g != y.colours[i].g ||
		    x.colours[i].b != y.colours[i].b)
			return false;
	return true;
}

TEST(InventSigma, MapsContractAndTheirSigmaFactorIsInRange)
{
	const struct {
		int lower, upper;
	} ranges[] = {{2, 2}, {2, 4}, {3, 8}, {50, 50}};
	for (const auto &range : ranges) {
		std::vector<int> seen(51);
		for (uint64_t k = 0; k < 400; k++) {
			ifs_store s;
			seed_stream g{mix64(k)};
			const int n = invent_sigma(s.set, range.lower, range.upper, g);
			SCOPED_TRACE(testing::Message() << range.lower << "-" << range.upper << " key " << k);
			ASSERT_GE(n, range.lower);
			ASSERT_LE(n, range.upper);
			seen[n]++;
			double alpha = 0;
			for (int i = 0; i < n; i++) {
				const ifs_map &m = s.set.maps[i];
				double s1, s2;
				singular_values(m, s1, s2);
				EXPECT_LT(s1, 1.0);
				alpha += s1 + 2 * s2;
				EXPECT_LE(std::fabs(m.e), 1.0);
				EXPECT_LE(std::fabs(m.f), 1.0);
				EXPECT_EQ(m.group, 0);
				EXPECT_EQ(m.colour, i % 15 + 1);
				const ifs_colour &c = s.set.colours[m.colour];
				EXPECT_TRUE(c.r || c.g || c.b) << "black";
				EXPECT_TRUE(c.r <= 3 && c.g <= 3 && c.b <= 3 && c.r >= 0 && c.g >= 0 && c.b >= 0);
			}
			EXPECT_GE(alpha, n / 2.0 + 2.5 - 1e-9);
			EXPECT_LE(alpha, n / 2.0 + 3.5 + 1e-9);
		}
		for (int n = range.lower; n <= range.upper; n++)
			EXPECT_GT(seen[n], 0) << n << " maps never made";
	}
}

TEST(InventSigma, ReflectsAsOftenAsNot)
{
	int reflecting = 0, maps = 0;
	for (uint64_t k = 0; k < 200; k++) {
		ifs_store s;
		seed_stream g{mix64(k)};
		const int n = invent_sigma(s.set, 2, 4, g);
		for (int i = 0; i < n; i++, maps++)
			reflecting += s.set.maps[i].a * s.set.maps[i].d - s.set.maps[i].b * s.set.maps[i].c < 0;
	}
	EXPECT_GT(reflecting, maps / 3);
	EXPECT_LT(reflecting, maps * 2 / 3);
}

TEST(InventView, KeepsOnlyMapsOfTheDeterminantsAllowed)
{
	for (uint32_t k = 1; k < 300; k++) {
		ifs_store s;
		uint32_t state = k;
		const int n = invent_view(s.set, 2, 8, state);
		ASSERT_GE(n, 2);
		ASSERT_LE(n, 8);
		for (int i = 0; i < n; i++) {
			const ifs_map &m = s.set.maps[i];
			const double det = std::fabs(m.a * m.d - m.b * m.c);
			EXPECT_TRUE(det >= 0.05 && det < 0.5) << det;
			for (double v : {m.a, m.b, m.c, m.d})
				EXPECT_LE(std::fabs(v), 1.0);
			for (double v : {m.e, m.f})
				EXPECT_LE(std::fabs(v), 0.5);
		}
	}
}

TEST(TryKey, EachPartChangesTheKey)
{
	const uint64_t k = try_key(1, 2, 3, 4);
	EXPECT_EQ(k, try_key(1, 2, 3, 4));
	for (uint64_t other : {try_key(0, 2, 3, 4), try_key(1, 3, 3, 4), try_key(1, 2, 4, 4), try_key(1, 2, 3, 5),
	                       try_key(2, 1, 3, 4), try_key(1, 2, 4, 3)})
		EXPECT_NE(k, other);
}

TEST(FitSquareArea, RefusesSetsThatNeverSettle)
{
	const struct {
		const char *what;
		ifs_map map;
	} cases[] = {
		{"grows", {3, 0, 0, 3, 0.1, 0, 1, 1, 0}},
		{"NaN", {NAN, 0, 0, 0.5, 0, 0, 1, 1, 0}},
		{"infinite shift", {0.5, 0, 0, 0.5, INFINITY, 0, 1, 1, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		ifs_store s;
		s.set.size = 2;
		s.set.maps[0] = c.map;
		s.set.maps[1] = {0.5, 0, 0, 0.5, 0.5, 0.5, 1, 1, 0};
		s.set.area[1] = 7;
		double span = -1;
		EXPECT_FALSE(fit_square_area(s.set, span));
		EXPECT_EQ(s.set.area[1], 7) << "area changed";
	}
}

TEST(FitSquareArea, FramesTheAttractorInASquare)
{
	// The triangle of three halvings: corners (0, 0), (1, 0) and (0, 1).
	ifs_store s;
	s.set.size = 3;
	s.set.maps[0] = {0.5, 0, 0, 0.5, 0, 0, 1, 1, 0};
	s.set.maps[1] = {0.5, 0, 0, 0.5, 0.5, 0, 1, 1, 0};
	s.set.maps[2] = {0.5, 0, 0, 0.5, 0, 0.5, 1, 1, 0};
	double span;
	ASSERT_TRUE(fit_square_area(s.set, span));
	EXPECT_EQ(s.set.area[1], s.set.area[3]);
	EXPECT_LT(s.set.area[0], 0.0);
	EXPECT_LT(s.set.area[2], 0.0);
	EXPECT_GT(s.set.area[0] + s.set.area[1], 1.0);
	EXPECT_GT(s.set.area[2] + s.set.area[3], 1.0);
	EXPECT_NEAR(s.set.area[1], 1.06, 0.01);
	EXPECT_NEAR(span, 1 / 1.06, 0.01);

	// Squeezed to a tenth of its height it spans a tenth of its area.
	for (int i = 0; i < 3; i++) {
		s.set.maps[i].f /= 10;
	}
	ASSERT_TRUE(fit_square_area(s.set, span));
	EXPECT_NEAR(span, 0.1 / 1.06, 0.01);
}

TEST(FillingRate, CountsThePixelsFilledAndStopsWhenEnough)
{
	// A square filled evenly by four quarters: every point lands on a
	// pixel of the square, and density 4 fills nearly all of it.
	ifs_store s;
	s.set.size = 4;
	for (int i = 0; i < 4; i++)
		s.set.maps[i] = {0.5, 0, 0, 0.5, 0.5 * (i % 2), 0.5 * (i / 2), 1, 1, 0};
	s.set.area[0] = s.set.area[2] = 0;
	s.set.area[1] = s.set.area[3] = 2;  // the square fills a quarter of the picture
	const double full = filling_rate(s.set, 64, 4);
	EXPECT_NEAR(full, 0.25, 0.02);
	const double enough = filling_rate(s.set, 64, 4, 0.1);
	EXPECT_GE(enough, 0.1);
	EXPECT_LT(enough, 0.1 + 2.0 / (64 * 64));
	// A share it can't reach ends the run once that is sure: short of it.
	EXPECT_LT(filling_rate(s.set, 64, 4, 0.5), 0.5);
	// The weights of the set are left as they were.
	EXPECT_EQ(s.set.maps[0].p, 1);
}

TEST(SeedSet, DependsOnItsNumberAloneAndPasses)
{
	for (invent_method method : {invent_method::sigma, invent_method::view}) {
		seed_recipe r;
		r.method = method;
		r.upper = method == invent_method::view ? 8 : 4;
		r.seed = 12;
		// Made out of order, and again: the same sets.
		ifs_store a[6], b[6];
		for (int n = 5; n >= 0; n--)
			ASSERT_GE(seed_set(r, static_cast<uint64_t>(n), a[n]), 0);
		for (int n = 0; n < 6; n++) {
			ASSERT_GE(seed_set(r, static_cast<uint64_t>(n), b[n]), 0);
			EXPECT_TRUE(same_maps(a[n].set, b[n].set)) << n;
			if (n > 0) {
				EXPECT_FALSE(same_maps(a[n].set, a[n - 1].set)) << n;
			}
			// Weighed by area, framed, and passing the test.
			const ifs_set &set = a[n].set;
			for (int i = 0; i < set.size; i++) {
				const ifs_map &m = set.maps[i];
				EXPECT_EQ(m.p, std::fabs(m.a * m.d - m.b * m.c));
			}
			EXPECT_EQ(set.area[1], set.area[3]);
			EXPECT_GE(filling_rate(set, r.test.size, r.test.density), r.test.min_fill);
		}
		r.seed = 13;
		ifs_store other;
		ASSERT_GE(seed_set(r, 0, other), 0);
		EXPECT_FALSE(same_maps(other.set, a[0].set));
	}
}

TEST(SeedVariant, MovesEachNumberALittleAndSkipsWhatBlowsUp)
{
	seed_recipe r;
	ifs_store base;
	ASSERT_GE(seed_set(r, 3, base), 0);
	for (int v = 1; v <= 4; v++) {
		ifs_store var;
		ASSERT_GE(seed_variant(r, 3, v, base.set, var), 0);
		ASSERT_EQ(var.set.size, base.set.size);
		for (int i = 0; i < base.set.size; i++) {
			const ifs_map &m = var.set.maps[i], &o = base.set.maps[i];
			const double pairs[][2] = {{m.a, o.a}, {m.b, o.b}, {m.c, o.c},
			                           {m.d, o.d}, {m.e, o.e}, {m.f, o.f}};
			for (const auto &p : pairs)
				EXPECT_LE(std::fabs(p[0] - p[1]), 0.1 * std::fabs(p[1]) + 1e-15);
			EXPECT_EQ(m.colour, o.colour);
		}
	}

	// Moved by up to five times their size, many variants grow without
	// bound: those tries are skipped, and what is kept settles and passes.
	r.spread = 5;
	r.tries = 200;
	int skipped = 0;
	for (int v = 1; v <= 10; v++) {
		ifs_store var;
		const int attempt = seed_variant(r, 3, v, base.set, var);
		if (attempt < 0)
			continue;
		skipped += attempt;
		double span;
		ifs_store check;
		copy_set(var.set, check);
		ASSERT_TRUE(fit_square_area(check.set, span));
		EXPECT_GE(span, r.test.min_span);
		EXPECT_GE(filling_rate(var.set, r.test.size, r.test.density), r.test.min_fill);
	}
	EXPECT_GT(skipped, 0) << "no try was skipped: the case shows nothing";
}

TEST(SeedSet, GivesUpAfterItsTries)
{
	seed_recipe r;
	r.test.min_fill = 1;  // more than density 1 can ever fill
	r.tries = 5;
	ifs_store s;
	EXPECT_EQ(seed_set(r, 0, s), -1);
}

}  // namespace
}  // namespace fern
