// Runs a built program as a user would, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/tools.h"

namespace fern::test {

struct run_result {
	int status = -1;  // exit status, or 128 + signal number
	std::string out;  // standard output
	std::string err;  // standard error
};

// Runs `program` with `args`, standard input from `stdin_path`, and
// captures standard output and error.  `dir` is the working directory
// (empty: the current one).
run_result run(const std::string &program, const std::vector<std::string> &args,
               const std::string &stdin_path = "/dev/null", const std::string &dir = "");

// The same, started and not yet waited for: the test may act on the running
// program meanwhile.  Descriptors among 0, 1 and 2 listed in `closed` are
// closed in the program, as after `>&-` in a shell.
class started {
public:
	started(const std::string &program, const std::vector<std::string> &args,
	        const std::string &stdin_path = "/dev/null", const std::string &dir = "",
	        const std::vector<int> &closed = {});
	~started();  // kills a program that still runs
	started(const started &) = delete;
	started &operator=(const started &) = delete;

	int pid() const { return pid_; }
	// Waits for the end; what run() returns.
	run_result finish();

private:
	int pid_ = -1;
	std::string tmp_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

// A fresh empty directory for one test.
std::string temp_dir();

// The names in a directory, sorted.
std::vector<std::string> files_in(const std::string &dir);

}  // namespace fern::test
