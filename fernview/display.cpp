/*
 * Opens fernview's window on a screen and closes it, and turns a set's colour table into a palette
 * of at most 16 EGA colours. It also writes text over a box of the background, which is how
 * showcount puts the count of maps in the top left corner.
 */
#include "fernview/display.h"

#include <cstdio>
#include <string>

#include "base/report.h"

namespace fern {

void grstart(screen &s, show_context &ctx, video &v)
{
	std::string why;
	std::unique_ptr<screen_device> w = open_window(v, "fernview", why);
	if (!w)
		error("Initgraph: %s", why.c_str());
	s.attach(std::move(w));
	ctx.x_max = screen::width - 1;
	ctx.y_max = screen::height - 1;
}

void grstop(screen &s) { s.attach(nullptr); }

uint8_t egacolour(const ifs_colour &c)
{
	auto bits = [](int16_t level, int low, int high) {
		// Example: r 3, g 1, b 0 gives 32|4|16 = 52.
		return level == 1 ? low : level == 2 ? high : level == 3 ? low | high : 0;
	};
	return static_cast<uint8_t>(bits(c.r, 32, 4) | bits(c.g, 16, 2) | bits(c.b, 8, 1));
}

void makepalette(const ifs_colour *colours, int n, palette_record &p)
{
	// Entries past the sixteenth are dropped.
	if (n > 16)
		n = 16;
	p.count = static_cast<uint8_t>(n);
	for (int i = 0; i < n; i++)
		p.colour[i] = egacolour(colours[i]);
}

void usepalette(screen &s, const ifs_set &set)
{
	palette_record p{};
	makepalette(set.colours, set.n_colours, p);
	s.set_palette(p);
}

void showtext(screen &s, const char *text)
{
	const uint8_t saved = s.fill_colour;
	s.fill_colour = screen::background;
	// The box is the text's own size, painted in the background colour.
	s.fill_rect(s.x, s.y, s.x + screen::text_width(text) - 1, s.y + screen::text_height(text) - 1);
	s.text(text);
	// The caller's fill colour is put back.
	s.fill_colour = saved;
}

void showcount(screen &s, int count, int colour)
{
	char buf[16];
	s.x = s.y = 0;
	std::snprintf(buf, sizeof buf, "%d", count);
	s.colour = static_cast<uint8_t>(colour);
	showtext(s, buf);
}

}  // namespace fern
