// Density pictures: counts and colour sums that are exact whatever the
// order they come in, and the tone scale that shows them.
#include "picture/density.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "picture/tone.h"

namespace fern {
namespace {

constexpr level_palette palette = {{{0, 0, 0}, {3, 1, 0}, {0, 2, 3}}};

TEST(Density, RunningSumsCarryOverExactly)
{
	// Far more points than a running sum holds, on one sample, part of
	// them counted in a worker's layer that is added in later.
	colour_plane plane(4, 3, 10), layer(4, 3, 10);
	const colour_plane::steps steps = colour_plane::steps_of(palette);
	colour_plane::plot draw(plane, &steps), other(layer, &steps);
	for (int i = 0; i < 50000; i++)
		draw(2, 11, 1);
	for (int i = 0; i < 777; i++)
		other(2, 11, 2);
	other(3, 12, 7);  // palette entry 7 is black
	draw(0, 9, 1);    // above the strip
	draw(0, 13, 1);   // below it
	plane.take(layer);
	const colour_total t = plane.total(plane.index(1, 2));
	EXPECT_EQ(t.count, 50777u);
	EXPECT_EQ(t.r, 150000u);
	EXPECT_EQ(t.g, 50000u + 2 * 777u);
	EXPECT_EQ(t.b, 3 * 777u);
	EXPECT_EQ(plane.total(plane.index(2, 3)).count, 1u);
	EXPECT_EQ(plane.total(plane.index(2, 3)).r, 0u);
	EXPECT_EQ(plane.total(0).count, 0u);
	EXPECT_TRUE(layer.empty());

	grey_plane grey(3, 1, 0), grey_layer(3, 1, 0);
	grey_plane::plot g(grey, nullptr), h(grey_layer, nullptr);
	for (int i = 0; i < 70000; i++)
		g(1, 0, 0);
	for (int i = 0; i < 300; i++)
		h(1, 0, 5);
	grey.take(grey_layer);
	EXPECT_EQ(grey.count(1), 70300u);
	EXPECT_EQ(grey.count(0), 0u);
}

TEST(Density, TotalsSaturateRatherThanWrap)
{
	grey_plane plane(1, 1, 0), layer(1, 1, 0);
	plane.carried()[0] = UINT32_MAX - 3;
	layer.carried()[0] = 10;
	plane.take(layer);
	EXPECT_EQ(plane.count(0), UINT32_MAX);
	grey_plane::plot g(plane, nullptr);
	for (int i = 0; i < 300; i++)
		g(0, 0, 1);
	EXPECT_EQ(plane.count(0), UINT32_MAX);
}

TEST(Density, ColourSumsPastTheirWordsStayExact)
{
	// A sample some 1.43e9 points of red (level 3) deep: its red sum is
	// about to pass 32 bits, long before its count.  Points in the plane
	// and in a layer that carried (its totals near the top too) go in, and
	// every total stays exact, so the sample's mean colour stays red.
	constexpr uint64_t deep = 1431655700;  // red sum 3 deep: 195 below 2^32
	colour_plane plane(2, 1, 0), layer(2, 1, 0);
	plane.carried()[1] = {deep, 3 * deep, deep, 0};
	layer.carried()[1] = {deep, 3 * deep, deep, 0};
	const colour_plane::steps steps = colour_plane::steps_of(palette);
	colour_plane::plot draw(plane, &steps), other(layer, &steps);
	for (int i = 0; i < 1000; i++) {
		draw(1, 0, 1);
		other(1, 0, 1);
	}
	plane.take(layer);
	const colour_total t = plane.total(1);
	const uint64_t n = 2 * (deep + 1000);
	EXPECT_EQ(t.count, n);
	EXPECT_EQ(t.r, 3 * n);
	EXPECT_EQ(t.g, n);
	EXPECT_EQ(t.b, 0u);
	EXPECT_FALSE(plane.empty());
	uint8_t rgb[3];
	tone_map(1, 2.2).colour(t, rgb);
	EXPECT_EQ(rgb[0], 255);
	EXPECT_EQ(rgb[1], 85);
	EXPECT_EQ(rgb[2], 0);
	plane.clear();
	EXPECT_TRUE(plane.empty());
	EXPECT_EQ(plane.total(1).count, 0u);
}

TEST(Density, ToneScaleFollowsTheDensity)
{
	const tone_map sparse(10, 2.2), dense(40, 2.2);
	EXPECT_EQ(sparse.grey(0), 0);
	EXPECT_GE(sparse.grey(1), 1);
	EXPECT_GE(dense.grey(1), 1) << "a single point shows";
	// Four times the density, four times the points: the same grey.
	for (uint32_t c : {1u, 7u, 50u, 300u, 5000u})
		EXPECT_EQ(sparse.grey(c), dense.grey(4 * c)) << c;
	uint8_t last = 0;
	for (uint32_t c = 0; c < 100000; c += 37) {
		EXPECT_GE(sparse.grey(c), last) << c;
		last = sparse.grey(c);
	}
	EXPECT_EQ(sparse.grey(static_cast<uint32_t>(10 * tone_map::white_point)), 255);
	EXPECT_EQ(sparse.grey(UINT32_MAX), 255);
	// A lower gamma darkens the faint parts.
	EXPECT_LT(tone_map(10, 1).grey(5), sparse.grey(5));
	// A colour sample shows its mean colour at its brightness.
	uint8_t rgb[3];
	sparse.colour({1000, 3000, 1500, 0}, rgb);
	EXPECT_EQ(rgb[0], 255);
	EXPECT_EQ(rgb[1], 128);
	EXPECT_EQ(rgb[2], 0);
}

}  // namespace
}  // namespace fern
