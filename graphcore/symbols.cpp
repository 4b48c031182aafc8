#include "graphcore/symbols.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "graphcore/graph_records.h"
#include "graphcore/rounding.h"

namespace graphcore {

namespace {

std::uint8_t as_byte(std::int32_t v) {
  if (v < 0) return 0;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

void dot_symbol(DotCanvas& canvas, int r, int c, int s) {
  if (s >= 5) {
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) canvas.pen_dot(r + dr, c + dc);
    }
    return;
  }
  canvas.pen_dot(r, c);
  if (s == 2) canvas.pen_dot(r, c + 1);
  if (s == 3) canvas.pen_dot(r + 1, c);
  if (s == 4) {
    canvas.pen_dot(r, c + 1);
    canvas.pen_dot(r + 1, c);
    canvas.pen_dot(r + 1, c + 1);
  }
}

void rectangle(DotCanvas& canvas, int r1, int c1, int r2, int c2) {
  canvas.line(r1, c1, r1, c2);
  canvas.line(r1, c2, r2, c2);
  canvas.line(r2, c2, r2, c1);
  canvas.line(r2, c1, r1, c1);
}

// The circle's dots for i in [-s, 0]: four at columns c +- i, four at rows
// r -+ v(i). Where the canvas tells its live area, only the i whose columns
// or rows fall in it are visited (the dots of the others change nothing),
// so the cost follows what is drawn, not the radius.
void round_circle(DotCanvas& canvas, int r, int c, int s, double a) {
  auto v = [a](double x) { return round_away(x * a); };
  double s2 = static_cast<double>(s) * s;
  auto dots = [&](int i) {
    int o = static_cast<int>(std::sqrt(s2 - static_cast<double>(i) * i) + 0.5);
    int t = v(o), u = v(i);
    canvas.pen_dot(r - t, c + i);
    canvas.pen_dot(r - t, c - i);
    canvas.pen_dot(r + t, c + i);
    canvas.pen_dot(r + t, c - i);
    canvas.pen_dot(r - u, c + o);
    canvas.pen_dot(r - u, c - o);
    canvas.pen_dot(r + u, c + o);
    canvas.pen_dot(r + u, c - o);
  };
  int row_lo, row_hi, col_lo, col_hi;
  if (!canvas.live_area(&row_lo, &row_hi, &col_lo, &col_hi)) {
    for (int i = -s; i <= 0; ++i) dots(i);
    return;
  }
  // The extreme dots: (r, c -+ s) and (r -+ v(s), c); all others lie inside.
  const int64_t reach = v(s);
  canvas.note_extent(int(std::max<int64_t>(INT32_MIN, r - reach)), int(std::min<int64_t>(INT32_MAX, r + reach)),
                     int(std::max<int64_t>(INT32_MIN, int64_t{c} - s)),
                     int(std::min<int64_t>(INT32_MAX, int64_t{c} + s)));
  // Intervals of i (within [-s, 0]) whose dots may change the live area.
  struct Span {
    int64_t lo, hi;
  };
  Span spans[4];
  int count = 0;
  auto add = [&](int64_t lo, int64_t hi) {
    lo = std::max<int64_t>(lo, -s);
    hi = std::min<int64_t>(hi, 0);
    if (lo <= hi) spans[count++] = Span{lo, hi};
  };
  add(int64_t{col_lo} - c, int64_t{col_hi} - c);  // columns c + i
  add(int64_t{c} - col_hi, int64_t{c} - col_lo);  // columns c - i
  // Rows r - v(i) and r + v(i): v(i) is non-decreasing in i, so the i with
  // v(i) in [lo, hi] form an interval, found by bisection.
  auto first_at_least = [&](int64_t want) {  // smallest i in [-s, 1) with v(i) >= want
    int64_t lo = -s, hi = 1;
    while (lo < hi) {
      int64_t mid = lo + (hi - lo) / 2;
      if (v(double(mid)) >= want) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  auto rows_between = [&](int64_t lo, int64_t hi) { add(first_at_least(lo), first_at_least(hi + 1) - 1); };
  rows_between(int64_t{r} - row_hi, int64_t{r} - row_lo);  // rows r - v(i)
  rows_between(int64_t{row_lo} - r, int64_t{row_hi} - r);  // rows r + v(i)
  for (int k = 1; k < count; ++k)  // by their first i
    for (int j = k; j > 0 && spans[j].lo < spans[j - 1].lo; --j) std::swap(spans[j], spans[j - 1]);
  int64_t next = -int64_t{s};  // the first i not yet drawn
  for (int k = 0; k < count; ++k) {
    for (int64_t i = std::max(spans[k].lo, next); i <= spans[k].hi; ++i) dots(int(i));
    next = std::max(next, spans[k].hi + 1);
  }
}

void octagon(DotCanvas& canvas, int r, int c, int s, double a) {
  auto v = [a](double x) { return round_away(x * a); };
  int f, h, e, g, l;
  if (s > 0) {
    f = h = v(s);
    e = (s + 1) / 2;
    g = l = s;
  } else {
    h = v(1);
    f = v(2);
    e = 1;
    g = 2;
    l = 1;
  }
  int m = v(e);
  if (m == 0) m = 1;
  if (e == 0) e = 1;
  canvas.line(r - f, c + e - l, r - f, c + g - e);
  canvas.line(r + h, c + e - l, r + h, c + g - e);
  canvas.line(r + m - f, c - l, r + h - m, c - l);
  canvas.line(r + m - f, c + g, r + h - m, c + g);
  if (e >= 2 && m >= 2) {
    canvas.line(r - f, c + e - l, r + m - f, c - l);
    canvas.line(r + h - m, c - l, r + h, c + e - l);
    canvas.line(r + h, c + g - e, r + h - m, c + g);
    canvas.line(r + m - f, c + g, r - f, c + g - e);
  } else if (e >= 2 || m >= 2) {
    canvas.pen_dot(r - f + 1, c - l + 1);
    canvas.pen_dot(r - f + 1, c + g - 1);
    canvas.pen_dot(r + h - 1, c - l + 1);
    canvas.pen_dot(r + h - 1, c + g - 1);
  }
}

}  // namespace

void build_symbol_sizes(const std::uint8_t tenths[7], int image_width, int resize_percent,
                        int column_percent, std::uint8_t sizes[7]) {
  if (resize_percent == 0) resize_percent = 100;
  if (column_percent == 0) column_percent = 100;
  for (int k = 0; k < kSymbolKinds; ++k) {
    int value = tenths[k] == 0 ? 10 : tenths[k];
    std::int32_t size;
    if (k == kSymbolDot) {
      size = value / 20 + 1;
    } else if (k <= kSymbolTriangle) {
      size = rs(image_width, value, 2400) + 1;
    } else {
      size = rs(image_width, value, 3600) + 1;
    }
    std::uint8_t entry = as_byte(size);
    if (resize_percent != 100) entry = as_byte(rs(entry, resize_percent, 100));
    if (column_percent != 100) entry = as_byte(rs(entry, column_percent, 100));
    sizes[k] = entry;
  }
}

void draw_symbol(DotCanvas& canvas, int r, int c, int number, int s, double a, int recalc) {
  auto v = [a](double x) { return round_away(x * a); };
  switch (number) {
    case kSymbolDot:
      dot_symbol(canvas, r, c, s);
      break;
    case kSymbolSquare:
      rectangle(canvas, r + v(s), c - s, r - v(s), c + s);
      break;
    case kSymbolTriangle:
      canvas.line(r - v(s), c, r + v(s) - 1, c - s);
      canvas.line(r - v(s), c, r + v(s) - 1, c + s);
      canvas.line(r + v(s), c - s, r + v(s), c + s);
      break;
    case kSymbolDiamond:
      canvas.line(r, c - s, r - v(s), c);
      canvas.line(r - v(s), c, r, c + s);
      canvas.line(r, c + s, r + v(s), c);
      canvas.line(r + v(s), c, r, c - s);
      break;
    case kSymbolPlus:
      canvas.line(r + v(s), c, r - v(s), c);
      canvas.line(r, c - s, r, c + s);
      break;
    case kSymbolLargeCircle:
    case kSymbolSmallCircle:
      if (s >= recalc) {
        round_circle(canvas, r, c, s, a);
      } else {
        octagon(canvas, r, c, s, a);
      }
      break;
    default:
      break;
  }
}

}  // namespace graphcore
