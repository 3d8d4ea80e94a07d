#include "platform/screen.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/font.h"

namespace fern {

uint32_t ega_rgb(uint8_t ega)
{
	// The low bit of a component gives a third of its intensity, the high
	// bit two thirds.
	auto level = [ega](int low, int high) -> uint32_t { return 0x55 * ((ega >> low) & 1) + 0xAA * ((ega >> high) & 1); };
	return level(5, 2) << 16 | level(4, 1) << 8 | level(3, 0);
}

screen::screen() : pixels_(width * height, background) {}

screen::~screen() = default;

void screen::clear()
{
	std::fill(pixels_.begin(), pixels_.end(), background);
	x = y = 0;
}

void screen::set_palette(const palette_record &p)
{
	for (int i = 0; i < p.count && i < 16; i++)
		palette_[i] = p.colour[i] & 63;
}

void screen::fill_rect(int left, int top, int right, int bottom)
{
	left = std::max(left, 0);
	top = std::max(top, 0);
	right = std::min(right, width - 1);
	bottom = std::min(bottom, height - 1);
	if (left > right)
		return;
	for (int row = top; row <= bottom; row++)
		std::fill_n(&pixels_[row * width + left], right - left + 1, fill_colour);
}

int screen::text_width(const char *s) { return glyph_size * static_cast<int>(std::strlen(s)); }

int screen::text_height(const char *) { return glyph_size; }

void screen::text(const char *s)
{
	for (; *s; s++, x += glyph_size) {
		const uint8_t *rows = glyph(*s);
		if (!rows)
			continue;
		for (int r = 0; r < glyph_size; r++)
			for (int c = 0; c < glyph_size; c++)
				if ((rows[r] << c & 0x80) && x + c >= 0 && x + c < width && y + r >= 0 && y + r < height)
					pixels_[(y + r) * width + x + c] = colour;
	}
}

void screen::attach(std::unique_ptr<screen_device> device)
{
	device_ = std::move(device);
	countdown_ = device_ ? device_->points_per_frame() : INT_MAX;
}

bool screen::key_waiting()
{
	if (device_) {
		device_->frame(*this);
		countdown_ = device_->points_per_frame();
	} else {
		countdown_ = INT_MAX;
	}
	return !keys_.empty();
}

int screen::read_key()
{
	if (keys_.empty())
		return -1;
	const int k = keys_.front();
	keys_.pop_front();
	return k;
}

void screen::pause(int seconds)
{
	// What was written must be readable while we wait.
	std::fflush(stdout);
	if (device_)
		device_->pause(*this, seconds);
	else
		std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

namespace {

using steady = std::chrono::steady_clock;

// The frame the screen fills in a window of w x h: 4:3, as the mode filled
// its monitor, so the 350 rows are stretched over three quarters of the
// width.  Its size is a whole multiple of 640 x 480 when that fits.
SDL_Rect frame_rect(int w, int h)
{
	const int fw = screen::width, fh = screen::width * 3 / 4;
	const int k = std::min(w / fw, h / fh);
	SDL_Rect r;
	if (k >= 1) {
		r.w = fw * k;
		r.h = fh * k;
	} else if (w * 3 <= h * 4) {
		r.w = w;
		r.h = w * 3 / 4;
	} else {
		r.w = h * 4 / 3;
		r.h = h;
	}
	r.x = (w - r.w) / 2;
	r.y = (h - r.h) / 2;
	return r;
}

// The key a key press stands for: its character, 0 for a key that has none
// (arrows, function keys), -1 for a modifier, which is no key press alone.
int key_code(SDL_Keycode sym)
{
	switch (sym) {
	case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
	case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
	case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
		return -1;
	default:
		return sym >= 0 && sym < 128 ? sym : 0;
	}
}

class window : public screen_device {
public:
	window(SDL_Window *w, SDL_Surface *image, int hz)
	    : win_(w), image_(image), per_frame_(std::max(1, points_per_second / hz)),
	      period_(std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(1.0 / hz))),
	      next_(steady::now())
	{
	}

	~window() override
	{
		SDL_FreeSurface(image_);
		SDL_DestroyWindow(win_);
		SDL_Quit();
	}

	int points_per_frame() const override { return per_frame_; }

	void frame(screen &s) override
	{
		// Sleep to the frame's time; when drawing fell behind, start anew
		// from now rather than rush to catch up.
		const steady::time_point now = steady::now();
		if (now < next_)
			std::this_thread::sleep_until(next_);
		next_ = std::max(next_, now) + period_;
		show(s);
		collect_keys(s);
	}

	void pause(screen &s, int seconds) override
	{
		const steady::time_point end = steady::now() + std::chrono::seconds(seconds);
		// A closed window needs no more waiting for.
		while (!closed_) {
			show(s);
			collect_keys(s);
			const steady::time_point now = steady::now();
			if (now >= end)
				break;
			std::this_thread::sleep_for(std::min<steady::duration>(end - now, std::chrono::milliseconds(50)));
		}
		next_ = steady::now();
	}

private:
	void show(const screen &s)
	{
		uint32_t rgb[16];
		for (int i = 0; i < 16; i++)
			rgb[i] = ega_rgb(s.palette()[i]);
		const uint8_t *p = s.pixels();
		for (int y = 0; y < screen::height; y++) {
			uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(image_->pixels) + y * image_->pitch);
			for (int x = 0; x < screen::width; x++)
				row[x] = rgb[*p++];
		}
		// The window's surface changes when the window is resized: ask for
		// it every time.
		SDL_Surface *out = SDL_GetWindowSurface(win_);
		if (!out)
			return;
		SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
		SDL_Rect r = frame_rect(out->w, out->h);
		SDL_BlitScaled(image_, nullptr, out, &r);
		SDL_UpdateWindowSurface(win_);
	}

	void collect_keys(screen &s)
	{
		SDL_Event e;
		while (SDL_PollEvent(&e)) {
			if (e.type == SDL_QUIT && !closed_) {
				closed_ = true;
				s.press(key_closed);
			} else if (e.type == SDL_KEYDOWN) {
				const int k = key_code(e.key.keysym.sym);
				if (k >= 0)
					s.press(k);
			}
		}
	}

	SDL_Window *win_;
	SDL_Surface *image_; // the screen in RGB
	int per_frame_;
	steady::duration period_;
	steady::time_point next_;
	bool closed_ = false;
};

// The video drivers that put a window on a display someone looks at.  Left
// to itself the library falls back on one that draws nowhere, and we would
// run with no window.  Wayland is tried only where it can look for its
// socket: otherwise its library complains on standard error.  A driver the
// user names in SDL_VIDEODRIVER still wins over this list.
std::string visible_drivers()
{
	const char *runtime = std::getenv("XDG_RUNTIME_DIR"), *socket = std::getenv("WAYLAND_SOCKET");
	const char *name = std::getenv("WAYLAND_DISPLAY");
	const bool wayland = (runtime && *runtime) || (socket && *socket) || (name && *name == '/');
	std::string list;
	for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
		const std::string d = SDL_GetVideoDriver(i);
		if (d == "offscreen" || d == "dummy" || d == "evdev" || (d == "wayland" && !wayland))
			continue;
		list += (list.empty() ? "" : ",") + d;
	}
	return list;
}

}  // namespace

std::unique_ptr<screen_device> open_window(const char *title, std::string &why)
{
	// Draw in software: no graphics driver is needed, and nearest-pixel
	// scaling keeps the pixels whole.
	SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
	SDL_SetHint(SDL_HINT_VIDEODRIVER, visible_drivers().c_str());
	SDL_Window *w = nullptr;
	SDL_Surface *image = nullptr;
	auto fail = [&]() -> std::unique_ptr<screen_device> {
		why = SDL_GetError();
		SDL_FreeSurface(image);
		if (w)
			SDL_DestroyWindow(w);
		SDL_Quit();
		return nullptr;
	};
	if (SDL_Init(SDL_INIT_VIDEO) != 0)
		return fail();

	// The largest whole scale that leaves a margin of the display free.
	int k = 1;
	SDL_Rect b;
	if (SDL_GetDisplayUsableBounds(0, &b) == 0)
		k = std::max(1, std::min(b.w * 9 / 10 / screen::width, b.h * 9 / 10 / (screen::width * 3 / 4)));
	w = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen::width * k,
	                     screen::width * 3 / 4 * k, SDL_WINDOW_RESIZABLE);
	if (!w)
		return fail();
	image = SDL_CreateRGBSurfaceWithFormat(0, screen::width, screen::height, 32, SDL_PIXELFORMAT_XRGB8888);
	if (!image)
		return fail();

	int hz = 60;
	SDL_DisplayMode mode;
	if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(w)), &mode) == 0 && mode.refresh_rate > 0)
		hz = mode.refresh_rate;
	return std::make_unique<window>(w, image, hz);
}

}  // namespace fern
