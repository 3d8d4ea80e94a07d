// fernbake at a real terminal, run as a job by a session leader that does a
// shell's job control: a key stops the run and the picture so far is
// written; in the background the terminal is left alone; the terminal's
// settings come back however the run ends or stops, and its keys are taken
// again when the job comes back to the foreground.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/run.h"

namespace fern::test {
namespace {

const std::string data = DATA_DIR;
const std::string fern = data + "/../../../examples/fern.ifs";
const std::string ruler = "    .    |    .    |    .    |    .    |    .    |\r\n";

std::vector<std::string> fernbake(std::vector<std::string> args)
{
	args.insert(args.begin(), FERNBAKE);
	return args;
}

// 2.6e9 iterations: far more than any of these tests waits for.
std::vector<std::string> long_run(const std::string &out) { return fernbake({"-r", "1000", "-o", out, fern}); }

// 3.3e5 iterations: done in a moment.
std::vector<std::string> short_run(const std::string &out)
{
	return fernbake({"-s", "128", "-r", "2", "-o", out, fern});
}

bool keys_taken(const termios &t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

bool exited(std::optional<int> st, int code) { return st && WIFEXITED(*st) && WEXITSTATUS(*st) == code; }
bool killed_by(std::optional<int> st, int sig) { return st && WIFSIGNALED(*st) && WTERMSIG(*st) == sig; }
bool stopped_by(std::optional<int> st, int sig) { return st && WIFSTOPPED(*st) && WSTOPSIG(*st) == sig; }

// A signal that the keyboard sends is typed; the others come from outside.
struct delivery {
	const char *name;
	int sig;
	const char *keys;  // typed instead of sending the signal
};

void deliver(pty_session &p, const delivery &d)
{
	if (d.keys)
		p.type(d.keys);
	else
		p.signal(d.sig);
}

// Starts a long run in the foreground and waits until its keys are taken
// and the progress lines show.
void start_long_run(pty_session &p, const std::string &out, const std::vector<int> &ignored = {})
{
	p.start(long_run(out), false, ignored);
	ASSERT_TRUE(p.wait_for(ruler)) << p.output();
	ASSERT_TRUE(keys_taken(p.settings()));
}

// Types a key at a run that holds the terminal: the run ends at once with
// status 0, the key neither echoed nor left for the shell, the settings as
// they were found.  After the key come only marks and line ends, and the
// warning when the picture written to `out` is empty.
void stop_with_key(pty_session &p, const std::string &key, const std::string &out)
{
	const size_t from = p.output().size();
	p.type(key);
	const std::optional<int> st = p.wait_job();
	ASSERT_TRUE(exited(st, 0)) << p.output();
	std::string after = p.output().substr(from);
	const std::string picture = read_file(out), warning = "\r\nWarning:the picture is empty\r\n";
	if (picture.size() > 128 && picture.find_first_not_of('\0', 128) == std::string::npos) {
		EXPECT_TRUE(after.ends_with(warning)) << after;
		if (after.ends_with(warning))
			after.resize(after.size() - warning.size());
	}
	EXPECT_EQ(after.find_first_not_of("*\r\n"), std::string::npos) << "echoed: " << after;
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	EXPECT_EQ(p.unread_input(), "");
}

size_t marks(const std::string &output) { return std::count(output.begin(), output.end(), '*'); }

TEST(Terminal, AKeyStopsTheRunAndIsConsumedWhole)
{
	struct {
		const char *name, *key;
	} cases[] = {
		{"a letter", "k"},
		{"an arrow", "\x1b[A"},
		{"an arrow in application mode", "\x1bOB"},
		{"ctrl and an arrow", "\x1b[1;5C"},
		{"alt and a letter", "\x1bx"},
		{"escape alone", "\x1b"},
		{"a letter beyond ASCII", "\xc3\xa9"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string out = temp_dir() + "/stopped.velt";
		pty_session p;
		p.start(long_run(out));
		// More iterations than a 32-bit count holds.
		ASSERT_TRUE(p.wait_for("Density is 10000 giving 2.6e+09 iterations.\r\n")) << p.output();
		ASSERT_TRUE(p.wait_for(ruler)) << p.output();
		// By the time progress shows, keys arrive one at a time, unechoed.
		ASSERT_TRUE(keys_taken(p.settings()));
		stop_with_key(p, c.key, out);

		const std::string file = read_file(out);
		ASSERT_EQ(file.size(), 128u + 64 * 512);
		EXPECT_NE(file.find_first_not_of('\0', 128), std::string::npos) << "nothing was drawn";
	}
}

// Budgets beyond a 32-bit count on the smallest and the largest picture
// (where no point can land, and where the matrix holds 128 MB): a key stops
// the run, and the whole picture is written.
TEST(Terminal, HugeBudgetsOnTheSmallestAndLargestPicturesStopAtAKey)
{
	struct {
		const char *side, *factor, *density;
		uintmax_t size;  // of the file written
	} cases[] = {
		{"1", "1e9", "Density is 1e+10 giving 1.0e+10 iterations.\r\n", 128 + 1},
		{"32767", "0.3", "Density is 3 giving 3.2e+09 iterations.\r\n", 128 + 4096ull * 32767},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.side);
		const std::string dir = temp_dir(), out = dir + "/huge.velt";
		pty_session p;
		p.start(fernbake({"-s", c.side, "-r", c.factor, "-o", out, fern}));
		ASSERT_TRUE(p.wait_for(c.density)) << p.output();
		ASSERT_TRUE(p.wait_for(ruler)) << p.output();
		ASSERT_TRUE(keys_taken(p.settings()));
		stop_with_key(p, "k", out);
		EXPECT_EQ(std::filesystem::file_size(out), c.size);
		std::filesystem::remove_all(dir);
	}
}

TEST(Terminal, SignalsThatEndTheRunRestoreTheSettings)
{
	const delivery cases[] = {
		{"ctrl-c", SIGINT, "\x03"},    {"ctrl-\\", SIGQUIT, "\x1c"}, {"SIGQUIT", SIGQUIT, nullptr},
		{"SIGTERM", SIGTERM, nullptr}, {"SIGHUP", SIGHUP, nullptr},  {"SIGPIPE", SIGPIPE, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		pty_session p;
		start_long_run(p, temp_dir() + "/killed.velt");
		deliver(p, c);
		// Still ended by the signal, as the shell must see.
		EXPECT_TRUE(killed_by(p.wait_job(), c.sig));
		EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	}
}

// A run that a sanitizer's handler ended, after ours, on a fault sent from
// outside: it reports and exits instead of dying by the signal.
bool reported_by_sanitizer(std::optional<int> st, const std::string &output)
{
	return st && WIFEXITED(*st) && WEXITSTATUS(*st) != 0 && output.find("Sanitizer") != std::string::npos;
}

// Every signal whose default action ends the program, while the run holds
// the keys: the settings come back, the run ends as that signal, and the
// file it would have replaced is as it was, with nothing left beside it.
TEST(Terminal, EverySignalThatEndsTheRunRestoresTheSettingsAndLeavesTheFile)
{
	const delivery cases[] = {
		{"ctrl-c", SIGINT, "\x03"},    {"ctrl-\\", SIGQUIT, "\x1c"},      {"SIGTERM", SIGTERM, nullptr},
		{"SIGHUP", SIGHUP, nullptr},   {"SIGPIPE", SIGPIPE, nullptr},     {"SIGABRT", SIGABRT, nullptr},
		{"SIGALRM", SIGALRM, nullptr}, {"SIGUSR1", SIGUSR1, nullptr},     {"SIGUSR2", SIGUSR2, nullptr},
		{"SIGXCPU", SIGXCPU, nullptr}, {"SIGXFSZ", SIGXFSZ, nullptr},     {"SIGVTALRM", SIGVTALRM, nullptr},
		{"SIGPROF", SIGPROF, nullptr}, {"SIGSTKFLT", SIGSTKFLT, nullptr}, {"SIGIO", SIGIO, nullptr},
		{"SIGPWR", SIGPWR, nullptr},   {"SIGSYS", SIGSYS, nullptr},       {"SIGTRAP", SIGTRAP, nullptr},
		{"SIGILL", SIGILL, nullptr},   {"SIGFPE", SIGFPE, nullptr},       {"SIGBUS", SIGBUS, nullptr},
		{"SIGSEGV", SIGSEGV, nullptr}, {"SIGRTMIN", SIGRTMIN, nullptr},   {"SIGRTMAX", SIGRTMAX, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string dir = temp_dir(), out = dir + "/kept.velt";
		write_file(out, "a picture drawn before");
		pty_session p;
		start_long_run(p, out);
		deliver(p, c);
		const std::optional<int> st = p.wait_job();
		EXPECT_TRUE(killed_by(st, c.sig) || reported_by_sanitizer(st, p.output())) << p.output();
		EXPECT_TRUE(same_settings(p.settings(), p.initial()));
		EXPECT_EQ(read_file(out), "a picture drawn before");
		EXPECT_EQ(files_in(dir), std::vector<std::string>{"kept.velt"});
		std::filesystem::remove_all(dir);
	}
}

// The limits a shell sets: a second of processor time ends the run while it
// holds the keys (SIGXCPU), a file size of 1 kB ends it as it writes the
// picture (SIGXFSZ).  The time limit is the soft one alone: at a hard limit
// the same as the soft one, SIGKILL comes with SIGXCPU, and nothing can
// clean up after that.
TEST(Terminal, ALimitOfTheShellEndsTheRunAsItsSignal)
{
	const struct {
		const char *limit;
		bool long_run;
		int sig;
	} cases[] = {
		{"ulimit -S -t 1", true, SIGXCPU},
		{"ulimit -f 1", false, SIGXFSZ},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.limit);
		const std::string dir = temp_dir(), out = dir + "/kept.velt";
		write_file(out, "a picture drawn before");
		std::string command = std::string(c.limit) + "; exec";
		for (const std::string &arg : c.long_run ? long_run(out) : short_run(out))
			command += " '" + arg + "'";
		pty_session p;
		p.start({"/bin/bash", "-c", command});
		EXPECT_TRUE(killed_by(p.wait_job(), c.sig)) << p.output();
		EXPECT_NE(p.output().find(ruler), std::string::npos) << p.output();
		EXPECT_TRUE(same_settings(p.settings(), p.initial()));
		EXPECT_EQ(read_file(out), "a picture drawn before");
		EXPECT_EQ(files_in(dir), std::vector<std::string>{"kept.velt"});
		std::filesystem::remove_all(dir);
	}
}

// A key that stops the run is success: the picture drawn so far replaces
// the file.
TEST(Terminal, AKeyThatStopsTheRunReplacesTheFile)
{
	const std::string dir = temp_dir(), out = dir + "/kept.velt";
	write_file(out, "a picture drawn before");
	pty_session p;
	start_long_run(p, out);
	stop_with_key(p, "k", out);
	EXPECT_EQ(read_file(out).size(), 128u + 64 * 512);
	EXPECT_EQ(files_in(dir), std::vector<std::string>{"kept.velt"});
	std::filesystem::remove_all(dir);
}

// The directory of the output removed while the run draws: the picture has
// nowhere to go, and that is an error, not success.
TEST(Terminal, ADirectoryRemovedWhileTheRunDrawsIsAnError)
{
	const std::string dir = temp_dir(), out = dir + "/gone/fern.velt";
	std::filesystem::create_directory(dir + "/gone");
	pty_session p;
	start_long_run(p, out);
	std::filesystem::remove_all(dir + "/gone");
	p.type("k");
	EXPECT_TRUE(exited(p.wait_job(), 2)) << p.output();
	EXPECT_NE(p.output().find("Error:could not write to file '" + out + "'"), std::string::npos) << p.output();
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	std::filesystem::remove_all(dir);
}

TEST(Terminal, StoppedAndContinuedInTheForegroundTheRunTakesItsKeysAgain)
{
	const delivery cases[] = {
		{"ctrl-z", SIGTSTP, "\x1a"},
		{"SIGTSTP", SIGTSTP, nullptr},
		{"SIGTTIN", SIGTTIN, nullptr},
		{"SIGTTOU", SIGTTOU, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		pty_session p;
		const std::string out = temp_dir() + "/stopped.velt";
		start_long_run(p, out);
		deliver(p, c);
		ASSERT_TRUE(stopped_by(p.wait_job(), c.sig));
		EXPECT_TRUE(same_settings(p.settings(), p.initial()));
		p.fg();
		ASSERT_TRUE(p.wait_for_settings(keys_taken));
		stop_with_key(p, "k", out);
	}
}

TEST(Terminal, ABackgroundRunLeavesTheTerminalAloneAndDrawsToTheEnd)
{
	// Typed at the shell: input the job must neither read nor take as a key.
	pty_session p;
	p.type("echo next\r");
	ASSERT_TRUE(p.wait_for("echo next\r\n"));
	const std::string out = temp_dir() + "/bg.velt";
	p.start(short_run(out), true);
	// Changing the settings or reading from the background would have
	// stopped the job (SIGTTOU, SIGTTIN) instead.
	ASSERT_TRUE(exited(p.wait_job(), 0)) << p.output();
	EXPECT_EQ(marks(p.output()), 50u) << p.output();
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	EXPECT_EQ(p.unread_input(), "echo next\n");
	EXPECT_EQ(read_file(out).size(), 128u + 16 * 128);
}

TEST(Terminal, AJobMovedBetweenForegroundAndBackground)
{
	pty_session p;
	const std::string out = temp_dir() + "/moved.velt";
	p.start(long_run(out), true);
	ASSERT_TRUE(p.wait_for(ruler)) << p.output();
	ASSERT_TRUE(p.wait_for("*", p.output().find(ruler))) << "the background run does not draw";
	EXPECT_TRUE(p.running());
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));

	p.fg();
	ASSERT_TRUE(p.wait_for_settings(keys_taken)) << "fg did not take the keys";

	p.type("\x1a");
	ASSERT_TRUE(stopped_by(p.wait_job(), SIGTSTP));
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));

	const size_t at_bg = p.output().size();
	p.bg();
	ASSERT_TRUE(p.wait_for("*", at_bg)) << "the run did not go on in the background";
	EXPECT_TRUE(p.running());
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	// Typed at the shell meanwhile; type-ahead once the job is back.
	p.type("ls\r");
	ASSERT_TRUE(p.wait_for("ls\r\n", at_bg));

	p.fg();
	ASSERT_TRUE(p.wait_for_settings(keys_taken));
	EXPECT_TRUE(p.running()) << "type-ahead stopped the run";
	stop_with_key(p, "k", out);
}

TEST(Terminal, ASignalIgnoredAtTheStartStaysIgnored)
{
	// As after trap '' INT, or under nohup.
	const delivery cases[] = {
		{"ctrl-c", SIGINT, "\x03"},  {"ctrl-\\", SIGQUIT, "\x1c"},  {"ctrl-z", SIGTSTP, "\x1a"},
		{"SIGHUP", SIGHUP, nullptr}, {"SIGTERM", SIGTERM, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		pty_session p;
		const std::string out = temp_dir() + "/ignored.velt";
		start_long_run(p, out, {c.sig});
		deliver(p, c);
		// The signal came before the key: had it not been ignored, the
		// run would have ended or stopped by it instead.
		stop_with_key(p, "k", out);
	}
}

TEST(Terminal, TypeAheadDoesNotStopTheRunAndIsLeftForTheShell)
{
	// A doubled Enter, and a next command pasted with this one.
	pty_session p;
	p.type("\r\recho next\rls");
	ASSERT_TRUE(p.wait_for("echo next\r\nls"));
	p.start(short_run(temp_dir() + "/ahead.velt"));
	ASSERT_TRUE(exited(p.wait_job(), 0)) << p.output();
	EXPECT_EQ(marks(p.output()), 50u) << "the run was stopped early";
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	EXPECT_EQ(p.unread_input(), "\n\necho next\nls");
}

TEST(Terminal, AKeyAfterTypeAheadStopsTheRunAndTakesItAlong)
{
	// The terminal hands out its input only in order: to take the key, the
	// run must take what was typed before it.
	pty_session p;
	p.type("echo next\r");
	ASSERT_TRUE(p.wait_for("echo next\r\n"));
	const std::string out = temp_dir() + "/ahead.velt";
	start_long_run(p, out);
	stop_with_key(p, "k", out);
}

TEST(Terminal, SettingsComeBackAfterAnError)
{
	pty_session p;
	p.start(fernbake({"-s", "64", "-o", "/dev/full", data + "/dot.ifs"}));
	EXPECT_TRUE(exited(p.wait_job(), 2));
	EXPECT_NE(p.output().find("Error:could not write to file '/dev/full'"), std::string::npos) << p.output();
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
}

TEST(Terminal, QuietRunIgnoresKeys)
{
	const std::string out = temp_dir() + "/quiet.velt";
	pty_session p;
	p.start(fernbake({"-q", "-r", "20", "-o", out, fern}));
	p.type("k");
	EXPECT_TRUE(exited(p.wait_job(), 0));
	// The key was never read: the terminal echoed it and keeps it.
	EXPECT_TRUE(same_settings(p.settings(), p.initial()));
	EXPECT_EQ(p.unread_input(), "k");
	EXPECT_EQ(read_file(out).size(), 128u + 64 * 512);
}

}  // namespace
}  // namespace fern::test
