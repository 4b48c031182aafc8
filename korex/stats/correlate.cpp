// correlate: the lower triangle of the correlation (or covariance) matrix of
// a list of variables, or of the coefficients of the last estimation.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/moments.h"
#include "korex/stats/regress.h"

namespace korex {

namespace {

// Wide enough for a row of 9 + 7 * 9 = 72 characters: the row label with its bar, then seven cells
// of nine.
constexpr int kPanelColumns = 7;

// names[i] labels row and column i of c, so both have the same length and order.
struct Matrix {
  std::vector<std::string> names;
  std::vector<std::vector<double>> c;  // full symmetric
};

// Fills `out` from the data; *noted is set when the "no observations" note
// ended the command (with return code 0).
int from_variables(Interp& in, bool means, bool format, bool scale, Matrix* out, bool* noted) {
  MomentRequest req;
  // The variable order set here is the order of the rows and columns printed.
  req.vars = in.parse.varlist;
  req.weighted = in.parse.exp_given;
  req.scale = scale;
  for (int v : req.vars)
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
  MomentMatrix m;
  int rc = accumulate_moments(in, req, kMaxMomentVariables, m);
  if (rc != 0) return rc;
  // The means table comes before the test on N, so it is printed even when too few observations
  // end the command.
  if (means) print_means_table(in, req, m, format);
  const double N = m.n;
  // The divisor below is N - 1, so a single observation is refused as well. The note returns 0,
  // and without *noted the caller would take that for success and print an empty matrix.
  if (N <= 1) {
    *noted = true;
    return report_error(in, kErrNoObservations);
  }
  in.result_table[1] = N;
  const int K = m.K;
  out->names.clear();
  for (int v : req.vars) out->names.emplace_back(in.data.var(v).name);
  out->c.assign(size_t(K), std::vector<double>(size_t(K), 0.0));
  // Index 0 of m.c is not a listed variable, hence the + 1. The division is done before narrowing
  // to double: a cross product of 40 with N = 5 gives 10.
  for (int i = 0; i < K; ++i)
    for (int j = 0; j < K; ++j) out->c[i][j] = double(m.c[i + 1][j + 1] / (N - 1));
  return 0;
}

// Builds the matrix from the stored "x'x" block. Each load runs only if the checks before it
// passed, and a failure of one ends in the "no estimates" error.
int from_estimates(Interp& in, Matrix* out) {
  const int kind = estimation_kind(in);
  const bool have_coef = in.store.find("_coef", kBlockEstimates) != kNoBlock;
  const bool have_reg = in.store.find("reg", kBlockEstimates) != kNoBlock;
  // Kind 1 needs both blocks, kind 2 can do without coefficients, and kinds 3 to 5 can do without
  // "reg".
  bool found = (kind == 1 && have_coef && have_reg) || (kind == 2 && have_reg) || (kind >= 3 && kind <= 5 && have_coef);
  BlockMatrix V;
  Coefficients coef;
  RegressSummary s;
  if (found) found = load_matrix(in, "x'x", &V) && V.rows == V.cols;
  if (found && have_reg) found = load_summary(in, &s);
  // The names are indexed by matrix column below, so the counts must agree.
  if (found && have_coef) found = load_coefficients(in, &coef) && int(coef.b.size()) == V.rows;
  if (!found) return report_error(in, kErrNoEstimates);
  int p = V.rows;
  double factor = 1;
  // Kinds 1 and 2 store "x'x" without the residual variance, so it is multiplied in here; for the
  // other kinds factor stays 1 and _result(1) stays missing.
  if (kind <= 2) {
    factor = s.s2;
    in.result_table[1] = s.df_r;
    // A constant found collinear under hascons is left out.
    if (s.hascons && p > 0 && V.at(p - 1, p - 1) == 0) --p;
  }
  out->names.clear();
  for (int j = 0; j < p; ++j) {
    // Columns without coefficient names are numbered. With a constant, three columns become r0,
    // r1, r2; without one, r1, r2, r3.
    if (kind == 2 || !have_coef) {
      char name[12];
      std::snprintf(name, sizeof name, "r%d", s.c == 1 ? j : j + 1);
      out->names.emplace_back(name);
    } else {
      out->names.push_back(coef.names[j]);
    }
  }
  out->c.assign(size_t(p), std::vector<double>(size_t(p), 0.0));
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) out->c[i][j] = factor * V.at(i, j);
  return 0;
}

int print_matrix(Interp& in, const Matrix& m, bool covariance, bool wrap) {
  Console& con = in.console;
  const int K = int(m.names.size());
  std::vector<double> root(static_cast<size_t>(K));
  // A root of 0 marks a variable without positive variance, such as a dropped regressor; its
  // correlations with others become missing instead of dividing by 0.
  for (int i = 0; i < K; ++i) root[i] = m.c[i][i] > 0 ? std::sqrt(m.c[i][i]) : 0;
  // The value of a cell as printed. A covariance of 3 with variances 4 and 9 gives 3 / (2 * 3) =
  // 0.5. The diagonal is set to 1 outright, free of rounding and even where the variance is 0.
  auto element = [&](int i, int j) {
    if (covariance) return m.c[i][j];
    if (i == j) return 1.0;
    double d = root[i] * root[j];
    return d != 0 ? m.c[i][j] / d : kMissing;
  };
  // Results: the first elements of the matrix as printed; a correlation's
  // diagonal is missing where the variance is 0.
  auto result = [&](int i, int j) {
    // With a single variable, elements (1,0) and (1,1) do not exist.
    if (i >= K || j >= K) return kMissing;
    if (!covariance && i == j) return root[i] > 0 ? 1.0 : kMissing;
    return element(i, j);
  };
  in.result_table[3] = result(0, 0);
  in.result_table[4] = result(1, 0);
  in.result_table[5] = result(1, 1);
  // With wrap, all columns go into one panel and long lines are left to the console.
  const int panel = wrap ? (K > 0 ? K : 1) : kPanelColumns;
  std::string text;
  // With K = 10 the first panel has columns 0 to 6 and rows 0 to 9, the second columns 7 to 9 and
  // rows 7 to 9. Rows above c0 have no lower-triangle cells in the panel.
  for (int c0 = 0; c0 < K; c0 += panel) {
    const int c1 = c0 + panel < K ? c0 + panel : K;
    con.print_at(kLevelHeading, "        |");
    for (int j = c0; j < c1; ++j) con.printf_at(kLevelHeading, "%9s", m.names[j].c_str());
    con.print_at(kLevelHeading, "\n");
    if (con.print_at(kLevelHeading, std::string(8, '-') + "+" + std::string(size_t(9 * (c1 - c0)), '-') + "\n")) return 1;
    for (int i = c0; i < K; ++i) {
      con.printf_at(kLevelHeading, "%8s|", m.names[i].c_str());
      for (int j = c0; j < c1 && j <= i; ++j) {
        if (covariance) {
          // Eight digits and a space fill the same nine characters as %9.4f does below.
          format_number("%8.0g", element(i, j), text);
          con.print_at(kLevelResult, " " + text);
        } else {
          format_number("%9.4f", element(i, j), text);
          con.print_at(kLevelResult, text);
        }
      }
      if (con.print_at(kLevelResult, "\n")) return 1;
    }
  }
  return 0;
}

}  // namespace

int cmd_correlate(Interp& in, int) {
  in.decl.varlist = Allow::kOptional;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.by_state != 0) reset_options(in);
  // Cleared before any work, so a result that the chosen path does not set reads as missing.
  for (double& r : in.result_table) r = kMissing;
  const bool covariance = switch_option(in, "covariance", 1, 0) != 0;
  const bool of_coef = switch_option(in, "_coef", 2, 0) != 0;
  const bool wrap = switch_option(in, "wrap", 1, 0) != 0;
  bool format = true, means = false, scale = true;
  // These three act on the data path alone and are not read with _coef.
  if (!of_coef) {
    format = switch_option(in, "format", 1, 1) != 0;
    means = switch_option(in, "means", 1, 0) != 0;
    scale = switch_option(in, "scale", 1, 1) != 0;
  }
  rc = check_options(in);
  if (rc != 0) return rc;
  Matrix m;
  bool noted = false;
  rc = of_coef ? from_estimates(in, &m) : from_variables(in, means, format, scale, &m, &noted);
  if (rc != 0 || noted) return rc;
  return print_matrix(in, m, covariance, wrap);
}

}  // namespace korex
