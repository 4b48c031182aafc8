// inspect: for each listed variable the counts of negative, zero and
// positive values (integers and not), the missing values, a small character
// histogram, the number of distinct values and the coverage by its value
// labels; the main counts go to the result table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/data/number_format.h"
#include "korex/data/value_labels.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Also the size of the table of values seen. Reaching it means "more than 99", so 100 is never
// reported as an exact count.
constexpr int kMaxDistinct = 100;  // distinct values are counted up to here
constexpr int kBars = 5;
// Equals the number of text rows in print_summary, whose switch has one case for each height.
constexpr int kBarHeight = 6;
constexpr int kCountColumn = 47;   // where "Total" and its figures begin

// Used as the index into Summary::count and Summary::integers.
enum Sign { kNegative, kZero, kPositive };

// What count_values and make_bars learn about one variable, for print_summary and publish. The
// extremes start reversed, minimum high and maximum low, so the first counted value replaces both.
struct Summary {
  double minimum = kMissing, maximum = -kMissing;
  int count[3] = {}, integers[3] = {};
  int missing = 0;
  int distinct = 0;
  int bins = 0;
  int height[kBars] = {};
  bool has_set = false;
  int labeled = 0;
  int nonmissing() const { return count[0] + count[1] + count[2]; }
};

// The range test makes whole numbers beyond 32 bits, such as 3000000000, count as non-integers.
bool is_integer(double x) { return x >= -2147483648.0 && x < 2147483648.0 && x == std::trunc(x); }

// Counts the values of v over first..last; marks[i] says which were counted.
// Returns 1 after an interruption.
int count_values(Interp& in, int v, int first, int last, std::vector<uint8_t>& marks, Summary& s) {
  const DataSet& data = in.data;
  const ParseResults& r = in.parse;
  std::vector<ValueLabel> set;
  s.has_set = load_value_labels(in, data.var(v).value_label, set);
  // Values outside 16 bits can never be labels, so they are not looked up.
  std::vector<uint8_t> labelled(s.has_set ? 65536 : 0, 0);
  // Shifts the 16-bit range to start at zero: value -1 uses slot 32767 and value 0 slot 32768.
  for (const ValueLabel& e : set) labelled[size_t(e.value + 32768)] = 1;
  float held[kMaxDistinct];
  begin_evaluation(in.if_expr);
  for (int i = first; i <= last; ++i) {
    if (in.interrupted()) return 1;
    // Cleared before either skip below, because the vector is reused for the next variable and old
    // marks would otherwise reach make_bars.
    marks[size_t(i)] = 0;
    if (r.if_given && !eval_condition(in, i)) continue;
    const double x = data.get_number(v, i);
    if (is_missing(x)) {
      ++s.missing;
      continue;
    }
    marks[size_t(i)] = 1;
    s.minimum = std::min(s.minimum, x);
    s.maximum = std::max(s.maximum, x);
    const Sign sign = x < 0 ? kNegative : x == 0 ? kZero : kPositive;
    ++s.count[sign];
    if (is_integer(x)) {
      ++s.integers[sign];
      // The range is tested before the value becomes an index. A non-integer never gets here, so
      // it later counts as undocumented.
      if (s.has_set && x >= -32768 && x <= 32767 && labelled[size_t(int(x) + 32768)]) ++s.labeled;
    }
    if (s.distinct < kMaxDistinct) {
      // Values are compared in float precision: 16777216 and 16777217 round to the same float and
      // count as one. The search stops growing once the table is full.
      const float f = float(x);
      if (std::find(held, held + s.distinct, f) == held + s.distinct) held[s.distinct++] = f;
    }
  }
  // Nothing was counted, so the reversed starting extremes must not be printed.
  if (s.nonmissing() == 0) s.minimum = s.maximum = kMissing;
  return 0;
}

// Sorts the marked values into bins of equal width and scales the counts to bar heights. It relies
// on the marks count_values left for this same variable, so the condition is not evaluated again.
void make_bars(const Interp& in, int v, int first, int last, const std::vector<uint8_t>& marks, Summary& s) {
  s.bins = std::min(s.distinct, kBars);
  // A single distinct value has no range to divide, so it gets one full bar. With no values the
  // heights stay zero.
  if (s.bins == 1) s.height[0] = kBarHeight;
  if (s.bins < 2) return;
  const double w = (s.maximum - s.minimum) / s.bins;
  double edge[kBars];
  // edge[b] is the upper bound of bin b, and the last bin has none, so rounding cannot push the
  // maximum out. From 0 to 10 in five bins the edges are 2, 4, 6 and 8; a value of 2 falls in the
  // second bin and 10 in the last.
  edge[0] = s.minimum + w;
  for (int b = 1; b < s.bins - 1; ++b) edge[b] = edge[b - 1] + w;
  int bar_count[kBars] = {};
  for (int i = first; i <= last; ++i) {
    if (!marks[size_t(i)]) continue;
    const double x = in.data.get_number(v, i);
    int b = 0;
    while (b < s.bins - 1 && !(edge[b] > x)) ++b;
    ++bar_count[b];
  }
  const int most = *std::max_element(bar_count, bar_count + s.bins);
  // The fullest bin gets height 6 and the division rounds down: with 10 in the fullest bin, a bin
  // of 1 gets 6 * 1 / 10 = 0.
  for (int b = 0; b < s.bins; ++b) s.height[b] = most > 0 ? kBarHeight * bar_count[b] / most : 0;
}

// "%5d", with a zero shown as a dash.
std::string figure(int n) {
  char buf[16];
  if (n == 0) return "    -";
  std::snprintf(buf, sizeof buf, "%5d", n);
  return buf;
}

// The last column is the remainder, total minus integers. Each print call stands before "|| stop",
// so the row is completed even after an earlier piece reported a stop.
bool print_figures(Interp& in, const char* row_label, int total, int integers) {
  Console& c = in.console;
  bool stop = c.print_at(kLevelHeading, row_label);
  stop = c.print_at(kLevelResult, figure(total) + "     " + figure(integers) + "      " + figure(total - integers)) || stop;
  return c.print_at(kLevelResult, "\n") || stop;
}

// Rows are numbered from the bottom, so a bar of height 4 shows in rows 4 to 1. The text is 3 + 5
// * 4 + 9 = 32 wide; with a 15-character row label the figures start at kCountColumn.
bool print_bar_row(Interp& in, const Summary& s, int row) {
  std::string bars = "|  ";
  for (int b = 0; b < kBars; ++b) {
    char ch = ' ';
    // A bin that rounded down to height zero is shown as a dot on the bottom row, which tells it
    // from a column that has no bin.
    if (s.height[b] >= row) ch = '#';
    else if (row == 1 && b < s.bins) ch = '.';
    bars += ch;
    bars += "   ";
  }
  bars += std::string(9, ' ');
  return in.console.print_at(kLevelResult, bars);
}

// Prints the bars and the figures side by side, so every piece has to keep its width for the
// columns to line up. Returns 1 after an interruption.
int print_summary(Interp& in, int v, const Summary& s) {
  Console& c = in.console;
  const char* name = in.data.var(v).name;
  char label[32];
  get_variable_label(in, v, label);
  c.print_at(kLevelResult, "\n");
  // The 3 is for the colon and two blanks. The width also sets the length of the underline, and
  // the paddings stop at zero when name and label are long.
  const int n = int(std::strlen(name) + std::strlen(label) + 3);
  c.print_at(kLevelResult, std::string(name) + ":  " + label);
  c.print_at(kLevelHeading, std::string(size_t(std::max(0, kCountColumn - n)), ' ') + "Number of Observations\n");
  c.print_at(kLevelHeading, std::string(size_t(n), '-') + std::string(size_t(std::max(0, 67 - n)), ' ') + "Non-\n");
  c.print_at(kLevelHeading, std::string(kCountColumn, ' ') + "Total   Integers    Integers\n");
  if (in.interrupted()) return 1;
  // Missing values are left out of this total and added only in the bottom line.
  const int total = s.nonmissing(), total_integers = s.integers[0] + s.integers[1] + s.integers[2];
  for (int row = kBarHeight; row >= 1; --row) {
    print_bar_row(in, s, row);
    switch (row) {
      case 6: print_figures(in, "Negative       ", s.count[kNegative], s.integers[kNegative]); break;
      case 5: print_figures(in, "Zero           ", s.count[kZero], s.integers[kZero]); break;
      case 4: print_figures(in, "Positive       ", s.count[kPositive], s.integers[kPositive]); break;
      case 3:
        c.print_at(kLevelHeading, "               -----     -----      -----\n");
        if (in.interrupted()) return 1;
        break;
      case 2: print_figures(in, "Total          ", total, total_integers); break;
      default:
        c.print_at(kLevelHeading, "Missing        ");
        c.print_at(kLevelResult, figure(s.missing) + "\n");
        if (in.interrupted()) return 1;
    }
  }
  c.print_at(kLevelHeading, "+" + std::string(22, '-') + std::string(24, ' ') + "-----\n");
  std::string low, high;
  format_number("%9.0g", s.minimum, low);
  low = std::string(trim_blanks(low));
  // The minimum is left-aligned in 14 places so that the maximum, 9 wide, ends near the right end
  // of the axis. When both are equal, blanks take the place of the second figure.
  if (low.size() < 14) low.append(14 - low.size(), ' ');
  if (s.maximum == s.minimum) high.assign(9, ' ');
  else format_number("%9.0g", s.maximum, high);
  c.print_at(kLevelResult, low + high + std::string(24, ' ') + figure(total + s.missing) + "\n");
  if (s.distinct >= kMaxDistinct) {
    c.print_at(kLevelResult, "(More than 99 unique values)\n");
  } else {
    char text[40];
    int len = std::snprintf(text, sizeof text, "(%d unique value", s.distinct);
    // Centres the text roughly under the axis: "(7 unique value" has 15 characters, so (21 - 15) /
    // 2 = 3 blanks go in front.
    c.print_at(kLevelResult, std::string(size_t(std::max(0, (21 - len) / 2)), ' ') + text +
                                 (s.distinct > 1 ? "s" : "") + ")\n");
  }
  if (s.has_set) {
    std::string sentence = "\n      " + std::string(name) + " is labeled ";
    // Counts observations rather than distinct values: an unlabeled 9 that occurs four times adds
    // 4.
    const int undocumented = total - s.labeled;
    if (undocumented == 0) {
      sentence += "and all values are";
    } else {
      sentence += "but " + std::to_string(undocumented) + " value" + (undocumented > 1 ? "s are" : " is") + " NOT";
    }
    c.print_at(kLevelHeading, sentence + " documented in the label.\n");
  }
  return 0;
}

// Entries start at t[1]. The integer count of zeros is not stored, since a zero is always an
// integer and t[3] already gives it. The distinct count is missing when the limit was reached, and
// t[8] is missing without a label set.
void publish(Interp& in, const Summary& s) {
  double* t = in.result_table;
  t[1] = s.nonmissing();
  t[2] = s.count[kNegative];
  t[3] = s.count[kZero];
  t[4] = s.count[kPositive];
  t[5] = s.integers[kNegative];
  t[6] = s.integers[kPositive];
  t[7] = s.distinct >= kMaxDistinct ? kMissing : s.distinct;
  t[8] = s.has_set ? s.nonmissing() - s.labeled : kMissing;
}

}  // namespace

// inspect [varlist] [if] [in]
int cmd_inspect(Interp& in, int /*arg*/) {
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  DataSet& data = in.data;
  if (in.by_state != 2) {
    // The marks of the counted observations take the spare variable slot
    // (asked only: the records are not spread for it).
    if ((rc = data.room_for_variable(kTypeInt, true)) != 0) return report_error(in, rc);
  }
  const int first = in.parse.first, last = in.parse.last;
  // Indexed by observation number, hence one more than last; slot 0 is unused.
  std::vector<uint8_t> marks(size_t(std::max(last, 0)) + 1, 0);
  for (int v : in.parse.varlist) {
    Summary s;
    if (count_values(in, v, first, last, marks, s) != 0) return report_error(in, kErrBreak);
    make_bars(in, v, first, last, marks, s);
    // Each variable starts from an all-missing table, so after a list the results are those of the
    // last variable.
    for (double& r : in.result_table) r = kMissing;
    if (print_summary(in, v, s) != 0) return report_error(in, kErrBreak);
    publish(in, s);
  }
  return 0;
}

}  // namespace korex
