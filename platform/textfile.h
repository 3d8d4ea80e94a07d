// Reading a file as text the way the data files were first written for:
// carriage-return bytes are dropped and a Ctrl-Z byte (0x1A) ends the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace fern {

class text_file {
public:
	// Takes ownership of an open stream.  `ahead` holds bytes already taken
	// from it (a look at its start), which come first.  With no stream
	// (nullptr), the text is `ahead` alone.
	explicit text_file(std::FILE *f, std::string ahead = {}) : f_(f), ahead_(std::move(ahead)) {}
	~text_file();
	text_file(const text_file &) = delete;
	text_file &operator=(const text_file &) = delete;

	// Opens a regular file (or a device or pipe) for reading; a directory or
	// anything that can't be opened gives nullptr.
	static std::unique_ptr<text_file> open(const char *path);

	// The next byte, or EOF at the end, at a Ctrl-Z, or on a read error.
	int get();

	// Like fgets: reads up to and including the next line feed, at most
	// len - 1 bytes, and ends the buffer with a zero byte.  Returns the
	// number of bytes read, 0 at the end of the file.
	size_t get_line(char *buf, size_t len);

	// The number of the line that the last get_line() came from, from 1.
	long line() const { return line_; }

	// From now on every byte get() hands out is added to `copy` too (none
	// when nullptr): the text as read, for keeping.
	void keep_copy(std::string *copy) { copy_ = copy; }

private:
	std::FILE *f_;
	std::string ahead_;
	size_t ahead_at_ = 0;
	std::string *copy_ = nullptr;
	bool ended_ = false;
	bool at_line_start_ = true;
	long line_ = 0;
};

}  // namespace fern
