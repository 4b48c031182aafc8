// The character plot: one to three y variables against x drawn with
// ordinary characters through the console (screen and log alike).
#include <cmath>
#include <string>
#include <vector>

#include "korex/data/datafile.h"
#include "korex/data/number_format.h"
#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// The smallest and largest value folded in. It starts with min above max, so the first fold sets
// both, and min == kMissing marks a range that is still empty.
struct Range {
  double min = kMissing, max = -kMissing;
  void fold(double v) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  // Gives a single value or an empty range some extent, as the scales divide by max - min: 5 alone
  // becomes 4 to 6, no values become -1 to 1.
  void widen() {
    if (min == max) {
      min -= 1;
      max += 1;
    } else if (min == kMissing) {
      min = -1;
      max = 1;
    }
  }
};

// One step of the count code of encode: * 2..9 0 A..Z.
char next_count_code(char c) {
  if (c == ' ') return '*';
  if (c == '*') return '2';
  if (c >= '2' && c <= '8') return char(c + 1);
  if (c == '9') return '0';
  if (c == '0') return 'A';
  if (c >= 'A' && c <= 'Y') return char(c + 1);
  // Z is the last step and stays: A is the 11th point in a cell, so Z means 36 or more.
  return 'Z';
}

std::string shown(double v) {
  std::string text;
  format_number("%8.0g", v, text);
  return text;
}

// Falls back to the variable's name when its label is empty or longer than limit characters.
std::string label_or_name(Interp& in, int v, size_t limit) {
  char label[32];
  get_variable_label(in, v, label);
  std::string t = label;
  if (t.empty() || t.size() > limit) t = in.data.var(v).name;
  return t;
}

}  // namespace

// Passes over the data twice, first for the ranges and then to mark cells in a character grid,
// since the scales need the final ranges. Reference lines are added next, and the grid is printed
// from the top row down.
int draw_character_plot(Interp& in) {
  SyntaxDeclaration& d = in.decl;
  d.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  d.varlist = Allow::kRequired;
  d.by_allowed = true;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  Console& con = in.console;
  {
    LevelGuard g(con, kLevelResult);
    con.print("\n", kToBoth, false);
  }
  const std::vector<int>& vars = in.parse.varlist;
  // The last variable is x, the k before it are the y variables.
  int k = int(vars.size()) - 1;
  if (k < 1) return report_error(in, kErrTooFewVariables);
  if (k > 3) return report_error(in, kErrTooManyVariables);
  if (in.by_state != 0) reset_options(in);
  bool rescale = switch_option(in, "rescale", 1, 0) != 0;
  long W = integer_option(in, "columns", 1, 75);
  if ((rc = range_check(in, W, 30, 133, "columns")) != 0) return rc;
  long lines = integer_option(in, "lines", 1, 23);
  if ((rc = range_check(in, lines, 13, 83, "lines")) != 0) return rc;
  // Points use rows 0 to L - 1 and row L stays above them; the default 23 lines give L = 20.
  long L = lines - 3;
  long vlines = integer_option(in, "vlines", 2, 0);
  if ((rc = range_check(in, vlines, 0, W, "vlines")) != 0) return rc;
  long hlines = integer_option(in, "hlines", 2, 0);
  if ((rc = range_check(in, hlines, 0, L, "hlines")) != 0) return rc;
  bool encode = k == 1 && switch_option(in, "encode", 1, 0) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  // A single y has the same scale either way; clearing the flag keeps its edge labels, which are
  // printed only without rescale.
  if (k == 1) rescale = false;

  int x = vars.back();
  StyleData data;
  if ((rc = load_style_data(in, vars, data)) != 0) return rc;
  const Column& xcol = data.columns.back();
  // Ranges.
  Range xr, yr[3];
  for (size_t i = 0; i < size_t(data.count); ++i) {
    if (!data.selected[i]) continue;
    double xv = xcol[i];
    if (is_missing(xv)) continue;
    double yv[3];
    bool any = false;
    for (int j = 0; j < k; ++j) {
      yv[j] = data.columns[size_t(j)][i];
      any = any || !is_missing(yv[j]);
    }
    // An observation that plots no point must not stretch the x range.
    if (!any) continue;
    xr.fold(xv);
    for (int j = 0; j < k; ++j)
      if (!is_missing(yv[j])) yr[j].fold(yv[j]);
  }
  xr.widen();
  // Without rescale all y variables share the union of their ranges, so equal values land on the
  // same row.
  if (!rescale) {
    Range all;
    for (int j = 0; j < k; ++j) {
      if (yr[j].min < all.min) all.min = yr[j].min;
      if (yr[j].max > all.max) all.max = yr[j].max;
    }
    for (int j = 0; j < k; ++j) yr[j] = all;
  }
  // Widening waits until the ranges are merged: a constant 10 beside 0 to 10 would otherwise
  // stretch the shared range to 11.
  for (int j = 0; j < k; ++j) yr[j].widen();
  // The smallest x maps to column 0 and the largest to W - 11: with W = 75 and x from 0 to 32, xs
  // is 2 and x = 10 goes to column 20.
  double xs = double(W - 11) / (xr.max - xr.min), xi = -xr.min * xs;
  double ys[3], yi[3];
  for (int j = 0; j < k; ++j) {
    ys[j] = double(L - 1) / (yr[j].max - yr[j].min);
    yi[j] = -yr[j].min * ys[j];
  }

  // The grid, row 0 at the bottom.
  std::vector<std::string> grid(size_t(L + 1), std::string(size_t(W + 1), ' '));
  // Truncates to a cell index, or -1 when outside 0 to limit. The negated test also rejects NaN,
  // and a rounding error such as -1e-12 truncates to 0 and is kept.
  auto cell_index = [](double v, long limit) {
    double t = std::trunc(v);
    if (!(t >= 0)) return -1L;
    return t > double(limit) ? -1L : long(t);
  };
  for (size_t i = 0; i < size_t(data.count); ++i) {
    if (!data.selected[i]) continue;
    double xv = xcol[i];
    if (is_missing(xv)) continue;
    long col = cell_index(xs * xv + xi, W - 11);
    for (int j = 0; j < k; ++j) {
      double yv = data.columns[size_t(j)][i];
      if (is_missing(yv)) continue;
      long row = cell_index(ys[j] * yv + yi[j], L - 1);
      if (col < 0 || row < 0) continue;
      char& c = grid[size_t(row)][size_t(col)];
      if (k > 1) {
        char letter = char('A' + j);
        // A cell hit again by the same variable keeps its letter; a cell shared by different
        // variables turns into '*' and stays so.
        c = c == ' ' || c == letter ? letter : '*';
      } else {
        c = encode ? next_count_code(c) : '*';
      }
    }
  }
  // Lines fill only blank cells, so they never hide a point; hlines = 5 with L = 20 marks rows 4,
  // 9, 14 and 19.
  if (hlines > 0)
    for (long r = hlines - 1; r <= L; r += hlines)
      for (long c = 0; c <= W - 12; ++c)
        if (grid[size_t(r)][size_t(c)] == ' ') grid[size_t(r)][size_t(c)] = '-';
  // Drawn after the horizontal lines, so that a '-' already in the cell shows the crossing as '+'.
  if (vlines > 0)
    for (long c = vlines; c <= W - 11; c += vlines)
      for (long r = 0; r <= L; ++r) {
        char& g = grid[size_t(r)][size_t(c)];
        if (g == ' ') g = '|';
        else if (g == '-') g = '+';
      }

  std::string title;
  long pad = 0;
  if (k == 1) {
    title = label_or_name(in, vars[0], size_t(L - 1));
    long n = long(title.size());
    // Centres the title, written downwards, in the L - 1 rows between the edges: 5 letters with L
    // = 20 start after 7 rows.
    pad = n < L - 1 ? (L - 1 - n) / 2 : 0;
  }
  const std::string blanks9(9, ' ');
  size_t title_at = 0;
  for (long r = L; r >= 0; --r) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    std::string left = blanks9;
    bool edge = r == L || r == 0;
    if (edge) {
      // With rescale each y has its own range, so no single pair of edge values would fit.
      if (!rescale) left = shown(r == L ? yr[0].max : yr[0].min) + " ";
    } else if (L - 1 - r >= pad && title_at < title.size()) {
      left = "    " + std::string(1, title[title_at++]) + "    ";
    }
    con.print_at(kLevelResult, left);
    std::string text = grid[size_t(r)];
    size_t last = text.find_last_not_of(' ');
    // Trailing blanks are cut, but an empty row keeps one blank.
    text.resize(last == std::string::npos ? 1 : last + 1);
    con.print_at(kLevelHeading, std::string(edge ? "+ " : "| ") + text + "\n");
  }
  con.print_at(kLevelHeading, std::string(10, ' ') + "+" + std::string(size_t(W - 11), '-') + "+\n");
  std::string xt = label_or_name(in, x, 40);
  long p = (W - long(xt.size()) - 26) / 2;
  // When the label leaves no gap on either side, the name is tried instead.
  if (p <= 0) {
    xt = in.data.var(x).name;
    p = (W - long(xt.size()) - 26) / 2;
  }
  // The test keeps a negative p from being converted to a huge unsigned length.
  std::string gap = p > 0 ? std::string(size_t(p), ' ') : std::string();
  con.print_at(kLevelResult, blanks9 + shown(xr.min) + gap + xt + gap + shown(xr.max) + "\n");
  con.print_at(kLevelResult, "\n");
  return 0;
}

}  // namespace korex
