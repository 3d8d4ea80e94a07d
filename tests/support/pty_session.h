// A terminal session kept as a shell with job control keeps it, for tests
// of programs that read keys.  A session leader owns a fresh pseudo-terminal
// and runs one program as a job in a process group of its own, in the
// foreground or the background.  Like a shell, it takes the terminal back
// when the job stops, and hands it over again on fg.  The test types at the
// terminal, reads what the job writes there and looks at its settings.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fern::test {

class pty_session {
public:
	using seconds = std::chrono::seconds;

	pty_session();   // opens the terminal; nothing runs yet
	~pty_session();  // kills whatever still runs
	pty_session(const pty_session &) = delete;
	pty_session &operator=(const pty_session &) = delete;

	// Starts `argv` as the job, with the signals in `ignored` ignored as
	// after `trap '' SIG` or under nohup.
	void start(const std::vector<std::string> &argv, bool background = false, const std::vector<int> &ignored = {});

	// What a shell would learn from waitpid with WUNTRACED: the job's wait
	// status once it stops or ends, nothing if it still runs after `limit`.
	std::optional<int> wait_job(seconds limit = seconds(60));
	// Whether the job runs on, neither stopped nor ended (asked now).
	bool running();
	void fg();             // gives the job the terminal; SIGCONT only if it is stopped, as bash
	void bg();             // SIGCONT only
	void signal(int sig);  // sent to the job from outside

	void type(const std::string &keys);
	// Reads what the job (or the terminal's echo) writes until `text` shows
	// up after position `from` of output(); false when time runs out.
	bool wait_for(const std::string &text, size_t from = 0, seconds limit = seconds(60));
	// Polls the terminal's settings until `ok` holds.
	bool wait_for_settings(const std::function<bool(const termios &)> &ok, seconds limit = seconds(60));
	const std::string &output() const { return seen_; }

	termios settings() const;
	const termios &initial() const { return initial_; }
	// What the next reader of the terminal, the shell, would get: all the
	// input that nobody read.  Only once the job is over.
	std::string unread_input();

private:
	void drain(int ms);
	std::optional<int> ask(char op, seconds limit);

	int master_ = -1, slave_ = -1;
	int leader_sock_ = -1;
	pid_t leader_ = -1, job_ = -1;
	termios initial_{};
	std::string seen_;
};

bool same_settings(const termios &a, const termios &b);

}  // namespace fern::test
