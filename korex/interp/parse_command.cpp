// parse: splits a program's arguments into tokens, or checks them against
// the syntax the program declares in its local macros and hands back the
// pieces as local macros.
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"

namespace korex {
namespace {

constexpr int kMaxParseWords = 79;
constexpr int kMaxDeclaredOptions = 20;
constexpr int kMaxVarlistText = 250;
constexpr int kMaxStringOptionText = 200;
constexpr long kDefaultMaxVariables = 100;

// Sets the macros _1, _2 and so on. The old ones go first, so a shorter list leaves none of them
// behind. *rc is written only when a token is stored, so the caller must set it to 0 beforehand
// for a text without tokens.
void store_tokens(Interp& in, const std::string& text, const std::string& chars, int* rc) {
  delete_numbered_arguments(in);
  Tokenizer t;
  t.set_line(text);
  std::string delimiters = " " + chars;
  char name[16];
  for (int n = 1;; ++n) {
    std::string token = t.next_with(delimiters);
    if (token.empty()) break;
    // Comes after the test for the end: a token that is just a quote becomes an empty text and
    // does not stop the loop.
    if (token[0] == '"') token.erase(0, 1);
    std::snprintf(name, sizeof name, "_%d", n);
    *rc = set_macro(in, name, token);
    if (*rc != 0) return;
  }
}

// One element of the declaration (_varlist, _using, _if, _in, _exp).
struct ElementDeclaration {
  bool present = false;
  bool required = false;
  bool new_variables = false;
  long minimum = 0;
  long maximum = kDefaultMaxVariables;
};

// Reads "(n)" after min or max.
bool read_bound(Tokenizer& t, long* value) {
  if (t.next() != "(") return false;
  std::string number = t.next(Delimiters::kNumeric);
  if (!parse_integer(number, value)) return false;
  return t.next() == ")";
}

int read_element(Interp& in, const char* macro, bool is_varlist, ElementDeclaration& d) {
  std::string text;
  if (!get_macro(in, macro, text)) return 0;
  // The same macro later hands the piece back to the program. Without this, an element the user
  // left out would still hold its declaration text.
  delete_macro(in, macro);
  d.present = true;
  Tokenizer t;
  t.set_line(text);
  // Words are taken in order and the last one wins: "required optional" ends as optional.
  for (;;) {
    std::string w = t.next();
    if (w.empty()) break;
    if (abbreviates(w, "required", 3)) {
      d.required = true;
    } else if (abbreviates(w, "optional", 3)) {
      d.required = false;
    } else if (is_varlist && w == "new") {
      d.new_variables = true;
    } else if (is_varlist && abbreviates(w, "existing", 2)) {
      d.new_variables = false;
    } else if (is_varlist && (w == "min" || w == "max")) {
      if (!read_bound(t, w == "min" ? &d.minimum : &d.maximum)) return report_error(in, kErrSyntax);
    } else if (is_varlist && (abbreviates(w, "prefix", 1) || abbreviates(w, "noprefix", 3))) {
      // accepted for compatibility; changes nothing
    } else {
      return report_error(in, kErrSyntax);
    }
  }
  // The default maximum of 100 counts too, so min(101) without a max is refused.
  if (d.minimum > d.maximum) return report_error(in, kErrSyntax);
  return 0;
}

struct OptionDeclaration {
  enum Kind { kSwitch, kSwitchOn, kString, kInteger, kReal } kind = kSwitch;
  std::string name;  // lower case, without a leading "no" for kSwitchOn
  int minimum = 1;
  long integer_default = 0;
  double real_default = 0;
};

// _options: words such as "Detail", "noLabel", "Title(string)",
// "Bins(integer 10)", "Width(real 1.5)" and "*".
int read_option_declarations(Interp& in, const std::string& text, std::vector<OptionDeclaration>& out, bool* others) {
  Tokenizer t;
  t.set_line(text);
  for (;;) {
    std::string w = t.next();
    if (w.empty()) break;
    // "*" is not stored as a declaration and does not count towards the limit of 20.
    if (w == "*") {
      *others = true;
      continue;
    }
    if (out.size() >= size_t(kMaxDeclaredOptions)) return report_error(in, kErrSyntax);
    OptionDeclaration d;
    std::string_view base = w;
    // Only a lower-case "no" marks a switch that is on by default: "noLabel" declares label,
    // "Notes" declares notes, but "notes" would declare tes. The size test keeps "no" itself as a
    // name.
    if (base.size() > 2 && base[0] == 'n' && base[1] == 'o') {
      d.kind = OptionDeclaration::kSwitchOn;
      base.remove_prefix(2);
    }
    int capitals = 0;
    while (size_t(capitals) < base.size() && base[size_t(capitals)] >= 'A' && base[size_t(capitals)] <= 'Z') ++capitals;
    // The leading capitals are the shortest abbreviation: "Detail" allows 1 letter, "DEtail" 2,
    // while "detail" has none and needs all 6.
    d.minimum = capitals > 0 ? capitals : int(base.size());
    for (char c : base) d.name.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    if (t.next() == "(") {
      std::string kind = t.next();
      if (kind == "string") {
        d.kind = OptionDeclaration::kString;
      } else if (kind == "integer" || kind == "real") {
        std::string number = t.next(Delimiters::kNumeric);
        if (kind == "integer") {
          d.kind = OptionDeclaration::kInteger;
          if (!parse_integer(number, &d.integer_default)) return report_error(in, kErrSyntax);
        } else {
          d.kind = OptionDeclaration::kReal;
          if (!parse_number(number, &d.real_default)) return report_error(in, kErrSyntax);
        }
      } else {
        return report_error(in, kErrSyntax);
      }
      if (t.next() != ")") return report_error(in, kErrSyntax);
    } else {
      // This token is the next option word; without putting it back, "Detail noLabel" would lose
      // its second option.
      t.unread();
    }
    out.push_back(std::move(d));
  }
  return 0;
}

// The underscore counts in the 8 characters, so "replications" gives _replica. Two options that
// agree in their first 7 letters share one macro, and the one stored later overwrites it.
std::string option_macro_name(const std::string& name) {
  std::string m = "_" + name;
  if (m.size() > 8) m.resize(8);
  return m;
}

// Integer and real options set their macro even when not typed, with the default; a switch or
// string whose value ends up empty sets none.
int store_option(Interp& in, const OptionDeclaration& d) {
  std::string value;
  switch (d.kind) {
    case OptionDeclaration::kSwitch:
      if (switch_option(in, d.name, d.minimum, 0) != 0) value = d.name;
      break;
    case OptionDeclaration::kSwitchOn:
      // The macro is named without the "no" but its value has it: typing nolabel sets _label to
      // "nolabel".
      if (switch_option(in, d.name, d.minimum, 1) == 0) value = "no" + d.name;
      break;
    case OptionDeclaration::kString:
      value = string_option(in, d.name, d.minimum, kMaxStringOptionText + 1, kMaxStringOptionText);
      break;
    case OptionDeclaration::kInteger: {
      char buf[24];
      std::snprintf(buf, sizeof buf, "%ld", integer_option(in, d.name, d.minimum, d.integer_default));
      value = buf;
      break;
    }
    case OptionDeclaration::kReal: {
      double x = d.real_default;
      if (number_list_option(in, d.name, d.minimum, 1, true, &x) == 0) x = d.real_default;
      std::string formatted;
      format_number("%9.0g", x, formatted);
      value.assign(trim_blanks(formatted));
      break;
    }
  }
  if (value.empty()) return 0;
  return set_macro(in, option_macro_name(d.name), value);
}

// Every option the program did not declare, as typed: its word, or its word
// and its parenthesised arguments; they are consumed here.
std::string other_options(Interp& in) {
  // Whatever store_option() left unconsumed counts as undeclared, so this must run after it and
  // before check_options().
  std::string out;
  const std::string& line = in.tok.line;
  for (auto& option : in.parse.options) {
    if (option.consumed) continue;
    in.tok.set_cursor(option.position);
    std::string word = in.tok.next();
    size_t end = in.tok.cursor;
    size_t p = end;
    while (p < line.size() && line[p] == ' ') ++p;
    if (p < line.size() && line[p] == '(') {
      int depth = 0;
      // Counts nesting to find the matching parenthesis: in "by(f(x) y)" the depth goes 1, 2, 1, 0
      // and the whole text is taken. An unclosed one takes the rest of the line.
      for (; p < line.size(); ++p) {
        if (line[p] == '(') ++depth;
        if (line[p] == ')' && --depth == 0) break;
      }
      end = p < line.size() ? p + 1 : p;
      word = line.substr(option.position, end - option.position);
    }
    if (!out.empty()) out.push_back(' ');
    out += word;
    option.consumed = true;
  }
  return out;
}

// Works in three steps: read and delete the declaration macros, turn them into in.decl and let
// standard_parse() check the text against it, then hand the pieces back under the same macro
// names. An error in the declarations returns before in.decl or the token line is touched.
int parse_declared(Interp& in, const std::string& text) {
  ElementDeclaration varlist, using_name, condition, range, expression;
  int rc = read_element(in, "_varlist", true, varlist);
  if (rc == 0) rc = read_element(in, "_using", false, using_name);
  if (rc == 0) rc = read_element(in, "_if", false, condition);
  if (rc == 0) rc = read_element(in, "_in", false, range);
  if (rc == 0) rc = read_element(in, "_exp", false, expression);
  if (rc != 0) return rc;
  if (condition.required) return report_error(in, kErrSyntax);
  std::string options_text;
  bool options_declared = get_macro(in, "_options", options_text);
  std::vector<OptionDeclaration> options;
  bool others = false;
  if (options_declared) {
    delete_macro(in, "_options");
    rc = read_option_declarations(in, options_text, options, &others);
    if (rc != 0) return rc;
  }

  auto allow = [](const ElementDeclaration& d) {
    return !d.present ? Allow::kNo : d.required ? Allow::kRequired : Allow::kOptional;
  };
  // cmd_parse() may have filled in.decl for its own parse() option, so it starts afresh here.
  in.decl = SyntaxDeclaration{};
  in.decl.varlist = allow(varlist);
  in.decl.new_variables = varlist.new_variables;
  in.decl.using_rule = !using_name.present   ? SyntaxDeclaration::UsingRule::kNo
                       : using_name.required ? SyntaxDeclaration::UsingRule::kRequired
                                             : SyntaxDeclaration::UsingRule::kOptional;
  in.decl.if_rule = condition.present ? SyntaxDeclaration::IfRule::kOptional : SyntaxDeclaration::IfRule::kNo;
  in.decl.in = !range.present   ? SyntaxDeclaration::InRule::kNo
               : range.required ? SyntaxDeclaration::InRule::kRequired
                                : SyntaxDeclaration::InRule::kOptional;
  in.decl.exp = allow(expression);
  in.decl.exp_type = SyntaxDeclaration::ExpType::kAny;
  in.decl.options = options_declared;

  // Replaces the line of the parse command itself; other_options() later cuts its text out of this
  // new line.
  in.tok.set_line(text);
  rc = standard_parse(in);
  if (rc != 0) return rc;

  if (varlist.present) {
    long count = long(in.parse.varlist.size());
    if (count < varlist.minimum) return report_error(in, kErrTooFewVariables);
    if (count > varlist.maximum) return report_error(in, kErrTooManyVariables);
    std::string names;
    for (int v : in.parse.varlist) {
      if (v < 1) continue;
      if (!names.empty()) names.push_back(' ');
      names += in.data.var(v).name;
    }
    // A limit on text, not on count: 30 names of 8 letters take 30 * 8 + 29 = 269 characters and
    // are refused, though 30 variables are within the default maximum.
    if (names.size() > size_t(kMaxVarlistText)) return report_error(in, kErrTooManyVariables);
    rc = set_macro(in, "_varlist", names);
    if (rc != 0) return rc;
    if (varlist.new_variables) {
      // New variables start missing (numbers) or empty (strings).
      for (int v : in.parse.varlist) {
        if (v < 1) continue;
        for (int i = 1; i <= in.data.N; ++i) {
          if (in.data.is_string(v)) in.data.put_string(v, i, "");
          else in.data.put_number(v, i, kMissing);
        }
      }
    }
  }
  char buf[64];
  // Each piece comes back with its leading word, so it can go into another command as it stands;
  // one not typed leaves its macro undefined.
  if (in.parse.in_given) {
    std::snprintf(buf, sizeof buf, "in %d/%d", in.parse.first, in.parse.last);
    rc = set_macro(in, "_in", buf);
    if (rc != 0) return rc;
  }
  if (!in.parse.using_name.empty()) {
    rc = set_macro(in, "_using", "using " + in.parse.using_name);
    if (rc != 0) return rc;
  }
  if (in.parse.if_given) {
    rc = set_macro(in, "_if", "if " + in.parse.if_text);
    if (rc != 0) return rc;
  }
  if (in.parse.exp_given) {
    rc = set_macro(in, "_exp", "= " + in.parse.exp_text);
    if (rc != 0) return rc;
  }
  for (const OptionDeclaration& d : options) {
    rc = store_option(in, d);
    if (rc != 0) return rc;
  }
  if (others) {
    std::string rest = other_options(in);
    if (!rest.empty()) {
      rc = set_macro(in, "_options", rest);
      if (rc != 0) return rc;
    }
  }
  // Must come last: every declared option, and with "*" the rest, has been looked up by now.
  return check_options(in);
}

}  // namespace

// parse "text" [, parse(chars)]
int cmd_parse(Interp& in, int /*arg*/) {
  const std::string& line = in.tok.line;
  // A token that was read and put back lies before the cursor, so the text then starts at
  // token_start.
  size_t p = in.tok.pushed_back ? in.tok.token_start : in.tok.cursor;
  while (p < line.size() && line[p] == ' ') ++p;
  if (p >= line.size()) return report_error(in, kErrSyntax);
  // The first non-blank character is the quote, whatever it is: "a b" and /a b/ give the same
  // text. That character cannot occur in the text.
  const char quote = line[p];
  size_t close = line.find(quote, p + 1);
  if (close == std::string::npos) return report_error(in, kErrSyntax);
  // A copy, since parse_declared() replaces in.tok.line, to which line refers.
  std::string text = line.substr(p + 1, close - p - 1);

  std::string chars;
  in.tok.set_cursor(close + 1);
  if (!in.tok.at_end()) {
    in.decl.varlist = Allow::kNo;
    in.decl.in = SyntaxDeclaration::InRule::kNo;
    in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
    in.decl.options = true;
    int rc = standard_parse(in);
    if (rc != 0) return rc;
    chars = string_option(in, "parse", 1, kLineBufferSize, kMaxParseWords);
    rc = check_options(in);
    if (rc != 0) return rc;
  }
  if (!chars.empty()) {
    int rc = 0;
    store_tokens(in, text, chars, &rc);
    return rc;
  }
  return parse_declared(in, text);
}

}  // namespace korex
