#include "fernview/screen.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fernview/font.h"
#include "platform/window.h"

namespace fern {

uint32_t ega_rgb(uint8_t ega)
{
	// The low bit of a component gives a third of its intensity, the high
	// bit two thirds.
	auto level = [ega](int low, int high) -> uint32_t {
		return 0x55 * ((ega >> low) & 1) + 0xAA * ((ega >> high) & 1);
	};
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
				if ((rows[r] << c & 0x80) && x + c >= 0 && x + c < width && y + r >= 0 &&
				    y + r < height)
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

window_rect frame_rect(int w, int h)
{
	window_rect r;
	// Whole rows: columns `across` pixels wide and rows `down` high.
	// `down` is the whole number nearest to across x 48/35, so the shape
	// stays within a tenth of 4:3; the largest such frame that fits.
	for (int across = w / screen::width; across >= 2; across--) {
		const int down = (across * 96 + 35) / 70;
		if (screen::height * down <= h) {
			r.w = screen::width * across;
			r.h = screen::height * down;
			r.x = (w - r.w) / 2;
			r.y = (h - r.h) / 2;
			return r;
		}
	}
	// Too small for that: a 4:3 frame, a whole multiple of 640 x 480 when
	// that fits, the 350 rows stretched over it unevenly.
	const int fw = screen::width, fh = screen::width * 3 / 4;
	const int k = std::min(w / fw, h / fh);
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

namespace {

using steady = std::chrono::steady_clock;

// The screen shown in a window, at the display's frame rate.
class window_device : public screen_device {
public:
	explicit window_device(std::unique_ptr<window> w)
		: win_(std::move(w)), per_frame_(std::max(1, points_per_second / win_->refresh_rate())),
		  period_(std::chrono::duration_cast<steady::duration>(
			  std::chrono::duration<double>(1.0 / win_->refresh_rate()))),
		  next_(steady::now()), rgb_(screen::width * screen::height)
	{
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
			std::this_thread::sleep_for(
				std::min<steady::duration>(end - now, std::chrono::milliseconds(50)));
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
		for (uint32_t &px : rgb_)
			px = rgb[*p++];
		int w, h;
		win_->size(w, h);
		win_->show(rgb_.data(), screen::width, screen::height, frame_rect(w, h));
	}

	void collect_keys(screen &s)
	{
		keys_.clear();
		const bool closed = win_->poll(keys_);
		for (int k : keys_)
			s.press(k);
		if (closed && !closed_) {
			closed_ = true;
			s.press(key_closed);
		}
	}

	std::unique_ptr<window> win_;
	int per_frame_;
	steady::duration period_;
	steady::time_point next_;
	std::vector<uint32_t> rgb_;  // the screen in RGB
	std::vector<int> keys_;
	bool closed_ = false;
};

}  // namespace

std::unique_ptr<screen_device> open_window(video &v, const char *title, std::string &why)
{
	std::unique_ptr<window> w = window::open(v, title, screen::width, screen::width * 3 / 4, why);
	if (!w)
		return nullptr;
	return std::make_unique<window_device>(std::move(w));
}

}  // namespace fern
