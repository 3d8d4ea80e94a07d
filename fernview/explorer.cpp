#include "fernview/explorer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/report.h"
#include "engine/fit.h"
#include "fernview/explore_draw.h"
#include "fernview/explore_edit.h"
#include "fernview/explore_paint.h"
#include "fernview/explore_title.h"
#include "fernview/explore_view.h"
#include "fernview/saveset.h"
#include "formats/datafile.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/window.h"

namespace fern {

namespace {

using steady = std::chrono::steady_clock;

// The window a set opens in: its area's shape, 1024 pixels the longer way
// (less where the display has no room).
constexpr int first_side = 1024;
// A notch of the wheel, or + and -.
constexpr double zoom_step = 1.25;
// The arrows pan by an eighth of the view, and move a map by a 64th (with
// Shift, a 512th).
constexpr double pan_step = 1.0 / 8, move_step = 1.0 / 64, fine_move_step = 1.0 / 512;
constexpr double turn_step = 5, shrink_step = 0.95, grow_step = 1.05;
// A zoom box needs this many pixels either way; fewer are a click.
constexpr int least_box = 4;
// A click this many pixels from the one before is at the same place.
constexpr int click_slack = 2;
// The picture is shown at most this often.
constexpr auto frame_period = std::chrono::milliseconds(33);

// Puts the picture p onto c, which shows view v: pixel for pixel where p
// was drawn for v, else each pixel of c from the nearest of p, black where
// p has none.
void preview(canvas c, const painted &p, const view &v)
{
	const view &f = p.v;
	if (f.w == v.w && f.h == v.h && f.area.x == v.area.x && f.area.y == v.area.y && f.area.w == v.area.w &&
	    f.area.h == v.area.h && p.rgb.size() == static_cast<size_t>(c.w) * c.h) {
		std::copy(p.rgb.begin(), p.rgb.end(), c.rgb);
		return;
	}
	std::fill(c.rgb, c.rgb + static_cast<size_t>(c.w) * c.h, 0);
	if (p.rgb.empty() || f.w < 2 || f.h < 2)
		return;
	// The place in p of pixel x, y of c goes with x and y in steps.
	double x0, y0, x1, y1;
	f.place(v.at(0.5, 0.5), x0, y0);
	f.place(v.at(1.5, 1.5), x1, y1);
	const double sx = x1 - x0, sy = y1 - y0;
	for (int y = 0; y < c.h; y++) {
		const double fy = std::floor(y0 + y * sy);
		if (!(fy >= 0 && fy < f.h))
			continue;
		const uint32_t *from = &p.rgb[static_cast<size_t>(fy) * f.w];
		uint32_t *to = &c.rgb[static_cast<size_t>(y) * c.w];
		for (int x = 0; x < c.w; x++) {
			const double fx = std::floor(x0 + x * sx);
			if (fx >= 0 && fx < f.w)
				to[x] = from[static_cast<size_t>(fx)];
		}
	}
}

bool usable(const plane_area &a)
{
	return a.w > 0 && a.h > 0 && std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.w) &&
	       std::isfinite(a.h);
}

class session {
public:
	session(video &v, const ifs_set &set, const explore_source &from)
		: video_(v), name_(printable(from.name)), source_(from.path), comments_(from.comments)
	{
		const int n = maps_in_use(set);
		now_.maps.assign(set.maps, set.maps + std::max(0, n));
		saved_ = first_ = now_;
		std::copy(set.colours, set.colours + std::min<int>(set.n_colours, 16), colours_.begin());
		density_ = set.density;
		imm_ = set.imm;
		home_ = {set.area[0], set.area[1], set.area[2], set.area[3]};
		plane_area fit{};
		const bool fitted = fit_now(fit);
		// An area without size shows nothing: the attractor's instead.
		if (!usable(home_))
			home_ = fitted ? fit : plane_area{-1, 2, -1, 2};
		reach_ = reach_of(home_);
		if (fitted)
			reach_ = std::max(reach_, reach_of(fit));
		wanted_ = home_;
	}

	explore_end run()
	{
		open_window();
		const int threads = usable_cpus();
		// The painter only leaves its rounds for this thread to take: a
		// window event pushed from its thread could reach a window that is
		// going away, which the display does not forgive.
		painter_ = std::make_unique<painter>(threads, nullptr);
		std::vector<window_event> events;
		steady::time_point shown_at = steady::now() - frame_period;
		while (!done_) {
			if (repaint_) {
				posted_ = painter_->paint(job());
				repaint_ = false;
			}
			if (painter_->take(shown_))
				redraw_ = true;
			const std::string failure = painter_->failure();
			if (!failure.empty())
				notice_ = failure;
			update_title();
			const steady::time_point now = steady::now();
			if (redraw_ && now >= shown_at + frame_period) {
				show();
				shown_at = now;
				redraw_ = false;
			}
			// Wait for events, or until the next frame is due; while rounds
			// are still to come, look for them often.
			int wait = shown_.job != posted_ || !shown_.last ? 5 : 100;
			if (redraw_)
				wait = 1 + static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
								    shown_at + frame_period - now)
				                                    .count());
			events.clear();
			win_->events(events, wait);
			for (const window_event &e : events)
				handle(e);
		}
		// The painter calls on the window: it goes first.
		painter_.reset();
		return closed_ ? explore_end::closed : explore_end::quit;
	}

private:
	// --- the window ---

	void open_window()
	{
		int w = first_side, h = first_side;
		if (home_.w >= home_.h)
			h = 1 + static_cast<int>(std::lround((first_side - 1) * home_.h / home_.w));
		else
			w = 1 + static_cast<int>(std::lround((first_side - 1) * home_.w / home_.h));
		w = std::max(w, 64);
		h = std::max(h, 64);
		std::string why;
		win_ = window::open(video_, name_.c_str(), w, h, why, true);
		if (!win_)
			error("Initgraph: %s", why.c_str());
		int pw, ph;
		win_->pixel_size(pw, ph);
		resize(pw, ph);
	}

	void resize(int w, int h)
	{
		if (w == view_.w && h == view_.h)
			return;
		view_.w = w;
		view_.h = h;
		view_.area = shown_area(wanted_, w, h);
		repaint_ = true;
	}

	void show()
	{
		const int w = view_.w, h = view_.h;
		if (w <= 0 || h <= 0)
			return;
		canvas_.resize(static_cast<size_t>(w) * h);
		const canvas c{canvas_.data(), w, h};
		// The newest picture, moved and scaled to the view until the
		// view's own comes.
		preview(c, shown_, view_);
		if (editing_)
			draw_maps(c, view_, now_.maps, outline_colours(set_now()), now_.selected);
		if (drag_ == drag_kind::box) {
			const double x0 = std::min(press_x_, pointer_x_), x1 = std::max(press_x_, pointer_x_) + 1;
			const double y0 = std::min(press_y_, pointer_y_), y1 = std::max(press_y_, pointer_y_) + 1;
			draw_line(c, x0, y0, x1, y0, 0xffffff);
			draw_line(c, x1, y0, x1, y1, 0xffffff);
			draw_line(c, x1, y1, x0, y1, 0xffffff);
			draw_line(c, x0, y1, x0, y0, 0xffffff);
		}
		win_->present(canvas_.data(), w, h);
	}

	void update_title()
	{
		title_facts f;
		f.name = name_;
		f.maps = static_cast<int>(now_.maps.size());
		f.zoom = zoom_of(view_, home_);
		f.edited = !(now_.maps.size() == saved_.maps.size() &&
		             edit_state{now_.maps, 0} == edit_state{saved_.maps, 0});
		f.editing = editing_ ? now_.selected : -1;
		f.pointer = pointer_;
		f.at = view_.at(pointer_x_ + 0.5, pointer_y_ + 0.5);
		f.unit = view_.area.w / std::max(1, view_.w - 1);
		f.notice = notice_;
		f.asking = asking_;
		// The rounds of the view shown, not of one before it.
		if (shown_.job == posted_) {
			f.round = shown_.round;
			f.rounds = shown_.rounds;
			f.last = shown_.last;
		}
		const std::string t = title_text(f);
		if (t != title_) {
			title_ = t;
			win_->set_title(t.c_str());
		}
	}

	// --- the set ---

	// The set as a data file gives it, over this session's arrays.
	ifs_set set_now()
	{
		std::copy(now_.maps.begin(), now_.maps.end(), store_.maps.begin());
		std::copy(colours_.begin(), colours_.end(), store_.colours.begin());
		ifs_set s = store_.set;
		s.size = static_cast<int16_t>(now_.maps.size());
		s.density = density_;
		s.imm = s.imm_file = imm_;
		s.area[0] = view_.area.x;
		s.area[1] = view_.area.w;
		s.area[2] = view_.area.y;
		s.area[3] = view_.area.h;
		return s;
	}

	bool fit_now(plane_area &a)
	{
		const ifs_set s = set_now();
		double r[4];
		if (!fit_area(s, 0.03, r))
			return false;
		a = {r[0], r[1], r[2], r[3]};
		return usable(a);
	}

	static double reach_of(const plane_area &a)
	{
		return std::max({std::fabs(a.x), std::fabs(a.x + a.w), std::fabs(a.y), std::fabs(a.y + a.h)});
	}

	paint_job job()
	{
		paint_job j;
		j.maps = now_.maps;
		j.colours = colours_;
		// fernbake -c divides the density of an intensity picture by its
		// levels.
		j.density = imm_ > 1 ? density_ / imm_ : density_;
		j.imm = imm_;
		j.v = view_;
		return j;
	}

	// --- what the user does ---

	void handle(const window_event &e)
	{
		switch (e.kind) {
		case event_kind::text:
			command(e.key);
			break;
		case event_kind::key:
			key(e.key, e.mods);
			break;
		case event_kind::press:
			press(e);
			break;
		case event_kind::release:
			release(e);
			break;
		case event_kind::motion:
			motion(e);
			break;
		case event_kind::wheel:
			pointer_at(e.x, e.y);
			ask_nothing();
			zoom(std::pow(zoom_step, e.notches), e.x + 0.5, e.y + 0.5);
			break;
		case event_kind::leave:
			pointer_ = false;
			break;
		case event_kind::resize:
			resize(e.x, e.y);
			redraw_ = true;
			break;
		case event_kind::close:
			closed_ = true;
			quit();
			closed_ = done_;
			break;
		}
	}

	// A typed character.
	void command(int c)
	{
		if (c != 'q')
			ask_nothing();
		switch (c) {
		case 'q':
			quit();
			break;
		case '+':
		case '=':
			zoom(zoom_step, view_.w / 2.0, view_.h / 2.0);
			break;
		case '-':
		case '_':
			zoom(1 / zoom_step, view_.w / 2.0, view_.h / 2.0);
			break;
		case '0':
			set_wanted(home_);
			break;
		case 'f': {
			plane_area a;
			if (fit_now(a)) {
				reach_ = std::max(reach_, reach_of(a));
				set_wanted(a);
			} else {
				notice_ = "the points grow without bound";
			}
			break;
		}
		case 'e':
			editing_ = !editing_;
			redraw_ = true;
			break;
		case 's':
			save();
			break;
		default:
			if (editing_)
				edit_command(c);
		}
	}

	void edit_command(int c)
	{
		const int sel = now_.selected;
		const plane_point centre = image_centre(now_.maps[sel], view_.area);
		switch (c) {
		case '<':
		case ',':
			edit([&](edit_state &s) { turn_map(s.maps[sel], turn_step, centre); });
			break;
		case '>':
		case '.':
			edit([&](edit_state &s) { turn_map(s.maps[sel], -turn_step, centre); });
			break;
		case '[':
			edit([&](edit_state &s) { scale_map(s.maps[sel], shrink_step, centre); });
			break;
		case ']':
			edit([&](edit_state &s) { scale_map(s.maps[sel], grow_step, centre); });
			break;
		case 'a':
			if (now_.maps.size() >= static_cast<size_t>(ifs_store::max_maps)) {
				notice_ = "no room for another map";
				break;
			}
			edit([&](edit_state &s) {
				s.maps.push_back(half_copy(s.maps[sel], view_.area));
				s.selected = static_cast<int>(s.maps.size()) - 1;
			});
			break;
		case 'w':
			edit([](edit_state &s) { weights_from_areas(s.maps); });
			break;
		}
	}

	// A key without a character, or with Ctrl.
	void key(int k, int mods)
	{
		if ((mods & mod_ctrl) && (k == 'z' || k == 'y')) {
			ask_nothing();
			const bool redo = k == 'y' || (mods & mod_shift);
			if (redo ? history_.redo(now_) : history_.undo(now_))
				changed();
			return;
		}
		if (mods & (mod_ctrl | mod_alt))
			return;
		if (k == 27) {
			quit();
			return;
		}
		const bool arrow = k == key_left || k == key_right || k == key_up || k == key_down;
		if (!arrow && k != '\t' && k != 127 && k != 8)
			return;
		ask_nothing();
		const int dx = k == key_left ? -1 : k == key_right ? 1 : 0;
		const int dy = k == key_down ? -1 : k == key_up ? 1 : 0;
		if (!editing_) {
			if (arrow) {
				plane_area a = view_.area;
				a.x += dx * pan_step * a.w;
				a.y += dy * pan_step * a.h;
				set_wanted(a);
			}
			return;
		}
		const int n = static_cast<int>(now_.maps.size());
		if (arrow) {
			const double step = mods & mod_shift ? fine_move_step : move_step;
			const int sel = now_.selected;
			edit([&](edit_state &s) {
				move_map(s.maps[sel], dx * step * view_.area.w, dy * step * view_.area.h);
			});
		} else if (k == '\t') {
			// Selecting is no edit: undo leaves it alone.
			now_.selected = (now_.selected + (mods & mod_shift ? n - 1 : 1)) % n;
			redraw_ = true;
		} else if (n > 1) {
			edit([](edit_state &s) {
				s.maps.erase(s.maps.begin() + s.selected);
				s.selected = std::max(0, s.selected - 1);
			});
		} else {
			notice_ = "the last map stays";
		}
	}

	void press(const window_event &e)
	{
		pointer_at(e.x, e.y);
		if (drag_ != drag_kind::none)
			return;
		ask_nothing();
		press_x_ = e.x;
		press_y_ = e.y;
		press_view_ = view_;
		if (e.button == 3) {
			drag_ = drag_kind::box;
			redraw_ = true;
			return;
		}
		if (e.button != 1)
			return;
		drag_ = drag_kind::pan;
		if (!editing_)
			return;
		const int h = handle_at(view_, now_.maps, now_.selected, e.x + 0.5, e.y + 0.5);
		under_ = h >= 0 ? std::vector<int>{} : maps_at(now_.maps, view_.area, view_.at(e.x + 0.5, e.y + 0.5));
		// Where the last click was, the selected map stays for a drag; a
		// click there takes the next map (release()).
		again_ = h < 0 && clicked_ && std::abs(e.x - click_x_) <= click_slack &&
		         std::abs(e.y - click_y_) <= click_slack &&
		         std::find(under_.begin(), under_.end(), now_.selected) != under_.end();
		clicked_ = false;
		const int m = h >= 0 ? h / 4 : again_ ? now_.selected : next_map(under_, -1);
		if (m < 0)
			return;
		now_.selected = m;
		before_drag_ = now_;
		dragged_ = false;
		corner_ = h >= 0 ? h % 4 : -1;
		swing_ = (e.mods & mod_shift) != 0;
		drag_ = corner_ >= 0 ? drag_kind::corner : drag_kind::move;
		redraw_ = true;
	}

	void motion(const window_event &e)
	{
		pointer_at(e.x, e.y);
		const double dx = e.x - press_x_, dy = e.y - press_y_;
		// Not moved since the press: still a click.
		if (dx == 0 && dy == 0)
			return;
		switch (drag_) {
		case drag_kind::none:
			break;
		case drag_kind::box:
			redraw_ = true;
			break;
		case drag_kind::pan:
			set_wanted(dragged(press_view_, dx, dy));
			break;
		case drag_kind::move:
		case drag_kind::corner: {
			// The same move in the plane as the pointer's since the press,
			// from the map as it was then.
			const plane_point from = press_view_.at(press_x_ + 0.5, press_y_ + 0.5);
			const plane_point to = press_view_.at(e.x + 0.5, e.y + 0.5);
			const int sel = before_drag_.selected;
			ifs_map m = before_drag_.maps[sel];
			bool ok = true;
			if (drag_ == drag_kind::move) {
				move_map(m, to.x - from.x, to.y - from.y);
			} else {
				const plane_point c = frame_image(m, press_view_.area)[corner_];
				const plane_point at{c.x + to.x - from.x, c.y + to.y - from.y};
				ok = swing_ ? swing_corner(m, press_view_.area, corner_, at)
				            : drag_corner(m, press_view_.area, corner_, at);
			}
			if (!ok)
				break;
			if (!dragged_) {
				history_.keep(before_drag_);
				dragged_ = true;
			}
			now_.maps[sel] = m;
			changed();
			break;
		}
		}
	}

	void release(const window_event &e)
	{
		pointer_at(e.x, e.y);
		if (drag_ == drag_kind::box && e.button == 3) {
			if (std::abs(e.x - press_x_) + 1 >= least_box && std::abs(e.y - press_y_) + 1 >= least_box) {
				plane_area a = pixel_box(press_view_, press_x_, press_y_, e.x, e.y);
				// No deeper than zooming goes.
				const double finest = finest_unit(a, reach_);
				const double u = std::max(a.w / (view_.w - 1), a.h / (view_.h - 1));
				if (u < finest) {
					const view box{a, view_.w, view_.h};
					a = zoomed(box, u / finest, view_.w / 2.0, view_.h / 2.0, finest);
				}
				set_wanted(a);
			}
			drag_ = drag_kind::none;
			redraw_ = true;
		} else if (e.button == 1 && drag_ != drag_kind::box) {
			if (drag_ == drag_kind::move && !dragged_) {
				// A click on the maps: the next one there when it was
				// where the last click was.
				if (again_) {
					now_.selected = next_map(under_, now_.selected);
					redraw_ = true;
				}
				clicked_ = true;
				click_x_ = press_x_;
				click_y_ = press_y_;
			}
			drag_ = drag_kind::none;
		}
	}

	void pointer_at(int x, int y)
	{
		pointer_ = true;
		pointer_x_ = x;
		pointer_y_ = y;
	}

	// --- the changes ---

	void zoom(double factor, double px, double py)
	{
		set_wanted(zoomed(view_, factor, px, py, finest_unit(view_.area, reach_)));
	}

	void set_wanted(const plane_area &a)
	{
		if (!usable(a))
			return;
		// The same pixel is another place now.
		clicked_ = false;
		wanted_ = a;
		view_.area = shown_area(wanted_, view_.w, view_.h);
		repaint_ = redraw_ = true;
	}

	// Changes the set, keeping the state before for undo.
	template <class F>
	void edit(F f)
	{
		edit_state next = now_;
		f(next);
		if (next == now_)
			return;
		history_.keep(now_);
		now_ = std::move(next);
		changed();
	}

	void changed()
	{
		now_.selected = std::clamp(now_.selected, 0, static_cast<int>(now_.maps.size()) - 1);
		repaint_ = redraw_ = true;
	}

	void save()
	{
		const ifs_set s = set_now();
		saved_view sv;
		sv.source = source_;
		sv.edited = !(edit_state{now_.maps, 0} == edit_state{first_.maps, 0});
		sv.v = view_;
		sv.zoom = zoom_of(view_, home_);
		auto comment = [&sv](const char *file) {
			sv.file = file;
			return saved_comment(sv);
		};
		std::string file, why;
		if (save_numbered(s, comment, file, why, comments_)) {
			std::printf("saved %s\n", file.c_str());
			std::fflush(stdout);
			notice_ = "saved " + file;
			saved_ = now_;
		} else {
			warning("%s", why.c_str());
			notice_ = why;
		}
	}

	// q, Escape or the window's close: with unsaved edits only when asked
	// twice.
	void quit()
	{
		const bool unsaved = !(edit_state{now_.maps, 0} == edit_state{saved_.maps, 0});
		if (unsaved && !asking_) {
			asking_ = true;
			return;
		}
		done_ = true;
	}

	void ask_nothing()
	{
		asking_ = false;
		notice_.clear();
	}

	video &video_;
	std::string name_;                   // for the title
	std::string source_;                 // the data file, or ""
	std::vector<std::string> comments_;  // the data file's, for the files saved
	ifs_store store_;                    // what set_now() lends out
	std::array<ifs_colour, 16> colours_{};
	double density_ = 1;
	int16_t imm_ = 0;
	edit_state now_, saved_, first_, before_drag_;
	edit_history history_;
	plane_area home_{}, wanted_{};
	view view_{{0, 1, 0, 1}, 0, 0};
	double reach_ = 1;

	bool editing_ = false;
	bool pointer_ = false;
	int pointer_x_ = 0, pointer_y_ = 0;
	enum class drag_kind { none, pan, box, move, corner } drag_ = drag_kind::none;
	int press_x_ = 0, press_y_ = 0;
	view press_view_{{0, 1, 0, 1}, 2, 2};
	int corner_ = -1;
	bool swing_ = false, dragged_ = false;
	std::vector<int> under_;         // the maps under the last press, smallest first
	bool again_ = false;             // the last press was where the click before it was
	bool clicked_ = false;           // the last press was a click on the maps,
	int click_x_ = 0, click_y_ = 0;  // here

	bool asking_ = false, done_ = false, closed_ = false;
	std::string notice_, title_;
	bool repaint_ = true, redraw_ = true;

	std::unique_ptr<window> win_;
	std::unique_ptr<painter> painter_;
	uint64_t posted_ = 0;  // the number of the newest job
	painted shown_;
	std::vector<uint32_t> canvas_;
};

}  // namespace

explore_end explore(video &v, const ifs_set &set, const explore_source &from)
{
	session s(v, set, from);
	return s.run();
}

void explore_file(video &v, const std::string &path, int trace)
{
	ifs_store store;
	explore_source from;
	from.path = path;
	std::FILE *data = open_for_reading(path.c_str());
	if (!data)
		error("Can't open input file '%s'", path.c_str());
	// A data file, or a picture that carries one.
	read_data_file(data, path, store.set, trace, nullptr, &from.comments);
	const size_t slash = path.find_last_of('/');
	from.name = slash == std::string::npos ? path : path.substr(slash + 1);
	explore(v, store.set, from);
}

}  // namespace fern
