/*
 * Fits models by maximum likelihood for commands that supply their own log likelihood function,
 * then stores and prints the estimates. Rows are read into MlData, which keep_rows can thin, and
 * independent_columns picks the regressors that can be estimated together. make_design
 * standardizes those columns, newton_maximize climbs the likelihood in these working units, and
 * to_data_units turns the answer back. The summary statistics live in a stored "mle" block beside
 * the estimates, and the display reads both back from the store, so the two must be stored or
 * dropped together.
 */
#include "korex/stats/mle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/block_bytes.h"
#include "korex/stats/sweep.h"

namespace korex {

// Hands rc back unchanged, so that a caller can print its message and leave in one return
// statement.
int report_text(Interp& in, const std::string& text, int rc) {
  LevelGuard g(in.console, kLevelError);
  in.console.print(text);
  return rc;
}

// Leaves options->notes as the caller set it. The option check is left to finish_ml_options, so a
// command can read options of its own between the two calls.
int parse_ml_command(Interp& in, MlCommandOptions* options) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kOptional;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.by_state != 0) {
    if (!in.parse.varlist_given) return report_error(in, kErrNotWithBy);
    reset_options(in);
  }
  options->max_iterations = integer_option(in, "iterate", 2, 50);
  options->log = switch_option(in, "log", 3, 1) != 0;
  options->output = switch_option(in, "output", 1, 1) != 0;
  return 0;
}

int finish_ml_options(Interp& in, MlCommandOptions* options) {
  int rc = check_options(in);
  if (rc != 0) return rc;
  if ((rc = range_check(in, options->max_iterations, 1, 1000, "iterate")) != 0) return rc;
  // Turning the output off silences the log and the notes too, even when the log was asked for.
  if (!options->output) options->log = options->notes = false;
  return 0;
}

// Reads the rows in range that meet the condition and have no missing value. n counts rows while N
// sums weights: three rows weighted 2, 1 and 3 give n = 3 and N = 6. No usable row is not an error
// here: the result is 0 with n = 0, which the caller must check. After a non-zero return the data
// may be partly filled.
int read_ml_data(Interp& in, int yvar, int dvar, const std::vector<int>& regressors, MlData* data) {
  // The order matters below: the outcome is row[0], the second variable, if there is one, is
  // row[1], and the regressors are the last q entries.
  std::vector<int> vars{yvar};
  if (dvar > 0) vars.push_back(dvar);
  vars.insert(vars.end(), regressors.begin(), regressors.end());
  for (int v : vars)
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
  const int q = int(regressors.size());
  *data = MlData{};
  data->q = q;
  data->weighted = in.parse.exp_given;
  std::vector<double> row(vars.size());
  // An empty range would give a negative count, which as size_t would become a huge reservation;
  // max stops it at 0.
  const size_t range = size_t(std::max(0, in.parse.last - in.parse.first + 1));
  data->x.reserve(range * q);
  data->y.reserve(range);
  data->w.reserve(range);
  if (dvar > 0) data->d.reserve(range);
  for (int obs = in.parse.first; obs <= in.parse.last; ++obs) {
    if (in.interrupted()) return 1;
    if (!eval_condition(in, obs)) continue;
    bool usable = true;
    for (size_t i = 0; i < vars.size() && usable; ++i) {
      row[i] = in.data.get_number(vars[i], obs);
      usable = !is_missing(row[i]);
    }
    if (!usable) continue;
    double w = 1;
    if (data->weighted) {
      w = eval_number(in, in.exp_expr, obs);
      // Tested before the whole-number check, so a weight of -1.5 only skips the row, while 1.5
      // ends the command with 401. Rows already skipped for missing values never have their weight
      // looked at.
      if (is_missing(w) || w <= 0) continue;
      if (w != std::floor(w)) return report_text(in, "may not use non-integer frequency weights\n", 401);
    }
    data->y.push_back(row[0]);
    if (dvar > 0) data->d.push_back(row[1]);
    data->x.insert(data->x.end(), row.end() - q, row.end());
    data->w.push_back(w);
    data->N += w;
    ++data->n;
  }
  return 0;
}

// Compacts the rows in place and keeps their order. r never passes i, so no row is overwritten
// before it is read: keep = {1, 0, 1} moves row 2 into slot 1. `keep` needs an entry for each of
// the n rows. N is summed again because other code divides by it.
void keep_rows(MlData* data, const std::vector<uint8_t>& keep) {
  int r = 0;
  double N = 0;
  const int q = data->q;
  for (int i = 0; i < data->n; ++i) {
    if (!keep[i]) continue;
    data->y[r] = data->y[i];
    if (!data->d.empty()) data->d[r] = data->d[i];
    data->w[r] = data->w[i];
    for (int j = 0; j < q; ++j) data->x[size_t(r) * q + j] = data->x[size_t(i) * q + j];
    N += data->w[i];
    ++r;
  }
  data->n = r;
  data->N = N;
  data->y.resize(size_t(r));
  if (!data->d.empty()) data->d.resize(size_t(r));
  data->w.resize(size_t(r));
  data->x.resize(size_t(r) * q);
}

void make_design(const MlData& data, const std::vector<int>& cols, bool constant, bool centre, WorkingDesign* wd) {
  const int n = data.n, q = data.q, k = int(cols.size());
  wd->n = n;
  wd->p = k + (constant ? 1 : 0);
  wd->constant = constant;
  wd->cols = cols;
  wd->shift.assign(size_t(k), 0.0);
  wd->scale.assign(size_t(k), 1.0);
  // Everything starts at 1 and the last loop overwrites only the first k columns, which leaves the
  // constant's column as it must be.
  wd->z.assign(size_t(n) * wd->p, 1.0);
  // Row by row, all columns at once: the data are stored by rows.
  const size_t kk = size_t(k);
  std::vector<double> big(kk, 0.0), inverse(kk, 0.0), mean(kk, 0.0), s1(kk, 0.0), s2(kk, 0.0);
  for (int i = 0; i < n; ++i) {
    const double* x = &data.x[size_t(i) * q];
    for (int c = 0; c < k; ++c) big[c] = std::max(big[c], std::fabs(x[cols[c]]));
  }
  double sw = 0;
  for (int i = 0; i < n; ++i) sw += data.w[i];
  for (int c = 0; c < k; ++c) {
    // Scaled by the largest magnitude first, so that no square overflows.
    if (big[c] == 0 || !std::isfinite(big[c])) big[c] = 1;
    inverse[c] = 1 / big[c];
  }
  if (centre && sw > 0) {
    for (int i = 0; i < n; ++i) {
      const double* x = &data.x[size_t(i) * q];
      const double w = data.w[i];
      for (int c = 0; c < k; ++c) s1[c] += w * (x[cols[c]] * inverse[c]);
    }
    for (int c = 0; c < k; ++c) mean[c] = s1[c] / sw;
  }
  // s1 is used again, now for the sum of deviations. Without centring the mean stays 0, and the
  // correction by s1 below still yields the variance about the true mean.
  std::fill(s1.begin(), s1.end(), 0.0);
  for (int i = 0; i < n; ++i) {
    const double* x = &data.x[size_t(i) * q];
    const double w = data.w[i];
    for (int c = 0; c < k; ++c) {
      const double e = x[cols[c]] * inverse[c] - mean[c];
      s1[c] += w * e;
      s2[c] += w * e * e;
    }
  }
  std::vector<double> a(kk, 0.0), b(kk, 0.0);
  for (int c = 0; c < k; ++c) {
    // The corrected two-pass variance (the sum of deviations removes the
    // rounding left in the mean).
    const double var = sw > 0 ? (s2[c] - s1[c] * s1[c] / sw) / sw : 0;
    double sd = var > 0 ? std::sqrt(var) : 0;
    // A column that does not vary has no spread to divide by, so it keeps a unit sd. The negated
    // test would catch a NaN as well.
    if (!(sd > 0)) sd = 1;
    wd->shift[c] = mean[c] * big[c];
    wd->scale[c] = sd * big[c];
    a[c] = inverse[c] / sd;
    b[c] = mean[c] / sd;
  }
  for (int i = 0; i < n; ++i) {
    const double* x = &data.x[size_t(i) * q];
    double* z = &wd->z[size_t(i) * wd->p];
    // Equals (x - shift) / scale, but through the prescaled factors a and b.
    for (int c = 0; c < k; ++c) z[c] = x[cols[c]] * a[c] - b[c];
  }
}

// Returns the columns that are not collinear with earlier ones, in the order of `cols`. `dropped`
// is indexed by data column, not by position in `cols`, and has q entries.
std::vector<int> independent_columns(const Interp& in, const MlData& data, const std::vector<int>& cols, bool centred,
                                     std::vector<uint8_t>* dropped) {
  dropped->assign(size_t(data.q), 0);
  if (cols.empty()) return {};
  // The (centred) cross products of the columns, scaled by their largest
  // magnitudes so that no square overflows; the relative tolerance of the
  // sweep makes the scale irrelevant otherwise.
  const int k = int(cols.size()), q = data.q, n = data.n;
  std::vector<double> scale(static_cast<size_t>(k), 0.0), mean(static_cast<size_t>(k), 0.0), e(static_cast<size_t>(k));
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < k; ++a) scale[a] = std::max(scale[a], std::fabs(data.x[size_t(i) * q + cols[a]]));
  // A column of zeros, or one with an infinite value, gets the factor 1 instead of a division by
  // zero or a factor of 0.
  for (double& v : scale) v = v > 0 && std::isfinite(v) ? 1 / v : 1;
  if (centred && data.N > 0) {
    for (int i = 0; i < n; ++i)
      for (int a = 0; a < k; ++a) mean[a] += data.w[i] * data.x[size_t(i) * q + cols[a]] * scale[a];
    // Divides by data.N without summing the weights again, so N must agree with w whenever rows
    // have been removed.
    for (double& m : mean) m /= data.N;
  }
  std::vector<double> cross(size_t(k) * k, 0.0);
  for (int i = 0; i < n; ++i) {
    const double w = data.w[i];
    for (int a = 0; a < k; ++a) e[a] = data.x[size_t(i) * q + cols[a]] * scale[a] - mean[a];
    for (int a = 0; a < k; ++a) {
      const double wa = w * e[a];
      for (int b = a; b < k; ++b) cross[size_t(a) * k + b] += wa * e[b];
    }
  }
  auto A = std::make_unique<SquareMatrix>();
  // Only the upper triangle was accumulated; it is mirrored here so that the sweep gets a full
  // symmetric matrix.
  for (int a = 0; a < k; ++a)
    for (int b = a; b < k; ++b) A->a[a][b] = A->a[b][a] = cross[size_t(a) * k + b];
  SweepControls controls;
  controls.floor = in.settings.tol_floor;
  controls.relative = in.settings.tol_relative;
  controls.pivot = 0;  // in list order: the later of two collinear regressors goes
  uint8_t state[kMomentSize] = {};
  sweep_block(*A, 0, k - 1, -1, controls, state);
  std::vector<int> kept;
  for (int a = 0; a < k; ++a) {
    if (state[a] == kDropped) (*dropped)[cols[a]] = 1;
    else kept.push_back(cols[a]);
  }
  return kept;
}

namespace {

// Cholesky factor of the p x p matrix `a` (by rows) in place, lower
// triangle; false when it is not positive definite.
bool cholesky(std::vector<long double>& a, int p) {
  // Works column by column and reads only the lower triangle; the upper one keeps its input
  // values. For {4, 2; 2, 5} the first pivot gives 2, the entry below it 2 / 2 = 1, and the second
  // pivot sqrt(5 - 1) = 2.
  for (int j = 0; j < p; ++j) {
    long double d = a[size_t(j) * p + j];
    for (int k = 0; k < j; ++k) d -= a[size_t(j) * p + k] * a[size_t(j) * p + k];
    // Written as a negation so that a NaN pivot fails too. The cast also refuses a pivot too large
    // for a double.
    if (!(d > 0) || !std::isfinite(double(d))) return false;
    d = std::sqrt(d);
    a[size_t(j) * p + j] = d;
    for (int i = j + 1; i < p; ++i) {
      long double s = a[size_t(i) * p + j];
      for (int k = 0; k < j; ++k) s -= a[size_t(i) * p + k] * a[size_t(j) * p + k];
      a[size_t(i) * p + j] = s / d;
    }
  }
  return true;
}

// Solves L L' x = g.
void cholesky_solve(const std::vector<long double>& L, int p, const std::vector<double>& g, std::vector<double>* x) {
  std::vector<long double> y(static_cast<size_t>(p));
  for (int i = 0; i < p; ++i) {
    long double s = g[i];
    for (int k = 0; k < i; ++k) s -= L[size_t(i) * p + k] * y[k];
    y[i] = s / L[size_t(i) * p + i];
  }
  // Back substitution with L', read from the lower triangle by swapping the indices. y is
  // overwritten from the end, so the entries used in each sum are already final. With L = {2, 0;
  // 1, 2} and g = (8, 9), the first pass gives (4, 2.5) and this one (1.375, 1.25).
  for (int i = p - 1; i >= 0; --i) {
    long double s = y[i];
    for (int k = i + 1; k < p; ++k) s -= L[size_t(k) * p + i] * y[k];
    y[i] = s / L[size_t(i) * p + i];
  }
  x->assign(size_t(p), 0.0);
  for (int i = 0; i < p; ++i) (*x)[i] = double(y[i]);
}

}  // namespace

// Solves for one unit vector per column of V. When the matrix is not positive definite it returns
// false and leaves V untouched.
bool invert_information(const std::vector<double>& info, int p, std::vector<double>* V) {
  std::vector<long double> L(info.begin(), info.end());
  if (!cholesky(L, p)) return false;
  V->assign(size_t(p) * p, 0.0);
  std::vector<double> e(static_cast<size_t>(p)), col;
  for (int j = 0; j < p; ++j) {
    std::fill(e.begin(), e.end(), 0.0);
    e[j] = 1;
    cholesky_solve(L, p, e, &col);
    for (int i = 0; i < p; ++i) (*V)[size_t(i) * p + j] = col[i];
  }
  // The columns were solved separately and may differ in their last digits, so both halves get the
  // average and V is exactly symmetric.
  for (int i = 0; i < p; ++i)
    for (int j = i + 1; j < p; ++j) (*V)[size_t(i) * p + j] = (*V)[size_t(j) * p + i] = 0.5 * ((*V)[size_t(i) * p + j] + (*V)[size_t(j) * p + i]);
  return true;
}

namespace {

void log_iteration(Interp& in, int iteration, double ll) {
  in.console.printf_at(kLevelHeading, "Iteration %d:  Log Likelihood = ", iteration);
  in.console.print_at(kLevelResult, formatted_number("%10.0g", ll) + "\n");
}

// A step whose Newton decrement g'I^-1 g is below this ends the iterations:
// the error left after it is of the order of its square.
constexpr double kFinalDecrement = 1e-10;
// A parameter that still moves this much (relative, in working units) in
// that final step runs away: the likelihood has no maximum.
constexpr double kRunaway = 1e-4;
// The full step plus 40 halvings makes at most 41 trials, the shortest with t = 2^-40.
constexpr int kMaxHalvings = 40;
// Below this decrement a step gains less than the sum's rounding.
constexpr double kTrustDecrement = 1e-6;

}  // namespace

// f must return the log likelihood, its gradient and the information (the negative second
// derivatives) at b, or false where it cannot be evaluated. Failure to converge prints its message
// here, but divergence only sets result->diverging, so the caller has to report it. An interrupt
// returns 1. b, ll and iterations are filled only once the loop ends normally.
int newton_maximize(Interp& in, const Likelihood& f, const std::vector<double>& start, int max_iterations, bool log,
                    NewtonResult* result) {
  const int p = int(start.size());
  std::vector<double> b = start, g(static_cast<size_t>(p)), info(static_cast<size_t>(p) * p), d, trial(static_cast<size_t>(p));
  std::vector<double> g_trial(g), info_trial(info);
  double ll = 0;
  if (!f(b, true, &ll, &g, &info)) return report_text(in, "convergence not achieved\n", kNewtonNotConverged);
  if (log) log_iteration(in, 0, ll);
  int iteration = 0;
  for (;;) {
    if (in.interrupted()) return 1;
    // With no parameters the log likelihood at the start is already the answer.
    if (p == 0) break;
    std::vector<long double> L(info.begin(), info.end());
    if (!cholesky(L, p)) {
      // The information vanished: the probabilities reached 0 or 1.
      int worst = 0;
      // The parameter with the largest magnitude, in working units, is named as the one running
      // away.
      for (int j = 1; j < p; ++j)
        if (std::fabs(b[j]) > std::fabs(b[worst])) worst = j;
      result->diverging = worst;
      return kNewtonDiverged;
    }
    cholesky_solve(L, p, g, &d);
    double decrement = 0;
    for (int j = 0; j < p; ++j) decrement += g[j] * d[j];
    if (decrement < kFinalDecrement * 1e-4) break;  // already at the maximum
    // Comes after the test for the maximum, so a fit that arrived there with its last permitted
    // step still counts as converged.
    if (iteration >= max_iterations) return report_text(in, "convergence not achieved\n", kNewtonNotConverged);
    // Each trial is evaluated with its derivatives: the accepted one needs
    // them next, and rejections are rare.
    double t = 1, ll_trial = 0;
    bool accepted = false;
    for (int h = 0; h <= kMaxHalvings && !accepted; ++h, t *= 0.5) {
      for (int j = 0; j < p; ++j) trial[j] = b[j] + t * d[j];
      // Close to the maximum the gain is below the rounding of the sum:
      // the full step is taken on the quadratic model's word.
      accepted = f(trial, true, &ll_trial, &g_trial, &info_trial) &&
                 (ll_trial >= ll || (h == 0 && decrement < kTrustDecrement));
    }
    if (!accepted) {
      if (decrement < kFinalDecrement) break;  // rounding only: b is the maximum
      return report_text(in, "convergence not achieved\n", kNewtonNotConverged);
    }
    double moved = 0;
    int mover = 0;
    for (int j = 0; j < p; ++j) {
      // Relative for large parameters and nearly absolute close to zero: a move from 9 to 10
      // counts as 1 / 11, one from 0 to 0.001 as about 0.001.
      double m = std::fabs(trial[j] - b[j]) / (1 + std::fabs(trial[j]));
      if (m > moved) moved = m, mover = j;
    }
    // The accepted trial becomes the current point together with its derivatives. Rejected trials
    // only touch the trial buffers, so b, g, info and ll always belong to the same point.
    b.swap(trial);
    g.swap(g_trial);
    info.swap(info_trial);
    ll = ll_trial;
    ++iteration;
    if (log) log_iteration(in, iteration, ll);
    // The decrement is that of the step just taken. A tiny gain with a parameter still on the move
    // means the likelihood is flat in that direction.
    if (decrement < kFinalDecrement) {
      if (moved > kRunaway) {
        result->diverging = mover;
        return kNewtonDiverged;
      }
      break;
    }
  }
  result->b = b;
  result->ll = ll;
  result->iterations = iteration;
  // info was evaluated at the final b, so V belongs to the reported estimates. This can fail only
  // after a last step, since the other exits have just factored the same matrix; no parameter
  // stands out then, and index 0 is reported.
  if (p > 0 && !invert_information(info, p, &result->V)) {
    result->diverging = 0;
    return kNewtonDiverged;
  }
  return kNewtonConverged;
}

// bw must hold the regressors in the order of wd.cols, then the constant. With shift 4, scale 2
// and bw = (3, 1) the slope is 3 / 2 = 1.5 and the constant 1 - 4 * 1.5 = -5. Without a constant
// the shift is ignored, which is right only for an uncentred design or a likelihood that a common
// offset does not change.
void to_data_units(const WorkingDesign& wd, const std::vector<double>& bw, const std::vector<double>& Vw,
                   std::vector<double>* b, std::vector<double>* V) {
  const int p = wd.p, k = int(wd.cols.size());
  // beta = T bw: beta_j = bw_j / scale_j; the constant loses shift_j beta_j.
  std::vector<long double> T(size_t(p) * p, 0.0L);
  for (int j = 0; j < k; ++j) T[size_t(j) * p + j] = 1.0L / wd.scale[j];
  if (wd.constant) {
    T[size_t(k) * p + k] = 1;
    for (int j = 0; j < k; ++j) T[size_t(k) * p + j] = -(long double)wd.shift[j] / wd.scale[j];
  }
  b->assign(size_t(p), 0.0);
  for (int i = 0; i < p; ++i) {
    long double s = 0;
    for (int j = 0; j < p; ++j) s += T[size_t(i) * p + j] * bw[j];
    (*b)[i] = double(s);
  }
  // The covariance goes through the same linear map, V = T Vw T', in two products.
  std::vector<long double> TV(size_t(p) * p, 0.0L);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      long double s = 0;
      for (int l = 0; l < p; ++l) s += T[size_t(i) * p + l] * Vw[size_t(l) * p + j];
      TV[size_t(i) * p + j] = s;
    }
  V->assign(size_t(p) * p, 0.0);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      long double s = 0;
      for (int l = 0; l < p; ++l) s += TV[size_t(i) * p + l] * T[size_t(j) * p + l];
      (*V)[size_t(i) * p + j] = double(s);
    }
}

namespace {

// Six doubles, two two-byte fields and the nine bytes of name2, 61 in all. It must change together
// with the fields that the store and load functions write and read.
constexpr int kMleBytes = 6 * 8 + 2 * 2 + 9;

}  // namespace

bool store_mle_record(Interp& in, const MleRecord& r) {
  uint8_t bytes[kMleBytes];
  uint8_t* p = bytes;
  for (double x : {r.ll, r.ll0, r.chi2, r.prob, r.pseudo_r2, r.failures}) put(p, x);
  put(p, r.iterations);
  put(p, r.df);
  std::memcpy(p, r.name2, 9);
  // The old block goes before the new one is created, so when there is no room the earlier record
  // is lost as well.
  in.store.remove(in.store.find("mle", kBlockEstimates));
  BlockId b = in.store.create("mle", kBlockEstimates, 1, kMleBytes);
  if (b == kNoBlock) return false;
  in.store.write(b, 0, bytes, kMleBytes);
  return true;
}

bool load_mle_record(const Interp& in, MleRecord* r) {
  BlockId b = in.store.find("mle", kBlockEstimates);
  // A block shorter than the record counts as absent, so the read below stays within it.
  if (b == kNoBlock || in.store.data_bytes(b) < kMleBytes) return false;
  uint8_t bytes[kMleBytes];
  in.store.read(b, 0, bytes, kMleBytes);
  const uint8_t* p = bytes;
  // The fields must be read in exactly the order in which store_mle_record put them.
  for (double* x : {&r->ll, &r->ll0, &r->chi2, &r->prob, &r->pseudo_r2, &r->failures}) get(p, x);
  get(p, &r->iterations);
  get(p, &r->df);
  std::memcpy(r->name2, p, 9);
  // Ends the name whatever the stored bytes hold.
  r->name2[8] = 0;
  return true;
}

// Needs ll, ll0 and df to be set. With ll0 = -100 and ll = -80, chi2 is 40 and the pseudo R2 is 40
// / 200 = 0.2. Without degrees of freedom the probability is missing, and an ll0 that is not
// negative makes the pseudo R2 missing.
void finish_mle_record(MleRecord* r) {
  r->chi2 = 2 * (r->ll - r->ll0);
  if (r->chi2 < 0) r->chi2 = 0;
  r->prob = r->df > 0 ? chiprob(r->df, r->chi2) : kMissing;
  // From the clamped chi2, so that a model no better than ll0 shows 0.
  r->pseudo_r2 = r->ll0 < 0 ? r->chi2 / (-2 * r->ll0) : kMissing;
}

void publish_mle_results(Interp& in, const RegressSummary& s, const MleRecord& r) {
  double* t = in.result_table;
  // Clears the whole table first, so that no entry of an earlier command survives; entry 0 stays
  // missing.
  for (int i = 0; i < kResultEntries; ++i) t[i] = kMissing;
  t[1] = s.N;
  t[2] = r.ll;
  t[3] = r.df;
  t[4] = r.ll0;
  t[5] = r.chi2;
  t[6] = r.prob;
  t[7] = r.pseudo_r2;
  t[8] = r.iterations;
  // Depends on the current estimation kind, which must therefore be set before the results are
  // published.
  if (in.estimation_kind == kKindCox) t[9] = r.failures;
}

// `left` holds the text for the left half of the four lines, and the statistics start after column
// 48. Returns 1 as soon as a checked print asks to stop.
int print_mle_header(Interp& in, const RegressSummary& s, const MleRecord& r, const std::string left[4]) {
  Console& con = in.console;
  // A text of 48 characters or more is not cut: it gets one blank and pushes the right half along.
  auto pad = [](const std::string& text) {
    return text.size() < 48 ? text + std::string(48 - text.size(), ' ') : text + " ";
  };
  if (con.print_at(kLevelHeading, s.step != -1 ? std::string(61, ' ') + "(stepwise)\n" : "\n")) return 1;
  con.print_at(kLevelHeading, pad(left[0]) + "Number of obs =");
  if (con.printf_at(kLevelResult, "%8ld\n", long(s.N))) return 1;
  char label[24];
  std::snprintf(label, sizeof label, "chi2(%d)", int(r.df));
  con.printf_at(kLevelHeading, "%s%-14s= ", pad(left[1]).c_str(), label);
  if (con.print_at(kLevelResult, formatted_number("%7.2f", r.chi2) + "\n")) return 1;
  con.printf_at(kLevelHeading, "%s%-14s= ", pad(left[2]).c_str(), "Prob > chi2");
  if (con.print_at(kLevelResult, formatted_number("%7.4f", r.prob) + "\n")) return 1;
  const std::string ll_text = formatted_number("%10.0g", r.ll);
  con.print_at(kLevelHeading, left[3] + "Log Likelihood = ");
  con.print_at(kLevelResult, ll_text);
  // 17 is the length of "Log Likelihood = ". With an empty left[3] and a ten-character value 27
  // columns are used, so 21 blanks follow.
  const size_t used = left[3].size() + 17 + ll_text.size();
  con.printf_at(kLevelHeading, "%s%-14s= ", used < 48 ? std::string(48 - used, ' ').c_str() : " ", "Pseudo R2");
  if (con.print_at(kLevelResult, formatted_number("%7.4f", r.pseudo_r2) + "\n")) return 1;
  return con.print_at(kLevelHeading, "\n") ? 1 : 0;
}

// Works only from the store, so it can show the last estimation again without a new fit. The
// results are published before anything is printed and stay available when the output is stopped.
int show_mle_estimates(Interp& in, const std::string left[4]) {
  Estimates e;
  MleRecord r;
  if (!load_estimates(in, &e) || !load_mle_record(in, &r)) return report_error(in, kErrNoEstimates);
  publish_mle_results(in, e.summary, r);
  if (print_mle_header(in, e.summary, r, left)) return 1;
  CoefficientTable table;
  table.summary = &e.summary;
  table.coef = &e.coef;
  table.V = &e.V;
  table.onex = &e.onex;
  table.normal = true;
  return print_coefficient_table(in, table);
}

int keep_mle_estimates(Interp& in, const Estimates& e, const MleRecord& r, int kind, bool output,
                       const std::string left[4]) {
  int rc = store_estimates(in, e, kind);
  if (rc != 0) return rc;
  if (!store_mle_record(in, r)) {
    // Estimates without their record could not be shown, so they are removed and the kind is
    // cleared, leaving no half-stored estimation.
    delete_estimates(in);
    estimation_kind(in) = kKindNone;
    return kErrNoRoom;
  }
  // Without output the results are still published, so a calling command can read them.
  if (!output) {
    publish_mle_results(in, e.summary, r);
    return 0;
  }
  return show_mle_estimates(in, left);
}

}  // namespace korex
