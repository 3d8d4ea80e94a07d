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

	// The stop test of a drawing run, called once per iteration: it asks
	// the terminal only every poll_interval calls, so that it costs a
	// decrement and a branch.
	bool stop_requested()
	{
		if (--countdown_ > 0)
			return false;
		countdown_ = poll_interval;
		return tty_ && key_waiting();
	}

	static constexpr int poll_interval = 8192;

private:
	bool tty_ = false;
	int countdown_ = poll_interval;
};

}  // namespace fern
