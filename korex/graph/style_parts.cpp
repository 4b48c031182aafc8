// Pieces the graph styles share beyond the axes: the selected data, box-plot
// figures and marks, the legend and the title bands.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/graph/groups.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

// Converts the inclusive parsed range to a count, so 5 to 9 gives 5 and a last before the first
// gives 0. Entry i of selected and of each column belongs to observation first + i. Missing values
// stay in the columns and do not clear selected, so users of the data must test for them.
int load_style_data(Interp& in, const std::vector<int>& variables, StyleData& d) {
  d.first = in.parse.first;
  d.count = in.parse.last >= in.parse.first ? in.parse.last - in.parse.first + 1 : 0;
  size_t n = size_t(d.count);
  d.selected.assign(n, 1);
  d.columns.clear();
  for (int v : variables) d.columns.emplace_back(in.data, v, d.first, d.count);
  if (in.parse.if_given)
    for (size_t i = 0; i < n; ++i) {
      // The low twelve bits are zero at 0, 4096, 8192 and so on, so the interrupt test is left out
      // of the other passes. The test after the loop picks up a break that comes later.
      if ((i & 4095) == 0 && in.interrupted()) return report_error(in, kErrBreak);
      d.selected[i] = eval_condition(in, d.first + int(i)) ? 1 : 0;
    }
  return in.interrupted() ? report_error(in, kErrBreak) : 0;
}

// The steps run in a fixed order and stop at the first nonzero code, which is returned. The
// style's own options are read before check_options, so that they have been taken by the time the
// option list is checked. Groups come last because find_groups works on the selection that
// load_style_data builds. An empty own is skipped, and a null groups means the style takes no
// grouping.
int start_style(Interp& in, GraphOptions& o, int fewest, int most, const std::function<int()>& own, StyleData& d,
                Groups* groups) {
  int k = int(in.parse.varlist.size());
  if (in.parse.exp_given) return report_not_allowed(in, "=exp");  // no style here weighs its values
  if (k < fewest) return report_error(in, kErrTooFewVariables);
  if (k > most) return report_error(in, kErrTooManyVariables);
  int rc = read_common_options(in, o, groups != nullptr);
  if (rc == 0 && own) rc = own();
  if (rc == 0) rc = check_options(in);
  if (rc == 0) rc = load_style_data(in, in.parse.varlist, d);
  if (rc == 0 && groups != nullptr && o.by_variable != 0)
    rc = find_groups(in, o.by_variable, d.first, d.count, d.selected, *groups);
  return rc;
}

// --- box plots -----------------------------------------------------------------

double quantile_inverse_edf(const std::vector<double>& sorted, double p) {
  size_t n = sorted.size();
  if (n == 0) return kMissing;
  // A whole g averages the g-th and next values; otherwise the value after position floor(g) is
  // taken. For p = 0.25, 8 values give g = 2 and average sorted[1] with sorted[2], while 10 values
  // give g = 2.5 and return sorted[2].
  double g = double(n) * p;
  double j = std::floor(g);
  // Small samples end here: 3 values at p = 0.25 give g = 0.75 and so the lowest value. The next
  // test keeps k inside the vector when p reaches 1.
  if (j < 1) return sorted[0];
  if (j >= double(n)) return sorted[n - 1];
  size_t k = size_t(j);
  if (g == j) return sorted[k - 1] / 2 + sorted[k] / 2;  // halves first: no overflow near the largest doubles
  return sorted[k];
}

// Reorders the caller's vector in place, so a caller that needs the original order must pass a
// copy. An empty input returns with n = 0, which draw_box_marks takes as nothing to draw.
BoxSummary box_summary(std::vector<double>& values) {
  BoxSummary s;
  const size_t n = values.size();
  s.n = int(n);
  if (n == 0) return s;
  // Only the ranks the quartiles read are put in their sorted places: each
  // selection leaves the values before its rank no higher and those after
  // no lower, so the next works on what lies beyond.
  std::vector<size_t> ranks;
  // These cases must mirror quantile_inverse_edf: a rank read there but not placed here would hold
  // an arbitrary value. With 8 values the three quartiles need ranks 1 to 6, two for each
  // quartile.
  for (double p : {0.25, 0.5, 0.75}) {
    const double g = double(n) * p, j = std::floor(g);
    if (j < 1) {
      ranks.push_back(0);
    } else if (j >= double(n)) {
      ranks.push_back(n - 1);
    } else {
      if (g == j) ranks.push_back(size_t(j) - 1);
      ranks.push_back(size_t(j));
    }
  }
  std::sort(ranks.begin(), ranks.end());
  size_t from = 0;
  for (size_t r : ranks) {
    // Ranks can repeat in small samples, as with one value, where all three are 0. A repeated rank
    // is already in place, and selecting it again from a start beyond it would pass an invalid
    // range.
    if (r < from) continue;
    std::nth_element(values.begin() + long(from), values.begin() + long(r), values.end());
    from = r + 1;
  }
  s.q1 = quantile_inverse_edf(values, 0.25);
  s.median = quantile_inverse_edf(values, 0.5);
  s.q3 = quantile_inverse_edf(values, 0.75);
  // Quartiles of 10 and 20 give a reach of 15, so the fences stand at -5 and 35.
  double reach = 1.5 * (s.q3 - s.q1);
  double lo_fence = s.q1 - reach, hi_fence = s.q3 + reach;
  // The adjacent values: the lowest not below the lower fence and the
  // highest not above the upper one.
  double lowest_inside = kMissing, highest_inside = -kMissing;
  bool low_found = false, high_found = false;
  for (double v : values) {
    if (v >= lo_fence && (!low_found || v < lowest_inside)) lowest_inside = v, low_found = true;
    if (v <= hi_fence && (!high_found || v > highest_inside)) highest_inside = v, high_found = true;
  }
  // Bounding by the quartile keeps a whisker from ending inside the box, and the quartile itself
  // stands in when no value was found within the fence.
  s.low_adjacent = low_found ? std::min(lowest_inside, s.q1) : s.q1;
  s.high_adjacent = high_found ? std::max(highest_inside, s.q3) : s.q3;
  for (double v : values)
    if (v < s.low_adjacent || v > s.high_adjacent) s.outside.push_back(v);
  std::sort(s.outside.begin(), s.outside.end());
  return s;
}

// near and far bound the box across its band, while axis places the values along it. A negative
// shade draws an outline instead of a filled box.
void draw_box_marks(Picture& p, const BoxSummary& s, const Axis& axis, int near, int far, bool horizontal,
                    int shade) {
  if (s.n == 0) return;
  // With near = 0 and far = 100 the box spans 20 to 80, the caps 30 to 70, and the whiskers run at
  // 50.
  int a1 = near + (far - near) / 5, a2 = far - (far - near) / 5, mid = near + (far - near) / 2;
  int cap1 = near + (far - near) * 3 / 10, cap2 = far - (far - near) * 3 / 10;
  int q1 = axis.position(s.q1), md = axis.position(s.median), q3 = axis.position(s.q3);
  int lo = axis.position(s.low_adjacent), hi = axis.position(s.high_adjacent);
  // (across, along) -> (row, column)
  auto seg = [&](int across1, int along1, int across2, int along2) {
    if (horizontal) p.line(across1, along1, across2, along2);
    else p.line(along1, across1, along2, across2);
  };
  if (shade >= 0) {
    if (horizontal) p.shaded_box(a1, q1, a2, q3, shade);
    else p.shaded_box(q1, a1, q3, a2, shade);
  } else {
    seg(a1, q1, a1, q3);
    seg(a2, q1, a2, q3);
    seg(a1, q1, a2, q1);
    seg(a1, q3, a2, q3);
  }
  // The median comes after the box so that the fill does not cover it.
  seg(a1, md, a2, md);
  seg(mid, lo, mid, q1);
  seg(mid, q3, mid, hi);
  seg(cap1, lo, cap2, lo);
  seg(cap1, hi, cap2, hi);
  constexpr int kSmallCircle = 4;
  for (double v : s.outside) {
    int at = axis.position(v);
    if (horizontal) p.symbol(mid, at, kSmallCircle);
    else p.symbol(at, mid, kSmallCircle);
  }
}

// --- legend and title bands -----------------------------------------------------

int legend_bands(int entries) { return entries <= 1 ? 0 : entries <= 2 ? 1 : 2; }

// Returns true when drawing the text asks to stop, which the callers turn into a break error. The
// callback draws the mark for entry j at the given row and column. Fewer than two names need no
// legend.
bool draw_legend(Picture& p, const Bands& b, const GraphOptions& o, const std::vector<std::string>& names,
                 const std::function<void(int, int, int, const Region&)>& key) {
  int k = int(names.size());
  if (k <= 1) return false;
  // Two names share one line; from three on, the first line takes the larger half, so 5 names
  // split into 3 and 2.
  int line1 = k <= 2 ? k : (k + 1) / 2;
  for (int j = 0; j < k; ++j) {
    int band = j < line1 ? 0 : 1, n = band == 0 ? line1 : k - line1, i = band == 0 ? j : j - line1;
    const Region& r = b.band[kTop][band];
    // Centres entry i in one of n equal cells: a band from 0 to 1200 with 3 entries gives 200, 600
    // and 1000. The 64-bit product keeps the multiplication from overflowing.
    int c = r.left + int(int64_t(2 * i + 1) * (r.right - r.left) / (2 * n));
    int row = r.bottom - r.char_height * 215 / 1000;
    p.set_pen(element_pen(o, j));
    key(j, row, c, r);
    // Set after key has run, so a text size chosen by the callback does not carry over to the
    // name.
    p.text_size(r.char_height, r.char_width);
    if (p.text(names[size_t(j)], row, c, 0, -1)) return true;
  }
  return false;
}

void draw_shade_key(Picture& p, int row, int c, const Region& r, int shade) {
  // With a character width of 100 and c = 1000 the box covers columns 800 to 950, leaving half a
  // character free before c.
  p.shaded_box(row - r.char_height * 7 / 10, c - r.char_width * 2, row, c - r.char_width / 2, shade);
}

// Title slots come in pairs per side, and s % 2 picks the band within the side. The bands are cut
// at the end, so flags for labels, ticks and the legend must be set before this call.
void title_bands(Bands& b, const std::string titles[kTitleSlots], int gap, int textsize) {
  static constexpr int kSideOf[kTitleSlots] = {kTop, kTop, kLeft, kLeft, kBottom, kBottom, kRight, kRight};
  for (int s = 0; s < kTitleSlots; ++s)
    if (!titles[s].empty()) b.present[kSideOf[s]][s % 2] = true;
  Region region, caption;
  make_region(region, &caption, kGraphRows, kGraphColumns, textsize);
  cut_bands(b, region, gap, textsize);
}

// --- category charts -----------------------------------------------------------

void CategoryChart::element(int c, int j, int& left, int& right) const {
  const Region& plot = bands.plot;
  int64_t width = plot.right - plot.left;
  // The elements fill the middle 80 percent of their cluster. In a plot from 0 to 1000 with 2
  // clusters of 2, cluster 1 starts at 500 and its elements cover 550 to 750 and 750 to 950. One
  // element's right edge uses the same formula as the next one's left edge, so no gap opens from
  // rounding.
  int64_t c0 = plot.left + width * c / clusters, c1 = plot.left + width * (c + 1) / clusters;
  int64_t span = c1 - c0, inner = span * 8 / 10, start = c0 + span / 10;
  left = int(start + inner * j / per_cluster);
  right = int(start + inner * (j + 1) / per_cluster);
}

// With a by-variable each group is a cluster and the variables are its elements; without one, each
// variable is a cluster holding a single element. Names are appended, so the chart must come in
// with empty name lists.
void name_clusters(Interp& in, const GraphOptions& o, CategoryChart& chart, const std::vector<int>& variables,
                   const Groups& groups, const std::string& l2_default) {
  int k = int(variables.size());
  bool by = o.by_variable != 0;
  int real_groups = int(groups.values.size());
  chart.clusters = by ? real_groups + (o.totals ? 1 : 0) : k;
  chart.per_cluster = by ? k : 1;
  for (int v : variables) chart.element_names.push_back(variable_title(in, v));
  if (by) {
    for (int g = 0; g < real_groups; ++g) chart.cluster_names.push_back(group_title(in, o.by_variable, groups, g));
    if (o.totals) chart.cluster_names.push_back("Total");
  } else {
    chart.cluster_names = chart.element_names;
  }
  for (int s = 0; s < kTitleSlots; ++s) chart.titles[s] = o.titles[s];
  if (!o.title_given[kL2]) chart.titles[kL2] = k == 1 ? chart.element_names[0] : l2_default;
  if (!o.title_given[kB2] && by) chart.titles[kB2] = variable_title(in, o.by_variable);
}

// Passes nonmissing values to take with a cell number of cluster times k plus variable. With 2
// variables, 3 groups and totals, an observation of group 1 goes to cells 2 and 3 and again to the
// total cells 6 and 7. It relies on chart.clusters as set by name_clusters.
void category_values(const CategoryChart& chart, const StyleData& d, const Groups& groups, bool by, bool totals,
                     const std::function<void(size_t, double)>& take) {
  size_t k = d.columns.size(), total_cell = size_t(chart.clusters - 1) * k;
  for (int i = 0; i < d.count; ++i) {
    if (!d.selected[size_t(i)]) continue;
    size_t g = by ? size_t(groups.group_of[size_t(i)]) : 0;
    for (size_t j = 0; j < k; ++j) {
      double v = d.columns[j][size_t(i)];
      // A missing value drops out for this variable alone; the observation still counts for the
      // others.
      if (is_missing(v)) continue;
      take(by ? g * k + j : j, v);
      if (by && totals) take(total_cell + j, v);
    }
  }
}

// Needs the titles and per_cluster that name_clusters fills in, since both decide which bands
// exist. The axis is mapped last because the plot area is known only once the bands are cut.
int settle_category_chart(Interp& in, const GraphOptions& o, CategoryChart& chart, double lo, double hi,
                          const std::string& format) {
  widen_range(lo, hi);
  // Both ends can be finite while their distance is not: -1e308 and 1e308 lie 2e308 apart, beyond
  // the largest double.
  if (!std::isfinite(hi - lo)) {
    return report_error(in, kErrSystemLimit);
  }
  chart.axis.enabled = true;
  chart.axis.log = o.axes[kLeft].log;
  chart.axis.reverse = o.axes[kLeft].reverse;
  chart.axis.format = format;
  int rc = settle_axis(in, chart.axis, o.axes[kLeft], lo, hi, o.junk);
  if (rc != 0) return rc;
  Bands& b = chart.bands;
  default_band_percents(b);
  b.present[kLeft][2] = b.present[kBottom][2] = true;
  b.present[kLeft][4] = b.present[kRight][4] = true;
  bool legend = chart.per_cluster > 1 && !o.title_given[kT1] && !o.title_given[kT2];
  if (legend) {
    b.present[kTop][0] = true;
    // Matches draw_legend, which starts a second line from three entries on.
    if (chart.per_cluster > 2) b.present[kTop][1] = true;
  }
  title_bands(b, chart.titles, o.gap, in.settings.textsize);
  chart.axis.map_onto(b.plot.bottom, b.plot.top);
  return 0;
}

int draw_category_frame(Interp& in, Picture& p, const GraphOptions& o, const CategoryChart& chart,
                        const std::function<void(int, int, int, const Region&)>& key) {
  const Bands& b = chart.bands;
  if (draw_titles(p, b, chart.titles)) return report_error(in, kErrBreak);
  draw_axis_lines(p, b, o, false);
  if (draw_axis(p, b, kLeft, chart.axis)) return report_error(in, kErrBreak);
  const Region& names = b.band[kBottom][2];
  p.set_pen(1);
  p.text_size(names.char_height, names.char_width);
  int row = names.bottom - names.char_height * 215 / 1000;
  for (int c = 0; c < chart.clusters && c < int(chart.cluster_names.size()); ++c) {
    int left, right, l2, r2;
    chart.element(c, 0, left, right);
    chart.element(c, chart.per_cluster - 1, l2, r2);
    // Centres the name between the left edge of the cluster's first element and the right edge of
    // its last.
    if (p.text(chart.cluster_names[size_t(c)], row, left + (r2 - left) / 2, 0, 0)) return report_error(in, kErrBreak);
  }
  if (chart.per_cluster > 1 && !o.title_given[kT1] && !o.title_given[kT2] &&
      draw_legend(p, b, o, chart.element_names, key))
    return report_error(in, kErrBreak);
  return 0;
}

}  // namespace korex
