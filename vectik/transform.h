// Graph-frame coordinates to plotter units. Rows map onto the first plotter
// coordinate (vertical resize, mirror bit 0), columns onto the second
// (horizontal resize, mirror bit 1); the origin offset is added last.
#pragma once

#include <array>

#include "vectik/description.h"
#include "vectik/plotter.h"

namespace vectik {

struct AxisMap {
  double scale = 0;
  double offset = 0;
  double unresized_scale = 0;  // before the resize percentage
  int extent = 0;              // the mapped image extent (after resize)
  bool mirror = false;
  int origin = 0;
  int percent = 100;

  int map(int v) const;
};

struct Transform {
  std::array<int, 2> frame{1, 1};  // R and C
  std::array<AxisMap, 2> axis;

  // Maps the whole frame (lo 0, hi = extent) or a window of it onto the
  // image area. percent: vertical and horizontal resize, 0 meaning 100.
  void set(const Description& d, int rows, int columns, int r1, int c1, int r2, int c2,
           int vertical_percent, int horizontal_percent);
  Point map(int r, int c) const { return {axis[0].map(r), axis[1].map(c)}; }
  // A length along the rows in plotter units (truncating).
  int row_length(int v) const;
};

}  // namespace vectik
