// What the targets of the converters share: a conversion run on the input
// bytes with its output caught in memory, and the VELT header as every
// reader must see it.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>

#include "base/report.h"
#include "formats/velt.h"
#include "fuzz/fuzz.h"

namespace fern::fuzz {

struct outcome {
	std::string out;  // all that was written
	std::string err;  // the message it ended with, "" when none
};

// Runs convert(in, out) with the bytes as `in` and memory as `out`.
template <class Convert>
outcome run_conversion(const uint8_t *data, size_t size, Convert convert)
{
	memory_in in(data, size);
	memory_out out;
	std::string err;
	try {
		convert(in.f, out.f);
	} catch (const fatal_error &e) {
		err = e.what();
	}
	return {out.take(), err};
}

// Whether the file has a usable VELT header, and in `h` what it says.  A
// reader must refuse a file too short for a header with `premature`, a
// header it can't use with one of `unusable`, and write nothing then.
inline bool usable_header(const std::string &file, const outcome &r, const char *premature,
                          std::initializer_list<const char *> unusable, velt_header &h)
{
	if (file.size() < velt_header_size) {
		check(r.err == premature && r.out.empty(), "short header: '%s'", r.err.c_str());
		return false;
	}
	velt_block block;
	std::copy_n(file.begin(), block.size(), block.begin());
	if (!velt_parse_header(block, h)) {
		check(matches_one(unusable, r.err) && r.out.empty(), "bad header: '%s'", r.err.c_str());
		return false;
	}
	return true;
}

}  // namespace fern::fuzz
