// expand: copies of observations appended at the end of the data.
#include <cmath>
#include <string>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

// expand =exp [if] [in] [, clear replace]
int cmd_expand(Interp& in, int /*arg*/) {
  SyntaxDeclaration& d = in.decl;
  d.data_kind = SyntaxDeclaration::DataKindRule::kDataOnly;
  d.varlist = Allow::kNo;
  d.exp = Allow::kRequired;
  d.options = true;
  // The "=" may be left out: "expand 2" is "expand = 2". With no expression
  // at all the parser's "=exp required" stands.
  const size_t after_word = in.tok.cursor;
  const std::string first = in.tok.next();
  in.tok.set_cursor(after_word);
  if (first != "=" && !first.empty() && first != "," && first != "if" && first != "in") {
    in.tok.token.assign(1, '=');
    in.tok.unread();
  }
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  bool clear = find_option(in, "clear", 5, false) != 0;
  if (find_option(in, "replace", 7, false) != 0) clear = true;
  if ((rc = check_options(in)) != 0) return rc;
  DataSet& data = in.data;
  if (data.changed && !clear) return report_error(in, kErrDataWouldBeLost);

  const ParseResults& r = in.parse;
  const int start = data.N;
  const int room = data.max_observations() - 1;
  int last = start;
  begin_evaluation(in.exp_expr);
  begin_evaluation(in.if_expr);
  // The copies are built past N and counted only at the end, so the
  // expression keeps seeing the data as they were.
  for (int i = r.first; i <= r.last; ++i) {
    if (in.interrupted()) return report_error(in, kErrBreak);
    if (r.if_given && !eval_condition(in, i)) continue;
    double x = eval_number(in, in.exp_expr, i);
    if (is_missing(x) || x < 2) continue;
    double copies = std::trunc(x) - 1;
    if (copies > room - last) return report_error(in, kErrNoRoomObservations);
    for (int k = 0; k < int(copies); ++k) data.copy_observation(i, ++last);
  }
  const int created = last - start;
  if (created > 0) {
    data.N = last;
    data.changed = true;
    data.sort_list.clear();
  }
  in.console.printf_at(kLevelNote, "(%d observation%s created)\n", created, created == 1 ? "" : "s");
  return 0;
}

}  // namespace korex
