// Every program that writes a file named with -o replaces it only with a
// finished one.  A run that fails, that a signal ends (SIGKILL too), or
// that fills the disk, leaves the file as it was (or no file where there was
// none) and no temporary file beside it; a directory removed meanwhile is an
// error.  A finished run gives the file the old one's mode, or a new file's;
// a file the user may not write is refused.  Links lead to the file
// replaced; devices and pipes are written as they are, the program's own
// descriptors through themselves.  Standard descriptors closed at the start
// never become the output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Waits up to 10 seconds for the program `pid` to have its output open: a
// file in `dir` other than its data file "in", named or not.
bool wait_for_output(int pid, const std::string &dir)
{
	const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	while (std::chrono::steady_clock::now() < deadline) {
		std::error_code e;
		for (const auto &fd : fs::directory_iterator(fds, e)) {
			const std::string to = fs::read_symlink(fd.path(), e).string();
			if (to.rfind(dir + "/", 0) == 0 && to != dir + "/in")
				return true;
		}
		std::this_thread::sleep_for(5ms);
	}
	return false;
}

// The message a program ends with when its output can't be written: veltdot
// has its own, the others name where and why.
std::string write_failure(const program &p, const std::string &where, const std::string &why)
{
	if (std::string(p.path) == VELTDOT)
		return "output write failure";
	return "could not write to " + where + ": " + why;
}

// Root may write any file; an ordinary user is needed to see what a user
// may not do.  Tests run as root run the programs as nobody.
// Root runs the programs as nobody through setpriv, which scripts/tools
// lists: a machine without it fails by its name.
bool can_run_as_user() { return geteuid() != 0 || !tool("setpriv").empty(); }

run_result run_as_user(const program &p, const std::vector<std::string> &args, const std::string &dir)
{
	if (geteuid() != 0)
		return run(p.path, args, "/dev/null", dir);
	std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", p.path};
	all.insert(all.end(), args.begin(), args.end());
	return run(tool("setpriv"), all, "/dev/null", dir);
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
	if (!can_run_as_user())
		GTEST_SKIP() << "no setpriv to run the programs as another user";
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
		auto run_as = [&](const std::vector<std::string> &args) { return run_as_user(p, args, s.dir); };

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
		if (!wait_for_output(job.pid(), s / "gone")) {
			close(fd);
			FAIL() << "no output was made";
		}
		fs::remove_all(s / "gone");
		write_all(fd, p.input);
		close(fd);
		const run_result r = job.finish();
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + write_failure(p, "file 'gone/out'", "No such file or directory") + "\n");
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
			if (!wait_for_output(job.pid(), s.dir)) {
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
		scratch s;
		write_file(s / "in", p.input);
		std::vector<std::string> args = p.args;
		args.push_back("in");
		std::vector<std::string> full{"-c", "exec \"$@\" > /dev/full", "sh", p.path};
		full.insert(full.end(), args.begin(), args.end());
		run_result r = run("/bin/sh", full, "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + write_failure(p, "standard output", "No space left on device") + "\n");

		// Closed, it is open for reading only.
		r = started(p.path, args, "/dev/null", s.dir, {1}).finish();
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:" + write_failure(p, "standard output", "Bad file descriptor") + "\n");
	}
}

// A file system of 1 MB of its own, mounted over a scratch directory for as
// long as it lives (root only).
struct small_disk {
	scratch s;
	const bool mounted = mount("tmpfs", s.dir.c_str(), "tmpfs", 0, "size=1M,mode=0777") == 0;
	~small_disk()
	{
		if (mounted)
			umount2(s.dir.c_str(), MNT_DETACH);
	}
	std::string operator/(const std::string &name) const { return s / name; }

	// Fills it up to `room` free bytes.
	void fill(size_t room) const
	{
		struct statvfs v;
		ASSERT_EQ(statvfs(s.dir.c_str(), &v), 0);
		const size_t free = static_cast<size_t>(v.f_bavail) * v.f_bsize;
		ASSERT_GT(free, room);
		write_file(s / "filler", std::string(free - room, 'f'));
	}
};

// The disk fills part way through: whichever way the output takes (beside
// the file, or copied into it because the file has another name or its
// directory takes no new file), the file keeps every byte it had.
TEST(Outputs, AFullDiskLeavesTheFileAsItWas)
{
	small_disk disk;
	if (!disk.mounted)
		GTEST_SKIP() << "can't mount a small file system here (not root?)";
	scratch s;
	// Inputs whose outputs are larger than the room left.
	ASSERT_EQ(run(FERNBAKE, {"-q", "-s", "400", "-o", s / "big.velt", FERN_IFS}).status, 0);
	ASSERT_EQ(run(VELTTOPBM, {"-o", s / "big.pbm", s / "big.velt"}).status, 0);
	fs::permissions(s.dir, fs::perms(0755));
	const std::string old(2000, 'o');
	const struct {
		const char *how;
		bool linked, as_user;
	} ways[] = {{"alone", false, false}, {"linked", true, false}, {"directory closed", false, true}};
	for (const auto &w : ways) {
		if (w.as_user && !can_run_as_user())
			continue;
		for (const program &p : programs()) {
			SCOPED_TRACE(std::string(p.path) + ", " + w.how);
			const std::string dir = disk / "d";
			fs::create_directory(dir);
			write_file(dir + "/old", old);
			fs::permissions(dir + "/old", fs::perms(0666));
			if (w.linked)
				fs::create_hard_link(dir + "/old", dir + "/link");
			disk.fill(8192);
			if (w.as_user)
				fs::permissions(dir, fs::perms(0555));
			std::vector<std::string> args = p.args;
			if (std::string(p.path) == FERNBAKE)
				args = {"-q", "-s", "400"};
			args.insert(args.end(),
			            {"-o", dir + "/old",
			             std::string(p.path) == PBMTOVELT ? s / "big.pbm" : std::string(s / "big.velt")});
			if (std::string(p.path) == FERNBAKE)
				args.back() = FERN_IFS;
			const run_result r =
				w.as_user ? run_as_user(p, args, s.dir) : run(p.path, args, "/dev/null", s.dir);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(r.err,
			          "\nError:" + write_failure(p, "file '" + dir + "/old'", "No space left on device") +
			                  "\n");
			EXPECT_TRUE(read_file(dir + "/old") == old) << "the old file was harmed";
			if (w.linked) {
				EXPECT_TRUE(fs::equivalent(dir + "/old", dir + "/link"));
			}
			fs::permissions(dir, fs::perms(0755));
			EXPECT_EQ(files_in(dir), (w.linked ? names{"link", "old"} : names{"old"}));
			fs::remove_all(dir);
			fs::remove(disk / "filler");
		}
	}
}

// A name for one of the program's own descriptors is written through it, at
// its offset and with its flags: what the file held before stays, as after
// the program's output without -o.
TEST(Outputs, OwnDescriptorsAreWrittenThroughThem)
{
	const struct {
		const char *name, *shell;
	} cases[] = {
		{"/dev/stdout", "{ echo line1; exec \"$@\"; } >> log"},
		{"/dev/fd/1", "{ echo line1; exec \"$@\"; } >> log"},
		{"/proc/self/fd/1", "{ echo line1; exec \"$@\"; } >> log"},
		{"/dev/fd/3", "echo line1 > log; exec \"$@\" 3>> log"},
		{"/dev/stderr", "echo line1 > log; exec \"$@\" 2>> log"},
	};
	for (const program &p : programs()) {
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(p.path) + " -o " + c.name);
			scratch s;
			write_file(s / "in", p.input);
			std::vector<std::string> args{"-c", c.shell, "sh", p.path};
			for (const std::string &a : args_for(p, c.name))
				args.push_back(a);
			const run_result r = run("/bin/sh", args, "/dev/null", s.dir);
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(read_file(s / "log"), "line1\n" + expected_file(p, c.name));
			EXPECT_EQ(r.out, "");
		}
	}
}

// As the shell's `>` refuses: a file the user may not write is left as it
// is, whether or not the directory would take a new file.  Root, whom `>`
// lets write any file, replaces it and keeps its mode.  A file of another
// owner that the user may write keeps its owner: it is written in place.
TEST(Outputs, AFileTheUserMayNotWriteIsRefused)
{
	if (!can_run_as_user())
		GTEST_SKIP() << "no setpriv to run the programs as another user";
	const uid_t me = geteuid() == 0 ? 65534 : geteuid();
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		fs::permissions(s.dir, fs::perms(0777));
		write_file(s / "in", p.input);
		fs::permissions(s / "in", fs::perms(0644));
		for (const bool own : {true, false}) {
			SCOPED_TRACE(own ? "own file" : "another's file");
			write_file(s / "out", before);
			fs::permissions(s / "out", fs::perms(own ? 0444 : 0644));
			if (own && geteuid() == 0) {
				ASSERT_EQ(chown((s / "out").c_str(), me, me), 0);
			}
			const run_result r = run_as_user(p, args_for(p, "out"), s.dir);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(r.err, "\nError:Can't create output file 'out'\n");
			EXPECT_EQ(read_file(s / "out"), before);
			EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));
			fs::remove(s / "out");
		}
		if (geteuid() != 0)
			continue;

		write_file(s / "out", before);
		fs::permissions(s / "out", fs::perms(0444));
		run_result r = run(p.path, args_for(p, "out"), "/dev/null", s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(read_file(s / "out"), expected_file(p));
		EXPECT_EQ(mode_of(s / "out"), 0444u);

		fs::permissions(s / "out", fs::perms(0666));
		r = run_as_user(p, args_for(p, "out"), s.dir);
		EXPECT_EQ(r.status, 0) << r.err;
		struct stat st;
		ASSERT_EQ(stat((s / "out").c_str(), &st), 0);
		EXPECT_EQ(st.st_uid, 0u);
		EXPECT_EQ(st.st_mode & 07777, 0666u);
		EXPECT_EQ(read_file(s / "out"), expected_file(p));
		EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));
	}
}

// SIGKILL can't be caught: the output waits in a file with no name, which
// the system takes away with the program.
TEST(Outputs, SigkillLeavesNoTemporaryFile)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		ASSERT_EQ(mkfifo((s / "in").c_str(), 0600), 0);
		write_file(s / "out", before);
		started job(p.path, args_for(p, "out"), "/dev/null", s.dir);
		const int fd = open_when_read(s / "in");
		ASSERT_GE(fd, 0);
		if (!wait_for_output(job.pid(), s.dir)) {
			close(fd);
			FAIL() << "no output was made";
		}
		kill(job.pid(), SIGKILL);
		const run_result r = job.finish();
		close(fd);
		EXPECT_EQ(r.status, 128 + SIGKILL);
		EXPECT_EQ(read_file(s / "out"), before);
		EXPECT_EQ(files_in(s.dir), (names{"in", "out"}));
	}
}

// An empty name is no name: not standard output in silence.
TEST(Outputs, AnEmptyNameIsRefused)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		write_file(s / "in", p.input);
		const run_result r = run(p.path, args_for(p, ""), "/dev/null", s.dir);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "\nError:-o: output file name missing\n");
	}
}

// libpng says nothing of its own: a PNG that can't be written ends with our
// one line.
TEST(Outputs, APngThatCantBeWrittenIsOneErrorLine)
{
	scratch s;
	fs::create_symlink("/dev/full", s / "full.png");
	const run_result r = run(FERNBAKE, {"-q", "-c", "-s", "64", "-o", "full.png", FERN_IFS}, "/dev/null", s.dir);
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "\nError:could not write to file 'full.png': No space left on device\n");
}

}  // namespace
}  // namespace fern::test
