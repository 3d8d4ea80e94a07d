// Editing a set by hand: each map shown as the image of the view's frame (a
// parallelogram), moved, turned, scaled and reshaped by its corners; maps
// added and removed; the weights from the maps' areas; and undo without
// limit.  Plain functions on the maps, without a window.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/ifs.h"
#include "fernview/explore_view.h"

namespace fern {

// The map applied to a point.
plane_point apply(const ifs_map &m, plane_point p);

// The corners of the map's image of `frame`, in the order of the frame's
// lower left, lower right, upper right and upper left corners; opposite
// corners are two apart.
std::array<plane_point, 4> frame_image(const ifs_map &m, const plane_area &frame);

// The centre of that image.
plane_point image_centre(const ifs_map &m, const plane_area &frame);

// The map followed by a move of dx, dy.
void move_map(ifs_map &m, double dx, double dy);

// The map followed by a turn of `degrees` (counter-clockwise as the plane's
// y axis points up), or by a scaling by `factor`, about point c.
void turn_map(ifs_map &m, double degrees, plane_point c);
void scale_map(ifs_map &m, double factor, plane_point c);

// Reshapes the map so that its image of `frame` has corner `corner` (0 to
// 3, as frame_image) at `to`, the opposite corner where it was, and its
// sides in the directions they had: the parallelogram is stretched along
// its sides.  False, with the map as it was, when the sides are parallel
// (there is no such stretch).
bool drag_corner(ifs_map &m, const plane_area &frame, int corner, plane_point to);

// The same with the map turned and scaled about the opposite corner instead,
// keeping its shape.  False when the image has no size.
bool swing_corner(ifs_map &m, const plane_area &frame, int corner, plane_point to);

// A copy of the map at half its size, about the centre of its image of
// `frame`.
ifs_map half_copy(const ifs_map &m, const plane_area &frame);

// The weights made the maps' areas, |a d - b c|, each at least a twentieth
// of the largest so that no map starves, as shares of their sum.  Maps
// that all have no area get equal shares.
void weights_from_areas(std::vector<ifs_map> &maps);

// The maps whose images of `frame` hold point p, the smallest image first:
// a small map inside a larger one is picked before it.  Of two the same
// size, the one drawn on top (the later) comes first.
std::vector<int> maps_at(const std::vector<ifs_map> &maps, const plane_area &frame, plane_point p);

// The map after `selected` in `under` (as maps_at gives it), the first
// after the last: repeated presses at one place go round the maps there.
// The first when `selected` is not there; -1 when `under` is empty.
int next_map(const std::vector<int> &under, int selected);

// Maps and the one selected: what an edit changes and undo brings back.
struct edit_state {
	std::vector<ifs_map> maps;
	int selected = 0;

	bool operator==(const edit_state &o) const;
};

// Undo and redo without limit: every edit keeps the state before it.
class edit_history {
public:
	// Keeps `before`, the state an edit is about to change; forgets what
	// could be redone.
	void keep(const edit_state &before);
	// The state before the last edit, in exchange for `now` (kept for
	// redo); false when there is nothing to undo.
	bool undo(edit_state &now);
	bool redo(edit_state &now);

	size_t undos() const { return undo_.size(); }
	size_t redos() const { return redo_.size(); }

private:
	std::vector<edit_state> undo_, redo_;
};

}  // namespace fern
