// The bar style: the sums (or means) of variables as shaded bars.
//
//   graph varlist [if exp] [in range], bar [means by(var) totals] [options]
//
// Each variable's sum over the selected observations with a value (its
// mean with `means`) is a bar from 0 to that value, so negative values
// hang below the zero line. Without by() the bars stand side by side, each
// named below; with by() each group is a cluster of one bar per variable,
// the group named below, the variables told apart by shades and pens and a
// legend on top; totals adds a cluster of all observations. The left axis
// runs over 0 and every bar's value (y axis options apply); shading() and
// pen() give one digit per variable (default shades 0, 1, 2, 3, 0, ...).
// A mean of no observations draws no bar. l2title defaults to "Sum" or
// "Mean" (the variable's label with one variable), b2title to the by
// variable's label. Codes: 102 no variables, 103 more than 20, 134 more
// than 400 groups, 198 bad options, 411 ylog.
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

int draw_bar_chart(Interp& in, GraphOptions& o) {
  const std::vector<int> vars = in.parse.varlist;
  int k = int(vars.size());
  if (k < 1) return report_error(in, kErrTooFewVariables);
  if (k > kMaxYVariables) return report_error(in, kErrTooManyVariables);
  int rc = read_common_options(in, o, true);
  if (rc != 0) return rc;
  bool means = switch_option(in, "means", 2, 0) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  StyleData d;
  if ((rc = load_style_data(in, vars, d)) != 0) return rc;
  Groups groups;
  bool by = o.by_variable != 0;
  if (by && (rc = find_groups(in, o.by_variable, d.first, d.count, d.selected, groups)) != 0) return rc;

  CategoryChart chart;
  int real_groups = int(groups.values.size());
  chart.clusters = by ? real_groups + (o.totals ? 1 : 0) : k;
  chart.per_cluster = by ? k : 1;
  size_t cells = size_t(chart.clusters * chart.per_cluster);
  std::vector<double> sums(cells, 0.0), counts(cells, 0.0);
  for (int i = 0; i < d.count; ++i) {
    if (!d.selected[size_t(i)]) continue;
    int g = by ? groups.group_of[size_t(i)] : 0;
    for (int j = 0; j < k; ++j) {
      double v = d.columns[size_t(j)][size_t(i)];
      if (is_missing(v)) continue;
      size_t at = by ? size_t(g * k + j) : size_t(j);
      sums[at] += v, counts[at] += 1;
      if (by && o.totals) sums[size_t(real_groups * k + j)] += v, counts[size_t(real_groups * k + j)] += 1;
    }
  }
  std::vector<double> heights(cells, kMissing);
  double lo = 0, hi = 0;
  for (size_t c = 0; c < cells; ++c) {
    double h = means ? (counts[c] > 0 ? sums[c] / counts[c] : kMissing) : sums[c];
    if (!std::isfinite(h)) {
      in.console.print_at(kLevelError, "system limit exceeded - see manual\n");
      return kErrSystemLimit;
    }
    heights[c] = h;
    if (is_missing(h)) continue;
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  for (int j = 0; j < k; ++j) chart.element_names.push_back(variable_title(in, vars[size_t(j)]));
  if (by) {
    for (int g = 0; g < real_groups; ++g) chart.cluster_names.push_back(group_title(in, o.by_variable, groups, g));
    if (o.totals) chart.cluster_names.push_back("Total");
  } else {
    chart.cluster_names = chart.element_names;
  }
  for (int s = 0; s < kTitleSlots; ++s) chart.titles[s] = o.titles[s];
  if (!o.title_given[kL2]) chart.titles[kL2] = k == 1 ? chart.element_names[0] : means ? "Mean" : "Sum";
  if (!o.title_given[kB2] && by) chart.titles[kB2] = variable_title(in, o.by_variable);
  if ((rc = settle_category_chart(in, o, chart, lo, hi, in.data.var(vars[0]).format)) != 0) return rc;

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  auto shade = [&](int j) { return element_shade(o, j, j % 4); };
  rc = draw_category_frame(in, p, o, chart, [&](int j, int row, int c, const Region& r) {
    p.shaded_box(row - r.char_height * 7 / 10, c - r.char_width * 2, row, c - r.char_width / 2, shade(j));
  });
  int base = chart.axis.position(0);
  for (int c = 0; c < chart.clusters && rc == 0; ++c)
    for (int j = 0; j < chart.per_cluster; ++j) {
      double h = heights[size_t(c * chart.per_cluster + j)];
      if (is_missing(h)) continue;
      int element = by ? j : c, left, right;
      chart.element(c, j, left, right);
      p.set_pen(element_pen(o, element));
      p.shaded_box(base, left, chart.axis.position(h), right, shade(element));
    }
  return job.finish(rc);
}

}  // namespace korex
