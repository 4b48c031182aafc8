// logit and probit: maximum likelihood for a 0/1 outcome.
//
//   logit  depvar [indepvars] [=exp] [if exp] [in range] [, options]
//   probit depvar [indepvars] [=exp] [if exp] [in range] [, options]
//
// One handler, argument 1 for logit and 0 for probit. Any non-zero,
// non-missing outcome is 1; =exp is a frequency weight (positive integers;
// observations whose weight is missing or <= 0 are left out). Without a
// variable list the last estimates of the same command are shown again.
// The by prefix is allowed.
//
// Options (switches take the "no" prefix): iterate(#) [it] the most Newton
// steps, 1 to 1000 (50); log [log] the iteration log (on); output [o] the
// display (on); constant [c] the constant (on).
//
// Before the fit: regressors collinear with earlier ones (or with the
// constant) are dropped with a note and shown as "(dropped)"; a regressor
// that separates the outcomes completely ends the command; a two-valued
// regressor one of whose values always has the same outcome is dropped with
// those observations, with a note. Newton-Raphson with step halving runs on
// the regressors centred and scaled; it starts at the constant-only model,
// so iteration 0 is its log likelihood.
//
// Output: the iteration log "Iteration #:  Log Likelihood = ", an empty
// line, then
//   Logit Estimates                                 Number of obs =     300
//                                                   chi2(3)       =   44.21
//                                                   Prob > chi2   =  0.0000
//   Log Likelihood = -98.12345                      Pseudo R2     =  0.1837
// (chi2: the likelihood ratio against the constant-only model, or against
// all coefficients 0 without a constant; pseudo R2 = 1 - ll / ll0), an
// empty line and the coefficient table of regress with z and normal
// probabilities; the dependent variable's row shows the share of ones.
//
// Stored (kind 5 blocks, estimation kind 4 logit, 3 probit): "reg" (N = sum
// of weights, c, k, df_m, the weight flag, the dependent variable, s2 = 1),
// `_coef`, "x'x" (the covariance of the estimates; for probit the inverse of
// the expected information), "1'x", and "mle" (log
// likelihoods, chi2, its P, pseudo R2, iterations, df). _result(): 1 N, 2 ll,
// 3 df, 4 ll0, 5 chi2, 6 P, 7 pseudo R2, 8 iterations. predict gives the
// probability, or xb with "index".
//
// Return codes: 2000 no observations, outcome does not vary, perfect
// prediction or estimates outside the range of doubles; 430 convergence not
// achieved; 401 non-integer weights; 1000 more than 38 variables; 301 replay
// without estimates; 198 options. Every failure leaves the last estimates.
#include "korex/stats/logit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/moments.h"

namespace korex {

namespace {

constexpr double kLogRootTwoPi = 0.91893853320467274178;

// (1 - Phi(x)) / phi(x) for x >= 10 by its continued fraction.
double mills_tail(double x) {
  double t = x;
  for (int k = 60; k >= 1; --k) t = x + k / t;
  return 1 / t;
}

// ln Phi(x) and phi(x) / Phi(x).
void normal_log_cdf(double x, double* log_cdf, double* ratio) {
  if (x < -10) {
    const double r = mills_tail(-x);
    *log_cdf = -0.5 * x * x - kLogRootTwoPi + std::log(r);
    *ratio = 1 / r;
    return;
  }
  const double density = std::exp(-0.5 * x * x - kLogRootTwoPi);
  if (x < 0) {
    const double cdf = 0.5 * std::erfc(-x / std::sqrt(2.0));
    *log_cdf = std::log(cdf);
    *ratio = density / cdf;
  } else {
    const double tail = 0.5 * std::erfc(x / std::sqrt(2.0));
    *log_cdf = std::log1p(-tail);
    *ratio = density / (1 - tail);
  }
}

// One observation's log likelihood, its derivative in the index and minus
// the second derivative.
inline void binary_terms(bool probit, bool success, double eta, double* ll, double* d1, double* d2) {
  if (!probit) {
    // One exponential serves both the likelihood and the probability.
    const double e = std::exp(-std::fabs(eta)), l1p = std::log1p(e);
    const double p = eta >= 0 ? 1 / (1 + e) : e / (1 + e);
    *ll = success ? -(l1p + (eta < 0 ? -eta : 0)) : -(l1p + (eta > 0 ? eta : 0));
    *d1 = (success ? 1 : 0) - p;
    *d2 = p * (1 - p);
    return;
  }
  // Phi(-eta) for a failure: the same function of the mirrored index.
  const double s = success ? eta : -eta;
  double lc, ratio;
  normal_log_cdf(s, &lc, &ratio);
  *ll = lc;
  *d1 = success ? ratio : -ratio;
  *d2 = ratio * (ratio + s);
}

// One pass over the rows: the log likelihood at b and, when G is given, the
// gradient G and the information as a packed upper triangle T (each row's
// products one contiguous run). Built also for processors with wider
// vectors, chosen at run time.
__attribute__((target_clones("avx2", "default"))) double binary_pass(bool probit, int n, int p, const double* Z,
                                                                    const uint8_t* y, const double* weight,
                                                                    const double* b, double* G, double* T) {
  if (G != nullptr) {
    std::fill(G, G + p, 0.0);
    std::fill(T, T + size_t(p) * (p + 1) / 2, 0.0);
  }
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double* __restrict z = Z + size_t(i) * p;
    double eta = 0;
    for (int j = 0; j < p; ++j) eta += z[j] * b[j];
    double l, d1, d2;
    binary_terms(probit, y[i] != 0, eta, &l, &d1, &d2);
    const double w = weight[i];
    sum += w * l;
    if (G == nullptr) continue;
    const double a = w * d1, c = w * d2;
    double* __restrict t = T;
    for (int j = 0; j < p; ++j) {
      G[j] += a * z[j];
      const double cz = c * z[j];
      const int len = p - j;
      for (int k = 0; k < len; ++k) t[k] += cz * z[j + k];
      t += len;
    }
  }
  return sum;
}

// The expected information of the probit likelihood at b (p x p, by rows):
// the sum of w phi(eta)^2 / (Phi(eta) Phi(-eta)) z z'. Its inverse is the
// covariance reported, the one of scoring; Newton's steps use the observed
// information, which converges faster.
std::vector<double> expected_probit_information(int n, int p, const double* Z, const double* weight, const double* b) {
  std::vector<double> info(size_t(p) * p, 0.0);
  for (int i = 0; i < n; ++i) {
    const double* z = Z + size_t(i) * p;
    double eta = 0;
    for (int j = 0; j < p; ++j) eta += z[j] * b[j];
    double lc, up, down;
    normal_log_cdf(eta, &lc, &up);
    normal_log_cdf(-eta, &lc, &down);
    const double c = weight[i] * up * down;
    for (int j = 0; j < p; ++j)
      for (int k = j; k < p; ++k) info[size_t(j) * p + k] += c * z[j] * z[k];
  }
  for (int j = 0; j < p; ++j)
    for (int k = 0; k < j; ++k) info[size_t(j) * p + k] = info[size_t(k) * p + j];
  return info;
}

struct Separation {
  bool complete = false;
  bool partial = false;
  double value = 0;      // the value of a two-valued regressor that decides
  bool predicts = false; // the outcome it decides
};

// How each of the columns `cols` relates to the outcome, in one pass over
// the rows (the data are stored by rows).
std::vector<Separation> separation_of(const MlData& data, const std::vector<uint8_t>& y, const std::vector<int>& cols) {
  const int q = data.q, k = int(cols.size());
  struct Track {
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    double first = 0, second = 0;
    bool seen_second = false, two_valued = true;
  };
  std::vector<Track> tr(static_cast<size_t>(k));
  for (int c = 0; c < k && data.n > 0; ++c) tr[c].first = tr[c].second = data.x[size_t(cols[c])];
  for (int i = 0; i < data.n; ++i) {
    const double* row = &data.x[size_t(i) * q];
    const int o = y[i];
    for (int c = 0; c < k; ++c) {
      Track& t = tr[c];
      const double x = row[cols[c]];
      t.lo[o] = std::min(t.lo[o], x);
      t.hi[o] = std::max(t.hi[o], x);
      if (x != t.first && t.two_valued) {
        if (!t.seen_second) t.second = x, t.seen_second = true;
        else if (x != t.second) t.two_valued = false;
      }
    }
  }
  std::vector<Separation> out(static_cast<size_t>(k));
  for (int c = 0; c < k; ++c) {
    const Track& t = tr[c];
    Separation& s = out[c];
    if (t.hi[0] < t.lo[1] || t.hi[1] < t.lo[0]) {
      s.complete = true;
      continue;
    }
    if (!t.two_valued || !t.seen_second) continue;
    // A value all of whose observations share one outcome.
    for (double v : {std::min(t.first, t.second), std::max(t.first, t.second)}) {
      bool any[2] = {false, false};
      for (int i = 0; i < data.n; ++i)
        if (data.x[size_t(i) * q + cols[c]] == v) any[y[i]] = true;
      if (any[0] != any[1]) {
        s.partial = true;
        s.value = v;
        s.predicts = any[1];
        break;
      }
    }
  }
  return out;
}

int note(Interp& in, const std::string& text) {
  in.console.print_at(kLevelNote, text);
  return 0;
}

}  // namespace

int fit_binary(Interp& in, const MlData& original, const std::vector<int>& cols, const std::vector<std::string>& names,
               const BinaryRequest& req, Estimates* e, MleRecord* r) {
  // The sample is copied only when observations have to go.
  MlData reduced;
  const MlData* sample = &original;
  if (original.n == 0) return report_text(in, "no observations\n", 2000);
  std::vector<uint8_t> dropped(size_t(original.q), 0), y;
  std::vector<int> kept;
  // Collinearity and separation, until neither drops anything more.
  for (bool changed = true; changed;) {
    changed = false;
    const MlData& data = *sample;
    y.assign(size_t(data.n), 0);
    double ones = 0;
    for (int i = 0; i < data.n; ++i) {
      y[i] = data.y[i] != 0;
      ones += y[i] ? data.w[i] : 0;
    }
    if (ones == 0 || ones == data.N) return report_text(in, "outcome does not vary\n", 2000);
    std::vector<int> candidates;
    for (int j : cols)
      if (!dropped[j]) candidates.push_back(j);
    std::vector<uint8_t> collinear;
    kept = independent_columns(in, data, candidates, req.constant, &collinear);
    for (int j : candidates)
      if (collinear[j]) {
        dropped[j] = 1;
        if (req.notes) note(in, "(note: " + names[j + 1] + " dropped because of collinearity)\n");
      }
    const std::vector<Separation> separations = separation_of(data, y, kept);
    for (size_t c = 0; c < kept.size(); ++c) {
      const int j = kept[c];
      const Separation& s = separations[c];
      if (s.complete) return report_text(in, names[j + 1] + " predicts data perfectly\n", 2000);
      if (!s.partial) continue;
      std::vector<uint8_t> keep(size_t(data.n), 1);
      long lost = 0;
      for (int i = 0; i < data.n; ++i)
        if (data.x[size_t(i) * data.q + j] == s.value) keep[i] = 0, lost += long(data.w[i]);
      if (req.notes) {
        std::string value = formatted_number("%9.0g", s.value);
        value.erase(0, value.find_first_not_of(' '));
        char tail[80];
        std::snprintf(tail, sizeof tail, " perfectly; dropped with %ld obs)\n", lost);
        note(in, "(note: " + names[j + 1] + " == " + value + " predicts " + (s.predicts ? "success" : "failure") + tail);
      }
      if (sample == &original) {
        reduced = original;
        sample = &reduced;
      }
      keep_rows(&reduced, keep);
      dropped[j] = 1;
      changed = true;
      break;
    }
  }

  const MlData& data = *sample;
  WorkingDesign wd;
  make_design(data, kept, req.constant, req.constant, &wd);
  const int p = wd.p, n = wd.n;
  const bool probit = req.probit;
  std::vector<double> packed(size_t(p) * (p + 1) / 2);
  Likelihood f = [&](const std::vector<double>& b, bool derivatives, double* ll, std::vector<double>* g,
                     std::vector<double>* info) {
    *ll = binary_pass(probit, n, p, wd.z.data(), y.data(), data.w.data(), b.data(), derivatives ? g->data() : nullptr,
                      packed.data());
    if (derivatives) {
      double* H = info->data();
      const double* t = packed.data();
      for (int j = 0; j < p; ++j)
        for (int k = j; k < p; ++k) H[size_t(j) * p + k] = H[size_t(k) * p + j] = *t++;
    }
    return std::isfinite(*ll);
  };

  double ones = 0;
  for (int i = 0; i < n; ++i) ones += y[i] ? data.w[i] : 0;
  const double share = ones / data.N;
  std::vector<double> start(size_t(p), 0.0);
  if (req.constant) start[p - 1] = probit ? invnorm(share) : std::log(share / (1 - share));
  r->ll0 = req.constant ? ones * std::log(share) + (data.N - ones) * std::log1p(-share) : -data.N * std::log(2.0);

  NewtonResult fit;
  int rc = newton_maximize(in, f, start, req.max_iterations, req.log, &fit);
  if (rc == kNewtonDiverged) {
    const std::string who = fit.diverging < int(kept.size()) ? names[kept[fit.diverging] + 1] : "_cons";
    return report_text(in, "perfect prediction: the coefficient of " + who + " is infinite\n", 2000);
  }
  if (rc != 0) return rc;
  if (probit && p > 0 && !invert_information(expected_probit_information(n, p, wd.z.data(), data.w.data(), fit.b.data()), p, &fit.V))
    return report_text(in, "perfect prediction: the information of the probit model vanished\n", 2000);
  std::vector<double> b, V;
  to_data_units(wd, fit.b, fit.V, &b, &V);
  for (int j = 0; j < p; ++j) {
    const double v = V[size_t(j) * p + j];
    if (!std::isfinite(b[j]) || !std::isfinite(v) || !(v > 0)) {
      const std::string who = j < int(kept.size()) ? names[kept[j] + 1] : "_cons";
      return report_text(in, who + ": estimates beyond the range of numbers; rescale it\n", 2000);
    }
  }

  // Every listed regressor keeps its place; the dropped ones hold zeros.
  const int all = int(cols.size()), P = all + (req.constant ? 1 : 0);
  std::vector<int> place(static_cast<size_t>(p));
  for (int c = 0; c < int(kept.size()); ++c) place[c] = int(std::find(cols.begin(), cols.end(), kept[c]) - cols.begin());
  if (req.constant) place[p - 1] = all;
  e->coef.names.clear();
  for (int j : cols) e->coef.names.push_back(names[j + 1]);
  if (req.constant) e->coef.names.push_back("_cons");
  e->coef.b.assign(size_t(P), 0.0);
  e->V.resize(P, P);
  for (int a = 0; a < p; ++a) {
    e->coef.b[place[a]] = b[a];
    for (int c = 0; c < p; ++c) e->V.at(place[a], place[c]) = V[size_t(a) * p + c];
  }
  e->onex.resize(1, P);
  for (int i = 0; i < data.n; ++i) {
    const double* row = &data.x[size_t(i) * data.q];
    for (int c = 0; c < all; ++c) e->onex.at(0, c) += data.w[i] * row[cols[c]];
  }
  if (req.constant) e->onex.at(0, all) = data.N;
  RegressSummary& s = e->summary;
  s = RegressSummary{};
  s.sum_y = s.sum_y2 = ones;
  s.rss = s.tss = s.mss = 0;
  s.s2 = 1;
  s.r2 = s.adj_r2 = s.F = kMissing;
  s.N = data.N < 2147483647.0 ? int32_t(data.N) : 2147483647;
  s.c = req.constant ? 1 : 0;
  s.k = int16_t(p);
  s.df_m = int16_t(kept.size());
  s.df_r = s.N - p;
  s.df_t = s.N - s.c;
  s.weighted = data.weighted ? 1 : 0;
  std::snprintf(s.depvar, sizeof s.depvar, "%s", names[0].c_str());
  s.step = int16_t(req.step);
  r->ll = fit.ll;
  r->df = int16_t(kept.size());
  r->iterations = int16_t(fit.iterations);
  r->failures = 0;
  r->name2[0] = 0;
  finish_mle_record(r);
  return 0;
}

namespace {

void binary_left_lines(bool probit, std::string left[4]) {
  left[0] = probit ? "Probit Estimates" : "Logit Estimates";
  left[1] = left[2] = left[3] = "";
}

}  // namespace

int keep_binary(Interp& in, const Estimates& e, const MleRecord& r, bool probit, bool output) {
  std::string left[4];
  binary_left_lines(probit, left);
  return keep_mle_estimates(in, e, r, probit ? kKindProbit : kKindLogit, output, left);
}

int cmd_logit(Interp& in, int arg) {
  const bool probit = arg == 0;
  MlCommandOptions options;
  int rc = parse_ml_command(in, &options);
  if (rc != 0) return rc;
  BinaryRequest req;
  req.probit = probit;
  req.constant = switch_option(in, "constant", 1, 1) != 0;
  if ((rc = finish_ml_options(in, &options)) != 0) return rc;
  req.max_iterations = int(options.max_iterations);
  req.log = options.log;
  req.notes = options.notes;
  const bool output = options.output;

  const int kind = probit ? kKindProbit : kKindLogit;
  if (!in.parse.varlist_given) {
    if (!can_replay(in, {kind})) return report_error(in, kErrNoEstimates);
    std::string left[4];
    binary_left_lines(probit, left);
    return show_mle_estimates(in, left);
  }
  const std::vector<int>& list = in.parse.varlist;
  if (int(list.size()) > kMaxMomentVariables - 1) return report_error(in, kErrSystemLimit);
  std::vector<int> regressors(list.begin() + 1, list.end());
  MlData data;
  if ((rc = read_ml_data(in, list[0], 0, regressors, &data)) != 0) return rc;
  std::vector<std::string> names;
  for (int v : list) names.emplace_back(in.data.var(v).name);
  std::vector<int> cols;
  for (int j = 0; j < data.q; ++j) cols.push_back(j);
  Estimates e;
  MleRecord r;
  if ((rc = fit_binary(in, data, cols, names, req, &e, &r)) != 0) return rc;
  return keep_binary(in, e, r, probit, output);
}

}  // namespace korex
