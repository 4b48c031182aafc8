// The moment matrix: raw elements formed from the centred accumulation, the
// weight normalisation, the observations left out, and the format rule of
// the statistics tables.
#include "korex/stats/moments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korex/stats/regress.h"
#include "tests/korex-stats/stats_fixture.h"

namespace korex::testing {
namespace {

TEST(Moments, RawElementsAndWeights) {
  Session s;
  s.add("a", {1, 2, 3, 4, kMissing, 6});
  s.add("b", {2, 0, 5, 1, 1, 3});
  s.add("w", {1, 2, 0, 1, 1, -3});
  // Usable rows: a and b present, weight > 0: observations 1, 2, 4.
  struct Case {
    const char* line;
    bool weighted, scale;
    double n, sum_a, sum_ab, sum_bb;
  } cases[] = {
      {"quietly regress a b", false, true, 5, 16, 1 * 2 + 0 + 15 + 4 + 18, 4 + 0 + 25 + 1 + 9},
      {"quietly regress a b =w", true, false, 4, 1 + 4 + 4, 2 + 0 + 4, 4 + 0 + 1},
      // Scaled: v = w * 3 / 4, so (0,0) counts the observations.
      {"quietly regress a b =w", true, true, 3, (1 + 4 + 4) * 0.75, (2 + 0 + 4) * 0.75, (4 + 0 + 1) * 0.75},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(s.run(c.line), 0) << c.line;  // parses the line: range, weight expression
    MomentRequest req;
    req.vars = {1, 2};
    req.weighted = c.weighted;
    req.scale = c.scale;
    MomentMatrix m;
    ASSERT_EQ(accumulate_moments(s.in, req, kMaxMomentVariables, m), 0);
    EXPECT_DOUBLE_EQ(m.n, c.n) << c.line << " scale " << c.scale;
    EXPECT_NEAR(double(m.raw(0, 1)), c.sum_a, 1e-12) << c.line;
    EXPECT_NEAR(double(m.raw(1, 2)), c.sum_ab, 1e-12) << c.line;
    EXPECT_NEAR(double(m.raw(2, 2)), c.sum_bb, 1e-12) << c.line;
    EXPECT_EQ(double(m.raw(1, 2)), double(m.raw(2, 1)));
  }
}

TEST(Moments, LargeProblemsKeepTheirDigits) {
  // 32,766 observations of 20 regressors with large means: y is an exact
  // combination of them, so every coefficient is known.
  constexpr int kN = 32766, kK = 20;
  Session s;
  uint32_t state = 99;
  std::vector<std::vector<double>> x(kK, std::vector<double>(kN));
  std::vector<double> y(kN, 5.0), w(kN);
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kK; ++j) {
      state = state * 1664525u + 1013904223u;
      x[j][i] = 1e4 * (j + 1) + double(state >> 12) / 4096.0;
      y[i] += (j + 1) * x[j][i];
    }
    w[i] = 1 + i % 5;
  }
  s.add("y", y);
  std::string line = "quietly regress y";
  for (int j = 0; j < kK; ++j) {
    s.add("x" + std::to_string(j + 1), x[j]);
    line += " x" + std::to_string(j + 1);
  }
  s.add("w", w);
  for (const std::string& command : {line, line + " =w"}) {
    ASSERT_EQ(s.run(command), 0) << command;
    Coefficients coef;
    ASSERT_TRUE(load_coefficients(s.in, &coef));
    for (int j = 0; j < kK; ++j) EXPECT_NEAR(coef.b[j], j + 1, 1e-9 * (j + 1)) << command << " x" << j + 1;
    EXPECT_NEAR(coef.b[kK], 5, 1e-4) << command;
    EXPECT_GT(s.result(7), 1 - 1e-12);
  }
}

TEST(Moments, NineWideFormatRule) {
  struct Case {
    const char* variable_format;
    bool use;
    const char* expected;
  } cases[] = {
      {"%7.4f", true, "%9.4f"}, {"%10.0g", true, "%9.0g"}, {"%12.3g", true, "%9.3g"}, {"%8.2e", true, "%9.0g"},
      {"%9s", true, "%9.0g"},   {"%7.4f", false, "%9.0g"}, {"", true, "%9.0g"},
  };
  for (const Case& c : cases) {
    char out[8];
    nine_wide_format(c.variable_format, c.use, out);
    EXPECT_STREQ(out, c.expected) << c.variable_format;
  }
}

}  // namespace
}  // namespace korex::testing
