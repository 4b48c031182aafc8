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
// variable's. Codes: 102 no variables, 103 more than 20, 134 more than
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
  int k = int(vars.size());
  if (k < 1) return report_error(in, kErrTooFewVariables);
  if (k > kMaxYVariables) return report_error(in, kErrTooManyVariables);
  int rc = read_common_options(in, o, true);
  if (rc == 0) rc = check_options(in);
  StyleData d;
  if (rc == 0) rc = load_style_data(in, vars, d);
  Groups groups;
  if (rc == 0 && o.by_variable != 0) rc = find_groups(in, o.by_variable, d.first, d.count, d.selected, groups);
  if (rc != 0) return rc;

  CategoryChart chart;
  bool by = o.by_variable != 0;
  int real_groups = int(groups.values.size());
  chart.clusters = by ? real_groups + (o.totals ? 1 : 0) : k;
  chart.per_cluster = by ? k : 1;
  // values[cluster * per_cluster + element]
  std::vector<std::vector<double>> values(size_t(chart.clusters * chart.per_cluster));
  double lo = kMissing, hi = -kMissing;
  for (int i = 0; i < d.count; ++i) {
    if (!d.selected[size_t(i)]) continue;
    int g = by ? groups.group_of[size_t(i)] : 0;
    for (int j = 0; j < k; ++j) {
      double v = d.columns[size_t(j)][size_t(i)];
      if (is_missing(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      if (!by) {
        values[size_t(j)].push_back(v);
        continue;
      }
      values[size_t(g * k + j)].push_back(v);
      if (o.totals) values[size_t(real_groups * k + j)].push_back(v);
    }
  }
  for (int j = 0; j < k; ++j) chart.element_names.push_back(variable_title(in, vars[size_t(j)]));
  if (by) {
    for (int g = 0; g < real_groups; ++g) chart.cluster_names.push_back(group_title(in, o.by_variable, groups, g));
    if (o.totals) chart.cluster_names.push_back("Total");
  } else {
    chart.cluster_names = chart.element_names;
  }
  for (int s = 0; s < kTitleSlots; ++s) chart.titles[s] = o.titles[s];
  if (!o.title_given[kL2] && k == 1) chart.titles[kL2] = chart.element_names[0];
  if (!o.title_given[kB2] && by) chart.titles[kB2] = variable_title(in, o.by_variable);
  if ((rc = settle_category_chart(in, o, chart, lo, hi, in.data.var(vars[0]).format)) != 0) return rc;

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  rc = draw_category_frame(in, p, o, chart, [&](int j, int row, int c, const Region& r) {
    p.shaded_box(row - r.char_height * 7 / 10, c - r.char_width * 2, row, c - r.char_width / 2,
                 element_shade(o, j, 0));
  });
  for (int c = 0; c < chart.clusters && rc == 0; ++c)
    for (int j = 0; j < chart.per_cluster; ++j) {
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
