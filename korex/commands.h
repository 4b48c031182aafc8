// Every command handler of korex. A handler takes the interpreter state with
// the tokenizer positioned after the command word, and the table row's
// argument, and returns a return code.
#pragma once

namespace korex {

struct Interp;
using CommandHandler = int (*)(Interp& in, int arg);

#define KOREX_HANDLER(name) [[nodiscard]] int name(Interp& in, int arg)
// interp/
KOREX_HANDLER(cmd_assert);
KOREX_HANDLER(cmd_beep);
KOREX_HANDLER(cmd_confirm);
KOREX_HANDLER(cmd_count);
KOREX_HANDLER(cmd_debug);
KOREX_HANDLER(cmd_dir);
KOREX_HANDLER(cmd_display);
KOREX_HANDLER(cmd_discard);
KOREX_HANDLER(cmd_do);        // arg 0 do, 1 run
KOREX_HANDLER(cmd_erase);
KOREX_HANDLER(cmd_exit);
KOREX_HANDLER(cmd_help);
KOREX_HANDLER(cmd_log);
KOREX_HANDLER(cmd_macro);
KOREX_HANDLER(cmd_menu);
KOREX_HANDLER(cmd_more);
KOREX_HANDLER(cmd_parse);
KOREX_HANDLER(cmd_program);
KOREX_HANDLER(cmd_query);
KOREX_HANDLER(cmd_set);
KOREX_HANDLER(cmd_shell);
KOREX_HANDLER(cmd_type);
// data/
KOREX_HANDLER(cmd_append);
KOREX_HANDLER(cmd_compress);
KOREX_HANDLER(cmd_convert);
KOREX_HANDLER(cmd_describe);
KOREX_HANDLER(cmd_decode);
KOREX_HANDLER(cmd_drop);      // arg 0 drop, 1 keep
KOREX_HANDLER(cmd_encode);
KOREX_HANDLER(cmd_expand);
KOREX_HANDLER(cmd_format);
KOREX_HANDLER(cmd_generate);
KOREX_HANDLER(cmd_infile);
KOREX_HANDLER(cmd_input);
KOREX_HANDLER(cmd_inspect);
KOREX_HANDLER(cmd_label);
KOREX_HANDLER(cmd_list);
KOREX_HANDLER(cmd_merge);
KOREX_HANDLER(cmd_modify);
KOREX_HANDLER(cmd_outfile);
KOREX_HANDLER(cmd_rename);
KOREX_HANDLER(cmd_replace);
KOREX_HANDLER(cmd_save);
KOREX_HANDLER(cmd_sort);
KOREX_HANDLER(cmd_use);
// stats/
KOREX_HANDLER(cmd_correlate);
KOREX_HANDLER(cmd_predict);
KOREX_HANDLER(cmd_regress);
KOREX_HANDLER(cmd_summarize);
KOREX_HANDLER(cmd_tabulate);  // arg 0 tabulate, 1 oneway
// graph/
KOREX_HANDLER(cmd_graph);     // arg 1 graph, 0 plot
// Procedures not in this release: they answer that they are not available.
KOREX_HANDLER(cmd_anova);
KOREX_HANDLER(cmd_cox);
KOREX_HANDLER(cmd_factor);
KOREX_HANDLER(cmd_logit);     // arg 1 logit, 0 probit
KOREX_HANDLER(cmd_rotate);
KOREX_HANDLER(cmd_score);
KOREX_HANDLER(cmd_stepwise);
KOREX_HANDLER(cmd_test);
#undef KOREX_HANDLER

}  // namespace korex
