// Runs a built program as a user would, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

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

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

// A fresh empty directory for one test.
std::string temp_dir();

}  // namespace fern::test
