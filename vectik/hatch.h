// Hatching: parallel lines across a polygon, for plotters that cannot fill.
#pragma once

#include <span>
#include <vector>

#include "vectik/plotter.h"

namespace vectik {

struct Segment {
  Point from;
  Point to;
};

// Appends the hatch lines of the polygon (closed implicitly) to out: lines
// at angle turns of a full turn measured from the second coordinate axis
// towards the first, spacing plotter units apart, on a grid anchored at the
// origin so that neighbouring shapes line up. Successive lines run in
// opposite directions. A spacing below 1 is taken as 1. Only lines that can
// cross the rectangle from (0, 0) to limit are produced, which bounds the
// work for shapes far outside the plotter's range.
void hatch_polygon(std::span<const Point> polygon, double angle_turns, int spacing, Point limit,
                   std::vector<Segment>& out);

}  // namespace vectik
