// Tests and measures of association of a two-way table of counts: Pearson's
// and the likelihood-ratio chi-squared, Cramer's V, Goodman and Kruskal's
// gamma and Kendall's tau-b with their asymptotic standard errors.
#pragma once
#include <cstdint>

namespace korex {

struct Association {
  int df = 0;
  double chi2 = 0, chi2_p = 0;      // chi2_p is 0 where chiprob gives missing
  double lr = 0, lr_p = 0;          // both missing when a cell is empty
  double cramer_v = 0;
  double gamma = 0, gamma_ase = 0;
  double taub = 0, taub_ase = 0;
};

// counts: R x C, row-major, rows and columns in ascending order of their
// values (gamma and tau-b depend on it). REQUIRES: R > 1, C > 1 and every
// row and column total positive.
void compute_association(const int64_t* counts, int R, int C, Association* out);

}  // namespace korex
