#include "formats/datafile.h"

#include <cstring>
#include <memory>
#include <utility>

#include "formats/ifsread.h"
#include "formats/png.h"
#include "platform/textfile.h"

namespace fern {

namespace {

// The data file's reading, from `f`, its text kept in `text` when given.
void read_text(text_file &f, ifs_set &set, int trace, std::string *text, std::vector<std::string> *comments)
{
	f.keep_copy(text);
	ifsread(f, set, trace, comments);
	char line[200];
	while (ifsgetline(f, line, sizeof line, 0, comments))
		;
}

}  // namespace

void read_data_file(std::FILE *in, const std::string &name, ifs_set &set, int trace, std::string *text,
                    std::vector<std::string> *comments)
{
	// A look at the start: a data file's bytes come back to its reader.
	char start[sizeof png_signature];
	const size_t got = std::fread(start, 1, sizeof start, in);
	if (got < sizeof start || std::memcmp(start, png_signature, sizeof start) != 0) {
		text_file f(in, std::string(start, got));
		read_text(f, set, trace, text, comments);
		return;
	}
	std::string carried;
	{
		std::unique_ptr<std::FILE, int (*)(std::FILE *)> png(in, std::fclose);
		carried = png_data_file(in, sizeof start, name);
	}
	text_file f(nullptr, std::move(carried));
	read_text(f, set, trace, text, comments);
}

}  // namespace fern
