/*
 * Draws lines, boxes and pie sectors as dots in the page bitmap, one strip at a time. The same
 * shape is drawn again for each strip, so the code skips ahead to the part that meets the current
 * strip while keeping every dot where a full walk would put it. Outlines go through pen_dot(),
 * which applies the pen width, and shading through dot_run(), which sets single dots. Parts off
 * the page set the page's clipped note; parts in other strips are skipped without it.
 */
#include "rastik/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "rastik/scaling.h"

namespace rastik {

namespace {

// Reach of a pen dot around its point: no dot of a point further than this
// outside the page can land on it.
constexpr int64_t kPenReach = 3;

// C++ division truncates towards zero, so negative values need their own branch: ceil_div(-7, 3)
// is -2, while floor_div(-7, 3) is -3.
int64_t ceil_div(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int sign(int64_t v) { return (v > 0) - (v < 0); }

}  // namespace

ShadeSteps shade_steps(int shade, const uint8_t yskip[4], const uint8_t xskip[4],
                       const uint8_t xoffset[4], bool rotate, double aspect) {
  // Shades outside 0..3 use entry 2. On a rotated page the steps are rescaled by the aspect: yskip
  // 4 and xskip 6 with aspect 2 become 8 and 3.
  int q = (shade >= 4 || shade < 0) ? 2 : shade;
  ShadeSteps s;
  s.yskip = yskip[q];
  s.xskip = xskip[q];
  s.xoffset = xoffset[q];
  if (rotate) {
    s.yskip = round_away(s.yskip * aspect);
    s.xskip = round_away(s.xskip / aspect);
    s.xoffset = round_away(s.xoffset / aspect);
  }
  // The steps are used as divisors later, so they must be at least 1.
  if (s.yskip <= 0) s.yskip = 1;
  if (s.xskip <= 0) s.xskip = 1;
  // A zero step counts as one; the offset is a distance and may be zero.
  return s;
}

// Widths 2 and 3 are pairs of dots, across and down; the others are squares of side 2 (4, or 0 and
// less), 3 (5 to 7), 4 (8) and 5 (9 and more). footprint() repeats this table and must change with
// it, and kPenReach must cover its largest offset.
void Raster::pen_dot(int32_t r, int32_t c) {
  int w = width_;
  if (w == 1) {
    page_.set_dot(r, c);
  } else if (w == 2) {
    page_.set_dot(r, c);
    page_.set_dot(r, c + 1);
  } else if (w == 3) {
    page_.set_dot(r, c);
    page_.set_dot(r + 1, c);
  } else {
    int lo, hi;
    if (w == 4 || w <= 0) {
      lo = 0, hi = 1;
    } else if (w <= 7) {
      lo = -1, hi = 1;
    } else if (w == 8) {
      lo = -1, hi = 2;
    } else {
      lo = -2, hi = 2;
    }
    for (int i = lo; i <= hi; ++i)
      for (int j = lo; j <= hi; ++j) page_.set_dot(r + i, c + j);
  }
}

namespace {

// The dots a pen dot of this width sets, relative to its centre.
struct Footprint {
  // Offsets from the centre, both ends included.
  int row_lo, row_hi, col_lo, col_hi;
};
Footprint footprint(int w) {
  if (w == 1) return {0, 0, 0, 0};
  if (w == 2) return {0, 0, 0, 1};
  if (w == 3) return {0, 1, 0, 0};
  if (w == 4 || w <= 0) return {0, 1, 0, 1};
  if (w <= 7) return {-1, 1, -1, 1};
  if (w == 8) return {-1, 2, -1, 2};
  return {-2, 2, -2, 2};
}

int clamp_int(int64_t x) { return int(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); }

}  // namespace

void Raster::live_area(int* row_lo, int* row_hi, int* col_lo, int* col_hi) const {
  // The result is the range of pen centres, ends included, that can touch both strip and page.
  // With width 8, which covers -1..2, and live rows 100..163, centres 98..164 qualify: 98 reaches
  // down to 100 and 164 up to 163.
  const Footprint f = footprint(width_);
  const PageBitmap::Span rows = page_.live_rows(), cols = page_.live_cols();
  *row_lo = clamp_int(std::max<int64_t>(rows.lo, 0) - f.row_hi);
  *row_hi = clamp_int(std::min<int64_t>(rows.hi, page_.geo.page_rows) - 1 - f.row_lo);
  *col_lo = clamp_int(std::max<int64_t>(cols.lo, 0) - f.col_hi);
  *col_hi = clamp_int(std::min<int64_t>(cols.hi, page_.geo.page_cols) - 1 - f.col_lo);
}

void Raster::note_extent(int row_lo, int row_hi, int col_lo, int col_hi) {
  const Footprint f = footprint(width_);
  // Only notes clipping, for callers that skip dots outside the live area and so never bring them
  // to set_dot().
  if (int64_t{row_lo} + f.row_lo < 0 || int64_t{row_hi} + f.row_hi >= page_.geo.page_rows ||
      int64_t{col_lo} + f.col_lo < 0 || int64_t{col_hi} + f.col_hi >= page_.geo.page_cols)
    page_.clipped = true;
}

void Raster::line(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  const int64_t rows = page_.geo.page_rows, cols = page_.geo.page_cols;
  if (r1 == r2 || c1 == c2) {
    bool across = r1 == r2;  // a run along a row
    int64_t fixed = across ? r1 : c1;
    int64_t fixed_limit = across ? rows : cols;
    int64_t run_limit = across ? cols : rows;
    int64_t a = across ? std::min(c1, c2) : std::min(r1, r2);
    int64_t b = across ? std::max(c1, c2) : std::max(r1, r2);
    // The margin of kPenReach keeps points just off the page whose pen dot can still touch it;
    // set_dot() sorts out their dots. Cutting the run here bounds the loop by the page, however
    // far away the ends are.
    if (fixed < -kPenReach || fixed >= fixed_limit + kPenReach) {
      page_.clipped = true;
      return;
    }
    if (a < -kPenReach) a = -kPenReach, page_.clipped = true;
    if (b >= run_limit + kPenReach) b = run_limit + kPenReach - 1, page_.clipped = true;
    PageBitmap::Span fixed_live = across ? page_.live_rows() : page_.live_cols();
    PageBitmap::Span run_live = across ? page_.live_cols() : page_.live_rows();
    if (fixed < fixed_live.lo - kPenReach || fixed >= fixed_live.hi + kPenReach) return;
    a = std::max(a, run_live.lo - kPenReach);
    b = std::min(b, run_live.hi + kPenReach - 1);
    for (int64_t v = a; v <= b; ++v) {
      if (across)
        pen_dot(static_cast<int32_t>(fixed), static_cast<int32_t>(v));
      else
        pen_dot(static_cast<int32_t>(v), static_cast<int32_t>(fixed));
    }
    return;
  }
  // Bresenham from the first end to the second, both ends included.
  int64_t dr = int64_t{r2} - r1, dc = int64_t{c2} - c1;
  // Neither difference is zero here, since straight runs have returned; the divisions by two_m
  // below depend on that. Equal differences step along the columns.
  bool rows_major = std::llabs(dr) > std::llabs(dc);
  int64_t major = rows_major ? std::llabs(dr) : std::llabs(dc);
  int64_t minor = rows_major ? std::llabs(dc) : std::llabs(dr);
  int64_t a0 = rows_major ? r1 : c1;  // major-axis start
  int64_t b0 = rows_major ? c1 : r1;
  int64_t sa = (rows_major ? dr : dc) > 0 ? 1 : -1;
  int64_t sb = (rows_major ? dc : dr) > 0 ? 1 : -1;
  // Ends may lie almost 2^32 apart, and products of two such distances do not fit in 64 bits.
  const __int128 two_m = 2 * static_cast<__int128>(minor);
  const __int128 two_major = 2 * static_cast<__int128>(major);

  // The steps k (0..major) whose point lies within [lo, hi] on one axis.
  // After k steps the minor axis has moved floor((2mk + M) / 2M) times.
  auto steps_within = [&](bool major_axis, int64_t lo, int64_t hi, int64_t* k_lo, int64_t* k_hi) {
    // The major axis moves one dot per step, so k is simply the distance from the start: from 10
    // downwards, rows 3..8 are steps 2..7.
    if (major_axis) {
      if (sa > 0) {
        *k_lo = lo - a0, *k_hi = hi - a0;
      } else {
        *k_lo = a0 - hi, *k_hi = a0 - lo;
      }
      return;
    }
    int64_t t_lo = sb > 0 ? lo - b0 : b0 - hi, t_hi = sb > 0 ? hi - b0 : b0 - lo;
    auto ceil128 = [](__int128 a, __int128 b) {  // b > 0
      return a >= 0 ? (a + b - 1) / b : -((-a) / b);
    };
    // Inverts the formula above: the first k with at least t_lo moves, and the last k before move
    // t_hi + 1. With major 10 and minor 4, exactly one move holds for k = 2..3: ceil(10 / 8) = 2
    // and ceil(30 / 8) - 1 = 3.
    __int128 first = ceil128(two_major * t_lo - major, two_m);
    __int128 last = ceil128(two_major * (static_cast<__int128>(t_hi) + 1) - major, two_m) - 1;
    // Capped just outside 0..major, so a range that misses the line stays empty after the cast.
    const __int128 cap = static_cast<__int128>(major) + 1;
    *k_lo = static_cast<int64_t>(first < -1 ? -1 : first > cap ? cap : first);
    *k_hi = static_cast<int64_t>(last < -1 ? -1 : last > cap ? cap : last);
  };
  auto narrow = [&](bool rows_axis, int64_t lo, int64_t hi, int64_t* k_lo, int64_t* k_hi) {
    int64_t a, b;
    steps_within(rows_axis == rows_major, lo, hi, &a, &b);
    *k_lo = std::max(*k_lo, a);
    *k_hi = std::min(*k_hi, b);
  };
  // Points that cannot reach the page are only clipped.
  int64_t k_lo = 0, k_hi = major;
  narrow(true, -kPenReach, rows + kPenReach - 1, &k_lo, &k_hi);
  narrow(false, -kPenReach, cols + kPenReach - 1, &k_lo, &k_hi);
  // Must be tested before the strip narrows the range further, or a line that merely crosses into
  // another strip would count as clipped.
  if (k_lo > 0 || k_hi < major) page_.clipped = true;
  // Points that cannot reach the current strip are left to their own strip.
  PageBitmap::Span live_r = page_.live_rows(), live_c = page_.live_cols();
  narrow(true, live_r.lo - kPenReach, live_r.hi + kPenReach - 1, &k_lo, &k_hi);
  narrow(false, live_c.lo - kPenReach, live_c.hi + kPenReach - 1, &k_lo, &k_hi);
  if (k_lo > k_hi) return;
  // Restores the state the loop would have after k_lo steps, so the line joins without a jump
  // between strips. With major 10, minor 4 and k_lo 3: moved = 34 / 20 = 1 and err = 8 - 10 + 24 -
  // 20 = 2.
  __int128 moved = (two_m * k_lo + major) / two_major;
  __int128 err128 = two_m - major + two_m * k_lo - two_major * moved;
  int64_t err = static_cast<int64_t>(err128);
  int64_t a = a0 + sa * k_lo;
  int64_t b = b0 + sb * static_cast<int64_t>(moved);
  for (int64_t k = k_lo; k <= k_hi; ++k) {
    if (rows_major)
      pen_dot(static_cast<int32_t>(a), static_cast<int32_t>(b));
    else
      pen_dot(static_cast<int32_t>(b), static_cast<int32_t>(a));
    if (err >= 0) {
      b += sb;
      err += 2 * minor - 2 * major;
    } else {
      err += 2 * minor;
    }
    a += sa;
  }
}

void Raster::rectangle(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  line(r1, c1, r1, c2);
  line(r1, c2, r2, c2);
  line(r2, c2, r2, c1);
  line(r2, c1, r1, c1);
}

void Raster::dot_run(int64_t r, int32_t c, int64_t first, int64_t step, int64_t lo,
                     int64_t hi) {
  if (step <= 0) step = 1;
  // Dots sit at c + first + i * step, and trimming moves only by whole steps, so the pattern never
  // shifts. With first -8, step 5 and limits 0..11, x becomes 2 and last 7.
  int64_t x = first;
  if (x < lo) x = first + ceil_div(lo - first, step) * step;
  if (x > hi) return;
  int64_t last = x + (hi - x) / step * step;
  // Tested only once the run is known to hold a dot, so an empty run off the page is not noted as
  // clipped.
  if (r < 0 || r >= page_.geo.page_rows) {
    page_.clipped = true;
    return;
  }
  // Page limits as distances from c, the unit x is counted in.
  int64_t on_lo = -int64_t{c}, on_hi = int64_t{page_.geo.page_cols} - 1 - c;
  if (x < on_lo) {
    page_.clipped = true;
    x += ceil_div(on_lo - x, step) * step;
  }
  if (last > on_hi) {
    page_.clipped = true;
    if (on_hi < x) return;
    last = x + floor_div(on_hi - x, step) * step;
  }
  // Only the dots of the current strip are set; the others wait for theirs.
  PageBitmap::Span live_r = page_.live_rows(), live_c = page_.live_cols();
  if (r < live_r.lo || r >= live_r.hi) return;
  if (x < live_c.lo - c) x += ceil_div(live_c.lo - c - x, step) * step;
  if (last > live_c.hi - 1 - c) {
    if (live_c.hi - 1 - c < x) return;
    last = x + floor_div(live_c.hi - 1 - c - x, step) * step;
  }
  for (; x <= last; x += step)
    page_.set_dot(static_cast<int32_t>(r), static_cast<int32_t>(c + x));
}

void Raster::shaded_box(int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                        const ShadeSteps& steps) {
  rectangle(r1, c1, r2, c2);
  const int64_t ys = steps.yskip > 0 ? steps.yskip : 1;
  const int64_t xs = steps.xskip > 0 ? steps.xskip : 1;
  // Rows r1, r1 + ys, ... up to r2; only those on the page are walked.
  int64_t j_last = (int64_t{r2} - r1) / ys;
  int64_t j_first = 0;
  // j keeps counting from r1 even when rows are skipped, because its parity decides the stagger:
  // r1 = -5 with ys 4 starts at j = 2, row 3, still an even row.
  if (r1 < 0) j_first = ceil_div(-int64_t{r1}, ys), page_.clipped = true;
  int64_t top_row = page_.geo.page_rows - 1;
  if (int64_t{r1} + j_last * ys > top_row) {
    page_.clipped = true;
    j_last = top_row < r1 ? -1 : (top_row - r1) / ys;
  }
  for (int64_t j = j_first; j <= j_last; ++j) {
    int64_t row = r1 + j * ys;
    int64_t first = (j % 2 == 0) ? int64_t{c1} + steps.xoffset + 1 : int64_t{c1} + 1;
    // At least one dot per row, then every xs columns while left of c2.
    int64_t hi = std::max(first, int64_t{c2} - 1);
    dot_run(row, 0, first, xs, first, hi);
  }
}

void Raster::pie(int32_t r, int32_t c, int32_t radius, int32_t start, int32_t end,
                 const ShadeSteps& steps, double aspect, bool pen_visible) {
  // Both are used as whole degrees, 0 pointing up and growing clockwise, as the cosine goes up and
  // the sine right.
  const int32_t th1 = rs(start, 360, 32767), th2 = rs(end, 360, 32767);
  if (th1 == th2) return;
  const double rad1 = th1 / 360.0 * 6.2831852, rad2 = th2 / 360.0 * 6.2831852;
  const double rr = radius;
  // Heights here are in column-sized units; they become page rows only when multiplied by the
  // aspect.
  const int64_t up1 = to_dots(rr * std::cos(rad1)), right1 = to_dots(rr * std::sin(rad1));
  const int64_t up2 = to_dots(rr * std::cos(rad2)), right2 = to_dots(rr * std::sin(rad2));
  auto quadrant = [](int32_t th) { return th < 90 ? 1 : th < 180 ? 2 : th < 270 ? 3 : 4; };
  const int q1 = quadrant(th1), q2 = quadrant(th2);
  const bool has_t1 = std::cos(rad1) != 0.0, has_t2 = std::cos(rad2) != 0.0;
  const double t1 = has_t1 ? std::sin(rad1) / std::cos(rad1) : 0.0;
  const double t2 = has_t2 ? std::sin(rad2) / std::cos(rad2) : 0.0;

  // The radius at the end angle; the arc and the start radius are not drawn.
  line(r, c, clamp_dots(int64_t{r} - round_away(double(up2) * aspect)),
       clamp_dots(int64_t{c} + right2));
  if (!pen_visible) return;
  // Ends on the same dot mean a sliver with nothing to shade, unless the sweep is 180 degrees or
  // more, when it is nearly the whole circle.
  if (up1 == up2 && right1 == right2 && th2 - th1 < 180) return;

  const int64_t top = std::max<int64_t>({up1, up2, 0});
  int64_t bottom;
  // A sweep from the right side to the left passes the lowest point of the circle, so the rows
  // must start from there and not from the lower end point.
  if ((right2 == 0 && right1 > 0) || (right1 == 0 && right2 < 0) ||
      sign(right2) == -sign(right1)) {
    bottom = -int64_t{radius};
  } else {
    bottom = std::min<int64_t>({up1, up2, 0});
  }
  bottom += 2;

  const int64_t ys = steps.yskip > 0 ? steps.yskip : 1;
  const int64_t xs = steps.xskip > 0 ? steps.xskip : 1;
  // Numbers the quadrant pairs from start to end. Only 4, from the first quadrant round to the
  // fourth, needs its own treatment below.
  const int code = q1 == 1 ? q2 : q1 == 2 ? q2 + 3 : q1 == 3 ? q2 + 5 : 10;
  const int64_t w_first = round_away(bottom * aspect);
  const int64_t w_end = round_away(top * aspect);
  const double r2sq = rr * rr;
  const int64_t x_last = int64_t{radius} - 1;

  // Rows r - w. Only those of the current strip are walked: every row of
  // the page is drawn with its own strip, and rows off the page only note
  // the clipping. So the cost of a sector is bounded by the strip it meets,
  // whatever its radius.
  int64_t j_first = 0;
  int64_t j_end = w_end > w_first ? ceil_div(w_end - w_first, ys) : 0;
  if (j_end > 0) {
    const int64_t row_first = int64_t{r} - w_first;              // j = 0
    const int64_t row_last = row_first - (j_end - 1) * ys;       // j = j_end - 1
    if (row_first >= page_.geo.page_rows || row_last < 0) page_.clipped = true;
    const PageBitmap::Span live = page_.live_rows();
    const int64_t row_lo = std::max<int64_t>(0, live.lo);
    const int64_t row_hi = std::min<int64_t>(page_.geo.page_rows, live.hi);  // half-open
    // Row numbers fall as j grows. With row_first 250, ys 8 and a strip of rows 136..199, j runs
    // from 7 (row 194) to 14 (row 138).
    j_first = std::max<int64_t>(0, floor_div(row_first - row_hi, ys) + 1);
    j_end = std::min(j_end, floor_div(row_first - row_lo, ys) + 1);
  }
  for (int64_t j = j_first; j < j_end; ++j) {
    const int64_t w = w_first + j * ys;
    const int64_t b = round_away(w / aspect);
    // Rounding b can carry it past the radius, and the root of a negative number would be no
    // number.
    const double under = r2sq - double(b) * double(b);
    const int64_t l = to_dots(std::sqrt(under > 0 ? under : 0.0) + 0.5);
    // Finds where a bounding radius cuts this row, as b times the tangent. A radius in the other
    // half of the circle, or one that leaves the circle before this row, gives no crossing.
    auto crossing = [&](bool has_t, double t, int q, int64_t* x) {
      if (!has_t || b == 0) return false;
      if (b > 0 && (q == 2 || q == 3)) return false;
      if (b < 0 && (q == 1 || q == 4)) return false;
      int64_t v = to_dots(double(b) * t + 0.5);
      if (std::llabs(v) > l) return false;
      *x = v;
      return true;
    };
    int64_t x1 = 0, x2 = 0;
    const bool has_x1 = crossing(has_t1, t1, q1, &x1);
    const bool has_x2 = crossing(has_t2, t2, q2, &x2);
    int64_t lo = 0, hi = -1, lo2 = 0, hi2 = -1;  // empty spans
    // Clockwise runs left to right above the centre and right to left below it, so start and end
    // swap as left and right bounds; a missing one is replaced by the circle's edge. For code 4
    // the lower half is full, and above the centre a gap between the two radii can leave two
    // spans.
    if (code != 4) {
      if (b != 0) {
        bool has_v = b > 0 ? has_x2 : has_x1, has_u = b > 0 ? has_x1 : has_x2;
        int64_t v = b > 0 ? x2 : x1, u = b > 0 ? x1 : x2;
        lo = has_u ? u : -l;
        hi = has_v ? v : l;
      } else if (up1 != 0 || up2 != 0) {
        if (sign(up1) == sign(up2)) {
          lo = hi = 0;
        } else if (q2 == 4) {
          lo = -l, hi = 0;
        } else {
          lo = 0, hi = l;
        }
      } else {
        lo = -l, hi = l;
      }
    } else if (b < 1) {
      lo = -l, hi = l;
    } else if (has_x2) {
      lo = -l, hi = x2;
      if (has_x1) lo2 = x1, hi2 = l;
    } else if (has_x1) {
      lo = x1, hi = l;
    }
    // Both spans of a row share this starting column, and the parity of j counts from the sector's
    // lowest row, so the dots line up across the gap and between strips.
    const int64_t first = -int64_t{radius} + 2 + (j % 2 == 0 ? steps.xoffset : 0);
    const int64_t row = r - w;
    dot_run(row, c, first, xs, std::max(lo, first), std::min(hi, x_last));
    if (hi2 >= lo2) dot_run(row, c, first, xs, std::max(lo2, first), std::min(hi2, x_last));
  }
}

}  // namespace rastik
