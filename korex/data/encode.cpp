// encode and decode: a string variable turned into a numeric one with a
// value-label set, and back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/data/value_labels.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

constexpr int kErrNotLabeled = 182;
constexpr int kErrDuplicated = 183;
constexpr int kMaxEncodedEntries = 499;  // a set this full takes no new string
constexpr int kMaxLabelValue = 32767;

// A label as a number whose order is the byte-wise order of the texts:
// the 8 NUL-padded bytes, most significant first. 0 is the empty text.
uint64_t label_key(const char* text) {
  uint64_t key = 0;
  size_t n = strnlen(text, kMaxLabelText);
  for (size_t k = 0; k < kMaxLabelText; ++k) key = key << 8 | (k < n ? uint8_t(text[k]) : 0);
  return key;
}

struct Coded {
  uint64_t key;
  int value;
  ValueLabel entry;
};

// Reads the line (ordinary data, options) and its one variable, which
// must be a string (encode) or a number (decode). Returns 0 or the
// reported return code.
int parse_source(Interp& in, bool string_wanted, int* v) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.parse.varlist.size() != 1) return report_error(in, kErrTooManyVariables);
  *v = in.parse.varlist[0];
  if (in.data.is_string(*v) != string_wanted)
    return report_error(in, string_wanted ? kErrNumericVariable : kErrStringVariable);
  return 0;
}

// The source's variable label goes to the new variable; the data changed.
int finish_new_variable(Interp& in, int source, int created) {
  char label[32];
  get_variable_label(in, source, label);
  int rc = put_variable_label(in, in.data.var(created).name, label);
  in.data.changed = true;
  return rc;
}

int fail_removing(Interp& in, int before, int rc) {
  in.data.truncate_variables(before);
  return rc;
}

}  // namespace

// encode varname [if] [in], generate(newvar) [label(lblname)]
int cmd_encode(Interp& in, int /*arg*/) {
  int source = 0;
  int rc = parse_source(in, true, &source);
  if (rc != 0) return rc;
  DataSet& data = in.data;
  const std::string target = string_option(in, "generate", 1, kMaxLabelText + 1, 1);
  std::string set_name = string_option(in, "label", 1, kMaxLabelText + 1, 1);
  if ((rc = check_options(in)) != 0) return rc;
  if (target.empty()) return report_error(in, kErrSyntax);
  const int before = data.K;
  if ((rc = create_variable(in, target, kTypeInt)) != 0) return rc;
  const int created = data.K;
  if (set_name.empty()) set_name = target;

  // The set in label order; the texts are the labels (8 characters), and a
  // string is matched by the label it would get, so strings longer than a
  // label that agree in their first 8 characters share one code.
  std::vector<ValueLabel> old_entries;
  const bool existed = load_value_labels(in, set_name, old_entries);
  std::vector<Coded> coded;
  // New strings are numbered after the set's largest value, even when that
  // is negative; an empty set starts at 1.
  int largest = old_entries.empty() ? 0 : -32768;
  for (const ValueLabel& e : old_entries) {
    coded.push_back({label_key(e.text), e.value, e});
    largest = std::max(largest, int(e.value));
  }
  std::sort(coded.begin(), coded.end(), [](const Coded& a, const Coded& b) { return a.key < b.key; });
  for (size_t k = 1; k < coded.size(); ++k) {
    if (coded[k].key != coded[k - 1].key) continue;
    LevelGuard g(in.console, kLevelError);
    in.console.print(std::string(coded[k].entry.label()) + " duplicated\n");
    return fail_removing(in, before, kErrDuplicated);
  }
  auto find = [&](uint64_t key) {
    return std::lower_bound(coded.begin(), coded.end(), key, [](const Coded& c, uint64_t k) { return c.key < k; });
  };

  const ParseResults& r = in.parse;
  std::vector<uint64_t> keys(size_t(data.N) + 1, 0);  // 0: missing (outside, false or empty)
  begin_evaluation(in.if_expr);
  char text[kMaxStringWidth + 1];
  uint64_t previous = 0;
  for (int i = r.first; i <= r.last; ++i) {
    if (in.interrupted()) return fail_removing(in, before, report_error(in, kErrBreak));
    if (r.if_given && !eval_condition(in, i)) continue;
    data.get_string(source, i, text);
    const uint64_t key = label_key(text);
    keys[size_t(i)] = key;
    if (key == 0 || key == previous) continue;
    previous = key;
    auto at = find(key);
    if (at != coded.end() && at->key == key) continue;
    if (int(coded.size()) >= kMaxEncodedEntries || largest >= kMaxLabelValue)
      return fail_removing(in, before, report_error(in, kErrTooManyValues));
    Coded c{key, ++largest, ValueLabel{}};
    c.entry.set_label(text);
    coded.insert(at, c);
  }
  // A new set numbers its codes in the order of the labels.
  if (!existed)
    for (size_t k = 0; k < coded.size(); ++k) coded[k].value = int(k) + 1;

  for (int i = 1; i <= data.N; ++i) {
    double x = kMissing;
    if (keys[size_t(i)] != 0) x = find(keys[size_t(i)])->value;
    data.put_number(created, i, x);
  }
  std::vector<ValueLabel> entries;
  for (Coded& c : coded) {
    c.entry.value = int16_t(c.value);
    entries.push_back(c.entry);
  }
  if ((rc = store_value_labels(in, set_name, entries)) != 0) return fail_removing(in, before, rc);
  std::snprintf(data.var(created).value_label, 9, "%s", set_name.c_str());
  return finish_new_variable(in, source, created);
}

// decode varname [if] [in], generate(newvar)
int cmd_decode(Interp& in, int /*arg*/) {
  int source = 0;
  int rc = parse_source(in, false, &source);
  if (rc != 0) return rc;
  DataSet& data = in.data;
  const std::string set_name = data.var(source).value_label;
  if (set_name.empty()) {
    LevelGuard g(in.console, kLevelError);
    in.console.print(std::string(data.var(source).name) + " not labeled\n");
    return kErrNotLabeled;
  }
  std::vector<ValueLabel> entries;
  if (!load_value_labels(in, set_name, entries)) return report_name_error(in, kNameNotFound, set_name);
  const std::string target = string_option(in, "generate", 1, kMaxLabelText + 1, 1);
  if ((rc = check_options(in)) != 0) return rc;
  if (target.empty()) return report_error(in, kErrSyntax);

  int width = 0;
  for (const ValueLabel& e : entries) width = std::max(width, int(e.label().size()));
  width = width == 0 ? 2 : width + (width & 1);
  const int before = data.K;
  if ((rc = create_variable(in, target, string_type(width))) != 0) return rc;
  const int created = data.K;

  // Entry of each 16-bit value (the first of a value listed twice).
  std::vector<int16_t> entry_of(65536, -1);
  for (size_t k = entries.size(); k-- > 0;) entry_of[size_t(entries[k].value + 32768)] = int16_t(k);
  const ParseResults& r = in.parse;
  begin_evaluation(in.if_expr);
  for (int i = 1; i <= data.N; ++i) {
    if (in.interrupted()) return fail_removing(in, before, report_error(in, kErrBreak));
    std::string_view label;
    if (i >= r.first && i <= r.last && (!r.if_given || eval_condition(in, i))) {
      double x = data.get_number(source, i);
      if (x < kMissing && x > -32769 && x < 32768) {
        int n = entry_of[size_t(int(x) + 32768)];
        if (n >= 0) label = entries[size_t(n)].label();
      }
    }
    data.put_string(created, i, label);
  }
  return finish_new_variable(in, source, created);
}

}  // namespace korex
