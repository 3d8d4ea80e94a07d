// The in-memory description of an iterated function system, and what one
// drawing run draws on.
#pragma once

#include <array>
#include <cstdint>

namespace fern {

struct ifs_map {
	double a, b, c, d, e, f;  // (x, y) -> (a x + b y + e, c x + d y + f)
	double p;                 // weight within its group
	int16_t colour;           // colour index; negative: the previous point's
	int16_t group;            // 0 to max_group
};

struct ifs_colour {
	int16_t r, g, b;
};

struct ifs_set {
	ifs_map *maps;
	int16_t size;         // maps in use, as the data file says
	int16_t max_size;     // slots in maps
	double density;       // iterations per pixel
	double density_done;  // what the last run reached
	double area[4];       // left x, width, lower y, height
	ifs_colour *colours;
	int16_t n_colours;
	int16_t max_colour;
	int16_t imm;       // 0: colour mode; >0: intensity levels
	int16_t imm_file;  // imm as read from the file
	int16_t max_group;
};

// The maps that exist: a file may say more than the array could store.
inline int maps_in_use(const ifs_set &set) { return set.size < set.max_size ? set.size : set.max_size; }

// A program's set and the fixed arrays it points into: 50 maps and 16
// colours, all zero, groups 0 to 25.  Not copyable: the set points into it.
struct ifs_store {
	static constexpr int max_maps = 50;

	std::array<ifs_map, max_maps> maps{};
	std::array<ifs_colour, 16> colours{};
	ifs_set set{};

	ifs_store()
	{
		set.maps = maps.data();
		set.max_size = max_maps;
		set.colours = colours.data();
		set.n_colours = colours.size();
		set.max_colour = set.n_colours - 1;
		set.density_done = 0.0;
		set.max_group = 25;
	}
	ifs_store(const ifs_store &) = delete;
	ifs_store &operator=(const ifs_store &) = delete;
};

// What one drawing run draws on, lent by the caller for the call: the
// picture's largest column and row, and the generator's state, which the
// run moves on.  Two runs with contexts of their own may draw at once.
struct show_context {
	int16_t x_max = 0, y_max = 0;
	uint32_t seed = 1;
};

}  // namespace fern
