// Placeholders for commands that are not in this build: each answers that
// the command is not available. A real definition elsewhere replaces the
// placeholder at link time (these are weak symbols).
#include <string>

#include "korex/commands.h"
#include "korex/data/expression.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"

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
KOREX_PLACEHOLDER(cmd_assert)
KOREX_PLACEHOLDER(cmd_beep)
KOREX_PLACEHOLDER(cmd_confirm)
KOREX_PLACEHOLDER(cmd_count)
KOREX_PLACEHOLDER(cmd_debug)
KOREX_PLACEHOLDER(cmd_dir)
KOREX_PLACEHOLDER(cmd_display)
KOREX_PLACEHOLDER(cmd_discard)
KOREX_PLACEHOLDER(cmd_do)
KOREX_PLACEHOLDER(cmd_erase)
KOREX_PLACEHOLDER(cmd_help)
KOREX_PLACEHOLDER(cmd_log)
KOREX_PLACEHOLDER(cmd_macro)
KOREX_PLACEHOLDER(cmd_menu)
KOREX_PLACEHOLDER(cmd_more)
KOREX_PLACEHOLDER(cmd_parse)
KOREX_PLACEHOLDER(cmd_program)
KOREX_PLACEHOLDER(cmd_query)
KOREX_PLACEHOLDER(cmd_set)
KOREX_PLACEHOLDER(cmd_shell)
KOREX_PLACEHOLDER(cmd_type)
KOREX_PLACEHOLDER(cmd_append)
KOREX_PLACEHOLDER(cmd_compress)
KOREX_PLACEHOLDER(cmd_convert)
KOREX_PLACEHOLDER(cmd_describe)
KOREX_PLACEHOLDER(cmd_decode)
KOREX_PLACEHOLDER(cmd_drop)
KOREX_PLACEHOLDER(cmd_encode)
KOREX_PLACEHOLDER(cmd_expand)
KOREX_PLACEHOLDER(cmd_format)
KOREX_PLACEHOLDER(cmd_generate)
KOREX_PLACEHOLDER(cmd_infile)
KOREX_PLACEHOLDER(cmd_input)
KOREX_PLACEHOLDER(cmd_inspect)
KOREX_PLACEHOLDER(cmd_label)
KOREX_PLACEHOLDER(cmd_list)
KOREX_PLACEHOLDER(cmd_merge)
KOREX_PLACEHOLDER(cmd_modify)
KOREX_PLACEHOLDER(cmd_outfile)
KOREX_PLACEHOLDER(cmd_rename)
KOREX_PLACEHOLDER(cmd_replace)
KOREX_PLACEHOLDER(cmd_save)
KOREX_PLACEHOLDER(cmd_sort)
KOREX_PLACEHOLDER(cmd_use)
KOREX_PLACEHOLDER(cmd_correlate)
KOREX_PLACEHOLDER(cmd_predict)
KOREX_PLACEHOLDER(cmd_regress)
KOREX_PLACEHOLDER(cmd_summarize)
KOREX_PLACEHOLDER(cmd_tabulate)
KOREX_PLACEHOLDER(cmd_graph)
#undef KOREX_PLACEHOLDER

// Without the do-file layer: no stored programs, no ado path.
__attribute__((weak)) int expand_macros(Interp&) { return 0; }
__attribute__((weak)) int run_stored_program_if_any(Interp&, std::string_view) { return -1; }
__attribute__((weak)) int run_from_ado_path(Interp& in, std::string_view) { return report_error(in, kErrUnrecognized); }
__attribute__((weak)) int define_default_macros(Interp&) { return 0; }

// Without the expression compiler every expression is refused.
__attribute__((weak)) size_t expression_extent(std::string_view line, size_t start, ExpressionEnd) {
  size_t comma = line.find(',', start);
  return comma == std::string_view::npos ? line.size() : comma;
}
__attribute__((weak)) int compile_expression(Interp& in, CompiledExpression&, std::string_view, size_t, size_t) {
  return report_error(in, kErrSyntax);
}
__attribute__((weak)) void begin_evaluation(CompiledExpression& e) {
  for (double& s : e.sums) s = 0;
}
__attribute__((weak)) double eval_number(Interp&, CompiledExpression&, int) { return kMissing; }
__attribute__((weak)) int eval_string(Interp&, CompiledExpression&, int, char* buf) {
  buf[0] = 0;
  return 0;
}
__attribute__((weak)) bool eval_condition(Interp&, int) { return true; }

}  // namespace korex
