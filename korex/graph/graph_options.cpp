// The options shared by the graph styles.
#include <cstring>
#include <string>

#include "korex/data/datafile.h"
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

struct TitleOption {
  const char* name;
  int minimum;
  TitleSlot slot;
};
// Order matters: title is b1title's other name and is read after it.
constexpr TitleOption kTitleOptions[] = {
    {"t1title", 2, kT1}, {"t2title", 2, kT2}, {"l1title", 2, kL1}, {"l2title", 2, kL2},
    {"b1title", 2, kB1}, {"b2title", 2, kB2}, {"r1title", 2, kR1}, {"r2title", 2, kR2},
    {"title", 2, kB1},
};

// Axis letters by side: top, left, bottom, right.
constexpr char kAxisLetters[4] = {'t', 'y', 'x', 'r'};

// Blanks outside the quotes are dropped and those inside kept. The closing quote may be absent,
// and a text of blanks gives an empty string.
std::string unquote(std::string s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  s = s.substr(a, b - a + 1);
  if (!s.empty() && s.front() == '"') {
    s.erase(0, 1);
    if (!s.empty() && s.back() == '"') s.pop_back();
  }
  return s;
}

// A list option given with numbers or bare. Returns 0 or 198 (invalid syntax).
int read_value_list(Interp& in, const std::string& name, int minimum, std::vector<double>& values, bool& nolist,
                    bool& given) {
  double buffer[kMaxAxisValues];
  int n = number_list_option(in, name, minimum, kMaxAxisValues, true, buffer);
  if (n > 0) {
    values.insert(values.end(), buffer, buffer + n);
    given = true;
  }
  // A list with numbers and the bare word can both be given; settle_axis then appends nice values
  // to the listed ones.
  if (find_option(in, name, minimum, false) != 0) {
    nolist = true;
    given = true;
  }
  return 0;
}

int read_axis_options(Interp& in, int side, AxisRequest& a) {
  char letter = kAxisLetters[side];
  std::string scale = std::string(1, letter) + "scale";
  double v[2];
  int n = number_list_option(in, scale, 2, 2, true, v);
  if (n > 0) {
    a.scale_count = n;
    a.scale[0] = v[0];
    // With one number the second slot is a filler that extend_all does not read, because it goes
    // by scale_count.
    a.scale[1] = n > 1 ? v[1] : 0;
    a.given = true;
  }
  read_value_list(in, std::string(1, letter) + "tick", 2, a.ticks, a.tick_nolist, a.given);
  // Three letters are required for line, label and log because all three begin with l after the
  // axis letter; tick, scale and reverse need two.
  read_value_list(in, std::string(1, letter) + "line", 3, a.lines, a.line_nolist, a.given);
  read_value_list(in, std::string(1, letter) + "label", 3, a.labels, a.label_nolist, a.given);
  if (switch_option(in, std::string(1, letter) + "reverse", 2, 0) == 1) a.reverse = a.given = true;
  if (switch_option(in, std::string(1, letter) + "log", 3, 0) == 1) a.log = a.given = true;
  return 0;
}

// True for an empty string, so the callers test for that separately.
bool all_digits(const std::string& s, char lo, char hi) {
  for (char c : s)
    if (c < lo || c > hi) return false;
  return true;
}

}  // namespace

// Expects the cursor just past the opening parenthesis. Nested pairs are counted and parentheses
// inside quotes ignored, so "a) b" (c)) yields "a) b" (c). Without a closing parenthesis the text
// runs to the end of the line and the cursor stops there.
std::string raw_option_argument(Interp& in) {
  const std::string& line = in.tok.line;
  size_t start = in.tok.cursor, k = start;
  int depth = 0;
  bool quoted = false;
  for (; k < line.size(); ++k) {
    char c = line[k];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
  }
  std::string text = line.substr(start, k - start);
  in.tok.set_cursor(k < line.size() ? k + 1 : k);
  return text;
}

// On entry *value holds the default. It is replaced only after the range check, so a number out of
// range leaves it as it was.
int read_ranged_option(Interp& in, const char* name, int minimum, long lo, long hi, int* value) {
  long n = integer_option(in, name, minimum, *value);
  int rc = range_check(in, n, lo, hi, name);
  if (rc != 0) return rc;
  *value = int(n);
  return 0;
}

// Stops at the first error, leaving o partly filled, so a nonzero return means the options must
// not be used.
int read_common_options(Interp& in, GraphOptions& o, bool with_by) {
  for (const TitleOption& t : kTitleOptions) {
    if (find_option(in, t.name, t.minimum, true) == 0) continue;
    std::string text = unquote(raw_option_argument(in));
    if (text.size() > size_t(kTitleLength)) text.resize(kTitleLength);
    // When b1title and title are both given, the later title replaces the text in their common
    // slot.
    o.titles[t.slot] = text;
    o.title_given[t.slot] = true;
  }
  if (find_option(in, "symbol", 1, true) != 0) {
    // Kept as typed, quotes included; the pen and shading texts below are unquoted because their
    // characters are checked at once.
    o.symbols = raw_option_argument(in);
    o.symbols_given = true;
  }
  int rc;
  if ((rc = read_ranged_option(in, "psize", 2, 5, 800, &o.psize)) != 0) return rc;
  if ((rc = read_ranged_option(in, "trim", 2, 1, 32, &o.trim)) != 0) return rc;
  if (find_option(in, "pen", 2, true) != 0) {
    o.pens = unquote(raw_option_argument(in));
    if (o.pens.empty() || !all_digits(o.pens, '0', '9')) return report_error(in, kErrSyntax);
  }
  if (find_option(in, "shading", 2, true) != 0) {
    o.shading = unquote(raw_option_argument(in));
    if (o.shading.empty() || !all_digits(o.shading, '1', '4')) return report_error(in, kErrSyntax);
  }
  // Accepts a name, optionally followed by a comma and replace: saving(fig, replace) sets both
  // flags. The fields for the name are filled only after the closing parenthesis is found. Nothing
  // is opened here; that happens in GraphJob::start.
  if (find_option(in, "saving", 2, true) != 0) {
    std::string name = in.tok.next(Delimiters::kFileName);
    if (!name.empty() && name[0] == '"') name.erase(0, 1);
    if (name.empty() || name == "," || name == ")") return report_error(in, kErrFileSpec);
    std::string t = in.tok.next();
    if (t == ",") {
      t = in.tok.next();
      if (t != "replace") return report_error(in, kErrSyntax);
      o.replace = true;
      t = in.tok.next();
    }
    if (t != ")") return report_error(in, kErrSyntax);
    o.saving = true;
    o.saving_name = complete_file_name(in, name, "gph");
  }
  for (int side = 0; side < 4; ++side)
    if ((rc = read_axis_options(in, side, o.axes[side])) != 0) return rc;
  // The default -1 records that the option was not given, which draw_axis_lines tells apart from
  // off.
  o.axis_flag = switch_option(in, "axis", 1, -1);
  o.border_flag = switch_option(in, "border", 2, -1);
  o.junk = switch_option(in, "junk", 2, 1) != 0;
  // For a style without by() these words stay unread among the options.
  if (with_by) {
    if (find_option(in, "by", 2, true) != 0) {
      std::string name = in.tok.next();
      if (name.empty() || name == ")" || in.tok.next() != ")") return report_error(in, kErrSyntax);
      int v = lookup_variable(in, name);
      // A negative result carries the error code with its sign turned. A by_variable of 0 means no
      // by().
      if (v < 0) return -v;
      o.by_variable = v;
    }
    o.totals = switch_option(in, "totals", 2, 0) != 0;
    o.accumulate = switch_option(in, "accumulate", 2, 0) != 0;
    if ((rc = read_ranged_option(in, "bsize", 2, 5, 800, &o.bsize)) != 0) return rc;
  }
  // Must follow the reading of by(), which lowers the default from 8 to 5. An explicit gap()
  // replaces either.
  o.gap = o.by_variable != 0 ? 5 : 8;
  return read_ranged_option(in, "gap", 1, 1, 10, &o.gap);
}

// One digit serves one element, and elements beyond the digits use the cycle: k = 0 gives 2, k = 7
// gives 9, k = 8 gives 1 and k = 9 starts again at 2. The digits are not repeated.
int element_pen(const GraphOptions& o, int k) {
  if (size_t(k) < o.pens.size()) return o.pens[size_t(k)] - '0';
  return k % 9 + 2 > 9 ? 1 : k % 9 + 2;
}

// Levels count from 0, so the digits 1 to 4 become 0 to 3. The fallback is on that same scale and
// is returned as it is.
int element_shade(const GraphOptions& o, int k, int fallback) {
  if (size_t(k) < o.shading.size()) return o.shading[size_t(k)] - '1';
  return fallback;
}

// The final cut matters for the name: a label in the 32-byte buffer has at most 31 characters
// before its ending zero.
std::string variable_title(Interp& in, int v) {
  char label[32];
  get_variable_label(in, v, label);
  std::string t = label[0] != 0 ? label : in.data.var(v).name;
  if (t.size() > 32) t.resize(32);
  return t;
}

}  // namespace korex
