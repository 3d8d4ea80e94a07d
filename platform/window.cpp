#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace fern {

struct window::impl {
	SDL_Window *win = nullptr;
	uint32_t id = 0;               // what the library's events name it by
	SDL_Surface *image = nullptr;  // the caller's pixels, at their own size
	bool closed = false;

	~impl()
	{
		if (image)
			SDL_FreeSurface(image);
		if (win) {
			SDL_DestroyWindow(win);
			// What was typed into this window is not for the next one.
			SDL_PumpEvents();
			SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
		}
	}

	// Whether e belongs to another window, one that has gone: the driver
	// outlives the windows, and so may their events.  An event that names
	// no window (the keys, when the library has seen no window take the
	// focus) is ours.
	bool elsewhere(const SDL_Event &e) const
	{
		auto other = [this](uint32_t w) { return w != 0 && w != id; };
		switch (e.type) {
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			return other(e.key.windowID);
		case SDL_TEXTINPUT:
			return other(e.text.windowID);
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			return other(e.button.windowID);
		case SDL_MOUSEMOTION:
			return other(e.motion.windowID);
		case SDL_MOUSEWHEEL:
			return other(e.wheel.windowID);
		case SDL_WINDOWEVENT:
			return other(e.window.windowID);
		default:
			return false;
		}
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

// w x h made as large as fits in most_w x most_h, keeping its shape.
void shrink_to(int &w, int &h, int most_w, int most_h)
{
	if (w <= most_w && h <= most_h)
		return;
	const double k = std::min(static_cast<double>(most_w) / w, static_cast<double>(most_h) / h);
	w = std::max(1, static_cast<int>(w * k));
	h = std::max(1, static_cast<int>(h * k));
}

}  // namespace

video::~video()
{
	if (started_)
		SDL_Quit();
}

bool video::start(std::string &why)
{
	if (started_)
		return true;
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
		return false;
	}
	started_ = true;
	return true;
}

window::window(std::unique_ptr<impl> p) : p_(std::move(p)) {}

window::~window() = default;

std::unique_ptr<window> window::open(video &v, const char *title, int w, int h, std::string &why, bool exact)
{
	if (!v.start(why))
		return nullptr;
	auto p = std::make_unique<impl>();

	// The largest whole scale that leaves a margin of the display free.
	int k = 1;
	SDL_Rect b{};
	if (SDL_GetDisplayUsableBounds(0, &b) == 0)
		k = exact ? 1 : std::max(1, std::min(b.w * 9 / 10 / w, b.h * 9 / 10 / h));
	if (exact && b.w > 0 && b.h > 0)
		shrink_to(w, h, b.w * 9 / 10, b.h * 9 / 10);
	p->win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * k, h * k,
	                          SDL_WINDOW_RESIZABLE);
	if (!p->win) {
		why = SDL_GetError();
		return nullptr;
	}
	p->id = SDL_GetWindowID(p->win);

	int hz = 60;
	SDL_DisplayMode mode;
	if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(p->win)), &mode) == 0 &&
	    mode.refresh_rate > 0)
		hz = mode.refresh_rate;
	SDL_StartTextInput();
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
		if (p_->elsewhere(e))
			continue;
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

namespace fern {

namespace {

int modifiers(uint16_t m)
{
	return (m & KMOD_SHIFT ? mod_shift : 0) | (m & KMOD_CTRL ? mod_ctrl : 0) | (m & KMOD_ALT ? mod_alt : 0);
}

// The key of a key press as event_kind::key gives it; -1 for a modifier.
int event_key(SDL_Keycode sym)
{
	switch (sym) {
	case SDLK_LEFT:
		return key_left;
	case SDLK_RIGHT:
		return key_right;
	case SDLK_UP:
		return key_up;
	case SDLK_DOWN:
		return key_down;
	case SDLK_HOME:
		return key_home;
	case SDLK_END:
		return key_end;
	case SDLK_PAGEUP:
		return key_page_up;
	case SDLK_PAGEDOWN:
		return key_page_down;
	default:
		return key_code(sym);
	}
}

}  // namespace

void window::pixel_size(int &w, int &h) const
{
#if SDL_VERSION_ATLEAST(2, 26, 0)
	SDL_GetWindowSizeInPixels(p_->win, &w, &h);
#else
	SDL_GetWindowSize(p_->win, &w, &h);
#endif
}

void window::events(std::vector<window_event> &out, int wait_ms)
{
	// The pointer comes in the window's units, which a display that scales
	// windows makes larger than its pixels.
	int uw, uh, pw, ph;
	SDL_GetWindowSize(p_->win, &uw, &uh);
	pixel_size(pw, ph);
	auto px = [&](int x) { return uw > 0 ? static_cast<int>(static_cast<int64_t>(x) * pw / uw) : x; };
	auto py = [&](int y) { return uh > 0 ? static_cast<int>(static_cast<int64_t>(y) * ph / uh) : y; };

	// Polled, a couple of milliseconds at a time: the library's own waiting
	// wakes itself with a message to the window through a second link to
	// the display, which the display refuses with an error that ends the
	// program when the window has just gone.
	SDL_Event e;
	const uint32_t until = SDL_GetTicks() + static_cast<uint32_t>(std::max(0, wait_ms));
	while (!SDL_PollEvent(&e)) {
		const uint32_t now = SDL_GetTicks();
		if (static_cast<int32_t>(until - now) <= 0)
			return;
		SDL_Delay(std::min<uint32_t>(2, until - now));
	}
	do {
		if (p_->elsewhere(e))
			continue;
		window_event w{};
		switch (e.type) {
		case SDL_QUIT:
			p_->closed = true;
			w.kind = event_kind::close;
			break;
		case SDL_KEYDOWN:
			w.kind = event_kind::key;
			w.key = event_key(e.key.keysym.sym);
			w.mods = modifiers(e.key.keysym.mod);
			if (w.key < 0)
				continue;
			break;
		case SDL_TEXTINPUT: {
			// Printable ASCII only: no command is typed otherwise.
			const auto c = static_cast<unsigned char>(e.text.text[0]);
			if (c < 32 || c > 126 || e.text.text[1] != '\0')
				continue;
			w.kind = event_kind::text;
			w.key = c;
			break;
		}
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			w.kind = e.type == SDL_MOUSEBUTTONDOWN ? event_kind::press : event_kind::release;
			w.button = e.button.button;
			w.x = px(e.button.x);
			w.y = py(e.button.y);
			w.mods = modifiers(static_cast<uint16_t>(SDL_GetModState()));
			break;
		case SDL_MOUSEMOTION:
			w.kind = event_kind::motion;
			w.x = px(e.motion.x);
			w.y = py(e.motion.y);
			w.buttons = static_cast<int>(e.motion.state & 7);
			w.mods = modifiers(static_cast<uint16_t>(SDL_GetModState()));
			break;
		case SDL_MOUSEWHEEL: {
			w.kind = event_kind::wheel;
			w.notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
			if (w.notches == 0)
				continue;
#if SDL_VERSION_ATLEAST(2, 26, 0)
			w.x = px(e.wheel.mouseX);
			w.y = py(e.wheel.mouseY);
#else
			SDL_GetMouseState(&w.x, &w.y);
			w.x = px(w.x);
			w.y = py(w.y);
#endif
			w.mods = modifiers(static_cast<uint16_t>(SDL_GetModState()));
			break;
		}
		case SDL_WINDOWEVENT:
			if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
				w.kind = event_kind::leave;
			} else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
			           e.window.event == SDL_WINDOWEVENT_EXPOSED) {
				// Shown again, or at a new size: either way drawn anew.
				w.kind = event_kind::resize;
				pixel_size(w.x, w.y);
			} else {
				continue;
			}
			break;
		default:
			continue;
		}
		out.push_back(w);
	} while (SDL_PollEvent(&e));
}

void window::present(const uint32_t *rgb, int w, int h)
{
	SDL_Surface *out = SDL_GetWindowSurface(p_->win);
	if (!out)
		return;
	const int cw = std::min(w, out->w), ch = std::min(h, out->h);
	const uint32_t black = SDL_MapRGB(out->format, 0, 0, 0);
	if (out->format->format == SDL_PIXELFORMAT_XRGB8888) {
		// Straight into the window's memory, row by row.
		if (SDL_MUSTLOCK(out))
			SDL_LockSurface(out);
		for (int y = 0; y < out->h; y++) {
			auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(out->pixels) + y * out->pitch);
			if (y < ch) {
				std::copy_n(rgb + static_cast<size_t>(y) * w, cw, row);
				std::fill(row + cw, row + out->w, black);
			} else {
				std::fill(row, row + out->w, black);
			}
		}
		if (SDL_MUSTLOCK(out))
			SDL_UnlockSurface(out);
	} else {
		SDL_Surface *in = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(rgb), w, h, 32, w * 4,
		                                                     SDL_PIXELFORMAT_XRGB8888);
		if (!in)
			return;
		SDL_FillRect(out, nullptr, black);
		SDL_Rect r{0, 0, w, h};
		SDL_BlitSurface(in, nullptr, out, &r);
		SDL_FreeSurface(in);
	}
	SDL_UpdateWindowSurface(p_->win);
}

void window::set_title(const char *title) { SDL_SetWindowTitle(p_->win, title); }

}  // namespace fern
