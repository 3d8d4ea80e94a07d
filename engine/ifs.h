// The in-memory description of an iterated function system.
#pragma once

#include <cstdint>

namespace fern {

struct ifs_map {
	double a, b, c, d, e, f; // (x, y) -> (a x + b y + e, c x + d y + f)
	double p;                // weight within its group
	int16_t colour;          // colour index; negative: the previous point's
	int16_t group;           // 0 to max_group
};

struct ifs_colour {
	int16_t r, g, b;
};

struct ifs_set {
	ifs_map *maps;
	int16_t size;        // maps in use, as the data file says
	int16_t max_size;    // slots in maps
	double density;      // iterations per pixel
	double density_done; // what the last run reached
	double area[4];      // left x, width, lower y, height
	ifs_colour *colours;
	int16_t n_colours;
	int16_t max_colour;
	int16_t imm;      // 0: colour mode; >0: intensity levels
	int16_t imm_file; // imm as read from the file
	int16_t max_group;
};

// The largest pixel column and row of the picture; set by the program
// before each drawing run.
extern int16_t x_max, y_max;

// The maps that exist: a file may say more than the array could store.
inline int maps_in_use(const ifs_set &set)
{
	return set.size < set.max_size ? set.size : set.max_size;
}

}  // namespace fern
