// The one home of what every estimator has: the estimation kinds, the common
// result blocks ("reg", `_coef`, "x'x", "1'x"), the coefficient table, the
// check that a bare command may replay, the covariance of the estimates
// (for test and stepwise), `_b[]` and predict's index transforms. Each
// estimator supplies only its fit and its header lines.
//
// The block formats themselves are in regress.h (regress was the first
// estimator); least squares keeps the inverse cross products in "x'x" (the
// covariance is s2 times it), the maximum-likelihood estimators keep the
// covariance itself and 1 in the record's s2.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "korex/stats/regress.h"

namespace korex {

// The estimation kind (estimation_kind(in)): order fixed, predict and
// correlate read the numbers.
enum EstimationKind : int {
  kKindNone = 0,
  kKindRegress = 1,
  kKindAnova = 2,
  kKindProbit = 3,
  kKindLogit = 4,
  kKindCox = 5,
};

// Least squares (F tests, t statistics) or maximum likelihood (chi2, z).
inline bool least_squares_kind(int kind) { return kind == kKindRegress || kind == kKindAnova; }

// The blocks every estimator keeps.
struct Estimates {
  RegressSummary summary;
  Coefficients coef;
  BlockMatrix V;     // "x'x", p x p, dropped rows and columns 0
  BlockMatrix onex;  // "1'x", 1 x p
};

// The results of a least-squares fit in the result table: _result(1) N,
// 2 model SS, 3 model df, 4 residual SS, 5 residual df, 6 F, 7 R-squared,
// 8 adjusted R-squared, 9 root MSE.
void publish_fit_results(Interp& in, const RegressSummary& s);

// Reads the common blocks; false when one is missing or their shapes disagree.
bool load_estimates(const Interp& in, Estimates* e);
// Deletes every estimation block, writes the common blocks and sets the
// estimation kind. Returns 0, or 950 with no estimates left when the store
// is full (it printed why).
[[nodiscard]] int store_estimates(Interp& in, const Estimates& e, int kind);
// True when the last estimation is one of `kinds` and its record exists:
// what a bare estimation command needs to replay.
bool can_replay(const Interp& in, std::initializer_list<int> kinds);

// The covariance of the estimates of the last estimation: s2 V after least
// squares, V otherwise. False without estimates.
bool estimate_covariance(const Interp& in, Coefficients* coef, BlockMatrix* cov, RegressSummary* s = nullptr);

// predict's default after the maximum-likelihood kinds: the probability
// (probit, logit) or the relative hazard (cox) from the index xb.
double index_transform(int kind, double xb);

// The coefficient table shared by every estimator:
//   Variable |  Coefficient    Std. Error       t    Prob > |t|        Mean
// with z and normal probabilities for the maximum-likelihood estimators.
struct CoefficientTable {
  const RegressSummary* summary = nullptr;
  const Coefficients* coef = nullptr;
  const BlockMatrix* V = nullptr;
  const BlockMatrix* onex = nullptr;
  const BlockMatrix* s2 = nullptr;  // the variances, for "beta"; null for none
  double scale = 1;                 // the variance of b_j is scale * V_jj
  bool normal = false;              // z and normal P instead of t on df_r
  bool beta = false;                // last column Beta instead of Mean
  bool show_dependent_mean = true;  // the mean on the dependent variable's row
};
// Prints the table; returns 1 when the output was interrupted, else 0.
int print_coefficient_table(Interp& in, const CoefficientTable& t);

}  // namespace korex
