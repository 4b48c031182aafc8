// The moment matrix: raw elements formed from the centred accumulation, the
// weight normalisation, the observations left out, and the format rule of
// the statistics tables.
#include "korex/stats/moments.h"

#include <gtest/gtest.h>

#include <vector>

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
