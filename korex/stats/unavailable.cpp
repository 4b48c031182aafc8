// Procedures whose words are reserved in the command table but which this
// release does not carry. Each says so and fails, so that scripts stop.
#include <string>

#include "korex/commands.h"
#include "korex/interp/interp.h"

namespace korex {

namespace {
int procedure_not_available(Interp& in) {
  LevelGuard g(in.console, kLevelError);
  in.console.print("command " + in.command_word + " is not available in this release\n");
  return 199;
}
}  // namespace

int cmd_anova(Interp& in, int) { return procedure_not_available(in); }
int cmd_cox(Interp& in, int) { return procedure_not_available(in); }
int cmd_factor(Interp& in, int) { return procedure_not_available(in); }
int cmd_logit(Interp& in, int) { return procedure_not_available(in); }
int cmd_rotate(Interp& in, int) { return procedure_not_available(in); }
int cmd_score(Interp& in, int) { return procedure_not_available(in); }
int cmd_stepwise(Interp& in, int) { return procedure_not_available(in); }
int cmd_test(Interp& in, int) { return procedure_not_available(in); }

}  // namespace korex
