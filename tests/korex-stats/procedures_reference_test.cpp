// anova, oneway, factor, rotate and score against R on the same generated
// data: an unbalanced two-way layout with a covariate and missing values,
// and six correlated variables. R runs once for the suite; without Rscript
// (or its car and psych packages) the tests are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "korex/stats/anova.h"
#include "korex/stats/factor.h"
#include "korex/stats/regress.h"
#include "tests/korex-stats/stats_fixture.h"
#include "tests/korex-stats/r_reference.h"
#include "tests/korex-stats/strd.h"
#include "tests/support/needs_tool.h"

namespace korex::testing {
namespace {

constexpr int kN = 400;
// The number is also written into the loads table, the CSV header, the script's 1:6 and the v1-v6
// of the commands; they must change together.
constexpr int kFactorVariables = 6;

// Columns are indexed by observation. v holds one column per variable, so v[k][i] is variable k +
// 1 in observation i + 1.
struct Data {
  std::vector<double> y, a, b, x;
  std::vector<std::vector<double>> v;  // the factor-analysis variables
};

// Cells of unequal sizes (a's levels are drawn with unequal chances), a
// covariate with a large mean, every 29th response and every 31st covariate
// missing; two latent factors behind v1-v6, every 23rd v3 missing.
Data make_data() {
  TestRandom random(77);
  auto uniform = [&random] { return random.uniform(); };
  auto normal = [&random] { return random.normal(); };
  Data d;
  d.v.assign(kFactorVariables, {});
  const double weights[] = {0.1, 0.2, 0.3, 0.4};
  for (int i = 0; i < kN; ++i) {
    // Walks up the cumulative chances until u fits. For u = 0.35 the sum passes 0.1 and 0.3 and
    // stops before 0.6, so a = 2, stored as 3. The bound a < 3 keeps the index inside weights even
    // if rounding leaves the sum just below 1.
    double u = uniform(), cum = 0;
    int a = 0;
    while (a < 3 && u > cum + weights[a]) cum += weights[a++];
    const int b = int(uniform() * 3);
    const double x = 500 + 10 * normal();
    // The 0.3 applies to a single cell and the covariate's slope to a single level of a, so both
    // interactions have something to find. For a = 2 and b = 1 the effect is 1.4 - 0.4 + 0.3 =
    // 1.3.
    const double effect = 0.7 * a - 0.4 * b + 0.3 * (a == 2 && b == 1) + 0.05 * (x - 500) * (a == 1);
    // The stored levels are 1 to 4 for a and 10, 20, 30 for b, so the level codes of b are neither
    // consecutive nor usable as indexes.
    d.a.push_back(a + 1);
    d.b.push_back(10 * (b + 1));
    d.x.push_back(i % 31 == 7 ? kMissing : x);
    // The response is computed from the drawn x even where x is stored as missing. With i = 3 the
    // first gap here is observation 4, which the prediction test relies on.
    d.y.push_back(i % 29 == 3 ? kMissing : 20 + effect + normal());
    const double f1 = normal(), f2 = normal();
    const double loads[kFactorVariables][2] = {{0.8, 0.1}, {0.7, 0.2}, {0.6, 0.5}, {0.1, 0.8}, {0.2, 0.7}, {0.5, -0.4}};
    for (int k = 0; k < kFactorVariables; ++k) {
      double value = loads[k][0] * f1 + loads[k][1] * f2 + 0.6 * normal();
      // The first gap in v3 is at i = 4, observation 5, which the score test relies on.
      d.v[k].push_back(k == 2 && i % 23 == 4 ? kMissing : value);
    }
  }
  return d;
}

// Type 3 sums of squares need contrasts that sum to zero; with R's default treatment contrasts the
// main effects would depend on the reference level. The sign of a factor is arbitrary, so signed()
// flips columns with a negative sum before the loadings are written. out() numbers a matrix down
// its columns. A parenthesis followed by a quote must not appear in the script, as it would end
// this literal.
const char* const kScript = R"(
suppressMessages({ library(car); library(psych) })
args <- commandArgs(TRUE)
d <- read.csv(args[1], na.strings = ".")
out <- function(name, v) for (i in seq_along(v)) cat(sprintf("%s%d %.17g\n", name, i, v[i]))
options(contrasts = c("contr.sum", "contr.poly"))
cc <- d[complete.cases(d[, c("y", "a", "b")]), ]
cc$a <- factor(cc$a); cc$b <- factor(cc$b)
m <- lm(y ~ a + b + a:b, data = cc)
A <- Anova(m, type = 3)
out("ss", A[["Sum Sq"]]); out("F", A[["F value"]]); out("df", A$Df)
out("fit", fitted(m)[1:5]); out("res", resid(m)[1:5]); out("hat", hatvalues(m)[1:5])
out("rsq", summary(m)$r.squared)
S <- anova(m)
out("seq", S[["Sum Sq"]])
cx <- d[complete.cases(d[, c("y", "a", "b", "x")]), ]
cx$a <- factor(cx$a); cx$b <- factor(cx$b)
m2 <- lm(y ~ a + b + a:x + x, data = cx)
A2 <- Anova(m2, type = 3)
out("css", A2[["Sum Sq"]]); out("cF", A2[["F value"]])
w <- d[complete.cases(d[, c("y", "a")]), ]
o <- oneway.test(y ~ factor(a), data = w, var.equal = TRUE)
out("owF", o$statistic); out("owP", o$p.value)
bt <- bartlett.test(y ~ factor(a), data = w)
out("bt", bt$statistic); out("btP", bt$p.value)
X <- na.omit(d[, paste0("v", 1:6)])
R <- cor(X)
signed <- function(L) L %*% diag(ifelse(colSums(L) < 0, -1, 1), ncol(L))
e <- eigen(R, symmetric = TRUE)
out("ev", e$values)
pc <- signed(e$vectors[, 1:2] %*% diag(sqrt(e$values[1:2])))
out("pc", pc)
pf <- signed(unclass(fa(X, nfactors = 2, fm = "pa", rotate = "none", max.iter = 1, warnings = FALSE)$loadings))
out("pf", pf)
ipf <- signed(unclass(fa(X, nfactors = 2, fm = "pa", rotate = "none", max.iter = 100000, min.err = 1e-13,
              warnings = FALSE)$loadings))
out("ipf", ipf)
vm <- varimax(pf, eps = 1e-14)
out("vm", unclass(vm$loadings))
x <- unclass(vm$loadings); Q <- x * abs(x)^2
U <- lm.fit(x, Q)$coefficients
U <- U %*% diag(sqrt(diag(solve(t(U) %*% U))))
out("pm", x %*% U)
U2 <- vm$rotmat %*% U
phi <- solve(t(U2) %*% U2)
out("phi", phi[2, 1])
Z <- scale(X)
out("sc", (Z %*% solve(R, x))[1:5, ])
)";

// The data and R's figures are built once for the suite, and each test loads the data into its own
// Session. Tests read korex's side from the result table, from the stored design or factor
// results, or from variables that predict and score create, and look up R's side by key.
class ProceduresReference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new Data(make_data());
    values_ = new std::map<std::string, double>();
    // Missing values become ".", which the script names in na.strings. Seventeen significant
    // digits let R read back the same double, so differences come from the computations and not
    // from the data.
    auto cell = [](double x) {
      if (is_missing(x)) return std::string(".");
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", x);
      return std::string(buf);
    };
    // The names are those the script uses, and their order must match the order in which the loop
    // writes the cells.
    std::string csv = "y,a,b,x,v1,v2,v3,v4,v5,v6\n";
    const Data& d = *data_;
    for (int i = 0; i < kN; ++i) {
      csv += cell(d.y[i]) + ',' + cell(d.a[i]) + ',' + cell(d.b[i]) + ',' + cell(d.x[i]);
      for (int k = 0; k < kFactorVariables; ++k) csv += ',' + cell(d.v[k][i]);
      csv += '\n';
    }
    *values_ = run_r_reference("procedures_reference", csv, kScript);
  }
  static void TearDownTestSuite() {
    delete data_;
    delete values_;
  }
  void SetUp() override {
    if (values_->empty()) KOREX_TOOL_MISSING("Rscript with car and psych");
    const Data& d = *data_;
    s.add("y", d.y);
    s.add("a", d.a);
    s.add("b", d.b);
    s.add("x", d.x);
    for (int k = 0; k < kFactorVariables; ++k) s.add("v" + std::to_string(k + 1), d.v[k]);
  }
  // A key is a name from the script plus an index from 1, such as rsq1. An unknown key fails the
  // test and returns 0.
  double R(const std::string& key) const {
    auto it = values_->find(key);
    EXPECT_NE(it, values_->end()) << key;
    return it == values_->end() ? 0 : it->second;
  }
  static void expect_relative(double value, double expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << what;
  }
  // Observations count from 1 here, while make_data counts from 0. The variable is looked up by
  // name on each call, so variables made by predict or score can be read too.
  double cell(const std::string& var, int obs) { return s.in.data.get_number(s.in.data.find_variable(var, LookupMode::kExisting), obs); }
  static Data* data_;
  static std::map<std::string, double>* values_;
  Session s;
};

Data* ProceduresReference::data_ = nullptr;
std::map<std::string, double>* ProceduresReference::values_ = nullptr;

// A term's sum of squares and F, from the stored design (full precision).
struct TermFigures {
  double ss, F;
};

// F is the term's mean square over the residual variance s2. In the design of a with 4 levels and
// b with 3, the interaction has 3 * 2 = 6 degrees of freedom, so its sum of squares is divided by
// 6 and then by s2. Without degrees of freedom F is missing.
TermFigures term(Session& s, int t, bool sequential = false) {
  RegressSummary sum;
  AnovaDesign d;
  EXPECT_TRUE(load_summary(s.in, &sum));
  EXPECT_TRUE(load_design(s.in, &d));
  // A design with too few terms gives zeros, which then miss R's figures, instead of a read past
  // the end of the terms.
  if (t >= int(d.terms.size())) return {0, 0};
  const AnovaTerm& term = d.terms[size_t(t)];
  const double ss = sequential ? term.seq_ss : term.ss;
  const int df = sequential ? term.seq_df : term.df;
  return {ss, df > 0 ? (ss / df) / sum.s2 : kMissing};
}

// Row 1 of R's type 3 table is the intercept, so term t is found at t + 2 and the residual at 5.
// The sequential table has no intercept row, so its terms start at 1.
TEST_F(ProceduresReference, UnbalancedTwoWayPartialSums) {
  ASSERT_EQ(s.run("quietly anova y a b a*b"), 0);
  const char* keys[] = {"a", "b", "a*b"};
  for (int t = 0; t < 3; ++t) {
    TermFigures f = term(s, t);
    expect_relative(f.ss, R("ss" + std::to_string(t + 2)), 1e-9, keys[t]);
    expect_relative(f.F, R("F" + std::to_string(t + 2)), 1e-9, keys[t]);
  }
  expect_relative(s.result(4), R("ss5"), 1e-10, "residual SS");
  EXPECT_EQ(s.result(5), R("df5"));
  expect_relative(s.result(7), R("rsq1"), 1e-12, "R-square");
  // Sequential sums of squares, each term after those before it.
  for (int t = 0; t < 3; ++t) expect_relative(term(s, t, true).ss, R("seq" + std::to_string(t + 1)), 1e-9, keys[t]);
}

TEST_F(ProceduresReference, CovariateAndItsInteraction) {
  ASSERT_EQ(s.run("quietly anova y a b a*x x, continuous(x)"), 0);
  // R lists the main effects first: a, b, x, a:x.
  const char* keys[] = {"a", "b", "a*x", "x"};
  // Row 1 is the intercept again, so a is 2, b is 3, x is 4 and the interaction is 5. korex keeps
  // the order of the command, with a*x before x.
  const int row[] = {2, 3, 5, 4};
  for (int t = 0; t < 4; ++t) {
    TermFigures f = term(s, t);
    expect_relative(f.ss, R("css" + std::to_string(row[t])), 1e-9, keys[t]);
    expect_relative(f.F, R("cF" + std::to_string(row[t])), 1e-9, keys[t]);
  }
}

TEST_F(ProceduresReference, PredictAfterAnova) {
  ASSERT_EQ(s.run("quietly anova y a b a*b"), 0);
  ASSERT_EQ(s.run("predict double p"), 0);
  ASSERT_EQ(s.run("predict double e, residuals"), 0);
  ASSERT_EQ(s.run("predict double h, hat"), 0);
  // The first five complete observations: y is first missing at observation 4.
  const int obs[] = {1, 2, 3, 5, 6};
  // The tolerances are absolute because a residual can lie close to zero, where a relative one
  // would leave almost no room. R numbers the complete rows, so its fourth fitted value belongs to
  // observation 5.
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(cell("p", obs[k]), R("fit" + std::to_string(k + 1)), 1e-10) << obs[k];
    EXPECT_NEAR(cell("e", obs[k]), R("res" + std::to_string(k + 1)), 1e-10) << obs[k];
    EXPECT_NEAR(cell("h", obs[k]), R("hat" + std::to_string(k + 1)), 1e-10) << obs[k];
  }
  EXPECT_TRUE(is_missing(cell("e", 4)));
}

// The script asks for equal variances in oneway.test; its default is Welch's F, a different
// statistic.
TEST_F(ProceduresReference, OnewayAndBartlett) {
  ASSERT_EQ(s.run("quietly oneway y a"), 0);
  expect_relative(s.result(6), R("owF1"), 1e-10, "F");
  expect_relative(s.result(7), R("bt1"), 1e-10, "Bartlett");
  expect_relative(s.result(9), R("btP1"), 1e-8, "Bartlett P");
}

// Loadings p x m as korex stores them, against R's (by columns).
void expect_loadings(Session& s, const std::map<std::string, double>& R, const std::string& key, bool rotated,
                     double tolerance) {
  FactorResults f;
  ASSERT_TRUE(load_factor_results(s.in, &f));
  const std::vector<double>& L = rotated ? f.rotated : f.loadings;
  const int p = f.p, m = f.m;
  // Both sizes are settled before the loops, which use them to index the loadings and to form R's
  // keys.
  ASSERT_EQ(p, kFactorVariables);
  ASSERT_EQ(m, 2);
  for (int k = 0; k < m; ++k)
    for (int i = 0; i < p; ++i) {
      // korex stores the loadings by rows and R writes them by columns. Variable 3 on factor 2 (i
      // = 2, k = 1) is L[5] here and number 9 there.
      auto it = R.find(key + std::to_string(k * p + i + 1));
      ASSERT_NE(it, R.end()) << key;
      EXPECT_NEAR(L[size_t(i) * m + k], it->second, tolerance) << key << " variable " << i + 1 << " factor " << k + 1;
    }
}

// Each factor command is checked before the next one runs, because the helper loads whatever
// factor results are stored at that time.
TEST_F(ProceduresReference, PrincipalComponentsAndFactors) {
  ASSERT_EQ(s.run("quietly factor v1-v6, pc factors(2)"), 0);
  EXPECT_NEAR(s.result(3), R("ev1"), 1e-12);
  expect_loadings(s, *values_, "pc", false, 1e-10);
  ASSERT_EQ(s.run("quietly factor v1-v6, factors(2)"), 0);
  expect_loadings(s, *values_, "pf", false, 1e-10);
  ASSERT_EQ(s.run("quietly factor v1-v6, ipf factors(2)"), 0);
  expect_loadings(s, *values_, "ipf", false, 1e-8);
}

TEST_F(ProceduresReference, RotationsAndScores) {
  ASSERT_EQ(s.run("quietly factor v1-v6, factors(2)"), 0);
  ASSERT_EQ(s.run("quietly rotate"), 0);
  // R's varimax stops on the relative change of its criterion, which leaves
  // the loadings a few 1e-10 short of the optimum that korex rotates to.
  expect_loadings(s, *values_, "vm", true, 1e-8);
  // R's scores are built from the varimax loadings, so score has to run after the plain rotate and
  // before the promax one.
  ASSERT_EQ(s.run("score double(f1 f2)"), 0);
  // The first five complete observations: v3 is first missing at observation 5.
  const int obs[] = {1, 2, 3, 4, 6};
  // R writes the five scores of the first factor and then the five of the second, so f2 starts at
  // sc6.
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(cell("f1", obs[k]), R("sc" + std::to_string(k + 1)), 1e-9) << obs[k];
    EXPECT_NEAR(cell("f2", obs[k]), R("sc" + std::to_string(k + 6)), 1e-9) << obs[k];
  }
  EXPECT_TRUE(is_missing(cell("f1", 5)));
  ASSERT_EQ(s.run("quietly rotate, promax"), 0);
  expect_loadings(s, *values_, "pm", true, 1e-8);
  FactorResults f;
  ASSERT_TRUE(load_factor_results(s.in, &f));
  // Entries 0 and 3 of the two by two matrix are its diagonal; entry 2 is the correlation between
  // the factors, which R gives as phi[2, 1].
  EXPECT_NEAR(f.phi[2], R("phi1"), 1e-8);
}

}  // namespace
}  // namespace korex::testing
