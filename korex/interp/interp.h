// The interpreter state: one record, passed to every handler.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/data/expression.h"
#include "korex/interp/blockstore.h"
#include "korex/interp/console.h"
#include "korex/interp/settings.h"
#include "korex/interp/syntax.h"
#include "korex/interp/tokenizer.h"
#include "platform/files.h"

namespace korex {

// A source of command lines: the keyboard, a do-file or a stored program.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Fills `line` with the next raw line. Returns true, or false at the end of
  // input. Sources apply their own reader rules (comments, #delimit, echo).
  virtual bool read(struct Interp& in, std::string& line) = 0;
  virtual bool is_keyboard() const { return false; }
  virtual bool is_program() const { return false; }
};

struct ProgramState {
  bool running = false;
  std::string name;
  int next_line = 0;
};

struct Interp {
  Interp();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Console console;
  BlockStore store;
  DataSet data;
  Settings settings;
  StartupOptions startup;
  Tokenizer tok;
  SyntaxDeclaration decl;
  ParseResults parse;
  CompiledExpression if_expr;
  CompiledExpression exp_expr;
  ExpressionPools pools;
  RandomGenerator rng;
  uint32_t sort_shuffle = 1001;  // the sort command's own shuffle generator
  double result_table[kResultEntries];

  std::string command_word;     // the first token, cut to 9 characters
  int return_code = 0;
  int captured_rc = 0;          // _rc
  int estimation_kind = 0;      // 0 none, 1 regress, 2 anova, 3-5 other estimators
  bool execute = true;
  bool else_flag = false;
  int by_state = 0;             // 0 none, 1 first group, 2 later group
  bool last_group = true;
  int by_first = 1, by_last = 0;  // the current by-group (set by the by prefix)
  // Set by a command in the first group of a by run that must undo the
  // groups already done when a break stops the run (large data); the by
  // prefix calls it then, and clears it when the run ends.
  std::function<void()> by_rollback;
  int command_counter = 1;
  bool exit_request = false;
  bool end_program = false;
  int depth = 0;                // nested do-files and programs (limit 12)
  bool delimit_semicolon = false;  // #delimit of the current do-file
  ProgramState program;
  LineSource* input = nullptr;  // the current source of lines
  std::unique_ptr<LineSource> keyboard;
  // Review ring of the most recent keyboard lines (newest last).
  std::vector<std::string> history;
  bool interactive = false;     // standard input is a terminal
  // The menu file, open for the whole run when start-up found it.
  platform::File menu_file;
  std::string menu_file_name;

 private:
  mutable unsigned progress_polls_ = 0;
  mutable int64_t progress_shown_ = 0;  // seconds last shown
  int64_t progress_start_ = 0;          // milliseconds

 public:

  // The interrupt flag (set asynchronously by the platform's handler).
  // Long commands poll it; in large-data mode on a terminal the polls also
  // show how long the command has run, once it passes a second.
  bool interrupted() const;
  void clear_interrupt();
  // The start and end of the command line now running (the progress note).
  void start_progress();
  void end_progress();
  // Next line from the current source into tok.line; false at end of input.
  bool read_next_line();
  // Ends the program at once (exit, KOREX): restores the console and the handlers.
  [[noreturn]] void terminate(int status);
};

inline constexpr int kMaxDepth = 12;

}  // namespace korex
