// The screen in memory and what the viewer draws on it: pixels, palette,
// filled boxes and the count text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "fernview/display.h"
#include "fernview/fernview.h"

namespace fern {
namespace {

// Reads a w by h box row by row, one byte per pixel, so expectations can be written as escaped
// strings; strings with zero bytes need an explicit length.
std::string box(const screen &s, int x0, int y0, int w, int h)
{
	std::string b;
	for (int y = y0; y < y0 + h; y++)
		for (int x = x0; x < x0 + w; x++)
			b += static_cast<char>(s.read_pixel(x, y));
	return b;
}

TEST(Screen, pixels_keep_their_palette_index_up_to_15)
{
	const struct {
		int16_t put, read;
	} cases[] = {{0, 0}, {1, 1}, {15, 15}, {16, 15}, {255, 15}, {300, 15}, {-1, 15}};
	auto s = std::make_unique<screen>();
	for (const auto &c : cases) {
		s->put_pixel(639, 349, c.put);
		EXPECT_EQ(s->read_pixel(639, 349), c.read) << c.put;
	}
	s->put_pixel(5, 7, 3);
	EXPECT_EQ(s->read_pixel(5, 7), 3);
	// The mirrored point stays 0, which catches x and y swapped.
	EXPECT_EQ(s->read_pixel(7, 5), 0);
}

TEST(Screen, clear_wipes_every_pixel_and_goes_home)
{
	auto s = std::make_unique<screen>();
	s->fill_colour = 9;
	s->fill_rect(0, 0, screen::width - 1, screen::height - 1);
	s->x = 100;
	s->y = 200;
	s->clear();
	EXPECT_EQ(box(*s, 0, 0, screen::width, screen::height), std::string(screen::width * screen::height, 0));
	EXPECT_EQ(s->x, 0);
	EXPECT_EQ(s->y, 0);
}

// Both corners are inclusive, parts off the screen are dropped, and a rectangle whose x1 is below
// its x0 draws nothing.
TEST(Screen, filled_rectangles_include_their_edges_and_stop_at_the_screen)
{
	auto s = std::make_unique<screen>();
	s->fill_colour = 4;
	s->fill_rect(-5, -5, 2, 3);
	s->fill_rect(638, 348, 700, 400);
	s->fill_rect(10, 10, 9, 20);  // empty
	// The rectangle (-5,-5) to (2,3) keeps columns 0 to 2 of rows 0 to 3: each of the 4 rows is
	// three 4s and a 0, and row 4 is all 0.
	EXPECT_EQ(box(*s, 0, 0, 4, 5), std::string("\4\4\4\0\4\4\4\0\4\4\4\0\4\4\4\0\0\0\0\0", 20));
	EXPECT_EQ(box(*s, 637, 347, 3, 3), std::string("\0\0\0\0\4\4\0\4\4", 9));
	// The reversed rectangle 10..9 leaves its area and everything around it at 0.
	EXPECT_EQ(box(*s, 9, 9, 3, 13), std::string(39, 0));
}

long lit(const std::string &pixels)
{
	return std::count_if(pixels.begin(), pixels.end(), [](char v) { return v != 0; });
}

// Each of the 94 characters from '!' to '~' is drawn at the pen in an 8 x 8 cell, moves x on by 8,
// and leaves y alone; the set of glyphs must end up with 94 distinct entries.
TEST(Screen, every_printable_character_has_a_glyph_of_its_own_in_its_cell)
{
	std::set<std::string> glyphs;
	for (char c = '!'; c <= '~'; c++) {
		auto s = std::make_unique<screen>();
		s->colour = 12;
		s->x = 20;
		s->y = 30;
		const char text[] = {c, '\0'};
		s->text(text);
		EXPECT_EQ(s->x, 28) << c;
		EXPECT_EQ(s->y, 30) << c;
		const std::string g = box(*s, 20, 30, 8, 8);
		// '\14' is octal for 12, the text colour set above.
		EXPECT_NE(g.find('\14'), std::string::npos) << c << " is blank";
		EXPECT_EQ(g.find_first_not_of(std::string("\0\14", 2)), std::string::npos) << c;
		// Nothing outside the character's cell.
		EXPECT_EQ(lit(box(*s, 0, 0, 100, 100)), lit(g)) << c;
		glyphs.insert(g);
	}
	EXPECT_EQ(glyphs.size(), 94u);
	EXPECT_EQ(screen::text_width("-123"), 32);
	EXPECT_EQ(screen::text_height("-123"), 8);
}

// Space, tab, 0x7f, 0x80 and 0xff each move the pen 8 without drawing: 6 characters end at x 48,
// and the first 5 cells (40 x 8 = 320 pixels) keep the fill colour 5.
TEST(Screen, a_blank_or_a_character_without_a_glyph_leaves_its_cell_as_it_was)
{
	auto s = std::make_unique<screen>();
	s->fill_colour = 5;
	s->fill_rect(0, 0, 47, 7);
	s->colour = 12;
	s->text(" \t\x7f\x80\xff-");
	EXPECT_EQ(s->x, 48);
	EXPECT_EQ(box(*s, 0, 0, 40, 8), std::string(320, 5));
	EXPECT_NE(box(*s, 40, 0, 8, 8).find('\14'), std::string::npos);
}

// Bit 1 of each level gives r 4, g 2, b 1, and bit 0 gives r 32, g 16, b 8: (1,2,3) gives 32 | 2 |
// 9 = 43. Per the last cases, levels outside 0 to 3 (4, -1, 7) add nothing.
TEST(Palette, egacolour_sets_a_low_and_a_high_bit_per_component)
{
	const struct {
		int16_t r, g, b;
		uint8_t ega;
	} cases[] = {
		{3, 3, 3, 63}, {2, 2, 2, 7}, {1, 0, 0, 32}, {0, 0, 3, 9}, {0, 1, 0, 16},
		{0, 0, 1, 8},  {2, 0, 0, 4}, {0, 2, 0, 2},  {0, 0, 2, 1}, {1, 2, 3, 32 | 2 | 9},
		{0, 0, 0, 0},  {4, 0, 0, 0}, {-1, 7, 3, 9},
	};
	for (const auto &c : cases)
		EXPECT_EQ(egacolour({c.r, c.g, c.b}), c.ega) << c.r << " " << c.g << " " << c.b;
}

// Each high bit gives 0xAA of its channel and each low bit gives 0x55; both together give 0xFF.
// For example, 56 = 32 | 16 | 8 gives 0x555555.
TEST(Palette, the_window_shows_each_level_as_thirds_of_full_intensity)
{
	const struct {
		uint8_t ega;
		uint32_t rgb;
	} cases[] = {{63, 0xFFFFFF}, {7, 0xAAAAAA}, {56, 0x555555}, {32, 0x550000}, {4, 0xAA0000},
	             {16, 0x005500}, {2, 0x00AA00}, {9, 0x0000FF},  {0, 0x000000}};
	for (const auto &c : cases)
		EXPECT_EQ(ega_rgb(c.ega), c.rgb) << int(c.ega);
}

TEST(Palette, usepalette_installs_all_16_entries_of_the_colour_table)
{
	view_store st;
	for (int i = 1; i < 15; i++)
		st.colours[i] = {static_cast<int16_t>(i % 4), static_cast<int16_t>(i / 4 % 4), 1};
	auto s = std::make_unique<screen>();
	// Every old entry is 62, so any entry that usepalette does not write would show up.
	palette_record old{16, {}};
	for (uint8_t &v : old.colour)
		v = 62;
	s->set_palette(old);
	usepalette(*s, st.set);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(s->palette()[i], egacolour(st.colours[i])) << i;
	EXPECT_EQ(s->palette()[15], 7) << "grey until a set has 15 maps";
	EXPECT_EQ(s->palette()[0], 0);
}

// {3,0,0} maps to 32 | 4 = 36. Entries beyond min(n, 16) must come out 0, and count must replace
// the 99 put in before.
TEST(Palette, makepalette_takes_at_most_16_entries)
{
	ifs_colour colours[20];
	for (ifs_colour &c : colours)
		c = {3, 0, 0};
	const struct {
		int n, count;
	} cases[] = {{20, 16}, {16, 16}, {3, 3}, {0, 0}};
	for (const auto &c : cases) {
		palette_record p{99, {}};
		makepalette(colours, c.n, p);
		EXPECT_EQ(p.count, c.count) << c.n;
		for (int i = 0; i < 16; i++)
			EXPECT_EQ(p.colour[i], i < c.count ? 36 : 0) << c.n << " entry " << i;
	}
}

TEST(CountText, stands_in_the_top_left_corner_on_a_clean_box)
{
	auto s = std::make_unique<screen>();
	s->fill_colour = 5;
	s->fill_rect(0, 0, 40, 20);
	s->x = 300;
	s->y = 100;
	s->fill_colour = 9;
	// The pen starts at (300,100) and fill_colour at 9; showcount must draw at the origin and
	// leave fill_colour as it was.
	showcount(*s, 12, 15);
	// The box holds only the background and the text's colour, and the
	// digits; what lies beside it is untouched.
	const std::string text = box(*s, 0, 0, 16, 8);
	// Only 0 and '\17' (15, the colour passed) may appear in the 16 x 8 box of the two digits.
	EXPECT_EQ(text.find_first_not_of(std::string("\0\17", 2)), std::string::npos);
	// The fill covered 0..40 by 0..20 inclusive, 41 x 21 pixels; columns 16 to 40 (25 wide) and
	// rows 8 to 20 (13 high) must keep colour 5.
	EXPECT_EQ(box(*s, 16, 0, 25, 21), std::string(25 * 21, 5));
	EXPECT_EQ(box(*s, 0, 8, 16, 13), std::string(16 * 13, 5));
	EXPECT_EQ(s->x, 16);
	EXPECT_EQ(s->y, 0);
	EXPECT_EQ(s->fill_colour, 9);

	auto one = std::make_unique<screen>();
	one->colour = 15;
	one->text("1");
	auto two = std::make_unique<screen>();
	two->colour = 15;
	two->text("2");
	EXPECT_EQ(box(*s, 0, 0, 8, 8), box(*one, 0, 0, 8, 8));
	EXPECT_EQ(box(*s, 8, 0, 8, 8), box(*two, 0, 0, 8, 8));
}

// Where the 640 x 350 screen stands in a window: whole rows, as near 4:3
// as whole numbers allow, where the window has room for them; a 4:3 frame
// with uneven rows in a smaller one; centred, black around it.
TEST(Frame, whole_rows_where_the_window_allows_them)
{
	// Centred: 1300 x 1100 leaves (1300-1280)/2 = 10 and (1100-1050)/2 = 25; 1280 x 1049 is too
	// short for 2 x 3, so it gets 1280 x 960 at y (1049-960)/2 = 44.
	const struct {
		int w, h;
		window_rect r;
	} cases[] = {
		// Columns 2 wide, rows 3 high, from 1280 x 1050 on.
		{1280, 1050, {0, 0, 1280, 1050}},
		{1300, 1100, {10, 25, 1280, 1050}},
		{1919, 1399, {319, 174, 1280, 1050}},
		{3000, 1200, {860, 75, 1280, 1050}},
		// 3 x 4, then 4 x 5, 5 x 7.
		{1920, 1400, {0, 0, 1920, 1400}},
		{2560, 1750, {0, 0, 2560, 1750}},
		{2559, 1750, {319, 175, 1920, 1400}},
		{3200, 2450, {0, 0, 3200, 2450}},
		// Too small for whole rows: 4:3, the 350 rows stretched unevenly.
		{640, 480, {0, 0, 640, 480}},
		{1279, 1050, {319, 285, 640, 480}},
		{1280, 1049, {0, 44, 1280, 960}},
		{1000, 600, {180, 60, 640, 480}},
		{320, 480, {0, 120, 320, 240}},
		{800, 300, {200, 0, 400, 300}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
		const window_rect r = frame_rect(c.w, c.h);
		EXPECT_EQ(r.x, c.r.x);
		EXPECT_EQ(r.y, c.r.y);
		EXPECT_EQ(r.w, c.r.w);
		EXPECT_EQ(r.h, c.r.h);
	}
}

TEST(Frame, whole_rows_keep_within_a_tenth_of_4_to_3)
{
	for (int w = 640; w <= 8000; w += 37) {
		for (int h = 350; h <= 6000; h += 41) {
			const window_rect r = frame_rect(w, h);
			ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h) << w << " x " << h;
			// Frames that are not whole multiples are the stretched 4:3 ones and are skipped.
			if (r.w % screen::width != 0 || r.h % screen::height != 0)
				continue;
			const double shape = static_cast<double>(r.w) / r.h;
			EXPECT_NEAR(shape, 4.0 / 3, 0.1 * 4 / 3) << w << " x " << h;
			// No larger whole frame would have fitted.
			const int across = r.w / screen::width + 1, down = (across * 96 + 35) / 70;
			// 640 x across by 350 x down is 4:3 when down = across x 96/70, and the + 35 rounds to
			// the nearest: across 3 gives 4 rows (1920 x 1400), and across 5 gives 7. That next
			// larger frame must not fit the window.
			EXPECT_TRUE(screen::width * across > w || screen::height * down > h) << w << " x " << h;
		}
	}
}

}  // namespace
}  // namespace fern
