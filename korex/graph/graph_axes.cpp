// Axes: ranges, nice values, default labels and ticks, the band layout and
// the drawing of titles, axis lines, labels and tick marks.
#include <cmath>
#include <string>

#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"

namespace korex {

// --- mapping -----------------------------------------------------------------

double Axis::transform(double v) const { return log ? std::log10(v) : v; }

// Written as a negated comparison so that a NaN, which fails every comparison, lands on -32768 as
// well. Both bounds must be tested before the conversion, because turning a double outside the int
// range into an int is undefined.
int Axis::position(double v) const {
  double p = transform(v) * scale + offset;
  if (!(p > -32768.0)) return -32768;
  if (p > 32767.0) return 32767;
  return int(p);  // truncated toward zero
}

// Needs min, max, log and reverse in their final state. With 0 to 10 mapped onto p = 20000 and q =
// 1000, scale is 19000 / -10 = -1900 and offset 20000, so 10 lands on 1000. Reverse swaps the
// ends, which puts the maximum at p. A range of zero length gets scale 0, so finite values fall on
// p instead of dividing by zero.
void Axis::map_onto(int p, int q) {
  double lo = transform(min), hi = transform(max);
  if (reverse) std::swap(lo, hi);
  scale = lo == hi ? 0 : double(p - q) / (lo - hi);
  offset = p - lo * scale;
}

// --- ranges and values ---------------------------------------------------------

void widen_range(double& min, double& max) {
  if (min == max) {
    min -= 1;
    max += 1;
  } else if (min > max) {
    min = -1;
    max = 1;
  }
}

// Tries several counts n, finds for each the smallest round step that fits, and keeps the
// candidate that overshoots the data least. For 0 to 3 with target 5, n = 4 gives d = 0.75 and p =
// 0.1; steps 0.1, 0.2 and 0.5 need 30, 15 and 6 intervals, too many for 4 values, while step 1
// needs 3, giving 0, 1, 2, 3.
std::vector<double> nice_values(double min, double max, int target) {
  static constexpr double kMultipliers[5] = {1, 2, 5, 10, 20};
  constexpr double kFuzz = 0.00002;
  bool found = false;
  double best_waste = 0, best_first = min, best_step = 1;
  int best_points = 0;
  // An empty, NaN or infinite range has no usable step, so its ends come back unchanged.
  if (!(max > min) || !std::isfinite(max - min)) return {min, max};
  // Counts above the target are worth trying because the trimming below may remove values; what is
  // still too long is rejected at the end.
  for (int n = 3; n <= target + 4; ++n) {
    double d = (max - min) / n;
    int e = int(std::log10(d));
    // The conversion truncates toward zero, so negative logarithms need one less: d = 0.05 has
    // logarithm -1.3, e becomes -2 and f is 5.
    if (d < 1) e -= 1;
    double p = std::pow(10.0, e), f = d / p;
    int k = 0;
    while (k < 3 && kMultipliers[k] + kFuzz > f) ++k;
    double step = 0, i = 0, j = 0;
    for (;;) {
      step = kMultipliers[k] * p;
      double qi = min / step, qj = max / step;
      i = std::trunc(qi);
      // Together with the next line this rounds down for negative quotients too. An exact -2 first
      // becomes -3 and is then put back, and 0.99999 counts as 1, so rounding noise does not add a
      // whole step.
      if (qi < 0) i -= 1;
      if (i + 1 - qi >= 0 && i + 1 - qi < kFuzz) i += 1;
      j = std::trunc(qj) + 1;
      if (qj < -1) j -= 1;
      if (std::fabs(qj - (j - 1)) < kFuzz) j -= 1;
      // n values span n - 1 steps, so n or more intervals do not fit and the next larger
      // multiplier is tried.
      if (j - i >= n && k < 4) {
        ++k;
        continue;
      }
      break;
    }
    // Half of the surplus values, rounded down, go before the data: n = 5 with 2 intervals needed
    // starts one step early.
    double first = i * step - double((n - int(j - i)) / 2) * step;
    double last = first + (n - 1) * step;
    if (first > min) first = min;
    if (last < max) last = max;
    int points = int(std::lround((last - first) / step)) + 1;
    while (points > 3 && min - first > 0.75 * step) first += step, --points;
    while (points > 3 && last - max > 0.75 * step) last -= step, --points;
    // Absolute values, because trimming can leave an end inside the data by up to a quarter step:
    // with min at 0.8 steps, a first value of 0 moves to 1 step, a waste of 0.2.
    double waste = std::fabs(first - min) + std::fabs(last - max);
    // At equal waste the later, larger n wins.
    if (points <= target && (!found || waste <= best_waste)) {
      found = true;
      best_waste = waste;
      best_first = first;
      best_step = step;
      best_points = points;
    }
  }
  if (!found) return {min, max};
  std::vector<double> values;
  for (int k = 0; k < best_points; ++k) {
    double v = best_first + k * best_step;
    // Clears the rounding residue of a value meant to be zero, unless the step itself is that
    // small.
    if (std::fabs(v) < 1e-15 && best_step > 1e-15) v = 0;
    values.push_back(v);
  }
  return values;
}

namespace {

void extend(Axis& a, const std::vector<double>& values) {
  for (double v : values) {
    // The scale values arrive here unfiltered, while the three lists have already been through
    // drop_missing.
    if (is_missing(v)) continue;
    if (v < a.min) a.min = v;
    if (v > a.max) a.max = v;
  }
}

void extend_all(Axis& a, const AxisRequest& r) {
  for (int k = 0; k < r.scale_count; ++k) extend(a, {r.scale[k]});
  extend(a, a.ticks);
  extend(a, a.lines);
  extend(a, a.labels);
}

void drop_missing(std::vector<double>& values) {
  std::vector<double> kept;
  for (double v : values)
    if (!is_missing(v)) kept.push_back(v);
  values.swap(kept);
}

}  // namespace

// Reads a.log, not r.log, so the caller must set it first. The range grows to hold the requested
// values before nice values are computed, and again afterwards because those can lie beyond it;
// defaults and the log check need the final range.
int settle_axis(Interp& in, Axis& a, const AxisRequest& r, double data_min, double data_max, bool junk) {
  a.min = data_min;
  a.max = data_max;
  a.ticks = r.ticks;
  a.lines = r.lines;
  a.labels = r.labels;
  drop_missing(a.ticks);
  drop_missing(a.lines);
  drop_missing(a.labels);
  extend_all(a, r);
  if (r.tick_nolist || r.line_nolist || r.label_nolist) {
    std::vector<double> nice = nice_values(a.min, a.max, 5);
    // Nice values may start at or below zero though the data are positive: 1 to 100 gives 0, 50,
    // 100, and the 0 becomes 1 so that the logarithm exists.
    if (a.log && !nice.empty() && nice[0] <= 0) nice[0] = a.min;
    if (r.tick_nolist) a.ticks.insert(a.ticks.end(), nice.begin(), nice.end());
    if (r.line_nolist) a.lines.insert(a.lines.end(), nice.begin(), nice.end());
    if (r.label_nolist) a.labels.insert(a.labels.end(), nice.begin(), nice.end());
    extend_all(a, r);
  }
  a.labels_defaulted = a.labels.empty();
  if (a.labels_defaulted) a.labels = {a.min, a.max};
  a.ticks_defaulted = a.ticks.empty() && junk;
  if (a.ticks_defaulted) {
    // Quarter points of the untransformed range: 0 to 10 gives 2.5, 5 and 7.5.
    double mid = (a.min + a.max) / 2;
    a.ticks = {(a.min + mid) / 2, mid, (a.max + mid) / 2};
  }
  if (a.log && a.min <= 0) {
    in.console.print_at(kLevelError, "nonpositive values encountered\n");
    return kErrNonpositive;
  }
  return 0;
}

// --- bands -------------------------------------------------------------------

void default_band_percents(Bands& b) {
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < 5; ++k) b.percent[side][k] = k == 4 ? 45 : k == 0 && side == kBottom ? 100 : 70;
}

// Needs present and percent filled in. Each strip is taken from what the earlier ones left, so
// band 0 ends up outermost and band 4 next to the frame.
void cut_bands(Bands& b, const Region& region, int gap, int textsize) {
  b.picture = region;
  Region rest = region;
  for (int side = 0; side < 4; ++side) {
    bool vertical_side = side == kLeft || side == kRight;
    for (int k = 0; k < 5; ++k) {
      if (!b.present[side][k]) continue;
      int pct = b.percent[side][k];
      int amount;
      if (vertical_side && k == 2) {
        // Room for gap characters rather than one text line: a character width of 600 at 70
        // percent with gap 8 gives 420 * 1.32 * 8, cut to 4435.
        amount = int(double(region.char_width * pct / 100) * 1.32 * gap);
      } else {
        amount = region.char_height * pct / 100;
        if (k >= 3) amount = amount * textsize / 100;
      }
      Region& strip = b.band[side][k];
      cut_strip(rest, side, amount, &strip, &rest);
      strip.char_height = region.char_height;
      strip.char_width = region.char_width;
      scale_characters(strip, pct);
      strip.vertical = vertical_side;
      // Leaves a fifth of the band's size as space, 140 units after a band of 700. The tick band
      // gets none, so its marks touch the frame.
      if (k != 4) cut_strip(rest, side, amount * 20 / 100, nullptr, &rest);
    }
  }
  // A strip cut early is longer than the final inner region, so its length is fitted only after
  // all cuts; otherwise titles would be placed along the wrong extent.
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < 5; ++k) {
      Region& s = b.band[side][k];
      if (side == kTop || side == kBottom) s.left = rest.left, s.right = rest.right;
      else s.top = rest.top, s.bottom = rest.bottom;
    }
  b.inner = rest;
  // This is 640 units on all four sides, whatever the size of the region.
  int margin = kGraphColumns * 2 / 100;
  b.plot = rest;
  b.plot.top += margin;
  b.plot.bottom -= margin;
  b.plot.left += margin;
  b.plot.right -= margin;
}

// --- drawing -----------------------------------------------------------------

bool draw_titles(Picture& p, const Bands& b, const std::string titles[kTitleSlots]) {
  p.set_pen(1);
  static constexpr int kSides[kTitleSlots] = {kTop, kTop, kLeft, kLeft, kBottom, kBottom, kRight, kRight};
  for (int slot = 0; slot < kTitleSlots; ++slot) {
    if (titles[slot].empty()) continue;
    int side = kSides[slot], band = slot % 2;
    if (!b.present[side][band]) continue;
    if (place_label(p, b.band[side][band], titles[slot], 0)) return true;
  }
  return false;
}

void draw_axis_lines(Picture& p, const Bands& b, const GraphOptions& o, bool top_or_right_axis) {
  if (o.axis_flag == 0) return;
  // A given axis option beats border: off has already returned without lines, on means left and
  // bottom only. Without it border decides, and without either the frame closes only for a top or
  // right axis.
  bool all_four;
  if (o.axis_flag == 1) all_four = false;
  else if (o.border_flag >= 0) all_four = o.border_flag == 1;
  else all_four = top_or_right_axis;
  const Region& r = b.inner;
  p.set_pen(1);
  p.line(r.top, r.left, r.bottom, r.left, 2);
  p.line(r.bottom, r.left, r.bottom, r.right, 2);
  if (all_four) {
    p.line(r.top, r.left, r.top, r.right, 2);
    p.line(r.top, r.right, r.bottom, r.right, 2);
  }
}

namespace {

void tick_mark(Picture& p, const Bands& b, int side, int pos) {
  if (!b.present[side][4]) return;
  const Region& t = b.band[side][4];
  if (side == kTop || side == kBottom) p.line(t.top, pos, t.bottom, pos, 2);
  else p.line(pos, t.left, pos, t.right, 2);
}

}  // namespace

bool draw_axis(Picture& p, const Bands& b, int side, const Axis& axis) {
  p.set_pen(1);
  // Relies on the side order top, left, bottom, right: 0 pairs with 2 and 1 with 3.
  int opposite = (side + 2) % 4;
  bool horizontal = side == kTop || side == kBottom;
  if (b.present[side][2]) {
    const Region& band = b.band[side][2];
    p.text_size(band.char_height, band.char_width);
    std::string text;
    for (double v : axis.labels) {
      int pos = axis.position(v);
      format_number(axis.format, v, text);
      // A view into text, valid until the next label is formatted.
      std::string_view shown = trim_blanks(text);
      bool stop;
      if (horizontal) {
        int row = band.bottom - band.char_height * 215 / 1000;
        int width = korex_text_width(shown, false, p.rows(), p.columns(), band.char_height, band.char_width);
        // A centred label that would pass the right edge is right-aligned there instead: width 600
        // at 200 units from the edge, since 200 is less than 300.
        if (band.right - pos < width / 2) stop = p.text(shown, row, band.right, 0, 1);
        else stop = p.text(shown, row, pos, 0, 0);
      } else {
        int row = pos + band.char_height / 2;
        stop = side == kLeft ? p.text(shown, row, band.right, 0, 1) : p.text(shown, row, band.left, 0, -1);
      }
      if (stop) return true;
    }
  }
  // Labels and lines get tick marks too, so a value without an explicit tick is still marked.
  for (const std::vector<double>* list : {&axis.labels, &axis.ticks, &axis.lines})
    for (double v : *list) {
      int pos = axis.position(v);
      tick_mark(p, b, side, pos);
      tick_mark(p, b, opposite, pos);
    }
  return p.interrupted && p.interrupted();
}

}  // namespace korex
