// A window on the display: shows a picture of our own, scaled into a
// rectangle of it, and hands over the keys pressed in it.  Drawn in
// software, so no graphics driver is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fern {

struct window_rect {
	int x, y, w, h;
};

// Keys that have no character, as window_event::key gives them; the others
// come as their character (Tab 9, Escape 27, Delete 127), lower case.
enum window_key : int {
	key_left = 0x110,
	key_right,
	key_up,
	key_down,
	key_home,
	key_end,
	key_page_up,
	key_page_down,
};

// Modifiers held, as window_event::mods gives them.
enum window_mod : int {
	mod_shift = 1,
	mod_ctrl = 2,
	mod_alt = 4,
};

// What happened in a window, for a program that follows the mouse too.
enum class event_kind {
	key,      // a key went down: key and mods
	text,     // a character was typed: key is it (printable ASCII only)
	press,    // a mouse button went down: button, x, y, mods
	release,  // and up again
	motion,   // the pointer moved: x, y, buttons
	wheel,    // the wheel turned: notches (away from the user above 0), x, y
	leave,    // the pointer left the window
	resize,   // shown anew, perhaps at a new size: x, y are the pixel size
	close,    // the user closed the window
};

struct window_event {
	event_kind kind = event_kind::close;
	int key = 0, mods = 0;
	int button = 0;   // 1 left, 2 middle, 3 right
	int buttons = 0;  // held during motion: bit 0 left, bit 1 middle, bit 2 right
	int x = 0, y = 0;
	int notches = 0;
};

// The display's video driver, started once for all the windows a program
// opens, one after another, and ended when this goes.  Started anew for
// each window, the driver now and then fails to come up again on a busy
// machine.  One per program, made before its first window and kept until
// its last has gone: the program's end, on every way out.
class video {
public:
	video() = default;
	~video();
	video(const video &) = delete;
	video &operator=(const video &) = delete;

	// Starts the driver the first time; false, with the library's reason in
	// why, when there is no display (the next call tries again).
	bool start(std::string &why);

private:
	bool started_ = false;
};

class window {
public:
	// Opens a resizable window of the largest whole multiple of w x h that
	// leaves a margin of the display free (w x h at least); with `exact`, of
	// w x h pixels, or of the largest size of that shape that leaves the
	// margin.  Starts `v` when it has not been.  Returns nothing when there
	// is no display, with the library's reason in why.
	static std::unique_ptr<window> open(video &v, const char *title, int w, int h, std::string &why,
	                                    bool exact = false);
	~window();
	window(const window &) = delete;
	window &operator=(const window &) = delete;

	// Frames a second the display shows; 60 when it does not say.
	int refresh_rate() const { return hz_; }

	// The window's size now: the user may resize it at any time.
	void size(int &w, int &h) const;

	// Shows the w x h pixels, 0xRRGGBB row after row, scaled to the nearest
	// pixel into `where`, on black.
	void show(const uint32_t *rgb, int w, int h, window_rect where);

	// Adds the keys pressed since the last call to `keys`, each as its
	// character, or 0 for a key that has none (arrows, function keys);
	// modifiers alone are no key press.  Returns true once the window has
	// been closed.
	bool poll(std::vector<int> &keys);

	// Events, for a program that takes the mouse too (instead of poll):
	// adds what happened since the last call to `out`, waiting up to
	// wait_ms for the first when nothing has.
	void events(std::vector<window_event> &out, int wait_ms);

	// The window's size in its own pixels, which show() and present() fill.
	void pixel_size(int &w, int &h) const;

	// Shows the w x h pixels, 0xRRGGBB, one for one at the top left corner,
	// on black.
	void present(const uint32_t *rgb, int w, int h);

	void set_title(const char *title);

private:
	struct impl;
	explicit window(std::unique_ptr<impl> p);
	std::unique_ptr<impl> p_;
	int hz_ = 60;
};

}  // namespace fern
