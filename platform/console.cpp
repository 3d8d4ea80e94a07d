#include "platform/console.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "platform/program.h"

namespace fern {

namespace {

// What the signal handlers share with the rest: plain statics and
// lock-free atomics, since a handler may use nothing else.
struct termios found;           // the settings as the program found them
std::atomic<int> watching{0};   // a console_keys lives, on a terminal
std::atomic<int> taken{0};      // the terminal is in our mode
std::atomic<int> resumed{0};    // SIGCONT came: a shell may have reset the mode
std::atomic<int> typeahead{0};  // bytes that were waiting when it was taken
pid_t own_group = -1;
static_assert(std::atomic<int>::is_always_lock_free);

// Those that stop the program, and SIGCONT.  The signals that end it are
// handled for the whole program (program.h), which calls
// give_back_terminal().
constexpr int handled[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr int n_handled = std::size(handled);
struct sigaction previous[n_handled];
bool installed[n_handled];

// The mode changes under this lock, held with every signal from outside
// blocked: a handler that runs in another thread meanwhile waits, and none
// can run in the thread that holds it.
std::atomic_flag changing = ATOMIC_FLAG_INIT;

class terminal_lock {
public:
	terminal_lock()
	{
		while (changing.test_and_set(std::memory_order_acquire))
			;
	}
	~terminal_lock() { changing.clear(std::memory_order_release); }
	terminal_lock(const terminal_lock &) = delete;
	terminal_lock &operator=(const terminal_lock &) = delete;

private:
	signals_held held_;  // before the lock is taken, after it is given back
};

bool foreground() { return tcgetpgrp(STDIN_FILENO) == own_group; }

int waiting_bytes()
{
	int n = 0;
	return ioctl(STDIN_FILENO, FIONREAD, &n) == 0 ? n : 0;
}

// Puts the terminal in our mode; the caller holds the lock and the
// foreground.
void take_terminal()
{
	struct termios mode;
	if (taken) {
		// Still ours after SIGCONT without a stop, or after SIGSTOP, which
		// no handler sees: the shell may have reset the mode meanwhile.
		mode = found;
		mode.c_lflag &= ~(ICANON | ECHO);
	} else {
		if (tcgetattr(STDIN_FILENO, &found) != 0)
			return;
		// Non-canonical first, so that a half-typed line counts as typed
		// ahead; echo goes last, so that a key typed once echo is off is
		// always counted as pressed now.
		mode = found;
		mode.c_lflag &= ~ICANON;
		mode.c_cc[VMIN] = 1;
		mode.c_cc[VTIME] = 0;
		if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0)
			return;
		typeahead = waiting_bytes();
		mode.c_lflag &= ~ECHO;
	}
	resumed = 0;
	if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
		tcsetattr(STDIN_FILENO, TCSANOW, &found);
		taken = 0;
		return;
	}
	taken = 1;
}

// Gives back the settings as found; the caller holds the lock.  In the
// background the terminal is the shell's: it is not touched, only
// forgotten.
void restore_terminal()
{
	if (taken && foreground())
		tcsetattr(STDIN_FILENO, TCSANOW, &found);
	taken = 0;
}

void set_blocked(int how, int sig)
{
	sigset_t s;
	sigemptyset(&s);
	sigaddset(&s, sig);
	pthread_sigmask(how, &s, nullptr);
}

void set_default(int sig)
{
	struct sigaction sa {};
	sa.sa_handler = SIG_DFL;
	sigaction(sig, &sa, nullptr);
}

void on_signal(int sig);

void install(int sig)
{
	struct sigaction sa {};
	sa.sa_handler = on_signal;
	sa.sa_flags = SA_RESTART;
	sa.sa_mask = outside_signals();
	sigaction(sig, &sa, nullptr);
}

// Gives the terminal back, then lets the signal stop the program as it
// would have without us.  After SIGCONT the next key test takes the keys again if the program is
// then in the foreground: a shell's fg sends no SIGCONT to a job that runs.
void on_signal(int sig)
{
	if (sig == SIGCONT) {
		resumed = 1;
		return;
	}
	const int saved_errno = errno;
	{
		const terminal_lock lock;
		restore_terminal();
	}
	set_default(sig);
	set_blocked(SIG_UNBLOCK, sig);
	raise(sig);
	// Back here once continued.
	set_blocked(SIG_BLOCK, sig);
	install(sig);
	errno = saved_errno;
}

bool ignored(const struct sigaction &sa) { return !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_IGN; }

// How far the bytes read so far are from the end of one key: a terminal
// sends an arrow or a function key as an escape sequence, and a letter
// beyond ASCII as several UTF-8 bytes, usually in one piece but not always.
class key_end {
public:
	void feed(unsigned char c)
	{
		if (more_ > 0 && (c & 0xc0) == 0x80) {
			more_--;
			return;
		}
		more_ = 0;
		switch (state_) {
		case csi:
			// Parameters and intermediates, then one final byte.
			if (c < 0x20 || c > 0x3f)
				state_ = ground;
			return;
		case ss3:
			state_ = ground;
			return;
		case escape:
			state_ = ground;
			if (c == '[') {
				state_ = csi;
				return;
			}
			if (c == 'O') {
				state_ = ss3;
				return;
			}
			break;  // Alt and a key: the key follows the escape
		case ground:
			break;
		}
		if (c == 0x1b)
			state_ = escape;
		else if (c >= 0xc2 && c <= 0xdf)
			more_ = 1;
		else if (c >= 0xe0 && c <= 0xef)
			more_ = 2;
		else if (c >= 0xf0 && c <= 0xf4)
			more_ = 3;
	}

	bool whole() const { return state_ == ground && more_ == 0; }

private:
	enum { ground, escape, csi, ss3 } state_ = ground;
	int more_ = 0;
};

// How long the rest of a key may lag behind its first bytes.
constexpr int key_rest_ms = 300;

}  // namespace

console_keys::console_keys()
{
	struct termios probe;
	if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &probe) != 0)
		return;
	tty_ = true;
	own_group = getpgrp();
	// However the program ends from here, the terminal comes back.
	handle_ending_signals();
	const terminal_lock lock;
	for (int i = 0; i < n_handled; i++) {
		sigaction(handled[i], nullptr, &previous[i]);
		installed[i] = !ignored(previous[i]);
		if (installed[i])
			install(handled[i]);
	}
	watching = 1;
	if (foreground())
		take_terminal();
}

console_keys::~console_keys()
{
	if (!tty_)
		return;
	const terminal_lock lock;
	restore_terminal();
	watching = 0;
	for (int i = 0; i < n_handled; i++)
		if (installed[i])
			sigaction(handled[i], &previous[i], nullptr);
}

void give_back_terminal()
{
	// From now on no thread takes the keys again: the program is ending,
	// and another thread that asks for a key meanwhile would put the
	// terminal back in our mode.
	if (!watching.exchange(0))
		return;
	// Signals from outside are blocked in a handler of an ending signal,
	// so the lock is held by another thread, for a moment; but a fault in
	// this very thread may have come while it held the lock.
	bool locked = false;
	for (long i = 0; i < 100'000'000 && !locked; i++)
		locked = !changing.test_and_set(std::memory_order_acquire);
	restore_terminal();
	if (locked)
		changing.clear(std::memory_order_release);
}

bool stdin_key_waiting()
{
	if (!watching || !foreground())
		return false;
	if (!taken || resumed) {
		// Back in the foreground, or started in the background and
		// brought to it: the keys are ours from now on.
		const terminal_lock lock;
		if (watching && foreground())
			take_terminal();
		return false;
	}
	const int n = waiting_bytes();
	// Fewer bytes than were typed ahead: the terminal dropped its input
	// (Ctrl-C with SIGINT ignored does), and those bytes are gone.
	int ahead = typeahead;
	while (n < ahead && !typeahead.compare_exchange_weak(ahead, n))
		;
	return n > typeahead;
}

bool console_keys::key_waiting() { return tty_ && stdin_key_waiting(); }

int console_keys::read_key()
{
	if (!key_waiting())
		return -1;
	int ahead = typeahead;
	int first = -1;
	key_end end;
	for (;;) {
		const int n = waiting_bytes();
		if (n == 0) {
			struct pollfd p = {STDIN_FILENO, POLLIN, 0};
			if (end.whole() || poll(&p, 1, key_rest_ms) <= 0)
				break;
			continue;
		}
		unsigned char buf[256];
		const ssize_t got = read(STDIN_FILENO, buf, std::min<size_t>(n, sizeof buf));
		if (got <= 0)
			break;
		for (ssize_t i = 0; i < got; i++) {
			if (ahead > 0) {
				ahead--;
				continue;
			}
			if (first < 0)
				first = buf[i];
			end.feed(buf[i]);
		}
	}
	typeahead = 0;
	return first;
}

}  // namespace fern
