/*
 * Parses a command's tail as its SyntaxDeclaration allows: variable list, if, in, using, =exp and
 * options. standard_parse resets in.parse, and parse_body fills it while moving the shared cursor
 * in in.tok. Options are only located at that stage; a command later asks for each by name through
 * find_option or the typed readers built on it, which move the same cursor and mark the option
 * consumed. check_options belongs after those requests, since it reports whatever is still
 * unclaimed. Errors are printed where they are found and travel upward as nonzero codes.
 */
#include "korex/interp/syntax.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "korex/data/expression.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Words and signs that close a variable list. The list parsers put the ending token back, so that
// parse_body can read it again as a qualifier.
constexpr std::string_view kVarlistEnders[] = {"with", "using", "if", "in", "%", "=", ","};
constexpr int kMaxUsingName = 63;

bool ends_varlist(std::string_view t) {
  if (t.empty()) return true;
  for (auto w : kVarlistEnders)
    if (t == w) return true;
  return false;
}

// Hands back the code it was given, so a caller can print and return in one statement.
int print_error_line(Interp& in, const std::string& text, int rc) {
  LevelGuard g(in.console, kLevelError);
  in.console.print(text);
  return rc;
}

// A floor of 100 entries applies even when the data set has room for fewer variables; a list can
// hold more entries than there are variables, since names may repeat and _skip adds placeholders.
int list_capacity(const Interp& in) { return std::max(in.data.max_variables(), 100); }

int add_entry(Interp& in, int v) {
  if (int(in.parse.varlist.size()) >= list_capacity(in)) return print_error_line(in, "too many variables\n", 103);
  in.parse.varlist.push_back(v);
  return 0;
}

// Existing-variable mode. `t` is the first token of the list.
int parse_existing_list(Interp& in, std::string t) {
  ParseResults& r = in.parse;
  Tokenizer& tok = in.tok;
  r.varlist.clear();
  bool in_group = false;
  int groups = 0;
  int previous_last = 0;  // variable number of the previous element's last variable
  for (;; t = tok.next()) {
    if (ends_varlist(t)) {
      if (!t.empty()) tok.unread();
      break;
    }
    int rc = 0;
    if (t == "(") {
      if (in_group) return report_not_allowed(in, t);
      if (groups >= kMaxGroups) return report_error(in, kErrSyntax);
      in_group = true;
      // Groups are stored as half-open index ranges into varlist: "(a b) c" gives start 0 and end
      // 2. Nested groups are refused, so starts and ends pair up by position.
      r.group_starts.push_back(int(r.varlist.size()));
      continue;
    }
    if (t == ")") {
      if (!in_group) return report_not_allowed(in, t);
      in_group = false;
      ++groups;
      r.group_ends.push_back(int(r.varlist.size()));
      continue;
    }
    if (t == "_all") {
      for (int v = 1; v <= in.data.K; ++v)
        if ((rc = add_entry(in, v)) != 0) return rc;
      previous_last = in.data.K;
      continue;
    }
    if (t == "-") {
      // A dash needs an element before it; variable numbers begin at 1, so 0 means there has been
      // none yet.
      if (previous_last == 0) return report_error(in, kErrSyntax);
      std::string name = tok.next();
      int v = lookup_variable(in, name);
      if (v < 0) return -v;
      if (v <= previous_last) return print_error_line(in, "Variables out of order\n", 111);
      // The left end is already in the list, so filling starts one past it: if a is variable 2 and
      // d is variable 5, "a-d" adds 3, 4 and 5. The order is that of the data set, not of the
      // names.
      for (int u = previous_last + 1; u <= v; ++u)
        if ((rc = add_entry(in, u)) != 0) return rc;
      previous_last = v;
      continue;
    }
    if (t == "_skip" || parse_type(t) != 0) return report_not_allowed(in, t);
    // A name directly followed by "*" stands for every variable that begins with it.
    if (tok.cursor < tok.line.size() && tok.line[tok.cursor] == '*' && is_valid_name(t)) {
      // Steps over the star by hand so that the next token starts after it. Matches are added in
      // data set order, and a dash that follows continues from the last match.
      ++tok.cursor;
      int found = 0;
      for (int v = 1; v <= in.data.K; ++v) {
        std::string_view vn = in.data.var(v).name;
        if (vn.substr(0, t.size()) == t) {
          if ((rc = add_entry(in, v)) != 0) return rc;
          previous_last = v;
          ++found;
        }
      }
      // A prefix without a match is an error, and an empty data set gets its own message.
      if (found == 0) return in.data.K == 0 ? report_error(in, kErrNoVariables) : report_name_error(in, kNameNotFound, t);
      continue;
    }
    int v = lookup_variable(in, t);
    if (v < 0) return -v;
    if ((rc = add_entry(in, v)) != 0) return rc;
    previous_last = v;
  }
  if (in_group) return report_error(in, kErrSyntax);
  return 0;
}

// Splits a numbered range "first-second" into the leading part the two names
// share (equal characters, none of them a digit 1-9: "x09-x11" shares "x",
// "x01-x03" shares "x0") and the integers that follow it in each name.
bool split_numbered_range(std::string_view first, std::string_view second, std::string_view* stem, long* p,
                          long* q) {
  // Stopping at a digit 1-9 keeps whole numbers together. In "x1-x12" the shared text would
  // otherwise be "x1", leaving no digits for the first number; stopping early gives "x" with 1 and
  // 12.
  size_t i = 0;
  while (i < first.size() && i < second.size() && first[i] == second[i] && !(first[i] >= '1' && first[i] <= '9'))
    ++i;
  auto integer = [](std::string_view digits, long* out) {
    // At most six digits are taken, which keeps the value within long; an empty remainder means
    // the name does not end in a number.
    if (digits.empty() || digits.size() > 6) return false;
    *out = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      *out = *out * 10 + (c - '0');
    }
    return true;
  };
  *stem = first.substr(0, i);
  return integer(first.substr(i), p) && integer(second.substr(i), q);
}

// Reads an optional ":label" after a new variable. Any other token is put back and counts as
// success. The label is cut to 8 characters, and string variables cannot have one.
int read_value_label(Interp& in, int v) {
  Tokenizer& tok = in.tok;
  std::string t = tok.next();
  if (t != ":") {
    if (!t.empty()) tok.unread();
    return 0;
  }
  std::string label = tok.next();
  if (label.empty()) return report_error(in, kErrSyntax);
  if (in.data.is_string(v)) return report_error(in, kErrLabelStrings);
  label.resize(std::min<size_t>(label.size(), 8));
  std::snprintf(in.data.var(v).value_label, 9, "%s", label.c_str());
  return 0;
}

// New-variable mode.
int parse_new_list(Interp& in, std::string t) {
  ParseResults& r = in.parse;
  Tokenizer& tok = in.tok;
  r.varlist.clear();
  uint8_t group_type = 0;  // type of a "type(...)" group, 0 outside one
  uint8_t next_type = 0;
  for (;; t = tok.next()) {
    if (ends_varlist(t)) {
      if (!t.empty()) tok.unread();
      break;
    }
    int rc = 0;
    // A type followed by "(" covers the names up to ")"; otherwise it covers just the next name.
    // In "byte a b", a is byte and b gets the default type, while "byte(a b)" makes both byte.
    if (uint8_t code = parse_type(t)) {
      if (group_type) return report_not_allowed(in, t);
      std::string after = tok.next();
      if (after == "(") group_type = code;
      else {
        if (!after.empty()) tok.unread();
        next_type = code;
      }
      continue;
    }
    if (t == ")") {
      if (!group_type) return report_not_allowed(in, t);
      group_type = 0;
      continue;
    }
    if (t == "_all") return report_not_allowed(in, t);
    if (t == "_skip") {
      if (!in.decl.skip_allowed) return report_not_allowed(in, t);
      long n = 1;
      if (tok.cursor < tok.line.size() && tok.line[tok.cursor] == '(') {
        tok.next();
        std::string num = tok.next(Delimiters::kNumeric);
        if (!parse_integer(num, &n) || n < 1 || tok.next() != ")") return report_error(in, kErrSyntax);
      }
      for (long k = 0; k < n; ++k)
        if ((rc = add_entry(in, -1)) != 0) return rc;
      r.value_label_names.resize(r.varlist.size());
      continue;
    }
    if (t == "-") {
      // A range has to follow a variable created by this list; a placeholder of -1 cannot start
      // one.
      if (r.varlist.empty() || r.varlist.back() < 1) return report_error(in, kErrSyntax);
      std::string second = tok.next();
      std::string_view first_name = in.data.var(r.varlist.back()).name;
      std::string_view stem1;
      long p = 0, q = 0;
      if (!split_numbered_range(first_name, second, &stem1, &p, &q) || p >= q) return report_error(in, kErrSyntax);
      uint8_t type = in.data.type(r.varlist.back());
      int range_start = int(r.varlist.size());
      // The first name exists already, so creation starts at p + 1: "x1-x3" adds x2 and x3, with
      // the type of x1.
      for (long k = p + 1; k <= q; ++k) {
        std::string name = std::string(stem1) + std::to_string(k);
        if ((rc = create_variable(in, name, type)) != 0) return rc;
        if ((rc = add_entry(in, in.data.K)) != 0) return rc;
      }
      // A ":label" after the range applies to the whole range.
      size_t before = in.tok.cursor;
      std::string colon = tok.next();
      if (colon == ":") {
        tok.set_cursor(before);
        // Begins one entry before range_start to include the variable that opened the range. The
        // cursor returns to the colon for each variable, so the same label text is read again each
        // time and ends up consumed once.
        for (size_t k = size_t(range_start) - 1; k < r.varlist.size(); ++k) {
          tok.set_cursor(before);
          if ((rc = read_value_label(in, r.varlist[k])) != 0) return rc;
        }
      } else if (!colon.empty()) {
        tok.unread();
      }
      r.value_label_names.resize(r.varlist.size());
      continue;
    }
    // The group type wins over a single preceding type, and that wins over the default set by the
    // user. next_type is cleared right after, so it serves one name.
    uint8_t type = group_type ? group_type : next_type ? next_type : in.settings.default_type;
    next_type = 0;
    if ((rc = create_variable(in, t, type)) != 0) return rc;
    if ((rc = add_entry(in, in.data.K)) != 0) return rc;
    if ((rc = read_value_label(in, in.data.K)) != 0) return rc;
    r.value_label_names.resize(r.varlist.size());
    r.value_label_names.back() = in.data.var(in.data.K).value_label;
  }
  if (group_type) return report_error(in, kErrSyntax);
  return 0;
}

// A number of an in range: f, l, an integer; negative counts from the end.
int read_observation_number(Interp& in, const std::string& t, bool extended, int last_obs, int* out) {
  if (t.empty() || ends_varlist(t)) return print_error_line(in, "range invalid\n", 198);
  long n = 0;
  if (t == "f") n = 1;
  else if (t == "l") n = last_obs;
  else if (parse_integer(t, &n)) {
    // Counting from the end: with 100 observations -1 becomes 100 and -5 becomes 96. In extended
    // mode a negative number stays negative and is refused below.
    if (n < 0 && !extended) n = last_obs + n + 1;
  } else {
    // Text that is no number becomes 0 and so shares the message for numbers below 1.
    n = 0;
  }
  if (n <= 0) return print_error_line(in, "'" + t + "' invalid obs no\n", 198);
  *out = int(std::min<long>(n, 2147483647L));
  return 0;
}

int parse_in_range(Interp& in) {
  const SyntaxDeclaration& d = in.decl;
  ParseResults& r = in.parse;
  Tokenizer& tok = in.tok;
  if (d.in == SyntaxDeclaration::InRule::kNo) return report_not_allowed(in, "in range");
  if (in.by_state != 0) return print_error_line(in, "'in' may not be combined with 'by'\n", 190);
  if (r.in_given) return report_error(in, kErrSyntax);
  bool extended = d.in == SyntaxDeclaration::InRule::kExtended;
  // Extended ranges are not tied to the data: "l" means 31000 there, and the upper limit is the
  // same number.
  int last_obs = extended ? 31000 : in.data.N;
  int first = 0, last = 0, rc = 0;
  if ((rc = read_observation_number(in, tok.next(Delimiters::kNumeric), extended, last_obs, &first)) != 0) return rc;
  std::string t = tok.next();
  if (t == "/") {
    if ((rc = read_observation_number(in, tok.next(Delimiters::kNumeric), extended, last_obs, &last)) != 0) return rc;
  } else {
    if (!t.empty()) tok.unread();
    // A single number selects one observation, so "in 5" is the same as "in 5/5".
    last = first;
  }
  // Extended ranges may pass the data, but no further than the default last number.
  if (first > last || first < 1 || last > (extended ? last_obs : in.data.N))
    return print_error_line(in, "Obs. nos. out of range\n", 198);
  r.in_given = true;
  r.first = first;
  r.last = last;
  return 0;
}

int parse_expression(Interp& in, CompiledExpression& expr, std::string& text) {
  Tokenizer& tok = in.tok;
  size_t start = tok.cursor;
  // The extent is found before compiling, so the compiler gets just the part up to the next
  // qualifier. The cursor moves to that end only after success, and the trimmed source text is
  // kept beside the compiled form.
  size_t end = expression_extent(tok.line, start, ExpressionEnd::kQualifier);
  int rc = compile_expression(in, expr, tok.line, start, end);
  if (rc != 0) return rc;
  text.assign(tok.line, start, end - start);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  tok.set_cursor(end);
  return 0;
}

// Records where each option word starts and skips its argument unread, since its meaning depends
// on the command that asks for it. Another comma goes back to parse_body, which calls this again,
// so options may come in several comma-separated runs.
int collect_options(Interp& in) {
  ParseResults& r = in.parse;
  Tokenizer& tok = in.tok;
  if (!in.decl.options) return report_not_allowed(in, "options");
  for (;;) {
    std::string t = tok.next();
    if (t.empty()) break;
    if (t == ",") {
      tok.unread();
      break;
    }
    if (int(r.options.size()) >= kMaxOptions) return print_error_line(in, "too many options\n", 1001);
    r.options.push_back({tok.token_start, false});
    std::string after = tok.next();
    if (after == "(") {
      // Depth counting lets an argument contain parentheses: in "title(a (b) c)" the inner ")"
      // lowers the depth from 2 to 1 and the scan goes on. A line that ends first is an error.
      int depth = 1;
      while (depth > 0) {
        std::string u = tok.next();
        if (u.empty()) return report_required(in, ")");
        if (u == "(") ++depth;
        else if (u == ")") --depth;
      }
    } else if (!after.empty()) {
      tok.unread();
    }
  }
  return 0;
}

int parse_body(Interp& in) {
  const SyntaxDeclaration& d = in.decl;
  ParseResults& r = in.parse;
  Tokenizer& tok = in.tok;
  DataSet& data = in.data;

  if (d.data_kind == SyntaxDeclaration::DataKindRule::kDataOnly && data.is_xp()) return report_error(in, kErrNotOnXp);
  if (d.data_kind == SyntaxDeclaration::DataKindRule::kXpOnly && !data.is_xp()) return report_error(in, kErrNeedsXp);
  bool if_allowed = d.if_rule == SyntaxDeclaration::IfRule::kOptionalAlsoXp ||
                    (d.if_rule == SyntaxDeclaration::IfRule::kOptional && !data.is_xp());
  bool by_allowed = d.by_allowed && !data.is_xp();

  // Under by the range is the current group's; otherwise it is the whole data set, or 1 to 31000
  // for extended ranges. An in qualifier overwrites it later.
  if (in.by_state != 0) {
    if (!by_allowed) return report_error(in, kErrNotWithBy);
    r.first = in.by_first;
    r.last = in.by_last;
  } else {
    r.first = 1;
    r.last = d.in == SyntaxDeclaration::InRule::kExtended ? 31000 : data.N;
  }

  // Variable list.
  if (!d.new_variables)
    for (int v = 1; v <= data.K; ++v) r.varlist.push_back(v);
  std::string t = tok.next();
  int rc = 0;
  if (!ends_varlist(t)) {
    if (d.varlist == Allow::kNo) return report_not_allowed(in, "varlist");
    rc = d.new_variables ? parse_new_list(in, t) : parse_existing_list(in, t);
    if (rc != 0) return rc;
    r.varlist_given = true;
  } else if (!t.empty()) {
    tok.unread();
  }
  if (d.varlist == Allow::kRequired && !r.varlist_given) return report_required(in, "varlist");

  // Qualifiers may come in any order. A second if, in or =exp is a syntax error, while a later
  // using replaces the earlier name.
  for (;;) {
    t = tok.next();
    if (t.empty()) break;
    if (t == "if") {
      if (!if_allowed) return report_not_allowed(in, "if");
      if (r.if_given) return report_error(in, kErrSyntax);
      if ((rc = parse_expression(in, in.if_expr, r.if_text)) != 0) return rc;
      if (in.if_expr.type != ResultType::kNumeric) return report_error(in, kErrTypeMismatch);
      r.if_given = true;
    } else if (t == "in") {
      if ((rc = parse_in_range(in)) != 0) return rc;
    } else if (t == "using") {
      if (d.using_rule == SyntaxDeclaration::UsingRule::kNo) return report_not_allowed(in, "using");
      std::string name = tok.next(Delimiters::kFileName);
      if (name.empty() || name == ",") {
        // The comma goes back so that options after an empty using are still read, as in "using ,
        // replace", where the name may default to "*.*".
        if (name == ",") tok.unread();
        if (d.using_rule != SyntaxDeclaration::UsingRule::kOptionalDefaultAll) return report_error(in, kErrFileSpec);
        name = "*.*";
      }
      if (!name.empty() && name[0] == '"') name.erase(0, 1);
      if (name.size() > size_t(kMaxUsingName)) name.resize(kMaxUsingName);
      r.using_name = name;
    } else if (t == "=") {
      if (d.exp == Allow::kNo) return report_not_allowed(in, "=exp");
      if (r.exp_given) return report_error(in, kErrSyntax);
      if ((rc = parse_expression(in, in.exp_expr, r.exp_text)) != 0) return rc;
      bool is_string = in.exp_expr.type == ResultType::kString;
      if ((d.exp_type == SyntaxDeclaration::ExpType::kNumeric && is_string) ||
          (d.exp_type == SyntaxDeclaration::ExpType::kString && !is_string))
        return report_error(in, kErrTypeMismatch);
      r.exp_given = true;
    } else if (t == ",") {
      if ((rc = collect_options(in)) != 0) return rc;
    } else {
      tok.unread();
      break;
    }
  }

  if (d.in == SyntaxDeclaration::InRule::kRequired && !r.in_given) return report_required(in, "in range");
  if (d.varlist_or_range && !r.varlist_given && !r.in_given && !r.if_given)
    return report_required(in, "varlist or in range");
  if (d.using_rule == SyntaxDeclaration::UsingRule::kRequired && r.using_name.empty()) return report_required(in, "using");
  if (d.exp == Allow::kRequired && !r.exp_given) return report_required(in, "=exp");
  // Commands that read their own trailing text set trailing_text_left and find the cursor at the
  // first token not parsed here; for others such a token is an error.
  if (!d.trailing_text_left) {
    t = tok.next();
    if (!t.empty()) return print_error_line(in, "'" + t + "' invalid\n", 198);
  }
  return 0;
}

}  // namespace

void declare_options_only(SyntaxDeclaration& d) {
  d.varlist = Allow::kNo;
  d.in = SyntaxDeclaration::InRule::kNo;
  d.if_rule = SyntaxDeclaration::IfRule::kNo;
  d.options = true;
}

int standard_parse(Interp& in) {
  ParseResults& r = in.parse;
  // In by state 2 the results of an earlier parse stay in force and only the observation range
  // moves to the current group, so nothing is parsed again.
  if (in.by_state == 2) {
    r.first = in.by_first;
    r.last = in.by_last;
    return 0;
  }
  r.varlist.clear();
  r.group_starts.clear();
  r.group_ends.clear();
  r.value_label_names.clear();
  r.varlist_given = r.if_given = r.exp_given = r.in_given = false;
  r.using_name.clear();
  r.options.clear();
  r.if_text.clear();
  r.exp_text.clear();
  // Parsing a new-variable list creates variables as it goes. Their count beforehand is kept so
  // that a later error, even in an option, removes those already added.
  r.rollback_variables = in.data.K;
  in.if_expr = CompiledExpression{};
  in.exp_expr = CompiledExpression{};
  int rc = parse_body(in);
  if (rc != 0 && in.data.K > r.rollback_variables) in.data.truncate_variables(r.rollback_variables);
  return rc;
}

// Returns the option's position counted from 1, or 0 if there is none. On success the cursor
// stands after the word, or just inside the "(" when an argument is wanted, ready for the caller
// to read. Consumed entries are passed over, so a repeated call finds a second occurrence.
int find_option(Interp& in, std::string_view name, int minimum, bool wants_argument) {
  ParseResults& r = in.parse;
  Tokenizer& tok = in.tok;
  for (size_t k = 0; k < r.options.size(); ++k) {
    if (r.options[k].consumed) continue;
    tok.set_cursor(r.options[k].position);
    std::string word = tok.next();
    if (!abbreviates(word, name, minimum)) continue;
    size_t after_word = tok.cursor;
    bool has_argument = tok.next() == "(";
    // The form must match as well as the name: a bare word does not satisfy a request for an
    // argument, nor the reverse, and the entry stays unclaimed.
    if (has_argument != wants_argument) continue;
    if (!has_argument) tok.set_cursor(after_word);
    r.options[k].consumed = true;
    return int(k) + 1;
  }
  return 0;
}

int switch_option(Interp& in, std::string_view name, int minimum, int default_value) {
  if (find_option(in, name, minimum, false)) return 1;
  std::string negative = "no" + std::string(name.substr(0, 16));
  // The minimum grows by two for the "no" prefix: a name that needs 3 letters needs 5 when
  // negated. The positive form is tried first and wins if both are given.
  if (find_option(in, negative, minimum + 2, false)) return 0;
  return default_value;
}

std::string string_option(Interp& in, std::string_view name, int minimum, size_t size, int max_words) {
  int k = find_option(in, name, minimum, true);
  if (k == 0) return {};
  std::string text;
  int words = 0;
  bool too_long = false;
  for (;;) {
    std::string w = in.tok.next(Delimiters::kArgument);
    if (w.empty() || w == ")") break;
    if (w[0] == '"') w.erase(0, 1);
    if (!text.empty()) text += ' ';
    text += w;
    ++words;
    // `size` counts a terminator as a C buffer would, so size 9 accepts at most 8 characters,
    // joining blanks included.
    if (text.size() >= size || words > max_words) too_long = true;
  }
  if (words == 0) {
    // An empty argument gives the option back, so check_options will report it.
    in.parse.options[size_t(k - 1)].consumed = false;
    return {};
  }
  if (too_long) return {};
  return text;
}

// Reads comma-separated numbers up to ")" and returns how many were stored. Any malformed entry
// returns 0 and releases the option, though `out` may already hold the numbers before it.
int number_list_option(Interp& in, std::string_view name, int minimum, int max_count, bool allow_missing, double* out) {
  int k = find_option(in, name, minimum, true);
  if (k == 0) return 0;
  int count = 0;
  auto fail = [&]() {
    in.parse.options[size_t(k - 1)].consumed = false;
    return 0;
  };
  for (;;) {
    std::string t = in.tok.next(Delimiters::kNumeric);
    double x = 0;
    if (t == "." && allow_missing) x = kMissing;
    else if (!parse_number(t, &x)) return fail();
    // Tested before storing, so at most max_count values are written to `out`.
    if (count >= max_count) return fail();
    out[count++] = x;
    std::string sep = in.tok.next();
    if (sep == ")") break;
    if (sep != ",") return fail();
  }
  return count;
}

// Needs exactly one integer and a closing parenthesis. Anything else yields the default and leaves
// the option unclaimed, so that check_options can name it.
long integer_option(Interp& in, std::string_view name, int minimum, long default_value) {
  int k = find_option(in, name, minimum, true);
  if (k == 0) return default_value;
  long n = 0;
  std::string t = in.tok.next(Delimiters::kNumeric);
  if (!parse_integer(t, &n) || in.tok.next() != ")") {
    in.parse.options[size_t(k - 1)].consumed = false;
    return default_value;
  }
  return n;
}

int range_check(Interp& in, long value, long lowest, long highest, std::string_view name) {
  if (value >= lowest && value <= highest) return 0;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.*s must be between %ld and %ld\n", int(name.size()), name.data(), lowest, highest);
  return print_error_line(in, buf, 198);
}

// Stops at the first option not consumed and names it as typed. Calling it before the last option
// request would reject valid options.
int check_options(Interp& in) {
  for (auto& o : in.parse.options) {
    if (o.consumed) continue;
    in.tok.set_cursor(o.position);
    std::string word = in.tok.next();
    return print_error_line(in, word + " invalid\n", 198);
  }
  return 0;
}

// Makes the recorded options available to be asked for again without another parse.
void reset_options(Interp& in) {
  for (auto& o : in.parse.options) o.consumed = false;
}

// Returns a variable number from 1 up, or the negated error code after the message is printed;
// callers test for a negative value and return -v. With abbreviations off, a match found under a
// shorter name is turned into "not found".
int lookup_variable(Interp& in, std::string_view name, bool abbreviations) {
  int v = in.data.find_variable(name, LookupMode::kExisting);
  if (v > 0 && !abbreviations && name != in.data.var(v).name) v = -kLookupNotFound;
  if (v > 0) return v;
  return -report_lookup_error(in, v, name);
}

// Returns 0 or an error code, not the variable's number: the list parser takes in.data.K as the
// number of the variable just created, so it must be read before another is added.
int create_variable(Interp& in, std::string_view name, uint8_t type) {
  int v = in.data.find_variable(name, LookupMode::kNew);
  if (v == -kLookupBadName) return report_name_error(in, kNameInvalid, name);
  if (v == -kLookupExists) return report_name_error(in, kNameAlreadyDefined, name);
  if (v == -kLookupReserved) return report_name_error(in, kNameInvalidVarname, name);
  int rc = in.data.new_variable(name, type);
  if (rc != 0) return report_error(in, rc);
  return 0;
}

}  // namespace korex
