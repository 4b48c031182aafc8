// The two output streams (screen and log) with per-stream line width, page
// length and column tracking; message levels filtered by the display
// threshold; "> " continuation when a line passes the width; "--more--"
// pauses; ANSI colours by level.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korex {

enum MessageLevel : int {
  kLevelResult = 0,
  kLevelHeading = 1,
  kLevelNote = 2,
  kLevelError = 3,
  kLevelInput = 4,
  kLevelReset = 5,
};

enum Destination : int { kToScreen = 0, kToLog = 1, kToBoth = 2 };

// Where a stream's bytes go. The screen writes to standard output by default;
// tests inject their own sink to capture exact bytes.
using Sink = std::function<void(const char* bytes, size_t n)>;

struct OutputStream {
  Sink sink;
  bool active = false;
  int line_width = 79;
  int page_length = 0;
  int column = 0;
  int lines = 0;
  bool procedure_output = true;  // log: proc (all output) or noproc (commands only)
  const char* line_end = "\n";   // the screen ends lines with LF, the log file with CR LF
};

class Console {
 public:
  Console();

  OutputStream screen;
  OutputStream log;
  int log_handle = -1;        // platform file handle of the open log, -1 if none
  std::string log_name;       // absolute name for query

  int level = kLevelResult;   // message level of the output being produced
  int threshold = 0;          // display threshold
  bool ansi = false;          // ANSI colour sequences
  int video = 2;              // 0 monochrome, 1 black-and-white, 2 colour
  int more_setting = 0;       // 0 wait, 1 never pause, n>=2 timeout
  bool beep_setting = false;
  bool screen_is_terminal = false;  // pauses only happen on a real terminal
  bool colour_output = true;        // false when standard output is not a terminal

  // Reads one key for a pause; returns 0 on timeout or interrupt. Set by the
  // interpreter (keyboard layer). Null means "no keyboard": never pause.
  std::function<int(int timeout_polls)> read_pause_key;
  // Writes straight to the console, bypassing levels and the log.
  void write_raw(std::string_view text);
  // A progress note on the terminal's screen only (never the log): shown
  // at the start of a line, erased before the next output.
  void show_progress(std::string_view text) const;
  void clear_progress() const;
  // The interrupt flag, returned by every print call.
  std::function<bool()> interrupted;

  // Print(text, destination, counting). Returns the interrupt flag.
  bool print(std::string_view text, Destination dest = kToBoth, bool counting = true);
  bool print_at(int lvl, std::string_view text, Destination dest = kToBoth);
  bool printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  bool printf_at(int lvl, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  bool newline(Destination dest = kToBoth) { return print("\n", dest); }
  bool blanks(int n);
  // Writes the text and a line end to the log only while it logs commands only.
  void log_command_line(std::string_view text);
  void set_colour(int lvl);
  void reset_colour() { set_colour(kLevelReset); }
  // The pause; 1 for a new page, 0 for one more line.
  int more();
  void clear_more_mark() { more_shown_ = false; }
  int last_pause_key() const { return pause_key_; }
  void clear_pause_key() { pause_key_ = 0; }
  bool visible(int lvl) const { return lvl >= threshold; }
  bool visible() const { return level >= threshold; }

 private:
  void write_stream(OutputStream& s, std::string_view text, bool counting);
  void end_line(OutputStream& s);
  int colour_sent_ = -1;
  mutable size_t progress_length_ = 0;  // columns of the note on the screen
  bool more_shown_ = false;
  int pause_key_ = 0;
};

// Restores the message level on scope exit.
class LevelGuard {
 public:
  LevelGuard(Console& c, int lvl) : c_(c), saved_(c.level) { c.level = lvl; }
  ~LevelGuard() { c_.level = saved_; }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;

 private:
  Console& c_;
  int saved_;
};

}  // namespace korex
