/*
 * Converts between raw text and stored values in both directions. On the way in, the reader hands
 * out bytes or tab-expanded lines, and store_text_value puts strings straight into the data while
 * numbers go through number syntax and value labels, in an order that depends on quoting. On the
 * way out, raw_column gathers what is needed of a variable once, and append_raw_value uses that
 * for each cell. A RawColumn is a snapshot, so it must be rebuilt if the variable's format or
 * label set changes.
 */
#include "korex/data/raw_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korex/data/value_labels.h"
#include "korex/interp/interp.h"
#include "korex/interp/tokenizer.h"

namespace korex {

namespace {

constexpr int kAutomaticLabelLimit = 498;  // sets holding more get no new labels

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Matches on the first 8 characters only, so longer texts that agree in those share one label.
// Without a match it may add the text as a new label, and *out then gets the new value.
bool label_value(Interp& in, int v, std::string_view text, const ValueRule& rule, double* out) {
  if (!rule.labels) return false;
  const char* set = in.data.var(v).value_label;
  if (set[0] == 0) return false;
  std::string_view set_name(set, strnlen(set, 8));
  std::string_view key = text.substr(0, 8);
  if (find_labelled_value(in, set_name, key, out)) return true;
  if (!rule.automatic || key.empty()) return false;
  std::vector<ValueLabel> entries;
  load_value_labels(in, set_name, entries);
  if (entries.size() > size_t(kAutomaticLabelLimit)) return false;
  // A set whose last value is 7 gives 8. The value 0 is passed over, so a set ending at -1 gives
  // 1.
  int value = entries.empty() ? 1 : entries.back().value + 1;
  if (value == 0) value = 1;
  // When the value would pass 32767 or the label cannot be stored, the text counts as unmatched
  // and the caller reports it as unreadable.
  if (value > 32767 || put_value_label(in, set_name, value, key) != 0) return false;
  *out = value;
  return true;
}

}  // namespace

bool read_number_text(std::string_view text, double* out) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() == 1 && text[0] == '.') {
    *out = kMissing;
    return true;
  }
  if (text.empty() || text.size() > kMaxNumberText) return false;
  // Most raw numbers are a few digits with a point: an integer of at most 15
  // digits divided by a power of ten is exact and correctly rounded, the
  // same double the full conversion gives.
  {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    bool negative = text[0] == '-';
    if (negative || text[0] == '+') ++i;
    uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (is_digit(c)) {
        m = m * 10 + uint64_t(c - '0');
        ++digits;
        if (fraction >= 0) ++fraction;
      } else if (c == '.' && fraction < 0) {
        fraction = 0;
      } else {
        break;
      }
    }
    // "-12.50" gives m = 1250 and fraction = 2, hence 1250 / 100 = 12.5, then the sign. Leading
    // zeros count as digits too. An exponent stops the scan early and leaves the text to the
    // general conversion, as do more than 15 digits, where m may have wrapped but is no longer
    // used.
    if (i == text.size() && digits > 0 && digits <= 15) {
      double x = double(m);
      if (fraction > 0) x /= kPowers[fraction];
      *out = negative ? -x : x;
      return true;
    }
  }
  char buf[kMaxNumberText + 1];
  const size_t n = number_for_conversion(text, buf, sizeof buf);
  if (n == 0) return false;
  double x = 0;
  const char* start = buf[0] == '+' ? buf + 1 : buf;  // from_chars takes no "+"
  auto r = std::from_chars(start, buf + n, x, std::chars_format::general);
  // from_chars leaves x unchanged when the result is out of range, so strtod converts again to
  // tell overflow from underflow.
  if (r.ec == std::errc::result_out_of_range) {
    // Past the doubles: too large is no number that can be stored (missing),
    // too small is 0.
    x = std::strtod(buf, nullptr);
    if (std::isinf(x)) x = kMissing;
  } else if (r.ec != std::errc() || r.ptr != buf + n) {
    return false;
  }
  *out = x;
  return true;
}

bool read_numeric_value(Interp& in, int v, std::string_view text, bool quoted, const ValueRule& rule, double* out) {
  if (quoted) {
    // Adding labels is switched off for this first lookup; otherwise a quoted "5" without a match
    // would become a new label before it was tried as a number.
    if (label_value(in, v, text, ValueRule{rule.labels, false}, out)) return true;
    if (read_number_text(text, out)) return true;
  } else if (read_number_text(text, out)) {
    return true;
  }
  if (label_value(in, v, text, rule, out)) return true;
  char buf[128];
  std::snprintf(buf, sizeof buf, "'%.*s' cannot be read as a number\n", int(std::min<size_t>(text.size(), 100)),
                text.data());
  in.console.print_at(kLevelNote, buf);
  return false;
}

bool store_text_value(Interp& in, int v, int i, std::string_view text, bool quoted, const ValueRule& rule) {
  DataSet& data = in.data;
  if (data.is_string(v)) {
    data.put_string(v, i, text);
    return true;
  }
  double x = kMissing;
  // An empty text skips the rules altogether, so it becomes missing without a message and counts
  // as success.
  bool ok = text.empty() || read_numeric_value(in, v, text, quoted, rule, &x);
  data.put_number(v, i, ok ? x : kMissing);
  return ok;
}

// --- reading ---------------------------------------------------------------------

bool RawTextReader::fill() {
  // Once ended_ is set, here or by a Ctrl-Z in peek, the source is not read again and every later
  // peek gives -1.
  if (ended_) return false;
  pos_ = 0;
  len_ = src_.read(buffer_, sizeof buffer_);
  if (len_ == 0) ended_ = true;
  return len_ > 0;
}

bool RawTextReader::read_line(std::string& line, size_t limit, bool* too_long) {
  line.clear();
  *too_long = false;
  // Peeking first tells the end of the data from an empty line. A last line without a line end is
  // still returned.
  int c = peek();
  if (c < 0) return false;
  for (;;) {
    c = get();
    if (c < 0 || c == '\n') return true;
    if (c == '\t') {
      size_t to = (line.size() / 8 + 1) * 8;
      // From column 3 a tab goes to 8, from 8 to 16. The cap at limit + 1 is just enough to trip
      // the length test below: with limit 10 and 9 characters, the line grows to 11 and is cut to
      // 10.
      if (to > limit) to = limit + 1;
      line.append(to - line.size(), ' ');
    } else {
      line.push_back(char(c));
    }
    if (line.size() > limit) {
      line.resize(limit);
      *too_long = true;
      return true;
    }
  }
}

// --- writing ---------------------------------------------------------------------

RawColumn raw_column(const Interp& in, int v, bool labels) {
  const DataSet& data = in.data;
  RawColumn c;
  c.v = v;
  c.is_string = data.is_string(v);
  if (!parse_display_format(data.var(v).format, &c.format)) c.format = DisplayFormat{};
  c.width = c.format.width;
  c.labelled = labels && !c.is_string &&
               value_label_set_exists(in, std::string_view(data.var(v).value_label, strnlen(data.var(v).value_label, 8)));
  return c;
}

namespace {

void append_quoted(std::string_view text, int width, bool comma, std::string& out) {
  char quote = text.find('"') != std::string_view::npos && text.find('\'') == std::string_view::npos ? '\'' : '"';
  // The quotes are not counted in width: "abc" in width 8 takes 5 blanks and 10 columns in all.
  // The comparison is signed because a label in a format of width 1 arrives here with width -1,
  // which must mean no padding.
  if (!comma && int(text.size()) < width) out.append(size_t(width) - text.size(), ' ');
  out += quote;
  out += text;
  out += quote;
}

}  // namespace

void append_raw_value(const Interp& in, const RawColumn& c, int i, bool comma, std::string& out) {
  const DataSet& data = in.data;
  if (c.is_string) {
    char s[96];
    data.get_string(c.v, i, s);
    append_quoted(s, c.width, comma, out);
    return;
  }
  double x = data.get_number(c.v, i);
  // Nothing is appended, but the caller still writes its separator, so the field stays in place.
  if (comma && x == kMissing) return;
  char label[9];
  if (c.labelled && find_value_label(in, data.var(c.v).value_label, x, label)) {
    // The quoted label fills the width: the text itself takes two less.
    append_quoted(label, c.width - 2, comma, out);
    return;
  }
  char buf[160];
  size_t n = format_number(c.format, x, buf, sizeof buf);
  std::string_view text;
  std::string wide;
  // n is the full length even when buf was too short, and the NUL needs a byte, so n equal to the
  // size already means a cut text. Such a number is formatted again into wide, which has to
  // outlive the view.
  if (n < sizeof buf) {
    text = std::string_view(buf, n);
  } else {
    format_number(c.format, x, wide);
    text = wide;
  }
  if (comma) text = trim_blanks(text);
  out += text;
}

}  // namespace korex
