#pragma once

#include <cstdio>
#include <string>

namespace fern {

// Opens a file for reading in binary mode.  A directory counts as a file
// that can't be opened: fopen would take it, and only the first read fail.
std::FILE *open_for_reading(const char *path);

// Where a program reads its data: the file named on the command line, or
// standard input when the name is empty.
class input_file {
public:
	// "Can't open input file '%s'" when the named file can't be read.
	explicit input_file(const std::string &name);
	~input_file();
	input_file(const input_file &) = delete;
	input_file &operator=(const input_file &) = delete;

	std::FILE *get() const { return f_; }

	// For messages: the name as given, or "standard input".
	const std::string &name() const { return name_; }

private:
	std::FILE *f_;
	std::string name_;
};

// Ends the program with the converters' one message for output that could
// not be written: "output write failure".
[[noreturn]] void output_write_failure();

// Writes n bytes to f, or ends the program with "output write failure".
void write_or_fail(std::FILE *f, const void *p, size_t n);

// Where a program writes its data: the file named with -o, or standard
// output when the name is empty.
class output_file {
public:
	// Creates (or empties) the named file for writing in binary mode.  When
	// the name leads to the regular file that `in` reads (by any name,
	// symbolic link or hard link), emptying it would destroy the input: that
	// is refused with "input and output are the same file '%s'" before the
	// file is touched.  A device or a pipe loses nothing by being opened
	// for writing, so /dev/null or a terminal may be both.  "Can't create
	// output file '%s'" when the file can't be had.
	output_file(const std::string &name, std::FILE *in);
	// Closes a named file without looking: the program is failing anyway.
	~output_file();
	output_file(const output_file &) = delete;
	output_file &operator=(const output_file &) = delete;

	std::FILE *get() const { return f_; }

	// Flushes, and closes a named file.  False when that or any write before
	// it failed: a full disk or a quota on a network file system may show
	// only at the close.
	bool finish();

	// The same, ending the program with "output write failure" when it
	// returns false.
	void finish_or_fail();

private:
	std::FILE *f_;
	bool named_;
};

}  // namespace fern
