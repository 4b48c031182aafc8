// The box style: one box plot per variable, or per variable in each group.
//
//   graph varlist [if exp] [in range], box [by(var) totals] [options]
//
// Each box runs from the lower to the upper quartile with a line at the
// median; whiskers end in caps at the adjacent values (the most extreme
// values within 1.5 interquartile ranges of the box) and values beyond
// them are small circles. Quartiles are those of the inverse empirical
// distribution, averaged where it is flat (box_summary). The boxes share
// the left axis (the y axis options apply); without by() each variable is
// one box named below it, with by() the groups are clusters named below
// and the variables are told apart by pens, shades and a legend on top;
// totals adds a cluster of all observations. pen() and shading() give
// one digit per variable (default shade level 0). Titles: l2title defaults
// to the variable's label when there is one variable, b2title to the by
// variable's. Codes: 101 =exp, 102 no variables, 103 more than 20, 134 more than
// 400 groups, 198 bad options, 411 ylog on nonpositive values.
#include <algorithm>
#include <string>
#include <vector>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/graph/groups.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

int draw_box_chart(Interp& in, GraphOptions& o) {
  const std::vector<int> vars = in.parse.varlist;
  StyleData d;
  Groups groups;
  int rc = start_style(in, o, 1, kMaxYVariables, nullptr, d, &groups);
  if (rc != 0) return rc;
  bool by = o.by_variable != 0;
  CategoryChart chart;
  name_clusters(in, o, chart, vars, groups, "");
  // values[cluster * per_cluster + element]
  std::vector<std::vector<double>> values(size_t(chart.clusters * chart.per_cluster));
  double lo = kMissing, hi = -kMissing;
  category_values(chart, d, groups, by, o.totals, [&](size_t cell, double v) {
    values[cell].push_back(v);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });
  if ((rc = settle_category_chart(in, o, chart, lo, hi, in.data.var(vars[0]).format)) != 0) return rc;

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  rc = draw_category_frame(in, p, o, chart, [&](int j, int row, int c, const Region& r) {
    draw_shade_key(p, row, c, r, element_shade(o, j, 0));
  });
  for (int c = 0; c < chart.clusters && rc == 0; ++c)
    for (int j = 0; j < chart.per_cluster && rc == 0; ++j) {
      if (in.interrupted()) {
        rc = report_error(in, kErrBreak);
        break;
      }
      int element = by ? j : c;
      BoxSummary s = box_summary(values[size_t(c * chart.per_cluster + j)]);
      int left, right;
      chart.element(c, j, left, right);
      p.set_pen(element_pen(o, element));
      draw_box_marks(p, s, chart.axis, left, right, false, element_shade(o, element, 0));
    }
  if (rc == 0 && in.interrupted()) rc = report_error(in, kErrBreak);
  return job.finish(rc);
}

}  // namespace korex
