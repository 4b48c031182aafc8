// The histogram style: equal bins of one variable drawn as shaded bars,
// with an optional normal density curve.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "korex/data/expression.h"
#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/graph/groups.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Where the binning pass takes the weights from. A weight that moves on a
// state (uniform(), sum()) is evaluated for exactly the observations, and in
// the order, of the first pass: so the second pass either keeps the first
// pass's values or runs the same evaluations again from the same state.
enum class WeightSource {
  kNone,       // no weights: 1 each
  kKept,       // kept from the first pass
  kEvaluated,  // evaluated again for the selected observations (no state)
  kReplayed,   // the condition and the weight run again from the saved state
};

struct Histogram {
  int v = 0;
  int bins = 5;
  bool freq = false, log = false, rescale = false;
  int normal_mode = 0;  // 0 none, 1 estimated, 2 given
  double given_mean = 0, given_sd = 0;
  int density = 100;
  double lo = 0, hi = 0, factor = 0;
  // The observations of the range that take part, one bit each. Their values
  // are read from the data again when they are binned (the cells stay put).
  int first = 1, count = 0;
  std::vector<uint64_t> selected;
  WeightSource weight_source = WeightSource::kNone;
  std::vector<double> weights;  // of the selected observations in order (kKept)
  // The generator and the condition's running sums before the first pass (kReplayed).
  RandomGenerator rng;
  CompiledExpression condition;
  bool is_selected(int i) const { return (selected[size_t(i) >> 6] >> (i & 63)) & 1; }
};

struct Bins {
  std::vector<double> counts;
  double N = 0;
  double mean = 0, sd = 0;
  double n = 0, sx = 0, sxx = 0;
};

// Observations are read in blocks of this many.
constexpr int kBlock = 4096;

// Calls take(i, x) for the observations first+i of the range in order, x
// being the value to bin before the logarithm (missing for a string
// variable), read from the data a block at a time. Stops at a break (1,
// --Break-- reported) or at the first nonzero code take returns.
template <typename Take>
int each_value(Interp& in, const Histogram& h, Take take) {
  std::vector<double> xs(size_t(std::min(h.count, kBlock)));
  for (int start = 0; start < h.count; start += kBlock) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    int m = std::min(kBlock, h.count - start);
    if (in.data.is_string(h.v))
      std::fill(xs.begin(), xs.begin() + m, kMissing);
    else
      in.data.get_numbers(h.v, h.first + start, m, xs.data());
    for (int j = 0; j < m; ++j)
      if (int rc = take(start + j, xs[size_t(j)]); rc != 0) return rc;
  }
  return 0;
}

// Reads the range once: the selected observations (the if condition and the
// weight are evaluated here, in order, once each), the weights to keep and
// the range of the values. 0 or the reported code.
int select_observations(Interp& in, Histogram& h, double& lo, double& hi) {
  h.selected.assign((size_t(h.count) + 63) / 64, 0);
  if (h.weight_source == WeightSource::kKept) h.weights.reserve(size_t(h.count));
  if (h.weight_source == WeightSource::kReplayed) {
    h.rng = in.rng;
    h.condition = in.if_expr;
  }
  if (in.parse.exp_given) begin_evaluation(in.exp_expr);
  lo = kMissing, hi = -kMissing;
  return each_value(in, h, [&](int i, double x) {
    if (in.parse.if_given && !eval_condition(in, h.first + i)) return 0;
    double w = in.parse.exp_given ? eval_number(in, in.exp_expr, h.first + i) : 1.0;
    if (is_missing(x) || is_missing(w)) return 0;
    if (h.log) {
      if (!(x > 0)) {
        in.console.print_at(kLevelError, "nonpositive values encountered\n");
        return kErrNonpositive;
      }
      x = std::log(x);
    }
    h.selected[size_t(i) >> 6] |= uint64_t(1) << (i & 63);
    if (h.weight_source == WeightSource::kKept) h.weights.push_back(w);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    return 0;
  });
}

// Bins the selected observations into every graph at once: graph g < groups
// takes group g (groups 0 .. g with accumulate), a last graph all of them.
// Each graph's sums are added in the order of the observations. 0, or 1
// (--Break--) reported.
int count_bins(Interp& in, const GraphOptions& o, Histogram& h, const Groups& groups, std::vector<Bins>& all) {
  int group_count = int(groups.values.size());
  int graphs = int(all.size());
  for (Bins& b : all) b.counts.assign(size_t(h.bins), 0.0);
  if (h.weight_source == WeightSource::kReplayed) {
    in.rng = h.rng;
    in.if_expr = h.condition;
  }
  if (h.weight_source == WeightSource::kEvaluated || h.weight_source == WeightSource::kReplayed)
    begin_evaluation(in.exp_expr);
  size_t kept = 0;
  auto add = [&](Bins& b, int k, double x, double w) {
    b.counts[size_t(k)] += w;
    b.n += 1;
    b.sx += w * x;
    b.sxx += w * x * x;
  };
  int rc = each_value(in, h, [&](int i, double x) {
    double w = 1.0;
    if (h.weight_source == WeightSource::kReplayed) {
      if (in.parse.if_given && !eval_condition(in, h.first + i)) return 0;
      w = eval_number(in, in.exp_expr, h.first + i);
    }
    if (!h.is_selected(i)) return 0;
    if (h.weight_source == WeightSource::kKept)
      w = h.weights[kept++];
    else if (h.weight_source == WeightSource::kEvaluated)
      w = eval_number(in, in.exp_expr, h.first + i);
    if (h.log) x = std::log(x);
    int k = int(h.factor * x - h.factor * h.lo);
    k = std::clamp(k, 0, h.bins - 1);
    if (o.by_variable == 0) {
      add(all[0], k, x, w);
      return 0;
    }
    int gi = group_of_observation(in, o.by_variable, groups, h.first + i);
    if (o.accumulate)
      for (int g = gi; g < group_count; ++g) add(all[size_t(g)], k, x, w);
    else
      add(all[size_t(gi)], k, x, w);
    if (graphs > group_count) add(all[size_t(group_count)], k, x, w);
    return 0;
  });
  if (rc != 0) return rc;
  for (Bins& b : all) {
    for (double c : b.counts) b.N += c;
    double n = b.n;
    if (h.normal_mode == 1 && b.N > 0) {
      b.mean = b.sx / b.N;
      double variance = n > 1 ? (b.sxx / b.N - b.mean * b.mean) * n / (n - 1) : 0;
      b.sd = variance > 0 ? std::sqrt(variance) : 0;
    } else if (h.normal_mode == 2) {
      b.mean = h.given_mean;
      b.sd = h.given_sd;
    }
    if (!h.freq && b.N > 0) {
      for (double& c : b.counts) c /= b.N;
      b.N = 1;
    }
  }
  return 0;
}

int draw_one(Interp& in, Picture& p, const GraphOptions& o, const Histogram& h, const Bins& bins, Bands& b,
             Axis* ax) {
  if (ax[kBottom].enabled && draw_axis(p, b, kBottom, ax[kBottom])) return report_error(in, kErrBreak);
  if (ax[kLeft].enabled && draw_axis(p, b, kLeft, ax[kLeft])) return report_error(in, kErrBreak);
  if (ax[kTop].enabled && draw_axis(p, b, kTop, ax[kTop])) return report_error(in, kErrBreak);
  if (ax[kRight].enabled && draw_axis(p, b, kRight, ax[kRight])) return report_error(in, kErrBreak);
  if (bins.N == 0) return 0;
  double width = 1 / h.factor;
  p.set_pen(element_pen(o, 0));
  int shade = element_shade(o, 0, 1);
  const Axis& xa = ax[kBottom];
  const Axis& ya = ax[kLeft];
  int base = ya.position(0);
  for (int k = 0; k < h.bins; ++k) {
    double value = bins.counts[size_t(k)];
    if (!(value > 0)) continue;
    p.shaded_box(base, xa.position(h.lo + k * width), ya.position(value), xa.position(h.lo + (k + 1) * width), shade);
  }
  if (h.normal_mode != 0 && bins.sd > 0) {
    p.set_pen(element_pen(o, 1));
    double c = width * bins.N / (bins.sd * std::sqrt(2 * 3.14159265358979323846));
    double step = (h.hi - h.lo) / h.density;
    int pr = 0, pc = 0;
    for (int i = 0; i <= h.density; ++i) {
      double x = h.lo + i * step;
      double z = (x - bins.mean) / bins.sd;
      double height = z < -10 || z > 10 ? 0 : c * std::exp(-z * z / 2);
      int row = std::max(ya.position(height), -1000), col = xa.position(x);
      if (i > 0) p.line(pr, pc, row, col, 2);
      pr = row, pc = col;
    }
  }
  return in.interrupted() ? report_error(in, kErrBreak) : 0;
}

}  // namespace

int draw_histogram(Interp& in, GraphOptions& o) {
  Histogram h;
  if (in.parse.varlist.empty()) return report_error(in, kErrTooFewVariables);
  if (in.parse.varlist.size() > 1) return report_error(in, kErrTooManyVariables);
  h.v = in.parse.varlist[0];
  int rc = read_common_options(in, o, true);
  if (rc != 0) return rc;
  if ((rc = read_ranged_option(in, "bin", 2, 2, 50, &h.bins)) != 0) return rc;
  h.freq = switch_option(in, "freq", 1, 0) != 0;
  h.log = switch_option(in, "log", 2, 0) != 0;
  double given[2];
  int n = number_list_option(in, "normal", 1, 2, false, given);
  if (n == 1) return report_error(in, kErrSyntax);
  if (n == 2) {
    if (!(given[1] > 0)) return report_error(in, kErrSyntax);
    h.normal_mode = 2;
    h.given_mean = given[0];
    h.given_sd = given[1];
    if (h.log) {
      if (!(given[0] > 0)) {
        in.console.print_at(kLevelError, "nonpositive values encountered\n");
        return kErrNonpositive;
      }
      h.given_mean = std::log(given[0]);
      h.given_sd = given[1] / given[0];
    }
  } else if (switch_option(in, "normal", 1, 0) == 1) {
    h.normal_mode = 1;
  }
  if ((rc = read_ranged_option(in, "density", 1, 1, 300, &h.density)) != 0) return rc;
  if (o.by_variable != 0) h.rescale = switch_option(in, "Rescale", 1, 0) != 0 || switch_option(in, "rescale", 3, 0) != 0;
  if ((rc = check_options(in)) != 0) return rc;

  // The values to bin. Outside large-data mode the weights are few and
  // keeping them is faster than evaluating them again.
  h.first = in.parse.first;
  h.count = in.parse.last >= in.parse.first ? in.parse.last - in.parse.first + 1 : 0;
  if (in.parse.exp_given)
    h.weight_source = !in.data.large_mode()         ? WeightSource::kKept
                      : in.exp_expr.advances_state ? WeightSource::kReplayed
                                                   : WeightSource::kEvaluated;
  double lo = 0, hi = 0;
  if ((rc = select_observations(in, h, lo, hi)) != 0) return rc;
  if (lo > hi) lo = 0, hi = 0;
  if (lo == hi) hi = lo + 1;
  if (!std::isfinite(hi - lo)) return report_error(in, kErrSystemLimit);
  h.lo = lo;
  h.hi = hi;
  h.factor = h.bins / (hi - lo);

  Groups groups;
  if (o.by_variable != 0 &&
      (rc = collect_groups(in, o.by_variable, h.first, h.count, [&](int i) { return h.is_selected(i); }, groups)) != 0)
    return rc;
  int graphs = o.by_variable != 0 ? int(groups.values.size()) + (o.totals ? 1 : 0) : 1;
  std::vector<Bins> all(static_cast<size_t>(graphs));
  if ((rc = count_bins(in, o, h, groups, all)) != 0) return rc;
  double top = 0;
  for (const Bins& bins : all)
    for (double c : bins.counts) top = std::max(top, c);

  // Axes and bands, shared by every graph unless each has its own scale.
  std::string titles[kTitleSlots];
  for (int s = 0; s < kTitleSlots; ++s) titles[s] = o.titles[s];
  if (!o.title_given[kB2]) titles[kB2] = variable_title(in, h.v);
  if (!o.title_given[kL2]) titles[kL2] = h.freq ? "Frequency" : "Fraction";
  Bands b;
  default_band_percents(b);
  static constexpr int kSideOf[kTitleSlots] = {kTop, kTop, kLeft, kLeft, kBottom, kBottom, kRight, kRight};
  for (int s = 0; s < kTitleSlots; ++s)
    if (!titles[s].empty()) b.present[kSideOf[s]][s % 2] = true;
  if (o.by_variable != 0) b.present[kTop][0] = true;
  Axis ax[4];
  ax[kBottom].enabled = ax[kLeft].enabled = true;
  ax[kTop].enabled = o.axes[kTop].given;
  ax[kRight].enabled = o.axes[kRight].given;
  for (int side = 0; side < 4; ++side) {
    b.present[side][2] = ax[side].enabled;
    b.present[side][4] = true;
    ax[side].reverse = o.axes[side].reverse;
  }
  ax[kBottom].format = ax[kTop].format = in.data.var(h.v).format;
  auto settle = [&](double ymax) {
    double ylo = 0, yhi = ymax;
    if (ylo == yhi) yhi += 1;
    int r = settle_axis(in, ax[kBottom], o.axes[kBottom], h.lo, h.hi, o.junk);
    if (r == 0) r = settle_axis(in, ax[kLeft], o.axes[kLeft], ylo, yhi, o.junk);
    if (r == 0 && ax[kTop].enabled) r = settle_axis(in, ax[kTop], o.axes[kTop], h.lo, h.hi, o.junk);
    if (r == 0 && ax[kRight].enabled) r = settle_axis(in, ax[kRight], o.axes[kRight], ylo, yhi, o.junk);
    return r;
  };
  if ((rc = settle(top)) != 0) return rc;
  Region region, caption;
  make_region(region, &caption, kGraphRows, kGraphColumns, in.settings.textsize);
  if (o.by_variable != 0) scale_characters(region, 70 * o.bsize / 100);
  cut_bands(b, region, o.gap, in.settings.textsize);
  auto map_axes = [&]() {
    ax[kBottom].map_onto(b.plot.left, b.plot.right);
    ax[kTop].map_onto(b.plot.left, b.plot.right);
    ax[kLeft].map_onto(b.plot.bottom, b.plot.top);
    ax[kRight].map_onto(b.plot.bottom, b.plot.top);
  };
  map_axes();

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  if (o.by_variable == 0) {
    if (draw_titles(p, b, titles)) return job.finish(report_error(in, kErrBreak));
    draw_axis_lines(p, b, o, ax[kTop].enabled || ax[kRight].enabled);
    return job.finish(draw_one(in, p, o, h, all[0], b, ax));
  }
  GridLayout grid = grid_layout(graphs, in.settings.textsize);
  p.set_pen(1);
  if (place_label(p, grid.title_band, "Histograms by " + variable_title(in, o.by_variable), 0))
    return job.finish(report_error(in, kErrBreak));
  for (int g = 0; g < graphs && rc == 0; ++g) {
    Region cell = grid_cell(grid, g);
    p.window(cell.top, cell.left, cell.bottom, cell.right, 0, 0);
    if (h.rescale) {
      double own = 0;
      for (double c : all[size_t(g)].counts) own = std::max(own, c);
      if ((rc = settle(own)) != 0) break;
      map_axes();
    }
    titles[kT1] = g == int(groups.values.size()) ? std::string("Total") : group_title(in, o.by_variable, groups, g);
    if (draw_titles(p, b, titles)) return job.finish(report_error(in, kErrBreak));
    draw_axis_lines(p, b, o, ax[kTop].enabled || ax[kRight].enabled);
    rc = draw_one(in, p, o, h, all[size_t(g)], b, ax);
  }
  return job.finish(rc);
}

}  // namespace korex
