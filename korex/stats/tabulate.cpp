// tabulate varname [varname] [=exp] [if exp] [in range] [, options]
#include "korex/stats/tabulate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/data/number_format.h"
#include "korex/data/segments.h"
#include "korex/data/value_labels.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "korex/stats/association.h"
#include "korex/stats/fisher_exact.h"

namespace korex {

// --- value lists -------------------------------------------------------------

ValueList::ValueList(int capacity) : capacity_(capacity) {
  // The table size is a power of two of at least twice the capacity, so slot_of can mask its hash
  // and probing always meets an empty slot. A capacity of 500 gives 1024 slots.
  size_t n = 16;
  while (n < size_t(capacity) * 2) n *= 2;
  slots_.assign(n, -1);
  values_.reserve(size_t(capacity));
}

size_t ValueList::slot_of(double x) const {
  double key = x + 0.0;  // -0 and 0 are equal, so they must hash alike
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  // Values differ mostly in their high bits: mix them all down.
  bits ^= bits >> 33;
  bits *= 0xff51afd7ed558ccdull;
  bits ^= bits >> 33;
  return size_t(bits) & (slots_.size() - 1);
}

int ValueList::find(double x) const {
  // A shortcut position that is not yet filled falls through to the hashed search.
  const int small = small_slot(x);
  if (small >= 0 && small_[size_t(small)] >= 0) return small_[size_t(small)];
  size_t mask = slots_.size() - 1;
  // Linear probing with wrap-around: an empty slot proves that x was not added, since add_hashed
  // would have taken it.
  for (size_t s = slot_of(x);; s = (s + 1) & mask) {
    int k = slots_[s];
    if (k < 0) return -1;
    if (values_[size_t(k)] == x) return k;
  }
}

int ValueList::add(double x) {
  const int small = small_slot(x);
  if (small < 0) return add_hashed(x);
  // The reference lets the new index be stored in the shortcut itself. When the list is full, -1
  // is stored and a later call tries again.
  int& k = small_[size_t(small)];
  if (k < 0) k = add_hashed(x);
  return k;
}

int ValueList::add_hashed(double x) {
  size_t mask = slots_.size() - 1;
  for (size_t s = slot_of(x);; s = (s + 1) & mask) {
    int k = slots_[s];
    if (k < 0) {
      // The capacity is tested only for a value not found, so a full list still returns the
      // indices of the values it holds.
      if (size() >= capacity_) return -1;
      // size() is the new value's index because the slot is filled before push_back. Indices thus
      // run 0, 1, 2 in the order in which values are first met.
      slots_[s] = size();
      values_.push_back(x);
      return size() - 1;
    }
    if (values_[size_t(k)] == x) return k;
  }
}

std::vector<int> ValueList::ascending() const {
  // Sorts indices and leaves the values in place, so counts kept by first-met index stay valid.
  // Values met as 3, 1, 2 give the order 1, 2, 0.
  std::vector<int> order(values_.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return values_[size_t(a)] < values_[size_t(b)]; });
  return order;
}

// --- headings ------------------------------------------------------------------

bool print_label_heading(Console& c, std::string_view label, int width, std::string_view title) {
  // Breaks the label into right-aligned lines of at most `width` characters, each closed by a bar.
  // The last one gets no newline, so the caller can go on with the column headings on the same
  // line. A true result from the console is passed on at once, and callers turn it into return
  // code 1.
  LevelGuard g(c, kLevelHeading);
  bool title_pending = !title.empty();
  char buf[160];
  auto piece = [&](std::string_view text, bool end_line) {
    std::snprintf(buf, sizeof buf, "%*.*s|", width, int(text.size()), text.data());
    std::string line = buf;
    if (end_line) {
      if (title_pending) {
        line += ' ';
        line += title;
        title_pending = false;
      }
      line += '\n';
    }
    return c.print(line);
  };
  std::string pending;
  char previous = 0;
  for (char ch : label) {
    bool repeated_blank = ch == ' ' && previous == ' ';
    previous = ch;
    if (repeated_blank) continue;
    pending += ch;
    // A line is cut once width + 1 characters wait, so a blank just after a full line still serves
    // as the break. With width 12, "Repair Record 1978" is cut at "Repair Record": "Repair" is
    // printed and "Record" is kept, which ends as "Record 1978".
    if (int(pending.size()) < width + 1) continue;
    size_t cut = pending.rfind(' ');
    // A word longer than the line is split after `width` characters, and the extra one starts the
    // next line.
    if (cut == std::string::npos) {
      if (piece(std::string_view(pending).substr(0, size_t(width)), true)) return true;
      pending.erase(0, size_t(width));
    } else {
      if (piece(std::string_view(pending).substr(0, cut), true)) return true;
      pending.erase(0, cut + 1);
    }
  }
  // A label that fits on one line has had no finished line to carry the title, so a blank one is
  // printed for it first.
  if (title_pending && piece(" ", true)) return true;
  return piece(pending, false);
}

// Keeps the decimals and the letter of an f or g format but sets the width to 9, the room the
// tables give a value: "%8.2f" becomes "%9.2f". A format without a point or with another ending
// becomes "%9.0g".
std::string value_format(const char* variable_format) {
  size_t n = std::strlen(variable_format);
  const char* point = std::strchr(variable_format, '.');
  if (n > 0 && point != nullptr && (variable_format[n - 1] == 'f' || variable_format[n - 1] == 'g'))
    return std::string("%9") + point;
  return "%9.0g";
}

namespace {

// --- options -------------------------------------------------------------------

struct OneWayOptions {
  bool plot = false, label = true, missing = false, freq = true;
  // Set when generate() was typed, even if its text was refused and `stub` is empty.
  bool generate = false;
  std::string stub;
  std::string summarize;
};

// any_content decides whether the table body is printed; any_statistic keeps the counting going
// when there is no body. `label`, `missing` and `wrap` ask for no output of their own and count in
// neither.
struct TwoWayOptions {
  bool chi2 = false, lrchi2 = false, exact = false, gamma = false, taub = false, V = false;
  bool row = false, column = false, cell = false, freq = true, label = true, missing = false, wrap = false;
  std::string summarize;
  bool any_content() const { return freq || row || column || cell; }
  bool any_statistic() const { return chi2 || lrchi2 || exact || gamma || taub || V; }
};

// word_option compares this count before and after it reads an option; a rise means that the
// option was typed.
int consumed_count(const Interp& in) {
  int n = 0;
  for (const ParseResults::Option& o : in.parse.options) n += o.consumed ? 1 : 0;
  return n;
}

// A one-word string option, with whether it was typed at all (its text may
// still be refused as too long).
std::string word_option(Interp& in, std::string_view name, int minimum, bool* given) {
  int before = consumed_count(in);
  std::string text = string_option(in, name, minimum, 81, 1);
  *given = consumed_count(in) > before;
  return text;
}

int read_summarize_option(Interp& in, std::string* variable) {
  bool given = false;
  std::string text = word_option(in, "summarize", 1, &given);
  // An option that was typed but came back empty is an error, so an empty `variable` after a
  // return of 0 means that the option was not given.
  if (given && (text.empty() || text.size() > 8)) return report_error(in, kErrSyntax);
  *variable = text;
  return 0;
}

int read_one_way_options(Interp& in, OneWayOptions* o) {
  o->plot = switch_option(in, "plot", 1, 0) != 0;
  o->label = switch_option(in, "label", 1, 1) != 0;
  o->missing = switch_option(in, "missing", 1, 0) != 0;
  o->freq = switch_option(in, "freq", 1, 1) != 0;
  o->stub = word_option(in, "generate", 1, &o->generate);
  int rc = read_summarize_option(in, &o->summarize);
  if (rc != 0) return rc;
  rc = check_options(in);
  if (rc != 0) return rc;
  if (o->generate) {
    if (in.by_state != 0) return report_error(in, kErrNotWithBy);
    if (o->stub.empty()) return report_error(in, kErrSyntax);
    // The stub must itself be a valid name of at most 7 characters, because generate_indicators
    // appends a number to it.
    if (o->stub.size() > 7 || !is_valid_name(o->stub)) return report_name_error(in, kNameInvalid, o->stub);
  }
  return 0;
}

int read_two_way_options(Interp& in, TwoWayOptions* o) {
  // `all` is passed on as the default of five measures below. The exact test gets 0 instead and
  // has to be asked for by name.
  bool all = switch_option(in, "all", 1, 0) != 0;
  o->chi2 = switch_option(in, "chi2", 2, all) != 0;
  o->lrchi2 = switch_option(in, "lrchi2", 2, all) != 0;
  o->exact = switch_option(in, "exact", 2, 0) != 0;
  o->gamma = switch_option(in, "gamma", 1, all) != 0;
  o->taub = switch_option(in, "taub", 1, all) != 0;
  o->V = switch_option(in, "V", 1, all) != 0;
  o->row = switch_option(in, "row", 1, 0) != 0;
  o->column = switch_option(in, "column", 2, 0) != 0;
  o->cell = switch_option(in, "cell", 2, 0) != 0;
  o->freq = switch_option(in, "freq", 1, 1) != 0;
  o->label = switch_option(in, "label", 2, 1) != 0;
  o->missing = switch_option(in, "missing", 1, 0) != 0;
  o->wrap = switch_option(in, "wrap", 1, 0) != 0;
  int rc = read_summarize_option(in, &o->summarize);
  if (rc != 0) return rc;
  return check_options(in);
}

// --- counting ----------------------------------------------------------------

// The frequency weight of observation i: the =exp value truncated toward
// zero (missing counts as 0); 1 without a weight.
int64_t frequency_weight(Interp& in, int i) {
  // Negative weights are returned as they are, and callers skip results of 0 or less. A weight of
  // 2.9 counts as 2, and -0.5 as 0.
  if (!in.parse.exp_given) return 1;
  double w = eval_number(in, in.exp_expr, i);
  if (is_missing(w) || std::isnan(w)) return 0;
  w = std::trunc(w);
  // Clamped to the 32-bit range before the conversion, because converting a double outside the
  // range of int64_t is undefined. A weight of 3e9 counts as 2147483647.
  if (w > 2147483647.0) return 2147483647;
  if (w < -2147483648.0) return -2147483647 - 1;
  return int64_t(w);
}

// Prints its own message and returns the code, so callers just pass the result on.
int too_many_values(Interp& in) {
  in.console.print_at(kLevelError, "too many values\n");
  return kTooManyValuesCode;
}

// How a variable's values are shown: its format, and its value labels when
// they are asked for.
struct ValueShow {
  std::string format;
  const char* label_set = nullptr;  // null: no labels
};

// The label set is borrowed from the variable's description, not owned. It stays null when labels
// are off or the variable names no set, and value_label_of then returns false at once.
ValueShow value_show(const Interp& in, int v, bool labels) {
  const VariableInfo& d = in.data.var(v);
  ValueShow s;
  s.format = value_format(d.format);
  if (labels && d.value_label[0] != 0) s.label_set = d.value_label;
  return s;
}

// The label of x in its set, when it has one (the value taken as an integer).
bool value_label_of(const Interp& in, const ValueShow& s, double x, char label[9]) {
  if (s.label_set == nullptr || is_missing(x)) return false;
  return find_value_label(in, s.label_set, std::trunc(x), label);
}

// A label is right-aligned in 9 characters, the width value_format sets for numbers, so the
// columns line up whichever is shown.
std::string value_text(const Interp& in, const ValueShow& s, double x) {
  char label[9];
  std::string out;
  if (value_label_of(in, s, x, label)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%9s", label);
    out = buf;
  } else {
    format_number(s.format, x, out);
  }
  return out;
}

std::string label_or_name(const Interp& in, int v) {
  char label[32];
  get_variable_label(in, v, label);
  return label[0] != 0 ? std::string(label) : std::string(in.data.var(v).name);
}

// Slots of statistics that are not computed later stay missing instead of keeping the numbers of
// an earlier command.
void reset_results(Interp& in) {
  for (double& r : in.result_table) r = kMissing;
}

// --- one-way tables --------------------------------------------------------

int print_one_way(Interp& in, int v, const OneWayOptions& o, const ValueList& values,
                  const std::vector<int64_t>& counts, const std::vector<int>& order, int64_t N) {
  Console& c = in.console;
  const ValueShow show = value_show(in, v, o.label);
  // Without a plot the right part is 35 wide: 12 for the count and its blank, 11 for the
  // percentage, a blank, and 11 for the cumulative percentage.
  const std::string rule = std::string(12, '-') + "+" + std::string(o.plot ? 53 : 35, '-') + "\n";
  if (in.by_state != 0 && c.print_at(kLevelHeading, "\n")) return 1;
  if (print_label_heading(c, label_or_name(in, v), 12, {})) return 1;
  if (c.print_at(kLevelHeading, o.plot ? "      Freq.\n" : "      Freq.     Percent        Cum.\n")) return 1;
  if (c.print_at(kLevelHeading, rule)) return 1;
  int64_t largest = 0;
  for (int64_t n : counts) largest = std::max(largest, n);
  double cumulative = 0;
  char buf[96];
  for (int k : order) {
    if (c.print_at(kLevelHeading, "  " + value_text(in, show, values.value(k)) + " |")) return 1;
    int64_t n = counts[size_t(k)];
    std::snprintf(buf, sizeof buf, "%11ld ", long(n));
    if (c.print_at(kLevelResult, buf)) return 1;
    if (o.plot) {
      // Bars are scaled so that the largest count gets 53 stars, rounding down: a count of 10
      // beside a largest of 40 gives 530 / 40 = 13. `largest` cannot be 0, because one_way stores
      // positive counts and stops when there are none.
      std::string bar = "|" + std::string(size_t(n * 53 / largest), '*') + "\n";
      if (c.print_at(kLevelResult, bar)) return 1;
    } else {
      double percent = 100.0 * double(n) / double(N);
      // Adds the unrounded percentages: counts of 1, 1 and 1 show 33.33, 66.67 and 100.00.
      cumulative += percent;
      std::snprintf(buf, sizeof buf, "%11.2f %11.2f\n", percent, cumulative);
      if (c.print_at(kLevelResult, buf)) return 1;
    }
  }
  if (c.print_at(kLevelHeading, rule)) return 1;
  if (c.print_at(kLevelHeading, "      Total |")) return 1;
  // With a plot the format takes the count alone; printf ignores the extra argument 100.0.
  std::snprintf(buf, sizeof buf, o.plot ? "%11ld \n" : "%11ld %11.2f\n", long(N), 100.0);
  return c.print_at(kLevelResult, buf) ? 1 : 0;
}

// One byte indicator per value, in ascending order of the values.
int generate_indicators(Interp& in, int v, const OneWayOptions& o, const ValueList& values,
                        const std::vector<int>& order) {
  DataSet& data = in.data;
  // New variables are appended in ascending order of the values, so the k-th one (from 0) is
  // first_new + k, and undo can cut off the tail.
  const int first_new = data.K + 1;
  const ValueShow show = value_show(in, v, o.label);
  // Takes back the variables made so far, so that a failure leaves no partial set. The labels are
  // cleared by variable name, which has to happen before truncate_variables removes the variables.
  auto undo = [&](int rc) {
    for (int u = first_new; u <= data.K; ++u) {
      int ignored = put_variable_label(in, data.var(u).name, {});
      (void)ignored;
    }
    data.truncate_variables(first_new - 1);
    return rc;
  };
  char name[32], label[64], vlabel[9];
  for (size_t k = 0; k < order.size(); ++k) {
    std::snprintf(name, sizeof name, "%s%d", o.stub.c_str(), int(k) + 1);
    int rc = create_variable(in, name, kTypeByte);
    if (rc != 0) return undo(rc);
    double x = values.value(order[k]);
    if (value_label_of(in, show, x, vlabel)) {
      std::snprintf(label, sizeof label, "%s==%s", data.var(v).name, vlabel);
    } else if (is_missing(x)) {
      std::snprintf(label, sizeof label, "%s==%11s", data.var(v).name, ".");
    } else {
      std::snprintf(label, sizeof label, "%s==%11.4lf", data.var(v).name, x);
    }
    // Cuts the label to 31 characters. For a variable `rep` and an unlabelled value 3 it is
    // "rep==" followed by 3.0000, right-aligned in 11 characters.
    label[31] = 0;
    rc = put_variable_label(in, name, label);
    if (rc != 0) return undo(report_error(in, rc));
  }
  // Position of each first-met index in the ascending order.
  std::vector<int> rank(order.size());
  // The inverse of `order`: with the order 1, 2, 0 the rank of index 0 is 2, so its value belongs
  // to the third new variable.
  for (size_t k = 0; k < order.size(); ++k) rank[size_t(order[k])] = int(k);
  const int r = int(order.size());
  begin_evaluation(in.if_expr);
  if (in.parse.exp_given) begin_evaluation(in.exp_expr);
  // Goes over the whole data set and not just the chosen range, since the new variables need a
  // value in every observation. Those not selected, or with a missing value, get missing rather
  // than 0.
  for (int i = 1; i <= data.N; ++i) {
    if (in.interrupted()) return undo(report_error(in, kErrBreak));
    bool selected = i >= in.parse.first && i <= in.parse.last && eval_condition(in, i);
    double x = selected ? data.get_number(v, i) : kMissing;
    if (selected && is_missing(x)) selected = false;
    if (selected && in.parse.exp_given) {
      double w = eval_number(in, in.exp_expr, i);
      if (is_missing(w) || std::isnan(w) || w <= 0) selected = false;
    }
    int hit = selected ? values.find(x) : -1;
    for (int k = 0; k < r; ++k) {
      // An observation whose value ranks second of three gets 0, 1, 0.
      double indicator = !selected ? kMissing : (hit >= 0 && rank[size_t(hit)] == k) ? 1.0 : 0.0;
      data.put_number(first_new + k, i, indicator);
    }
  }
  data.changed = true;
  return 0;
}

// --- summaries over the categories ------------------------------------------

int summarize_one_way(Interp& in, int v, int sv, const OneWayOptions& o) {
  CategorySummary s;
  int rc = summarize_categories(in, v, sv, o.missing, &s);
  if (rc != 0) return rc;
  // Stored before the test below, so a run without observations leaves 0 in the results and not
  // missing.
  in.result_table[1] = s.total.n;
  in.result_table[2] = s.values.size();
  if (s.total.n == 0) return report_error(in, kErrNoObservations);
  return print_category_summary(in, v, sv, o.label, s);
}

// The variable named by summarize(): numeric, found by the usual lookup.
int summarized_variable(Interp& in, const std::string& name, int* sv) {
  *sv = lookup_variable(in, name);
  // A negative result of the lookup is an error code with its sign turned.
  if (*sv < 0) return -*sv;
  if (in.data.is_string(*sv)) return report_error(in, kErrStringVariable);
  return 0;
}

// Large-data mode without a condition or weights: segments counted on all
// cores; their lists are merged in segment order, so values are met in the
// same order as in one pass and the counts (integers) are the same.

struct SegmentCounts {
  ValueList values{kMaxOneWayValues};
  std::vector<int64_t> counts;
  // Noted here and reported by count_in_segments once the segments are done, so that the segment
  // code itself prints nothing.
  bool full = false;
};

int count_in_segments(Interp& in, int v, bool missing, ValueList& values, std::vector<int64_t>& counts) {
  const ParseResults& p = in.parse;
  std::vector<SegmentCounts> parts(static_cast<size_t>(segment_count(p.first, p.last)));
  for_each_segment(p.first, p.last, [&](int s, int from, int to) {
    constexpr int kChunk = 256;
    double x[kChunk];
    // A segment writes to its own part alone, so the counting needs no lock.
    SegmentCounts& part = parts[size_t(s)];
    for (int first = from; first <= to && !part.full; first += kChunk) {
      const int n = std::min(kChunk, to - first + 1);
      in.data.get_numbers(v, first, n, x);
      for (int j = 0; j < n; ++j) {
        if (is_missing(x[j]) && !missing) continue;
        int k = part.values.add(x[j]);
        if (k < 0) {
          part.full = true;
          break;
        }
        // New values get consecutive indices, so an index equal to the length of `counts` marks a
        // value just met, which needs a fresh counter. The merge below and one_way rely on the
        // same rule.
        if (k == int(part.counts.size())) part.counts.push_back(0);
        ++part.counts[size_t(k)];
      }
    }
  });
  if (in.interrupted()) return report_error(in, kErrBreak);
  for (const SegmentCounts& part : parts) {
    // If one segment alone exceeds the limit, the whole range does too.
    if (part.full) return too_many_values(in);
    for (int j = 0; j < part.values.size(); ++j) {
      // Segments that met 3, 1 and 1, 2 merge to 3, 1, 2, with the two counts of 1 added together.
      int k = values.add(part.values.value(j));
      if (k < 0) return too_many_values(in);
      if (k == int(counts.size())) counts.push_back(0);
      counts[size_t(k)] += part.counts[size_t(j)];
    }
  }
  return 0;
}

int one_way(Interp& in, int v) {
  OneWayOptions o;
  int rc = read_one_way_options(in, &o);
  if (rc != 0) return rc;
  if (!o.summarize.empty()) {
    // The summary path returns before the counting below, which generate() depends on.
    if (o.generate) return report_not_allowed(in, "generate() with summarize()");
    int sv = 0;
    rc = summarized_variable(in, o.summarize, &sv);
    if (rc != 0) return rc;
    return summarize_one_way(in, v, sv, o);
  }

  ValueList values(kMaxOneWayValues);
  std::vector<int64_t> counts;
  const ParseResults& p = in.parse;
  begin_evaluation(in.if_expr);
  if (p.exp_given) begin_evaluation(in.exp_expr);
  // Segments are used when no expression has to be evaluated for an observation, since evaluation
  // goes through the one shared interpreter.
  const bool segmented = in.data.large_mode() && !p.if_given && !p.exp_given && long(p.last) - p.first >= kSegmentObservations;
  if (segmented && (rc = count_in_segments(in, v, o.missing, values, counts)) != 0) return rc;
  constexpr int kChunk = 256;
  const bool conditioned = !in.if_expr.empty();
  double xs[kChunk];
  // After a segmented count the start lies past p.last, so this loop does nothing.
  for (int start = segmented ? p.last + 1 : p.first; start <= p.last; start += kChunk) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    const int n = std::min(kChunk, p.last - start + 1);
    in.data.get_numbers(v, start, n, xs);
    for (int r = 0; r < n; ++r) {
      const int i = start + r;
      if (conditioned && !eval_condition(in, i)) continue;
      const double x = xs[r];
      if (is_missing(x) && !o.missing) continue;
      // The weight is tested before values.add, so a value whose weights are all 0 or less neither
      // becomes a row nor uses up capacity.
      int64_t w = frequency_weight(in, i);
      if (w <= 0) continue;
      int k = values.add(x);
      if (k < 0) return too_many_values(in);
      if (k == int(counts.size())) counts.push_back(0);
      counts[size_t(k)] += w;
    }
  }
  int64_t N = 0;
  for (int64_t n : counts) N += n;
  // Zeros in the results tell an empty selection from a command that failed earlier, for which
  // they stay missing.
  if (N == 0) {
    in.result_table[1] = 0;
    in.result_table[2] = 0;
    return report_error(in, kErrNoObservations);
  }
  in.result_table[1] = double(N);
  in.result_table[2] = double(values.size());
  std::vector<int> order = values.ascending();
  // With freq off the indicators are still made. A printout that was stopped returns here and
  // creates no variables.
  if (o.freq) {
    rc = print_one_way(in, v, o, values, counts, order, N);
    if (rc != 0) return rc;
  }
  if (o.generate) return generate_indicators(in, v, o, values, order);
  return 0;
}

// --- two-way tables --------------------------------------------------------

struct TwoWayCounts {
  ValueList rows{kMaxRowValues};
  ValueList cols{kMaxColumnValues};
  // A full grid of the largest allowed size, indexed by first-met row and column. The row length
  // is fixed, so a new column value never moves cells already counted.
  std::vector<int64_t> cells = std::vector<int64_t>(size_t(kMaxRowValues) * kMaxColumnValues, 0);
  int64_t& at(int r, int c) { return cells[size_t(r) * kMaxColumnValues + c]; }
  int64_t at(int r, int c) const { return cells[size_t(r) * kMaxColumnValues + c]; }
};

// The cell lines of one row of a panel (count, row, column and cell
// percentages, as asked for) and its total column. In the total row the row
// percentages are shares of N and the column percentages 100.
int print_cells(Console& c, const TwoWayOptions& o, const int64_t* counts, int n, int64_t row_total,
                const int64_t* col_totals, int64_t N, bool total_row) {
  char buf[32];
  bool first_line = true;
  auto line = [&](int kind) {
    // The caller has already printed the row's value before the first line; further lines get
    // blanks of the same width.
    if (!first_line && c.print_at(kLevelHeading, std::string(11, ' ') + "|")) return true;
    first_line = false;
    std::string text;
    // Runs one step past the n cells for the total column: the text gathered so far is printed,
    // then a bar at heading level, and the text starts again with the total.
    for (int k = 0; k <= n; ++k) {
      const bool total = k == n;
      if (total) {
        if (c.print_at(kLevelResult, text)) return true;
        text.clear();
        if (c.print_at(kLevelHeading, "|")) return true;
      }
      const double count = double(total ? row_total : counts[k]);
      const double col_total = double(total ? N : col_totals[k]);
      double percent = 0;
      // With N = 50, a row total of 20, a column total of 10 and a cell of 5, the cell shows 25
      // percent of its row, 50 of its column and 10 of the table. The total column of that row
      // shows 100, 40 and 40.
      switch (kind) {
        case 1: percent = 100.0 * count / double(total_row ? N : row_total); break;
        case 2: percent = total_row ? 100.0 : 100.0 * count / col_total; break;
        case 3: percent = 100.0 * count / double(N); break;
        default: break;
      }
      if (kind == 0) std::snprintf(buf, sizeof buf, "%10ld ", long(total ? row_total : counts[k]));
      else std::snprintf(buf, sizeof buf, "%10.2f ", percent);
      text += buf;
    }
    text += '\n';
    return c.print_at(kLevelResult, text);
  };
  if (o.freq && line(0)) return 1;
  if (o.row && line(1)) return 1;
  if (o.column && line(2)) return 1;
  if (o.cell && line(3)) return 1;
  return 0;
}

int print_two_way(Interp& in, int vr, int vc, const TwoWayOptions& o, const TwoWayCounts& t,
                  const std::vector<int>& row_order, const std::vector<int>& col_order,
                  const std::vector<int64_t>& row_totals, const std::vector<int64_t>& col_totals, int64_t N) {
  Console& c = in.console;
  const ValueShow row_show = value_show(in, vr, o.label);
  const ValueShow col_show = value_show(in, vc, o.label);
  const std::string row_label = label_or_name(in, vr);
  const std::string col_label = label_or_name(in, vc);
  const int lines = int(o.freq) + int(o.row) + int(o.column) + int(o.cell);
  const int C = int(col_order.size());
  // Seven columns give panels of five and two, each with its own headings and total row. With
  // `wrap` they all go into one panel.
  const int per_panel = o.wrap ? C : 5;
  std::vector<int64_t> counts(static_cast<size_t>(C)), totals(static_cast<size_t>(C));
  for (int start = 0; start < C; start += per_panel) {
    const int n = std::min(per_panel, C - start);
    std::string rule = std::string(11, '-') + "+";
    for (int k = 0; k < n; ++k) rule += std::string(11, '-');
    rule += "+" + std::string(10, '-') + "\n";

    if (print_label_heading(c, row_label, 11, col_label)) return 1;
    std::string heading;
    // Eleven characters for a column, matching the number formats in print_cells and a column's
    // share of `rule`.
    for (int k = 0; k < n; ++k) heading += " " + value_text(in, col_show, t.cols.value(col_order[size_t(start + k)])) + " ";
    heading += "|     Total\n";
    if (c.print_at(kLevelHeading, heading)) return 1;
    if (c.print_at(kLevelHeading, rule)) return 1;

    // Totals are stored by first-met index; this picks those of the panel's columns in ascending
    // order of their values.
    for (int k = 0; k < n; ++k) totals[size_t(k)] = col_totals[size_t(col_order[size_t(start + k)])];
    for (size_t r = 0; r < row_order.size(); ++r) {
      if (in.interrupted()) return report_error(in, kErrBreak);
      int ri = row_order[r];
      if (lines > 1 && r > 0 && c.print_at(kLevelHeading, rule)) return 1;
      if (c.print_at(kLevelHeading, " " + value_text(in, row_show, t.rows.value(ri)) + " |")) return 1;
      for (int k = 0; k < n; ++k) counts[size_t(k)] = t.at(ri, col_order[size_t(start + k)]);
      // The total passed is that of the whole row, so each panel repeats it rather than the sum of
      // the columns in view.
      if (print_cells(c, o, counts.data(), n, row_totals[size_t(ri)], totals.data(), N, false)) return 1;
    }
    if (c.print_at(kLevelHeading, rule)) return 1;
    if (c.print_at(kLevelHeading, "      Total|")) return 1;
    // In the total row the column totals serve both as the counts and as the column bases, and N
    // stands in for the row total.
    if (print_cells(c, o, totals.data(), n, N, totals.data(), N, true)) return 1;
  }
  return 0;
}

// "<name>(<df>) = " or "<name> = ", ending the name in column 25.
bool print_statistic_name(Console& c, const char* name, int df) {
  char buf[96];
  int len = int(std::strlen(name));
  if (df < 0) {
    std::snprintf(buf, sizeof buf, "%*s%s = ", std::max(0, 25 - len), "", name);
  } else {
    char digits[16];
    int nd = std::snprintf(digits, sizeof digits, "%d", df);
    // The 23 leaves room for the two parentheses: "Pearson chi2" has 12 characters, so with df 4
    // it gets 23 - 12 - 1 = 10 blanks and the closing parenthesis falls in column 25. A name too
    // long for this gets no blanks and runs further right.
    std::snprintf(buf, sizeof buf, "%*s%s(%s) = ", std::max(0, 23 - len - nd), "", name, digits);
  }
  return c.print_at(kLevelHeading, buf);
}

// name = value [  " Pr = " p | "ASE = " ase]
bool print_statistic(Console& c, const char* name, int df, double value, const char* second_label, double second) {
  if (print_statistic_name(c, name, df)) return true;
  std::string text;
  format_number("%8.4f", value, text);
  if (c.print_at(kLevelResult, text)) return true;
  // A missing probability or standard error is left out together with its label.
  if (second_label != nullptr && !is_missing(second)) {
    if (c.print_at(kLevelHeading, std::string("  ") + second_label)) return true;
    format_number("%5.3f", second, text);
    if (c.print_at(kLevelResult, text)) return true;
  }
  return c.print_at(kLevelResult, "\n");
}

int print_statistics(Interp& in, const TwoWayOptions& o, const TwoWayCounts& t, const std::vector<int>& row_order,
                     const std::vector<int>& col_order, int64_t N) {
  Console& c = in.console;
  const int R = int(row_order.size()), C = int(col_order.size());
  std::vector<int64_t> table(size_t(R) * C);
  // Rebuilt in ascending order of the values, because gamma and tau-b depend on the order of the
  // categories, which first-met indices need not follow.
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) table[size_t(i) * C + j] = t.at(row_order[size_t(i)], col_order[size_t(j)]);
  Association a;
  compute_association(table.data(), R, C, &a);
  // Each measure has fixed slots whatever else was asked for; slots of measures not asked for keep
  // the missing value set by reset_results.
  double* res = in.result_table;
  if (o.chi2) {
    res[4] = a.chi2;
    res[5] = a.chi2_p;
    if (print_statistic(c, "Pearson chi2", a.df, a.chi2, " Pr = ", a.chi2_p)) return 1;
  }
  if (o.lrchi2) {
    res[6] = a.lr;
    res[7] = a.lr_p;
    if (print_statistic(c, "likelihood-ratio chi2", a.df, a.lr, " Pr = ", a.lr_p)) return 1;
  }
  if (o.V) {
    res[9] = a.cramer_v;
    if (print_statistic(c, "Cramer's V", -1, a.cramer_v, nullptr, 0)) return 1;
  }
  if (o.gamma) {
    res[10] = a.gamma;
    res[11] = a.gamma_ase;
    if (print_statistic(c, "gamma", -1, a.gamma, "ASE = ", a.gamma_ase)) return 1;
  }
  if (o.taub) {
    res[12] = a.taub;
    res[13] = a.taub_ase;
    if (print_statistic(c, "Kendall's tau-b", -1, a.taub, "ASE = ", a.taub_ase)) return 1;
  }
  // No cell exceeds N, so the limit on N also bounds the counts that are narrowed to 32 bits.
  if (o.exact && N < kFisherMaxTotal) {
    std::vector<int32_t> small(table.size());
    for (size_t k = 0; k < table.size(); ++k) small[k] = int32_t(table[k]);
    double p = 0;
    int rc = fisher_exact(small.data(), R, C, [&in]() { return in.interrupted(); }, &p);
    if (rc == kFisherInterrupted) return report_error(in, kErrBreak);
    // An outcome other than success or an interrupt prints nothing and leaves slot 8 missing.
    if (rc == kFisherOk) {
      res[8] = p;
      if (print_statistic_name(c, "Fisher's exact", -1)) return 1;
      // Sixteen blanks stand in for the 8 characters of a statistic and the 8 of its "Pr = " label
      // with leading blanks, so the probabilities line up.
      if (c.print_at(kLevelHeading, std::string(16, ' '))) return 1;
      std::string text;
      format_number("%5.3f", p, text);
      if (c.print_at(kLevelResult, text + "\n")) return 1;
    }
  }
  return 0;
}

int two_way(Interp& in, int vr, int vc) {
  TwoWayOptions o;
  int rc = read_two_way_options(in, &o);
  if (rc != 0) return rc;
  // Summaries are kept to one-way tables.
  if (!o.summarize.empty()) return report_not_allowed(in, "summarize() with two variables");
  // With nothing to print the counting is skipped, and the results stay missing.
  if (!o.any_content() && !o.any_statistic()) return 0;

  TwoWayCounts t;
  const ParseResults& p = in.parse;
  begin_evaluation(in.if_expr);
  if (p.exp_given) begin_evaluation(in.exp_expr);
  constexpr int kChunk = 256;
  const bool conditioned = !in.if_expr.empty();
  double xs[kChunk], ys[kChunk];
  for (int start = p.first; start <= p.last; start += kChunk) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    const int n = std::min(kChunk, p.last - start + 1);
    in.data.get_numbers(vr, start, n, xs);
    in.data.get_numbers(vc, start, n, ys);
    for (int j = 0; j < n; ++j) {
      const int i = start + j;
      if (conditioned && !eval_condition(in, i)) continue;
      const double x = xs[j], y = ys[j];
      if ((is_missing(x) || is_missing(y)) && !o.missing) continue;
      // As in one_way, the weight is tested before the values are added. Otherwise a column of
      // zeros could appear, and its percentages would divide by 0.
      int64_t w = frequency_weight(in, i);
      if (w <= 0) continue;
      int r = t.rows.add(x);
      if (r < 0) return too_many_values(in);
      int c = t.cols.add(y);
      if (c < 0) return too_many_values(in);
      t.at(r, c) += w;
    }
  }
  const int R = t.rows.size(), C = t.cols.size();
  std::vector<int64_t> row_totals(size_t(R), 0), col_totals(size_t(C), 0);
  int64_t N = 0;
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      // Totals are indexed by first-met position like the cells; print_two_way maps them through
      // the two orders.
      row_totals[size_t(r)] += t.at(r, c);
      col_totals[size_t(c)] += t.at(r, c);
      N += t.at(r, c);
    }
  if (N == 0) {
    in.result_table[1] = 0;
    in.result_table[2] = 0;
    in.result_table[3] = 0;
    return report_error(in, kErrNoObservations);
  }
  in.result_table[1] = double(N);
  in.result_table[2] = R;
  in.result_table[3] = C;
  std::vector<int> row_order = t.rows.ascending(), col_order = t.cols.ascending();
  if (o.any_content()) {
    rc = print_two_way(in, vr, vc, o, t, row_order, col_order, row_totals, col_totals, N);
    if (rc != 0) return rc;
  }
  // A single row or column leaves no association to measure, so the statistics are skipped and
  // their slots stay missing.
  if (R > 1 && C > 1) return print_statistics(in, o, t, row_order, col_order, N);
  return 0;
}

}  // namespace

// The divisor is n - 1, so a category with a total weight of 1 has no deviation and gives missing.
// The sum of squares is kept from going below 0 before the root.
double CategoryMoments::sd() const { return n > 1 ? std::sqrt(std::max(0.0, double(ss / (n - 1)))) : kMissing; }

// Expects an empty `out`: categories are added to out->values, while the cells are assigned
// afresh. A return code other than 0 may leave it partly filled.
int summarize_categories(Interp& in, int v, int sv, bool missing_category, CategorySummary* out) {
  // The used observations are kept, then summed in passes about the overall
  // mean: a single pass about zero loses the digits of responses such as
  // 1000000.4 and 1000000.3.
  std::vector<int> category;
  std::vector<double> y, w;
  const ParseResults& p = in.parse;
  begin_evaluation(in.if_expr);
  if (p.exp_given) begin_evaluation(in.exp_expr);
  for (int i = p.first; i <= p.last; ++i) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    if (!eval_condition(in, i)) continue;
    double x = in.data.get_number(v, i);
    if (is_missing(x) && !missing_category) continue;
    double yi = in.data.get_number(sv, i);
    if (is_missing(yi)) continue;
    int64_t wi = frequency_weight(in, i);
    if (wi <= 0) continue;
    // Added after the tests on response and weight, so each category has a positive weight and the
    // divisions by its n below are never by 0.
    int k = out->values.add(x);
    if (k < 0) return too_many_values(in);
    category.push_back(k);
    y.push_back(yi);
    w.push_back(double(wi));
  }
  std::vector<CategoryMoments>& cells = out->cells;
  cells.assign(size_t(out->values.size()), CategoryMoments{});
  const size_t n = y.size();
  long double total_n = 0, sum = 0;
  for (size_t i = 0; i < n; ++i) {
    total_n += w[i];
    sum += w[i] * (long double)y[i];
  }
  // Later passes work with deviations from this mean: 1000000.3 and 1000000.4 with equal weights
  // give a shift near 1000000.35 and deviations near -0.05 and 0.05, which keep their digits when
  // squared.
  out->shift = total_n > 0 ? double(sum / total_n) : 0;
  std::vector<long double> sums(cells.size(), 0);
  for (size_t i = 0; i < n; ++i) {
    CategoryMoments& c = cells[size_t(category[i])];
    c.n += w[i];
    sums[size_t(category[i])] += w[i] * (long double)(y[i] - out->shift);
  }
  long double weighted_offsets = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    // The offset is the category's mean less the shift. A response of 10 with weight 1 and one of
    // 20 with weight 3, in separate categories, give a shift of 17.5 and offsets of -7.5 and 2.5.
    cells[k].offset = sums[k] / cells[k].n;
    weighted_offsets += cells[k].n * cells[k].offset;
  }
  CategoryMoments& t = out->total;
  t.n = double(total_n);
  // Zero in exact arithmetic, as in -7.5 + 3 * 2.5 = 0; it recovers what was lost when the mean
  // was rounded to a double.
  t.offset = total_n > 0 ? weighted_offsets / total_n : 0;
  // Sums of squares, with the correction for the rounding of the means.
  std::vector<long double> residue(cells.size(), 0);
  long double total_residue = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t k = size_t(category[i]);
    const long double d = (long double)(y[i] - out->shift);
    const long double e = d - cells[k].offset, f = d - t.offset;
    cells[k].ss += w[i] * e * e;
    residue[k] += w[i] * e;
    t.ss += w[i] * f * f;
    total_residue += w[i] * f;
  }
  for (size_t k = 0; k < cells.size(); ++k) {
    // The residue would be 0 about an exact mean. Responses 1 and 3 about a mean 0.1 too high give
    // 1.21 + 0.81 = 2.02 with a residue of -0.2; taking off 0.04 / 2 leaves the true 2.
    cells[k].ss -= residue[k] * residue[k] / cells[k].n;
    // Rounding in the correction can push a sum that should be 0 slightly below it.
    if (cells[k].ss < 0) cells[k].ss = 0;
    // The shift is added back last, once the small numbers have done their work in the sums of
    // squares.
    cells[k].mean = double(out->shift + cells[k].offset);
  }
  if (total_n > 0) t.ss -= total_residue * total_residue / total_n;
  if (t.ss < 0) t.ss = 0;
  t.mean = double(out->shift + t.offset);
  return 0;
}

int print_category_summary(Interp& in, int v, int sv, bool labels, const CategorySummary& s) {
  Console& c = in.console;
  const ValueShow show = value_show(in, v, labels);
  // The 36 dashes cover three columns of 11, each after a blank, as `line` prints them.
  const std::string rule = std::string(12, '-') + "+" + std::string(36, '-') + "\n";
  if (in.by_state != 0 && c.print_at(kLevelHeading, "\n")) return 1;
  if (print_label_heading(c, label_or_name(in, v), 12, "  Summary of " + label_or_name(in, sv))) return 1;
  if (c.print_at(kLevelHeading, "        Mean   Std. Dev.       Freq.\n")) return 1;
  if (c.print_at(kLevelHeading, rule)) return 1;
  auto line = [&](const CategoryMoments& m) {
    std::string mean, sd;
    format_number("%11.0g", m.mean, mean);
    format_number("%11.0g", m.sd(), sd);
    char buf[64];
    std::snprintf(buf, sizeof buf, " %s %s %11.0f\n", mean.c_str(), sd.c_str(), m.n);
    return c.print_at(kLevelResult, buf);
  };
  // Rows come in ascending order of the values, but k is the first-met index, which is what
  // s.cells is indexed by.
  for (int k : s.values.ascending()) {
    if (c.print_at(kLevelHeading, "  " + value_text(in, show, s.values.value(k)) + " |")) return 1;
    if (line(s.cells[size_t(k)])) return 1;
  }
  if (c.print_at(kLevelHeading, rule)) return 1;
  if (c.print_at(kLevelHeading, "      Total |")) return 1;
  return line(s.total) ? 1 : 0;
}

int cmd_tabulate(Interp& in, int arg) {
  // Done before the parse, so a syntax error leaves missing results too.
  reset_results(in);
  // These declarations tell standard_parse which parts of the syntax are allowed, so they have to
  // be set before it runs.
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kOptional;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  // Has to come before the options are read, since word_option recognises a typed option by a new
  // consumed mark.
  if (in.by_state != 0) reset_options(in);
  if (arg == 1) return run_oneway(in);
  const std::vector<int>& vars = in.parse.varlist;
  if (!in.parse.varlist_given || vars.empty()) return report_error(in, kErrTooFewVariables);
  if (vars.size() > 2) return report_error(in, kErrTooManyVariables);
  // The counting below reads numbers, so a string variable is refused here for both kinds of
  // table.
  for (int v : vars)
    if (in.data.is_string(v)) return report_error(in, kErrStringVariable);
  return vars.size() == 1 ? one_way(in, vars[0]) : two_way(in, vars[0], vars[1]);
}

}  // namespace korex
