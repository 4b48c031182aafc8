// The file commands dir (ls), type and erase, and confirm.
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace korex {

namespace {

// A longer line is broken after this many bytes, which bounds the text held in memory for a file
// without line ends.
constexpr int kTypeLineBytes = 81;
constexpr int kWideEntriesPerLine = 4;
constexpr size_t kFoundWhereTokenMax = 39;

// Puts "using" in front of the rest of the line, so that the argument is
// read as the using name of the standard parse.
void read_as_using(Interp& in) {
  Tokenizer& t = in.tok;
  // A pushed-back token has already been scanned, so the insertion goes before its start;
  // inserting at the cursor would leave that token out of the file name. The cursor then returns
  // to the inserted word, where the parse begins.
  size_t at = t.pushed_back ? t.token_start : t.cursor;
  t.line.insert(at, " using ");
  t.set_cursor(at);
}

// Fills the declaration before standard_parse reads it: no variable list, no `in` and no `if`. The
// caller finds the file name afterwards in in.parse.using_name.
int parse_using(Interp& in, SyntaxDeclaration::UsingRule rule, bool options) {
  read_as_using(in);
  in.decl.varlist = Allow::kNo;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
  in.decl.using_rule = rule;
  in.decl.options = options;
  return standard_parse(in);
}

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A platform failure as the file message: missing names are "not found",
// anything else "could not be opened".
int report_platform_failure(Interp& in, const std::string& name, int platform_rc) {
  bool missing = platform_rc == platform::kFileNotFound || platform_rc == platform::kPathNotFound ||
                 platform_rc == platform::kInvalidName;
  return report_file_error(in, name, missing ? 601 : 603);
}

// "%5ld" of the tenths of kilobytes with a point before the last digit:
// 1000 bytes show as "   0.9k".
std::string size_field(uint64_t bytes) {
  // Adding 5 before the division moves the result up by less than one tenth. 2048 bytes give 20485
  // / 1024 = 20, shown as "   2.0k".
  uint64_t tenths = (10 * bytes + 5) / 1024;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%5llu", static_cast<unsigned long long>(tenths));
  std::string s = digits;
  s.insert(s.size() - 1, 1, '.');
  // The character before the point is blank when there are fewer than ten tenths; the zero makes "
  // .9" read "0.9".
  if (s[s.size() - 3] == ' ') s[s.size() - 3] = '0';
  return s + "k";
}

std::string date_field(int64_t modified) {
  platform::Date d;
  platform::TimeOfDay t;
  // A time that cannot be converted falls back to value-initialised fields, so one odd entry does
  // not end the listing.
  if (!platform::local_date_time(modified, d, t)) d = platform::Date{}, t = platform::TimeOfDay{};
  char buf[48];
  std::snprintf(buf, sizeof buf, "  %2d/%02d/%02d %2d:%02d", d.month, d.day, d.year - 1900, t.hours, t.minutes);
  return buf;
}

}  // namespace

int cmd_dir(Interp& in, int) {
  int rc = parse_using(in, SyntaxDeclaration::UsingRule::kOptionalDefaultAll, true);
  if (rc != 0) return rc;
  const bool wide = find_option(in, "wide", 1, false) != 0;
  if ((rc = check_options(in)) != 0) return rc;
  std::string pattern = complete_file_name(in, in.parse.using_name, "");
  // A drive or a trailing separator stands for the contents, so "b:" becomes "b:*.*". The wildcard
  // added here also keeps the second listing below from running.
  if (!pattern.empty() && (pattern.back() == ':' || is_separator(pattern.back()))) pattern += "*.*";
  std::vector<platform::FolderEntry> entries;
  platform::list_folder(pattern, entries);
  // "." and ".." are never matches of the listing, but they name folders too.
  const bool folder = entries.empty() ? platform::folder_exists(pattern) : entries[0].is_folder;
  // A plain name that matches a folder is listed again with its contents: "data" becomes
  // "data\*.*". With a wildcard, a folder as first match says nothing about the pattern itself, so
  // the first listing stands.
  if (folder && !has_wildcard(pattern)) {
    pattern += "\\*.*";
    platform::list_folder(pattern, entries);
  }
  if (entries.empty()) {
    LevelGuard g(in.console, kLevelError);
    in.console.print("file not found\n");
    return 601;
  }
  Console& c = in.console;
  c.newline();
  int on_line = 0;
  for (const platform::FolderEntry& e : entries) {
    if (in.interrupted()) return 1;
    if (wide && on_line > 0) c.print(" ");
    c.printf_at(kLevelResult, "%-12s", e.name.c_str());
    std::string rest = e.is_folder ? "  <dir>" : size_field(e.size);
    if (!wide) rest += date_field(e.modified);
    c.print_at(kLevelHeading, rest);
    // Without `wide` the test stops at its first half, so on_line stays 0 and each entry ends its
    // own line. With `wide`, five entries give a row of four and a row of one.
    if (!wide || ++on_line == kWideEntriesPerLine) {
      c.newline();
      on_line = 0;
    }
  }
  // Only a wide row that is not full still needs its line end.
  if (on_line > 0) c.newline();
  return in.interrupted() ? 1 : 0;
}

// Prints the file through a line buffer that outlives each block read, so a line may span two
// blocks. With 81 bytes as the limit, a line of 200 bytes appears as 81, 81 and 38 bytes.
int cmd_type(Interp& in, int) {
  int rc = parse_using(in, SyntaxDeclaration::UsingRule::kRequired, false);
  if (rc != 0) return rc;
  const std::string name = complete_file_name(in, in.parse.using_name, "");
  platform::File file;
  rc = open_data_file(name, file);
  if (rc != 0) return report_platform_failure(in, name, rc);
  Console& c = in.console;
  std::string line;
  uint8_t buffer[8192];
  for (;;) {
    size_t got = 0;
    if (platform::read_file(file, buffer, sizeof buffer, &got) != 0 || got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char b = char(buffer[i]);
      // Carriage returns are dropped: a CR LF line end is one line end.
      if (b == '\r') continue;
      if (b != '\n') {
        line.push_back(b);
        if (line.size() < size_t(kTypeLineBytes)) continue;
      }
      line.push_back('\n');
      // A true result means that output is to stop; the file must be closed here because this path
      // leaves the function.
      bool stop = c.print(line);
      line.clear();
      if (stop) {
        platform::close_file(file);
        return 1;
      }
    }
  }
  platform::close_file(file);
  // Text after the last line feed is still in the buffer when the file ends without one.
  if (!line.empty()) c.print(line);
  c.newline();
  return in.interrupted() ? 1 : 0;
}

int cmd_erase(Interp& in, int) {
  int rc = parse_using(in, SyntaxDeclaration::UsingRule::kRequired, false);
  if (rc != 0) return rc;
  const std::string name = complete_file_name(in, in.parse.using_name, "");
  // A folder is refused with 603 before any deletion is tried.
  if (platform::folder_exists(name)) return report_file_error(in, name, 603);
  rc = platform::delete_file(name);
  if (rc != 0) return report_platform_failure(in, name, rc);
  return 0;
}

// ---------------------------------------------------------------------------
// confirm

namespace {

constexpr int kConfirmFailed = 7;
constexpr int kConfirmEmpty = 6;

// Takes the token by value so that it can be cut to 39 characters for the message without changing
// the caller's copy. Returning the code lets callers report and return in one statement.
int found_where(Interp& in, std::string token, std::string_view expected) {
  if (token.size() > kFoundWhereTokenMax) token.resize(kFoundWhereTokenMax);
  report_found_where(in, token, expected);
  return kConfirmFailed;
}

// Tests the form only, with one optional sign: "+12" passes, "-" and "" fail. No range is applied,
// so a digit string of any length counts as an integer.
bool is_digits(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

int confirm_number(Interp& in, bool integer) {
  const std::string token = in.tok.next(Delimiters::kNumeric);
  double value = 0;
  bool ok = integer ? is_digits(token) : parse_number(token, &value);
  if (!ok) return found_where(in, token, integer ? "integer" : "number");
  // The number must be the last token; with "5 6" the 6 is reported where nothing was expected.
  if (!in.tok.at_end()) return found_where(in, in.tok.next(), "nothing");
  return 0;
}

// kind: 0 any, 1 new, 2 string, else a storage type code + 16.
int confirm_variables(Interp& in, int kind) {
  // Counts the names so that an empty list can be told from a list whose names all passed. The
  // first name that fails ends the check with its own code.
  int names = 0;
  for (;;) {
    const std::string name = in.tok.next();
    if (name.empty()) break;
    ++names;
    if (kind == 1) {
      // For a new variable the lookup must fail to find the name: a bad, reserved or existing name
      // comes back as a negated lookup code, each with its own message.
      int v = in.data.find_variable(name, LookupMode::kNew);
      if (v == -kLookupBadName) return report_name_error(in, kNameInvalid, name);
      if (v == -kLookupReserved) return report_name_error(in, kNameInvalidVarname, name);
      if (v == -kLookupExists) return report_name_error(in, kNameAlreadyDefined, name);
      continue;
    }
    int v = lookup_variable(in, name);
    // A negative result carries the return code with its sign changed.
    if (v < 0) return -v;
    if (kind == 2 && !in.data.is_string(v)) return found_where(in, name, "string variable");
    // Storage types arrive as code + 16, which keeps them apart from the kinds 0, 1 and 2;
    // subtracting 16 gives back the code to compare.
    if (kind > 16 && in.data.type(v) != uint8_t(kind - 16)) {
      char buf[16];
      return found_where(in, name, std::string(type_name(uint8_t(kind - 16), buf)) + " variable");
    }
  }
  if (names == 0) return found_where(in, "", "varname");
  return 0;
}

}  // namespace

// Picks the check by the first word. The order of the tests settles short forms: "n" is taken as
// "number", so "new" must be written out. The remaining forms share the ending below, which
// requires the word "variable" before the names.
int cmd_confirm(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  const std::string word = in.tok.next();
  // Succeeds when anything at all follows the word, whatever it is; an empty remainder gives 6
  // without a message from here.
  if (abbreviates(word, "existence", 1)) return in.tok.at_end() ? kConfirmEmpty : 0;
  if (abbreviates(word, "number", 1)) return confirm_number(in, false);
  if (word == "integer") {
    if (!abbreviates(in.tok.next(), "number", 1)) return report_error(in, kErrSyntax);
    return confirm_number(in, true);
  }
  if (abbreviates(word, "variable", 1)) return confirm_variables(in, 0);
  int kind = 0;
  if (word == "new") kind = 1;
  else if (abbreviates(word, "string", 3)) kind = 2;
  else if (uint8_t type = parse_type(word); type != 0) kind = 16 + type;
  else return report_error(in, kErrSyntax);
  if (!abbreviates(in.tok.next(), "variable", 1)) return report_error(in, kErrSyntax);
  return confirm_variables(in, kind);
}

}  // namespace korex
