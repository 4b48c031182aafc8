/*
 * Carries drawing calls given in virtual frame coordinates to the graph file and to the pixels of
 * the frame buffer. Picture remembers the pen and character size, drops calls that would change or
 * draw nothing, and hands the rest to its sinks. ScreenSink maps rows and columns through two axis
 * transforms, which are rebuilt whenever the window changes. Text is broken into strokes that come
 * back through the sink's own line(), so it follows the window like other lines. A picture starts
 * with begin(), because the window transforms need the frame extents stored there.
 */
#include "korex/graph/picture.h"

#include <cmath>
#include <cstdlib>

#include "graphcore/graph_records.h"
#include "graphcore/stroke_font.h"

namespace korex {

// --- stroke text -------------------------------------------------------------

int korex_text_spacing(int frame_extent, int size, bool vertical) {
  // The ratio is how many characters fit along the frame, and a size of zero or less takes the
  // upper limit instead of dividing by zero. For example, 6937 / 96 gives 72, then 200 - 4331 / 72
  // = 140, and horizontally 140 * 72 / 100 = 100. All divisions truncate.
  int b = size > 0 ? frame_extent / size : 1600;
  int e = b >= 1600 ? 194 : b <= 30 ? 55 : 200 - 4331 / b;
  return vertical ? e * 90 / 100 : e * 72 / 100;
}

namespace {

struct TextGeometry {
  bool vertical;
  int along, across, extra;
};

TextGeometry geometry(int direction, int frame_rows, int frame_cols, int height, int width) {
  // Any direction other than 0 is vertical. The text then advances by the character height and
  // takes its spacing from the frame's rows, otherwise by the width and from the columns.
  TextGeometry g;
  g.vertical = direction != 0;
  g.along = g.vertical ? height : width;
  g.across = g.vertical ? width : height;
  g.extra = g.vertical ? korex_text_spacing(frame_rows, height, true) : korex_text_spacing(frame_cols, width, false);
  return g;
}

int glyph_units(int code, const TextGeometry& g) {
  int width = graphcore::glyph_data(code).width;
  // Font codes above 126 get no extra spacing, so such glyphs can join; codes outside the font
  // still get it.
  bool in_font = code >= graphcore::kStrokeFontFirst && code <= graphcore::kStrokeFontLast;
  return width + (in_font && code > 126 ? 0 : g.extra);
}

}  // namespace

int korex_text_width(std::string_view s, bool vertical, int frame_rows, int frame_cols, int height, int width) {
  TextGeometry g = geometry(vertical ? 1 : 0, frame_rows, frame_cols, height, width);
  // The sum stays in cell units and is scaled once at the end, whereas korex_text_strokes
  // truncates each advance, so a drawn string can come out slightly shorter than this width.
  int64_t units = 0;
  for (char ch : s) units += glyph_units(static_cast<unsigned char>(ch), g);
  return int(units * g.along / graphcore::kCellUnits);
}

void korex_text_strokes(std::string_view s, int r, int c, int direction, int alignment, int frame_rows,
                        int frame_cols, int height, int width,
                        const std::function<bool(int, int, int, int)>& stroke) {
  TextGeometry g = geometry(direction, frame_rows, frame_cols, height, width);
  // Alignment -1 starts the text at the given point, 0 centres it there and other values end it
  // there. Vertical text runs up the frame, so its start moves down to larger rows; a centred
  // length of 300 moves it by 150.
  if (alignment != -1) {
    int total = korex_text_width(s, g.vertical, frame_rows, frame_cols, height, width);
    int shift = alignment == 0 ? total / 2 : total;
    if (g.vertical) r += shift;
    else c -= shift;
  }
  // Subtracting the scaled baseline puts the font's baseline, not the edge of the cell, on the
  // given row, or on the given column for vertical text.
  int base = graphcore::kBaseLine * g.across / graphcore::kCellUnits;
  for (char ch : s) {
    int code = static_cast<unsigned char>(ch);
    graphcore::GlyphData glyph = graphcore::glyph_data(code);
    bool down = false;
    int pr = 0, pc = 0;
    for (int i = 0; i < glyph.pair_count; ++i) {
      int x = glyph.pairs[2 * i], y = glyph.pairs[2 * i + 1];
      // A pen-up pair is no point: it only makes the next point start a new stroke.
      if (x == graphcore::kPenUpMark && y == graphcore::kPenUpMark) {
        down = false;
        continue;
      }
      int qr, qc;
      if (g.vertical) {
        // Vertical text is turned a quarter: the glyph's x runs up the rows and its y runs right
        // along the columns.
        qr = r - x * height / graphcore::kCellUnits;
        qc = c + y * width / graphcore::kCellUnits - base;
      } else {
        qc = c + x * width / graphcore::kCellUnits;
        qr = r + y * height / graphcore::kCellUnits - base;
      }
      // A callback that returns true abandons the rest of the string, not just this glyph.
      if (down && stroke(pr, pc, qr, qc)) return;
      pr = qr, pc = qc, down = true;
    }
    int advance = glyph_units(code, g) * g.along / graphcore::kCellUnits;
    if (g.vertical) r -= advance;
    else c += advance;
  }
}

// --- the file sink -----------------------------------------------------------

void GraphFileSink::begin(int rows, int columns) { writer = graphcore::GraphWriter(rows, columns); }

// --- the screen sink ---------------------------------------------------------

void ScreenSink::begin(int rows, int columns) {
  frame_rows_ = rows;
  frame_cols_ = columns;
  dots_only_ = false;
  // Picture::begin computes the same two sizes and Picture::text_size drops calls that match them,
  // so both places must agree or this sink would keep a different size.
  char_h_ = rows * 200 / 5000;
  char_w_ = columns * 96 / 6937;
  // Reads the frame extents, so they must be stored first.
  set_window(0, 0, rows, columns);
}

void ScreenSink::set_window(int r1, int c1, int r2, int c2) {
  rows_ = make_axis_transform(frame_rows_, r1, r2, fb_.height - 1);
  cols_ = make_axis_transform(frame_cols_, c1, c2, fb_.width - 1);
}

void ScreenSink::pen(int pen) {
  // Entries 1 to 9 of the pen table are used; a pen outside that range takes the colour of pen 1.
  colour_ = uint8_t(adapter_colour(fb_.adapter, pen >= 1 && pen <= 9 ? pen_colours_[pen] : pen_colours_[1]));
}

void ScreenSink::line(int r1, int c1, int r2, int c2, int step) {
  // The frame buffer takes x before y, hence columns come before rows.
  fb_.line(cols_.map(c1), rows_.map(r1), cols_.map(c2), rows_.map(r2), colour_, step);
}

void ScreenSink::pixel_symbol(int x, int y, int shape, int sx, int sy) {
  if (dots_only_ || shape == graphcore::kSymbolDot) {
    fb_.set(x, y, colour_);
    return;
  }
  // The sizes are half extents in pixels; at least 1 keeps a small symbol from shrinking to a
  // point.
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  switch (shape) {
    case graphcore::kSymbolLargeCircle:
    case graphcore::kSymbolSmallCircle: {
      // The outline's offsets, computed once per size.
      if (sx != circle_sx_ || sy != circle_sy_) {
        // One size is cached, since a graph tends to repeat it for many points; the initial -1
        // never matches a size here.
        circle_sx_ = sx, circle_sy_ = sy;
        circle_.clear();
        // Enough steps that neighbouring points lie less than a pixel apart along each axis: a
        // half size of 4 gives 40 steps of about 0.63 pixel. Repeats that rounding produces in a
        // row are skipped.
        int n = 8 * (sx > sy ? sx : sy) + 8;
        for (int k = 0; k < n; ++k) {
          double a = 6.283185307179586 * k / n;
          std::pair<int, int> d{int(std::lround(sx * std::cos(a))), int(std::lround(sy * std::sin(a)))};
          if (circle_.empty() || circle_.back() != d) circle_.push_back(d);
        }
      }
      for (auto [dx, dy] : circle_) fb_.set(x + dx, y + dy, colour_);
      break;
    }
    case graphcore::kSymbolSquare:
      fb_.line(x - sx, y - sy, x + sx, y - sy, colour_, 1);
      fb_.line(x + sx, y - sy, x + sx, y + sy, colour_, 1);
      fb_.line(x + sx, y + sy, x - sx, y + sy, colour_, 1);
      fb_.line(x - sx, y + sy, x - sx, y - sy, colour_, 1);
      break;
    case graphcore::kSymbolTriangle:
      fb_.line(x, y - sy, x - sx, y + sy, colour_, 1);
      fb_.line(x, y - sy, x + sx, y + sy, colour_, 1);
      fb_.line(x - sx, y + sy, x + sx, y + sy, colour_, 1);
      break;
    case graphcore::kSymbolDiamond:
      fb_.line(x - sx, y, x, y - sy, colour_, 1);
      fb_.line(x, y - sy, x + sx, y, colour_, 1);
      fb_.line(x + sx, y, x, y + sy, colour_, 1);
      fb_.line(x, y + sy, x - sx, y, colour_, 1);
      break;
    case graphcore::kSymbolPlus:
      fb_.line(x - sx, y, x + sx, y, colour_, 1);
      fb_.line(x, y - sy, x, y + sy, colour_, 1);
      break;
    default: break;  // numbers 7 and above draw nothing
  }
}

void ScreenSink::symbol(int r, int c, int shape) {
  // Large symbols a 200th of the screen width across the half, small ones a
  // 300th; rows follow the pixel aspect of the adapter.
  bool large = shape >= 1 && shape <= 3;
  // On a 640 by 200 frame at 100 percent a large symbol gets 3.2 by 1.39, truncated to 3 by 1.
  double sx = double(fb_.width) / (large ? 200 : 300) * symbol_percent / 100;
  double sy = sx * fb_.height * 32000.0 / (double(fb_.width) * 23063.0);
  pixel_symbol(cols_.map(c), rows_.map(r), shape, int(sx), int(sy));
}

void ScreenSink::sized_symbol(int r, int c, int size, int shape) {
  // The size is in frame units and goes through the transform, so these symbols shrink with the
  // window, unlike those of symbol().
  int x = cols_.map(c), y = rows_.map(r);
  pixel_symbol(x, y, shape, std::abs(cols_.map(c + size) - x), std::abs(rows_.map(r + size) - y));
}

void ScreenSink::text(std::string_view s, int r, int c, int direction, int alignment) {
  korex_text_strokes(s, r, c, direction, alignment, frame_rows_, frame_cols_, char_h_, char_w_,
                     [&](int r1, int c1, int r2, int c2) {
                       line(r1, c1, r2, c2, 1);
                       // Polled after each stroke, so a break can stop the text in the middle of a
                       // character.
                       return interrupted && interrupted();
                     });
}

void ScreenSink::window(int r1, int c1, int r2, int c2, int dots_only, int border) {
  // The new transform must be in place before the border is drawn: the corners of the whole frame
  // then map to the corners of the window.
  set_window(r1, c1, r2, c2);
  dots_only_ = dots_only != 0;
  if (border != 0) {
    pen(2);
    int x1 = cols_.map(0), y1 = rows_.map(0), x2 = cols_.map(frame_cols_), y2 = rows_.map(frame_rows_);
    fb_.line(x1, y1, x2, y1, colour_, 1);
    fb_.line(x2, y1, x2, y2, colour_, 1);
    fb_.line(x2, y2, x1, y2, colour_, 1);
    fb_.line(x1, y2, x1, y1, colour_, 1);
  }
  // Picture::window sets its own pen to 1 without a call to the sinks and relies on this.
  pen(1);
}

namespace {
// Dot patterns of the shade levels, lightest first; 4 and above use level 2.
bool shaded(int x, int y, int shade) {
  if (shade >= 4 || shade < 0) shade = 2;
  // Levels 0 to 3 set one pixel in 8, in 4, in 2, and all of them. The pattern depends on screen
  // position, so neighbouring areas of one level line up.
  switch (shade) {
    case 0: return y % 2 == 0 && (x + y) % 4 == 0;
    case 1: return y % 2 == 0 && (x + y) % 2 == 0;
    case 2: return (x + y) % 2 == 0;
    default: return true;
  }
}
}  // namespace

void ScreenSink::fill_box(int x1, int y1, int x2, int y2, int shade) {
  // The loops below and the clipping need the corners in ascending order.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Only the shading is clipped to the frame; the outline keeps the real corners.
  int xa = x1 < 0 ? 0 : x1, xb = x2 >= fb_.width ? fb_.width - 1 : x2;
  int ya = y1 < 0 ? 0 : y1, yb = y2 >= fb_.height ? fb_.height - 1 : y2;
  for (int y = ya; y <= yb; ++y)
    for (int x = xa; x <= xb; ++x)
      if (shaded(x, y, shade)) fb_.set(x, y, colour_);
  fb_.line(x1, y1, x2, y1, colour_, 1);
  fb_.line(x2, y1, x2, y2, colour_, 1);
  fb_.line(x2, y2, x1, y2, colour_, 1);
  fb_.line(x1, y2, x1, y1, colour_, 1);
}

void ScreenSink::shaded_box(int r1, int c1, int r2, int c2, int shade) {
  fill_box(cols_.map(c1), rows_.map(r1), cols_.map(c2), rows_.map(r2), shade);
}

void ScreenSink::pie_slice(int r, int c, int radius, int a1, int a2, int shade) {
  int x0 = cols_.map(c), y0 = rows_.map(r);
  int rx = std::abs(cols_.map(c + radius) - x0), ry = std::abs(rows_.map(r + radius) - y0);
  // Both radii are divisors below.
  if (rx == 0 || ry == 0) return;
  auto turn = [](int a) {
    // The remainder of a negative angle is negative, so a full turn is added to bring it into
    // range.
    int t = a % graphcore::kFullTurn;
    return t < 0 ? t + graphcore::kFullTurn : t;
  };
  int start = turn(a1), end = turn(a2);
  auto inside = [&](double angle) {
    int a = int(angle / 6.283185307179586 * graphcore::kFullTurn);
    // A slice whose start lies after its end passes through the top: 300 to 100 takes in 350 and
    // 50 but not 200.
    if (start <= end) return a >= start && a <= end;
    return a >= start || a <= end;
  };
  for (int dy = -ry; dy <= ry; ++dy)
    for (int dx = -rx; dx <= rx; ++dx) {
      // Dividing by each radius turns the ellipse into a unit circle, which makes the rim test
      // simple.
      double u = double(dx) / rx, v = double(dy) / ry;
      if (u * u + v * v > 1.0) continue;
      double angle = std::atan2(double(dx), double(-dy));
      if (angle < 0) angle += 6.283185307179586;
      if (inside(angle) && shaded(x0 + dx, y0 + dy, shade)) fb_.set(x0 + dx, y0 + dy, colour_);
    }
  for (int a : {start, end}) {
    double t = 6.283185307179586 * a / graphcore::kFullTurn;
    fb_.line(x0, y0, x0 + int(std::lround(rx * std::sin(t))), y0 - int(std::lround(ry * std::cos(t))), colour_, 1);
  }
}

DrawingSink*& drawing_observer() {
  // One pointer serves the whole program; returning a reference lets a caller install an observer
  // by assignment.
  static DrawingSink* observer = nullptr;
  return observer;
}

// --- the picture ---------------------------------------------------------------

void Picture::begin(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  pen_ = 1;
  char_h_ = rows * 200 / 5000;
  char_w_ = columns * 96 / 6937;
  both([&](DrawingSink& s) {
    s.begin(rows, columns);
    // Sent directly, because set_pen(1) would find the pen unchanged and send nothing.
    s.pen(1);
  });
}

void Picture::end() {
  both([](DrawingSink& s) { s.end(); });
}

void Picture::set_pen(int pen) {
  // Skipping repeats keeps needless pen records out of the file, but relies on pen_ matching the
  // pen the sinks hold.
  if (pen == pen_) return;
  pen_ = pen;
  both([&](DrawingSink& s) { s.pen(pen); });
}

void Picture::line(int r1, int c1, int r2, int c2, int step) {
  if (pen_ == 0) return;
  both([&](DrawingSink& s) { s.line(r1, c1, r2, c2, step); });
}

void Picture::symbol(int r, int c, int shape) {
  if (pen_ == 0) return;
  both([&](DrawingSink& s) { s.symbol(r, c, shape); });
}

void Picture::sized_symbol(int r, int c, int size, int shape) {
  if (pen_ == 0 || size <= 0) return;
  both([&](DrawingSink& s) { s.sized_symbol(r, c, size, shape); });
}

bool Picture::text(std::string_view s, int r, int c, int direction, int alignment) {
  if (pen_ != 0) both([&](DrawingSink& k) { k.text(s, r, c, direction, alignment); });
  // The break is polled even when pen 0 suppresses the text.
  return interrupted && interrupted();
}

void Picture::text_size(int height, int width) {
  if (height == char_h_ && width == char_w_) return;
  char_h_ = height;
  char_w_ = width;
  both([&](DrawingSink& s) { s.text_size(height, width); });
}

void Picture::window(int r1, int c1, int r2, int c2, int dots_only, int border) {
  both([&](DrawingSink& s) { s.window(r1, c1, r2, c2, dots_only, border); });
  // Without this, asking again for the pen used before the window would look like no change and be
  // dropped.
  pen_ = 1;
}

void Picture::shaded_box(int r1, int c1, int r2, int c2, int shade) {
  both([&](DrawingSink& s) { s.shaded_box(r1, c1, r2, c2, shade); });
}

void Picture::pie_slice(int r, int c, int radius, int angle1, int angle2, int shade) {
  both([&](DrawingSink& s) { s.pie_slice(r, c, radius, angle1, angle2, shade); });
}

}  // namespace korex
