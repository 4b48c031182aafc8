// cox: Cox proportional hazards regression, Breslow's method for ties.
//
//   cox timevar [indepvars] [=exp] [if exp] [in range] [, dead(varname) options]
//
// timevar is the survival (or censoring) time, never negative; dead() names
// the failure indicator (non-zero is a failure, 0 a censored time); without
// it every observation is a failure. Observations with a missing time,
// indicator, regressor or weight are left out, as in every estimator; =exp
// is a frequency weight (positive integers). Without a variable list the
// last cox estimates are shown again. The by prefix is allowed.
//
// Options: dead(varname) [d]; iterate(#) [it] the most Newton steps, 1 to
// 1000 (50); log [log] the iteration log (on); output [o] the display (on).
//
// The partial likelihood has no constant: a regressor without variation, or
// collinear with earlier ones, is dropped with a note and shown as
// "(dropped)". Newton-Raphson with step halving starts at all coefficients
// 0, so iteration 0 is the log likelihood of the null model; the regressors
// are centred and scaled while iterating (the partial likelihood does not
// change under a shift).
//
// Output: the iteration log, then
//   Cox Regression                                  Number of obs =     300
//   Breslow method for ties                         chi2(3)       =   44.21
//   Failures (dead) = 123                           Prob > chi2   =  0.0000
//   Log Likelihood = -1234.5678                     Pseudo R2     =  0.0123
// (chi2 the likelihood ratio against the null model, pseudo R2 = 1 - ll /
// ll0) and the coefficient table with z and normal probabilities, the time
// variable's mean on its row.
//
// Stored (kind 5 blocks, estimation kind 5): "reg" (N, no constant, k, df_m,
// the weight flag, the time variable), `_coef`, "x'x" (the covariance),
// "1'x", "mle" (log likelihoods, chi2, P, pseudo R2, iterations, df, the
// number of failures and the failure variable). _result(): 1 N, 2 ll, 3 df,
// 4 ll0, 5 chi2, 6 P, 7 pseudo R2, 8 iterations, 9 failures. predict gives
// the relative hazard exp(xb) (all regressors 0 the baseline), or xb with
// "index".
//
// Return codes: 2000 no observations, no failures, an infinite coefficient
// (monotone likelihood) or estimates outside the range of doubles; 411
// negative times; 430 convergence not achieved; 401 non-integer weights;
// 1000 more than 38 variables; 301 replay without estimates; 198 options
// (dead() is required to name one variable). Every failure leaves the last
// estimates as they were.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/mle.h"
#include "korex/stats/moments.h"

namespace korex {

namespace {

struct CoxRequest {
  int max_iterations = 50;
  bool log = true;
  bool notes = true;
};

int fit_cox(Interp& in, const MlData& data, const std::vector<std::string>& names, const std::string& dead_name,
            const CoxRequest& req, Estimates* e, MleRecord* r) {
  const int n = data.n;
  if (n == 0) return report_text(in, "no observations\n", 2000);
  double failures = 0;
  for (int i = 0; i < n; ++i) {
    if (data.y[i] < 0) return report_text(in, "negative times encountered\n", 411);
    if (data.d.empty() || data.d[i] != 0) failures += data.w[i];
  }
  if (failures == 0) return report_text(in, "no failures\n", 2000);
  std::vector<int> cols(static_cast<size_t>(data.q));
  std::iota(cols.begin(), cols.end(), 0);
  std::vector<uint8_t> dropped;
  std::vector<int> kept = independent_columns(in, data, cols, true, &dropped);
  if (req.notes)
    for (int j : cols)
      if (dropped[j]) in.console.print_at(kLevelNote, "(note: " + names[j + 1] + " dropped because of collinearity)\n");

  WorkingDesign wd;
  make_design(data, kept, false, true, &wd);
  const int p = wd.p;
  // Latest times first: the risk set of a time is everything before it.
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return data.y[a] > data.y[b]; });
  std::vector<uint8_t> failed(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) failed[i] = data.d.empty() || data.d[i] != 0;

  std::vector<double> eta(static_cast<size_t>(n)), S1(static_cast<size_t>(p)), S2(static_cast<size_t>(p) * p),
      F1(static_cast<size_t>(p));
  Likelihood f = [&](const std::vector<double>& b, bool derivatives, double* ll, std::vector<double>* g,
                     std::vector<double>* info) {
    double top = 0;
    for (int i = 0; i < n; ++i) {
      const double* z = &wd.z[size_t(i) * p];
      double s = 0;
      for (int j = 0; j < p; ++j) s += z[j] * b[j];
      eta[i] = s;
      top = i == 0 ? s : std::max(top, s);
    }
    if (!std::isfinite(top)) return false;
    if (derivatives) {
      std::fill(g->begin(), g->end(), 0.0);
      std::fill(info->begin(), info->end(), 0.0);
      std::fill(S1.begin(), S1.end(), 0.0);
      std::fill(S2.begin(), S2.end(), 0.0);
    }
    long double sum = 0;
    double S0 = 0;
    for (int k = 0; k < n;) {
      // One distinct time: its observations join the risk set, then its
      // failures are scored against it.
      const double t = data.y[order[k]];
      int end = k;
      double dw = 0, d_eta = 0;
      if (derivatives) std::fill(F1.begin(), F1.end(), 0.0);
      for (; end < n && data.y[order[end]] == t; ++end) {
        const int i = order[end];
        const double w = data.w[i], risk = w * std::exp(eta[i] - top);
        S0 += risk;
        if (derivatives) {
          const double* z = &wd.z[size_t(i) * p];
          for (int j = 0; j < p; ++j) {
            const double rz = risk * z[j];
            S1[j] += rz;
            double* row = &S2[size_t(j) * p];
            for (int l = j; l < p; ++l) row[l] += rz * z[l];
          }
        }
        if (failed[i]) {
          dw += w;
          d_eta += w * eta[i];
          if (derivatives) {
            const double* z = &wd.z[size_t(i) * p];
            for (int j = 0; j < p; ++j) F1[j] += w * z[j];
          }
        }
      }
      if (dw > 0) {
        sum += d_eta - dw * (std::log(S0) + top);
        if (derivatives) {
          double* G = g->data();
          double* H = info->data();
          for (int j = 0; j < p; ++j) {
            const double m = S1[j] / S0;
            G[j] += F1[j] - dw * m;
            for (int l = j; l < p; ++l) H[size_t(j) * p + l] += dw * (S2[size_t(j) * p + l] / S0 - m * S1[l] / S0);
          }
        }
      }
      k = end;
    }
    if (derivatives)
      for (int j = 0; j < p; ++j)
        for (int l = 0; l < j; ++l) (*info)[size_t(j) * p + l] = (*info)[size_t(l) * p + j];
    *ll = double(sum);
    return std::isfinite(*ll);
  };

  std::vector<double> start(static_cast<size_t>(p), 0.0);
  double ll0 = 0;
  if (!f(start, false, &ll0, nullptr, nullptr)) return report_text(in, "convergence not achieved\n", 430);
  NewtonResult fit;
  int rc = newton_maximize(in, f, start, req.max_iterations, req.log, &fit);
  if (rc == kNewtonDiverged)
    return report_text(in, "monotone likelihood: the coefficient of " + names[kept[fit.diverging] + 1] + " is infinite\n", 2000);
  if (rc != 0) return rc;
  std::vector<double> b, V;
  to_data_units(wd, fit.b, fit.V, &b, &V);
  for (int j = 0; j < p; ++j) {
    const double v = V[size_t(j) * p + j];
    if (!std::isfinite(b[j]) || !std::isfinite(v) || !(v > 0))
      return report_text(in, names[kept[j] + 1] + ": estimates beyond the range of numbers; rescale it\n", 2000);
  }

  const int P = data.q;
  e->coef.names.assign(names.begin() + 1, names.end());
  e->coef.b.assign(size_t(P), 0.0);
  e->V.resize(P, P);
  for (int a = 0; a < p; ++a) {
    e->coef.b[kept[a]] = b[a];
    for (int c = 0; c < p; ++c) e->V.at(kept[a], kept[c]) = V[size_t(a) * p + c];
  }
  e->onex.resize(1, P);
  long double st = 0, st2 = 0;
  for (int i = 0; i < n; ++i) {
    st += data.w[i] * data.y[i];
    st2 += data.w[i] * data.y[i] * data.y[i];
    for (int j = 0; j < P; ++j) e->onex.at(0, j) += data.w[i] * data.x[size_t(i) * data.q + j];
  }
  RegressSummary& s = e->summary;
  s = RegressSummary{};
  s.sum_y = double(st);
  s.sum_y2 = double(st2);
  s.s2 = 1;
  s.r2 = s.adj_r2 = s.F = kMissing;
  s.N = data.N < 2147483647.0 ? int32_t(data.N) : 2147483647;
  s.c = 0;
  s.k = int16_t(p);
  s.df_m = int16_t(p);
  s.df_r = s.N - p;
  s.df_t = s.N;
  s.weighted = data.weighted ? 1 : 0;
  std::snprintf(s.depvar, sizeof s.depvar, "%s", names[0].c_str());
  r->ll = fit.ll;
  r->ll0 = ll0;
  r->df = int16_t(p);
  r->iterations = int16_t(fit.iterations);
  r->failures = failures;
  std::snprintf(r->name2, sizeof r->name2, "%s", dead_name.c_str());
  finish_mle_record(r);
  return 0;
}

// The header's left lines: the method and the failures.
void cox_left_lines(const MleRecord& r, std::string left[4]) {
  std::string failures = formatted_number("%9.0g", r.failures);
  failures.erase(0, failures.find_first_not_of(' '));
  left[0] = "Cox Regression";
  left[1] = "Breslow method for ties";
  left[2] = (r.name2[0] ? std::string("Failures (") + r.name2 + ") = " : std::string("Failures = ")) + failures;
  left[3] = "";
}

}  // namespace

int cmd_cox(Interp& in, int) {
  MlCommandOptions options;
  int rc = parse_ml_command(in, &options);
  if (rc != 0) return rc;
  const std::string dead_text = string_option(in, "dead", 1, kLineBufferSize, kLineBufferSize);
  const bool dead_given = !dead_text.empty();
  if ((rc = finish_ml_options(in, &options)) != 0) return rc;
  CoxRequest req;
  req.max_iterations = int(options.max_iterations);
  req.log = options.log;
  req.notes = options.notes;
  const bool output = options.output;

  std::string left[4];
  if (!in.parse.varlist_given) {
    MleRecord r;
    if (!can_replay(in, {kKindCox}) || !load_mle_record(in, &r)) return report_error(in, kErrNoEstimates);
    cox_left_lines(r, left);
    return show_mle_estimates(in, left);
  }
  int dvar = 0;
  std::string dead_name;
  if (dead_given) {
    if (dead_text.find(' ') != std::string::npos) return report_error(in, kErrTooManyVariables);
    dvar = lookup_variable(in, dead_text);
    if (dvar < 0) return -dvar;
    dead_name = in.data.var(dvar).name;
  }
  const std::vector<int>& list = in.parse.varlist;
  if (int(list.size()) > kMaxMomentVariables - 1) return report_error(in, kErrSystemLimit);
  std::vector<int> regressors(list.begin() + 1, list.end());
  MlData data;
  if ((rc = read_ml_data(in, list[0], dvar, regressors, &data)) != 0) return rc;
  std::vector<std::string> names;
  for (int v : list) names.emplace_back(in.data.var(v).name);
  Estimates e;
  MleRecord r;
  if ((rc = fit_cox(in, data, names, dead_name, req, &e, &r)) != 0) return rc;
  cox_left_lines(r, left);
  return keep_mle_estimates(in, e, r, kKindCox, output, left);
}

}  // namespace korex
