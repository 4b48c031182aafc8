// The one-way style: each variable's values as short marks along one axis.
//
//   graph varlist [if exp] [in range], oneway [options]
//
// The variables lie in strips from the top of the plot area down, each
// named in the left label band (its width set by gap()); every value of
// the selected observations is a vertical mark across the middle 60% of
// its variable's strip, in the variable's pen (pen(): one digit per
// variable). All strips share the bottom axis, over the smallest and
// largest value of them all (the x axis options apply, xlog included).
// Codes: 101 =exp, 102 no variables, 103 more than 20, 198 bad options, 411 xlog on
// nonpositive values.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

int draw_oneway(Interp& in, GraphOptions& o) {
  const std::vector<int> vars = in.parse.varlist;
  int k = int(vars.size());
  StyleData d;
  int rc = start_style(in, o, 1, kMaxYVariables, nullptr, d, nullptr);
  if (rc != 0) return rc;
  double lo = kMissing, hi = -kMissing;
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < d.count; ++i) {
      double v = d.columns[size_t(j)][size_t(i)];
      if (!d.selected[size_t(i)] || is_missing(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  widen_range(lo, hi);
  if (!std::isfinite(hi - lo)) return report_error(in, kErrSystemLimit);
  Axis axis;
  axis.enabled = true;
  axis.log = o.axes[kBottom].log;
  axis.reverse = o.axes[kBottom].reverse;
  axis.format = in.data.var(vars[0]).format;
  if ((rc = settle_axis(in, axis, o.axes[kBottom], lo, hi, o.junk)) != 0) return rc;
  Bands b;
  default_band_percents(b);
  b.present[kLeft][2] = b.present[kBottom][2] = true;
  b.present[kBottom][4] = b.present[kTop][4] = true;
  title_bands(b, o.titles, o.gap, in.settings.textsize);
  axis.map_onto(b.plot.left, b.plot.right);

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  if (draw_titles(p, b, o.titles) || draw_axis(p, b, kBottom, axis)) return job.finish(report_error(in, kErrBreak));
  draw_axis_lines(p, b, o, false);
  const Region& names = b.band[kLeft][2];
  int64_t height = b.plot.bottom - b.plot.top;
  for (int j = 0; j < k && rc == 0; ++j) {
    int top = b.plot.top + int(height * j / k), bottom = b.plot.top + int(height * (j + 1) / k);
    int mark_top = top + (bottom - top) / 5, mark_bottom = bottom - (bottom - top) / 5;
    p.set_pen(1);
    p.text_size(names.char_height, names.char_width);
    if (p.text(variable_title(in, vars[size_t(j)]), (top + bottom) / 2 + names.char_height / 2, names.right, 0, 1))
      rc = report_error(in, kErrBreak);
    p.set_pen(element_pen(o, j));
    const Column& column = d.columns[size_t(j)];
    for (int i = 0; i < d.count && rc == 0; ++i) {
      if ((i & 4095) == 0 && in.interrupted()) rc = report_error(in, kErrBreak);
      double v = column[size_t(i)];
      if (!d.selected[size_t(i)] || is_missing(v) || (axis.log && !(v > 0))) continue;
      int c = axis.position(v);
      p.line(mark_top, c, mark_bottom, c);
    }
  }
  return job.finish(rc);
}

}  // namespace korex
