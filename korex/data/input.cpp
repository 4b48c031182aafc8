// input: values typed at the keyboard, or the lines of a do-file that
// follow the command, one observation per line until "end".
#include <cstdio>
#include <string>
#include <vector>

#include "korex/commands.h"
#include "korex/data/list.h"
#include "korex/data/raw_values.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

namespace {

// More variables than this are refused before any cell is written, and the variables just created
// are removed again.
constexpr int kMaxEntered = 255;
constexpr int kErrNothingToInput = 104;

// One variable's entry on the current line. A whole line is gathered here before any of it is
// stored, so a number that cannot be read leaves the data untouched.
struct Value {
  std::string text;
  bool quoted = false;
  double number = kMissing;
};

// Reads the values of one line. Returns 1 for "end", 0 for values, -1 when
// a number could not be read (the message is out; the line is asked again).
int read_line_values(Interp& in, const std::vector<int>& vars, const ValueRule& rule, std::vector<Value>& values) {
  Tokenizer& t = in.tok;
  t.set_cursor(0);
  for (size_t k = 0; k < vars.size(); ++k) {
    std::string token = t.next(Delimiters::kNumeric);
    // Only the first token can end the input. A quoted one still carries its leading quote here,
    // so "end" in quotes is an ordinary value, as is end in a later position.
    if (k == 0 && token == "end") return 1;
    Value& value = values[k];
    value.quoted = !token.empty() && token[0] == '"';
    value.text = value.quoted ? token.substr(1) : token;
    // String variables take the text as typed and leave number unused.
    if (!in.data.is_string(vars[k]) &&
        !read_numeric_value(in, vars[k], value.text, value.quoted, rule, &value.number))
      return -1;
  }
  return 0;
}

}  // namespace

int cmd_input(Interp& in, int) {
  DataSet& data = in.data;
  // Taken before parsing, because parsing may create the new variables: those above old_k belong
  // to this command.
  const int old_n = data.N, old_k = data.K;
  SyntaxDeclaration& d = in.decl;
  d.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  d.new_variables = true;
  d.in = SyntaxDeclaration::InRule::kNo;
  d.if_rule = SyntaxDeclaration::IfRule::kNo;
  d.options = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  // Removes the new variables when the command is refused before input starts. Later errors return
  // directly and keep the observations already entered.
  auto fail = [&](int code) {
    data.truncate_variables(old_k);
    return code;
  };
  ValueRule rule;
  rule.automatic = switch_option(in, "automatic", 1, 0) == 1;
  rule.labels = switch_option(in, "label", 1, 0) == 1 || rule.automatic;
  if ((rc = check_options(in)) != 0) return fail(rc);

  std::vector<int> vars;
  bool fill_existing = false;  // new variables for the observations already there
  if (data.K == old_k) {
    if (data.K == 0) {
      in.console.print_at(kLevelError, "Nothing to input\n");
      return kErrNothingToInput;
    }
    for (int v = 1; v <= data.K; ++v) vars.push_back(v);
  } else {
    for (int v = old_k + 1; v <= data.K; ++v) vars.push_back(v);
    fill_existing = old_n > 0;
  }
  if (vars.size() > size_t(kMaxEntered)) return fail(report_error(in, kErrTooManyVariables));
  if (data.K > old_k) {
    // The new cells of the observations already there start missing (empty).
    for (int v = old_k + 1; v <= data.K; ++v)
      for (int i = 1; i <= old_n; ++i) {
        if (data.is_string(v)) data.put_string(v, i, {});
        else data.put_number(v, i, kMissing);
      }
    data.changed = true;
  }

  if (list_header(in, vars, true, 1)) return 1;
  std::vector<Value> values(vars.size());
  // With 10 observations, new variables are filled from 1 to 10, while input into the existing
  // variables starts at 11.
  int obs = fill_existing ? 1 : data.N + 1;
  for (;;) {
    if (fill_existing && obs > old_n) break;
    if (!fill_existing && data.make_room(obs) != 0) return report_error(in, kErrNoRoomObservations);
    {
      char number[16];
      std::snprintf(number, sizeof number, "%3d", obs);
      LevelGuard g(in.console, kLevelNote);
      in.console.print(number, kToBoth, false);
    }
    if (!in.read_next_line()) {
      in.console.print_at(kLevelNote, "\n");
      return report_error(in, in.interrupted() ? kErrBreak : kErrUnexpectedEof);
    }
    int got = read_line_values(in, vars, rule, values);
    if (got == 1) break;
    // obs has not moved, so the same observation number is prompted again.
    if (got < 0) continue;
    if (!fill_existing) {
      // The count grows only once a line has been read in full; otherwise "end" would leave an
      // empty observation behind.
      if ((rc = data.set_observations(obs)) != 0) return report_error(in, rc);
    }
    for (size_t k = 0; k < vars.size(); ++k) {
      if (data.is_string(vars[k])) data.put_string(vars[k], obs, values[k].text);
      else data.put_number(vars[k], obs, values[k].number);
    }
    data.changed = true;
    // The entered values may break the recorded sort order.
    data.sort_list.clear();
    ++obs;
  }
  return 0;
}

}  // namespace korex
