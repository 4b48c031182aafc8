/*
 * Sends text to the screen and the log through two streams that each track their own column and
 * line count. print filters by message level and passes the text to write_stream, which breaks
 * long lines and calls end_line at each line end; end_line counts lines and calls more when a page
 * is full. The log is written before the screen, so a pause does not hold it back. Colour
 * sequences, the pause prompt and progress notes bypass the counters.
 */
#include "korex/interp/console.h"

#include <cstdio>
#include <cstring>

namespace korex {

namespace {
// Colour codes by message level in ANSI colour mode.
constexpr const char* kLevelColour[] = {"33", "32", "36", "31", "37", "0"};
constexpr int kPollsPerUnit = 670;
}  // namespace

Console::Console() {
  screen.active = true;
  screen.page_length = 23;
  log.line_end = "\r\n";
}

void Console::write_raw(std::string_view text) {
  clear_progress();
  if (screen.sink && !text.empty()) screen.sink(text.data(), text.size());
}

void Console::show_progress(std::string_view text) const {
  // Needs column 0, because erasing the note starts with a carriage return and would wipe real
  // text on the same line.
  if (!screen_is_terminal || !screen.sink || screen.column != 0) return;
  clear_progress();
  screen.sink(text.data(), text.size());
  progress_length_ = text.size();
}

void Console::clear_progress() const {
  if (progress_length_ == 0 || !screen.sink) return;
  const std::string blank = "\r" + std::string(progress_length_, ' ') + "\r";
  progress_length_ = 0;
  screen.sink(blank.data(), blank.size());
}

void Console::end_line(OutputStream& s) {
  s.column = 0;
  if (s.page_length == 0) return;
  ++s.lines;
  // With page_length 23 the 24th line end is the first to pause. If more returns 0 the count stays
  // above the limit, so a later line end asks again, which gives line-by-line paging.
  if (s.lines > s.page_length && more() == 1) s.lines = 0;
}

void Console::write_stream(OutputStream& s, std::string_view text, bool counting) {
  if (&s == &screen) clear_progress();
  if (!counting) s.lines = 0;
  while (s.active && !text.empty()) {
    size_t n = text.size();
    size_t e = text.back() == '\n' ? 1 : 0;
    // The final line end does not count towards the width. At width 79 and column 0, 100
    // characters give 79, a line end, then "> " and the other 21, leaving column 23.
    if (long(s.column) + long(n - e) > s.line_width) {
      long k = s.line_width - s.column;
      if (k < 0) k = 0;
      if (s.sink && k > 0) s.sink(text.data(), size_t(k));
      if (s.sink) s.sink(s.line_end, std::strlen(s.line_end));
      end_line(s);
      if (s.sink) s.sink("> ", 2);
      s.column = 2;
      text.remove_prefix(size_t(k));
      continue;
    }
    s.column += int(n);
    if (e) {
      if (s.sink && n > 1) s.sink(text.data(), n - 1);
      if (s.sink) s.sink(s.line_end, std::strlen(s.line_end));
      end_line(s);
    } else if (s.sink) {
      s.sink(text.data(), n);
    }
    return;
  }
}

bool Console::print(std::string_view text, Destination dest, bool counting) {
  // Polled before the level test, so a loop whose output is hidden still sees a Break.
  bool flag = interrupted ? interrupted() : false;
  if (level < threshold) return flag;
  if ((dest == kToLog || dest == kToBoth) && log.procedure_output) write_stream(log, text, counting);
  if (dest == kToScreen || dest == kToBoth) {
    // Allows one pause per print call; further full pages in the same text reuse the key already
    // pressed.
    more_shown_ = false;
    set_colour(level);
    write_stream(screen, text, counting);
  }
  return interrupted ? interrupted() : false;
}

bool Console::print_at(int lvl, std::string_view text, Destination dest) {
  LevelGuard g(*this, lvl);
  return print(text, dest);
}

bool Console::printf(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) n = 0;
  // vsnprintf returns the length it wanted, so longer text is clipped to the 4095 bytes the buffer
  // holds.
  return print(std::string_view(buf, std::min<size_t>(size_t(n), sizeof buf - 1)));
}

bool Console::printf_at(int lvl, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) n = 0;
  LevelGuard g(*this, lvl);
  return print(std::string_view(buf, std::min<size_t>(size_t(n), sizeof buf - 1)));
}

bool Console::blanks(int n) {
  static const std::string spaces(400, ' ');
  bool flag = false;
  while (n > 0) {
    int k = std::min(n, int(spaces.size()));
    flag = print(std::string_view(spaces.data(), size_t(k)));
    n -= k;
  }
  return flag;
}

void Console::log_command_line(std::string_view text) {
  if (!log.active || log.procedure_output || !log.sink) return;
  log.sink(text.data(), text.size());
  log.sink(log.line_end, std::strlen(log.line_end));
}

void Console::set_colour(int lvl) {
  // "set ANSI on" in a pipe keeps the setting but sends no sequences.
  if (lvl == colour_sent_ || !ansi || !colour_output) return;
  // Remembered so that repeated output at one level sends its sequence once.
  colour_sent_ = lvl;
  char seq[16];
  if (video == 2) std::snprintf(seq, sizeof seq, "\x1b[0;1;%sm", kLevelColour[lvl < 0 || lvl > 5 ? 5 : lvl]);
  else std::snprintf(seq, sizeof seq, "%s", lvl == kLevelInput ? "\x1b[1m" : "\x1b[0m");
  write_raw(seq);
}

int Console::more() {
  if (more_setting == 1) return 1;
  if (!screen_is_terminal || !read_pause_key) return 1;
  if (!more_shown_) {
    more_shown_ = true;
    set_colour(kLevelNote);
    write_raw("--more--");
    if (beep_setting) write_raw("\a");
    int timeout = more_setting >= 2 ? more_setting * kPollsPerUnit : 0;
    pause_key_ = read_pause_key(timeout);
    write_raw("\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\b");
  }
  return pause_key_ == '\r' || pause_key_ == '\n' ? 0 : 1;
}

}  // namespace korex
