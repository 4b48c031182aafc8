// modify: shows each chosen observation as list does and asks for a new
// value of each variable; an empty answer keeps the value, "end" stops.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/list.h"
#include "korex/data/raw_values.h"
#include "korex/interp/interp.h"
#include "korex/interp/keyboard.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// Walks the chosen observations, prints each through list_table, then prompts for its variables
// one at a time. An accepted answer is stored at once, so values entered before "end", an
// interrupt or end of input remain. Each stored value also shortens the sort order and marks the
// data as changed. g_ended carries an "end" over to later calls of cmd_modify.
constexpr int kMaxModified = 255;
constexpr int kMaxAnswer = 25;

// "end" typed in one by-group ends the groups that follow too.
bool g_ended = false;

void show_current(Interp& in, int v, int i) {
  const DataSet& data = in.data;
  std::string value;
  if (data.is_string(v)) {
    char s[96];
    data.get_string(v, i, s);
    value = s;
  } else {
    format_number(data.var(v).format, data.get_number(v, i), value);
  }
  char head[24];
  // The same head is printed twice: with the current value, then alone as the prompt on the next
  // line.
  std::snprintf(head, sizeof head, "%10s = ", data.var(v).name);
  in.console.print_at(kLevelResult, std::string(head) + value + "\n");
  LevelGuard g(in.console, kLevelNote);
  in.console.print(head, kToBoth, false);
}

// A variable whose values change no longer orders the data: the sort keys
// from it on are dropped.
void unsort_by(DataSet& data, int v) {
  // A variable that is not a sort key gives end(), and nothing is erased. With keys 3, 5, 2, a
  // change to 5 leaves just 3.
  auto at = std::find(data.sort_list.begin(), data.sort_list.end(), int16_t(v));
  data.sort_list.erase(at, data.sort_list.end());
}

}  // namespace

int cmd_modify(Interp& in, int) {
  DataSet& data = in.data;
  SyntaxDeclaration& d = in.decl;
  d.options = true;
  d.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  if (in.by_state != 0) reset_options(in);
  ValueRule rule;
  rule.labels = switch_option(in, "label", 1, 1) == 1;
  rule.automatic = switch_option(in, "automatic", 1, 0) == 1;
  if ((rc = check_options(in)) != 0) return rc;
  const std::vector<int> vars = in.parse.varlist;
  if (vars.size() > size_t(kMaxModified)) return report_error(in, kErrTooManyVariables);
  // Any state but 2 starts afresh and clears the flag; in state 2 an earlier "end" makes the call
  // return before it shows anything.
  if (in.by_state != 2) g_ended = false;
  else if (g_ended) return 0;

  const ParseResults& r = in.parse;
  if (r.if_given) begin_evaluation(in.if_expr);
  std::string line;
  for (int i = r.first; i <= r.last; ++i) {
    if (in.interrupted()) return 1;
    if (r.if_given && !eval_condition(in, i)) continue;
    // The if condition was tested above, so use_if is false; the range i..i gives a header and a
    // single row.
    if (list_table(in, vars, i, i, false, true, rule.labels)) return 1;
    for (int v : vars) {
      // Repeats for the same variable until an answer is stored or empty; a number that
      // read_numeric_value refuses shows the value and asks again.
      for (;;) {
        show_current(in, v, i);
        if (!read_keyboard_line(in, line, kMaxAnswer)) {
          in.console.print_at(kLevelNote, "\n");
          return report_error(in, in.interrupted() ? kErrBreak : kErrUnexpectedEof);
        }
        std::string_view answer = trim_blanks(line);
        if (answer.empty()) break;
        if (answer == "end") {
          g_ended = true;
          return 0;
        }
        // Quotes come off after the tests for empty and "end", so a string variable can be given
        // the text end, an empty text or outer blanks by quoting it.
        bool quoted = answer[0] == '"';
        if (quoted) {
          answer.remove_prefix(1);
          if (!answer.empty() && answer.back() == '"') answer.remove_suffix(1);
        }
        if (data.is_string(v)) {
          data.put_string(v, i, answer);
        } else {
          double x = kMissing;
          if (!read_numeric_value(in, v, answer, quoted, rule, &x)) continue;
          data.put_number(v, i, x);
        }
        unsort_by(data, v);
        data.changed = true;
        break;
      }
    }
  }
  return 0;
}

}  // namespace korex
