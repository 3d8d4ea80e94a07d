// A private X display for the window tests, and the programs that drive it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fern::test {

// Xvfb on a display number that is free, with a black root window of the
// size given ("WIDTHxHEIGHT"); ended when the object dies.  Sets DISPLAY for
// the programs the test starts.
class xvfb {
public:
	explicit xvfb(const std::string &size = "1024x768");
	~xvfb();
	xvfb(const xvfb &) = delete;
	xvfb &operator=(const xvfb &) = delete;
	const std::string &display() const { return display_; }

private:
	pid_t pid_ = -1;
	std::string display_;
};

// A program started in the background with standard output and error going
// to files, in the directory cwd (or the current one).
class background {
public:
	background(const std::string &program, const std::vector<std::string> &args, const std::string &cwd = "");
	~background();
	background(const background &) = delete;
	background &operator=(const background &) = delete;

	std::string out() const;
	std::string err() const;
	// The exit status, or 128 + the signal that ended the program; -1 when
	// it did not end within the seconds given, and was killed.
	int wait(int seconds);
	// To send it signals.
	pid_t pid() const { return pid_; }
	// Whether the program still runs; it is left running.
	bool running();

private:
	pid_t pid_ = -1;
	int status_ = -1;  // once it ended and running() saw it
	std::string dir_;
};

// Waits up to seconds for done() to hold, looking ten times a second.
template <class F>
bool wait_until(int seconds, F done);

// The first window whose name is name, or "" when there is none.
std::string find_window(const std::string &name);

// The first window whose name matches the regular expression, or "".
std::string find_window_like(const std::string &pattern);

// A window's name (its title), or "" when it has gone.
std::string window_name(const std::string &window);

// Runs xdotool with these arguments: the pointer and its buttons, as a user
// moves and presses them ("mousemove", "--window", w, "10", "20", ...).
void xdotool(const std::vector<std::string> &args);

// Where a window lies on the screen, and its size.
struct geometry {
	int x = 0, y = 0, width = 0, height = 0;
};
geometry window_geometry(const std::string &window);

// Moves a window to the top left corner of the screen and resizes it, as a
// user does with its border.
void resize_window(const std::string &window, int width, int height);

// Sends a key, by its X name ("space", "q"), to a window.
void send_key(const std::string &window, const std::string &key);

// Asks a window to close, as a window manager's close button does.
void close_window(const std::string &window);

// The root window's pixels as 0xRRGGBB.
struct shot {
	int width = 0, height = 0;
	std::vector<uint32_t> rgb;
};
shot screenshot();

}  // namespace fern::test

#include <chrono>
#include <thread>

template <class F>
bool fern::test::wait_until(int seconds, F done)
{
	for (int i = 0; i < seconds * 10; i++) {
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return done();
}
