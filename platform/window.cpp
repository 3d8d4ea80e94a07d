#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace fern {

struct window::impl {
	SDL_Window *win = nullptr;
	SDL_Surface *image = nullptr;  // the caller's pixels, at their own size
	bool closed = false;

	~impl()
	{
		if (image)
			SDL_FreeSurface(image);
		if (win)
			SDL_DestroyWindow(win);
		SDL_Quit();
	}
};

namespace {

// The key a key press stands for: its character, 0 for a key that has none
// (arrows, function keys), -1 for a modifier, which is no key press alone.
int key_code(SDL_Keycode sym)
{
	switch (sym) {
	case SDLK_LSHIFT:
	case SDLK_RSHIFT:
	case SDLK_LCTRL:
	case SDLK_RCTRL:
	case SDLK_LALT:
	case SDLK_RALT:
	case SDLK_LGUI:
	case SDLK_RGUI:
	case SDLK_CAPSLOCK:
	case SDLK_NUMLOCKCLEAR:
	case SDLK_SCROLLLOCK:
	case SDLK_MODE:
		return -1;
	default:
		return sym >= 0 && sym < 128 ? sym : 0;
	}
}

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

window::window(std::unique_ptr<impl> p) : p_(std::move(p)) {}

window::~window() = default;

std::unique_ptr<window> window::open(const char *title, int w, int h, std::string &why)
{
	// Draw in software: no graphics driver is needed, and nearest-pixel
	// scaling keeps the pixels whole.
	SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
	SDL_SetHint(SDL_HINT_VIDEODRIVER, visible_drivers().c_str());
	// Ctrl-C and SIGTERM end the program as those signals (program.h),
	// instead of becoming a quit event that ends it with status 0.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	if (SDL_Init(SDL_INIT_VIDEO) != 0) {
		why = SDL_GetError();
		SDL_Quit();
		return nullptr;
	}
	auto p = std::make_unique<impl>();

	// The largest whole scale that leaves a margin of the display free.
	int k = 1;
	SDL_Rect b;
	if (SDL_GetDisplayUsableBounds(0, &b) == 0)
		k = std::max(1, std::min(b.w * 9 / 10 / w, b.h * 9 / 10 / h));
	p->win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * k, h * k,
	                          SDL_WINDOW_RESIZABLE);
	if (!p->win) {
		why = SDL_GetError();
		return nullptr;
	}

	int hz = 60;
	SDL_DisplayMode mode;
	if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(p->win)), &mode) == 0 &&
	    mode.refresh_rate > 0)
		hz = mode.refresh_rate;
	std::unique_ptr<window> win(new window(std::move(p)));
	win->hz_ = hz;
	return win;
}

void window::size(int &w, int &h) const { SDL_GetWindowSize(p_->win, &w, &h); }

void window::show(const uint32_t *rgb, int w, int h, window_rect where)
{
	if (!p_->image || p_->image->w != w || p_->image->h != h) {
		if (p_->image)
			SDL_FreeSurface(p_->image);
		p_->image = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
		if (!p_->image)
			return;
	}
	for (int y = 0; y < h; y++)
		std::copy_n(
			rgb + static_cast<size_t>(y) * w, w,
			reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(p_->image->pixels) + y * p_->image->pitch));
	// The window's surface changes when the window is resized: ask for it
	// every time.
	SDL_Surface *out = SDL_GetWindowSurface(p_->win);
	if (!out)
		return;
	SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
	SDL_Rect r{where.x, where.y, where.w, where.h};
	SDL_BlitScaled(p_->image, nullptr, out, &r);
	SDL_UpdateWindowSurface(p_->win);
}

bool window::poll(std::vector<int> &keys)
{
	SDL_Event e;
	while (SDL_PollEvent(&e)) {
		if (e.type == SDL_QUIT) {
			p_->closed = true;
		} else if (e.type == SDL_KEYDOWN) {
			const int k = key_code(e.key.keysym.sym);
			if (k >= 0)
				keys.push_back(k);
		}
	}
	return p_->closed;
}

}  // namespace fern
