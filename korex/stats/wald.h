// Wald tests of linear constraints R b = r on the last estimates: F after
// least squares (regress, anova), chi-squared after the maximum-likelihood
// estimators. Used by test and stepwise.
#pragma once
#include <vector>

namespace korex {

struct Interp;

struct WaldResult {
  int df = 0;               // independent constraints
  double df_r = 0;          // denominator df of F; missing for chi2
  bool F = false;
  double statistic = 0;     // F or chi2
  double p = 0;
  std::vector<int> dropped; // constraints (0-based) dependent on earlier ones
};

// `R`: one row of p coefficients per constraint (p = the number of
// coefficients of `_coef`), `r` the right-hand sides. Returns 0, 301
// without estimates (message printed), or 131 when no constraint is left to
// test (message printed).
[[nodiscard]] int wald_test(Interp& in, const std::vector<std::vector<double>>& R, const std::vector<double>& r,
                            WaldResult* out);

struct Coefficients;
struct BlockMatrix;
// The same on given estimates with covariance `cov`: F on (df, df_r) when
// `F`, else chi2. False (nothing printed) when no constraint is testable.
bool wald_statistic(const Interp& in, const Coefficients& coef, const BlockMatrix& cov, bool F, double df_r,
                    const std::vector<std::vector<double>>& R, const std::vector<double>& r, WaldResult* out);

}  // namespace korex
