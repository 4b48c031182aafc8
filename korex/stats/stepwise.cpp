// stepwise: forward and backward selection of the terms of a model fitted by
// regress, logit or probit.
//
//   stepwise depvar terms [=exp] [if exp] [in range] [, options]
//
// A term is a variable or a parenthesised group of variables, entered and
// removed together. Every model is fitted on the same observations: those
// where no listed variable (and no weight) is missing. =exp is a weight as
// for the estimator (regress: normalised; logit, probit: frequency).
//
// Options:
//   regress [reg] (the default), logit [logi], probit [prob]: the estimator;
//   forward [f]: start from the model without terms and add; otherwise
//     (backward) start from the model with all terms and remove;
//   pe(#) [pe]: the level a term's P must be below to enter (forward: .05);
//   pr(#) [pr]: the level a term's P must reach for removal (backward: .10);
//     giving both makes each addition (removal) followed by removals
//     (additions), and needs pe < pr, so that no term can cycle;
//   constant [c] (on), iterate(#) [it] (logit, probit: 1 to 1000, 50),
//   output [o] (on).
// A term's P is the Wald test of its coefficients being 0 (F after regress,
// chi2 after logit and probit), which is the P of the coefficient table for
// a single variable. Candidates for entry are tried one at a time.
//
// Output: "begin with empty model" or "begin with full model", one line per
// step
//   p = 0.0123 <  0.0500  adding   x3
//   p = 0.4321 >= 0.1000  removing (x4 x5)
// then the final model's display with "(stepwise)" on its first line.
//
// Stored: the final model's estimates, as the estimator stores them, with
// the number of steps in the record's step field. Return codes: those of
// the estimator; 198 for an option out of range or pe >= pr; 1000 for more
// than 38 variables. A failure before the first fit leaves the estimates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/logit.h"
#include "korex/stats/moments.h"
#include "korex/stats/wald.h"

namespace korex {

namespace {

enum class Estimator { kRegress, kLogit, kProbit };

struct Term {
  std::vector<int> cols;  // regressor columns (0-based, list order)
  std::string label;
};

struct Selection {
  Interp& in;
  Estimator estimator;
  bool constant = true;
  int max_iterations = 50;
  std::vector<std::string> names;  // dependent first, then one per column
  // regress: the moments of all variables, once.
  std::unique_ptr<MomentMatrix> moments;
  bool weighted = false;
  // logit, probit: the sample, once.
  MlData data;
  // The columns of the last fit, in the order of its coefficients.
  std::vector<int> fitted;

  explicit Selection(Interp& i) : in(i) {}

  // Fits the model of `cols`; with `keep` stores it as the final model (and
  // shows it with `show`). Returns the estimator's code; `coef`, `cov`, `F`, `df_r` describe the fit.
  int fit(std::vector<int> cols, bool keep, bool show, int step, Coefficients* coef, BlockMatrix* cov, bool* F, double* df_r) {
    std::sort(cols.begin(), cols.end());
    fitted = cols;
    if (estimator == Estimator::kRegress) {
      auto sub = std::make_unique<MomentMatrix>();
      const MomentMatrix& m = *moments;
      std::vector<int> idx{1};
      for (int c : cols) idx.push_back(c + 2);
      sub->K = int(idx.size());
      sub->n = m.n;
      sub->from_xp = m.from_xp;
      for (int a = 0; a < sub->K; ++a) {
        sub->mean[a + 1] = m.mean[idx[a]];
        sub->min[a + 1] = m.min[idx[a]];
        sub->max[a + 1] = m.max[idx[a]];
        for (int b = 0; b < sub->K; ++b) sub->c[a + 1][b + 1] = m.c[idx[a]][idx[b]];
      }
      std::vector<std::string> sub_names{names[0]};
      for (int c : cols) sub_names.push_back(names[c + 1]);
      int rc = regress_from_moments(in, *sub, sub_names, weighted, constant, step, keep && show);
      if (rc != 0) return rc;
      RegressSummary s;
      if (!estimate_covariance(in, coef, cov, &s)) return report_error(in, kErrNoEstimates);
      *F = true;
      *df_r = s.df_r;
      return 0;
    }
    BinaryRequest req;
    req.probit = estimator == Estimator::kProbit;
    req.constant = constant;
    req.max_iterations = max_iterations;
    req.log = req.notes = false;
    req.step = step;
    Estimates e;
    MleRecord r;
    int rc = fit_binary(in, data, cols, names, req, &e, &r);
    if (rc != 0) return rc;
    if (keep && (rc = keep_binary(in, e, r, req.probit, show)) != 0) return rc;
    *coef = e.coef;
    *cov = e.V;
    *F = false;
    *df_r = kMissing;
    return 0;
  }

  // The P of `term` in the fitted model (1 when all its coefficients were dropped).
  double term_p(const Term& term, const Coefficients& coef, const BlockMatrix& cov, bool F, double df_r) {
    std::vector<std::vector<double>> R;
    for (int c : term.cols) {
      const auto it = std::find(fitted.begin(), fitted.end(), c);
      const int j = int(it - fitted.begin());
      if (it == fitted.end() || cov.at(j, j) == 0) continue;
      R.emplace_back(coef.b.size(), 0.0);
      R.back()[j] = 1;
    }
    if (R.empty()) return 1;
    std::vector<double> r(R.size(), 0.0);
    WaldResult w;
    if (!wald_statistic(in, coef, cov, F, df_r, R, r, &w) || is_missing(w.p)) return 1;
    return w.p;
  }
};

void step_line(Interp& in, double p, bool below, double level, const char* action, const std::string& label) {
  char text[96];
  std::snprintf(text, sizeof text, "p = %6.4f %s %6.4f  ", p, below ? "< " : ">=", level);
  in.console.print_at(kLevelResult, text);
  in.console.printf_at(kLevelHeading, "%-9s%s\n", action, label.c_str());
}

int read_level(Interp& in, const char* word, double fallback, double* out, bool* given) {
  double v = fallback;
  *given = number_list_option(in, word, 2, 1, false, &v) == 1;
  if (*given && !(v >= 0 && v <= 1)) {
    LevelGuard g(in.console, kLevelError);
    in.console.printf("%s must be between 0 and 1\n", word);
    return 198;
  }
  *out = v;
  return 0;
}

}  // namespace

int cmd_stepwise(Interp& in, int) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kRequired;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  Selection sel(in);
  const bool use_regress = switch_option(in, "regress", 3, 0) != 0;
  const bool use_logit = switch_option(in, "logit", 4, 0) != 0;
  const bool use_probit = switch_option(in, "probit", 4, 0) != 0;
  const bool forward = switch_option(in, "forward", 1, 0) != 0;
  double pe = 0, pr = 0;
  bool pe_given = false, pr_given = false;
  if ((rc = read_level(in, "pe", 0.05, &pe, &pe_given)) != 0) return rc;
  if ((rc = read_level(in, "pr", 0.10, &pr, &pr_given)) != 0) return rc;
  sel.constant = switch_option(in, "constant", 1, 1) != 0;
  const long iterations = integer_option(in, "iterate", 2, 50);
  const bool output = switch_option(in, "output", 1, 1) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  if ((rc = range_check(in, iterations, 1, 1000, "iterate")) != 0) return rc;
  if (int(use_regress) + int(use_logit) + int(use_probit) > 1) return report_error(in, kErrSyntax);
  sel.estimator = use_logit ? Estimator::kLogit : (use_probit ? Estimator::kProbit : Estimator::kRegress);
  sel.max_iterations = int(iterations);
  const bool both = pe_given && pr_given;
  if (both && !(pe < pr)) return report_text(in, "pe must be less than pr\n", 198);
  const bool add = forward || both;      // additions are considered
  const bool remove = !forward || both;  // removals are considered

  // The terms: single variables and parenthesised groups.
  const std::vector<int>& list = in.parse.varlist;
  if (int(list.size()) > kMaxMomentVariables - 1) return report_error(in, kErrSystemLimit);
  const auto& gs = in.parse.group_starts;
  const auto& ge = in.parse.group_ends;
  if (!gs.empty() && gs[0] == 0) return report_error(in, kErrSyntax);
  std::vector<Term> terms;
  for (int pos = 1; pos < int(list.size());) {
    Term t;
    auto g = std::find(gs.begin(), gs.end(), pos);
    const int end = g != gs.end() ? ge[size_t(g - gs.begin())] : pos + 1;
    for (int k = pos; k < end; ++k) t.cols.push_back(k - 1);
    if (t.cols.empty()) {  // an empty group
      pos = end > pos ? end : pos + 1;
      continue;
    }
    for (int c : t.cols) t.label += (t.label.empty() ? "" : " ") + std::string(in.data.var(list[c + 1]).name);
    if (g != gs.end()) t.label = "(" + t.label + ")";
    terms.push_back(t);
    pos = end;
  }
  for (int v : list) {
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
    sel.names.emplace_back(in.data.var(v).name);
  }

  // The sample, once for every model.
  if (sel.estimator == Estimator::kRegress) {
    MomentRequest req;
    req.vars = list;
    req.weighted = in.parse.exp_given;
    sel.weighted = req.weighted;
    sel.moments = std::make_unique<MomentMatrix>();
    if ((rc = accumulate_moments(in, req, kMaxMomentVariables - 1, *sel.moments)) != 0) return rc;
    if (sel.moments->n == 0) return report_text(in, "no observations\n", 2000);
  } else {
    std::vector<int> regressors(list.begin() + 1, list.end());
    if ((rc = read_ml_data(in, list[0], 0, regressors, &sel.data)) != 0) return rc;
  }

  std::vector<uint8_t> in_model(terms.size(), forward ? 0 : 1);
  auto model_cols = [&](int plus, int minus) {
    std::vector<int> cols;
    for (size_t t = 0; t < terms.size(); ++t)
      if ((in_model[t] && int(t) != minus) || int(t) == plus) cols.insert(cols.end(), terms[t].cols.begin(), terms[t].cols.end());
    return cols;
  };
  Coefficients coef;
  BlockMatrix cov;
  bool F = false;
  double df_r = 0;
  in.console.print_at(kLevelHeading, forward ? "begin with empty model\n" : "begin with full model\n");
  int steps = 0;
  const int max_steps = 4 * (int(terms.size()) + 1);
  bool adding_turn = forward;
  int idle = 0;  // consecutive turns that changed nothing
  while (idle < (add && remove ? 2 : 1) && steps < max_steps) {
    if (in.interrupted()) return 1;
    bool changed = false;
    if (adding_turn && add) {
      double best = 2;
      int best_term = -1;
      for (size_t t = 0; t < terms.size(); ++t) {
        if (in_model[t]) continue;
        if ((rc = sel.fit(model_cols(int(t), -1), false, false, -1, &coef, &cov, &F, &df_r)) != 0) return rc;
        const double p = sel.term_p(terms[t], coef, cov, F, df_r);
        if (p < best) best = p, best_term = int(t);
      }
      if (best_term >= 0 && best < pe) {
        in_model[size_t(best_term)] = 1;
        step_line(in, best, true, pe, "adding", terms[size_t(best_term)].label);
        changed = true;
      }
    } else if (!adding_turn && remove) {
      if ((rc = sel.fit(model_cols(-1, -1), false, false, -1, &coef, &cov, &F, &df_r)) != 0) return rc;
      double worst = -1;
      int worst_term = -1;
      for (size_t t = 0; t < terms.size(); ++t) {
        if (!in_model[t]) continue;
        const double p = sel.term_p(terms[t], coef, cov, F, df_r);
        if (p > worst) worst = p, worst_term = int(t);
      }
      if (worst_term >= 0 && worst >= pr) {
        in_model[size_t(worst_term)] = 0;
        step_line(in, worst, false, pr, "removing", terms[size_t(worst_term)].label);
        changed = true;
      }
    }
    if (changed) {
      ++steps;
      idle = 0;
      // After a change of one kind, try the other kind; without it keep on.
      if (add && remove) adding_turn = !adding_turn;
    } else {
      ++idle;
      if (add && remove) adding_turn = !adding_turn;
    }
  }
  return sel.fit(model_cols(-1, -1), true, output, steps, &coef, &cov, &F, &df_r);
}

}  // namespace korex
