#include "platform/program.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/report.h"
#include "platform/console.h"

namespace fern {

namespace {

// Faults of the program's own code, delivered to the thread that made them.
// They are never held back: a fault that comes while it is blocked ends the
// program at once, past every handler.
constexpr int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

// The other signals whose default action ends the program; the real-time
// signals come on top.
constexpr int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                          SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

// What the handler needs, in plain statics and lock-free atomics.
struct sigaction previous[NSIG];  // the action each signal had before ours
std::atomic<bool> installed{false};

// An entry of the list of unfinished files: free, being filled in, or
// listed.
enum { free_entry, filling, listed };

struct unfinished {
	std::atomic<int> state{free_entry};
	int dir = AT_FDCWD;
	char name[256] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

// Room for a file on each of the threads that write one at a time.
unfinished files[64];

// Set once a signal has begun to end the program: the other threads go on
// until it ends, and a file they make from then on may be missed.
std::atomic<bool> going_down{false};

void remove_unfinished()
{
	going_down = true;
	for (unfinished &f : files) {
		int was = listed;
		if (f.state.compare_exchange_strong(was, free_entry))
			unlinkat(f.dir, f.name, 0);
	}
}

bool has_handler(const struct sigaction &sa)
{
	if (sa.sa_flags & SA_SIGINFO)
		return sa.sa_sigaction != nullptr;
	return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

// Cleans up, then lets the signal do what it would have done without us.
void on_ending_signal(int sig, siginfo_t *info, void *context)
{
	const int saved_errno = errno;
	give_back_terminal();
	remove_unfinished();
	const struct sigaction &before = previous[sig];
	if (has_handler(before)) {
		// A sanitizer's report, say: from now on the signal is its own.
		sigaction(sig, &before, nullptr);
		if (before.sa_flags & SA_SIGINFO)
			before.sa_sigaction(sig, info, context);
		else
			before.sa_handler(sig);
		errno = saved_errno;
		return;
	}
	struct sigaction plain {};
	plain.sa_handler = SIG_DFL;
	sigemptyset(&plain.sa_mask);
	sigaction(sig, &plain, nullptr);
	sigset_t s;
	sigemptyset(&s);
	sigaddset(&s, sig);
	pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
	// Raised rather than returned to: a fault sent by kill, or a trap,
	// would not come again.
	raise(sig);
	errno = saved_errno;
}

void install(int sig)
{
	struct sigaction now;
	if (sigaction(sig, nullptr, &now) != 0)
		return;
	if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)
		return;
	previous[sig] = now;
	struct sigaction sa {};
	sa.sa_sigaction = on_ending_signal;
	// On the alternate stack where there is one: a stack overflow leaves
	// no room on the stack itself.
	sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
	sa.sa_mask = outside_signals();
	sigaction(sig, &sa, nullptr);
}

// A stack for the handler of the main thread, unless there is one already
// (a sanitizer makes its own).
void give_alternate_stack()
{
	stack_t now;
	if (sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE))
		return;
	alignas(16) static char room[1 << 16];
	stack_t s{};
	s.ss_sp = room;
	s.ss_size = sizeof room;
	sigaltstack(&s, nullptr);
}

}  // namespace

sigset_t outside_signals()
{
	sigset_t s;
	sigfillset(&s);
	for (int sig : faults)
		sigdelset(&s, sig);
	return s;
}

void open_standard_descriptors()
{
	for (int fd = 0; fd <= 2; fd++) {
		if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
			continue;
		const int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
		if (got >= 0 && got != fd) {
			dup2(got, fd);
			close(got);
		}
	}
}

void handle_ending_signals()
{
	if (installed.exchange(true))
		return;
	give_alternate_stack();
	for (int sig : faults)
		install(sig);
	for (int sig : ending)
		install(sig);
	for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
		install(sig);
}

int run_program(int (*body)(int, char **), int argc, char **argv)
{
	open_standard_descriptors();
	handle_ending_signals();
	return guard_main(body, argc, argv);
}

int list_unfinished(int dir, const char *name)
{
	if (std::strlen(name) >= sizeof files[0].name)
		return -1;
	for (int i = 0; i < static_cast<int>(std::size(files)); i++) {
		unfinished &f = files[i];
		int was = free_entry;
		if (!f.state.compare_exchange_strong(was, filling))
			continue;
		f.dir = dir;
		std::strcpy(f.name, name);
		f.state = listed;
		return i;
	}
	return -1;
}

void made_unfinished(int entry)
{
	if (entry < 0 || !going_down)
		return;
	unlinkat(files[entry].dir, files[entry].name, 0);
	for (;;)
		pause();
}

void unlist_unfinished(int entry)
{
	if (entry >= 0)
		files[entry].state = free_entry;
}

signals_held::signals_held()
{
	const sigset_t s = outside_signals();
	pthread_sigmask(SIG_BLOCK, &s, &old_);
}

signals_held::~signals_held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace fern
