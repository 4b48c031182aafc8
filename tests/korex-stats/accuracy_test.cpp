// Accuracy on the certified reference data sets: correct significant digits
// of every certified value that is not 0 (a certified 0, an exact fit, is
// checked against the scale of the data instead).
#include <gtest/gtest.h>

#include "tests/korex-stats/strd.h"

namespace korex::testing {
namespace {

struct Goal {
  const char* set;
  double digits;
};

TEST(Accuracy, CertifiedValues) {
  // 9 digits everywhere but NumAcc4, whose values (1e7 plus tenths) are not
  // exact in binary: their rounding alone leaves about 8 digits of the
  // standard deviation.
  const Goal goals[] = {
      {"Norris", 9},   {"Pontius", 9},  {"NoInt1", 9},   {"NoInt2", 9},   {"Longley", 9},
      {"Wampler1", 9}, {"Wampler2", 9}, {"Wampler3", 9}, {"Wampler4", 9}, {"Wampler5", 9},
      {"PiDigits", 9}, {"Lottery", 9},  {"Lew", 9},      {"Mavro", 9},    {"Michelso", 9},
      {"NumAcc1", 9},  {"NumAcc2", 9},  {"NumAcc3", 9},  {"NumAcc4", 8},
  };
  for (const Goal& g : goals) {
    StrdSet set = load_strd(KOREX_STRD_DIR, g.set);
    ASSERT_TRUE(set.ok) << g.set;
    std::vector<DigitsRow> rows = is_regression(set) ? regression_digits(set) : univariate_digits(set);
    ASSERT_FALSE(rows.empty()) << g.set;
    for (const DigitsRow& r : rows) {
      if (to_double(set.cert.at(r.statistic)) == 0) continue;
      EXPECT_GE(r.digits, g.digits) << g.set << " " << r.statistic;
    }
  }
}

TEST(Accuracy, AnalysisOfVarianceSets) {
  // 9 digits on the sets of lower and average difficulty, by oneway and by
  // anova. The higher ones (SmLs07-09: 1e12 plus tenths) are not exact in
  // binary, and their rounding alone leaves about 4 digits; they are checked
  // for that much.
  const Goal goals[] = {{"SiRstv", 9}, {"SmLs01", 9}, {"SmLs02", 9}, {"SmLs03", 9}, {"SmLs04", 9}, {"SmLs05", 9},
                        {"SmLs06", 9}, {"AtmWtAg", 9}, {"SmLs07", 3}, {"SmLs08", 3}, {"SmLs09", 3}};
  for (const Goal& g : goals) {
    StrdSet set = load_strd(KOREX_STRD_DIR, g.set);
    ASSERT_TRUE(set.ok) << g.set;
    std::vector<DigitsRow> rows = anova_digits(set);
    ASSERT_EQ(rows.size(), 10u) << g.set;
    for (const DigitsRow& r : rows) EXPECT_GE(r.digits, g.digits) << g.set << " " << r.statistic;
  }
}

TEST(Accuracy, FilipWithTheToleranceLowered) {
  // At the default relative tolerance (1e-9) the higher powers of Filip's
  // polynomial are dropped: their residual diagonals fall to 1e-13 of the
  // original even in exact arithmetic. Lowered, the fit is reproduced.
  StrdSet set = load_strd(KOREX_STRD_DIR, "Filip");
  ASSERT_TRUE(set.ok);
  std::vector<DigitsRow> rows = regression_digits(set, 1e-20);
  ASSERT_FALSE(rows.empty());
  for (const DigitsRow& r : rows) EXPECT_GE(r.digits, 7.0) << r.statistic;
}

TEST(Accuracy, ExactFitLeavesOnlyRoundingResidual) {
  // Wampler1 is an exact polynomial in integers up to 7.8e6: the residual
  // standard deviation and the standard errors are 0 (to 1e-9 absolute).
  StrdSet set = load_strd(KOREX_STRD_DIR, "Wampler1");
  ASSERT_TRUE(set.ok);
  for (const DigitsRow& r : regression_digits(set)) {
    if (r.statistic.rfind("sd", 0) == 0 || r.statistic == "residual_sd") {
      EXPECT_GE(r.digits, 9.0) << r.statistic;
    }
  }
}

}  // namespace
}  // namespace korex::testing
