/*
 * Bytes come from the look-ahead string first and then from the stream. get() filters them and
 * adds each kept byte to the copy, and get_line() builds lines from get() while counting them.
 */
#include "platform/textfile.h"

#include "platform/files.h"

namespace fern {

text_file::~text_file()
{
	if (f_)
		std::fclose(f_);
}

std::unique_ptr<text_file> text_file::open(const char *path)
{
	std::FILE *f = open_for_reading(path);
	return f ? std::make_unique<text_file>(f) : nullptr;
}

int text_file::get()
{
	for (;;) {
		if (ended_)
			return EOF;
		// Cast to unsigned char, so that byte 0xFF is not taken for EOF.
		int c = ahead_at_ < ahead_.size() ? static_cast<unsigned char>(ahead_[ahead_at_++])
		        : f_                      ? getc_unlocked(f_)
		                                  : EOF;
		if (c == '\r')
			continue;
		if (c == EOF || c == 0x1A) {
			// Once set, every later call returns EOF, even when bytes follow the Ctrl-Z.
			ended_ = true;
			return EOF;
		}
		if (copy_)
			copy_->push_back(static_cast<char>(c));
		return c;
	}
}

size_t text_file::get_line(char *buf, size_t len)
{
	size_t n = 0;
	if (len == 0)
		return 0;
	while (n + 1 < len) {
		int c = get();
		if (c == EOF)
			break;
		if (at_line_start_) {
			++line_;
			at_line_start_ = false;
		}
		buf[n++] = static_cast<char>(c);
		if (c == '\n') {
			at_line_start_ = true;
			break;
		}
	}
	buf[n] = '\0';
	return n;
}

}  // namespace fern
