// oneway: one-way analysis of variance of a response over the categories of
// a variable (tabulate's sibling: the row "oneway" runs cmd_tabulate with
// argument 1).
//
//   oneway response factor [=exp] [if exp] [in range] [, options]
//
// `=exp` is a frequency weight, as for tabulate (truncated toward zero,
// observations with a weight that is not positive are left out). The `by`
// prefix is allowed.
//
// Options (switches; minimum lengths in brackets):
//   tabulate [1]  the summary table of tabulate, summarize(): mean, standard
//                 deviation and frequency of the response per category (on)
//   label [1]     value labels in the summary table (on)
//   missing [1]   a missing factor value is a category of its own (off)
//
// Output: the summary table, then
//
//     Source |          SS    df          MS         F    Prob > F
//   ---------+----------------------------------------------------
//    Between |  ...
//     Within |  ...
//   ---------+----------------------------------------------------
//      Total |  ...
//
//   Bartlett's test for equal variances:  chi2(#) = ...   Prob > chi2 = ...
//
// Bartlett's test uses the categories with more than one observation; it is
// left out when fewer than two such categories remain or one of them has no
// variation.
//
// Results (_result()): 1 N, 2 between SS, 3 between df, 4 within SS,
// 5 within df, 6 F, 7 Bartlett's chi-squared, 8 its df, 9 its probability.
// Nothing is stored in the estimates: oneway is a table, not an estimator.
//
// Return codes: 102/103 for other than two variables, 108 for a string
// variable, 1001 for more than 500 categories ("too many values"), 2001
// "insufficient observations" when no within-category degree of freedom is
// left, 1400 "numerical overflow" when the sums of squares leave the range
// of doubles, 0 with the note "no observations" when nothing is used, 1 on
// a break.
#include <cmath>
#include <cstdio>
#include <string>

#include "korex/commands.h"
#include "korex/data/number_format.h"
#include "korex/data/probability.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/anova.h"
#include "korex/stats/tabulate.h"

namespace korex {

namespace {

struct OnewayOptions {
  bool tabulate = true;
  bool label = true;
  bool missing = false;
};

struct OnewayTable {
  double between_ss = 0, within_ss = 0, total_ss = 0;
  long between_df = 0, within_df = 0, total_df = 0;
  double F = kMissing, p = kMissing;
  double bartlett = kMissing, bartlett_df = kMissing, bartlett_p = kMissing;
};

OnewayTable analyse(const CategorySummary& s) {
  OnewayTable t;
  const int k = int(s.cells.size());
  long double between = 0;
  for (const CategoryMoments& c : s.cells) {
    const long double d = c.offset - s.total.offset;
    between += c.n * d * d;
  }
  long double within = 0;
  for (const CategoryMoments& c : s.cells) within += c.ss;
  t.between_ss = double(between);
  t.within_ss = double(within);
  t.total_ss = double(s.total.ss);
  t.between_df = k - 1;
  t.total_df = long(s.total.n) - 1;
  t.within_df = t.total_df - t.between_df;
  if (t.between_df > 0 && t.within_df > 0 && t.within_ss > 0) {
    t.F = (t.between_ss / double(t.between_df)) / (t.within_ss / double(t.within_df));
    t.p = fprob(double(t.between_df), double(t.within_df), t.F);
  }

  // Bartlett's test over the categories with at least two observations.
  int m = 0;
  double n = 0, ss = 0, log_sum = 0, inverse_sum = 0;
  for (const CategoryMoments& c : s.cells) {
    if (c.n < 2) continue;
    if (!(c.ss > 0)) return t;
    ++m;
    n += c.n;
    ss += double(c.ss);
    log_sum += (c.n - 1) * std::log(double(c.ss) / (c.n - 1));
    inverse_sum += 1 / (c.n - 1);
  }
  if (m < 2) return t;
  const double df = n - m;
  const double correction = 1 + (inverse_sum - 1 / df) / (3.0 * (m - 1));
  t.bartlett = (df * std::log(ss / df) - log_sum) / correction;
  if (t.bartlett < 0) t.bartlett = 0;
  t.bartlett_df = m - 1;
  t.bartlett_p = chiprob(t.bartlett_df, t.bartlett);
  return t;
}

int print_table(Interp& in, const OnewayTable& t) {
  Console& c = in.console;
  if (print_variance_heading(c, 8, "SS")) return 1;
  if (print_variance_row(c, "Between", 8, t.between_ss, t.between_df, true, t.F, t.p)) return 1;
  if (print_variance_row(c, "Within", 8, t.within_ss, t.within_df, false, 0, 0)) return 1;
  if (print_variance_rule(c, 8)) return 1;
  if (print_variance_row(c, "Total", 8, t.total_ss, t.total_df, false, 0, 0)) return 1;
  if (is_missing(t.bartlett)) return 0;
  char buf[96];
  std::snprintf(buf, sizeof buf, "\nBartlett's test for equal variances:  chi2(%d) =", int(t.bartlett_df));
  if (c.print_at(kLevelHeading, buf)) return 1;
  if (c.print_at(kLevelResult, formatted_number("%8.4f", t.bartlett))) return 1;
  if (c.print_at(kLevelHeading, "  Prob > chi2 = ")) return 1;
  return c.print_at(kLevelResult, formatted_number("%6.4f", t.bartlett_p) + "\n") ? 1 : 0;
}

}  // namespace

int run_oneway(Interp& in) {
  OnewayOptions o;
  o.tabulate = switch_option(in, "tabulate", 1, 1) != 0;
  o.label = switch_option(in, "label", 1, 1) != 0;
  o.missing = switch_option(in, "missing", 1, 0) != 0;
  int rc = check_options(in);
  if (rc != 0) return rc;
  const std::vector<int>& vars = in.parse.varlist;
  if (!in.parse.varlist_given || vars.size() < 2) return report_error(in, kErrTooFewVariables);
  if (vars.size() > 2) return report_error(in, kErrTooManyVariables);
  for (int v : vars)
    if (in.data.is_string(v)) return report_error(in, kErrStringVariable);
  const int response = vars[0], factor = vars[1];

  CategorySummary s;
  rc = summarize_categories(in, factor, response, o.missing, &s);
  if (rc != 0) return rc;
  in.result_table[1] = s.total.n;
  if (s.total.n == 0) return report_error(in, kErrNoObservations);
  const OnewayTable t = analyse(s);
  if (t.within_df < 1) return report_insufficient_observations(in);
  if (!std::isfinite(t.total_ss) || !std::isfinite(t.between_ss) || !std::isfinite(t.within_ss))
    return report_numerical_overflow(in);
  double* r = in.result_table;
  r[2] = t.between_ss;
  r[3] = double(t.between_df);
  r[4] = t.within_ss;
  r[5] = double(t.within_df);
  r[6] = t.F;
  r[7] = t.bartlett;
  r[8] = t.bartlett_df;
  r[9] = t.bartlett_p;
  if (o.tabulate) {
    rc = print_category_summary(in, factor, response, o.label, s);
    if (rc != 0) return rc;
  }
  return print_table(in, t);
}

}  // namespace korex
