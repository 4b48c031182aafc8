/*
 * Maps a typed word to the handler that runs it. A constant array holds one row per word, with the
 * shortest abbreviation accepted, the handler and an integer that lets two words share a handler:
 * keep and drop both lead to cmd_drop, with 1 and 0. find_command scans the rows from the top, and
 * command_table hands out the same array as a span. The array is static and constant, so pointers
 * and spans into it stay valid.
 */
#include "korex/interp/command_table.h"

#include "korex/interp/tokenizer.h"

namespace korex {

namespace {

// Order matters: the first row that the typed word abbreviates wins.
constexpr CommandRow kCommands[] = {
    {"append", 2, cmd_append, 0},
    {"anova", 2, cmd_anova, 0},
    {"assert", 2, cmd_assert, 0},
    {"beep", 2, cmd_beep, 0},
    {"by", 2, nullptr, 0},
    {"compress", 8, cmd_compress, 0},
    {"confirm", 4, cmd_confirm, 0},
    {"convert", 7, cmd_convert, 0},
    {"count", 3, cmd_count, 0},
    {"cox", 3, cmd_cox, 0},
    {"correlate", 3, cmd_correlate, 0},
    {"debug", 5, cmd_debug, 0},
    {"describe", 1, cmd_describe, 0},
    {"decode", 3, cmd_decode, 0},
    {"dir", 3, cmd_dir, 0},
    {"ls", 2, cmd_dir, 0},
    {"display", 2, cmd_display, 0},
    {"discard", 7, cmd_discard, 0},
    {"do", 2, cmd_do, 0},
    {"drop", 4, cmd_drop, 0},
    {"encode", 2, cmd_encode, 0},
    {"erase", 5, cmd_erase, 0},
    {"exit", 1, cmd_exit, 0},
    {"expand", 6, cmd_expand, 0},
    {"factor", 3, cmd_factor, 0},
    {"generate", 1, cmd_generate, 0},
    {"graph", 2, cmd_graph, 1},
    {"help", 1, cmd_help, 0},
    {"infile", 3, cmd_infile, 0},
    {"input", 3, cmd_input, 0},
    {"inspect", 3, cmd_inspect, 0},
    {"keep", 4, cmd_drop, 1},
    {"format", 1, cmd_format, 0},
    {"list", 1, cmd_list, 0},
    {"label", 2, cmd_label, 0},
    {"log", 2, cmd_log, 0},
    {"logit", 4, cmd_logit, 1},
    {"macro", 2, cmd_macro, 0},
    {"menu", 3, cmd_menu, 0},
    {"merge", 3, cmd_merge, 0},
    {"modify", 3, cmd_modify, 0},
    {"more", 3, cmd_more, 0},
    {"oneway", 2, cmd_tabulate, 1},
    {"outfile", 2, cmd_outfile, 0},
    {"parse", 3, cmd_parse, 0},
    {"plot", 2, cmd_graph, 0},
    {"predict", 3, cmd_predict, 0},
    {"probit", 4, cmd_logit, 0},
    {"program", 2, cmd_program, 0},
    {"query", 1, cmd_query, 0},
    {"regress", 3, cmd_regress, 0},
    {"rename", 3, cmd_rename, 0},
    {"replace", 7, cmd_replace, 0},
    {"rotate", 3, cmd_rotate, 0},
    {"run", 2, cmd_do, 1},
    {"save", 2, cmd_save, 0},
    {"set", 2, cmd_set, 0},
    {"score", 3, cmd_score, 0},
    {"shell", 2, cmd_shell, 0},
    {"sort", 2, cmd_sort, 0},
    {"stepwise", 2, cmd_stepwise, 0},
    {"summarize", 2, cmd_summarize, 0},
    {"tabulate", 2, cmd_tabulate, 0},
    {"test", 2, cmd_test, 0},
    {"type", 2, cmd_type, 0},
    {"use", 1, cmd_use, 0},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

// Because the scan stops at the first hit, a row's minimum decides what a short word can reach.
// For f, factor is passed over since it needs three letters, and format, which needs one, is
// returned; fac stops at factor.
const CommandRow* find_command(std::string_view typed) {
  for (const CommandRow& row : kCommands)
    if (abbreviates(typed, row.word, row.minimum)) return &row;
  // Null means that no row matched, which is not the same as a row whose handler is null, as in
  // the by row.
  return nullptr;
}

}  // namespace korex
