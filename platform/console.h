// The keyboard of the terminal on standard input: "is a key waiting" and
// "read one key without echo".
//
// While a console_keys lives and standard input is a terminal, the terminal
// is in non-canonical, no-echo mode so that single key presses arrive at
// once; its settings come back when the object dies, and on SIGINT, SIGTERM
// and SIGHUP before the signal ends the program.  When standard input is not
// a terminal no key is ever waiting, so redirected input never stops a run.
#pragma once

namespace fern {

class console_keys {
public:
	console_keys();
	~console_keys();
	console_keys(const console_keys &) = delete;
	console_keys &operator=(const console_keys &) = delete;

	bool is_terminal() const { return tty_; }

	// Asks the terminal now whether a key press is waiting.
	bool key_waiting();

	// Reads one waiting key; -1 when there is none.
	int read_key();

private:
	bool tty_ = false;
};

// Whether a key press waits on standard input, asked now.
bool stdin_key_waiting();

// The stop test of a drawing run, called once per iteration: it asks the
// terminal only every poll_interval calls, so that it costs a decrement and
// a branch.  A small value, so that the loop can keep it in a register.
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
