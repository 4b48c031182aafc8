/*
 * Turns graph records given in frame units into page dots on a raster. set_image() picks the area,
 * set_frame() derives the mapping from it and window() narrows that mapping, so they must run in
 * this order before any drawing. Drawing methods choose a physical pen through select_pen(), map
 * their points with page_row() and page_col() and leave strips and clipping to the raster. The pen
 * and its width are held by reference, outside the renderer.
 */
#include "rastik/page_renderer.h"

#include <algorithm>
#include <cmath>

#include "graphcore/break_state.h"
#include "graphcore/stroke_font.h"
#include "graphcore/symbols.h"
#include "rastik/scaling.h"

namespace rastik {

// Records inside a window still use the full frame range, so the scale squeezes that range into
// the window's share of the image. Both window ends count: rows 0..49 of a 100-unit frame on a
// 500-row image give 50 / 100 * 500 / 100 = 2.5 dots per unit, and frame row 100 lands 250 dots
// down.
void PageRenderer::map(int r1, int c1, int r2, int c2) {
  // A frame of no extent is taken as one unit, so nothing divides by zero.
  const double R = frame_rows_ == 0 ? 1 : frame_rows_;
  const double C = frame_cols_ == 0 ? 1 : frame_cols_;
  row_scale_ = (double(r2) - r1 + 1) / R * image_.rows / R;
  row_offset_ = r1 * double(image_.rows) / R;
  col_scale_ = (double(c2) - c1 + 1) / C * image_.cols / C;
  col_offset_ = c1 * double(image_.cols) / C;
}

int32_t PageRenderer::page_row(double v) const {
  // Summed in 64 bits and clamped last, so a far point plus the image offset cannot wrap round
  // onto the page.
  return clamp_dots(int64_t{to_dots(v * row_scale_ + row_offset_ + 0.5)} + image_.row_offset);
}

int32_t PageRenderer::page_col(double w) const {
  return clamp_dots(int64_t{to_dots(w * col_scale_ + col_offset_ + 0.5)} + image_.col_offset);
}

bool PageRenderer::select_pen(int logical) {
  int physical = 0;
  // Logical pens past the end of the map use its last entry: with a map of {1, 3}, logical 5 gives
  // physical 3. An empty map gives pen 0.
  if (logical > 0 && !penmap_.empty()) {
    size_t k = std::min(size_t(logical), penmap_.size());
    physical = penmap_[k - 1];
  }
  // The width is looked up only when the physical pen changes, so the same pen keeps its width on
  // a later image even if that image has another pensize.
  if (physical != pens_.physical) {
    pens_.physical = physical;
    std::span<const uint8_t> widths = value_bytes(image_.pensize);
    if (physical == 0)
      pens_.width = 1;
    else
      pens_.width = size_t(physical) <= widths.size() ? widths[size_t(physical) - 1] : 1;
  }
  raster_.set_pen_width(pens_.width);
  return physical != 0;
}

void PageRenderer::default_char_size() {
  char_ = graphcore::default_character_size(frame_rows_, frame_cols_);
}

void PageRenderer::set_frame(int rows, int columns) {
  frame_rows_ = rows;
  frame_cols_ = columns;
  map(0, 0, rows, columns);
  logical_pen_ = 1;
  dots_only_ = false;
  default_char_size();
}

void PageRenderer::window(int r1, int c1, int r2, int c2, int dots_only, int border) {
  map(r1, c1, r2, c2);
  dots_only_ = dots_only != 0;
  default_char_size();
  // With the new mapping in place, the full frame falls on the window's own edges.
  if (border != 0) {
    select_pen(2);
    raster_.rectangle(page_row(0), page_col(0), page_row(frame_rows_), page_col(frame_cols_));
  }
  logical_pen_ = 1;
}

void PageRenderer::draw_symbol(int32_t r, int32_t c, int number, int32_t s) {
  // Symbols beyond any page are only clipped; within reach, the sizes and
  // the aspect are kept to what the symbol code can add up without
  // overflowing (no page is near these limits, so nothing visible changes).
  constexpr int32_t kReach = 1 << 20, kLargestSize = 1 << 16;
  const int64_t rows = raster_.page().geo.page_rows, cols = raster_.page().geo.page_cols;
  if (r < -kReach - kLargestSize || r > rows + kReach || c < -kReach - kLargestSize ||
      c > cols + kReach) {
    raster_.page().clipped = true;
    return;
  }
  if (s > kLargestSize) {
    s = kLargestSize;
    raster_.page().clipped = true;
  }
  if (s < -kLargestSize) s = -kLargestSize;
  double aspect = std::clamp(image_.aspect, 1.0 / 256, 256.0);
  struct Canvas : graphcore::DotCanvas {
    Raster& raster;
    explicit Canvas(Raster& r) : raster(r) {}
    void pen_dot(int row, int column) override { raster.pen_dot(row, column); }
    void line(int r1, int c1, int r2, int c2) override { raster.line(r1, c1, r2, c2); }
    bool live_area(int* row_lo, int* row_hi, int* col_lo, int* col_hi) override {
      raster.live_area(row_lo, row_hi, col_lo, col_hi);
      return true;
    }
    void note_extent(int row_lo, int row_hi, int col_lo, int col_hi) override {
      raster.note_extent(row_lo, row_hi, col_lo, col_hi);
    }
  } canvas(raster_);
  graphcore::draw_symbol(canvas, r, c, number, s, aspect, image_.recalc);
}

void PageRenderer::symbol(int r, int c, int number) {
  if (!select_pen(logical_pen_)) return;
  int32_t pr = page_row(r), pc = page_col(c);
  if (dots_only_) {
    raster_.pen_dot(pr, pc);
    return;
  }
  // Numbers from 6 upwards share the seventh size.
  draw_symbol(pr, pc, number, image_.symbol_sizes[std::min(number, 6)]);
}

void PageRenderer::sized_symbol(int r, int c, int size, int number) {
  if (!select_pen(logical_pen_)) return;
  int32_t pr = page_row(r), pc = page_col(c);
  if (dots_only_) {
    raster_.pen_dot(pr, pc);
    return;
  }
  // The size is in frame rows and follows the window: at 2.5 dots per row, 10 becomes 25 dots.
  draw_symbol(pr, pc, number, to_dots(size * row_scale_));
}

void PageRenderer::line(int r1, int c1, int r2, int c2, int) {
  if (!select_pen(logical_pen_)) return;
  raster_.line(page_row(r1), page_col(c1), page_row(r2), page_col(c2));
}

void PageRenderer::frame_line(double r1, double c1, double r2, double c2) {
  if (!select_pen(logical_pen_)) return;
  raster_.line(page_row(r1), page_col(c1), page_row(r2), page_col(c2));
}

void PageRenderer::text(int r, int c, int direction, int alignment, std::string_view text) {
  if (!select_pen(logical_pen_)) return;
  struct Strokes : graphcore::StrokeSink {
    PageRenderer& renderer;
    explicit Strokes(PageRenderer& p) : renderer(p) {}
    void line(int r1, int c1, int r2, int c2) override { renderer.frame_line(r1, c1, r2, c2); }
  } strokes(*this);
  // Text is laid out in frame units and each stroke is mapped on its own, so letters scale with
  // the window.
  graphcore::TextMetrics metrics{frame_rows_, frame_cols_, char_.height, char_.width};
  graphcore::draw_text(strokes, r, c, direction, alignment, text, metrics);
}

void PageRenderer::text_size(int height, int width) {
  char_ = graphcore::apply_text_size(char_, height, width, logo_ ? 100 : image_.text_percent);
}

void PageRenderer::shaded_box(int r1, int c1, int r2, int c2, int shade) {
  // The result is not used: a box of pen 0 is still drawn, its outline one dot wide.
  select_pen(logical_pen_);
  const bool rotate = raster_.page().geo.rotate;
  raster_.shaded_box(page_row(r1), page_col(c1), page_row(r2), page_col(c2),
                     shade_steps(shade, image_.yskip, image_.xskip, image_.xoffset, rotate,
                                 image_.aspect));
}

void PageRenderer::pie_slice(int r, int c, int radius, int start, int end, int shade) {
  const bool visible = select_pen(logical_pen_);
  const bool rotate = raster_.page().geo.rotate;
  raster_.pie(page_row(r), page_col(c), to_dots(radius * row_scale_), start, end,
              shade_steps(shade, image_.yskip, image_.xskip, image_.xoffset, rotate, image_.aspect),
              image_.aspect, visible);
}

void PageRenderer::pen(int p) { logical_pen_ = p; }

void PageRenderer::draw_logo(int32_t box_rows, int32_t box_cols, Value* pensize) {
  SelectedImage area;
  area.rows = box_rows;
  area.cols = box_cols;
  area.pensize = pensize;
  // set_frame() maps into the image set here and resets the character size, so it must come after
  // set_image() and before text_size(). The logo's image and mapping stay in force afterwards; the
  // next graph needs its own.
  set_image(area);
  logo_ = true;
  set_frame(10000, 10000);
  text_size(200, 160);
  graphcore::TextMetrics metrics{frame_rows_, frame_cols_, char_.height, char_.width};
  const int tw = graphcore::text_width(graphcore::kWordMarkText, false, metrics);
  // Rows above 10000 lie below the box, in the extra rows a page with the logo has: for a box of
  // 2000 rows, 10410 falls near row 2082.
  line(10410, 9901 - tw, 10410, 9900, 0);
  line(10130, 9901 - tw, 10130, 9900, 0);
  text(10350, 9900, 0, graphcore::kAlignEnd, graphcore::kWordMarkText);
  logo_ = false;
}

}  // namespace rastik
