// The command loop: Run line, Dispatch, Report and the prefixes and blocks
// that wrap other commands.
#pragma once
#include <string_view>

namespace korex {

struct Interp;

// Executes in.tok.line as one command line; 1 to continue, 0 on exit.
int run_line(Interp& in);
// Runs the command whose word is in.command_word (rest of the line in the tokenizer).
[[nodiscard]] int dispatch(Interp& in);
// Prints the r(#) line and the timer line.
void report(Interp& in, int rc, bool timed, int start_hundredths);
// Runs a block that starts on the current line (after its "{").
[[nodiscard]] int run_block(Interp& in);
// Reads the next token as the command word (cut to 9 characters).
void take_command_word(Interp& in);
// Resets the per-command parse state (declaration, pools, option table).
void reset_command_state(Interp& in);

// Hooks of the do-file and program layer (stored programs, ado path).
// Returns -1 when no program of that exact name exists, else its return code.
int run_stored_program_if_any(Interp& in, std::string_view name);
// Resolves a word on the ado path; returns 199 after the message when it fails.
int run_from_ado_path(Interp& in, std::string_view word);

}  // namespace korex
