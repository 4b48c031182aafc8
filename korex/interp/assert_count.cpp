// count and assert: conditions checked over the observations in range.
#include "korex/commands.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {
namespace {

constexpr int kAssertionFalse = 9;

// Lives across the by-groups of one assert: set when any group contradicts.
bool g_assert_failed = false;

}  // namespace

// count [if exp] [in range]
int cmd_count(Interp& in, int /*arg*/) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kNo;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  begin_evaluation(in.if_expr);
  long count = 0;
  for (int i = in.parse.first; i <= in.parse.last; ++i) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    if (eval_condition(in, i)) ++count;
  }
  in.result_table[1] = double(count);
  in.console.printf("%5ld", count);
  // Under by the line is left open, because run_by starts the next group's header with a newline
  // and prints one more after the last group.
  if (in.by_state == 0) in.console.newline();
  return 0;
}

// assert exp [if exp] [in range] [, rc0]
int cmd_assert(Interp& in, int /*arg*/) {
  in.decl.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  in.decl.varlist = Allow::kNo;
  in.decl.by_allowed = true;
  in.decl.exp = Allow::kRequired;
  in.decl.exp_type = SyntaxDeclaration::ExpType::kNumeric;
  in.decl.options = true;
  // The expression has to start with "=", so the token just read is turned into one and handed
  // back to the parser. Later by-groups (by_state 2) skip this.
  if (in.by_state != 2) {
    // The text after the word is the expression.
    in.tok.token.assign(1, '=');
    in.tok.unread();
  }
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  const bool by = in.by_state != 0;
  if (by) reset_options(in);
  const bool rc0 = switch_option(in, "rc0", 1, 0) != 0;
  rc = check_options(in);
  if (rc != 0) return rc;
  // Cleared for the first group but not for later ones, so a contradiction in group 1 still counts
  // when the verdict falls after group 3.
  if (!by || in.by_state == 1) g_assert_failed = false;
  const bool last_group = !by || in.last_group;

  int first = in.parse.first, last = in.parse.last;
  // At most one observation is tested then, so a constant such as 1==2 gives no "out of" message.
  if (!in.exp_expr.depends_on_observation && !in.if_expr.depends_on_observation) {
    if (in.settings.debug) in.console.print("*");
    last = first;  // the same answer for every observation
  }
  begin_evaluation(in.if_expr);
  begin_evaluation(in.exp_expr);
  long tested = 0, contradictions = 0;
  for (int i = first; i <= last; ++i) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    if (!eval_condition(in, i)) continue;
    ++tested;
    // Exactly 0 is false; any other value passes.
    if (eval_number(in, in.exp_expr, i) == 0.0) ++contradictions;
  }

  bool message = false;
  {
    LevelGuard g(in.console, kLevelNote);
    // Nothing tested is a note and not a failure: g_assert_failed stays as it was.
    if (tested == 0) {
      in.console.print("(null assertion)");
      message = true;
    } else if (contradictions > 0) {
      g_assert_failed = true;
      // One tested observation without by prints nothing here, since the closing error line
      // already says it.
      if (tested >= 2) {
        in.console.printf("%ld contradiction%s out of %ld", contradictions, contradictions > 1 ? "s" : "", tested);
        message = true;
      } else if (by) {
        in.console.print("assertion is false");
        message = true;
      }
    }
  }
  // Earlier groups return 0 even after a contradiction, because run_by stops at the first nonzero
  // code and would leave the other groups untested.
  if (!last_group) return 0;
  if (message) {
    LevelGuard g(in.console, kLevelNote);
    in.console.newline();
  }
  if (!g_assert_failed) return 0;
  if (by) {
    LevelGuard g(in.console, kLevelNote);
    in.console.newline();
    in.console.newline();
  }
  in.console.printf_at(kLevelError, "assertion is false\n");
  // rc0 changes the return code but not the error text.
  return rc0 ? 0 : kAssertionFalse;
}

}  // namespace korex
