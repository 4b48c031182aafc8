// Bad input for the statistics commands: the documented messages and return
// codes, no NaN or infinity ever printed, no estimates left half-made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korex/stats/regress.h"
#include "tests/korex-stats/stats_fixture.h"

namespace korex::testing {
namespace {

std::vector<double> sequence(int n, double a, double b) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(a + b * i + (i % 3 == 0 ? 0.5 : -0.25) * (i % 2 ? 1 : -1));
  return v;
}

bool has_non_number(const std::string& out) {
  for (const char* bad : {"nan", "NaN", "inf", "Inf"})
    if (out.find(bad) != std::string::npos) return true;
  return false;
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    s.add("y", sequence(12, 1, 2));
    s.add("x", sequence(12, 3, -1));
    s.add("x2", sequence(12, 3, -1));                        // identical to x
    s.add("k", std::vector<double>(12, 7.0));                // constant
    s.add("m", std::vector<double>(12, kMissing));           // all missing
    s.add("w", {-1, 0, 2, 1, kMissing, 3, 1, 1, 2, 1, 1, 1});  // unusable weights first
  }
  Session s;
};

TEST_F(BadInput, CommandsAnswerWithTheirCodes) {
  struct Case {
    const char* line;
    int rc;
    const char* shows;  // a text the output must contain ("" for none)
  } cases[] = {
      {"regress y x x2", 0, "(dropped)"},
      {"regress y k", 0, "(dropped)"},
      {"regress y m", 0, "no observations"},
      {"regress y x in 1", 0, "(dropped)"},
      {"regress y x in 1/2", 0, "_cons"},
      {"regress y x =w", 0, "(sum of wgt is"},
      {"regress y x =w, noscale", 0, "(obs=13)"},
      {"regress y x =m", 0, "no observations"},
      {"regress y x =w-100", 0, "no observations"},
      {"regress y k, hascons", 0, "       k |            2"},
      {"regress y x, hascons", 0, "(Note: hascons false)"},
      {"regress y (x)", 198, "invalid syntax"},
      {"regress y x (x) (x)", 198, "invalid syntax"},
      {"regress y x x2 (k)", 198, "invalid syntax"},
      {"regress y x, bogus", 198, "bogus invalid"},
      {"summarize m", 0, "     0"},
      {"summarize m, detail", 0, "no observations"},
      {"summarize k, detail", 0, "Kurtosis"},
      {"summarize y =w, detail", 0, "Sum of Wgt."},
      {"correlate y k m", 0, "no observations"},
      {"correlate y k", 0, "."},
      {"correlate y x in 1", 0, "no observations"},
      {"correlate y x =m", 0, "no observations"},
      {"correlate ()", 0, "(obs=12)"},  // an empty group: no variables, no rows to read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.run(c.line), c.rc) << c.line << "\n" << s.out;
    EXPECT_NE(s.out.find(c.shows), std::string::npos) << c.line << "\n" << s.out;
    EXPECT_FALSE(has_non_number(s.out)) << c.line << "\n" << s.out;
  }
}

TEST_F(BadInput, PredictOnDegenerateFits) {
  // One observation, a constant regressor, df_r = 1: every statistic is a
  // number or missing, never NaN.
  for (const char* fit : {"quietly regress y x in 1/2", "quietly regress y k", "quietly regress y x in 1/3", "quietly regress y x x2"}) {
    ASSERT_EQ(s.run(fit), 0) << fit;
    int n = 0;
    for (const char* option : {"", ", residuals", ", stdp", ", stdf", ", stdr", ", hat", ", rstandard", ", rstudent", ", cooksd"}) {
      std::string name = "p" + std::to_string(++n);
      ASSERT_EQ(s.run(std::string("predict double ") + name + option), 0) << fit << option;
      int v = s.in.data.K;
      for (int i = 1; i <= s.in.data.N; ++i) {
        double x = s.in.data.get_number(v, i);
        EXPECT_TRUE(x == x && (is_missing(x) || std::fabs(x) < 1e300)) << fit << option << " obs " << i;
      }
    }
    s.in.data.truncate_variables(6);
  }
  // rstudent with one residual degree of freedom is missing everywhere.
  ASSERT_EQ(s.run("quietly regress y x in 1/3"), 0);
  ASSERT_EQ(s.run("predict double t in 1/3, rstudent"), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(is_missing(s.in.data.get_number(s.in.data.K, i)));
}

TEST_F(BadInput, PredictAfterTheDataChanged) {
  ASSERT_EQ(s.run("quietly regress y x2"), 0);
  std::vector<bool> drop(size_t(s.in.data.K) + 1, false);
  drop[3] = true;  // x2
  s.in.data.drop_variables(drop);
  const int K = s.in.data.K;
  EXPECT_EQ(s.run("predict p"), 111);
  EXPECT_NE(s.out.find("x2 not found"), std::string::npos) << s.out;
  EXPECT_EQ(s.in.data.K, K);
  // Nor does the name resolve to the variable being made.
  EXPECT_EQ(s.run("predict x2hat"), 111);
  EXPECT_NE(s.out.find("x2 not found"), std::string::npos) << s.out;
  EXPECT_EQ(s.in.data.K, K);
  // A leverage statistic after a weighted fit is refused and leaves nothing.
  ASSERT_EQ(s.run("quietly regress y x =w"), 0);
  EXPECT_EQ(s.run("predict h, hat"), 135);
  EXPECT_EQ(s.in.data.K, K);
}

TEST_F(BadInput, NoObservationsDeletesThePreviousEstimates) {
  ASSERT_EQ(s.run("quietly regress y x"), 0);
  ASSERT_EQ(s.run("regress y m"), 0);
  EXPECT_EQ(s.in.store.find("reg", kBlockEstimates), kNoBlock);
  EXPECT_EQ(s.run("regress"), 301);
  EXPECT_EQ(s.run("predict p"), 301);
  EXPECT_EQ(s.run("correlate, _coef"), 301);
}

TEST(Collinearity, LargeMeanRegressorKeepsTheConstant) {
  // x has a mean of 1e6 and a spread of 0.003: against its raw sum of
  // squares the constant looks collinear (a ratio near 1e-12), but about the
  // means nothing is: both are kept and the fit is exact.
  Session s;
  std::vector<double> x, y;
  for (int i = 0; i < 200; ++i) {
    x.push_back(1e6 + 0.001 * (i % 7));
    y.push_back(3 + 2 * 0.001 * (i % 7) + (i % 2 ? 1e-6 : -1e-6));
  }
  s.add("y", y);
  s.add("x", x);
  ASSERT_EQ(s.run("quietly regress y x"), 0);
  Coefficients coef;
  BlockMatrix V;
  ASSERT_TRUE(load_coefficients(s.in, &coef));
  ASSERT_TRUE(load_matrix(s.in, "x'x", &V));
  EXPECT_NE(V.at(0, 0), 0);
  EXPECT_NE(V.at(1, 1), 0);
  EXPECT_NEAR(coef.b[0], 2, 1e-3);
  double mean_x = 0, mean_y = 0;
  for (int i = 0; i < 200; ++i) mean_x += x[i] / 200, mean_y += y[i] / 200;
  EXPECT_NEAR(coef.b[1] + coef.b[0] * mean_x, mean_y, 1e-8);
}

TEST(Limits, VariableCounts) {
  Session s;
  for (int v = 1; v <= 40; ++v) s.add("v" + std::to_string(v), sequence(50, v, v % 7 + 1), kTypeFloat);
  struct Case {
    const char* line;
    int rc;
  } cases[] = {
      {"quietly regress v1-v38", 0},    {"quietly regress v1-v39", 1000}, {"quietly correlate v1-v39", 0},
      {"quietly correlate v1-v40", 1000}, {"quietly convert v1-v40, clear", 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(s.run(c.line), c.rc) << c.line << "\n" << s.out;
  EXPECT_NE(s.out.find("system limit exceeded - see manual"), std::string::npos);
}

TEST(Blocks, MatrixFormsReadBackWhole) {
  Session s;
  BlockMatrix m;
  m.resize(4, 4);
  m.at(0, 0) = 1.5;
  m.at(3, 1) = m.at(1, 3) = -2;
  m.at(2, 2) = 1e-300;
  for (int form : {kFormFull, kFormSymmetric}) {
    for (bool sparse : {false, true}) {
      ASSERT_TRUE(store_matrix(s.in, "t", m, form, sparse));
      BlockMatrix back;
      ASSERT_TRUE(load_matrix(s.in, "t", &back));
      EXPECT_EQ(back.rows, 4);
      EXPECT_EQ(back.v, m.v) << "form " << form << " sparse " << sparse;
    }
  }
  // The sparse form is chosen only when it is smaller.
  BlockId b = s.in.store.find("t", kBlockEstimates);
  EXPECT_EQ(s.in.store.length(b), kFormSparse);
}

}  // namespace
}  // namespace korex::testing
