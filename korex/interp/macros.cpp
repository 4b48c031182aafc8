// Macro expansion, the macro store helpers and the macro command.
#include "korex/interp/macros.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {
namespace {

// A reference that keeps expanding without growing the line (a macro whose
// text is its own reference) would never settle; past this many
// substitutions the line is refused like one that grows too long.
constexpr int kMaxSubstitutions = 4096;

// Built once on first use. Index it with an unsigned byte, since a plain char above 127 could be
// negative.
const std::array<bool, 256>& standard_delimiters() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (char c : Tokenizer::delimiter_chars(Delimiters::kStandard)) t[uint8_t(c)] = true;
    return t;
  }();
  return table;
}

// Digits are left out, so a display format such as %9.0g passes through expansion untouched.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

int too_many_macros(Interp& in) {
  in.console.printf_at(kLevelError, "too many macros\n");
  return kTooManyMacros;
}

// %_*: the texts of _1, _2, ... joined by single blanks.
bool join_arguments(const Interp& in, std::string& out) {
  out.clear();
  std::string text;
  char name[12];
  for (int n = 1;; ++n) {
    std::snprintf(name, sizeof name, "_%d", n);
    // Stops at the first missing number: with _1 and _3 defined, only _1 is joined.
    if (!get_macro(in, name, text)) break;
    if (n > 1) out.push_back(' ');
    out += text;
    // Checked after appending, so on failure out is already over the limit and must not be used.
    if (out.size() > size_t(kMaxJoinedArguments)) return false;
  }
  return true;
}

bool starts_with_underscore(const char* name) { return name[0] == '_'; }

}  // namespace

// ---------------------------------------------------------------------------
// The store helpers.

BlockId find_macro(const Interp& in, std::string_view name) { return in.store.find(name, kBlockMacro); }

// Leaves text unchanged when the macro does not exist, so a caller that reuses a string must clear
// it first.
bool get_macro(const Interp& in, std::string_view name, std::string& text) {
  BlockId b = in.store.find(name, kBlockMacro);
  if (b == kNoBlock) return false;
  int n = in.store.length(b) - 1;  // the length counts the NUL
  const uint8_t* p = in.store.data(b);
  if (n < 0) n = 0;
  // Stops at an earlier NUL, and never reads past the stored length.
  size_t len = strnlen(reinterpret_cast<const char*>(p), size_t(n));
  text.assign(reinterpret_cast<const char*>(p), len);
  return true;
}

// A missing macro and an empty one look the same here; use get_macro or find_macro to tell them
// apart.
std::string macro_or_empty(const Interp& in, std::string_view name) {
  std::string text;
  get_macro(in, name, text);
  return text;
}

// The old macro is removed before the new block is created, so a failure for lack of room leaves
// the name undefined. Neither view may point into the store, because removal moves blocks. The
// caller gets an error code and no message is printed.
int set_macro(Interp& in, std::string_view name, std::string_view text) {
  delete_macro(in, name);
  int bytes = int(text.size()) + 1;
  BlockId b = in.store.create(name, kBlockMacro, bytes, bytes);
  if (b == kNoBlock) return kErrNoRoom;
  uint8_t* p = in.store.data(b);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  return 0;
}

void delete_macro(Interp& in, std::string_view name) { in.store.remove(in.store.find(name, kBlockMacro)); }

int define_default_macros(Interp& in) {
  // Order matters only for listings: macro dir shows the newest first.
  static constexpr struct { const char* name; const char* text; } kDefaults[] = {
      {"S_ADO", "c:\\korex\\ado;c:\\ado;."},
      {"F10", "menu;"},
      {"F8", "use "},
      {"F7", "save "},
      {"F3", "describe;"},
      {"F2", "#review;"},
      {"F1", "help "},
  };
  for (const auto& m : kDefaults) {
    // A final semicolon makes the line editor enter the line at once; "use " has none, so the user
    // can go on typing.
    int rc = set_macro(in, m.name, m.text);
    if (rc != 0) return rc;
  }
  return 0;
}

// Hidden macros keep their names and texts but change kind, so lookups by kBlockMacro pass them
// by. Call restore_local_macros with the same depth to bring them back.
void hide_local_macros(Interp& in, int depth) {
  // Changing the kind rewrites the header in place, so the walk can go on.
  for (BlockId b = in.store.next(kNoBlock, kBlockMacro); b != kNoBlock; b = in.store.next(b, kBlockMacro)) {
    if (starts_with_underscore(in.store.name(b))) in.store.change_kind(b, kBlockHiddenMacroBase + depth);
  }
}

void restore_local_macros(Interp& in, int depth) {
  // Removal moves blocks, so every deletion starts a fresh walk.
  for (;;) {
    BlockId found = kNoBlock;
    for (BlockId b = in.store.next(kNoBlock, kBlockMacro); b != kNoBlock; b = in.store.next(b, kBlockMacro)) {
      if (starts_with_underscore(in.store.name(b))) { found = b; break; }
    }
    // All current locals must be gone before the hidden ones return, or this loop would delete
    // those as well.
    if (found == kNoBlock) break;
    in.store.remove(found);
  }
  // Each depth has its own kind, so a nested level brings back only what it hid itself.
  int hidden = kBlockHiddenMacroBase + depth;
  for (BlockId b = in.store.next(kNoBlock, hidden); b != kNoBlock; b = in.store.next(b, hidden)) {
    in.store.change_kind(b, kBlockMacro);
  }
}

// Removes _1, _2 and so on up to the first gap; other names with an underscore stay.
void delete_numbered_arguments(Interp& in) {
  char name[12];
  for (int n = 1;; ++n) {
    std::snprintf(name, sizeof name, "_%d", n);
    BlockId b = find_macro(in, name);
    if (b == kNoBlock) break;
    in.store.remove(b);
  }
}

// ---------------------------------------------------------------------------
// Expansion.

int expand_macros(Interp& in) {
  // The tokenizer's line is edited in place, so the expanded text is what later parsing reads.
  std::string& line = in.tok.line;
  const auto& delim = standard_delimiters();
  std::string text;
  int substitutions = 0;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '`') {
      // The index stays put, because the next character has moved into this place. The percent in
      // "%`x" has already been passed by then, so the result is a literal %x.
      line.erase(i, 1);
      continue;
    }
    if (c != '%' || i + 1 >= line.size() || !is_name_start(line[i + 1])) {
      ++i;
      continue;
    }
    size_t end;
    if (line[i + 1] == '_' && i + 2 < line.size() && line[i + 2] == '*') {
      end = i + 3;
      if (!join_arguments(in, text)) return too_many_macros(in);
    } else {
      // A name runs to a delimiter or to nine characters, so %abcdefghijk looks up abcdefghi and
      // leaves jk as text.
      end = i + 1;
      while (end < line.size() && end - (i + 1) < 9 && !delim[uint8_t(line[end])]) ++end;
      // Without this an undefined macro would repeat the previous substitution; with it, the
      // reference expands to nothing.
      text.clear();
      get_macro(in, std::string_view(line).substr(i + 1, end - (i + 1)), text);
    }
    // Works out the new length before replacing, so the line always stays shorter than
    // kLineBufferSize.
    if (line.size() - (end - i) + text.size() >= size_t(kLineBufferSize)) return too_many_macros(in);
    if (++substitutions > kMaxSubstitutions) return too_many_macros(in);
    // With a holding b, "%%a" becomes "%b", and stepping back one place lets %b expand in turn.
    line.replace(i, end - i, text);
    // Everything before the reference is settled text; only a '%' just in
    // front of it can join the new text into a fresh reference.
    i = i > 0 ? i - 1 : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The macro command.
namespace {

// macro define name =exp: formatted like a display of the number.
int define_from_expression(Interp& in, std::string_view name) {
  in.decl.varlist = Allow::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  in.decl.exp = Allow::kRequired;
  in.decl.exp_type = SyntaxDeclaration::ExpType::kAny;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  std::string text;
  // The expression is evaluated for one observation only, parse.first, whatever the size of the
  // data.
  begin_evaluation(in.exp_expr);
  if (in.exp_expr.type == ResultType::kString) {
    char buf[kMaxString + 8];
    int n = eval_string(in, in.exp_expr, in.parse.first, buf);
    text.assign(buf, size_t(n < 0 ? 0 : n));
  } else {
    double x = eval_number(in, in.exp_expr, in.parse.first);
    std::string formatted;
    format_number("%10.0g", x, formatted);
    // The format pads the number, so leading blanks are dropped and the text ends at the next
    // blank.
    std::string_view v = formatted;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    size_t blank = v.find(' ');
    if (blank != std::string_view::npos) v = v.substr(0, blank);
    text.assign(v);
  }
  return set_macro(in, name, text);
}

// macro define name : type|format|value label|variable label varname
int define_extended(Interp& in, std::string_view name) {
  enum class What { kType, kFormat, kValueLabel, kVariableLabel } what;
  std::string word = in.tok.next();
  if (abbreviates(word, "type", 1)) {
    what = What::kType;
  } else if (abbreviates(word, "format", 1)) {
    what = What::kFormat;
  } else if (abbreviates(word, "value", 3) || abbreviates(word, "variable", 3)) {
    // "val" and "var" first differ in the third letter, and the minimum of three ensures that it
    // is there.
    what = word[2] == 'l' ? What::kValueLabel : What::kVariableLabel;
    if (!abbreviates(in.tok.next(), "label", 1)) return report_error(in, kErrSyntax);
  } else {
    return report_error(in, kErrSyntax);
  }
  std::string varname = in.tok.next();
  if (varname.empty()) return report_required(in, "varname");
  int v = lookup_variable(in, varname);
  // A negative index carries the return code with its sign reversed.
  if (v < 0) return -v;
  if (!in.tok.at_end()) return report_error(in, kErrSyntax);
  const VariableInfo& info = in.data.var(v);
  std::string text;
  switch (what) {
    case What::kType: {
      char buf[16];
      text = type_name(info.type, buf);
      break;
    }
    case What::kFormat: text = info.format; break;
    case What::kValueLabel: text = info.value_label; break;
    case What::kVariableLabel: {
      // Variable labels are blocks stored under the variable's name. Without one the text stays
      // empty, and the macro is still defined.
      BlockId b = in.store.find(info.name, kBlockVariableLabel);
      if (b != kNoBlock) {
        const char* p = reinterpret_cast<const char*>(in.store.data(b));
        text.assign(p, strnlen(p, size_t(in.store.data_bytes(b))));
      }
      break;
    }
  }
  return set_macro(in, name, text);
}

int macro_define(Interp& in) {
  std::string name = in.tok.next();
  if (!is_valid_name(name)) return report_name_error(in, kNameInvalid, name);
  // Remembers where the name ends, so the text can be cut from the raw line with its inner blanks
  // intact.
  size_t after_name = in.tok.cursor;
  if (in.tok.at_end()) {
    // A name with nothing after it deletes the macro, whereas a pair of empty quotes defines an
    // empty one.
    delete_macro(in, name);
    return 0;
  }
  const std::string& next = in.tok.next();
  if (next == "=") {
    // standard_parse has to see the equals sign to recognise the expression.
    in.tok.unread();
    return define_from_expression(in, name);
  }
  if (next == ":") return define_extended(in, name);
  std::string_view text = std::string_view(in.tok.line).substr(after_name);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Blanks were trimmed outside the quotes only, so those inside survive. A lone quote mark fails
  // the length test.
  if (!text.empty() && text.front() == '"') {
    if (text.size() < 2 || text.back() != '"') return report_error(in, kErrSyntax);
    text = text.substr(1, text.size() - 2);
  }
  if (text.size() > size_t(kMaxMacroText)) text = text.substr(0, kMaxMacroText);
  return set_macro(in, name, text);
}

constexpr int kMaxNamesPerCommand = 251;

// Reads the names after the subcommand; all = true for none or _all.
void read_names(Interp& in, std::vector<std::string>& names, bool& all) {
  // Stays false for an empty list too, so callers test names.empty() themselves; macro_drop relies
  // on this to refuse a bare "drop".
  all = false;
  names.clear();
  for (;;) {
    const std::string& t = in.tok.next();
    if (t.empty()) break;
    if (t == "_all") all = true;
    // Names beyond the limit are read but not kept, while _all is still noticed among them.
    if (names.size() < size_t(kMaxNamesPerCommand)) names.push_back(t);
  }
}

// One "name:" line; true when an interruption asks to stop.
bool list_one(Interp& in, BlockId b) {
  char head[16];
  std::snprintf(head, sizeof head, "%s:", in.store.name(b));
  {
    LevelGuard g(in.console, kLevelHeading);
    in.console.printf("%-10s", head);
  }
  std::string text;
  get_macro(in, in.store.name(b), text);
  LevelGuard g(in.console, kLevelResult);
  bool stop = in.console.print(text);
  // newline() comes first so that the short circuit cannot skip it when the print was interrupted.
  return in.console.newline() || stop;
}

int macro_list(Interp& in) {
  std::vector<std::string> names;
  bool all;
  read_names(in, names, all);
  if (names.empty() || all) {
    for (BlockId b = in.store.next(kNoBlock, kBlockMacro); b != kNoBlock; b = in.store.next(b, kBlockMacro)) {
      if (list_one(in, b) || in.interrupted()) break;
    }
    return 0;
  }
  for (const std::string& name : names) {
    BlockId b = find_macro(in, name);
    // The names before the missing one have already been listed by now.
    if (b == kNoBlock) return report_name_error(in, kNameNotFound, name);
    if (list_one(in, b) || in.interrupted()) break;
  }
  return 0;
}

int macro_drop(Interp& in) {
  std::vector<std::string> names;
  bool all;
  read_names(in, names, all);
  if (names.empty()) return report_required(in, "name or _all");
  if (!all) {
    for (const std::string& name : names) delete_macro(in, name);
    return 0;
  }
  // Removal moves blocks, so the search starts over after each one.
  for (;;) {
    BlockId found = kNoBlock;
    for (BlockId b = in.store.next(kNoBlock, kBlockMacro); b != kNoBlock; b = in.store.next(b, kBlockMacro)) {
      const char* n = in.store.name(b);
      // Names starting with S_ are kept, so S_ADO outlives "macro drop _all"; naming it explicitly
      // still deletes it.
      if (!(n[0] == 'S' && n[1] == '_')) { found = b; break; }
    }
    if (found == kNoBlock) break;
    in.store.remove(found);
  }
  return 0;
}

// Drops _1 and renames the rest downwards, so arguments a b c become b c. Going upwards from _2
// means each target name has just been freed; a gap in the numbers ends the shift.
int macro_shift(Interp& in) {
  delete_macro(in, "_1");
  char name[12];
  for (int n = 2;; ++n) {
    std::snprintf(name, sizeof name, "_%d", n);
    BlockId b = find_macro(in, name);
    if (b == kNoBlock) break;
    char lower[12];
    std::snprintf(lower, sizeof lower, "_%d", n - 1);
    in.store.change_name(b, lower);
  }
  return 0;
}

// Subcommands in the order they are tried (the order decides abbreviations).
struct MacroSubcommand {
  const char* word;
  // Fewest letters accepted: "di" means dir, but "dro" matches nothing because drop must be
  // written in full.
  int minimum;
  int (*run)(Interp&);
};
constexpr MacroSubcommand kMacroSubcommands[] = {
    {"define", 2, macro_define}, {"dir", 2, macro_list},  {"drop", 4, macro_drop},
    {"list", 1, macro_list},     {"shift", 1, macro_shift},
};

}  // namespace

int cmd_macro(Interp& in, int /*arg*/) {
  std::string word = in.tok.next();
  for (const MacroSubcommand& s : kMacroSubcommands) {
    // The first match wins, so a new entry must not be placed where it captures an abbreviation of
    // a later one.
    if (abbreviates(word, s.word, s.minimum)) return s.run(in);
  }
  return report_error(in, kErrSyntax);
}

}  // namespace korex
