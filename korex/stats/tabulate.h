// tabulate: one- and two-way frequency tables, with percentages, indicator
// variables, and tests and measures of association.
//
// The pieces below are the parts of the command with rules of their own;
// cmd_tabulate (korex/commands.h) puts them together.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korex {

class Console;
struct Interp;

inline constexpr int kMaxOneWayValues = 500;
inline constexpr int kMaxRowValues = 160;
inline constexpr int kMaxColumnValues = 20;
inline constexpr int kTooManyValuesCode = 1001;

// Distinct values in the order first met, each found again in constant time.
// Values compare exactly (so 0 and -0 are one value).
class ValueList {
 public:
  explicit ValueList(int capacity);
  // The index of x, added when new; -1 when x is new and the list is full.
  int add(double x);
  // The index of x, or -1.
  int find(double x) const;
  int size() const { return int(values_.size()); }
  double value(int k) const { return values_[size_t(k)]; }
  // Indexes in ascending order of value (missing, the largest, last).
  std::vector<int> ascending() const;

 private:
  // Small whole values (the usual categories) are found by a direct look-up
  // that remembers the index the hashed list gave them.
  static constexpr int kSmall = 256;  // -kSmall .. kSmall-1
  static int small_slot(double x) {
    if (!(x >= -kSmall && x < kSmall)) return -1;
    const int i = int(x);
    return double(i) == x ? i + kSmall : -1;
  }
  int add_hashed(double x);
  size_t slot_of(double x) const;
  int capacity_;
  std::vector<double> values_;
  std::vector<int> slots_;
  std::vector<int> small_ = std::vector<int>(2 * kSmall, -1);
};

// Prints a label in a column of `width` ("%<width>s" and "|"), split over
// lines at blanks when it is longer (runs of blanks count as one); the
// first printed line also carries " " and `title` when one is given. The last
// piece is left open after its "|" for the caller to continue. Returns the
// interrupt flag of the console.
bool print_label_heading(Console& c, std::string_view label, int width, std::string_view title);

// The format a tabulated variable's values are shown in: "%9" and the part
// of its own format from the point on when that ends in f or g, else "%9.0g".
std::string value_format(const char* variable_format);

// A response over the categories of a variable, as the summary table and the
// one-way analysis of variance use it. Every figure is formed about `shift`
// (the overall mean), so responses with a large common part keep their
// digits: a category's mean is shift + offset.
struct CategoryMoments {
  double n = 0;          // sum of the frequency weights
  double mean = 0;
  long double offset = 0;  // mean - shift
  long double ss = 0;    // sum of squared deviations from the mean
  double sd() const;     // divisor n - 1; missing unless n > 1
};

struct CategorySummary {
  ValueList values{kMaxOneWayValues};
  std::vector<CategoryMoments> cells;  // in the order the values were met
  CategoryMoments total;
  double shift = 0;
};

// Accumulates the response `sv` over the values of `v` for the observations
// of the processing range where the if condition holds, neither value is
// missing (a missing `v` is a category of its own with `missing_category`)
// and the frequency weight is positive. Returns 0, 1 after a break, or
// 1001 after "too many values".
[[nodiscard]] int summarize_categories(Interp& in, int v, int sv, bool missing_category, CategorySummary* out);

// The table of mean, standard deviation and frequency of `sv` by the values
// of `v` (value labels shown when `labels`). Returns 0 or 1 after a break.
[[nodiscard]] int print_category_summary(Interp& in, int v, int sv, bool labels, const CategorySummary& s);

// oneway, the command that shares tabulate's entry (korex/stats/oneway.cpp):
// run by cmd_tabulate with argument 1 after the standard parse, which the
// two share (results reset, `=exp` a frequency weight, `by` allowed).
[[nodiscard]] int run_oneway(Interp& in);

}  // namespace korex
