/*
 * Sizes and merges the workers' one-bit layers; a merged layer ends zeroed, ready to be drawn into
 * again.
 */
#include "picture/layers.h"

namespace fern {

int layers_that_fit(int wanted, size_t bytes, size_t available)
{
	const size_t spare = size_t{4} << 20;
	// Keeps 4 MiB back; a layer size of 0 divides by 1, not 0.
	const size_t fit = available > spare ? (available - spare) / (bytes > 0 ? bytes : 1) : 0;
	return static_cast<size_t>(wanted) < fit ? wanted : static_cast<int>(fit);
}

void merge_layer(pixel_matrix &picture, pixel_matrix &layer)
{
	uint8_t *to = picture.bytes.data(), *from = layer.bytes.data();
	const size_t n = picture.bytes.size();
	for (size_t i = 0; i < n; i++) {
		to[i] |= from[i];
		from[i] = 0;
	}
}

}  // namespace fern
