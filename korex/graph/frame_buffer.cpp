/*
 * Sizes the pixel buffer for an adapter, draws lines into it and derives the fixed-point factors
 * from virtual coordinates to pixels. Lines clip through set(), pixel by pixel, so their ends may
 * lie off screen.
 */
#include "korex/graph/frame_buffer.h"

#include <cmath>
#include <cstdlib>

namespace korex {

void FrameBuffer::reset(const Adapter& a) {
  adapter = a;
  width = a.columns;
  height = a.rows;
  pixels.assign(size_t(width) * size_t(height), 0);
}

void FrameBuffer::line(int x1, int y1, int x2, int y2, uint8_t colour, int step) {
  if (step < 1 || height > 225) step = 1;
  if (y1 == y2 || x1 == x2) {
    // A span, stepped from its first end.
    int n = std::abs(x2 - x1) + std::abs(y2 - y1);
    int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    // A horizontal line off screen has no visible pixel; a vertical one may still enter.
    if (y1 < 0 || y1 >= height) { if (dy == 0) return; }
    if (x1 < 0 || x1 >= width) { if (dx == 0) return; }
    for (int i = 0; i <= n; i += step) set(x1 + i * dx, y1 + i * dy, colour);
    return;
  }
  int dx = x2 - x1, dy = y2 - y1;
  if (std::abs(dx) >= std::abs(dy)) {
    int n = std::abs(dx), sx = dx > 0 ? 1 : -1;
    // Adding 16384, half of 1 << 15, makes the shift round to nearest: (0,0) to (4,2) gives rows
    // 0, 1, 1, 2, 2. The axis-aligned case above keeps n nonzero.
    int64_t f = (int64_t(y1) << 15) + 16384, inc = (int64_t(dy) << 15) / n;
    for (int i = 0; i <= n; ++i, f += inc)
      if (i % step == 0) set(x1 + i * sx, int(f >> 15), colour);
  } else {
    int n = std::abs(dy), sy = dy > 0 ? 1 : -1;
    int64_t f = (int64_t(x1) << 15) + 16384, inc = (int64_t(dx) << 15) / n;
    for (int i = 0; i <= n; ++i, f += inc)
      if (i % step == 0) set(int(f >> 15), y1 + i * sy, colour);
  }
}

AxisTransform make_axis_transform(int extent, int lo, int hi, int largest_pixel) {
  AxisTransform t;
  // A zero extent leaves scale and offset 0, mapping everything to pixel 0.
  if (extent == 0) return t;
  double s = double(largest_pixel) / extent;
  t.scale = int32_t(std::lround(double(hi - lo) / extent * s * 32768.0));
  t.offset = int32_t(std::lround(double(lo) * s * 32768.0)) + 16384;
  return t;
}

}  // namespace korex
