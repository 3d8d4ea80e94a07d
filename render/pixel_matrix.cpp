/*
 * Allocates fernbake's one-bit picture, sizes worker layers against free memory, ORs layers into
 * the picture and writes it out as a VELT file. The constructor ends through error() when the
 * bytes can't be had, and merge_layer zeroes each layer as it ORs it in, so the layer can be drawn
 * into again.
 */
#include "render/pixel_matrix.h"

#include <cstring>
#include <new>

#include "cli/report.h"
#include "print/velt.h"

namespace fern {

pixel_matrix::pixel_matrix(int x_, int y_) : x(x_), y(y_), xbytes(velt_xbytes(x_))
{
	try {
		bytes.resize(static_cast<size_t>(xbytes) * static_cast<size_t>(y));
	} catch (const std::bad_alloc &) {
		error("out of memory for the pixel matrix");
	}
}

size_t available_memory()
{
	size_t kib = 0;
	if (std::FILE *f = std::fopen("/proc/meminfo", "r")) {
		char line[128];
		while (std::fgets(line, sizeof line, f))
			if (std::sscanf(line, "MemAvailable: %zu kB", &kib) == 1)
				break;
		std::fclose(f);
	}
	// With no MemAvailable line, or no readable /proc/meminfo, the memory counts as unlimited.
	return kib > 0 ? kib * 1024 : SIZE_MAX;
}

int layers_that_fit(int wanted, size_t bytes, size_t available)
{
	const size_t spare = size_t{4} << 20;
	// For example, 20 MiB free less 4 MiB spare, with 1 MiB layers, gives 16.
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

int write_pixel_matrix(std::FILE *out, const pixel_matrix &m, std::string_view name)
{
	const velt_block header = velt_make_header(name, m.x, m.y);
	if (std::fwrite(header.data(), header.size(), 1, out) != 1)
		return 0;
	const size_t rows = static_cast<size_t>(m.y);
	// Counting whole rows, any row written short fails the call.
	if (std::fwrite(m.bytes.data(), static_cast<size_t>(m.xbytes), rows, out) != rows)
		return 0;
	// A full disk often shows only when the buffer goes out.
	return std::fflush(out) == 0;
}

}  // namespace fern
