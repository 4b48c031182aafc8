// The two-way style: scatter and connected plots of y variables against x,
// with bands for titles, labels and ticks, by-groups in a grid, weights as
// sized symbols, jitter, marginal box plots and one-way marks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/data/value_labels.h"
#include "korex/graph/graph.h"
#include "korex/graph/groups.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// parse_symbols looks these letters up in kSymbolLetters without testing for failure, and cycles
// through them with j % 6. Any replacement must therefore have six letters that all occur there.
constexpr char kDefaultSymbols[] = "OTSodp";
constexpr char kDefaultBySymbols[] = "opdOTS";

// A nonzero text_var takes precedence over shape when a point is drawn.
struct YSymbol {
  int shape = 1;      // -1 invisible
  int text_var = 0;   // the variable shown as text, or 0
};

// Connect codes; the pair codes take the variable and the next one.
enum Connect : char { kNone = '.', kLine = 'l', kLineRight = 'L', kMedian = 'm', kSpline = 's', kStep = 'J',
                      kCapped = 'I', kBar = '|' };

// The vectors y, symbols, connect and ys run in parallel, one entry per y variable. Within a
// column, ws or selected, entry i belongs to observation first + i.
struct TwoWay {
  int k = 0;                    // y variables
  std::vector<int> y;           // variable numbers
  int x = 0;
  std::vector<YSymbol> symbols;
  std::vector<char> connect;
  int jitter = 0, bands = 200, density = 5;
  bool rescale = false, sort = false, box = false, rbox = false, oneway = false;
  bool weighted = false;
  // The data, one entry per observation of the range (missing kept).
  int first = 1, count = 0;
  Column xs;
  std::vector<Column> ys;
  // The weights: kept, or (large data, code that moves on no state) evaluated
  // again where they are needed, which gives the same values.
  std::vector<double> ws;
  bool weights_again = false;
  std::vector<uint8_t> selected;  // if condition and range
  double wmin = 0, wmax = 0;
};

std::string without_blanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Gives each y variable a default shape, then overrides those the user typed, from left to right.
// Variables beyond the typed list keep their defaults. Returns 0 or an error code.
int parse_symbols(Interp& in, const GraphOptions& o, TwoWay& t) {
  const char* defaults = o.by_variable != 0 ? kDefaultBySymbols : kDefaultSymbols;
  for (int j = 0; j < t.k; ++j) {
    YSymbol s;
    s.shape = int(std::strchr(graphcore::kSymbolLetters, defaults[j % 6]) - graphcore::kSymbolLetters);
    t.symbols.push_back(s);
  }
  if (!o.symbols_given) return 0;
  const std::string text = without_blanks(o.symbols);
  size_t i = 0;
  int j = 0;
  while (i < text.size()) {
    char c = text[i];
    if (j >= kMaxYVariables) return report_error(in, kErrSyntax);
    YSymbol s;
    // A bracketed name uses the variable's values as the plotted text; a negative lookup result is
    // an error code with its sign turned.
    if (c == '[') {
      size_t close = text.find(']', i);
      if (close == std::string::npos) return report_error(in, kErrSyntax);
      std::string name = text.substr(i + 1, close - i - 1);
      int v = lookup_variable(in, name);
      if (v < 0) return -v;
      s.text_var = v;
      i = close + 1;
    } else if (c == 'i') {
      s.shape = -1;
      ++i;
    } else {
      const char* at = std::strchr(graphcore::kSymbolLetters, c);
      // strchr also matches the terminating zero, so a zero character has to be refused
      // separately.
      if (at == nullptr || c == 0) return report_error(in, kErrSyntax);
      s.shape = int(at - graphcore::kSymbolLetters);
      ++i;
    }
    // Symbols beyond the last y variable are still checked for syntax but otherwise ignored, up to
    // kMaxYVariables.
    if (j < t.k) t.symbols[size_t(j)] = s;
    ++j;
  }
  return 0;
}

// Starts with every variable unconnected, so a short or empty list leaves the rest without lines.
int parse_connect(Interp& in, TwoWay& t, const std::string& typed) {
  t.connect.assign(size_t(t.k), kNone);
  const std::string text = without_blanks(typed);
  if (text.size() > 21) return report_error(in, kErrSyntax);
  size_t i = 0;
  int j = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == 'I' || c == '|') {
      // A pair code must be typed twice and needs a y variable after the current one; draw_panel
      // reads entry j + 1 relying on this. With 3 variables, "IIl" joins the first two by capped
      // bars and the third by lines.
      if (i + 1 >= text.size() || text[i + 1] != c || j + 1 >= t.k) return report_error(in, kErrSyntax);
      // The code is stored on the first variable of the pair. The second keeps kNone, so it gets
      // its symbols but no second set of bars.
      t.connect[size_t(j)] = c;
      j += 2;
      i += 2;
      continue;
    }
    if (std::strchr(".lLmsJ", c) == nullptr) return report_error(in, kErrSyntax);
    if (j < t.k) t.connect[size_t(j)] = c;
    // Only a request: draw_twoway lets an explicit sort option override it.
    if (c == kMedian || c == kSpline) t.sort = true;
    ++j;
    ++i;
  }
  return 0;
}

// Loads x and the y variables through load_style_data, then finds the range of the weights. wmin
// and wmax stay 0 when no selected observation has a positive weight, which draw_panel tests
// before scaling by them.
int load_data(Interp& in, TwoWay& t) {
  std::vector<int> variables{t.x};
  // x goes first, so column 0 is x and the y variables follow in their own order.
  variables.insert(variables.end(), t.y.begin(), t.y.end());
  StyleData d;
  if (int rc = load_style_data(in, variables, d); rc != 0) return rc;
  t.first = d.first;
  t.count = d.count;
  t.selected = std::move(d.selected);
  t.xs = std::move(d.columns[0]);
  t.ys.assign(std::make_move_iterator(d.columns.begin() + 1), std::make_move_iterator(d.columns.end()));
  size_t n = size_t(t.count);
  if (t.weighted) {
    // An expression that advances state would give other values on a second run, so its weights
    // are kept even for large data.
    t.weights_again = in.data.large_mode() && !in.exp_expr.advances_state;
    if (!t.weights_again) t.ws.resize(n);
    begin_evaluation(in.exp_expr);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      if ((i & 65535) == 0 && in.interrupted()) return report_error(in, kErrBreak);
      // Evaluated for unselected observations too, before the selection is tested; ws therefore
      // has a value for each row.
      double w = eval_number(in, in.exp_expr, t.first + int(i));
      if (!t.weights_again) t.ws[i] = w;
      if (!t.selected[i] || is_missing(w) || !(w > 0)) continue;
      if (!any || w < t.wmin) t.wmin = w;
      if (!any || w > t.wmax) t.wmax = w;
      any = true;
    }
  }
  return 0;
}

// Finds the extremes over selected, nonmissing values. The starting bounds are reversed so that
// the first value replaces both; with no values they reach widen_range still reversed.
void range_of(const TwoWay& t, const Column& v, double& lo, double& hi) {
  lo = kMissing;
  hi = -kMissing;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!t.selected[i] || is_missing(v[i])) continue;
    if (v[i] < lo) lo = v[i];
    if (v[i] > hi) hi = v[i];
  }
  widen_range(lo, hi);
}

// Everything one panel needs: the axes and the per-variable maps.
struct Panel {
  Axis axes[4];
  // Positions for y variable j come from entry j, whereas axes holds what is drawn at the sides.
  // The two differ when variables are rescaled separately.
  std::vector<Axis> ymaps;  // per y variable
  std::string titles[kTitleSlots];
  Bands bands;
};

// Reorders v and needs at least one value; draw_curve skips empty bands before calling it.
double median_of(std::vector<double>& v) {
  size_t n = v.size(), h = n / 2;
  std::nth_element(v.begin(), v.begin() + long(h), v.end());
  double m = v[h];
  // After the selection the lower half holds nothing above v[h], so its maximum is the other
  // middle value. For 4, 1, 3, 2 the upper middle is 3 and the maximum below it is 2, giving 2.5.
  if (n % 2 == 0) m = (m + *std::max_element(v.begin(), v.begin() + long(h))) / 2;
  return m;
}

// Median-band curve (m) and its smooth form (s): the medians of x and y in
// equal bands of x, joined by lines or by a cubic through them.
void draw_curve(Picture& p, const Panel& panel, const std::vector<std::pair<double, double>>& points, char code,
                int bands, int density, const Axis& ymap) {
  const Axis& xa = panel.axes[kBottom];
  if (points.empty()) return;
  // Bands are equal in transformed units, so on a log axis they are equal in the logarithm and not
  // in x itself.
  double lo = xa.transform(xa.min), hi = xa.transform(xa.max);
  std::vector<std::vector<double>> bx(static_cast<size_t>(bands)), by(static_cast<size_t>(bands));
  for (auto [x, y] : points) {
    double tx = xa.transform(x);
    int b = hi > lo ? int((tx - lo) / (hi - lo) * bands) : 0;
    // A point at the axis maximum computes to band number bands, one past the end, and belongs in
    // the last one. With a range of 0 to 100 and 200 bands, x = 50 falls in band 100 and x = 100
    // is brought back to 199.
    b = std::clamp(b, 0, bands - 1);
    bx[size_t(b)].push_back(x);
    by[size_t(b)].push_back(y);
  }
  std::vector<std::pair<double, double>> knots;  // frame (column, row)
  for (int b = 0; b < bands; ++b) {
    if (bx[size_t(b)].empty()) continue;
    knots.push_back({double(xa.position(median_of(bx[size_t(b)]))), double(ymap.position(median_of(by[size_t(b)])))});
  }
  // A cubic needs at least three knots to differ from the straight join, so shorter curves are
  // drawn as lines. A single knot draws nothing.
  if (code == kMedian || knots.size() < 3) {
    for (size_t i = 1; i < knots.size(); ++i)
      p.line(int(knots[i - 1].second), int(knots[i - 1].first), int(knots[i].second), int(knots[i].first), 2);
    return;
  }
  int steps = density;
  for (size_t i = 0; i + 1 < knots.size(); ++i) {
    // At either end the missing neighbour is replaced by the end knot itself, so the first and
    // last pieces still have four knots.
    auto k0 = knots[i == 0 ? 0 : i - 1], k1 = knots[i], k2 = knots[i + 1], k3 = knots[i + 2 < knots.size() ? i + 2 : i + 1];
    double pc = k1.first, pr = k1.second;
    for (int s = 1; s <= steps; ++s) {
      double u = double(s) / steps, u2 = u * u, u3 = u2 * u;
      auto cr = [&](double a, double b, double c, double d) {
        // A Catmull-Rom cubic: u = 0 gives b and u = 1 gives c, so the curve passes through the
        // knots and neighbouring pieces meet.
        return 0.5 * (2 * b + (-a + c) * u + (2 * a - 5 * b + 4 * c - d) * u2 + (-a + 3 * b - 3 * c + d) * u3);
      };
      double qc = cr(k0.first, k1.first, k2.first, k3.first), qr = cr(k0.second, k1.second, k2.second, k3.second);
      p.line(int(pr), int(pc), int(qr), int(qc), 2);
      pc = qc, pr = qr;
    }
  }
}

// A marginal box plot of the values across a band.
void draw_box(Picture& p, const Region& band, std::vector<double> values, const Axis& axis, bool horizontal) {
  // values is a copy made for this call, so the reordering done by box_summary does not reach the
  // caller.
  BoxSummary s = box_summary(values);
  if (horizontal) draw_box_marks(p, s, axis, band.top, band.bottom, true, -1);
  else draw_box_marks(p, s, axis, band.left, band.right, false, -1);
}

// Nonpositive values have no place on a log axis, so they are left out just like missing ones.
bool usable(const Axis& a, double v) { return !is_missing(v) && (!a.log || v > 0); }

// Draws one panel over the observations `take` accepts.
template <typename Take>
int draw_panel(Interp& in, Picture& p, const GraphOptions& o, TwoWay& t, Panel& panel, Take take, bool legend) {
  Bands& b = panel.bands;
  if (draw_titles(p, b, panel.titles)) return report_error(in, kErrBreak);
  draw_axis_lines(p, b, o, panel.axes[kTop].enabled || panel.axes[kRight].enabled);
  for (int side : {kBottom, kLeft, kTop, kRight})
    if (panel.axes[side].enabled && draw_axis(p, b, side, panel.axes[side])) return report_error(in, kErrBreak);
  if (legend && t.k > 1) {
    std::vector<std::string> names;
    for (int j = 0; j < t.k; ++j) names.push_back(variable_title(in, t.y[size_t(j)]));
    bool stop = draw_legend(p, b, o, names, [&](int j, int row, int c, const Region& r) {
      const YSymbol& s = t.symbols[size_t(j)];
      // Variables shown as text or as invisible points have no mark in the legend, just their
      // name.
      if (s.shape >= 0 && s.text_var == 0) p.symbol(row - r.char_height / 3, c - r.char_width, s.shape);
    });
    if (stop) return report_error(in, kErrBreak);
  }
  const Axis& xa = panel.axes[kBottom];
  int plot_width = b.plot.right - b.plot.left;
  double F = 0;
  if (t.weighted && t.wmin > 0) {
    // Symbol size is sqrt(w) / F, so area follows the weight. F first makes the smallest weight
    // plot_width / 120 across; if the largest would then pass plot_width / 20, F is set from the
    // largest. With a width of 12000 and weights from 1 to 100, the largest would be 1000, so it
    // is held to 600 and the smallest becomes 60.
    F = std::sqrt(t.wmin) / (plot_width / 120.0);
    if (std::sqrt(t.wmax) / F > plot_width / 20.0) F = std::sqrt(t.wmax) / (plot_width / 20.0);
  }
  int J = plot_width * t.jitter / 100;
  // The observations in the order drawn: by x when a curve needs it.
  std::vector<int> order;
  if (t.sort) {
    order.resize(size_t(t.count));
    for (int i = 0; i < t.count; ++i) order[size_t(i)] = i;
    // A stable sort keeps observations with equal x in data order, which fixes the order in which
    // lines join them.
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
      double xa_ = t.xs[size_t(a)], xc = t.xs[size_t(c)];
      return xa_ < xc;
    });
  }
  std::string text;
  for (int j = 0; j < t.k; ++j) {
    p.set_pen(element_pen(o, j));
    const YSymbol& s = t.symbols[size_t(j)];
    const Axis& ya = panel.ymaps[size_t(j)];
    char code = t.connect[size_t(j)];
    const Column& yv = t.ys[size_t(j)];
    bool have_previous = false;
    int pr = 0, pc = 0;
    std::vector<std::pair<double, double>> curve;
    for (int at = 0; at < t.count; ++at) {
      const int i = t.sort ? order[size_t(at)] : at;
      if ((i & 63) == 0 && in.interrupted()) return report_error(in, kErrBreak);
      size_t u = size_t(i);
      if (!t.selected[u] || !take(i)) continue;
      double x = t.xs[u], y = yv[u];
      // Skipping here leaves the previous point in place, so a connecting line runs straight
      // across a missing observation instead of breaking.
      if (!usable(xa, x) || !usable(ya, y)) continue;
      double w = 1;
      if (t.weighted) {
        w = t.weights_again ? eval_number(in, in.exp_expr, t.first + i) : t.ws[u];
        if (is_missing(w) || !(w > 0)) continue;
      }
      int col = xa.position(x), row = ya.position(y);
      int copies = 1;
      // With jitter a weight also becomes a number of scattered points, relative to the smallest
      // weight: 7 against 2 gives 3.5, rounded to 4. The bounds keep it between 1 and 100.
      if (t.weighted && J > 0 && t.wmin > 0) copies = std::clamp(int(std::lround(w / t.wmin)), 1, 100);
      for (int copy = 0; copy < copies; ++copy) {
        int r = row, c = col;
        if (J > 0) {
          // The column offset is drawn first, from -J to J, and the row offset is then limited to
          // the chord of the circle at that column. With J = 600 and dc = 360, m is 480. Clamping
          // keeps the moved point within the plot.
          int dc = int(std::floor(in.rng.next() * (2 * J + 1))) - J;
          int m = int(std::sqrt(double(J) * J - double(dc) * dc));
          int dr = int(std::floor(in.rng.next() * (2 * m + 1))) - m;
          c = std::clamp(c + dc, b.plot.left, b.plot.right);
          r = std::clamp(r + dr, b.plot.top, b.plot.bottom);
        }
        if (s.text_var != 0) {
          if (in.data.is_string(s.text_var)) {
            char buf[84];
            in.data.get_string(s.text_var, t.first + i, buf);
            text = buf;
          } else {
            format_number(in.data.var(s.text_var).format, in.data.get_number(s.text_var, t.first + i), text);
          }
          // Text symbols keep at most trim() characters.
          std::string_view shown = trim_blanks(text);
          if (shown.size() > size_t(o.trim)) shown = shown.substr(0, size_t(o.trim));
          if (p.text(shown, r, c, 0, 0)) return report_error(in, kErrBreak);
        } else if (s.shape >= 0) {
          if (t.weighted && F > 0) {
            double size = std::sqrt(w) / F * o.psize / 100;
            // The limit is applied before the conversion to int, which could not hold a very large
            // size.
            p.sized_symbol(r, c, size > 32767 ? 32767 : int(size), s.shape);
          } else {
            p.symbol(r, c, s.shape);
          }
        }
      }
      // Lines use row and col, the position before jitter, and are drawn once however many copies
      // the weight produced.
      switch (code) {
        case kLine:
          if (have_previous) p.line(pr, pc, row, col, 2);
          break;
        case kLineRight:
          // Joins only when the new point is not left of the previous one, so data that restart at
          // a low x give separate lines.
          if (have_previous && col >= pc) p.line(pr, pc, row, col, 2);
          break;
        case kStep:
          if (have_previous) {
            // Across at the old height first, then up or down at the new column.
            p.line(pr, pc, pr, col, 2);
            p.line(pr, col, row, col, 2);
          }
          break;
        case kBar:
        case kCapped: {
          // The partner value comes from the same observation. If it cannot be plotted, the bar is
          // left out but this point keeps its symbol.
          double y2 = t.ys[size_t(j + 1)][u];
          const Axis& y2a = panel.ymaps[size_t(j + 1)];
          if (!usable(y2a, y2)) break;
          int row2 = y2a.position(y2);
          p.line(row, col, row2, col, 2);
          if (code == kCapped) {
            // A plot width of 12000 and a psize of 100 give caps reaching 120 to each side.
            int cap = plot_width / 100 * o.psize / 100;
            p.line(row, col - cap, row, col + cap, 2);
            p.line(row2, col - cap, row2, col + cap, 2);
          }
          break;
        }
        case kMedian:
        case kSpline: curve.push_back({x, y}); break;
        default: break;
      }
      if (t.oneway) {
        const Region& lb = b.band[kLeft][3];
        const Region& bb = b.band[kBottom][3];
        p.line(row, lb.left, row, lb.right, 1);
        p.line(bb.top, col, bb.bottom, col, 1);
      }
      have_previous = true;
      // Keeps the position before jitter, so the next line starts at the true point.
      pr = row, pc = col;
    }
    if (code == kMedian || code == kSpline) draw_curve(p, panel, curve, code, t.bands, t.density, ya);
  }
  if ((t.box || t.rbox) && t.k == 1) {
    p.set_pen(1);
    std::vector<double> xs, ys;
    for (int i = 0; i < t.count; ++i) {
      size_t u = size_t(i);
      // The boxes take just the observations whose x and y can both be plotted, so both describe
      // the same points.
      if (!t.selected[u] || !take(i) || !usable(xa, t.xs[u]) || !usable(panel.ymaps[0], t.ys[0][u])) continue;
      xs.push_back(t.xs[u]);
      ys.push_back(t.ys[0][u]);
    }
    if (t.box) draw_box(p, b.band[kTop][3], xs, xa, true);
    // Drawn for box as well as rbox; the top box depends on box alone.
    draw_box(p, b.band[kRight][3], ys, panel.ymaps[0], false);
  }
  return 0;
}

// Works in dependency order: data ranges, axes, titles, bands, then the maps from values to
// positions. The mapping needs the plot area, which cut_bands finds only after all present flags
// are set. Returns 0 or an error code.
int settle_panel(Interp& in, const GraphOptions& o, TwoWay& t, Panel& panel, int textsize, int region_percent) {
  // Ranges: x, each y, the shared y range.
  double xlo, xhi;
  range_of(t, t.xs, xlo, xhi);
  std::vector<double> lo(size_t(t.k)), hi(size_t(t.k));
  double ylo = kMissing, yhi = -kMissing;
  // The raw extremes go into the shared range before any widening, so that the margin for one
  // variable does not stretch the range of all.
  for (int j = 0; j < t.k; ++j) {
    lo[size_t(j)] = kMissing, hi[size_t(j)] = -kMissing;
    for (size_t i = 0; i < t.ys[size_t(j)].size(); ++i) {
      double v = t.ys[size_t(j)][i];
      if (!t.selected[i] || is_missing(v)) continue;
      lo[size_t(j)] = std::min(lo[size_t(j)], v);
      hi[size_t(j)] = std::max(hi[size_t(j)], v);
    }
    ylo = std::min(ylo, lo[size_t(j)]);
    yhi = std::max(yhi, hi[size_t(j)]);
  }
  widen_range(ylo, yhi);
  for (int j = 0; j < t.k; ++j) widen_range(lo[size_t(j)], hi[size_t(j)]);
  Axis* ax = panel.axes;
  const AxisRequest* rq = o.axes;
  ax[kBottom].enabled = true;
  ax[kLeft].enabled = true;
  ax[kTop].enabled = rq[kTop].given;
  // Rescaling gives the second y variable a scale of its own, so the right axis is needed even if
  // it was not requested.
  ax[kRight].enabled = rq[kRight].given || (t.rescale && t.k >= 2);
  ax[kBottom].log = ax[kTop].log = rq[kBottom].log || rq[kTop].log;
  ax[kLeft].log = rq[kLeft].log;
  ax[kRight].log = rq[kRight].log || rq[kLeft].log;
  for (int side = 0; side < 4; ++side) ax[side].reverse = rq[side].reverse;
  ax[kBottom].format = ax[kTop].format = in.data.var(t.x).format;
  ax[kLeft].format = ax[kRight].format = in.data.var(t.y[0]).format;
  int rc;
  // Under rescale the left axis belongs to the first y variable alone; otherwise it covers them
  // all.
  double left_lo = t.rescale ? lo[0] : ylo, left_hi = t.rescale ? hi[0] : yhi;
  if ((rc = settle_axis(in, ax[kBottom], rq[kBottom], xlo, xhi, o.junk)) != 0) return rc;
  if ((rc = settle_axis(in, ax[kLeft], rq[kLeft], left_lo, left_hi, o.junk)) != 0) return rc;
  if (ax[kTop].enabled && (rc = settle_axis(in, ax[kTop], rq[kTop], xlo, xhi, o.junk)) != 0) return rc;
  if (ax[kRight].enabled) {
    double rlo = t.rescale && t.k >= 2 ? lo[1] : ylo, rhi = t.rescale && t.k >= 2 ? hi[1] : yhi;
    if ((rc = settle_axis(in, ax[kRight], rq[kRight], rlo, rhi, o.junk)) != 0) return rc;
  }
  // Titles and bands.
  for (int s = 0; s < kTitleSlots; ++s) panel.titles[s] = o.titles[s];
  if (!o.title_given[kB2]) panel.titles[kB2] = variable_title(in, t.x);
  if (!o.title_given[kL2] && t.k == 1) panel.titles[kL2] = variable_title(in, t.y[0]);
  if (!o.title_given[kR2] && t.rescale && t.k == 2) panel.titles[kR2] = variable_title(in, t.y[1]);
  Bands& b = panel.bands;
  default_band_percents(b);
  bool legend = t.k > 1 && !o.title_given[kT1] && !o.title_given[kT2] && o.by_variable == 0;
  static constexpr int kSideOf[kTitleSlots] = {kTop, kTop, kLeft, kLeft, kBottom, kBottom, kRight, kRight};
  for (int s = 0; s < kTitleSlots; ++s)
    if (!panel.titles[s].empty()) b.present[kSideOf[s]][s % 2] = true;
  // Reserved even if the title is empty now, because the one layout serves all groups and
  // draw_twoway fills in the name for each panel later.
  if (o.by_variable != 0) b.present[kTop][0] = true;  // the group's title
  if (legend) {
    b.present[kTop][0] = true;
    if (t.k > 2) b.present[kTop][1] = true;
  }
  for (int side = 0; side < 4; ++side) {
    b.present[side][2] = ax[side].enabled;
    b.present[side][4] = true;
  }
  if ((t.box || t.rbox) && t.k == 1) {
    // These bands mirror the drawing code: a right box for either option, a top box for box alone.
    b.present[kRight][3] = true;
    if (t.box) b.present[kTop][3] = true;
  }
  if (t.oneway) b.present[kLeft][3] = b.present[kBottom][3] = true;
  Region region, caption;
  make_region(region, &caption, kGraphRows, kGraphColumns, textsize);
  // Has to come before cut_bands, which uses the region with its scaled characters.
  scale_characters(region, region_percent);
  cut_bands(b, region, o.gap, textsize);
  ax[kBottom].map_onto(b.plot.left, b.plot.right);
  ax[kTop].map_onto(b.plot.left, b.plot.right);
  ax[kLeft].map_onto(b.plot.bottom, b.plot.top);
  ax[kRight].map_onto(b.plot.bottom, b.plot.top);
  // Copied after mapping, so without rescale each y variable shares the left axis's positions.
  panel.ymaps.assign(size_t(t.k), ax[kLeft]);
  if (t.rescale)
    for (int j = 1; j < t.k; ++j) {
      if (j == 1 && ax[kRight].enabled) {
        panel.ymaps[1] = ax[kRight];
        continue;
      }
      // From the third variable on there is no axis to show the scale. The copy keeps the left
      // axis's log and reverse settings, takes the variable's own range, and must be mapped again
      // to use it.
      Axis& m = panel.ymaps[size_t(j)];
      m.min = lo[size_t(j)];
      m.max = hi[size_t(j)];
      // These ranges do not pass through settle_axis, so the log condition has to be tested here.
      if (m.log && m.min <= 0) {
        in.console.print_at(kLevelError, "nonpositive values encountered\n");
        return kErrNonpositive;
      }
      m.map_onto(b.plot.bottom, b.plot.top);
    }
  return 0;
}

}  // namespace

// Reads and checks the whole command and loads the data before the job is started, so errors in
// them return directly. Once start has succeeded, each way out goes through job.finish with the
// result code. Without a by-variable one panel is drawn; with one, the same panel is drawn again
// for each group.
int draw_twoway(Interp& in, GraphOptions& o) {
  TwoWay t;
  t.k = int(in.parse.varlist.size()) - 1;
  if (t.k < 1) return report_error(in, kErrTooFewVariables);
  if (t.k > kMaxYVariables) return report_error(in, kErrTooManyVariables);
  // The last variable listed is x and those before it are y, so the list needs at least two names.
  t.x = in.parse.varlist.back();
  t.y.assign(in.parse.varlist.begin(), in.parse.varlist.end() - 1);
  t.weighted = in.parse.exp_given;
  int rc = read_common_options(in, o, true);
  if (rc != 0) return rc;
  std::string connect;
  // The argument is kept as text because parse_connect runs later, after the options have been
  // checked.
  if (find_option(in, "connect", 1, true) != 0) connect = raw_option_argument(in);
  if ((rc = read_ranged_option(in, "jitter", 1, 0, 30, &t.jitter)) != 0) return rc;
  if ((rc = read_ranged_option(in, "bands", 3, 3, 200, &t.bands)) != 0) return rc;
  if ((rc = read_ranged_option(in, "density", 1, 1, 300, &t.density)) != 0) return rc;
  t.rescale = switch_option(in, "rescale", 3, 0) != 0;
  // The default of -1 tells an absent option from one switched off.
  int sort = switch_option(in, "sort", 2, -1);
  t.box = switch_option(in, "box", 3, 0) != 0;
  t.rbox = switch_option(in, "rbox", 2, 0) != 0;
  t.oneway = switch_option(in, "oneway", 2, 0) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  if ((rc = parse_symbols(in, o, t)) != 0) return rc;
  if ((rc = parse_connect(in, t, connect)) != 0) return rc;
  // Has to follow parse_connect, which turns sorting on for median and spline curves; an explicit
  // choice wins over that.
  if (sort >= 0) t.sort = sort == 1;
  if ((rc = load_data(in, t)) != 0) return rc;
  if (in.interrupted()) return report_error(in, kErrBreak);

  Groups groups;
  if (o.by_variable != 0) {
    if ((rc = find_groups(in, o.by_variable, t.first, t.count, t.selected, groups)) != 0) return rc;
  }
  int textsize = in.settings.textsize;
  GraphJob job(in, o);
  job.symbol_percent = o.psize;
  if (o.by_variable == 0) {
    Panel panel;
    if ((rc = settle_panel(in, o, t, panel, textsize, 100)) != 0) return rc;
    if ((rc = job.start()) != 0) return rc;
    rc = draw_panel(in, job.picture(), o, t, panel, [](int) { return true; }, true);
    return job.finish(rc);
  }
  // By-groups: one small graph per group in a grid, inside windows.
  Panel panel;
  GraphOptions inner = o;
  // Settled once over all selected observations, so the groups share axes and can be compared.
  // Characters are scaled to 70 percent of bsize: a bsize of 100 gives 70.
  if ((rc = settle_panel(in, inner, t, panel, textsize, 70 * o.bsize / 100)) != 0) return rc;
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  // The total takes one more cell after the groups, so its index equals the number of groups,
  // which is the test used in the loop.
  GridLayout grid = grid_layout(int(groups.values.size()) + (o.totals ? 1 : 0), textsize);
  p.set_pen(1);
  if (place_label(p, grid.title_band, "Graphs by " + variable_title(in, o.by_variable), 0))
    return job.finish(report_error(in, kErrBreak));
  std::string base_t1 = panel.titles[kT1];
  for (int g = 0; g < grid.graphs && rc == 0; ++g) {
    Region cell = grid_cell(grid, g);
    // The panel keeps the same positions for each group; only the window changes, which places the
    // drawing in its cell.
    p.window(cell.top, cell.left, cell.bottom, cell.right, 0, 0);
    bool total = g == int(groups.values.size());
    panel.titles[kT1] = total ? std::string("Total") : group_title(in, o.by_variable, groups, g);
    // A group without a title of its own falls back to the one settled before the loop, not to the
    // previous group's.
    if (panel.titles[kT1].empty()) panel.titles[kT1] = base_t1;
    rc = draw_panel(in, p, o, t, panel,
                    [&](int i) {
                      if (total) return true;
                      int gi = groups.group_of[size_t(i)];
                      // With accumulate, panel g shows its own group and those before it, so panel
                      // 2 holds groups 0 to 2. The test for gi >= 0 keeps out observations with a
                      // negative group number.
                      return o.accumulate ? gi >= 0 && gi <= g : gi == g;
                    },
                    false);
  }
  return job.finish(rc);
}

}  // namespace korex
