// fernview's screen: 640 x 350 palette indices in memory with a palette of
// 16 six-bit EGA colours, and the few drawing operations the viewer needs.
//
// The memory is ours; a device shows it and brings the keys.  The device is
// the window (open_window), or a script in the tests, which then run the
// same code without the window's pace.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace fern {

class screen;

// Points drawn per second while the window shows the screen: a default
// picture of 2,000 points then builds up over half a second, slowly enough
// to be watched.
constexpr int points_per_second = 4000;

// The key a closed window sends: not a space, so it ends the program like
// any other key.
constexpr int key_closed = 0x100;

class screen_device {
public:
	virtual ~screen_device() = default;
	// Points to draw between two frames.
	virtual int points_per_frame() const = 0;
	// Waits for the next frame, shows the screen and hands the keys pressed
	// since the last frame to s.press().
	virtual void frame(screen &s) = 0;
	// Waits whole seconds, showing the screen and collecting keys meanwhile.
	virtual void pause(screen &s, int seconds) = 0;
};

// Where the screen is shown in a window of w x h pixels; black around it.
// The screen stood for a 4:3 monitor: its pixels were 48/35 (about 1.37)
// times as high as wide.  From 1280 x 1050 on, every column is drawn the
// same whole number of pixels wide and every row the same number high (2 x
// 3 from 1280 x 1050, 3 x 4 from 1920 x 1400, ...), the largest frame that
// fits, within a tenth of 4:3.  In a smaller window the frame is 4:3 (640 x
// 480 when it fits), and rows are stretched unevenly: some one pixel high,
// some two.
window_rect frame_rect(int w, int h);

// Opens the window that shows the screen, starting `v` when it has not been.
// Returns nothing when there is no display, with the library's reason in why.
std::unique_ptr<screen_device> open_window(video &v, const char *title, std::string &why);

// RGB as 0xRRGGBB of a 6-bit EGA colour: bits 5 to 0 are low red, low green,
// low blue, high red, high green, high blue.
uint32_t ega_rgb(uint8_t ega);

struct palette_record {
	uint8_t count;       // entries used, from 0 on
	uint8_t colour[16];  // 6-bit EGA colours
};

class screen {
public:
	static constexpr int width = 640, height = 350;
	static constexpr uint8_t background = 0;  // the palette index of the background
	static constexpr int glyph_size = 8;      // characters are 8 x 8 pixels

	screen();
	~screen();
	screen(const screen &) = delete;
	screen &operator=(const screen &) = delete;

	// The engine's plot and level: x in 0..width-1, y in 0..height-1,
	// unchecked.  There are 16 palette entries: an index above 15 (many
	// intensity levels) is kept as 15.
	void put_pixel(int16_t x, int16_t y, int16_t colour)
	{
		pixels_[y * width + x] = static_cast<uint16_t>(colour) > 15 ? 15 : static_cast<uint8_t>(colour);
	}
	int16_t read_pixel(int16_t x, int16_t y) const { return pixels_[y * width + x]; }
	const uint8_t *pixels() const { return pixels_.data(); }

	// Fills the screen with the background and moves to (0, 0).
	void clear();
	// Installs the first p.count entries of p; the others stay.
	void set_palette(const palette_record &p);
	const uint8_t *palette() const { return palette_; }

	// Left, top, right, bottom inclusive, solid in the fill colour; clipped.
	void fill_rect(int left, int top, int right, int bottom);
	static int text_width(const char *s);
	static int text_height(const char *s);
	// Writes s at the current position in the drawing colour and moves
	// the position past it.  Characters without a glyph are left blank.
	void text(const char *s);

	int x = 0, y = 0;     // the current position
	uint8_t colour = 15;  // the drawing colour
	uint8_t fill_colour = 15;

	// Takes over the device; nullptr closes the one there is.
	void attach(std::unique_ptr<screen_device> device);
	bool attached() const { return device_ != nullptr; }

	// The stop test of a drawing run, called once per point: every
	// points_per_frame calls it waits for a frame and looks for keys, and
	// costs a decrement otherwise.
	bool stop_requested()
	{
		if (--countdown_ > 0)
			return false;
		return key_waiting();
	}
	// Shows a frame, then tells whether a key is waiting.
	bool key_waiting();
	// The next key; -1 when none is waiting.
	int read_key();
	// The next key, left waiting; -1 when there is none.
	int peek_key() const { return keys_.empty() ? -1 : keys_.front(); }
	void press(int key) { keys_.push_back(key); }

	// Waits whole seconds; a device goes on showing the screen meanwhile.
	void pause(int seconds);

private:
	std::vector<uint8_t> pixels_;
	uint8_t palette_[16] = {};
	std::unique_ptr<screen_device> device_;
	std::deque<int> keys_;
	int countdown_ = 1;
};

}  // namespace fern
