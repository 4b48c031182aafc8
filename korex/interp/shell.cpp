// shell [command] and !command: runs the system's command interpreter on
// the command typed (handed over as one argument, nothing added), or an
// interactive one for an empty command. The data and the named blocks stay
// where they are in memory while it runs.
#include <string>

#include "korex/commands.h"
#include "korex/interp/interp.h"
#include "korex/interp/messages.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace korex {

namespace {
constexpr int kShellNotRun = 701;
}  // namespace

int cmd_shell(Interp& in, int) {
  if (in.by_state != 0) return report_error(in, kErrNotWithBy);
  std::string_view rest = in.tok.rest();
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::string command(rest);
  in.tok.set_cursor(in.tok.line.size());
  Console& c = in.console;
  if (command.empty()) {
    long free_kb = platform::free_memory_kilobytes();
    c.printf_at(kLevelNote, "(%luK free, type EXIT to return to Korex)", static_cast<unsigned long>(free_kb));
  }
  c.newline();
  c.reset_colour();
  platform::screen_flush();
  int status = 0;
  if (platform::run_command_interpreter(command, &status) != 0) return kShellNotRun;
  // The child may have left the terminal anywhere: the pause counts afresh.
  c.screen.lines = 0;
  c.screen.column = 0;
  return 0;
}

}  // namespace korex
