// Placeholders for commands that are not in this release: each answers that
// the command is not available and fails, so that scripts stop. A real
// definition elsewhere replaces its placeholder at link time (weak symbols).
#include <string>

#include "korex/commands.h"
#include "korex/interp/interp.h"

namespace korex {

namespace {
int not_available(Interp& in) {
  LevelGuard g(in.console, kLevelError);
  in.console.print("command " + in.command_word + " is not available in this release\n");
  return 199;
}
}  // namespace

#define KOREX_PLACEHOLDER(name) \
  __attribute__((weak)) int name(Interp& in, int) { return not_available(in); }
KOREX_PLACEHOLDER(cmd_append)
KOREX_PLACEHOLDER(cmd_compress)
KOREX_PLACEHOLDER(cmd_decode)
KOREX_PLACEHOLDER(cmd_drop)
KOREX_PLACEHOLDER(cmd_encode)
KOREX_PLACEHOLDER(cmd_expand)
KOREX_PLACEHOLDER(cmd_inspect)
KOREX_PLACEHOLDER(cmd_label)
KOREX_PLACEHOLDER(cmd_merge)
KOREX_PLACEHOLDER(cmd_rename)
// The further statistical procedures, whose words keep their table rows.
KOREX_PLACEHOLDER(cmd_cox)
KOREX_PLACEHOLDER(cmd_logit)
KOREX_PLACEHOLDER(cmd_stepwise)
KOREX_PLACEHOLDER(cmd_test)
#undef KOREX_PLACEHOLDER

}  // namespace korex
