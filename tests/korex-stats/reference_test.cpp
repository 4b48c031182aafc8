// regress, predict, correlate and summarize against R on the same generated
// data (a few hundred observations with missing values and weights). R runs
// once for the whole suite; without Rscript the tests are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korex/stats/regress.h"
#include "tests/korex-stats/r_reference.h"
#include "tests/korex-stats/stats_fixture.h"
#include "tests/korex-stats/strd.h"
#include "tests/support/needs_tool.h"

namespace korex::testing {
namespace {

// With 300 rows the missing-value rule in make_data hits i = 5, 42, 79 and so on up to 264, which
// is 8 rows and leaves 292 complete ones. A different size can change that count, which the
// least-squares test states as a literal 8.
constexpr int kN = 300;

// Parallel columns: element i of every vector belongs to observation i + 1, so all must have the
// same length.
struct Data {
  std::vector<double> y, x1, x2, x3, z1, z2, w;
};

// Reproducible data: x2 is endogenous (it shares the noise of y), z1 and z2
// are instruments for it; every 37th x2 is missing.
Data make_data() {
  TestRandom random(2024);
  // Both helpers capture the generator by reference, so they draw from one stream. Adding or
  // reordering draws changes all the data after that point.
  auto uniform = [&random] { return random.uniform(); };
  auto normal = [&random] { return random.normal(); };
  Data d;
  for (int i = 0; i < kN; ++i) {
    double u = normal();
    double z1 = normal(), z2 = uniform() * 4;
    double x1 = 10 + 5 * uniform();
    double x2 = 0.8 * z1 - 0.6 * z2 + 0.7 * u + normal() * 0.3;
    // Truncation gives whole values 0 to 4, since uniform() stays below 1: a draw of 0.99 gives
    // 4.95, stored as 4.
    double x3 = double(int(uniform() * 5));
    d.x1.push_back(x1);
    d.x2.push_back(i % 37 == 5 ? kMissing : x2);
    d.x3.push_back(x3);
    d.z1.push_back(z1);
    d.z2.push_back(z2);
    // Weights lie between 0.5 and 3, so no observation drops out through a zero or negative
    // weight.
    d.w.push_back(0.5 + 2.5 * uniform());
    d.y.push_back(1 + 2 * x1 - 0.5 * x2 + 0.3 * x3 + u);
  }
  return d;
}

// The out helper appends a 1-based index to each name, even for a scalar: "b" yields b1 to b4, and
// "r2" yields the key r21. Matrices are indexed by column, so elements 2, 3 and 6 of the 3 by 3
// correlation matrix are (x1,y), (x2,y) and (x2,x1), while 1, 2 and 5 of the covariance matrix are
// var(y), cov(x1,y) and var(x1). Models use only complete rows.
const char* const kScript = R"(
args <- commandArgs(TRUE)
d <- read.csv(args[1], na.strings = ".")
out <- function(name, v) for (i in seq_along(v)) cat(sprintf("%s%d %.17g\n", name, i, v[i]))
cc <- d[complete.cases(d), ]
m <- lm(y ~ x1 + x2 + x3, data = cc)
s <- summary(m)
out("b", coef(m)); out("se", s$coefficients[, 2]); out("rss", sum(resid(m)^2))
out("r2", s$r.squared); out("adjr2", s$adj.r.squared); out("F", s$fstatistic[1])
p <- predict(m, se.fit = TRUE)
h <- hatvalues(m)
out("xb", p$fit[1:5]); out("res", resid(m)[1:5]); out("hat", h[1:5]); out("stdp", p$se.fit[1:5])
out("stdf", sqrt(p$se.fit[1:5]^2 + s$sigma^2)); out("stdr", s$sigma * sqrt(1 - h[1:5]))
out("rsta", rstandard(m)[1:5]); out("rstu", rstudent(m)[1:5]); out("cook", cooks.distance(m)[1:5])
v <- cc$w * nrow(cc) / sum(cc$w)
mw <- lm(y ~ x1 + x2 + x3, data = cc, weights = v)
sw <- summary(mw)
out("wb", coef(mw)); out("wse", sw$coefficients[, 2]); out("wr2", sw$r.squared)
m0 <- lm(y ~ 0 + x1 + x3, data = cc)
s0 <- summary(m0)
out("nb", coef(m0)); out("nse", s0$coefficients[, 2]); out("nr2", s0$r.squared)
X <- cbind(cc$x2, cc$x1, 1); Z <- cbind(cc$x1, cc$z1, cc$z2, 1); y <- cc$y
Pz <- Z %*% solve(crossprod(Z), t(Z))
A <- t(X) %*% Pz %*% X
b2 <- solve(A, t(X) %*% Pz %*% y)
e2 <- y - X %*% b2
s22 <- sum(e2^2) / (nrow(X) - 3)
out("ivb", b2); out("ivse", sqrt(diag(s22 * solve(A)))); out("ivrss", sum(e2^2))
out("cor", cor(cc[, c("y", "x1", "x2")])[c(2, 3, 6)])
out("cov", cov(cc[, c("y", "x1", "x2")])[c(1, 2, 5)])
x <- d$x2[!is.na(d$x2)]
out("mean", mean(x)); out("var", var(x))
mu <- mean(x); m2 <- mean((x - mu)^2)
out("skew", mean((x - mu)^3) / m2^1.5); out("kurt", mean((x - mu)^4) / m2^2)
out("pct", quantile(x, c(.05, .10, .25, .50, .75, .90, .95), type = 2))
)";

// The generated data and R's answers are shared by the suite, while each test gets a fresh fixture
// and therefore its own Session. Variables and results cannot leak between tests.
class Reference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new Data(make_data());
    const Data& d = *data_;
    values_ = new std::map<std::string, double>(run_r("stats_reference", kScript,
                                                      {{"y", &d.y}, {"x1", &d.x1}, {"x2", &d.x2}, {"x3", &d.x3},
                                                       {"z1", &d.z1}, {"z2", &d.z2}, {"w", &d.w}}));
  }
  static void TearDownTestSuite() {
    delete data_;
    delete values_;
  }
  void SetUp() override {
    // An empty map means that R gave no values, so this check comes before any data are loaded.
    if (values_->empty()) KOREX_TOOL_MISSING("Rscript");
    const Data& d = *data_;
    s.add("y", d.y);
    s.add("x1", d.x1);
    s.add("x2", d.x2);
    s.add("x3", d.x3);
    s.add("z1", d.z1);
    s.add("z2", d.z2);
    s.add("w", d.w);
  }
  double R(const std::string& key) const {
    auto it = values_->find(key);
    // An unknown key fails the test without stopping it, and the 0 returned keeps the iterator
    // from being dereferenced at the end. Using find also leaves the shared map unchanged.
    EXPECT_NE(it, values_->end()) << key;
    return it == values_->end() ? 0 : it->second;
  }
  // Coefficient j of R's order (intercept first) against korex's (constant last).
  void expect_coefficients(const std::string& b, const std::string& se, int p, bool constant) {
    Coefficients coef;
    BlockMatrix V;
    RegressSummary sum;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(load_coefficients(s.in, &coef));
    ASSERT_TRUE(load_matrix(s.in, "x'x", &V));
    ASSERT_TRUE(load_summary(s.in, &sum));
    ASSERT_EQ(int(coef.b.size()), p);
    for (int j = 0; j < p; ++j) {
      // With p = 4 and a constant, j = 0, 1, 2, 3 map to R's 2, 3, 4, 1. Without a constant the
      // orders agree and only the base shifts by one.
      int r = constant ? (j == p - 1 ? 1 : j + 2) : j + 1;
      EXPECT_NEAR(coef.b[j], R(b + std::to_string(r)), 1e-10 * std::fabs(R(b + std::to_string(r)))) << b << r;
      // The stored matrix is unscaled, so its diagonal is multiplied by the residual variance
      // before the root gives a standard error.
      EXPECT_NEAR(std::sqrt(sum.s2 * V.at(j, j)), R(se + std::to_string(r)), 1e-9 * R(se + std::to_string(r))) << se << r;
    }
  }
  double cell(const std::string& var, int obs) { return s.in.data.get_number(s.in.data.find_variable(var, LookupMode::kExisting), obs); }

  static Data* data_;
  static std::map<std::string, double>* values_;
  Session s;
};

Data* Reference::data_ = nullptr;
std::map<std::string, double>* Reference::values_ = nullptr;

TEST_F(Reference, OrdinaryLeastSquares) {
  ASSERT_EQ(s.run("quietly regress y x1 x2 x3"), 0);
  expect_coefficients("b", "se", 4, true);
  EXPECT_NEAR(s.result(4), R("rss1"), 1e-10 * R("rss1"));
  EXPECT_NEAR(s.result(7), R("r21"), 1e-12);
  EXPECT_NEAR(s.result(8), R("adjr21"), 1e-12);
  EXPECT_NEAR(s.result(6), R("F1"), 1e-9 * R("F1"));
  EXPECT_EQ(s.result(1), kN - 8);  // x2 is missing in 8 observations
}

TEST_F(Reference, PredictStatistics) {
  ASSERT_EQ(s.run("quietly regress y x1 x2 x3"), 0);
  struct Case {
    const char* option;
    const char* key;
  } cases[] = {{"", "xb"},         {", residuals", "res"}, {", hat", "hat"},       {", stdp", "stdp"},
               {", stdf", "stdf"}, {", stdr", "stdr"},     {", rstandard", "rsta"}, {", rstudent", "rstu"},
               {", cooksd", "cook"}};
  int k = 0;
  for (const Case& c : cases) {
    // Each statistic gets its own variable, p1 to p9, all computed from the single fit above.
    std::string name = "p" + std::to_string(++k);
    ASSERT_EQ(s.run("predict double " + name + c.option), 0) << c.option;
    // The first five complete observations are observations 1-5 (x2 is first missing at 6).
    for (int i = 1; i <= 5; ++i) {
      double expected = R(c.key + std::to_string(i));
      // The small absolute term keeps the tolerance usable when the expected value, such as a
      // residual, is close to 0.
      EXPECT_NEAR(cell(name, i), expected, 1e-9 * std::fabs(expected) + 1e-13) << c.option << " obs " << i;
    }
    EXPECT_TRUE(is_missing(cell(name, 6))) << c.option;
  }
}

TEST_F(Reference, WeightsAndNoConstant) {
  ASSERT_EQ(s.run("quietly regress y x1 x2 x3 =w"), 0);
  expect_coefficients("wb", "wse", 4, true);
  // Checked before the next regress replaces the stored results.
  EXPECT_NEAR(s.result(7), R("wr21"), 1e-12);
  // x2 is not in this model, so the condition is what excludes its 8 missing rows and matches R's
  // complete cases.
  ASSERT_EQ(s.run("quietly regress y x1 x3 if x2 < 1e50, noconstant"), 0);
  expect_coefficients("nb", "nse", 2, false);
  EXPECT_NEAR(s.result(7), R("nr21"), 1e-12);
}

TEST_F(Reference, TwoStageLeastSquares) {
  ASSERT_EQ(s.run("quietly regress y x2 x1 (x1 z1 z2)"), 0);
  Coefficients coef;
  BlockMatrix V;
  RegressSummary sum;
  ASSERT_TRUE(load_coefficients(s.in, &coef));
  ASSERT_TRUE(load_matrix(s.in, "x'x", &V));
  ASSERT_TRUE(load_summary(s.in, &sum));
  // R's script builds its matrix as x2, x1, constant, so the keys follow korex's order directly
  // and need no remapping. This check pins that order.
  ASSERT_EQ(coef.names, (std::vector<std::string>{"x2", "x1", "_cons"}));
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(coef.b[j], R("ivb" + std::to_string(j + 1)), 1e-10 * std::fabs(R("ivb" + std::to_string(j + 1))));
    EXPECT_NEAR(std::sqrt(sum.s2 * V.at(j, j)), R("ivse" + std::to_string(j + 1)), 1e-9 * R("ivse" + std::to_string(j + 1)));
  }
  EXPECT_NEAR(sum.rss, R("ivrss1"), 1e-10 * R("ivrss1"));
}

TEST_F(Reference, CorrelationAndCovariance) {
  ASSERT_EQ(s.run("quietly correlate y x1 x2"), 0);
  EXPECT_NEAR(s.result(4), R("cor1"), 1e-13);
  ASSERT_EQ(s.run("quietly correlate y x1 x2, covariance"), 0);
  EXPECT_NEAR(s.result(3), R("cov1"), 1e-12 * R("cov1"));
  // A covariance may be negative, hence the absolute value in the tolerance; the variances on
  // either side need none.
  EXPECT_NEAR(s.result(4), R("cov2"), 1e-12 * std::fabs(R("cov2")));
  EXPECT_NEAR(s.result(5), R("cov3"), 1e-12 * R("cov3"));
}

TEST_F(Reference, Summaries) {
  ASSERT_EQ(s.run("quietly summarize x2"), 0);
  EXPECT_NEAR(s.result(3), R("mean1"), 1e-14);
  EXPECT_NEAR(s.result(4), R("var1"), 1e-13 * R("var1"));
  ASSERT_EQ(s.run("quietly summarize x2, detail"), 0);
  EXPECT_NEAR(s.result(4), R("var1"), 1e-13 * R("var1"));
  EXPECT_NEAR(s.result(14), R("skew1"), 1e-12);
  EXPECT_NEAR(s.result(15), R("kurt1"), 1e-12);
  // Slots 7 to 13 pair with pct1 to pct7, so i = 3 compares slot 10 with the median. R's type 2
  // averages two neighbours when n times p is whole: with 292 values the median is the mean of the
  // 146th and 147th, while the 5th percentile (14.6) is the 15th value. Little rounding is
  // involved, so a near-exact comparison works.
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(s.result(7 + i), R("pct" + std::to_string(i + 1))) << "percentile " << i;
}

}  // namespace
}  // namespace korex::testing
