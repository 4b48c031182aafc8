// The star style: one star per observation, one ray per variable.
//
//   graph varlist [if exp] [in range], star [label(var)] [options]
//
// The selected observations fill a grid of n by n cells (n the smallest
// with n*n at least their number), in row order. Each star has one ray
// per variable (3 to 20), the first straight up and the rest clockwise at
// equal angles; a ray's length is the value's place in the variable's
// range over the selected observations (widened when empty, so a constant
// variable reaches half way) times the star's radius, 40% of the cell's
// smaller extent. The ends of the rays are joined in turn; a missing value
// has no ray and its neighbours are joined past it. label(var) writes the
// variable's value below each star; b2title defaults to the variables in
// ray order. pen() gives the rays, then the outline. Codes: 101 =exp, 102 fewer than
// three variables, 103 more than 20, 198 bad options.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

int draw_star_chart(Interp& in, GraphOptions& o) {
  const std::vector<int> vars = in.parse.varlist;
  int k = int(vars.size());
  int label = 0;
  StyleData d;
  int rc = start_style(in, o, 3, kMaxMatrixVariables, [&] {
    if (find_option(in, "label", 3, true) == 0) return 0;
    std::string name = in.tok.next();
    if (name.empty() || name == ")" || in.tok.next() != ")") return report_error(in, kErrSyntax);
    label = lookup_variable(in, name);
    return label < 0 ? -label : 0;
  }, d, nullptr);
  if (rc != 0) return rc;
  std::vector<double> lo(static_cast<size_t>(k), kMissing), span(static_cast<size_t>(k));
  std::vector<int> stars;
  for (int i = 0; i < d.count; ++i)
    if (d.selected[size_t(i)]) stars.push_back(i);
  for (size_t j = 0; j < size_t(k); ++j) {
    double hi = -kMissing;
    for (int i : stars) {
      double v = d.columns[j][size_t(i)];
      if (is_missing(v)) continue;
      lo[j] = std::min(lo[j], v);
      hi = std::max(hi, v);
    }
    widen_range(lo[j], hi);
    span[j] = hi - lo[j];
    if (!std::isfinite(span[j])) return report_error(in, kErrSystemLimit);
  }
  std::string titles[kTitleSlots];
  for (int s = 0; s < kTitleSlots; ++s) titles[s] = o.titles[s];
  if (!o.title_given[kB2]) {
    for (int v : vars) titles[kB2] += std::string(titles[kB2].empty() ? "" : " ") + in.data.var(v).name;
    if (titles[kB2].size() > size_t(kTitleLength)) titles[kB2].resize(kTitleLength);
  }
  Bands b;
  default_band_percents(b);
  title_bands(b, titles, o.gap, in.settings.textsize);
  const Region& area = b.plot;
  int n = 1;
  while (n * n < int(stars.size())) ++n;
  int64_t height = area.bottom - area.top, width = area.right - area.left;
  std::vector<double> sines(static_cast<size_t>(k)), cosines(static_cast<size_t>(k));
  for (int j = 0; j < k; ++j) {
    double angle = 2 * 3.14159265358979323846 * j / k;
    sines[size_t(j)] = std::sin(angle);
    cosines[size_t(j)] = std::cos(angle);
  }

  GraphJob job(in, o);
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  if (draw_titles(p, b, titles)) return job.finish(report_error(in, kErrBreak));
  int percent = std::min(70, 280 / n);
  int ch = std::max(1, area.char_height * percent / 100), cw = std::max(1, area.char_width * percent / 100);
  p.text_size(ch, cw);
  std::vector<int> ends_r(static_cast<size_t>(k)), ends_c(static_cast<size_t>(k));
  std::vector<uint8_t> present(static_cast<size_t>(k));
  std::string text;
  for (size_t s = 0; s < stars.size() && rc == 0; ++s) {
    if ((s & 1023) == 0 && in.interrupted()) rc = report_error(in, kErrBreak);
    int row = int(s) / n, column = int(s) % n;
    int top = area.top + int(height * row / n), bottom = area.top + int(height * (row + 1) / n);
    int left = area.left + int(width * column / n), right = area.left + int(width * (column + 1) / n);
    int r0 = (top + bottom) / 2, c0 = (left + right) / 2;
    double radius = std::min(bottom - top, right - left) * 0.4;
    size_t u = size_t(stars[s]);
    p.set_pen(element_pen(o, 0));
    for (size_t j = 0; j < size_t(k); ++j) {
      double v = d.columns[j][u];
      present[j] = !is_missing(v);
      if (!present[j]) continue;
      double reach = (v - lo[j]) / span[j] * radius;
      ends_r[j] = r0 - int(cosines[j] * reach);
      ends_c[j] = c0 + int(sines[j] * reach);
      p.line(r0, c0, ends_r[j], ends_c[j]);
    }
    p.set_pen(element_pen(o, 1));
    int first = -1, previous = -1;
    for (int j = 0; j < k; ++j) {
      if (!present[size_t(j)]) continue;
      if (previous >= 0) p.line(ends_r[size_t(previous)], ends_c[size_t(previous)], ends_r[size_t(j)], ends_c[size_t(j)]);
      else first = j;
      previous = j;
    }
    if (first >= 0 && previous != first)
      p.line(ends_r[size_t(previous)], ends_c[size_t(previous)], ends_r[size_t(first)], ends_c[size_t(first)]);
    if (label != 0) {
      if (in.data.is_string(label)) {
        char buf[84];
        in.data.get_string(label, d.first + int(u), buf);
        text = buf;
      } else {
        format_number(in.data.var(label).format, in.data.get_number(label, d.first + int(u)), text);
      }
      p.set_pen(1);
      if (p.text(trim_blanks(text), bottom - ch / 4, c0, 0, 0)) rc = report_error(in, kErrBreak);
    }
  }
  return job.finish(rc);
}

}  // namespace korex
