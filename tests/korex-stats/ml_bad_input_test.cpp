// Bad input for logit, probit, cox, test and stepwise: each failure gives its
// message and code and leaves the data, the last estimates and the result
// table exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korex/stats/estimates.h"
#include "tests/korex-stats/stats_fixture.h"

namespace korex::testing {
namespace {

// Each test gets a fresh Session in which SetUp has already fitted a logit, so a failing command
// has estimates and a result table that it could damage. snapshot() copies that state before and
// after a command, and the tests compare the two copies.
class MlBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> y, x, t, d, big, zero;
    for (int i = 1; i <= 30; ++i) {
      x.push_back(std::fmod(i * 7.0, 11.0) / 3);
      // The sum binds tighter than the comparison, so the threshold is 2, or 3 where x exceeds 2.
      // For i = 1, x is 7/3 and 4 > 3 gives 1; for i = 4, x is 2 and 0 > 2 gives 0. x must be
      // pushed first, because x.back() is read here.
      y.push_back(std::fmod(i * i + 3.0 * i, 7.0) > 2 + (x.back() > 2) ? 1 : 0);
      t.push_back(1 + std::fmod(i * 5.0, 9.0));
      d.push_back(i % 4 ? 1 : 0);
      // The values are finite, up to 1.3e300 in size, but a square of one is near 1e600, past the
      // range of a double.
      big.push_back((i % 2 ? 1 : -1) * 1e300 * (1 + i / 100.0));
      zero.push_back(0);
    }
    s.add("y", y);
    s.add("x", x);
    s.add("t", t);
    s.add("d", d);
    s.add("big", big);
    s.add("zero", zero);
    ASSERT_EQ(s.run("quietly logit y x"), 0);
  }
  // Everything a failing command must leave alone.
  struct Snapshot {
    std::vector<double> b, table;
    int kind, N, K;
  };
  Snapshot snapshot() {
    Snapshot shot;
    Coefficients coef;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(load_coefficients(s.in, &coef));
    shot.b = coef.b;
    shot.table.assign(s.in.result_table, s.in.result_table + kResultEntries);
    shot.kind = s.in.estimation_kind;
    shot.N = s.in.data.N;
    shot.K = s.in.data.K;
    return shot;
  }
  Session s;
};

TEST_F(MlBadInput, FailuresKeepTheLastEstimates) {
  // 255 regressors, more than a variable list holds; fifty, more than an
  // estimation takes.
  std::string many, fifty;
  for (int k = 0; k < 255; ++k) many += " x";
  for (int k = 0; k < 50; ++k) fifty += " x";
  struct Case {
    std::string line;
    int rc;
    const char* message;
  } cases[] = {
      {"logit zero x", 2000, "outcome does not vary\n"},
      {"probit y x in 1", 2000, "outcome does not vary\n"},
      {"logit y x if x > 100", 2000, "no observations\n"},
      {"logit y big", 2000, "big: estimates beyond the range of numbers; rescale it\n"},
      {"logit y x =x", 401, "may not use non-integer frequency weights\n"},
      {"logit y" + many, 103, "too many variables\n"},
      {"logit y" + fifty, 1000, "system limit exceeded - see manual\n"},
      {"probit y x, iterate(1001)", 198, "iterate must be between 1 and 1000\n"},
      {"logit y x, iterate(1)", 430, "convergence not achieved\n"},
      {"cox t x, dead(zero)", 2000, "no failures\n"},
      {"cox t" + many, 103, "too many variables\n"},
      {"cox t big, dead(d)", 2000, "big: estimates beyond the range of numbers; rescale it\n"},
      {"stepwise y" + fifty, 1000, "system limit exceeded - see manual\n"},
      {"stepwise y x, pr(-1)", 198, "pr must be between 0 and 1\n"},
      {"test nosuch", 111, "nosuch not found\n"},
      {"test x, accumulate", 302, "last test not found\n"},
      {"test 1 = 2", 198, "invalid syntax\n"},
      {"probit", 301, "last estimates not found\n"},
      {"cox", 301, "last estimates not found\n"},
  };
  ASSERT_EQ(s.run("quietly logit y x"), 0);
  // Taken once before the loop, so a change made by one case also shows in the cases after it.
  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    EXPECT_EQ(s.run("quietly " + c.line), c.rc) << c.line;
    // The parentheses build a std::string first; two character pointers could not be added. Code
    // 2000 gives "no observations\nr(2000);\n".
    EXPECT_EQ(s.out, c.message + ("r(" + std::to_string(c.rc) + ");\n")) << c.line;
    const Snapshot after = snapshot();
    EXPECT_EQ(after.b, before.b) << c.line;
    EXPECT_EQ(after.kind, before.kind) << c.line;
    EXPECT_EQ(after.N, before.N) << c.line;
    EXPECT_EQ(after.K, before.K) << c.line;
    // NaN never equals itself, so two NaN entries are accepted as unchanged by a separate check.
    for (int i = 0; i < kResultEntries; ++i)
      EXPECT_TRUE(after.table[i] == before.table[i] || (std::isnan(after.table[i]) && std::isnan(before.table[i])))
          << c.line << " result " << i;
  }
}

TEST_F(MlBadInput, TestWithoutEstimates) {
  s.run("discard");
  // The kind is cleared by hand, so the expected 301 does not hang on what discard does to this
  // field.
  s.in.estimation_kind = 0;
  EXPECT_EQ(s.run("test x"), 301);
  EXPECT_EQ(s.out, "last estimates not found\nr(301);\n");
}

}  // namespace
}  // namespace korex::testing
