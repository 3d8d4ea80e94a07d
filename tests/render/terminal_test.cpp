// fernbake on a real pseudo-terminal: a key stops the run and the picture
// so far is written; the terminal's settings come back however the run ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"

namespace fern::test {
namespace {

using namespace std::chrono_literals;

const std::string data = DATA_DIR;

// A child on the slave side of a fresh pseudo-terminal, which is its
// controlling terminal and its standard input, output and error.
class pty_run {
public:
	explicit pty_run(const std::vector<std::string> &args)
	{
		if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
			throw std::runtime_error("openpty");
		tcgetattr(slave_, &before_);
		std::vector<std::string> words{FERNBAKE};
		words.insert(words.end(), args.begin(), args.end());
		pid_ = fork();
		if (pid_ == 0) {
			setsid();
			ioctl(slave_, TIOCSCTTY, 0);
			dup2(slave_, 0);
			dup2(slave_, 1);
			dup2(slave_, 2);
			close(master_);
			std::vector<char *> argv;
			for (std::string &w : words)
				argv.push_back(w.data());
			argv.push_back(nullptr);
			execv(argv[0], argv.data());
			_exit(127);
		}
	}
	~pty_run()
	{
		if (pid_ > 0 && status_ < 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
		close(master_);
		close(slave_);
	}

	// Reads what the program wrote until `text` shows up (or time runs out).
	bool wait_for(const std::string &text, std::chrono::seconds limit = 20s)
	{
		const auto end = std::chrono::steady_clock::now() + limit;
		while (seen_.find(text) == std::string::npos) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			drain(100);
		}
		return true;
	}

	void type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }
	void signal(int sig) { kill(pid_, sig); }

	// Waits for the program to end; its status, 128 + signal when killed.
	int finish(std::chrono::seconds limit = 20s)
	{
		const auto end = std::chrono::steady_clock::now() + limit;
		int st;
		while (waitpid(pid_, &st, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > end)
				return -1;
			drain(50);
		}
		drain(0);
		status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
		return status_;
	}

	termios now() const
	{
		termios t;
		tcgetattr(slave_, &t);
		return t;
	}
	const termios &before() const { return before_; }
	const std::string &seen() const { return seen_; }

private:
	void drain(int ms)
	{
		pollfd p = {master_, POLLIN, 0};
		char buf[4096];
		while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
			ssize_t n = read(master_, buf, sizeof buf);
			if (n <= 0)
				break;
			seen_.append(buf, n);
			ms = 0;
		}
	}

	int master_ = -1, slave_ = -1;
	pid_t pid_ = -1;
	int status_ = -1;
	termios before_;
	std::string seen_;
};

bool same_settings(const termios &a, const termios &b)
{
	return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
	       a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// 2.6e9 iterations: far more than any of these tests waits for.
std::vector<std::string> long_run(const std::string &out)
{
	return {"-r", "1000", "-o", out, data + "/../../../examples/fern.ifs"};
}

TEST(Terminal, KeyStopsTheRunAndThePictureIsWritten)
{
	const std::string out = temp_dir() + "/stopped.velt";
	pty_run p(long_run(out));
	// More iterations than a 32-bit count holds.
	ASSERT_TRUE(p.wait_for("Density is 10000 giving 2.6e+09 iterations.\r\n"));
	ASSERT_TRUE(p.wait_for("    .    |    .    |    .    |    .    |    .    |"));
	// By the time progress shows, keys arrive one at a time, unechoed.
	EXPECT_EQ(p.now().c_lflag & (ICANON | ECHO), 0u);
	p.type("k");
	ASSERT_EQ(p.finish(), 0) << p.seen();
	EXPECT_TRUE(same_settings(p.now(), p.before()));
	const std::string after_ruler = p.seen().substr(p.seen().rfind('|'));
	EXPECT_EQ(after_ruler.find('k'), std::string::npos) << "the key was echoed";

	const std::string file = read_file(out);
	ASSERT_EQ(file.size(), 128u + 64 * 512);
	EXPECT_NE(file.find_first_not_of('\0', 128), std::string::npos) << "nothing was drawn";
}

TEST(Terminal, SettingsComeBackAfterSignals)
{
	struct {
		const char *name;
		int sig;
		const char *keys; // typed instead of sending the signal
	} cases[] = {{"ctrl-c", SIGINT, "\x03"}, {"SIGTERM", SIGTERM, nullptr}, {"SIGHUP", SIGHUP, nullptr}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string out = temp_dir() + "/killed.velt";
		pty_run p(long_run(out));
		ASSERT_TRUE(p.wait_for("100%"));
		std::this_thread::sleep_for(200ms);
		if (c.keys)
			p.type(c.keys);
		else
			p.signal(c.sig);
		EXPECT_EQ(p.finish(), 128 + c.sig);
		EXPECT_TRUE(same_settings(p.now(), p.before()));
	}
}

TEST(Terminal, SettingsComeBackAfterAnError)
{
	pty_run p({"-s", "64", "-o", "/dev/full", data + "/dot.ifs"});
	EXPECT_EQ(p.finish(), 2);
	EXPECT_NE(p.seen().find("Error:could not write to file '/dev/full'"), std::string::npos) << p.seen();
	EXPECT_TRUE(same_settings(p.now(), p.before()));
}

TEST(Terminal, QuietRunIgnoresKeys)
{
	const std::string out = temp_dir() + "/quiet.velt";
	pty_run p({"-q", "-r", "20", "-o", out, data + "/../../../examples/fern.ifs"});
	p.type("k");
	EXPECT_EQ(p.finish(60s), 0);
	// The key was never read, so the terminal echoed it and left it alone.
	EXPECT_TRUE(same_settings(p.now(), p.before()));
	EXPECT_EQ(read_file(out).size(), 128u + 64 * 512);
}

}  // namespace
}  // namespace fern::test
