#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace fern::test {

namespace {

using clock = std::chrono::steady_clock;

constexpr int running_state = -1;

bool put_all(int fd, const void *p, size_t n)
{
	const char *c = static_cast<const char *>(p);
	while (n > 0) {
		const ssize_t w = write(fd, c, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return false;
		c += w;
		n -= w;
	}
	return true;
}

// The job: a process group of its own, in the foreground unless asked
// otherwise, with the terminal as standard input, output and error.
[[noreturn]] void run_job(int tty, int sock, std::vector<char *> &argv, bool background,
                          const std::vector<int> &ignored)
{
	setpgid(0, 0);
	if (!background)
		tcsetpgrp(tty, getpid());
	for (int sig = 1; sig < NSIG; sig++)
		if (sig != SIGKILL && sig != SIGSTOP)
			::signal(sig, SIG_DFL);
	for (int sig : ignored)
		::signal(sig, SIG_IGN);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	// A core from SIGQUIT would only cost time.
	const rlimit no_core{0, 0};
	setrlimit(RLIMIT_CORE, &no_core);
	dup2(tty, 0);
	dup2(tty, 1);
	dup2(tty, 2);
	if (tty > 2)
		close(tty);
	close(sock);
	execv(argv[0], argv.data());
	_exit(127);
}

// The session leader, a shell reduced to its job control: it answers one
// request at a time on `sock` with an int.
//   w  wait until the job stops or ends: its wait status
//   p  the same, asked now: -1 while the job runs
//   f  give the job the terminal, and continue it if stopped
//   b  continue it, leaving the terminal with the leader
[[noreturn]] void lead(int tty, int sock, std::vector<char *> &argv, bool background, const std::vector<int> &ignored)
{
	setsid();
	ioctl(tty, TIOCSCTTY, 0);
	// As an interactive shell does, so that it may take the terminal back
	// from the background and is not stopped or killed from the keyboard.
	for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT})
		::signal(sig, SIG_IGN);
	const pid_t job = fork();
	if (job == 0)
		run_job(tty, sock, argv, background, ignored);
	setpgid(job, job);
	if (!background)
		tcsetpgrp(tty, job);
	int reply = job;
	put_all(sock, &reply, sizeof reply);

	int state = running_state;
	char op;
	while (read(sock, &op, 1) == 1) {
		switch (op) {
		case 'w':
		case 'p':
			if (state == running_state) {
				int st;
				const pid_t r = waitpid(job, &st, WUNTRACED | (op == 'p' ? WNOHANG : 0));
				if (r == job) {
					state = st;
					tcsetpgrp(tty, getpgrp());
				}
			}
			reply = state;
			break;
		case 'f':
			// A job that runs gets the terminal but no SIGCONT, as
			// from bash.
			tcsetpgrp(tty, job);
			if (state != running_state)
				killpg(job, SIGCONT);
			state = running_state;
			reply = 0;
			break;
		case 'b':
			killpg(job, SIGCONT);
			state = running_state;
			reply = 0;
			break;
		}
		put_all(sock, &reply, sizeof reply);
	}
	killpg(job, SIGKILL);
	_exit(0);
}

}  // namespace

bool same_settings(const termios &a, const termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
	       std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
	       cfgetospeed(&a) == cfgetospeed(&b);
}

pty_session::pty_session()
{
	if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
		throw std::runtime_error("openpty failed");
	tcgetattr(slave_, &initial_);
}

pty_session::~pty_session()
{
	if (job_ > 0)
		kill(-job_, SIGKILL);
	if (leader_ > 0) {
		kill(leader_, SIGKILL);
		waitpid(leader_, nullptr, 0);
	}
	for (int fd : {master_, slave_, leader_sock_})
		if (fd >= 0)
			close(fd);
}

void pty_session::start(const std::vector<std::string> &args, bool background, const std::vector<int> &ignored)
{
	std::vector<std::string> words = args;
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);
	int sv[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
		throw std::runtime_error("socketpair failed");
	leader_ = fork();
	if (leader_ < 0)
		throw std::runtime_error("fork failed");
	if (leader_ == 0) {
		close(master_);
		close(sv[0]);
		lead(slave_, sv[1], argv, background, ignored);
	}
	close(sv[1]);
	leader_sock_ = sv[0];
	const std::optional<int> job = ask(0, seconds(60));
	if (!job)
		throw std::runtime_error("the session leader did not start the job");
	job_ = *job;
}

std::optional<int> pty_session::ask(char op, seconds limit)
{
	if (op && !put_all(leader_sock_, &op, 1))
		return std::nullopt;
	const auto end = clock::now() + limit;
	int reply;
	size_t got = 0;
	while (got < sizeof reply) {
		if (clock::now() > end)
			return std::nullopt;
		drain(0);
		pollfd p = {leader_sock_, POLLIN, 0};
		if (poll(&p, 1, 50) <= 0)
			continue;
		const ssize_t n = read(leader_sock_, reinterpret_cast<char *>(&reply) + got, sizeof reply - got);
		if (n <= 0)
			return std::nullopt;
		got += n;
	}
	drain(0);
	return reply;
}

std::optional<int> pty_session::wait_job(seconds limit)
{
	const std::optional<int> st = ask('w', limit);
	if (!st) {
		// Still running: the leader waits on, so it cannot answer again.
		kill(-job_, SIGKILL);
	}
	return st;
}

bool pty_session::running() { return ask('p', seconds(60)) == running_state; }
void pty_session::fg() { ask('f', seconds(60)); }
void pty_session::bg() { ask('b', seconds(60)); }
void pty_session::signal(int sig) { kill(job_, sig); }

void pty_session::type(const std::string &keys)
{
	if (!put_all(master_, keys.data(), keys.size()))
		throw std::runtime_error("cannot type at the terminal");
}

void pty_session::drain(int ms)
{
	pollfd p = {master_, POLLIN, 0};
	char buf[4096];
	while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
		const ssize_t n = read(master_, buf, sizeof buf);
		if (n <= 0)
			break;
		seen_.append(buf, n);
		ms = 0;
	}
}

bool pty_session::wait_for(const std::string &text, size_t from, seconds limit)
{
	const auto end = clock::now() + limit;
	while (seen_.find(text, from) == std::string::npos) {
		if (clock::now() > end)
			return false;
		drain(50);
	}
	return true;
}

bool pty_session::wait_for_settings(const std::function<bool(const termios &)> &ok, seconds limit)
{
	const auto end = clock::now() + limit;
	while (!ok(settings())) {
		if (clock::now() > end)
			return false;
		drain(20);
	}
	return true;
}

termios pty_session::settings() const
{
	termios t{};
	tcgetattr(slave_, &t);
	return t;
}

std::string pty_session::unread_input()
{
	const termios was = settings();
	termios now = was;
	now.c_lflag &= ~(ICANON | ECHO);
	now.c_cc[VMIN] = 0;
	now.c_cc[VTIME] = 0;
	tcsetattr(slave_, TCSANOW, &now);
	std::string in;
	char buf[256];
	ssize_t n;
	while ((n = read(slave_, buf, sizeof buf)) > 0)
		in.append(buf, n);
	tcsetattr(slave_, TCSANOW, &was);
	return in;
}

}  // namespace fern::test
