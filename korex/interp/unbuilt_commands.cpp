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
KOREX_PLACEHOLDER(cmd_confirm)
KOREX_PLACEHOLDER(cmd_dir)
KOREX_PLACEHOLDER(cmd_erase)
KOREX_PLACEHOLDER(cmd_help)
KOREX_PLACEHOLDER(cmd_menu)
KOREX_PLACEHOLDER(cmd_shell)
KOREX_PLACEHOLDER(cmd_type)
#undef KOREX_PLACEHOLDER

}  // namespace korex
