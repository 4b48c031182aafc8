// format varlist %fmt: sets the display formats of variables.
#include <string>

#include "korex/commands.h"
#include "korex/data/number_format.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"

namespace korex {

// Parses a variable list and one % format, then stores the format only after every listed variable
// has passed the string-or-number check, so a mismatch in the last one leaves the earlier ones as
// they were.
int cmd_format(Interp& in, int) {
  SyntaxDeclaration& d = in.decl;
  d.varlist = Allow::kRequired;
  d.in = SyntaxDeclaration::InRule::kNo;
  d.if_rule = SyntaxDeclaration::IfRule::kNo;
  d.trailing_text_left = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  // The percent sign is expected as a token of its own, so the two tokens are joined again before
  // parsing.
  std::string t = in.tok.next();
  if (t != "%") return report_required(in, "%fmt");
  std::string body = in.tok.next();
  std::string text = "%" + body;
  if (!in.tok.at_end()) return report_error(in, kErrBadFormat);
  DisplayFormat f;
  if (!parse_display_format(text, &f, true)) return report_error(in, kErrBadFormat);
  for (int v : in.parse.varlist) {
    bool string_format = f.letter == 's';
    if (string_format != in.data.is_string(v))
      return report_error(in, string_format ? kErrNumericVariable : kErrStringVariable);
  }
  // The size of 7 leaves six characters and the closing zero; "%10.2f" fills it exactly.
  for (int v : in.parse.varlist) std::snprintf(in.data.var(v).format, 7, "%s", text.c_str());
  in.data.changed = true;
  return 0;
}

}  // namespace korex
