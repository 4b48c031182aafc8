/*
 * Moves the common results of an estimation between memory and the block store, and derives from
 * them the covariance, the coefficient table and single coefficients. The store and the estimation
 * kind are shared state: the kind tells readers how to interpret "x'x", so the two must change
 * together. Loading checks that the shapes agree, which lets later code index coefficients,
 * covariance and sums by one position.
 */
#include "korex/stats/estimates.h"

#include <cmath>
#include <string>

#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

bool load_estimates(const Interp& in, Estimates* e) {
  // A false return can leave *e partly filled.
  if (!load_summary(in, &e->summary) || !load_coefficients(in, &e->coef) || !load_matrix(in, "x'x", &e->V) ||
      !load_matrix(in, "1'x", &e->onex))
    return false;
  const int p = int(e->coef.b.size());
  return e->V.rows == p && e->V.cols == p && e->onex.rows == 1 && e->onex.cols == p;
}

int store_estimates(Interp& in, const Estimates& e, int kind) {
  delete_estimates(in);
  // The kind stays at none while the blocks are written and is set once all four are in, so it
  // never describes an incomplete set.
  estimation_kind(in) = kKindNone;
  if (!store_summary(in, e.summary) || !store_matrix(in, "1'x", e.onex, kFormFull) ||
      !store_matrix(in, "x'x", e.V, kFormSymmetric) || !store_coefficients(in, e.coef)) {
    delete_estimates(in);
    return kErrNoRoom;
  }
  estimation_kind(in) = kind;
  return 0;
}

bool can_replay(const Interp& in, std::initializer_list<int> kinds) {
  const int kind = in.estimation_kind;
  bool listed = false;
  for (int k : kinds) listed = listed || k == kind;
  return listed && in.store.find("reg", kBlockEstimates) != kNoBlock;
}

bool estimate_covariance(const Interp& in, Coefficients* coef, BlockMatrix* cov, RegressSummary* s) {
  const int kind = in.estimation_kind;
  if (kind < kKindRegress || kind > kKindCox) return false;
  RegressSummary local;
  // The summary is needed for s2 even when the caller does not want it.
  if (s == nullptr) s = &local;
  if (!load_summary(in, s) || !load_coefficients(in, coef) || !load_matrix(in, "x'x", cov)) return false;
  const int p = int(coef->b.size());
  if (cov->rows != p || cov->cols != p) return false;
  // With s2 = 4, a stored 0.25 becomes a variance of 1.
  if (least_squares_kind(kind))
    for (double& x : cov->v) x *= s->s2;
  return true;
}

double index_transform(int kind, double xb) {
  switch (kind) {
    case kKindProbit: return normprob(xb);
    // From 18 on the probability differs from 1 by less than 2e-8, and a large xb would overflow
    // to infinity over infinity.
    case kKindLogit: return xb >= 18 ? 1.0 : std::exp(xb) / (1 + std::exp(xb));
    default: return std::exp(xb);
  }
}

int print_coefficient_table(Interp& in, const CoefficientTable& t) {
  Console& con = in.console;
  const RegressSummary& s = *t.summary;
  const Coefficients& coef = *t.coef;
  const BlockMatrix& V = *t.V;
  // Without the variances a request for Beta falls back to the Mean column.
  const bool beta = t.beta && t.s2 != nullptr;
  const std::string long_rule = std::string(9, '-') + "+" + std::string(62, '-') + "\n";
  const char* stat = t.normal ? "z" : "t";
  con.print_at(kLevelHeading, std::string("Variable |  Coefficient ") + std::string(3, ' ') + "Std. Error" +
                                  std::string(7, ' ') + stat + std::string(4, ' ') + "Prob > |" + stat + "|" +
                                  std::string(8, ' ') + (beta ? "Beta" : "Mean") + "\n");
  if (con.print_at(kLevelHeading, long_rule)) return 1;
  const double N = s.N;
  con.printf_at(kLevelHeading, "%8s | ", s.depvar);
  if (!beta && t.show_dependent_mean) con.print_at(kLevelResult, std::string(51, ' ') + formatted_number("%9.0g", N != 0 ? s.sum_y / N : kMissing));
  con.print_at(kLevelResult, "\n");
  if (con.print_at(kLevelHeading, long_rule)) return 1;
  const int p = int(coef.b.size());
  // Column 0 of s2 belongs to the dependent variable, column j + 1 to coefficient j.
  const double s2y = beta && t.s2->cols > 0 ? t.s2->at(0, 0) : 0;
  for (int j = 0; j < p; ++j) {
    const bool is_constant = s.c == 1 && j == p - 1;
    // Such a constant gets no row at all, whereas other coefficients with zero variance are shown
    // as dropped. The constant is always the last coefficient.
    if (is_constant && s.hascons && V.at(j, j) == 0) continue;
    con.printf_at(kLevelHeading, "%8s |    ", coef.names[j].c_str());
    if (V.at(j, j) == 0) {
      if (con.print_at(kLevelResult, "(dropped)\n")) return 1;
      continue;
    }
    double var = t.scale * V.at(j, j);
    double se = var > 0 ? std::sqrt(var) : 0;
    // A standard error of 0 leaves both the statistic and its probability missing.
    double z = se > 0 ? coef.b[j] / se : kMissing;
    double pv = kMissing;
    // The normal case doubles the lower tail: z = 1.96 or -1.96 gives about 0.05.
    if (se > 0) pv = t.normal ? 2 * normprob(-std::fabs(z)) : tprob(s.df_r, z);
    double lastcol;
    if (beta) {
      double s2j = j + 1 < t.s2->cols ? t.s2->at(0, j + 1) : 0;
      // A coefficient of 2 with variances 9 and 36 gives 2 * sqrt(9 / 36) = 1. The constant has no
      // Beta.
      lastcol = s2j > 0 && s2y > 0 && !is_constant ? coef.b[j] * std::sqrt(s2j / s2y) : kMissing;
    } else {
      // onex holds sums, so dividing by N gives the mean; the constant's mean is 1 by definition.
      lastcol = is_constant ? 1.0 : (N != 0 ? t.onex->at(0, j) / N : kMissing);
    }
    std::string line = formatted_number("%9.0g", coef.b[j]) + "     " + formatted_number("%9.0g", se) + " " + formatted_number("%9.3f", z) + "     " +
                       formatted_number("%5.3f", pv) + "     " + formatted_number("%9.0g", lastcol) + "\n";
    if (con.print_at(kLevelResult, line)) return 1;
  }
  if (con.print_at(kLevelHeading, long_rule)) return 1;
  return 0;
}

// Reads the block anew on each call. False covers both absent estimates and an unknown name, and
// *value is then untouched.
bool lookup_coefficient(Interp& in, std::string_view term, double* value) {
  Coefficients coef;
  if (!load_coefficients(in, &coef)) return false;
  for (size_t j = 0; j < coef.names.size(); ++j)
    if (coef.names[j] == term) {
      *value = coef.b[j];
      return true;
    }
  return false;
}

void publish_fit_results(Interp& in, const RegressSummary& s) {
  // Slots other than 1 to 9 keep what they held.
  double* r = in.result_table;
  r[1] = s.N;
  r[2] = s.mss;
  r[3] = s.df_m;
  r[4] = s.rss;
  r[5] = s.df_r;
  r[6] = s.F;
  r[7] = s.r2;
  r[8] = s.adj_r2;
  r[9] = std::sqrt(s.s2);
}

}  // namespace korex
