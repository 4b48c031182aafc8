// do and run, the do-file line reader and the frame of a level.
#include "korex/interp/dofile.h"

#include <cstdio>

#include "korex/commands.h"
#include "korex/data/datafile.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/keyboard.h"
#include "korex/interp/macros.h"
#include "korex/interp/messages.h"

namespace korex {
namespace {

constexpr int kCtrlZ = 0x1A;
constexpr int kTabStop = 8;
constexpr int kEchoStartColumn = 2;  // after ". " or "> "

// Collects the echo of one physical line so that it reaches the console in
// pieces that end with their own line end (the console interprets only a
// final line end). Echoes go to screen and log at level 2 without counting.
class Echo {
 public:
  explicit Echo(Interp& in) : in_(in) {}
  void put(char c) {
    text_.push_back(c);
    ++column_;
  }
  void put(std::string_view s) {
    text_.append(s);
    column_ += int(s.size());
  }
  int column() const { return column_; }
  void end_line() {
    text_.push_back('\n');
    flush();
  }
  void continuation() {
    end_line();
    put("> ");
    // end_line leaves column_ as it was, so it is set back here; otherwise the tab stops on the
    // new line would drift.
    column_ = kEchoStartColumn;
  }
  void flush() {
    if (text_.empty()) return;
    LevelGuard g(in_.console, kLevelNote);
    in_.console.print(text_, kToBoth, false);
    text_.clear();
  }

 private:
  Interp& in_;
  std::string text_;
  int column_ = 0;
};

}  // namespace

DoFileSource::~DoFileSource() { platform::close_file(file_); }

int DoFileSource::get() {
  if (pos_ == len_) {
    if (eof_) return -1;
    size_t got = 0;
    int rc = platform::read_file(file_, buffer_, sizeof buffer_, &got);
    // A read error counts as the end of the file, and eof_ makes sure the file is not read again.
    if (rc != 0 || got == 0) {
      eof_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = got;
  }
  return buffer_[pos_++];
}

int DoFileSource::peek() {
  int c = get();
  // get has just taken this byte from the current buffer, so stepping back one is valid even when
  // the call refilled it. At the end nothing was taken and pos_ stays.
  if (c >= 0) --pos_;
  return c;
}

// Filters what read_raw returns until a line worth running turns up: blank lines and lines
// starting with * are dropped, and # lines are carried out here. False means the end or a Break,
// which the caller tells apart by the interrupt flag.
bool DoFileSource::read(Interp& in, std::string& line) {
  for (;;) {
    if (!read_raw(in, line)) return false;
    if (in.interrupted()) return false;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '*') continue;
    if (line[first] == '#') {
      reader_command(in, std::string_view(line).substr(first + 1));
      continue;
    }
    return true;
  }
}

// Uses its own tokenizer, so in.tok is left alone. An unknown word prints a message but gives the
// caller no error, so reading goes on.
void reader_command(Interp& in, std::string_view text) {
  Tokenizer t;
  t.set_line(text);
  std::string word = t.next();
  if (abbreviates(word, "delimit", 1)) {
    delimit_command(in, t.rest());
  } else if (abbreviates(word, "review", 1)) {
    review_history(in, t.rest());
  } else {
    in.console.print_at(kLevelError, "Unknown #command\n");
  }
}

// Builds one command byte by byte and echoes what it accepts. The comment depth is a member, so a
// comment left open carries into the next call, while the quote state starts afresh.
bool DoFileSource::read_raw(Interp& in, std::string& line) {
  line.clear();
  if (ended_) return false;
  Echo echo(in);
  echo.put(". ");
  bool quoted = false;
  bool stored_nonblank = false;
  bool reader_command = false;  // first non-blank is '#': ends at the line feed
  auto store = [&](char c) {
    line.push_back(c);
    if (!stored_nonblank && c != ' ') {
      stored_nonblank = true;
      reader_command = c == '#';
    }
  };
  for (;;) {
    if (line.size() >= size_t(kMaxDoLine)) {
      echo.end_line();
      in.console.printf_at(kLevelError, "input too long\n");
      line.clear();
      ended_ = true;
      return false;
    }
    int c = get();
    if (c < 0 || c == kCtrlZ) {
      // A last line without its line end is not run.
      echo.flush();
      line.clear();
      ended_ = true;
      return false;
    }
    if (c == '\n') {
      // With ; as the delimiter a line feed becomes a blank and the command goes on, except in a #
      // line, so #delimit cr works without a semicolon.
      if (!in.delimit_semicolon || reader_command) {
        echo.end_line();
        return true;
      }
      if (stored_nonblank) line.push_back(' ');
      echo.continuation();
      continue;
    }
    if (c == '\t') {
      // The echo column includes the two-character prompt: a tab right after it gives 8 - 2 = 6
      // blanks. Inside a comment they are echoed but not stored.
      int n = kTabStop - echo.column() % kTabStop;
      for (int k = 0; k < n; ++k) {
        echo.put(' ');
        if (comment_depth_ == 0) store(' ');
      }
      continue;
    }
    if (c < 32 || c > 126) continue;  // carriage returns and other bytes vanish
    if (comment_depth_ > 0) {
      echo.put(char(c));
      // Comments nest: an opening mark inside a comment raises the depth to 2, and two closing
      // marks are then needed to get back to 0.
      if (c == '*' && peek() == '/') {
        get();
        echo.put('/');
        --comment_depth_;
      } else if (c == '/' && peek() == '*') {
        get();
        echo.put('*');
        ++comment_depth_;
      }
      continue;
    }
    // Tested outside quotes, so the same two characters in a string stay text. Nothing of the
    // comment is stored: the text before and after it is joined without a blank.
    if (!quoted && c == '/' && peek() == '*') {
      get();
      echo.put("/*");
      ++comment_depth_;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && in.delimit_semicolon && !quoted && !reader_command) {
      echo.put(';');
      echo.end_line();
      return true;
    }
    echo.put(char(c));
    store(char(c));
  }
}

void delimit_command(Interp& in, std::string_view argument) {
  Tokenizer t;
  t.set_line(argument);
  // Only the exact word cr selects line feeds; any other argument, or none, selects the semicolon.
  in.delimit_semicolon = t.next() != "cr";
  LevelGuard g(in.console, kLevelNote);
  in.console.printf("delimiter now %s\n", in.delimit_semicolon ? ";" : "cr");
}

void split_arguments(std::string_view text, std::vector<std::string>& words) {
  words.clear();
  Tokenizer t;
  t.set_line(text);
  for (;;) {
    std::string w = t.next(Delimiters::kBlank);
    if (w.empty()) break;
    // The end test above runs before the quote is removed, so a token that is just the quote
    // becomes an empty argument and does not stop the loop.
    if (w[0] == '"') w.erase(0, 1);
    words.push_back(std::move(w));
  }
}

// Runs the lines of request.source one level deeper. The caller's local macros are hidden first,
// and then the arguments become _1, _2 and so on, so that setting them does not overwrite the
// caller's. Each way out of the loop is a break, so the restoring code after it also runs after an
// error, a Break or exit.
int run_level(Interp& in, const RunRequest& request) {
  const int depth = in.depth;
  if (depth >= kMaxDepth) return report_error(in, kErrSystemLimit);
  hide_local_macros(in, depth);
  char name[24];
  for (size_t k = 0; k < request.arguments.size(); ++k) {
    std::snprintf(name, sizeof name, "_%zu", k + 1);
    if (set_macro(in, name, request.arguments[k]) != 0) {
      restore_local_macros(in, depth);
      return kErrNoRoom;
    }
  }

  // The frame: everything a level may change and its caller must get back.
  // The caller's line comes back too, so that a prefix such as by can run
  // the same command again for its next group.
  const Tokenizer saved_tok = in.tok;
  const std::string saved_word = in.command_word;
  LineSource* saved_input = in.input;
  const bool saved_delimit = in.delimit_semicolon;
  const int saved_threshold = in.console.threshold;
  const int saved_more = in.console.more_setting;
  const ProgramState saved_program = in.program;
  const bool saved_timer = in.settings.rmsg;

  if (request.mode == kRunProgram) {
    in.settings.rmsg = false;
    in.program.running = true;
    in.program.name = request.program_name;
    in.program.next_line = 0;
  } else {
    // A do-file starts with line feeds as the delimiter, while a program keeps the caller's
    // setting.
    in.delimit_semicolon = false;
    in.program.running = false;
  }
  in.input = request.source;
  // run hides all but errors; under capture it stays silent.
  if (request.mode == kRunQuietly && in.console.threshold < kLevelError) in.console.threshold = kLevelError;
  ++in.depth;

  int rc = 0;
  for (;;) {
    in.clear_interrupt();
    if (request.mode != kRunProgram) {
      LevelGuard g(in.console, kLevelNote);
      in.console.print("\n", kToBoth, false);
    }
    if (!in.read_next_line()) {
      // A false read can be the end or a Break. The end gives 0, so with stop off earlier errors
      // do not reach the caller.
      rc = in.interrupted() ? 1 : 0;
      break;
    }
    if (in.interrupted()) {
      rc = 1;
      break;
    }
    if (run_line(in) == 0) {
      rc = 0;  // exit: this level ends normally
      break;
    }
    rc = in.return_code;
    if (request.stop && rc != 0) break;
  }

  in.tok = saved_tok;
  in.command_word = saved_word;
  in.input = saved_input;
  in.delimit_semicolon = saved_delimit;
  in.console.threshold = saved_threshold;
  in.console.more_setting = saved_more;
  in.program = saved_program;
  // Restored for programs alone, since only they switched it off; a do-file that changes rmsg
  // leaves its change in force.
  if (request.mode == kRunProgram) in.settings.rmsg = saved_timer;
  --in.depth;
  restore_local_macros(in, depth);
  if (request.mode == kRunDo) {
    LevelGuard g(in.console, kLevelNote);
    in.console.print("\n");
    in.console.print("end of do-file\n");
  }
  return rc;
}

int run_file(Interp& in, const std::string& name, int mode, std::vector<std::string> arguments, bool stop) {
  if (in.depth >= kMaxDepth) return report_error(in, kErrSystemLimit);
  if (platform::folder_exists(name)) return report_file_error(in, name, 603);
  platform::File file;
  int rc = platform::open_read(name, file);
  if (rc != 0) {
    bool missing = rc == platform::kFileNotFound || rc == platform::kPathNotFound || rc == platform::kInvalidName;
    return report_file_error(in, name, missing ? 601 : 603);
  }
  // Lives in this stack frame: run_level puts the caller's input back before it returns, so
  // in.input does not keep pointing here, and the destructor then closes the file.
  DoFileSource source(file);
  RunRequest request;
  request.mode = mode;
  request.source = &source;
  request.arguments = std::move(arguments);
  request.stop = stop;
  return run_level(in, request);
}

// do filename [arguments] [, nostop delay]   (arg 0 do, 1 run)
int cmd_do(Interp& in, int arg) {
  in.parse.rollback_variables = in.data.K;
  if (in.depth >= kMaxDepth) return report_error(in, kErrSystemLimit);
  std::string name = in.tok.next(Delimiters::kFileName);
  if (!name.empty() && name[0] == '"') name.erase(0, 1);
  // A comma here means options with no file name before them.
  if (name.empty() || name == ",") return report_error(in, kErrSyntax);
  if (name.size() > size_t(kMaxDoFileName)) name.resize(kMaxDoFileName);
  const size_t arguments_start = in.tok.cursor;
  size_t arguments_end = in.tok.line.size();
  bool stop = true;
  // The last comma starts the options, so in "do f a, nostop" the arguments end before it. A comma
  // inside the file name lies before arguments_start and is ignored.
  size_t comma = in.tok.line.rfind(',');
  if (comma != std::string::npos && comma >= arguments_start) {
    arguments_end = comma;
    in.tok.set_cursor(comma);
    in.decl.varlist = Allow::kNo;
    in.decl.in = SyntaxDeclaration::InRule::kNo;
    in.decl.if_rule = SyntaxDeclaration::IfRule::kNo;
    in.decl.options = true;
    int rc = standard_parse(in);
    if (rc != 0) return rc;
    stop = switch_option(in, "stop", 1, 1) != 0;
    (void)switch_option(in, "delay", 1, 0);
    rc = check_options(in);
    if (rc != 0) return rc;
  }
  std::vector<std::string> arguments;
  split_arguments(std::string_view(in.tok.line).substr(arguments_start, arguments_end - arguments_start), arguments);
  std::string full = complete_file_name(in, name, "do");
  return run_file(in, full, arg == 1 ? kRunQuietly : kRunDo, std::move(arguments), stop);
}

}  // namespace korex
