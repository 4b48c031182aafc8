// logit, probit, cox and test against R on the same generated data (missing
// values, frequency weights, tied times): glm, survival::coxph with
// Breslow ties and car::linearHypothesis. R runs once for the suite; the
// tests are skipped without Rscript or its packages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "korex/stats/estimates.h"
#include "tests/korex-stats/stats_fixture.h"
#include "tests/korex-stats/r_reference.h"

namespace korex::testing {
namespace {

constexpr int kN = 400;

struct Data {
  std::vector<double> y, x1, x2, x3, w, t, d;
};

// The fixed seed makes the data repeatable. The draws form one stream, so adding or moving one
// changes the values that follow it.
Data make_data() {
  TestRandom random(77);
  auto uniform = [&random] { return random.uniform(); };
  auto normal = [&random] { return random.normal(); };
  Data d;
  for (int i = 0; i < kN; ++i) {
    double x1 = normal(), x2 = 3 + 2 * uniform(), x3 = double(int(uniform() * 5));
    // With x1 = 0, x2 = 4 and x3 = 2, eta is -0.6 and the chance of y = 1 is about 0.35.
    double eta = -2 + 0.8 * x1 + 0.5 * x2 - 0.3 * x3;
    d.y.push_back(uniform() < 1 / (1 + std::exp(-eta)) ? 1 : 0);
    d.x1.push_back(x1);
    // x2 is drawn, and used in eta and the hazard, even where it is stored as missing. The gaps
    // fall at i = 4, 41, ..., 374, which is 11 rows; the Logit test counts on that number.
    d.x2.push_back(i % 37 == 4 ? kMissing : x2);
    d.x3.push_back(x3);
    d.w.push_back(1 + double(int(uniform() * 3)));
    // Times rounded to whole units, so that many are tied.
    double hazard = std::exp(0.7 * x1 - 0.4 * x2 + 0.2 * x3);
    // Dividing -log(u) by the hazard gives an exponential time. With the same x values the hazard
    // is exp(-1.2), about 0.30, so u = 0.5 gives 2.30, times 6 is 13.8, and 13 is stored.
    d.t.push_back(i % 41 == 7 ? kMissing : std::floor(-std::log(uniform()) / hazard * 6));
    d.d.push_back(uniform() < 0.75 ? 1 : 0);
  }
  return d;
}

// The literal needs its own delimiter because the script contains a parenthesis followed by a
// quote, in "Pr(>Chisq)", which would end a plain raw string. out() appends an index even to a
// single value, so lrt is looked up as lrt1 and the second F as f21. Breslow ties are named
// because coxph uses Efron's method by default.
const char* const kScript = R"R(
suppressMessages({ library(survival); library(car) })
args <- commandArgs(TRUE)
d <- read.csv(args[1], na.strings = ".")
out <- function(name, v) for (i in seq_along(v)) cat(sprintf("%s%d %.17g\n", name, i, v[i]))
ctl <- glm.control(epsilon = 1e-15, maxit = 200)
cc <- d[complete.cases(d[, c("y", "x1", "x2", "x3", "w")]), ]
m <- glm(y ~ x1 + x2 + x3, family = binomial("logit"), data = cc, control = ctl)
out("lb", coef(m)); out("lse", sqrt(diag(vcov(m)))); out("lll", logLik(m))
mw <- glm(y ~ x1 + x2 + x3, family = binomial("logit"), data = cc, weights = w, control = ctl)
out("wb", coef(mw)); out("wse", sqrt(diag(vcov(mw)))); out("wll", logLik(mw))
p <- glm(y ~ x1 + x2 + x3, family = binomial("probit"), data = cc, control = ctl)
out("pb", coef(p)); out("pse", sqrt(diag(vcov(p)))); out("pll", logLik(p))
out("lrt", 2 * (logLik(m) - logLik(glm(y ~ 1, family = binomial, data = cc))))
lh <- linearHypothesis(m, c("x1 = 0", "x2 = 0")); out("lw", lh$Chisq[2]); out("lwp", lh[2, "Pr(>Chisq)"])
ls <- lm(y ~ x1 + x2 + x3, data = cc)
f1 <- linearHypothesis(ls, c("x1 = 0", "x2 = 0")); out("f1", f1$F[2]); out("f1p", f1[2, "Pr(>F)"])
f2 <- linearHypothesis(ls, "x1 = x3"); out("f2", f2$F[2])
f3 <- linearHypothesis(ls, c("x1 + x2 = 1", "2*x1 - x3 = 0.5")); out("f3", f3$F[2])
sc <- d[complete.cases(d[, c("t", "d", "x1", "x2", "x3", "w")]), ]
cx <- coxph(Surv(t, d) ~ x1 + x2 + x3, data = sc, ties = "breslow", control = coxph.control(eps = 1e-30, iter.max = 60))
out("cb", coef(cx)); out("cse", sqrt(diag(vcov(cx)))); out("cll", cx$loglik)
cw <- coxph(Surv(t, d) ~ x1 + x2 + x3, data = sc, weights = w, ties = "breslow", control = coxph.control(eps = 1e-30, iter.max = 60))
out("cwb", coef(cw)); out("cwse", sqrt(diag(vcov(cw)))); out("cwll", cw$loglik)
cl <- linearHypothesis(cx, "x1 + x2 = 0"); out("cw", cl$Chisq[2])
)R";

// The data and R's figures are made once and shared through static pointers, while each test loads
// the data into its own Session. The tests run a korex command and compare its stored estimates
// and result table with the shared figures.
class MlReference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new Data(make_data());
    const Data& d = *data_;
    values_ = new std::map<std::string, double>(run_r("ml_reference", kScript,
                                                      {{"y", &d.y}, {"x1", &d.x1}, {"x2", &d.x2}, {"x3", &d.x3},
                                                       {"w", &d.w}, {"t", &d.t}, {"d", &d.d}}));
  }
  static void TearDownTestSuite() {
    delete data_;
    delete values_;
  }
  void SetUp() override {
    // An empty map means that R gave no figures. Skipping in SetUp also keeps the test body from
    // running.
    if (values_->empty()) GTEST_SKIP() << "Rscript, survival or car not available";
    const Data& d = *data_;
    s.add("y", d.y);
    s.add("x1", d.x1);
    s.add("x2", d.x2);
    s.add("x3", d.x3);
    s.add("w", d.w);
    s.add("t", d.t);
    s.add("d", d.d);
  }
  // An unknown key fails the test and yields 0, so the end iterator is never dereferenced.
  double R(const std::string& key) const {
    auto it = values_->find(key);
    EXPECT_NE(it, values_->end()) << key;
    return it == values_->end() ? 0 : it->second;
  }
  // The tolerance scales with the expected value: -200 at 1e-10 allows 2e-8. An expected 0 would
  // demand an exact match.
  static void near(double got, double want, double relative, const std::string& what) {
    EXPECT_NEAR(got, want, relative * std::fabs(want)) << what;
  }
  // korex keeps the constant last, R first.
  void expect_estimates(const std::string& b, const std::string& se, bool constant, double relative = 1e-8) {
    Estimates e;
    // A fatal failure here leaves this helper but not the calling test, which goes on to its next
    // check.
    ASSERT_TRUE(load_estimates(s.in, &e));
    const int p = int(e.coef.b.size());
    ASSERT_EQ(p, constant ? 4 : 3);
    for (int j = 0; j < p; ++j) {
      // With a constant, j = 0, 1, 2 map to R's 2, 3, 4 and the last j maps to 1. Without one, as
      // for cox, the index is just j + 1.
      const std::string r = std::to_string(constant ? (j == p - 1 ? 1 : j + 2) : j + 1);
      near(e.coef.b[j], R(b + r), relative, b + r);
      near(std::sqrt(e.V.at(j, j)), R(se + r), relative, se + r);
    }
  }

  static Data* data_;
  static std::map<std::string, double>* values_;
  Session s;
};

Data* MlReference::data_ = nullptr;
std::map<std::string, double>* MlReference::values_ = nullptr;

// The fit's own results are read before test runs, because test puts its figures into the same
// table: entry 3 is the Wald chi2 afterwards.
TEST_F(MlReference, Logit) {
  ASSERT_EQ(s.run("quietly logit y x1 x2 x3"), 0);
  expect_estimates("lb", "lse", true);
  near(s.result(2), R("lll1"), 1e-10, "log likelihood");
  near(s.result(5), R("lrt1"), 1e-8, "chi2");
  EXPECT_EQ(s.result(1), kN - 11);  // x2 is missing in 11 observations
  ASSERT_EQ(s.run("quietly test x1 x2"), 0);
  near(s.result(3), R("lw1"), 1e-8, "Wald chi2");
  near(s.result(4), R("lwp1"), 1e-6, "Wald P");
}

TEST_F(MlReference, FrequencyWeightedLogit) {
  ASSERT_EQ(s.run("quietly logit y x1 x2 x3 =w"), 0);
  expect_estimates("wb", "wse", true);
  near(s.result(2), R("wll1"), 1e-10, "log likelihood");
}

TEST_F(MlReference, Probit) {
  ASSERT_EQ(s.run("quietly probit y x1 x2 x3"), 0);
  expect_estimates("pb", "pse", true);
  near(s.result(2), R("pll1"), 1e-10, "log likelihood");
}

// A test without accumulate starts afresh, so x1 = x3 is compared with the F of that restriction
// alone although another test came before it.
TEST_F(MlReference, WaldTestsAfterRegress) {
  ASSERT_EQ(s.run("quietly regress y x1 x2 x3"), 0);
  ASSERT_EQ(s.run("quietly test x1 x2"), 0);
  near(s.result(3), R("f11"), 1e-9, "F of x1 x2");
  near(s.result(4), R("f1p1"), 1e-6, "P of x1 x2");
  EXPECT_EQ(s.result(1), 2);
  ASSERT_EQ(s.run("quietly test x1 = x3"), 0);
  near(s.result(3), R("f21"), 1e-9, "F of x1 = x3");
  ASSERT_EQ(s.run("quietly test x1 + x2 = 1"), 0);
  // Adds its restriction to x1 + x2 = 1 from the line before, so the F is the joint one of both.
  // The count checked below is therefore 2, without the restrictions of the earlier tests.
  ASSERT_EQ(s.run("quietly test 2*x1 - x3 = .5, accumulate"), 0);
  near(s.result(3), R("f31"), 1e-9, "accumulated F");
  EXPECT_EQ(s.result(1), 2);
}

TEST_F(MlReference, CoxBreslow) {
  ASSERT_EQ(s.run("quietly cox t x1 x2 x3, dead(d)"), 0);
  expect_estimates("cb", "cse", false);
  // coxph returns two log likelihoods, first the one at the starting values of zero and then the
  // one at the solution, hence cll1 and cll2.
  near(s.result(4), R("cll1"), 1e-10, "null log likelihood");
  near(s.result(2), R("cll2"), 1e-10, "log likelihood");
  // Must come before the weighted fit, since R's cw figure belongs to the unweighted model.
  ASSERT_EQ(s.run("quietly test x1 + x2 = 0"), 0);
  near(s.result(3), R("cw1"), 1e-8, "Wald chi2");
  ASSERT_EQ(s.run("quietly cox t x1 x2 x3 =w, dead(d)"), 0);
  expect_estimates("cwb", "cwse", false);
  near(s.result(2), R("cwll2"), 1e-10, "weighted log likelihood");
}

}  // namespace
}  // namespace korex::testing
