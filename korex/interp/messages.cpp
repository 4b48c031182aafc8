/*
 * Turns an internal error number, or a failure with a name in it, into a printed message and the
 * return code the caller hands back. report_error() looks the number up in a table; the other
 * functions carry their own wording and code, or pass the case on to one that does. Printing goes
 * through print_error(), which sets the console level for that text. Before a syntax error, "not
 * allowed" or "required" is printed, variables beyond the rollback mark in in.parse are dropped.
 */
#include "korex/interp/messages.h"

#include <string>

#include "korex/interp/interp.h"

namespace korex {

namespace {

// The number and the return code are kept apart because they can differ: 105 prints "not sorted"
// and returns 5, and 7197 and 7198 both return 198.
struct MessageRow {
  int number;
  const char* text;
  int return_code;
};

// Checked in this order; 900-999 is one range test made after 1000.
constexpr MessageRow kMessages[] = {
    {1, "", 1},
    {2, "not possible on xp data\n", 210},
    {3, "requires xp data\n", 211},
    {4, "invalid syntax\n", 198},
    {5, "expression too long\n", 130},
    {6, "invalid %format\n", 120},
    {13, "no; data in memory would be lost\n", 4},
    {15, "request may not be combined with by\n", 190},  // preceded by a line end
    {17, "no data set in use\n", 3},
    {18, "you must start with an empty data set\n", 18},
    {19, "last estimates not found\n", 301},
    {21, "not possible with test\n", 131},
    {22, "last test not found\n", 302},
    {102, "too few variables specified\n", 102},
    {103, "too many variables specified\n", 103},
    {105, "not sorted\n", 5},
    {107, "not possible with numeric variable\n", 107},
    {108, "not possible with string variable\n", 108},
    {109, "type mismatch\n", 109},
    {111, "no variables defined\n", 111},
    {134, "too many values\n", 134},
    {135, "not possible with weighted data\n", 135},
    {140, "repeated categorical variable in term\n", 140},
    {141, "repeated term\n", 141},
    {142, "attempt to classify extraneous variable\n", 142},
    {143, "variable left unclassified\n", 143},
    {144, "variable classified inconsistently\n", 144},
    {145, "term contains more than 8 variables\n", 145},
    {146, "too many variables or values\n", 146},
    {147, "term not in model\n", 147},
    {181, "may not label strings\n", 181},
    {199, "unrecognized command\n", 199},
    {401, "may not use noscale option with non-integer weights\n", 401},
    {604, "log file already open\n", 604},
    {611, "record too long\n", 611},
    {612, "unexpected end of file\n", 612},
    {613, "file does not contain dictionary\n", 613},
    {614, "dictionary invalid\n", 614},
    {1000, "system limit exceeded - see manual\n", 1000},
    {1001, "too many by variables\n", 1001},
    {1010, "no fullscreen hardware\n", 1010},
    {7196, "invalid attempt to modify label\n", 180},
    {7197, "invalid file specification\n", 198},
    {7198, "multiple by's not allowed\n", 198},
};

void roll_back_variables(Interp& in) {
  // Cuts only when K is above the mark: with K = 12 and a mark of 10 it truncates to 10.
  if (in.data.K > in.parse.rollback_variables) in.data.truncate_variables(in.parse.rollback_variables);
}

void print_error(Interp& in, std::string_view text, int level = kLevelError) {
  LevelGuard g(in.console, level);
  in.console.print(text);
}

}  // namespace

int report_error(Interp& in, int number) {
  // Tied to the number, not the return code: 7197 also returns 198 but leaves the variables alone.
  if (number == kErrSyntax) roll_back_variables(in);
  // Not a failure: it prints as a note and returns 0, so a caller that passes the code on ends
  // without an error.
  if (number == kErrNoObservations) {
    print_error(in, "no observations\n", kLevelNote);
    return 0;
  }
  for (const MessageRow& row : kMessages) {
    if (row.number == number) {
      if (number == kErrNotWithBy) print_error(in, "\n");
      print_error(in, row.text);
      return row.return_code;
    }
  }
  // Reached only by numbers without a row. 900 and 902 speak of variables, the rest of the range
  // of observations, as 950 does; the number itself is the return code.
  if (number >= 900 && number <= 999) {
    print_error(in, number == 900 || number == 902 ? "no room to add more variables\n"
                                                   : "no room to add more observations\n");
    return number;
  }
  print_error(in, "unidentifiable error\n");
  return number;
}

int report_not_allowed(Interp& in, std::string_view what) {
  roll_back_variables(in);
  print_error(in, std::string(what) + " not allowed\n");
  return 101;
}

int report_required(Interp& in, std::string_view what) {
  roll_back_variables(in);
  print_error(in, std::string(what) + " required\n");
  return 100;
}

int report_name_error(Interp& in, int kind, std::string_view name) {
  std::string n(name);
  switch (kind) {
    case kNameInvalid: print_error(in, n + " invalid name\n"); return 198;
    case kNameInvalidVarname: print_error(in, n + " invalid varname\n"); return 198;
    case kNameAlreadyDefined: print_error(in, n + " already defined\n"); return 110;
    case kNameAmbiguous: print_error(in, n + " ambiguous abbreviation\n"); return 111;
    case kNameNotFound: print_error(in, n + " not found\n"); return 111;
    // 9202 has no row and lies outside 900-999, so this prints "unidentifiable error" and returns
    // 9202.
    default: return report_error(in, 9202);
  }
}

int report_lookup_error(Interp& in, int negative, std::string_view name) {
  // Lookup failures are negated name error kinds: -4 becomes kind 4, an ambiguous abbreviation.
  // kLookupNoVariables is taken out first because its message has no name in it.
  int kind = -negative;
  if (kind == kLookupNoVariables) return report_error(in, kErrNoVariables);
  return report_name_error(in, kind, name);
}

int report_found_where(Interp& in, std::string_view token, std::string_view expected) {
  print_error(in, "'" + std::string(token) + "' found where " + std::string(expected) + " expected\n");
  return 198;
}

int report_token_invalid(Interp& in, std::string_view token, std::string_view suffix) {
  print_error(in, "'" + std::string(token) + "' invalid" + std::string(suffix) + "\n");
  return 198;
}

int report_insufficient_observations(Interp& in) {
  print_error(in, "insufficient observations\n");
  return 2001;
}

int report_numerical_overflow(Interp& in) {
  print_error(in, "numerical overflow\n");
  return 1400;
}

int report_file_error(Interp& in, std::string_view name, int rc) {
  // Also the text for a code the switch does not know; the code still goes back unchanged, so 699
  // prints this and returns 699.
  const char* text = "could not be opened";
  switch (rc) {
    case 601: text = "not found"; break;
    case 602: text = "already exists"; break;
    case 603: text = "could not be opened"; break;
    case 610: text = "not Korex format"; break;
    default: break;
  }
  print_error(in, "file " + std::string(name) + " " + text + "\n");
  return rc;
}

}  // namespace korex
