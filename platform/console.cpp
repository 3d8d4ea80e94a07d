#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace fern {

namespace {

// What the handlers need: plain statics, since a handler may use nothing else.
struct termios saved_termios;
volatile sig_atomic_t terminal_changed = 0;
constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction saved_actions[3];

void restore_terminal()
{
	if (terminal_changed) {
		tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
		terminal_changed = 0;
	}
}

void on_signal(int sig)
{
	restore_terminal();
	// End the program the way the signal would have: the shell then
	// reports 128 + the signal number.
	signal(sig, SIG_DFL);
	raise(sig);
}

}  // namespace

console_keys::console_keys()
{
	if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_termios) != 0)
		return;
	struct sigaction sa {};
	sa.sa_handler = on_signal;
	sigemptyset(&sa.sa_mask);
	for (int i = 0; i < 3; i++)
		sigaction(caught_signals[i], &sa, &saved_actions[i]);

	struct termios raw = saved_termios;
	raw.c_lflag &= ~(ICANON | ECHO);
	raw.c_cc[VMIN] = 1;
	raw.c_cc[VTIME] = 0;
	terminal_changed = 1;
	if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
		terminal_changed = 0;
		for (int i = 0; i < 3; i++)
			sigaction(caught_signals[i], &saved_actions[i], nullptr);
		return;
	}
	tty_ = true;
}

console_keys::~console_keys()
{
	if (!tty_)
		return;
	restore_terminal();
	for (int i = 0; i < 3; i++)
		sigaction(caught_signals[i], &saved_actions[i], nullptr);
}

bool stdin_key_waiting()
{
	struct pollfd p = {STDIN_FILENO, POLLIN, 0};
	return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool console_keys::key_waiting() { return tty_ && stdin_key_waiting(); }

int console_keys::read_key()
{
	if (!key_waiting())
		return -1;
	unsigned char c;
	return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

}  // namespace fern
