/*
 * Draws text as line segments from a table of glyph strokes, scaled to the character size. The
 * draw_text function shifts the start point by the width from text_width, then takes each
 * character's points and advance from glyph_points and passes the pen-down segments to the sink.
 * Width and advance both use the same extra spacing, which depends on how large the characters are
 * relative to the frame. Vertical text runs toward smaller rows, so its length is scaled by the
 * height and its depth by the width.
 */
#include "graphcore/stroke_font.h"

#include "graphcore/break_state.h"
#include "graphcore/rounding.h"

namespace graphcore {

namespace {

// Codes outside the font are drawn as its first glyph, which also keeps the table index within
// range.
int glyph_code(int code) {
  return code < kStrokeFontFirst || code > kStrokeFontLast ? kStrokeFontFirst : code;
}

int spacing_for(int code, const TextMetrics& metrics, bool vertical) {
  return glyph_code(code) > 126 ? 0 : extra_spacing(metrics, vertical);
}

int along(const TextMetrics& m, bool vertical) { return vertical ? m.height : m.width; }
int across(const TextMetrics& m, bool vertical) { return vertical ? m.width : m.height; }

}  // namespace

bool StrokeSink::stop_requested() { return cancel_requested(); }

GlyphData glyph_data(int code) {
  int k = glyph_code(code) - kStrokeFontFirst;
  GlyphData glyph;
  // A glyph ends where the next begins, so the index needs one entry after the last glyph. The
  // first value is the width and the rest are x, y pairs: 9 values make 4 pairs.
  int start = kStrokeFontIndex[k], end = kStrokeFontIndex[k + 1];
  glyph.width = kStrokeFontData[start];
  glyph.pairs = kStrokeFontData + start + 1;
  glyph.pair_count = (end - start - 1) / 2;
  return glyph;
}

int extra_spacing(const TextMetrics& metrics, bool vertical) {
  int n;
  // A zero size cannot be divided by; such text is infinitely small, which
  // the widest spacing stands for.
  if (vertical) {
    n = metrics.height == 0 ? 1600 : metrics.frame_rows / metrics.height;
  } else {
    n = metrics.width == 0 ? 1600 : rs(metrics.frame_columns / metrics.width, 72, 100);
  }
  int e;
  if (n >= 1600) {
    e = 194;
  } else if (n <= 30) {
    e = 55;
  } else {
    // Smaller characters get wider spacing. For 32000 columns and width 443, 32000 / 443 is 72,
    // scaled to n = 52; 4331 / 52 is 83, so e is 117, and the horizontal result is 105.
    e = 200 - 4331 / n;
  }
  return vertical ? e : rs(e, 90, 100);
}

int glyph_points(int code, bool vertical, const TextMetrics& metrics, std::vector<GlyphPoint>& points) {
  points.clear();
  GlyphData glyph = glyph_data(code);
  int s_along = along(metrics, vertical), s_across = across(metrics, vertical);
  // Subtracting the scaled base line puts it at offset 0, so the caller's point lies on the base
  // line and not at the top of the cell.
  int base = rs(kBaseLine, s_across, kCellUnits);
  bool pen_down = false;
  for (int i = 0; i < glyph.pair_count; ++i) {
    int x = glyph.pairs[2 * i], y = glyph.pairs[2 * i + 1];
    if (x == kPenUpMark && y == kPenUpMark) {
      // The mark adds no point; it only makes the next real point a move. The first point of a
      // glyph is a move too.
      pen_down = false;
      continue;
    }
    GlyphPoint p;
    if (vertical) {
      p.row = -rs(x, metrics.height, kCellUnits);
      p.column = rs(y, metrics.width, kCellUnits) - base;
    } else {
      p.column = rs(x, metrics.width, kCellUnits);
      p.row = rs(y, metrics.height, kCellUnits) - base;
    }
    p.pen_down = pen_down;
    points.push_back(p);
    pen_down = true;
  }
  return rs(glyph.width + spacing_for(code, metrics, vertical), s_along, kCellUnits);
}

int text_width(std::string_view text, bool vertical, const TextMetrics& metrics) {
  std::int32_t units = 0;
  for (char ch : text) {
    int code = static_cast<unsigned char>(ch);
    // Units are summed first and scaled once, so the rounding does not build up with the length of
    // the text.
    units += glyph_data(code).width + spacing_for(code, metrics, vertical);
  }
  return rs(units, along(metrics, vertical), kCellUnits);
}

void draw_text(StrokeSink& sink, int row, int column, int direction, int alignment,
               std::string_view text, const TextMetrics& metrics) {
  bool vertical = direction != 0;
  if (alignment != -1) {
    int width = text_width(text, vertical, metrics);
    // Centred text moves back by half its width, and every other value except -1 by all of it.
    // Back means a larger row for vertical text and a smaller column for horizontal text.
    int shift = alignment == 0 ? width / 2 : width;
    if (vertical) {
      row += shift;
    } else {
      column -= shift;
    }
  }
  std::vector<GlyphPoint> points;
  points.reserve(64);
  for (char ch : text) {
    // Checked before each character, so a stop leaves whole characters drawn.
    if (sink.stop_requested()) return;
    int advance = glyph_points(static_cast<unsigned char>(ch), vertical, metrics, points);
    for (std::size_t i = 1; i < points.size(); ++i) {
      if (!points[i].pen_down) continue;
      sink.line(row + points[i - 1].row, column + points[i - 1].column, row + points[i].row,
                column + points[i].column);
    }
    if (vertical) {
      row -= advance;
    } else {
      column += advance;
    }
  }
}

CharacterSize default_character_size(int frame_rows, int frame_columns) {
  return CharacterSize{rs(frame_rows, 200, 5000), rs(frame_columns, 96, 6937)};
}

CharacterSize apply_text_size(CharacterSize current, int height, int width, int text_percent) {
  // A request equal to the current size returns it as it is, without applying the percentage
  // again.
  if (height == current.height && width == current.width) return current;
  // The percentage is rounded to tenths and is at least one tenth: 74 gives k = 7, so a height of
  // 923 becomes 646. Here 0 means a tenth, not full size.
  int k = (text_percent + 5) / 10;
  if (k < 1) k = 1;
  return CharacterSize{rs(height, k, 10), rs(width, k, 10)};
}

}  // namespace graphcore
