// How a density picture's counts become pixels.  A count is taken against
// the run's density (iterations per sample pixel), so that a picture looks
// the same whatever its density or size, only smoother with more points; its
// logarithm gives the brightness, and a gamma lifts the faint parts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ifs.h"
#include "picture/density.h"

namespace fern {

// The density a picture's tone scale is made for, once its run is done:
// what the run reached (a stopped run reaches less, and its picture is
// then as bright as a whole one, only grainier), or what it asked for when
// it reached nothing.
inline double toned_density(const ifs_set &set) { return set.density_done > 0 ? set.density_done : set.density; }

class tone_map {
public:
	// `density`: the iterations per sample pixel of the run; `gamma` > 0.
	tone_map(double density, double gamma);

	// 0 to 1: 0 for no point, 1 from white_point times the density on.
	double brightness(uint64_t count) const { return count < table_.size() ? table_[count] : compute(count); }

	// A grey level; at least 1 wherever a point fell.
	uint8_t grey(uint32_t count) const;
	// A colour cell: its points' mean colour at the brightness of its count.
	void colour(const colour_total &c, uint8_t *rgb) const;

	// The count, in multiples of the density, that shows at full brightness.
	static constexpr double white_point = 64;

private:
	double compute(uint64_t count) const;

	double density_, gamma_, scale_;
	std::vector<double> table_;  // brightness of the small counts, worked out once
};

// One row of the output picture from `n` rows of samples of `plane`
// starting at `first` (n x n samples a pixel): each sample tone-mapped, then
// the pixel's samples averaged.  grey_row writes a byte a pixel, the others
// three (red, green, blue).  intensity_row shows palette entry
// min(count, levels) of each sample, as fernview's screen shows an
// intensity picture.
void grey_row(const grey_plane &plane, int first, int n, const tone_map &tone, uint8_t *out);
void colour_row(const colour_plane &plane, int first, int n, const tone_map &tone, uint8_t *out);
void intensity_row(const grey_plane &plane, int first, int n, int levels, const level_palette &palette, uint8_t *out);

}  // namespace fern
