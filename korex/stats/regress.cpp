// regress: ordinary and two-stage least squares, the stored estimates, the
// replay and the `_b[]` lookup.
//
// The moment matrix arrives centred about the means (see moments.h). With a
// constant in the model the regressors are swept in that centred form, which
// is the raw matrix with the constant already swept out, and the raw results
// the estimates keep (the inverse of the raw cross products including the
// constant, the raw sums) are formed from it afterwards. Without a constant,
// and with "hascons" (where the constant must be swept last), the raw matrix
// itself is swept.
#include "korex/stats/regress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/estimates.h"
#include "korex/stats/moments.h"
#include "korex/stats/sweep.h"

namespace korex {

namespace {

// Fits a linear model by ordinary or two-stage least squares from a matrix of moments, stores the
// estimates and prints them. The command parses its options, orders the variables and accumulates
// the moments; the fit fills one record, which is written to the store and read back for the
// statistics and the table. A replay, with no variable list, enters at that reading step, and a
// caller with moments of its own enters just before the fit. Throughout, moment index 0 is the
// constant, 1 the dependent variable and 2 upwards the regressors and instruments, and the stored
// matrices keep the constant last.
struct RegressOptions {
  bool format = true;
  bool output = true;
  bool beta = false;
  bool means = false;
  bool scale = true;
  bool constant = true;
  // Keeps the constant in the model but sweeps it last, for regressors that may already add up to
  // a constant.
  bool hascons = false;
};

// Everything an estimation leaves in the store.
struct Fit {
  RegressSummary summary;
  Coefficients coef;
  // V is the inverse of the raw cross products, onex the column sums and xy the products with the
  // dependent variable; in a two-stage fit V and xy are formed from the regressors as projected on
  // the instruments. s2 holds variances, dependent variable first, and is filled by ordinary least
  // squares alone.
  BlockMatrix V, xy, onex, s2;
  bool two_stage = false;
  // Filled by a two-stage fit alone. All are raw products except zz, which is the inverse of the
  // instruments' products.
  BlockMatrix xrx, xry, xz, zy, zz;
};

SweepControls controls_of(const Interp& in) {
  SweepControls c;
  c.floor = in.settings.tol_floor;
  c.relative = in.settings.tol_relative;
  c.pivot = in.settings.tol_pivot;
  return c;
}

// Inverts the q x q centred block `g` (indices `idx` of `src`) with the sweep;
// returns the inverse (dropped rows and columns 0) and the states.
void invert_block(const Interp& in, const std::vector<std::vector<Moment>>& g, std::vector<std::vector<Moment>>* inv,
                  std::vector<uint8_t>* dropped, int last = -1) {
  const int q = int(g.size());
  SquareMatrix s;
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j) s.a[i][j] = g[i][j];
  uint8_t state[kMomentSize] = {};
  // An empty block is not swept: its last index would be -1.
  if (q > 0) sweep_block(s, 0, q - 1, last, controls_of(in), state);
  inv->assign(size_t(q), std::vector<Moment>(size_t(q), 0));
  dropped->assign(size_t(q), 0);
  for (int i = 0; i < q; ++i) {
    (*dropped)[i] = state[i] == kDropped;
    for (int j = 0; j < q; ++j) (*inv)[i][j] = s.a[i][j];
  }
}

// The raw inverse of [X 1]'[X 1] from the inverse Vc of the centred X'X:
// the constant comes last.
BlockMatrix raw_inverse_with_constant(const std::vector<std::vector<Moment>>& Vc, const std::vector<Moment>& mean, double n) {
  // Uses the bordered inverse: Vc stays as the leading block, the border is -Vc * mean and the
  // corner 1/n + mean' * Vc * mean. For x = 1, 2, 3 we have n = 3, mean 2 and Vc = 1/2, so u = 1,
  // the border is -1 and the corner 1/3 + 2 = 7/3, which is the inverse of [14 6; 6 3]. A dropped
  // regressor has a zero row in Vc and so adds nothing to the border or the corner.
  const int q = int(Vc.size());
  BlockMatrix V;
  V.resize(q + 1, q + 1);
  Moment corner = Moment(1) / n;
  for (int i = 0; i < q; ++i) {
    Moment u = 0;
    for (int j = 0; j < q; ++j) {
      V.at(i, j) = double(Vc[i][j]);
      u += Vc[i][j] * mean[j];
    }
    V.at(i, q) = V.at(q, i) = double(-u);
    corner += mean[i] * u;
  }
  V.at(q, q) = double(corner);
  return V;
}

// Fills the parts of the record that both kinds of fit share. It reads the dependent variable from
// moment index 1, and regressors lists moment indices, not variable numbers.
void fill_common(const MomentMatrix& m, const std::vector<int>& regressors, bool constant,
                 bool weighted, const char* depname, Fit* fit) {
  const int q = int(regressors.size());
  const int p = q + (constant ? 1 : 0);
  RegressSummary& s = fit->summary;
  s.sum_y = m.raw(0, 1);
  s.sum_y2 = m.raw(1, 1);
  // The conversion cuts off a fraction, so N can be smaller than m.n.
  s.N = int32_t(m.n);
  s.c = constant ? 1 : 0;
  s.weighted = weighted ? 1 : 0;
  std::snprintf(s.depvar, sizeof s.depvar, "%s", depname);
  s.step = -1;
  if (constant) {
    double N = s.N > 0 ? double(s.N) : m.n;
    // Moves the total from a mean over m.n to one over the whole number N. The extra term is zero
    // when the two agree; with m.n = 2.5, N = 2 and sum_y = 5 it is 25 * (0.4 - 0.5) = -2.5, which
    // is why the result is held at zero or above.
    s.tss = m.c[1][1] + s.sum_y * s.sum_y * (1 / m.n - 1 / N);
    if (s.tss < 0) s.tss = 0;
  } else {
    s.tss = s.sum_y2;
  }
  fit->onex.resize(1, p);
  for (int j = 0; j < q; ++j) fit->onex.at(0, j) = m.raw(0, regressors[j]);
  // Predict divides the sums in this row by this last entry to get the means back.
  if (constant) fit->onex.at(0, q) = m.n;
}

// Ordinary least squares.
void fit_ols(const Interp& in, const MomentMatrix& m, const RegressOptions& opt, std::vector<std::string> names, bool weighted,
             Fit* fit) {
  const int K = m.K;
  const int q = K - 1;
  std::vector<int> regressors;
  // Coefficient j belongs to moment index j + 2 throughout this function.
  for (int r = 2; r <= K; ++r) regressors.push_back(r);
  fill_common(m, regressors, opt.constant, weighted, names[0].c_str(), fit);
  const int p = q + (opt.constant ? 1 : 0);
  Coefficients& coef = fit->coef;
  coef.names.assign(names.begin() + 1, names.end());
  if (opt.constant) coef.names.push_back("_cons");
  coef.b.assign(size_t(p), 0.0);
  fit->xy.resize(1, p);
  for (int j = 0; j < q; ++j) fit->xy.at(0, j) = m.raw(1, regressors[j]);
  if (opt.constant) fit->xy.at(0, q) = m.raw(0, 1);
  fit->s2.resize(1, p + 1);
  // Entry 0 is the dependent variable and entry j + 1 regressor j, one place off from the
  // coefficients.
  for (int i = 1; i <= K; ++i) fit->s2.at(0, i - 1) = m.c[i][i] / m.n > 0 ? m.c[i][i] / m.n : 0;

  if (opt.constant && !opt.hascons) {
    SquareMatrix A;
    for (int i = 1; i <= K; ++i)
      for (int j = 1; j <= K; ++j) A.a[i][j] = m.c[i][j];
    uint8_t state[kMomentSize] = {};
    // Row and column 1 are in the matrix but not in the swept range, so the sweep leaves the
    // slopes in column 1, the residual sum of squares at [1][1] and the inverse in the regressors'
    // block. For x = 1, 2, 3 and y = 1, 2, 6 the centred products are 2, 5 and 14; the sweep gives
    // slope 2.5, residual sum 14 - 12.5 = 1.5 and inverse 0.5.
    if (K >= 2) sweep_block(A, 2, K, -1, controls_of(in), state);
    std::vector<std::vector<Moment>> Vc(size_t(q), std::vector<Moment>(size_t(q), 0));
    std::vector<Moment> mean(static_cast<size_t>(q));
    Moment bc = m.mean[1];
    for (int j = 0; j < q; ++j) {
      const int r = j + 2;
      mean[j] = m.mean[r];
      // A regressor the sweep did not take gets coefficient 0 but keeps its place, so names, b and
      // V stay aligned.
      const Moment b = state[r] == kSwept ? A.a[r][1] : 0;
      coef.b[j] = double(b);
      bc -= mean[j] * b;
      for (int l = 0; l < q; ++l) Vc[j][l] = A.a[r][l + 2];
    }
    // The constant is the mean of y less slope times mean for each regressor: 3 - 2 * 2.5 = -2 in
    // the example above.
    coef.b[q] = double(bc);
    fit->V = raw_inverse_with_constant(Vc, mean, m.n);
    // Rounding can leave a perfect fit slightly below zero.
    fit->summary.rss = A.a[1][1] > 0 ? double(A.a[1][1]) : 0;
    return;
  }

  // The raw matrix, with the constant column after the variables.
  SquareMatrix A;
  const int last_index = opt.constant ? K + 1 : K;
  for (int i = 0; i <= K; ++i)
    for (int j = 0; j <= K; ++j) A.a[i][j] = m.raw(i, j);
  if (opt.constant) {
    // The constant is copied from index 0 to K + 1 so that it lies inside the swept range and
    // after the regressors.
    for (int i = 0; i <= K; ++i) A.a[i][K + 1] = A.a[K + 1][i] = m.raw(0, i);
    A.a[K + 1][K + 1] = m.n;
  }
  uint8_t state[kMomentSize] = {};
  // With hascons the constant is named as the index to sweep last, so that if the regressors
  // already span it, the constant is dropped and not one of them.
  if (last_index >= 2) sweep_block(A, 2, last_index, opt.hascons ? K + 1 : -1, controls_of(in), state);
  fit->V.resize(p, p);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) fit->V.at(i, j) = A.a[i + 2][j + 2];
  double fitted = 0;
  for (int i = 0; i < p; ++i) {
    double b = 0;
    // Here the coefficients are formed as V times x'y instead of being read from the swept matrix,
    // and the residual sum is y'y less b'x'y. Both use the raw products, in line with the raw V.
    for (int j = 0; j < p; ++j) b += fit->V.at(i, j) * fit->xy.at(0, j);
    coef.b[i] = b;
    fitted += b * fit->xy.at(0, i);
  }
  double rss = fit->summary.sum_y2 - fitted;
  fit->summary.rss = rss > 0 ? rss : 0;
}

// Two-stage least squares over the rearranged list: dependent (1), nE
// endogenous, nX exogenous regressors, nI excluded instruments.
void fit_two_stage(const Interp& in, const MomentMatrix& m, const RegressOptions& opt, const std::vector<std::string>& names,
                   int nE, int nX, bool weighted, Fit* fit) {
  const int K = m.K;
  const bool constant = opt.constant;
  // With a constant all products are centred, which takes the constant out of both stages; without
  // one they are raw. The two must not be mixed within a fit.
  auto G = [&](int i, int j) { return constant ? m.c[i][j] : m.raw(i, j); };
  std::vector<int> X, Z;
  // X and Z overlap in the exogenous regressors, which serve as their own instruments. With nE =
  // 1, nX = 2 and one excluded instrument, K is 5, X is 2, 3, 4 and Z is 3, 4, 5.
  for (int r = 2; r < 2 + nE + nX; ++r) X.push_back(r);
  for (int r = 2 + nE; r <= K; ++r) Z.push_back(r);
  const int q = int(X.size()), nz = int(Z.size());
  fit->two_stage = true;
  fill_common(m, X, constant, weighted, names[0].c_str(), fit);

  std::vector<std::vector<Moment>> Gz(static_cast<size_t>(nz), std::vector<Moment>(static_cast<size_t>(nz))), Zinv;
  std::vector<uint8_t> zdropped;
  for (int i = 0; i < nz; ++i)
    for (int j = 0; j < nz; ++j) Gz[i][j] = G(Z[i], Z[j]);
  invert_block(in, Gz, &Zinv, &zdropped);
  // T = X'Z (Z'Z)^-1, then X'PzX = T Z'X and X'Pzy = T Z'y.
  std::vector<std::vector<Moment>> T(size_t(q), std::vector<Moment>(size_t(nz), 0));
  for (int a = 0; a < q; ++a)
    for (int w = 0; w < nz; ++w) {
      Moment t = 0;
      for (int z = 0; z < nz; ++z) t += G(X[a], Z[z]) * Zinv[z][w];
      T[a][w] = t;
    }
  std::vector<std::vector<Moment>> P(size_t(q), std::vector<Moment>(size_t(q), 0)), Vc;
  std::vector<Moment> Py(size_t(q), 0);
  for (int a = 0; a < q; ++a) {
    for (int w = 0; w < nz; ++w) Py[a] += T[a][w] * G(Z[w], 1);
    for (int b = 0; b < q; ++b)
      for (int w = 0; w < nz; ++w) P[a][b] += T[a][w] * G(Z[w], X[b]);
  }
  std::vector<uint8_t> xdropped;
  invert_block(in, P, &Vc, &xdropped);

  const int p = q + (constant ? 1 : 0);
  Coefficients& coef = fit->coef;
  coef.names.assign(names.begin() + 1, names.begin() + 1 + q);
  if (constant) coef.names.push_back("_cons");
  coef.b.assign(size_t(p), 0.0);
  std::vector<Moment> b(size_t(q), 0);
  for (int a = 0; a < q; ++a) {
    // Py is the projected X'y and Vc the inverse of the projected X'X, so this is the second
    // stage, without any first-stage fitted values being formed.
    for (int c = 0; c < q; ++c) b[a] += Vc[a][c] * Py[c];
    coef.b[a] = double(b[a]);
  }
  std::vector<Moment> xmean(static_cast<size_t>(q)), zmean(static_cast<size_t>(nz));
  for (int a = 0; a < q; ++a) xmean[a] = m.mean[X[a]];
  for (int z = 0; z < nz; ++z) zmean[z] = m.mean[Z[z]];
  if (constant) {
    Moment bc = m.mean[1];
    for (int a = 0; a < q; ++a) bc -= xmean[a] * b[a];
    coef.b[q] = double(bc);
    // Both inverses are widened by the constant in the same way, each with the means of its own
    // columns.
    fit->V = raw_inverse_with_constant(Vc, xmean, m.n);
    fit->zz = raw_inverse_with_constant(Zinv, zmean, m.n);
  } else {
    fit->V.resize(q, q);
    for (int a = 0; a < q; ++a)
      for (int c = 0; c < q; ++c) fit->V.at(a, c) = double(Vc[a][c]);
    fit->zz.resize(nz, nz);
    for (int a = 0; a < nz; ++a)
      for (int c = 0; c < nz; ++c) fit->zz.at(a, c) = double(Zinv[a][c]);
  }
  // Raw products, the constant (moment index 0) last.
  std::vector<int> Xc = X, Zc = Z;
  if (constant) {
    Xc.push_back(0);
    Zc.push_back(0);
  }
  fit->xy.resize(1, p);
  // Py is centred when there is a constant; adding n times the two means restores the raw product.
  // With n = 3 and means 2 and 3 that is 18.
  for (int a = 0; a < q; ++a) fit->xy.at(0, a) = double(Py[a] + (constant ? m.n * xmean[a] * m.mean[1] : 0));
  if (constant) fit->xy.at(0, q) = double(m.raw(0, 1));
  fit->xrx.resize(p, p);
  fit->xry.resize(1, p);
  fit->xz.resize(p, int(Zc.size()));
  fit->zy.resize(1, int(Zc.size()));
  for (int a = 0; a < p; ++a) {
    fit->xry.at(0, a) = double(m.raw(Xc[a], 1));
    for (int c = 0; c < p; ++c) fit->xrx.at(a, c) = double(m.raw(Xc[a], Xc[c]));
    for (size_t z = 0; z < Zc.size(); ++z) fit->xz.at(a, int(z)) = double(m.raw(Xc[a], Zc[z]));
  }
  for (size_t z = 0; z < Zc.size(); ++z) fit->zy.at(0, int(z)) = double(m.raw(Zc[z], 1));

  // Structural residuals from the products of the model's own regressors.
  Moment rss = G(1, 1), quad = 0;
  for (int a = 0; a < q; ++a) {
    rss -= 2 * b[a] * G(X[a], 1);
    for (int c = 0; c < q; ++c) {
      rss += b[a] * b[c] * G(X[a], X[c]);
      quad += b[a] * b[c] * P[a][c];
    }
  }
  fit->summary.rss = rss > 0 ? double(rss) : 0;
  fit->summary.F = double(quad);  // the Wald form; the statistics step divides it
}

// The statistics step: derived quantities from the stored record and V.
void regression_statistics(Interp& in, RegressSummary& s, const BlockMatrix& V, bool two_stage, double wald) {
  // A dropped column is recognised by a zero on the diagonal of V, so k counts the coefficients
  // really estimated.
  const int p = V.rows;
  int k = p;
  for (int j = 0; j < p; ++j)
    if (V.at(j, j) == 0) --k;
  s.k = int16_t(k);
  s.df_r = s.N - k;
  // With two group dummies and hascons the constant is dropped: p = 3 but k = 2. For N = 10 that
  // gives df_r = 8, df_m = 1 and df_t = 9.
  s.df_m = int16_t(k - s.c);
  s.df_t = s.N - s.c;
  // A nonzero corner means the constant survived the sweep, so the regressors did not contain one.
  if (s.hascons && p > 0 && V.at(p - 1, p - 1) != 0) in.console.print_at(kLevelNote, "(Note: hascons false)\n");
  if (two_stage) {
    // The model sum may be negative here and is kept so; ordinary least squares holds it at zero.
    s.mss = s.tss - s.rss;
  } else {
    s.mss = s.tss - s.rss;
    if (s.mss < 0) s.mss = 0;
  }
  s.s2 = s.df_r > 0 ? s.rss / s.df_r : 0;
  // Missing when the dependent variable does not vary, and also, by the next test, when the
  // residual sum exceeds the total.
  s.r2 = s.tss > 0 ? 1 - s.rss / s.tss : kMissing;
  if (s.r2 < 0) s.r2 = kMissing;
  if (two_stage) {
    bool wald_ok = s.c == 1 && s.tss > 0 && s.df_m > 0;
    if (!wald_ok) s.r2 = kMissing;
    // Turns the Wald form into F by dividing by s2 and df_m; show_estimates reverses exactly this
    // for a replay, so the two must change together.
    s.F = wald_ok && s.s2 > 0 ? wald / (s.s2 * s.df_m) : kMissing;
  } else {
    s.F = s.s2 > 0 && s.df_m > 0 ? (s.mss / s.df_m) / s.s2 : kMissing;
  }
  // Continuing the example with x = 1, 2, 3: r2 = 1 - 1.5 / 14 = 0.893, N - c = 2 and df_r = 1, so
  // the result is 1 - 0.107 * 2 = 0.786.
  s.adj_r2 = !is_missing(s.r2) && s.df_r > 0 ? 1 - (1 - s.r2) * double(s.N - s.c) / s.df_r : kMissing;
  publish_fit_results(in, s);
}

// One analysis-of-variance row: label, SS, df, MS.
bool anova_row(Console& con, const char* label, double ss, long df) {
  if (con.printf_at(kLevelHeading, "%8s | ", label)) return true;
  con.print_at(kLevelResult, formatted_number("%11.2g", ss));
  // Six digits and more (large data) keep a blank before them.
  con.printf_at(kLevelResult, df > 99999 ? " %ld" : "%6ld ", df);
  return con.print_at(kLevelResult, formatted_number("%11.2g", df != 0 ? ss / df : kMissing));
}

std::string rule(int dashes_left, int dashes_right) {
  return std::string(size_t(dashes_left), '-') + "+" + std::string(size_t(dashes_right), '-');
}

int display_regression(Interp& in, const RegressSummary& s, const Coefficients& coef, const BlockMatrix& V,
                       const BlockMatrix& onex, const BlockMatrix* s2, bool two_stage, bool beta) {
  Console& con = in.console;
  // Standardised coefficients need the variances, which a two-stage fit does not store; the
  // request is then ignored without a message.
  if (two_stage || s2 == nullptr) beta = false;
  const std::string short_rule = rule(9, 30);
  const std::string gap(8, ' ');
  bool stop = false;
  if (two_stage) stop = con.print_at(kLevelHeading, std::string(65, ' ') + "(2SLS)\n");
  else if (s.step != -1) stop = con.print_at(kLevelHeading, std::string(61, ' ') + "(stepwise)\n");
  else stop = con.print_at(kLevelHeading, "\n");
  if (stop) return 1;
  con.print_at(kLevelHeading, "  Source |" + std::string(5, ' ') + "SS" + std::string(9, ' ') + "df" + std::string(7, ' ') + "MS" +
                                  std::string(11, ' ') + "Number of obs =");
  if (con.printf_at(kLevelResult, "%8ld\n", long(s.N))) return 1;
  con.print_at(kLevelHeading, short_rule + gap);
  con.printf_at(kLevelHeading, "F(%3d,%6ld) =", int(s.df_m), long(s.df_r));
  if (con.print_at(kLevelResult, formatted_number("%8.2f", s.F) + "\n")) return 1;
  // The result is not tested here or at the other two rows; the checked print that ends each line
  // catches a stop.
  anova_row(con, "Model", s.mss, s.df_m);
  con.printf_at(kLevelHeading, "%s%-14s= ", gap.c_str(), "Prob > F");
  if (con.print_at(kLevelResult, formatted_number("%7.4f", fprob(s.df_m, s.df_r, s.F)) + "\n")) return 1;
  anova_row(con, "Residual", s.rss, s.df_r);
  con.printf_at(kLevelHeading, "%s%-14s= ", gap.c_str(), "R-square");
  if (con.print_at(kLevelResult, formatted_number("%7.4f", s.r2) + "\n")) return 1;
  con.print_at(kLevelHeading, short_rule + gap);
  con.printf_at(kLevelHeading, "%-14s= ", "Adj R-square");
  if (con.print_at(kLevelResult, formatted_number("%7.4f", s.adj_r2) + "\n")) return 1;
  anova_row(con, "Total", s.tss, s.df_t);
  con.print_at(kLevelHeading, gap + "Root MSE      = ");
  if (con.print_at(kLevelResult, formatted_number("%7.2g", std::sqrt(s.s2)) + "\n")) return 1;
  con.print_at(kLevelHeading, "\n");
  CoefficientTable table;
  table.summary = &s;
  table.coef = &coef;
  table.V = &V;
  table.onex = &onex;
  table.s2 = beta ? s2 : nullptr;
  table.scale = s.s2;
  table.beta = beta;
  return print_coefficient_table(in, table);
}

// Stops at the first block that cannot be stored and leaves the earlier ones in place, so the
// caller must delete the estimates when this returns false.
bool store_fit(Interp& in, const Fit& fit) {
  if (!store_summary(in, fit.summary)) return false;
  if (!store_matrix(in, "1'x", fit.onex, kFormFull)) return false;
  if (!store_matrix(in, "x'y", fit.xy, kFormFull)) return false;
  // V goes under the name x'x although it is the inverse; predict and the replay rely on that.
  if (!store_matrix(in, "x'x", fit.V, kFormSymmetric)) return false;
  if (!store_coefficients(in, fit.coef)) return false;
  if (fit.two_stage) {
    if (!store_matrix(in, "xrx", fit.xrx, kFormSymmetric)) return false;
    if (!store_matrix(in, "xry", fit.xry, kFormFull)) return false;
    if (!store_matrix(in, "x'z", fit.xz, kFormFull)) return false;
    if (!store_matrix(in, "z'y", fit.zy, kFormFull)) return false;
    if (!store_matrix(in, "z'z", fit.zz, kFormSymmetric)) return false;
  } else {
    if (!store_matrix(in, "s2", fit.s2, kFormFull)) return false;
  }
  return true;
}

// Statistics and display from the stored blocks (new estimation and replay).
int show_estimates(Interp& in, bool output, bool beta, double wald) {
  RegressSummary s;
  Coefficients coef;
  BlockMatrix V, onex, s2;
  // The blocks are also checked against each other: V and the sums must have as many columns as
  // there are coefficients.
  if (!load_summary(in, &s) || !load_coefficients(in, &coef) || !load_matrix(in, "x'x", &V) || !load_matrix(in, "1'x", &onex) ||
      V.rows != int(coef.b.size()) || onex.cols != V.rows)
    return report_error(in, kErrNoEstimates);
  // The xrx block, written by two-stage fits alone, is the mark that tells the two kinds apart in
  // the store.
  const bool two_stage = in.store.find("xrx", kBlockEstimates) != kNoBlock;
  const bool have_s2 = load_matrix(in, "s2", &s2) && s2.cols == V.rows + 1;
  if (two_stage && std::isnan(wald)) {
    // A replay: recover the Wald form from the stored F.
    double s2_old = s.s2;
    // Must run before regression_statistics overwrites F and s2. With F = 4, s2 = 1.5 and df_m = 2
    // the form is 12. A missing F gives 0, and the conditions that made it missing make it missing
    // again.
    wald = is_missing(s.F) ? 0 : s.F * s2_old * s.df_m;
  }
  regression_statistics(in, s, V, two_stage, wald);
  if (!store_summary(in, s)) {
    delete_estimates(in);
    return kErrNoRoom;
  }
  if (!output) return 0;
  return display_regression(in, s, coef, V, onex, have_s2 ? &s2 : nullptr, two_stage, beta);
}

// Fits, stores and shows the estimates of the accumulated matrix.
int estimate_from_moments(Interp& in, const MomentMatrix& m, const std::vector<std::string>& names, const RegressOptions& opt,
                          bool weighted, bool two_stage, int nE, int nX, int step) {
  // The old estimates go first, so an estimation that fails leaves none behind.
  delete_estimates(in);
  if (m.n == 0) return report_error(in, kErrNoObservations);
  Fit fit;
  if (two_stage) fit_two_stage(in, m, opt, names, nE, nX, weighted, &fit);
  else fit_ols(in, m, opt, names, weighted, &fit);
  fit.summary.hascons = opt.hascons ? 1 : 0;
  // Provisional: counts dropped coefficients too, until the statistics step replaces it.
  fit.summary.k = int16_t(fit.coef.b.size());
  fit.summary.step = int16_t(step);
  if (!store_fit(in, fit)) {
    delete_estimates(in);
    return kErrNoRoom;
  }
  // Set once the blocks are stored, because the replay and predict decide by this kind whether
  // there are estimates to use.
  estimation_kind(in) = kKindRegress;
  // For a two-stage fit, summary.F still carries the undivided Wald form here. The 0 for ordinary
  // least squares is not used, but it must not be NaN, which marks a replay.
  return show_estimates(in, opt.output, opt.beta, two_stage ? fit.summary.F : 0);
}

}  // namespace

int cmd_regress(Interp& in, int) {
  in.decl.varlist = Allow::kOptional;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  // Clears the results of an earlier command, so that a failure further down cannot leave them to
  // be read as new.
  for (double& r : in.result_table) r = kMissing;
  const bool by = in.by_state != 0;
  if (by) {
    if (!in.parse.varlist_given) return report_error(in, kErrNotWithBy);
    reset_options(in);
  }
  RegressOptions opt;
  opt.format = switch_option(in, "format", 1, 1) != 0;
  opt.output = switch_option(in, "output", 1, 1) != 0;
  opt.beta = switch_option(in, "beta", 1, 0) != 0;
  // These options shape a new fit and are not read on a replay, which can change just the output
  // and the beta display.
  if (in.parse.varlist_given) {
    opt.means = switch_option(in, "means", 1, 0) != 0;
    opt.scale = switch_option(in, "scale", 1, 1) != 0;
    opt.constant = switch_option(in, "constant", 1, 1) != 0;
    opt.hascons = switch_option(in, "hascons", 1, 0) != 0;
    // Overrides a request for no constant, since hascons needs the constant's column to sweep.
    if (opt.hascons) opt.constant = true;
  }
  rc = check_options(in);
  if (rc != 0) return rc;

  if (!in.parse.varlist_given) {
    int kind = estimation_kind(in);
    if ((kind != 1 && kind != 2) || in.store.find("reg", kBlockEstimates) == kNoBlock) return report_error(in, kErrNoEstimates);
    return show_estimates(in, opt.output, opt.beta, std::nan(""));
  }

  // The variable list, rearranged for two-stage estimation.
  const std::vector<int>& list = in.parse.varlist;
  std::vector<int> vars;
  int nE = 0, nX = 0;
  bool two_stage = false;
  const size_t groups = in.parse.group_starts.size();
  if (groups > 1) return report_error(in, kErrSyntax);
  if (groups == 1) {
    const int gs = in.parse.group_starts[0], ge = in.parse.group_ends[0];
    // The group needs the dependent variable and at least one regressor before it, and at least as
    // many instruments as there are regressors ahead of it.
    if (gs <= 1 || ge - gs < gs - 1) return report_error(in, kErrSyntax);
    std::vector<int> regressors, instruments(list.begin() + gs, list.begin() + ge);
    for (int i = 1; i < int(list.size()); ++i)
      if (i < gs || i >= ge) regressors.push_back(list[i]);
    auto contains = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    // Sorts the list into dependent, endogenous, exogenous and excluded instruments, the order
    // fit_two_stage counts on. For y x1 x2 (x2 z1), gs is 3 and ge 5; x1 is no instrument and so
    // endogenous, x2 is in both lists and so exogenous, and the result is y x1 x2 z1 with nE = 1
    // and nX = 1.
    vars.push_back(list[0]);
    for (int r : regressors)
      if (!contains(instruments, r)) vars.push_back(r), ++nE;
    for (int r : regressors)
      if (contains(instruments, r)) vars.push_back(r), ++nX;
    // The test against vars keeps an instrument that is listed twice from entering twice.
    for (int z : instruments)
      if (!contains(regressors, z) && !contains(vars, z)) vars.push_back(z);
    two_stage = true;
  } else {
    vars = list;
  }
  for (int v : vars)
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);

  MomentRequest req;
  req.vars = vars;
  req.weighted = in.parse.exp_given;
  req.scale = opt.scale;
  MomentMatrix m;
  rc = accumulate_moments(in, req, kMaxMomentVariables - 1, m);
  if (rc != 0) return rc;
  if (opt.means) print_means_table(in, req, m, opt.format);

  std::vector<std::string> names;
  // Names follow the rearranged order, so names[r - 1] belongs to moment index r.
  for (int v : vars) names.emplace_back(in.data.var(v).name);
  return estimate_from_moments(in, m, names, opt, req.weighted, two_stage, nE, nX, -1);
}

// Entry for callers that already hold the moments. names[0] must be the dependent variable and the
// rest must follow the matrix order; a step other than -1 puts the stepwise heading on the table.
// As in the command, the previous estimates are replaced.
int regress_from_moments(Interp& in, const MomentMatrix& m, const std::vector<std::string>& names, bool weighted,
                         bool constant, int step, bool output) {
  RegressOptions opt;
  opt.constant = constant;
  opt.output = output;
  return estimate_from_moments(in, m, names, opt, weighted, false, 0, 0, step);
}

}  // namespace korex
