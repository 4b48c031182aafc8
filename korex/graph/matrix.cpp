// The matrix style: a scatterplot of every pair of variables.
//
//   graph varlist [if exp] [in range], matrix [half symbol(c) psize(#)] [options]
//
// The plot area is cut into k by k cells for k variables (2 to 20): the
// cell in row i and column j shows variable i (up) against variable j
// (across) over the selected observations where both have a value; the
// diagonal cells carry the variable's name (shrunk to fit) with its
// smallest and largest value at their corners. Every variable keeps one scale, over its own
// range (widened when empty), in all the cells of its row and of its
// column. `half` draws only the cells below the diagonal. symbol() takes
// one code (O S T o d p . i; default o), pen() one digit for the points.
// Codes: 101 =exp, 102 fewer than two variables, 103 more than 20, 198 bad options.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

int one_symbol(Interp& in, const GraphOptions& o, int fallback, int* shape) {
  *shape = fallback;
  if (!o.symbols_given) return 0;
  std::string text;
  for (char c : o.symbols)
    if (c != ' ') text += c;
  if (text.size() != 1) return report_error(in, kErrSyntax);
  if (text[0] == 'i') {
    *shape = -1;
    return 0;
  }
  const char* at = std::strchr(graphcore::kSymbolLetters, text[0]);
  if (at == nullptr) return report_error(in, kErrSyntax);
  *shape = int(at - graphcore::kSymbolLetters);
  return 0;
}

int draw_matrix(Interp& in, GraphOptions& o) {
  const std::vector<int> vars = in.parse.varlist;
  int k = int(vars.size());
  bool half = false;
  StyleData d;
  int rc = start_style(in, o, 2, kMaxMatrixVariables, [&] {
    half = switch_option(in, "half", 1, 0) != 0;
    return 0;
  }, d, nullptr);
  if (rc != 0) return rc;
  constexpr int kSmallCircle = 4;
  int shape;
  if ((rc = one_symbol(in, o, kSmallCircle, &shape)) != 0) return rc;
  std::vector<double> lo(size_t(k), kMissing), hi(size_t(k), -kMissing);
  for (size_t j = 0; j < size_t(k); ++j) {
    for (int i = 0; i < d.count; ++i) {
      double v = d.columns[j][size_t(i)];
      if (!d.selected[size_t(i)] || is_missing(v)) continue;
      lo[j] = std::min(lo[j], v);
      hi[j] = std::max(hi[j], v);
    }
    widen_range(lo[j], hi[j]);
  }
  Bands b;
  default_band_percents(b);
  title_bands(b, o.titles, o.gap, in.settings.textsize);
  const Region& area = b.plot;
  int64_t height = area.bottom - area.top, width = area.right - area.left;
  // Cell edges, and one scale per variable down the rows and across the columns.
  std::vector<int> top(size_t(k) + 1), left(size_t(k) + 1);
  for (int i = 0; i <= k; ++i) {
    top[size_t(i)] = area.top + int(height * i / k);
    left[size_t(i)] = area.left + int(width * i / k);
  }
  std::vector<Axis> down(static_cast<size_t>(k)), across(static_cast<size_t>(k));
  for (int j = 0; j < k; ++j) {
    int mr = (top[size_t(j) + 1] - top[size_t(j)]) / 12, mc = (left[size_t(j) + 1] - left[size_t(j)]) / 12;
    for (Axis* a : {&down[size_t(j)], &across[size_t(j)]}) a->min = lo[size_t(j)], a->max = hi[size_t(j)];
    down[size_t(j)].map_onto(top[size_t(j) + 1] - mr, top[size_t(j)] + mr);
    across[size_t(j)].map_onto(left[size_t(j)] + mc, left[size_t(j) + 1] - mc);
  }

  GraphJob job(in, o);
  job.symbol_percent = o.psize;
  if ((rc = job.start()) != 0) return rc;
  Picture& p = job.picture();
  if (draw_titles(p, b, o.titles)) return job.finish(report_error(in, kErrBreak));
  int percent = std::min(100, 300 / k);
  int ch = area.char_height * percent / 100, cw = area.char_width * percent / 100;
  std::string text;
  for (int i = 0; i < k && rc == 0; ++i)
    for (int j = 0; j < k && rc == 0; ++j) {
      if (half && j > i) continue;
      int t = top[size_t(i)], bt = top[size_t(i) + 1], l = left[size_t(j)], r = left[size_t(j) + 1];
      p.set_pen(1);
      p.line(t, l, t, r);
      p.line(t, r, bt, r);
      p.line(bt, r, bt, l);
      p.line(bt, l, t, l);
      if (i == j) {
        const std::string& format = in.data.var(vars[size_t(i)]).format;
        // The name shrunk to fit nine tenths of the cell.
        std::string name = variable_title(in, vars[size_t(i)]);
        int nh = ch, nw = cw;
        while (nh > 10 && korex_text_width(name, false, p.rows(), p.columns(), nh, nw) > (r - l) * 9 / 10)
          nh = nh * 9 / 10, nw = nw * 9 / 10;
        p.text_size(nh, nw);
        bool stop = p.text(name, (t + bt) / 2 + nh / 2, (l + r) / 2, 0, 0);
        p.text_size(ch * 7 / 10, cw * 7 / 10);
        format_number(format, lo[size_t(i)], text);
        stop = stop || p.text(trim_blanks(text), bt - ch / 4, l + cw / 2, 0, -1);
        format_number(format, hi[size_t(i)], text);
        stop = stop || p.text(trim_blanks(text), t + ch, r - cw / 2, 0, 1);
        if (stop) rc = report_error(in, kErrBreak);
        continue;
      }
      if (shape < 0) continue;
      p.set_pen(element_pen(o, 0));
      const Column& ys = d.columns[size_t(i)];
      const Column& xs = d.columns[size_t(j)];
      const Axis& ya = down[size_t(i)];
      const Axis& xa = across[size_t(j)];
      for (int n = 0; n < d.count; ++n) {
        size_t u = size_t(n);
        if (!d.selected[u] || is_missing(xs[u]) || is_missing(ys[u])) continue;
        p.symbol(ya.position(ys[u]), xa.position(xs[u]), shape);
      }
      if (in.interrupted()) rc = report_error(in, kErrBreak);
    }
  return job.finish(rc);
}

}  // namespace korex
