#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace fern {

// A directory to write files in, made when it is missing: "'%s' is not a
// directory" when the name is taken by something else, "Can't make
// directory '%s': <reason>" when it can't be made.
void make_directory(const std::string &dir);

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

// Ends the program with veltdot's one message for output that could not be
// written: "output write failure".
[[noreturn]] void output_write_failure();

// Writes n bytes to f, or ends the program with "output write failure".
void write_or_fail(std::FILE *f, const void *p, size_t n);

// Where a program writes its data: the file named with -o, or standard
// output when the name is empty.
//
// A named file is replaced only by a finished one: a run that fails, or
// that a signal ends, leaves it as it was (or leaves none, if there was
// none).  The output goes to a temporary file beside it, unnamed where the
// file system allows (so that even SIGKILL leaves nothing behind), made
// private and then given the mode and owner of the file it replaces (or the
// mode a new file gets); finish() gives it the name.  A name that is a
// symbolic link replaces the file the link leads to, and the link stays.
//
// A file the user may not write (its mode, a read-only file system) is
// refused, as the shell's `>` refuses it; root, whom `>` lets write any
// file, may replace it.  Where the directory can't take a temporary file,
// where the file has other names (hard links) that must go on showing it,
// and where the new file could not keep the old one's owner, group and
// mode, the output waits in an anonymous temporary file and finish() copies
// it into the file: the room for it is taken first, so that a full disk or
// a quota fails before the first old byte is touched.
//
// A device and a FIFO are written directly, as standard output is.  A name
// for one of the program's own descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through that descriptor, at its offset and
// with its flags: `>> log` appends.
class output_file {
public:
	// When the name leads to the regular file that `in` reads (by any name,
	// symbolic link or hard link), the output would destroy the input: that
	// is refused with "input and output are the same file '%s'" before
	// anything is made.  A device or a pipe loses nothing by being opened
	// for writing, so /dev/null or a terminal may be both.  "Can't create
	// output file '%s'" when the file can't be had, or may not be written.
	output_file(const std::string &name, std::FILE *in);
	// An output that was not finished is dropped: the name keeps what it
	// held.
	~output_file();
	output_file(const output_file &) = delete;
	output_file &operator=(const output_file &) = delete;

	std::FILE *get() const { return f_; }

	// Flushes, closes, and puts the output in place under its name.  False
	// when that or any write before it failed: a full disk or a quota on a
	// network file system may show only at the close, and a directory
	// removed meanwhile only now.  The name then keeps what it held.
	bool finish();

	// Ends the program for output that could not be written, naming where
	// and why: "could not write to file 'NAME': REASON", or "could not write
	// to standard output: REASON".  The reason is that of the first failure
	// seen here, else `why` (an errno the caller kept), else none.
	[[noreturn]] void write_failed(int why = 0) const;

	// finish(), ending the program through write_failed() when it fails.
	void finish_or_fail();

private:
	enum class way { standard_output, direct, replace, copy };

	bool open_descriptor(int fd);
	bool open_beside(const std::string &path, const struct stat *old);
	bool open_copy(const std::string &path);
	bool take(int fd, way w);
	bool put_in_place();
	bool commit_copy();
	void drop();
	static ssize_t write_out(void *self, const char *p, size_t n);

	std::FILE *f_ = stdout;
	way way_ = way::standard_output;
	std::string name_;  // as given; empty for standard output
	int fd_ = -1;       // what f_ writes to, when it is ours
	int why_ = 0;       // errno of the first failure, 0 when none is known
	int dir_ = -1;      // replace: the directory of the name and the temporary file
	std::string leaf_;  // replace: the name in dir_
	std::string temp_;  // replace: the temporary file's name in dir_; empty while it has none
	int entry_ = -1;    // replace: its entry in the list of unfinished files
	int target_ = -1;   // copy: the file itself, open for writing
};

}  // namespace fern
