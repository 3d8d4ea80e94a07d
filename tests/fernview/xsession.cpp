/*
 * Starts Xvfb and other programs with posix_spawn, then drives windows on that display through
 * xdotool, xwd and one Xlib call. spawn underlies both xvfb and background: the child's input
 * comes from /dev/null and its output and error go to files, so background's out() and err() read
 * whatever the program has printed so far. An xvfb must be built before any window helper is used,
 * because its constructor sets DISPLAY, which XOpenDisplay(nullptr) and the programs spawned with
 * environ read. The helpers pass window ids around as the decimal text xdotool prints, and
 * screenshot turns xwd's dump of the root window into 0xRRGGBB values.
 */
#include "tests/fernview/xsession.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/run.h"

extern char **environ;

namespace fern::test {

namespace {

// close_fd is closed in the child only, so the child does not keep that descriptor; dir, when
// given, becomes the child's working directory.
pid_t spawn(const std::vector<std::string> &words, const std::string &out, const std::string &err, int close_fd,
            const std::string &dir = "")
{
	check_startable(words[0]);
	// The copy gives argv the writable char pointers that posix_spawn's signature asks for, and w
	// must outlive the call.
	std::vector<std::string> w = words;
	std::vector<char *> argv;
	for (std::string &s : w)
		argv.push_back(s.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	// Standard input is /dev/null, so the child never waits on the test's terminal.
	posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
	// O_TRUNC gives each run fresh files, so out() never shows an earlier run's text.
	posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (close_fd >= 0)
		posix_spawn_file_actions_addclose(&fa, close_fd);
	if (!dir.empty())
		posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
	pid_t pid;
	// posix_spawn does not search PATH, so words[0] must be a path; it returns an error number
	// instead of setting errno.
	const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&fa);
	if (rc != 0)
		throw std::runtime_error("cannot start " + words[0]);
	return pid;
}

// Only text that ends in a newline counts as a line: "a\nb" gives {"a"}, and "" gives nothing.
std::vector<std::string> lines(const std::string &s)
{
	std::vector<std::string> v;
	size_t start = 0;
	for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
		v.push_back(s.substr(start, nl - start));
	return v;
}

// Reads four bytes, most significant first: 00 00 01 02 gives 258. d.at throws std::out_of_range
// when the data is too short.
uint32_t big_endian(const std::string &d, size_t at)
{
	uint32_t v = 0;
	for (size_t i = 0; i < 4; i++)
		v = v << 8 | static_cast<uint8_t>(d.at(at + i));
	return v;
}

}  // namespace

xvfb::xvfb(const std::string &size)
{
	// Xvfb chooses a free display number and tells it through the pipe.
	int fds[2];
	if (pipe(fds) != 0)
		throw std::runtime_error("pipe");
	// -displayfd makes Xvfb write the chosen number and a newline to fds[1]; the child is started
	// with the read end closed.
	pid_ = spawn({tool("Xvfb"), "-displayfd", std::to_string(fds[1]), "-screen", "0", size + "x24", "-nolisten",
	              "tcp", "-br", "-noreset"},
	             "/dev/null", "/dev/null", fds[0]);
	// Once the parent's write end is closed, an Xvfb that dies before writing leaves no writer, so
	// read returns 0 instead of blocking.
	close(fds[1]);
	std::string number;
	struct pollfd p = {fds[0], POLLIN, 0};
	char c;
	// Each byte waits up to 30 seconds; the loop stops at the newline, at end of file or on
	// timeout, so "1\n" gives the display ":1".
	while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(fds[0]);
	if (number.empty())
		throw std::runtime_error("Xvfb did not start");
	display_ = ":" + number;
	setenv("DISPLAY", display_.c_str(), 1);
}

xvfb::~xvfb()
{
	// waitpid reaps the server, so no zombie remains and the display number is freed before the
	// next test.
	kill(pid_, SIGTERM);
	waitpid(pid_, nullptr, 0);
}

// dir_ is made in the initialiser list, before the body needs it for the output files.
background::background(const std::string &program, const std::vector<std::string> &args, const std::string &cwd)
	: dir_(temp_dir())
{
	std::vector<std::string> words{program};
	words.insert(words.end(), args.begin(), args.end());
	pid_ = spawn(words, dir_ + "/out", dir_ + "/err", -1, cwd);
}

background::~background()
{
	// wait(0) checks once and kills a program that still runs, so it has ended before its files
	// are removed.
	wait(0);
	unlink((dir_ + "/out").c_str());
	unlink((dir_ + "/err").c_str());
	rmdir(dir_.c_str());
}

std::string background::out() const { return read_file(dir_ + "/out"); }

std::string background::err() const { return read_file(dir_ + "/err"); }

// While the child runs, WNOHANG makes waitpid return 0, so the result is true. Once the child is
// reaped, pid_ becomes -1, and later calls, and wait, return status_.
bool background::running()
{
	int status = 0;
	if (pid_ < 0 || waitpid(pid_, &status, WNOHANG) != pid_)
		return pid_ >= 0;
	status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	pid_ = -1;
	return false;
}

// Polls ten times a second. On timeout the child is killed with SIGKILL and reaped, so it never
// outlives the test. A SIGTERM death (15) gives 143, as a shell reports it.
int background::wait(int seconds)
{
	if (pid_ < 0)
		return status_;
	int status = 0;
	const bool ended = wait_until(seconds, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
	if (!ended) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	pid_ = -1;
	if (!ended)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// xdotool takes --name as a regular expression; anchoring it keeps "fernview" from matching a
// longer title. Characters such as "." in name keep their regex meaning.
std::string find_window(const std::string &name)
{
	const std::vector<std::string> ids = lines(run(tool("xdotool"), {"search", "--name", "^" + name + "$"}).out);
	return ids.empty() ? "" : ids[0];
}

std::string find_window_like(const std::string &pattern)
{
	const std::vector<std::string> ids = lines(run(tool("xdotool"), {"search", "--name", pattern}).out);
	return ids.empty() ? "" : ids[0];
}

std::string window_name(const std::string &window)
{
	const std::vector<std::string> l = lines(run(tool("xdotool"), {"getwindowname", window}).out);
	return l.empty() ? "" : l[0];
}

void xdotool(const std::vector<std::string> &args) { run(tool("xdotool"), args); }

geometry window_geometry(const std::string &window)
{
	geometry g;
	// --shell prints KEY=VALUE lines. Keys other than these four are skipped, and a field that is
	// absent stays 0.
	for (const std::string &line : lines(run(tool("xdotool"), {"getwindowgeometry", "--shell", window}).out)) {
		const size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		const std::string name = line.substr(0, eq);
		int *field = name == "X"        ? &g.x
		             : name == "Y"      ? &g.y
		             : name == "WIDTH"  ? &g.width
		             : name == "HEIGHT" ? &g.height
		                                : nullptr;
		if (field)
			*field = std::atoi(line.c_str() + eq + 1);
	}
	return g;
}

void resize_window(const std::string &window, int width, int height)
{
	// Moves before resizing, so a large size fits on the screen from the top left corner.
	run(tool("xdotool"), {"windowmove", window, "0", "0"});
	run(tool("xdotool"), {"windowsize", window, std::to_string(width), std::to_string(height)});
}

void send_key(const std::string &window, const std::string &key)
{
	run(tool("xdotool"), {"key", "--window", window, key});
}

// Sends WM_PROTOCOLS with WM_DELETE_WINDOW in data.l[0], the request a window manager sends. The
// window id is parsed as decimal, so a malformed id throws from std::stoul.
void close_window(const std::string &window)
{
	Display *d = XOpenDisplay(nullptr);
	if (!d)
		throw std::runtime_error("cannot open the display");
	XEvent e{};
	e.xclient.type = ClientMessage;
	e.xclient.window = std::stoul(window);
	e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
	e.xclient.format = 32;
	e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
	e.xclient.data.l[1] = CurrentTime;
	XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
	// XCloseDisplay flushes the output buffer, so the event has gone out before this returns.
	XCloseDisplay(d);
}

shot screenshot()
{
	const std::string dir = temp_dir(), path = dir + "/root.xwd";
	run(tool("xwd"), {"-root", "-silent", "-out", path});
	const std::string d = read_file(path);
	unlink(path.c_str());
	rmdir(dir.c_str());

	// An XWD file: a header of 32-bit big-endian fields, a colour map of
	// 12-byte entries, then the rows.
	const uint32_t header = big_endian(d, 0), width = big_endian(d, 16), height = big_endian(d, 20);
	// A byte order of zero means the least significant byte comes first within each pixel. line is
	// the byte length of a row, which can exceed width times bytes because of padding.
	const uint32_t lsb_first = big_endian(d, 28) == 0, bits = big_endian(d, 44), line = big_endian(d, 48);
	const uint32_t masks[3] = {big_endian(d, 56), big_endian(d, 60), big_endian(d, 64)};
	const uint32_t colours = big_endian(d, 76);
	if (bits != 24 && bits != 32)
		throw std::runtime_error("xwd: " + std::to_string(bits) + " bits per pixel");
	shot s;
	s.width = static_cast<int>(width);
	s.height = static_cast<int>(height);
	// Pixels begin after the header, whose length is its first field, and after colours entries of
	// 12 bytes each.
	const size_t start = header + colours * 12, bytes = bits / 8;
	for (uint32_t y = 0; y < height; y++) {
		for (uint32_t x = 0; x < width; x++) {
			// Each row starts at its own multiple of line, so padding at the end of a row is
			// skipped.
			const size_t at = start + y * line + x * bytes;
			uint32_t v = 0;
			for (size_t i = 0; i < bytes; i++) {
				const uint32_t b = static_cast<uint8_t>(d.at(at + i));
				v |= lsb_first ? b << (8 * i) : b << (8 * (bytes - 1 - i));
			}
			uint32_t rgb = 0;
			for (uint32_t m : masks)
				rgb = rgb << 8 | ((v & m) >> __builtin_ctz(m) & 0xFF);
			s.rgb.push_back(rgb);
		}
	}
	return s;
}

}  // namespace fern::test
