// Drawing primitives on the page bitmap, all in page dots.
//
// Lines are drawn with the current pen width as "pen dots"; shading uses
// plain single dots. Every primitive walks only the part of its figure that
// can reach the page, so coordinates far outside it cost nothing, but a
// figure that reaches outside still sets the clipped note.
#pragma once

#include <cstdint>

#include "rastik/page_bitmap.h"

namespace rastik {

// Shading steps of one shade level, already converted for rotation.
struct ShadeSteps {
  int32_t yskip = 1;
  int32_t xskip = 1;
  int32_t xoffset = 0;
};

// yskip/xskip/xoffset are the image's four-entry lists; aspect is the image
// aspect; with rotation the steps are converted as the page is turned.
ShadeSteps shade_steps(int shade, const uint8_t yskip[4], const uint8_t xskip[4],
                       const uint8_t xoffset[4], bool rotate, double aspect);

class Raster {
 public:
  explicit Raster(PageBitmap& page) : page_(page) {}

  void set_pen_width(int width) { width_ = width; }
  int pen_width() const { return width_; }

  void dot(int32_t r, int32_t c) { page_.set_dot(r, c); }
  void pen_dot(int32_t r, int32_t c);
  // The rows and columns (inclusive) where a pen dot can set a dot of the
  // current strip.
  void live_area(int* row_lo, int* row_hi, int* col_lo, int* col_hi) const;
  // Notes the clipping that pen dots at the corners of this box would note.
  void note_extent(int row_lo, int row_hi, int col_lo, int col_hi);
  void line(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  void rectangle(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  // Outline and dot fill of a box with r1 <= r2, c1 <= c2.
  void shaded_box(int32_t r1, int32_t c1, int32_t r2, int32_t c2, const ShadeSteps& steps);
  // Sector centred at (r, c) of radius `radius`, angles in graph-file units.
  // pen_visible is false when the current physical pen is 0: the end
  // radius is drawn all the same, the fill is not.
  void pie(int32_t r, int32_t c, int32_t radius, int32_t start, int32_t end,
           const ShadeSteps& steps, double aspect, bool pen_visible);

  PageBitmap& page() { return page_; }

 private:
  // Dots (r, c + x) for the x of the grid first, first + step, ... that lie in
  // [lo, hi]; only the ones on the page are visited.
  void dot_run(int64_t r, int32_t c, int64_t first, int64_t step, int64_t lo, int64_t hi);

  PageBitmap& page_;
  int width_ = 1;
};

}  // namespace rastik
