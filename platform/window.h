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

class window {
public:
	// Opens a resizable window of the largest whole multiple of w x h that
	// leaves a margin of the display free (w x h at least).  Returns nothing
	// when there is no display, with the library's reason in why.
	static std::unique_ptr<window> open(const char *title, int w, int h, std::string &why);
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

private:
	struct impl;
	explicit window(std::unique_ptr<impl> p);
	std::unique_ptr<impl> p_;
	int hz_ = 60;
};

}  // namespace fern
