/*
 * Chooses the palette a colour picture indexes: the file's colour lines when any of them is not
 * all zero, else the default palette, one scan of the lines telling the two cases apart.
 */
#include "picture/colours.h"

#include <algorithm>

namespace fern {

const level_palette default_palette = {{
	{0, 0, 0},
	{3, 1, 1},
	{1, 3, 1},
	{1, 1, 3},
	{3, 3, 1},
	{1, 3, 3},
	{3, 1, 3},
	{3, 2, 1},
	{2, 3, 1},
	{1, 2, 3},
	{3, 1, 2},
	{2, 1, 3},
	{1, 3, 2},
	{3, 3, 2},
	{2, 3, 3},
	{3, 3, 3},
}};

level_palette colour_points(ifs_set &set)
{
	bool has_lines = false;
	for (int i = 0; i < set.n_colours; i++)
		has_lines = has_lines || set.colours[i].r || set.colours[i].g || set.colours[i].b;
	if (!has_lines) {
		// Only when imm is 0 are positive colours renumbered to 1 + index mod 15, so maps 0 and 15
		// both draw in entry 1.
		if (set.imm == 0)
			for (int i = 0; i < maps_in_use(set); i++)
				if (set.maps[i].colour > 0)
					set.maps[i].colour = static_cast<int16_t>(1 + i % 15);
		return default_palette;
	}
	level_palette p{};
	auto level = [](int16_t v) { return static_cast<uint8_t>(std::clamp<int>(v, 0, 3)); };
	for (int i = 0; i < 16 && i < set.n_colours; i++)
		p[i] = {level(set.colours[i].r), level(set.colours[i].g), level(set.colours[i].b)};
	return p;
}

}  // namespace fern
