// predict: a new variable from the last estimates: the linear prediction,
// residuals, leverage and the statistics built on it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/anova.h"
#include "korex/stats/estimates.h"
#include "korex/stats/regress.h"

namespace korex {

namespace {

// Fills one new variable, observation by observation, from the estimates that the last estimation
// command left in the store. The command parses the new name and hands the variable's number to a
// worker, which picks the statistic, loads the coefficients and the inverse matrix, ties
// coefficients to variables and then walks the data. For a usable observation the walk forms the
// linear prediction first, adds the leverage if the mode needs it, and derives the value from
// these and the residual. A nonzero return code, an interrupt included, makes the command cut the
// variables back to their earlier count.
enum PredictMode : int {
  kLinear = 0,
  kResiduals = 1,
  kStdp = 2,
  kStdr = 3,
  kHat = 4,
  kRstandard = 5,
  kCooksd = 6,
  kIndexTransform = 7,
  kRstudent = 8,
  kStdf = 9,
};

struct StatisticOption {
  const char* word;
  int minimum;
  PredictMode mode;
};

// Order matters: the first statistic present decides, the others stay unread.
constexpr StatisticOption kStatistics[] = {
    {"stdp", 4, kStdp},           {"residuals", 2, kResiduals}, {"stdf", 4, kStdf},      {"stdr", 4, kStdr},
    {"rstandard", 3, kRstandard}, {"rstudent", 3, kRstudent},   {"cooksd", 1, kCooksd}, {"hat", 1, kHat},
};

// Names the modes that do without h. A mode added to the enum therefore counts as needing it, and
// then requires the stored inverse and unweighted estimates.
bool needs_leverage(int mode) { return mode != kLinear && mode != kResiduals && mode != kIndexTransform; }
// A mode that uses the residual must be listed here: otherwise depvar and y stay 0 and e comes out
// as -xb.
bool needs_dependent(int mode) { return mode == kResiduals || mode == kRstandard || mode == kRstudent || mode == kCooksd; }

int read_mode(Interp& in, int kind, int* mode) {
  if (kind >= 3) {
    *mode = kIndexTransform;
    // From kind 3 on the default is the transformed index; stdp wins over index when both are
    // given.
    if (find_option(in, "stdp", 4, false) > 0) *mode = kStdp;
    else if (find_option(in, "index", 1, false) > 0) *mode = kLinear;
    return check_options(in);
  }
  *mode = kLinear;
  for (const StatisticOption& s : kStatistics)
    if (find_option(in, s.word, s.minimum, false) > 0) {
      *mode = s.mode;
      break;
    }
  return check_options(in);
}

// The body of predict once the new variable exists; any failure is passed
// back for the caller to remove the variable.
int predict_into(Interp& in, int target) {
  const int kind = estimation_kind(in);
  RegressSummary s;
  if (kind < 1 || kind > 5) return report_error(in, kErrNoEstimates);
  if (!load_summary(in, &s)) return report_error(in, kErrNoEstimates);
  if (in.parse.varlist.size() != 1) return report_error(in, kErrTooManyVariables);
  int mode;
  int rc = read_mode(in, kind, &mode);
  if (rc != 0) return rc;

  Coefficients coef;
  if (!load_coefficients(in, &coef)) return report_error(in, kErrNoEstimates);
  const int p = int(coef.b.size());
  std::vector<int> vars(size_t(p), 0);  // 0 stands for the constant
  // After an analysis of variance the coefficients are the columns of its
  // design, formed from the variables the design names.
  AnovaDesign design;
  DesignRows rows;
  if (kind == 2) {
    // The design's columns plus the constant must match the coefficients, because the row that
    // fill writes is multiplied by all p of them.
    if (!load_design(in, &design) || design.columns + 1 != p) return report_error(in, kErrNoEstimates);
    rc = rows.prepare(in, design, in.parse.rollback_variables);
    if (rc != 0) return rc;
  }
  for (int j = 0; j < p && kind != 2; ++j) {
    if (coef.names[j] == "_cons") continue;
    int v = lookup_variable(in, coef.names[j]);
    if (v < 0) return -v;
    // The variable being made is not one of the regressors.
    if (v > in.parse.rollback_variables) return report_name_error(in, kNameNotFound, coef.names[j]);
    if (in.data.is_string(v)) return report_error(in, kErrTypeMismatch);
    vars[j] = v;
  }
  BlockMatrix V;
  // The block named x'x holds the inverse of the cross products, not the products. Without it the
  // modes that need no leverage still work, uncentred.
  const bool have_V = load_matrix(in, "x'x", &V) && V.rows == p && V.cols == p;
  if (needs_leverage(mode)) {
    if (!have_V) return report_error(in, kErrNoEstimates);
    if (s.weighted) return report_error(in, kErrWeighted);
  }
  int depvar = 0;
  if (needs_dependent(mode)) {
    depvar = lookup_variable(in, s.depvar);
    if (depvar < 0) return -depvar;
    if (depvar > in.parse.rollback_variables) return report_name_error(in, kNameNotFound, s.depvar);
  }
  // With a kept constant, predictions and leverage are formed about the
  // means: the same values as the raw forms, without their cancellation.
  BlockMatrix onex;
  // The constant must be the last coefficient and must not have been dropped (nonzero corner of
  // V), and its count must be positive because it is a divisor below. If a condition fails, the
  // raw form over all p columns is used.
  const bool centred = kind == 1 && s.c == 1 && p > 0 && vars[p - 1] == 0 && load_matrix(in, "1'x", &onex) &&
                       onex.cols == p && onex.at(0, p - 1) > 0 && have_V && V.at(p - 1, p - 1) != 0;
  std::vector<double> mean(size_t(p), 0.0);
  double n = 0, ybar = 0;
  if (centred) {
    n = onex.at(0, p - 1);
    for (int j = 0; j < p - 1; ++j) mean[j] = onex.at(0, j) / n;
    ybar = s.sum_y / n;
  }
  const double s2 = s.s2, sd = std::sqrt(s2);
  const double k = s.k;
  const double df_r = s.df_r;
  std::vector<double> x(static_cast<size_t>(p));
  long missing = 0;
  for (int obs = 1; obs <= in.data.N; ++obs) {
    if (in.interrupted()) return 1;
    // Stays missing outside the requested range, where the condition fails, or where a regressor
    // or a needed dependent value is missing.
    double value = kMissing;
    if (obs >= in.parse.first && obs <= in.parse.last && eval_condition(in, obs)) {
      bool usable = kind != 2 || rows.fill(in, obs, x.data());
      for (int j = 0; j < p && usable && kind != 2; ++j) {
        x[j] = vars[j] == 0 ? 1.0 : in.data.get_number(vars[j], obs);
        if (is_missing(x[j])) usable = false;
      }
      double y = 0;
      if (usable && depvar != 0) {
        y = in.data.get_number(depvar, obs);
        if (is_missing(y)) usable = false;
      }
      if (usable) {
        // In the centred form the constant's column is left out of both sums; ybar and 1 / n below
        // stand in for it.
        const int q = centred ? p - 1 : p;
        if (centred)
          for (int j = 0; j < q; ++j) x[j] -= mean[j];
        double xb = centred ? ybar : 0;
        for (int j = 0; j < q; ++j) xb += coef.b[j] * x[j];
        double h = 0;
        if (needs_leverage(mode)) {
          h = centred ? 1 / n : 0;
          for (int i = 0; i < q; ++i) {
            // V is symmetric, so the upper triangle is taken twice: with V = [2 1; 1 3] and x =
            // (1, 2) the sum is 2 + 4 + 12 = 18.
            h += V.at(i, i) * x[i] * x[i];
            for (int j = i + 1; j < q; ++j) h += 2 * V.at(i, j) * x[i] * x[j];
          }
        }
        const double e = y - xb;
        switch (mode) {
          case kLinear: value = xb; break;
          case kResiduals: value = e; break;
          // For kinds from 3 on, the root is taken without the factor sd. A form that rounding has
          // pushed below zero counts as 0.
          case kStdp: value = (kind >= 3 ? 1.0 : sd) * std::sqrt(h > 0 ? h : 0); break;
          case kStdr: value = 1 - h >= 0 ? sd * std::sqrt(1 - h) : kMissing; break;
          case kHat: value = h; break;
          case kRstandard: {
            double den = 1 - h > 0 ? sd * std::sqrt(1 - h) : 0;
            value = den != 0 ? e / den : kMissing;
            break;
          }
          case kCooksd: {
            // With k = 2, s2 = 4, h = 0.2 and e = 1.6 this is 0.2 * 2.56 / (2 * 4 * 0.64) = 0.1.
            double den = k * s2 * (1 - h) * (1 - h);
            value = den != 0 ? h * e * e / den : kMissing;
            break;
          }
          case kRstudent: {
            if (df_r > 1 && h != 1) {
              // The residual variance with this observation left out, which costs one degree of
              // freedom; hence df_r must exceed 1. With s2 = 4, df_r = 8, h = 0.2 and e = 1.6, si
              // is about 4.11 and the result about 0.88.
              double si = s2 * df_r / (df_r - 1) - e * e / ((1 - h) * (df_r - 1));
              double den = (1 - h) * si;
              value = si != 0 && den > 0 ? e / std::sqrt(den) : kMissing;
            }
            break;
          }
          case kStdf: value = sd * std::sqrt(1 + h); break;
          case kIndexTransform: value = index_transform(kind, xb); break;
        }
        if (!std::isfinite(value)) value = kMissing;
      }
    }
    in.data.put_number(target, obs, value);
    // Counts what the variable holds after storing, not what was computed.
    if (is_missing(in.data.get_number(target, obs))) ++missing;
  }
  if (missing > 0) in.console.printf_at(kLevelNote, "(%ld missing value%s generated)\n", missing, missing > 1 ? "s" : "");
  in.data.changed = true;
  return 0;
}

}  // namespace

int cmd_predict(Interp& in, int) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kRequired;
  in.decl.new_variables = true;
  in.decl.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  const int before = in.parse.rollback_variables;
  const int target = in.parse.varlist.empty() ? 0 : in.parse.varlist[0];
  rc = target > 0 ? predict_into(in, target) : report_error(in, kErrTooFewVariables);
  // Covers failures before and during the walk, so a partly filled variable does not survive.
  if (rc != 0) in.data.truncate_variables(before);
  return rc;
}

}  // namespace korex
