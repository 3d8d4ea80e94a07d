// The keyboard of the terminal on standard input: "is a key waiting" and
// "read one key without echo", for a program started from a shell with job
// control.
//
// While a console_keys lives and the program is the terminal's foreground
// job, the terminal is in non-canonical, no-echo mode so that single key
// presses arrive at once.  Its settings come back when the object dies,
// before a signal stops the program (SIGTSTP, SIGTTIN, SIGTTOU), and before
// any signal ends it (program.h handles those for the whole program); after
// SIGCONT the keys are taken again if the job is then in the foreground.  A
// signal that was ignored at the start stays ignored, and a signal that
// ends or stops the program still does, so the shell sees it.
//
// In the background the terminal is left alone and no key is ever waiting,
// as when standard input is not a terminal: the program neither changes the
// settings nor reads, either of which would stop it there.
//
// Keys typed before the keys were taken (type-ahead) stop nothing and stay
// for the shell.  A key that stops the run takes the type-ahead with it: a
// terminal hands out its input only in order.
//
// One console_keys at a time: the signal handlers share its state.
#pragma once

namespace fern {

class console_keys {
public:
	console_keys();
	~console_keys();
	console_keys(const console_keys &) = delete;
	console_keys &operator=(const console_keys &) = delete;

	// Whether standard input is a terminal whose keys may stop the run,
	// whenever the program holds the foreground.
	bool is_terminal() const { return tty_; }

	// Asks the terminal now whether a key was pressed since the keys were
	// taken (false in the background).
	bool key_waiting();

	// Reads the waiting key whole, an escape sequence or a multi-byte
	// character too, with whatever was typed ahead of it, so that nothing
	// of it reaches the shell.  Returns its first byte; -1 when no key is
	// waiting.
	int read_key();

private:
	bool tty_ = false;
};

// Puts the terminal's settings back as a console_keys found them, if it
// holds them; for the handlers of the signals that end the program, and
// safe in them.
void give_back_terminal();

// Whether a key press waits on standard input, asked now: false unless a
// console_keys holds the terminal, as console_keys::key_waiting.  Safe to
// call from several threads at once.
bool stdin_key_waiting();

// The stop test of a drawing run, called once per batch of about 100
// iterations: it asks the terminal only every poll_interval calls (a few
// milliseconds of drawing), since asking costs more than a batch, and
// otherwise costs a decrement and a branch.
struct key_stop {
	static constexpr int poll_interval = 8192;

	bool tty;
	int countdown = poll_interval;

	explicit key_stop(const console_keys &keys) : tty(keys.is_terminal()) {}

	int operator()()
	{
		if (--countdown > 0)
			return 0;
		countdown = poll_interval;
		return tty && stdin_key_waiting();
	}
};

}  // namespace fern
