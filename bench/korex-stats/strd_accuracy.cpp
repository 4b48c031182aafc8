// Prints, for each reference data set, the correct significant digits (log
// relative error; absolute error where the certified value is 0) of every
// certified value korex reproduces: coefficients, their standard errors,
// residual standard deviation and R-square of the regressions; mean and
// standard deviation of the univariate sets; sums of squares, mean squares,
// F, R-square and residual standard deviation of the analysis-of-variance
// sets (by oneway and by anova).
#include <cstdio>

#include "tests/korex-stats/strd.h"

using korex::testing::DigitsRow;
using korex::testing::StrdSet;

namespace {

void print_rows(const char* name, const char* note, const std::vector<DigitsRow>& rows) {
  double lowest = 15;
  for (const DigitsRow& r : rows) lowest = r.digits < lowest ? r.digits : lowest;
  std::printf("%-9s %-5s %4.1f |", name, note, rows.empty() ? 0.0 : lowest);
  for (const DigitsRow& r : rows) std::printf(" %s %.1f", r.statistic.c_str(), r.digits);
  std::printf("\n");
}

}  // namespace

int main() {
  static const char* const kSets[] = {"Norris",   "Pontius",  "NoInt1",   "NoInt2",   "Filip",    "Longley",  "Wampler1",
                                      "Wampler2", "Wampler3", "Wampler4", "Wampler5", "PiDigits", "Lottery",  "Lew",
                                      "Mavro",    "Michelso", "NumAcc1",  "NumAcc2",  "NumAcc3",  "NumAcc4",
                                      "SiRstv",   "SmLs01",   "SmLs02",   "SmLs03",   "SmLs04",   "SmLs05",   "SmLs06",
                                      "SmLs07",   "SmLs08",   "SmLs09",   "AtmWtAg"};
  std::printf("set       tol   min  | digits per certified value\n");
  for (const char* name : kSets) {
    StrdSet set = korex::testing::load_strd(KOREX_STRD_DIR, name);
    if (!set.ok) {
      std::printf("%-9s missing\n", name);
      continue;
    }
    if (korex::testing::is_regression(set)) {
      print_rows(name, "1e-9", korex::testing::regression_digits(set));
      // The default relative tolerance drops the higher powers of Filip's
      // polynomial (their residual diagonals fall below 1e-9 of the
      // original); show it with the tolerance lowered as well.
      if (set.name == "Filip") print_rows(name, "1e-20", korex::testing::regression_digits(set, 1e-20));
    } else if (korex::testing::is_anova(set)) {
      print_rows(name, "", korex::testing::anova_digits(set));
    } else {
      print_rows(name, "", korex::testing::univariate_digits(set));
    }
  }
  return 0;
}
