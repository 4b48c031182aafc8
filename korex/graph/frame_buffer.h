// The emulated adapter's screen: one colour index per pixel, the screen
// transform from virtual coordinates and the pixel-level drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "korex/graph/adapters.h"

namespace korex {

struct FrameBuffer {
  Adapter adapter;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row, colour indexes

  void reset(const Adapter& a);
  bool empty() const { return width == 0; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void set(int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
  }
  // A line between two pixels. Horizontal and vertical lines are spans;
  // others step along the longer axis with the other coordinate in 15-bit
  // fixed point. With step k > 1 only every k-th pixel is set, except on
  // screens of more than 225 rows, where every line is solid.
  void line(int x1, int y1, int x2, int y2, uint8_t colour, int step);
};

// One axis of the screen transform: a virtual coordinate v maps to the
// pixel (v * scale + offset) >> 15.
struct AxisTransform {
  int32_t scale = 0;
  int32_t offset = 0;
  int map(int v) const { return int((int64_t(v) * scale + offset) >> 15); }
};
// For frame extent E, the window [lo, hi] of the frame and P the largest
// pixel index: s = P / E, scale = round((hi - lo) / E * s * 32768),
// offset = round(lo * s * 32768) + 16384.
AxisTransform make_axis_transform(int extent, int lo, int hi, int largest_pixel);

}  // namespace korex
