#include "korex/stats/association.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korex/data/storage_type.h"

namespace korex {
namespace {

// Chi-squared statistics and probabilities from R (chisq.test without
// continuity correction, pchisq); gamma and tau-b checked against a count of
// concordant and discordant pairs of observations; standard errors from an
// independent evaluation of the textbook formulas.
struct Case {
  int R, C;
  std::vector<int64_t> cells;
  double chi2, chi2_p, lr, lr_p, V, gamma, gamma_ase, taub, taub_ase;
};

TEST(Association, MatchesReferences) {
  const double M = kMissing;
  const Case cases[] = {
      {3, 3, {10, 4, 2, 3, 8, 5, 1, 2, 9},
       17.98139880952381, 0.0012444709189773334, 17.60959450502008, 0.00147083432518411,
       std::sqrt(17.98139880952381 / 44 / 2), 0.7136752136752137, 0.12593675499632315, 0.5202517456789431,
       0.1116560767867443},
      {2, 2, {5, 7, 12, 3},
       4.2008823529411758, 0.040402951686725724, 4.2815241164992539, 0.038528785238884457,
       -69 / std::sqrt(12.0 * 15 * 17 * 10), -0.696969696969697, 0.22407884016946789, -0.3944467458277703,
       0.1780531976024879},
      {3, 4, {3, 0, 2, 1, 1, 4, 0, 2, 0, 1, 5, 3},
       14.78015873015873, 0.022037258877319825, M, M,
       std::sqrt(14.78015873015873 / 22 / 2), 0.46564885496183206, 0.20542723986577757, 0.36158029717226964,
       0.16994625202802416},
  };
  for (const Case& c : cases) {
    Association a;
    compute_association(c.cells.data(), c.R, c.C, &a);
    SCOPED_TRACE(testing::Message() << c.R << "x" << c.C);
    EXPECT_EQ(a.df, (c.R - 1) * (c.C - 1));
    auto near = [](double got, double want) {
      if (want == kMissing) {
        EXPECT_EQ(got, kMissing);
      } else {
        EXPECT_NEAR(got, want, 1e-12 * std::fabs(want));
      }
    };
    near(a.chi2, c.chi2);
    near(a.chi2_p, c.chi2_p);
    near(a.lr, c.lr);
    near(a.lr_p, c.lr_p);
    near(a.cramer_v, c.V);
    near(a.gamma, c.gamma);
    near(a.gamma_ase, c.gamma_ase);
    near(a.taub, c.taub);
    near(a.taub_ase, c.taub_ase);
  }
}

TEST(Association, SignedCramersVOfTwoByTwo) {
  Association a;
  std::vector<int64_t> agree = {10, 0, 0, 10}, oppose = {0, 10, 10, 0};
  compute_association(agree.data(), 2, 2, &a);
  EXPECT_DOUBLE_EQ(a.cramer_v, 1.0);
  EXPECT_EQ(a.lr, kMissing);
  compute_association(oppose.data(), 2, 2, &a);
  EXPECT_DOUBLE_EQ(a.cramer_v, -1.0);
  EXPECT_DOUBLE_EQ(a.gamma, -1.0);
  // A perfect association: no standard error can be negative or NaN.
  EXPECT_FALSE(std::isnan(a.taub_ase));
  EXPECT_GE(a.taub_ase, 0.0);
}

TEST(Association, TinyChiSquaredProbabilityShowsAsZero) {
  // chiprob is missing far out in the tail; the table shows 0 there.
  std::vector<int64_t> t = {1000000, 1, 1, 1000000};
  Association a;
  compute_association(t.data(), 2, 2, &a);
  EXPECT_GE(a.chi2_p, 0.0);
  EXPECT_LT(a.chi2_p, 1e-100);
}

}  // namespace
}  // namespace korex
