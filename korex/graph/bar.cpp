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
// variable's label. Codes: 101 =exp, 102 no variables, 103 more than 20, 134 more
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
  bool means = false;
  StyleData d;
  Groups groups;
  int rc = start_style(in, o, 1, kMaxYVariables, [&] {
    means = switch_option(in, "means", 2, 0) != 0;
    return 0;
  }, d, &groups);
  if (rc != 0) return rc;
  bool by = o.by_variable != 0;
  CategoryChart chart;
  name_clusters(in, o, chart, vars, groups, means ? "Mean" : "Sum");
  size_t cells = size_t(chart.clusters * chart.per_cluster);
  std::vector<double> sums(cells, 0.0), counts(cells, 0.0);
  category_values(chart, d, groups, by, o.totals, [&](size_t cell, double v) { sums[cell] += v, counts[cell] += 1; });
  std::vector<double> heights(cells, kMissing);
  double lo = 0, hi = 0;
  for (size_t c = 0; c < cells; ++c) {
    double h = means ? (counts[c] > 0 ? sums[c] / counts[c] : kMissing) : sums[c];
    if (!std::isfinite(h)) return report_error(in, kErrSystemLimit);
    heights[c] = h;
    if (is_missing(h)) continue;
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  if ((rc = settle_category_chart(in, o, chart, lo, hi, in.data.var(vars[0]).format)) != 0) return rc;

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  auto shade = [&](int j) { return element_shade(o, j, j % 4); };
  rc = draw_category_frame(in, p, o, chart, [&](int j, int row, int c, const Region& r) {
    draw_shade_key(p, row, c, r, shade(j));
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
