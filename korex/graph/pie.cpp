// The pie style: the sums of variables as the slices of one pie.
//
//   graph varlist [if exp] [in range], pie [options]
//
// Each variable's sum over the selected observations with a value is one
// slice, in the order of the list, clockwise from straight up; a variable
// whose sum is not positive gets no slice (and a list with no positive sum
// draws the legend alone). The pie is centred in the plot area with a
// radius of 45% of its smaller extent; each slice is shaded (shading():
// one digit per variable, default levels 0, 1, 2, 3, 0, ...) in its pen
// and carries its share in whole percent just outside the rim. With more
// than one variable a legend on top names the slices. Codes: 101 =exp, 102 no
// variables, 103 more than 20, 198 bad options, 1000 sums that overflow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kFullTurn = 32767;  // pie angles: units of a full turn, clockwise from the top
constexpr double kPi = 3.14159265358979323846;

}  // namespace

int draw_pie_chart(Interp& in, GraphOptions& o) {
  const std::vector<int> vars = in.parse.varlist;
  int k = int(vars.size());
  StyleData d;
  int rc = start_style(in, o, 1, kMaxYVariables, nullptr, d, nullptr);
  if (rc != 0) return rc;
  std::vector<double> sums(size_t(k), 0.0);
  double total = 0;
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < d.count; ++i) {
      double v = d.columns[size_t(j)][size_t(i)];
      if (d.selected[size_t(i)] && !is_missing(v)) sums[size_t(j)] += v;
    }
    if (sums[size_t(j)] > 0) total += sums[size_t(j)];
  }
  if (!std::isfinite(total)) return report_error(in, kErrSystemLimit);
  std::vector<std::string> names;
  for (int v : vars) names.push_back(variable_title(in, v));
  Bands b;
  default_band_percents(b);
  bool legend = k > 1 && !o.title_given[kT1] && !o.title_given[kT2];
  if (legend) {
    b.present[kTop][0] = true;
    if (k > 2) b.present[kTop][1] = true;
  }
  title_bands(b, o.titles, o.gap, in.settings.textsize);
  const Region& plot = b.plot;
  int centre_r = (plot.top + plot.bottom) / 2, centre_c = (plot.left + plot.right) / 2;
  int radius = std::min(plot.bottom - plot.top, plot.right - plot.left) * 45 / 100;

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  auto shade = [&](int j) { return element_shade(o, j, j % 4); };
  if (draw_titles(p, b, o.titles)) return job.finish(report_error(in, kErrBreak));
  if (legend && draw_legend(p, b, o, names, [&](int j, int row, int c, const Region& r) {
        draw_shade_key(p, row, c, r, shade(j));
      }))
    return job.finish(report_error(in, kErrBreak));
  double before = 0;
  p.text_size(plot.char_height * 70 / 100, plot.char_width * 70 / 100);
  for (int j = 0; j < k && total > 0; ++j) {
    double s = sums[size_t(j)];
    if (!(s > 0)) continue;
    int a1 = int(std::lround(before / total * kFullTurn));
    before += s;
    int a2 = int(std::lround(before / total * kFullTurn));
    p.set_pen(element_pen(o, j));
    p.pie_slice(centre_r, centre_c, radius, a1, a2, shade(j));
    // The share, just outside the rim at the middle of the slice.
    double middle = (a1 + a2) / 2.0 / kFullTurn * 2 * kPi;
    double reach = radius * 1.08;
    int r = centre_r - int(std::cos(middle) * reach), c = centre_c + int(std::sin(middle) * reach);
    double sine = std::sin(middle);
    int alignment = sine > 0.2 ? -1 : sine < -0.2 ? 1 : 0;
    if (std::cos(middle) < 0) r += plot.char_height * 70 / 100;  // below the centre: the baseline lower
    char share[16];
    std::snprintf(share, sizeof share, "%.0f%%", s / total * 100);
    if (p.text(share, r, c, 0, alignment)) return job.finish(report_error(in, kErrBreak));
  }
  return job.finish(0);
}

}  // namespace korex
