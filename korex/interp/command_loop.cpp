/*
 * Runs command lines: run_line expands macros, takes the first word and hands it to dispatch,
 * which tries prefixes, built-in commands, stored programs and then the ado path. Prefixes, by and
 * brace blocks call dispatch or run_block again, so they nest by recursion. With execute off,
 * lines are still walked so that braces pair up, but ordinary commands do nothing. by_state is 0
 * without by, 1 in the first group and 2 in later ones. Codes travel back as return values, while
 * exit travels through exit_request.
 */
#include "korex/interp/command_loop.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "korex/data/number_format.h"
#include "korex/interp/command_table.h"
#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"
#include "platform/clock.h"

namespace korex {

namespace {

constexpr int kMaxCommandWord = 9;
constexpr int kMaxByVariables = 10;

// The prefixes and blocks tried even while the execute flag is 0. Order matters.
enum class Prefix { kCapture, kIf, kWhile, kNoisily, kQuietly, kElse };
struct PrefixRow {
  std::string_view word;
  int minimum;
  Prefix prefix;
};
constexpr PrefixRow kPrefixes[] = {
    {"capture", 3, Prefix::kCapture}, {"if", 2, Prefix::kIf},          {"while", 2, Prefix::kWhile},
    {"noisily", 1, Prefix::kNoisily}, {"quietly", 3, Prefix::kQuietly}, {"else", 4, Prefix::kElse},
};

// The command's code goes into captured_rc and 0 is returned, so a failure does not stop the
// caller. In skipped code captured_rc keeps its earlier value.
int run_capture(Interp& in) {
  take_command_word(in);
  int saved = in.console.threshold;
  in.console.threshold = 5;
  int rc = dispatch(in);
  in.console.threshold = saved;
  if (in.execute) in.captured_rc = rc;
  return 0;
}

int run_noisily_quietly(Interp& in, int value) {
  int previous = in.console.threshold;
  if (in.execute) in.console.threshold = value;
  int set_to = in.console.threshold;
  take_command_word(in);
  int rc = dispatch(in);
  // Restored only if the threshold is still the one set here, so a command that changed it itself
  // keeps its change.
  if (in.execute && in.console.threshold == set_to) in.console.threshold = previous;
  return rc;
}

int run_else(Interp& in) {
  bool saved = in.execute;
  // else_flag holds the result of the last if that was evaluated. When it was true, the else part
  // is still dispatched, with execute off, so that its block is read to the closing brace.
  if (in.else_flag) in.execute = false;
  take_command_word(in);
  int rc = dispatch(in);
  in.execute = saved;
  return rc;
}

// Evaluates the text before "{" as an if qualifier at the first observation of the range.
int evaluate_block_condition(Interp& in, const std::string& condition, bool* truth) {
  // The condition is parsed by putting it in place of the current line, so line and cursor are
  // saved here and put back on success and failure alike.
  std::string saved_line = in.tok.line;
  size_t saved_cursor = in.tok.cursor;
  in.tok.set_line("if " + condition);
  in.decl = SyntaxDeclaration{};
  in.decl.varlist = Allow::kNo;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.by_allowed = true;
  in.decl.if_rule = SyntaxDeclaration::IfRule::kOptionalAlsoXp;
  int saved_by = in.by_state;
  if (in.by_state == 2) in.by_state = 1;  // the condition is parsed afresh for every block
  int rc = standard_parse(in);
  in.by_state = saved_by;
  if (rc == 0) {
    // A parse that found no if qualifier is an error, so *truth is set only when 0 is returned.
    if (!in.parse.if_given) rc = report_error(in, kErrSyntax);
    else *truth = eval_condition(in, in.by_state != 0 ? in.by_first : 1);
  }
  in.tok.line = saved_line;
  in.tok.set_cursor(saved_cursor);
  return rc;
}

int run_if_block(Interp& in, bool is_while) {
  // Looping works by moving the program's next_line back, so while needs a running program.
  if (is_while && !in.program.running) return report_error(in, kErrSyntax);
  size_t brace = in.tok.line.find('{', in.tok.cursor);
  if (brace == std::string::npos) return report_required(in, "{");
  bool saved_execute = in.execute;
  int while_line = in.program.next_line - 1;
  bool truth = false;
  // In skipped code the condition is not evaluated and else_flag is left alone. truth stays false,
  // so a skipped while does not loop.
  if (in.execute) {
    std::string condition = in.tok.line.substr(in.tok.cursor, brace - in.tok.cursor);
    int rc = evaluate_block_condition(in, condition, &truth);
    if (rc != 0) return rc;
    in.execute = in.else_flag = truth;
  }
  // run_block runs the line from column 0, so the if or while text is blanked or it would be run
  // again. Spaces keep the brace at its position.
  for (size_t i = 0; i < brace; ++i) in.tok.line[i] = ' ';
  in.tok.set_cursor(brace);
  int rc = run_block(in);
  if (is_while && saved_execute && truth && in.program.running) in.program.next_line = while_line;
  in.execute = saved_execute;
  return rc;
}

bool same_group(const Interp& in, const std::vector<int>& vars, int a, int b) {
  char sa[96], sb[96];
  for (int v : vars) {
    if (in.data.is_string(v)) {
      in.data.get_string(v, a, sa);
      in.data.get_string(v, b, sb);
      if (std::string_view(sa) != std::string_view(sb)) return false;
    } else if (in.data.get_number(v, a) != in.data.get_number(v, b)) {
      return false;
    }
  }
  return true;
}

int run_by(Interp& in) {
  // by_state also serves as the guard against a by inside a by.
  if (in.by_state != 0) return report_error(in, kErrMultipleBy);
  if (in.data.is_xp()) return report_error(in, kErrNotOnXp);
  std::vector<int> vars;
  for (;;) {
    std::string t = in.tok.next();
    if (t == ":") break;
    if (t.empty()) return report_required(in, ":");
    int v = lookup_variable(in, t);
    if (v < 0) return -v;
    if (int(vars.size()) >= kMaxByVariables) return report_error(in, kErrTooManyBy);
    size_t i = vars.size();
    // The by variables must be the leading sort variables in the same order: data sorted by a b c
    // allow "by a b" but not "by b". This keeps equal values adjacent, which the group scan below
    // relies on.
    if (i >= in.data.sort_list.size() || in.data.sort_list[i] != v) return report_error(in, kErrNotSorted);
    vars.push_back(v);
  }
  if (vars.empty()) return report_required(in, "varlist");
  take_command_word(in);
  std::string word = in.command_word;
  // Word and cursor are kept because running the command changes both, and each group starts again
  // from them.
  size_t rest = in.tok.cursor;
  in.by_state = 1;
  // Clears the rollback on every way out, so that it cannot be called after this by has ended. The
  // return expression is evaluated first, so broken can still use it.
  struct EndRun {
    Interp& in;
    ~EndRun() { in.by_rollback = nullptr; }
  } end_run{in};
  auto broken = [&in](int rc) {
    if (rc == kErrBreak && in.by_rollback) in.by_rollback();
    return rc;
  };
  int start = 1;
  std::string text, value;
  for (;;) {
    in.console.level = kLevelNote;
    // With no observations this is met at once, and the command is not run at all.
    if (start > in.data.N) {
      in.console.newline();
      return 0;
    }
    if (in.console.visible(kLevelNote)) {
      in.console.newline();
      text = "-> ";
      char s[96];
      for (int v : vars) {
        text += in.data.var(v).name;
        text += '=';
        if (in.data.is_string(v)) {
          in.data.get_string(v, start, s);
          text += s;
        } else {
          format_number(in.data.var(v).format, in.data.get_number(v, start), value);
          text += value;
        }
        text += ' ';
      }
      text += '\n';
      in.console.print(text);
    }
    if (in.interrupted()) return broken(kErrBreak);
    // Extends the group while the next observation matches its first: values 1 1 2 give groups 1-2
    // and 3-3.
    int end = start;
    while (end < in.data.N && same_group(in, vars, start, end + 1)) ++end;
    in.by_first = start;
    in.by_last = end;
    in.parse.first = start;
    in.parse.last = end;
    // Commands that sum up over all groups, such as assert, wait for this flag.
    in.last_group = end == in.data.N;
    in.command_word = word;
    in.tok.set_cursor(rest);
    int rc = dispatch(in);
    // The first nonzero code ends the by, and later groups are not run.
    if (rc != 0) return broken(rc);
    // From the second group on, reset_command_state keeps the pools built by the first parse.
    in.by_state = 2;
    start = end + 1;
  }
}

}  // namespace

// Longer words are cut to 9 characters; the cursor still ends up after the whole word.
void take_command_word(Interp& in) {
  const std::string& t = in.tok.next();
  in.command_word = t.substr(0, kMaxCommandWord);
}

void reset_command_state(Interp& in) {
  in.decl = SyntaxDeclaration{};
  if (in.by_state != 2) {
    in.pools.clear();
    in.parse.rollback_variables = in.data.K;
  }
}

int dispatch(Interp& in) {
  reset_command_state(in);
  in.console.level = kLevelResult;
  // Runs from 1 to 32766 and then starts at 1 again, so it is not 0 after a command has started.
  if (++in.command_counter > 32766) in.command_counter = 1;
  const std::string& w = in.command_word;
  if (w.empty() || w[0] == '*') return 0;
  // run_block looks for the brace from the cursor on, so the cursor goes back to it.
  if (w[0] == '{') {
    in.tok.set_cursor(in.tok.token_start);
    return run_block(in);
  }
  for (const PrefixRow& p : kPrefixes) {
    if (!abbreviates(w, p.word, p.minimum)) continue;
    switch (p.prefix) {
      case Prefix::kCapture: return run_capture(in);
      case Prefix::kIf: return run_if_block(in, false);
      case Prefix::kWhile: return run_if_block(in, true);
      case Prefix::kNoisily: return run_noisily_quietly(in, 0);
      case Prefix::kQuietly: return run_noisily_quietly(in, 3);
      case Prefix::kElse: return run_else(in);
    }
  }
  // Comes after the prefixes on purpose: blocks nested in skipped code must still be walked to
  // find their closing braces.
  if (!in.execute) return 0;
  if (w[0] == '!') {
    // "!cmd": the rest of the word and the line are the shell command.
    in.tok.set_cursor(in.tok.token_start + 1);
    return cmd_shell(in, 1);
  }
  // The first matching row wins, and built-ins come before stored programs of the same name.
  for (const CommandRow& row : command_table()) {
    if (!abbreviates(w, row.word, row.minimum)) continue;
    if (row.word == "menu" && !in.menu_file.is_open()) continue;  // only while the menu file is open
    // A row without a handler stands for by, which is run here.
    if (!row.handler) return run_by(in);
    return row.handler(in, row.argument);
  }
  int rc = run_stored_program_if_any(in, w);
  // A negative result means no stored program has this name, so the ado path is tried next.
  if (rc >= 0) return rc;
  return run_from_ado_path(in, w);
}

int run_block(Interp& in) {
  bool saved_execute = in.execute, saved_else = in.else_flag;
  std::string& line = in.tok.line;
  size_t brace = line.find('{', in.tok.cursor);
  // Blanked so that the rest of the line is not taken for another block.
  if (brace != std::string::npos) line[brace] = ' ';
  int result = 0;
  for (;;) {
    // A break does not leave the loop: the remaining lines are read with execute off up to the
    // closing brace, or they would run as commands of their own.
    if (in.interrupted()) {
      in.execute = false;
      result = 1;
    }
    // Looks for this block's closing brace outside quotes. An opening brace ends the search, since
    // what follows belongs to an inner block that dispatch will read. In display "}" } the quoted
    // brace is passed over and the line is cut at the second.
    bool quoted = false, ended = false;
    for (size_t i = 0; i < in.tok.line.size(); ++i) {
      char c = in.tok.line[i];
      if (c == '"') quoted = !quoted;
      else if (!quoted && c == '{') break;
      else if (!quoted && c == '}') {
        in.tok.line.resize(i);
        ended = true;
        break;
      }
    }
    if (in.tok.line.find_first_not_of(' ') != std::string::npos) {
      in.tok.set_cursor(0);
      // 0 means exit was asked for. run_line has cleared exit_request by then, so it is set again
      // for the enclosing run_line.
      if (run_line(in) == 0) {
        in.execute = saved_execute;
        in.else_flag = saved_else;
        in.exit_request = true;
        return 0;
      }
      // After an error the rest of the block is walked without being executed, and the code is
      // returned at the end.
      if (in.return_code != 0) {
        in.execute = false;
        result = in.return_code;
      }
    }
    if (ended || !in.read_next_line()) break;
  }
  // Inner ifs may have changed else_flag; restoring it lets an else after this block see its own
  // if.
  in.execute = saved_execute;
  in.else_flag = saved_else;
  return result;
}

// Returns 0 when the line asked to exit and 1 otherwise, even after an error; the error code is in
// return_code.
int run_line(Interp& in) {
  in.by_state = 0;
  in.exit_request = false;
  in.clear_interrupt();
  in.last_group = true;
  bool timed = in.settings.rmsg;
  int start = timed ? int(platform::hundredths_since_midnight()) : 0;
  in.start_progress();
  int rc = expand_macros(in);
  if (rc == 0) {
    in.tok.set_cursor(0);
    take_command_word(in);
    rc = dispatch(in);
    in.end_progress();
    if (in.exit_request) {
      in.exit_request = false;
      if (in.end_program) in.terminate(0);
      return 0;
    }
  }
  in.return_code = rc;
  report(in, rc, timed, start);
  return 1;
}

void report(Interp& in, int rc, bool timed, int start) {
  // Inside a program nothing is reported.
  if (in.program.running) return;
  Console& c = in.console;
  // The level stays at 2 afterwards: the line end before the next prompt is a note.
  c.level = kLevelNote;
  // The timer is consulted now, so "set rmsg on" already reports itself and
  // "set rmsg off" does not; a line started without the timer counts 0.00.
  bool timer_on = in.settings.rmsg;
  if (rc == 0) {
    if (timer_on) c.print("r;");
  } else {
    if (rc == 1) c.print_at(kLevelError, "--Break--\n");
    c.printf("r(%d);", rc);
    if (!timer_on) c.newline();
  }
  if (timer_on) {
    int elapsed = 0;
    if (timed) {
      elapsed = int(platform::hundredths_since_midnight()) - start;
      // Past midnight the clock restarts: from 8639900 to 50 gives -8639850, and adding 8640000
      // makes 150, shown as 1.50.
      if (elapsed < 0) elapsed += 24 * 360000;
    }
    platform::TimeOfDay t = platform::time_of_day();
    c.printf(" t=%d.%02d %d:%02d:%02d\n", elapsed / 100, elapsed % 100, t.hours, t.minutes, t.seconds);
  }
}

// exit [exp] [if exp] [, clear KOREX]
int cmd_exit(Interp& in, int) {
  // A bare expression is read as "= exp"; "exit if exp" keeps its qualifier
  // (pushing "=" in front of "if" would make it an expression).
  const std::string& t = in.tok.next();
  if (!t.empty() && t != "," && t != "=" && t != "if") {
    in.tok.line.insert(in.tok.token_start, "= ");
    in.tok.set_cursor(in.tok.token_start);
  } else {
    in.tok.unread();
  }
  in.decl.varlist = Allow::kNo;
  in.decl.in = SyntaxDeclaration::InRule::kNo;
  in.decl.exp = Allow::kOptional;
  in.decl.options = true;
  in.decl.by_allowed = true;
  int rc = standard_parse(in);
  if (rc != 0) return rc;
  switch_option(in, "clear", 5, 0);
  bool end_program = switch_option(in, "KOREX", 5, 0) == 1;
  if ((rc = check_options(in)) != 0) return rc;
  int obs = in.parse.first;
  // A false condition means no exit, and execution goes on with the next line.
  if (in.parse.if_given && !eval_condition(in, obs)) return 0;
  if (in.parse.exp_given) {
    begin_evaluation(in.exp_expr);
    double v = eval_number(in, in.exp_expr, obs);
    // Missing, NaN and values beyond the int range count as 0, and fractions are dropped, so 0.5
    // is 0 too.
    long code = (v >= kMissing || std::isnan(v) || std::fabs(v) > 2147483647.0) ? 0 : long(v);
    // A nonzero code is returned like a command's error: "exit 9" stops the caller with 9 and
    // leaves exit_request unset.
    if (code != 0) return int(code);
  }
  in.exit_request = true;
  if (end_program) in.end_program = true;
  return 0;
}

}  // namespace korex
