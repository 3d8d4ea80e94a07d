// Every program that writes a file named with -o replaces it only with a
// finished one.  A run that fails, or that a signal ends, leaves the file as
// it was (or no file where there was none) and no temporary file beside it;
// a directory removed meanwhile is an error.  A finished run gives the file
// the old one's mode, or a new file's.  Links lead to the file replaced;
// devices, pipes and the program's own descriptors are written as they are.
// Standard descriptors closed at the start never become the output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "formats/velt.h"
#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using names = std::vector<std::string>;

const std::string before = "what was there before";

struct program {
	const char *path;
	std::string input;              // a good data file
	std::vector<std::string> args;  // before -o
};

std::vector<program> programs()
{
	const std::string velt = read_file(data + "/w20h3.velt");
	return {
		{FERNBAKE, read_file(FERN_IFS), {"-q", "-s", "16"}},
		{VELTPOST, velt, {}},
		{VELTDOT, velt, {}},
		{VELTTOPBM, velt, {}},
		{PBMTOVELT, read_file(data + "/w20h3.pbm"), {}},
	};
}

// Data files that end each program with an error: one with nothing in it,
// and one cut in half, which fails only after the output has begun.
std::vector<std::string> bad_inputs(const program &p) { return {"", p.input.substr(0, p.input.size() / 2)}; }

// The program's arguments for writing `out` from the data file "in".
std::vector<std::string> args_for(const program &p, const std::string &out)
{
	std::vector<std::string> args = p.args;
	args.insert(args.end(), {"-o", out, "in"});
	return args;
}

// What the program writes into a file named `out`: what it writes to
// standard output, with the name in the picture's header where fernbake and
// pbmtovelt write one.
std::string expected_file(const program &p, const std::string &out = "out")
{
	scratch s;
	write_file(s / "in", p.input);
	std::vector<std::string> args = p.args;
	args.push_back("in");
	const run_result r = run(p.path, args, "/dev/null", s.dir);
	EXPECT_EQ(r.status, 0) << r.err;
	std::string file = r.out;
	if (std::string(p.path) == FERNBAKE || std::string(p.path) == PBMTOVELT) {
		std::string header = file.substr(0, file.find('\n') + 1);
		header.replace(0, header.find(' '), out);
		header.resize(velt_header_size, '\0');
		file.replace(0, velt_header_size, header);
	}
	return file;
}

mode_t mode_of(const std::string &path) { return static_cast<mode_t>(fs::status(path).permissions() & fs::perms::all); }

// Opens the FIFO at `path` for writing once a reader has it open (within 20
// seconds); -1 when none came.
int open_when_read(const std::string &path)
{
	const auto deadline = std::chrono::steady_clock::now() + 20s;
	int fd;
	while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(10ms);
	if (fd >= 0)
		fcntl(fd, F_SETFL, 0);
	return fd;
}

void write_all(int fd, const std::string &bytes)
{
	for (size_t done = 0; done < bytes.size();) {
		const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		ASSERT_GT(n, 0);
		done += static_cast<size_t>(n);
	}
}

// Waits up to 10 seconds for `dir` to hold `n` names.
bool wait_for_names(const std::string &dir, size_t n)
{
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	while (files_in(dir).size() != n) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(5ms);
	}
	return true;
}

// Whether the run ended by the signal; a fault sent by kill may instead be
// reported by a sanitizer, whose handler comes after ours.
bool ended_by(const run_result &r, int sig)
{
	return r.status == 128 + sig || (r.status != 0 && r.err.find("Sanitizer") != std::string::npos);
}

// No core files from the signals that would dump one.
struct no_core_dumps {
	rlimit was{};
	no_core_dumps()
	{
		getrlimit(RLIMIT_CORE, &was);
		const rlimit none{0, was.rlim_max};
		setrlimit(RLIMIT_CORE, &none);
	}
	~no_core_dumps() { setrlimit(RLIMIT_CORE, &was); }
};

TEST(Outputs, AFailedRunLeavesTheFileAsItWas)
{
	for (const program &p : programs()) {
		for (const std::string &bad : bad_inputs(p)) {
			SCOPED_TRACE(std::string(p.path) + ", data of " + std::to_string(bad.size()) + " bytes");
			scratch s;
			write_file(s / "in", bad);
			run_result r = run(p.path, args_for(p, "out"), "/dev/null", s.dir);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(files_in(s.dir), names{"in"}) << "a file was made";

			write_file(s / "out", before);
			fs::permissions(s / "out", fs::perms(0640));
			r = run(p.path, args_for(p, "out"), "/dev/null", s.dir);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(read_file(s / "out"), before);
			EXPECT_EQ(mode_of(s / "out"), 0640u);
			EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));
		}
	}
}

TEST(Outputs, AFinishedRunReplacesTheFileWithItsModeOrANewFilesMode)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		const std::string want = expected_file(p);
		scratch s;
		write_file(s / "in", p.input);
		write_file(s / "out", before);
		fs::permissions(s / "out", fs::perms(0604));
		run_result r = run(p.path, args_for(p, "out"), "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(read_file(s / "out"), want);
		EXPECT_EQ(mode_of(s / "out"), 0604u);
		EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));

		for (mode_t mask : {027, 0}) {
			SCOPED_TRACE(mask);
			fs::remove(s / "out");
			const mode_t was = umask(mask);
			r = run(p.path, args_for(p, "out"), "/dev/null", s.dir);
			umask(was);
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(read_file(s / "out"), want);
			EXPECT_EQ(mode_of(s / "out"), 0666u & ~mask);
		}
	}
}

TEST(Outputs, LinksLeadToTheFileThatIsReplaced)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		write_file(s / "in", p.input);
		fs::create_directory(s / "sub");
		write_file(s / "sub/real", before);
		fs::create_symlink("sub/real", s / "link");
		fs::create_symlink("sub/new", s / "dangling");
		write_file(s / "a", before);
		fs::create_hard_link(s / "a", s / "b");

		// The link stays, and the file it leads to is replaced.
		run_result r = run(p.path, args_for(p, "link"), "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(fs::is_symlink(s / "link"));
		EXPECT_EQ(read_file(s / "sub/real"), expected_file(p, "link"));
		r = run(p.path, args_for(p, "dangling"), "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(fs::is_symlink(s / "dangling"));
		EXPECT_EQ(read_file(s / "sub/new"), expected_file(p, "dangling"));
		EXPECT_EQ(files_in(s / "sub"), (names{"new", "real"}));

		// Another name of the file shows the new picture too.
		r = run(p.path, args_for(p, "a"), "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(read_file(s / "b"), expected_file(p, "a"));
		EXPECT_TRUE(fs::equivalent(s / "a", s / "b"));
		EXPECT_EQ(files_in(s.dir), (names{"a", "b", "dangling", "in", "link", "sub"}));
	}
}

TEST(Outputs, PipesAndOwnDescriptorsAreWrittenAsTheyAre)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		write_file(s / "in", p.input);

		// /dev/stdout is the file the shell opened: written there, not
		// replaced by another.
		write_file(s / "log", before);
		struct stat was, now;
		ASSERT_EQ(stat((s / "log").c_str(), &was), 0);
		std::vector<std::string> args{"-c", "exec \"$@\" > log", "sh", p.path};
		for (const std::string &a : args_for(p, "/dev/stdout"))
			args.push_back(a);
		run_result r = run("/bin/sh", args, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(read_file(s / "log"), expected_file(p, "/dev/stdout"));
		ASSERT_EQ(stat((s / "log").c_str(), &now), 0);
		EXPECT_EQ(now.st_ino, was.st_ino);

		ASSERT_EQ(mkfifo((s / "out").c_str(), 0600), 0);
		std::string piped;
		std::thread reader([&] { piped = read_file(s / "out"); });
		r = run(p.path, args_for(p, "out"), "/dev/null", s.dir);
		reader.join();
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(piped, expected_file(p));
		EXPECT_EQ(files_in(s.dir), (names{"in", "log", "out"}));
	}
}

// A user who may write the file but not its directory: the output waits
// aside, and only a finished one is copied into the file.
TEST(Outputs, AFileInADirectoryThatTakesNoNewFileIsWrittenOnlyWhenFinished)
{
	std::vector<std::string> as_user;
	if (geteuid() == 0) {
		as_user = {"--reuid=65534", "--regid=65534", "--clear-groups"};
	}
	const std::string runner = as_user.empty() ? "" : tool("setpriv");
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		write_file(s / "in", p.input);
		write_file(s / "cut", p.input.substr(0, p.input.size() / 2));
		write_file(s / "out", before);
		fs::permissions(s / "out", fs::perms(0666));
		struct stat st;
		ASSERT_EQ(stat((s / "out").c_str(), &st), 0);
		const ino_t inode = st.st_ino;
		fs::permissions(s.dir, fs::perms(0555));
		auto run_as = [&](const std::vector<std::string> &args) {
			if (runner.empty())
				return run(p.path, args, "/dev/null", s.dir);
			std::vector<std::string> all = as_user;
			all.push_back(p.path);
			all.insert(all.end(), args.begin(), args.end());
			return run(runner, all, "/dev/null", s.dir);
		};

		std::vector<std::string> cut = args_for(p, "out");
		cut.back() = "cut";
		run_result r = run_as(cut);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(read_file(s / "out"), before);

		r = run_as(args_for(p, "out"));
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(read_file(s / "out"), expected_file(p));
		ASSERT_EQ(stat((s / "out").c_str(), &st), 0);
		EXPECT_EQ(st.st_ino, inode) << "not written in place";
		EXPECT_EQ(st.st_mode & 07777, 0666u);

		r = run_as(args_for(p, "new"));
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:Can't create output file 'new'\n");
		fs::permissions(s.dir, fs::perms(0700));
		EXPECT_EQ(files_in(s.dir), (names{"cut", "in", "out"}));
	}
}

TEST(Outputs, ADirectoryRemovedMeanwhileIsAnError)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		ASSERT_EQ(mkfifo((s / "in").c_str(), 0600), 0);
		fs::create_directory(s / "gone");
		started job(p.path, args_for(p, "gone/out"), "/dev/null", s.dir);
		const int fd = open_when_read(s / "in");
		ASSERT_GE(fd, 0);
		// Once the output is open its directory goes, and then the data
		// comes.
		if (!wait_for_names(s / "gone", 1)) {
			close(fd);
			FAIL() << "no output was made";
		}
		fs::remove_all(s / "gone");
		write_all(fd, p.input);
		close(fd);
		const run_result r = job.finish();
		EXPECT_EQ(r.status, 2);
		const std::string message =
			std::string(p.path) == FERNBAKE ? "could not write to file 'gone/out'" : "output write failure";
		EXPECT_EQ(r.err, "\nError:" + message + "\n");
	}
}

TEST(Outputs, ASignalLeavesTheFileAsItWas)
{
	const struct {
		const char *name;
		int sig;
	} cases[] = {
		{"SIGINT", SIGINT},     {"SIGTERM", SIGTERM},   {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},
		{"SIGPIPE", SIGPIPE},   {"SIGABRT", SIGABRT},   {"SIGALRM", SIGALRM}, {"SIGUSR1", SIGUSR1},
		{"SIGUSR2", SIGUSR2},   {"SIGXCPU", SIGXCPU},   {"SIGXFSZ", SIGXFSZ}, {"SIGVTALRM", SIGVTALRM},
		{"SIGPROF", SIGPROF},   {"SIGSEGV", SIGSEGV},   {"SIGBUS", SIGBUS},   {"SIGPWR", SIGPWR},
		{"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
	};
	const no_core_dumps no_cores;
	for (const program &p : programs()) {
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(p.path) + " " + c.name);
			scratch s;
			ASSERT_EQ(mkfifo((s / "in").c_str(), 0600), 0);
			write_file(s / "out", before);
			started job(p.path, args_for(p, "out"), "/dev/null", s.dir);
			const int fd = open_when_read(s / "in");
			ASSERT_GE(fd, 0);
			// The output is open beside the file it will replace, and
			// the program waits for its data.
			if (!wait_for_names(s.dir, 3)) {
				close(fd);
				FAIL() << "no output was made beside the file";
			}
			kill(job.pid(), c.sig);
			const run_result r = job.finish();
			close(fd);
			EXPECT_TRUE(ended_by(r, c.sig)) << r.status << r.err;
			EXPECT_EQ(read_file(s / "out"), before);
			EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));
		}
	}
}

// As after `>&-` in a shell: an output file that took the number of a
// closed standard descriptor would get the trace, the progress lines or
// the messages too.
TEST(Outputs, AClosedStandardDescriptorNeverBecomesTheOutput)
{
	const std::vector<std::vector<int>> closings = {{1}, {2}, {1, 2}, {0, 1, 2}};
	for (const program &p : programs()) {
		const std::string want = expected_file(p);
		// Loud, with the trace on.
		std::vector<std::string> args{"-t"};
		for (const std::string &a : args_for(p, "out"))
			if (a != "-q")
				args.push_back(a);
		for (const std::vector<int> &closed : closings) {
			SCOPED_TRACE(std::string(p.path) + " closed " + testing::PrintToString(closed));
			scratch s;
			write_file(s / "in", p.input);
			const run_result r = started(p.path, args, "/dev/null", s.dir, closed).finish();
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(read_file(s / "out"), want);
			EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));
		}
	}
}

// Standard output full, or closed: the error says where the write failed.
TEST(Outputs, AFailedWriteToStandardOutputSaysSo)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		const std::string message =
			std::string(p.path) == FERNBAKE ? "could not write to standard output" : "output write failure";
		scratch s;
		write_file(s / "in", p.input);
		std::vector<std::string> args = p.args;
		args.push_back("in");
		std::vector<std::string> full{"-c", "exec \"$@\" > /dev/full", "sh", p.path};
		full.insert(full.end(), args.begin(), args.end());
		run_result r = run("/bin/sh", full, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + message + "\n");

		r = started(p.path, args, "/dev/null", s.dir, {1}).finish();
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + message + "\n");
	}
}

}  // namespace
}  // namespace fern::test
