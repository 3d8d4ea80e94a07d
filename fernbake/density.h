// fernbake's grey and colour pictures: the points counted on a grid of
// samples, a strip of rows at a time when the whole doesn't fit in memory,
// each strip from all the points, and written out as each strip is done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ifs.h"
#include "fernbake/output.h"
#include "fernbake/progress.h"
#include "picture/density.h"
#include "platform/console.h"

namespace fern {

struct density_job {
	int x, y;               // the picture
	int samples = 1;        // n: n x n samples a pixel
	bool colour = false;    // a colour picture, else grey
	double gamma = 2.2;     // of the tone scale
	level_palette palette;  // point colours, or an intensity picture's entries
};

// How a picture of `sample_rows` rows of `row_bytes` each is drawn within
// `budget` bytes: rows a strip (a whole number of output rows, n sample rows
// each) and workers, each further worker taking a strip of its own.  The
// fewest strips a worker (every strip runs all the points again), and of
// those the fewest workers.  No workers (0) when not even one output row
// fits.
struct strip_plan {
	int workers, rows, strips;
};
strip_plan plan_strips(size_t row_bytes, int sample_rows, int n, int threads, size_t budget);

// The memory a run of a picture `x` pixels wide takes beside its planes, from
// the first strip written on: the tone scale's table, the PNG compressor
// (zlib's window and hash chains) and libpng's rows, and a row of ours.
size_t writing_room(int x);

// The bytes a sample of the picture takes in memory.
size_t sample_bytes(bool colour, int levels);

// Draws the set on the sample grid of `job` (ctx gives its size and the
// generator; every strip starts from it again), strip by strip as `plan`
// says, and writes the rows to `out`.
// A key (with `keys`) stops the run: the strip being drawn keeps what it
// has, the strips below it stay empty.  Returns whether a key stopped it;
// `empty` says whether no point fell on the picture.
bool draw_density(ifs_set &set, const show_context &ctx, const density_job &job, const strip_plan &plan,
                  console_keys *keys, progress_marks &marks, picture_out &out, bool &empty);

}  // namespace fern
