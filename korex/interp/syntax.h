// The standard syntax parser: a command declares which elements it accepts,
// the parser checks the line, fills the parse results and reports violations.
// Options after the comma are collected and read afterwards by the command.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korex {

struct Interp;

enum class Allow : uint8_t { kNo, kOptional, kRequired };

struct SyntaxDeclaration {
  enum class DataKindRule : uint8_t { kAny, kDataOnly, kXpOnly } data_kind = DataKindRule::kAny;
  Allow varlist = Allow::kOptional;
  bool new_variables = false;         // new-variable mode
  bool varlist_or_range = false;      // one of varlist, in, if required
  enum class InRule : uint8_t { kNo, kOptional, kRequired, kExtended } in = InRule::kOptional;
  enum class IfRule : uint8_t { kNo, kOptional, kOptionalAlsoXp } if_rule = IfRule::kOptional;
  bool by_allowed = false;
  Allow exp = Allow::kNo;
  enum class ExpType : uint8_t { kNumeric, kString, kAny } exp_type = ExpType::kNumeric;
  enum class UsingRule : uint8_t { kNo, kOptional, kRequired, kOptionalDefaultAll } using_rule = UsingRule::kNo;
  bool options = false;
  bool trailing_text_left = false;    // true: trailing text is left for the command
  bool skip_allowed = false;          // _skip in new lists
  bool if_sees_new_variables = false; // the if condition may name the variables the list creates
};

inline constexpr int kMaxOptions = 20;
inline constexpr int kMaxGroups = 5;

struct ParseResults {
  std::vector<int> varlist;          // 1-based variable numbers; -1 for _skip
  std::vector<int> group_ends;       // positions in varlist where each group ends (exclusive)
  std::vector<int> group_starts;
  std::vector<std::string> value_label_names;  // new mode: per entry, the ":label" (may be empty)
  bool varlist_given = false;
  bool if_given = false;
  bool exp_given = false;
  bool in_given = false;
  int first = 1, last = 0;           // the range (the by-group range)
  std::string using_name;            // at most 63 characters
  struct Option { size_t position; bool consumed; };
  std::vector<Option> options;
  int rollback_variables = 0;        // number of variables when the parse began
  // Text of the if condition and =exp (for parse's local macros).
  std::string if_text, exp_text;
};

// Declares a line that holds nothing but options (and what the caller adds):
// no variable list, no in, no if.
void declare_options_only(SyntaxDeclaration& d);

// Runs the standard parse on the tokenizer of `in` with `in.decl`.
[[nodiscard]] int standard_parse(Interp& in);

// Option readers (after standard_parse collected the options).
// Returns the 1-based option index, or 0; positions the cursor after the word
// (after its "(" for argument options) and marks the option consumed.
int find_option(Interp& in, std::string_view name, int minimum, bool wants_argument);
int switch_option(Interp& in, std::string_view name, int minimum, int default_value);
// Words inside the parentheses joined by single blanks; empty on failure.
std::string string_option(Interp& in, std::string_view name, int minimum, size_t size, int max_words);
// Numbers separated by commas; returns the count read (0 on any error).
int number_list_option(Interp& in, std::string_view name, int minimum, int max_count, bool allow_missing, double* out);
long integer_option(Interp& in, std::string_view name, int minimum, long default_value);
[[nodiscard]] int range_check(Interp& in, long value, long lowest, long highest, std::string_view name);
[[nodiscard]] int check_options(Interp& in);
void reset_options(Interp& in);

// Variable lookup with messages: the variable number, or the negated return code.
int lookup_variable(Interp& in, std::string_view name, bool abbreviations = true);
// Creates a user variable (name checks, reserved words, room) -> return code.
[[nodiscard]] int create_variable(Interp& in, std::string_view name, uint8_t type);

}  // namespace korex
