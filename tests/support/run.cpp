/*
 * Starts a built program with posix_spawn. Its standard input comes from a file, and its output
 * and error go to files in a fresh temporary directory that the started object owns. finish waits,
 * then reads both files back. The destructor kills a program that was never waited for and removes
 * the directory, so run() reads the results before its temporary is destroyed.
 */
#include "tests/support/run.h"

#include "tests/support/tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The test's own environment, passed as it is to each spawned program, so variables set before a
// start reach it.
extern char **environ;

namespace fern::test {

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

void write_file(const std::string &path, const std::string &data)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << data;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

std::string temp_dir()
{
	const char *base = std::getenv("TMPDIR");
	// An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place, which is why the
	// string's own buffer is handed to it.
	std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fern-test-XXXXXX";
	if (!mkdtemp(tmpl.data()))
		throw std::runtime_error("mkdtemp failed");
	return tmpl;
}

std::vector<std::string> files_in(const std::string &dir)
{
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(dir))
		names.push_back(e.path().filename());
	// Sorted because a directory's order of entries is unspecified.
	std::sort(names.begin(), names.end());
	return names;
}

// The comma operator runs check_startable before temp_dir, so no directory is made for a program
// that fails that check.
started::started(const std::string &program, const std::vector<std::string> &args, const std::string &stdin_path,
                 const std::string &dir, const std::vector<int> &closed)
	: tmp_((check_startable(program), temp_dir()))
{
	const std::string out_path = tmp_ + "/stdout", err_path = tmp_ + "/stderr";

	std::vector<std::string> words{program};
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 0, stdin_path.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// File actions run in order in the child, so a listed descriptor among 0 to 2 is closed after
	// being opened above.
	for (int fd : closed)
		posix_spawn_file_actions_addclose(&fa, fd);
	// The chdir comes after the opens, so a relative stdin_path still names a file in the test's
	// working directory.
	if (!dir.empty())
		posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
	pid_t pid;
	// posix_spawn returns the error number instead of setting errno, hence strerror(rc). The
	// actions are destroyed before the throw so they are not leaked.
	int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&fa);
	if (rc != 0)
		throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
	pid_ = pid;
}

started::~started()
{
	if (pid_ > 0) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	std::filesystem::remove_all(tmp_);
}

run_result started::finish()
{
	int status = 0;
	waitpid(pid_, &status, 0);
	// With pid_ at -1 the destructor no longer kills or waits. A kill by SIGTERM (15) gives status
	// 143.
	pid_ = -1;
	run_result r;
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.out = read_file(tmp_ + "/stdout");
	r.err = read_file(tmp_ + "/stderr");
	return r;
}

run_result run(const std::string &program, const std::vector<std::string> &args, const std::string &stdin_path,
               const std::string &dir)
{
	return started(program, args, stdin_path, dir).finish();
}

}  // namespace fern::test
