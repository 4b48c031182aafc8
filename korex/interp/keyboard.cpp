#include "korex/interp/keyboard.h"

#include <cstdio>
#include <string>

#include "korex/interp/messages.h"
#include "korex/interp/tokenizer.h"
#include "korex/interp/line_editor.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace korex {

namespace {

constexpr size_t kReviewRingBytes = 1001;
constexpr int kEditorColumns = 79;

// Reads one raw line from standard input; false at the end of input.
bool read_stdin_line(std::string& line) {
  static platform::File input = platform::standard_input();
  static std::string pending;
  static bool at_end = false;
  line.clear();
  for (;;) {
    size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      line.assign(pending, 0, nl);
      pending.erase(0, nl + 1);
      break;
    }
    if (at_end) {
      if (pending.empty()) return false;
      line.swap(pending);
      pending.clear();
      break;
    }
    char buf[4096];
    size_t got = 0;
    if (platform::read_file(input, buf, sizeof buf, &got) != 0 || got == 0) at_end = true;
    else pending.append(buf, got);
  }
  std::string clean;
  clean.reserve(line.size());
  for (char c : line) {
    if (c == '\r') continue;
    if (c == '\t') c = ' ';
    clean.push_back(c);
  }
  line.swap(clean);
  return true;
}

void strip_trailing_blanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

void remember(Interp& in, const std::string& line) {
  if (line.empty()) return;
  in.history.push_back(line);
  // The ring holds about a thousand bytes: the oldest lines give way.
  size_t bytes = 0;
  for (const auto& h : in.history) bytes += h.size() + 1;
  while (bytes + 1 > kReviewRingBytes && in.history.size() > 1) {
    bytes -= in.history.front().size() + 1;
    in.history.erase(in.history.begin());
  }
}

class BatchKeyboard : public LineSource {
 public:
  bool is_keyboard() const override { return true; }
  bool read(Interp& in, std::string& line) override {
    for (;;) {
      if (!read_stdin_line(line)) return false;
      if (line.size() > size_t(kMaxTypedLine)) line.resize(kMaxTypedLine);
      {
        // Shown as the line editor shows typed input: continued rows at the
        // editor's 79 columns, whatever the display linesize.
        LevelGuard g(in.console, kLevelInput);
        OutputStream& screen = in.console.screen;
        int width = screen.line_width;
        screen.line_width = kEditorColumns;
        in.console.print("", kToScreen, false);
        in.console.print(". " + line + "\n", kToScreen, false);
        screen.line_width = width;
      }
      strip_trailing_blanks(line);
      size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && line[first] == '#') {
        if (handle_reader_command(in, line.substr(first))) continue;
      }
      remember(in, line);
      {
        LevelGuard g(in.console, kLevelInput);
        in.console.print(". " + line + "\n", kToLog, false);
      }
      in.console.log_command_line(line);
      return true;
    }
  }

  // Returns true when the line was a reader command (handled here).
  static bool handle_reader_command(Interp& in, const std::string& text) {
    Tokenizer t;
    t.set_line(std::string_view(text).substr(1));
    std::string word = t.next();
    if (abbreviates(word, "review", 1)) {
      review_history(in, t.rest());
    } else {
      in.console.print_at(kLevelError, "Unknown #command\n");
    }
    return true;
  }
};

// The terminal: the prompt, then the line editor.
class TerminalKeyboard : public LineSource {
 public:
  bool is_keyboard() const override { return true; }
  bool read(Interp& in, std::string& line) override {
    for (;;) {
      Console& c = in.console;
      {
        LevelGuard g(c, kLevelInput);
        c.print("", kToScreen, false);
      }
      c.write_raw(". ");
      if (c.beep_setting) c.write_raw("\a");
      c.set_colour(kLevelInput);
      bool ok = edit_line(in, line, 2, kMaxTypedLine);
      c.screen.column = 0;
      if (!ok) return false;
      strip_trailing_blanks(line);
      size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && line[first] == '#') {
        BatchKeyboard::handle_reader_command(in, line.substr(first));
        continue;
      }
      remember(in, line);
      {
        LevelGuard g(c, kLevelInput);
        c.print(". " + line + "\n", kToLog, false);
      }
      c.log_command_line(line);
      return true;
    }
  }
};

}  // namespace

void review_history(Interp& in, std::string_view arguments) {
  Tokenizer t;
  t.set_line(arguments);
  long a = 5, b = -1;
  std::string first = t.next(Delimiters::kNumeric);
  if (!first.empty() && !parse_integer(first, &a)) a = 5;
  std::string second = t.next(Delimiters::kNumeric);
  if (second.empty() || !parse_integer(second, &b)) b = a;
  if (b < 1 || b > a) b = a;
  LevelGuard g(in.console, kLevelNote);
  bool shown = false;
  long count = long(in.history.size());
  // Lines older than the ring are empty and never shown before a real one,
  // so the walk may start at the oldest line kept.
  long start = a > count ? count : a;
  for (long i = start; i >= a - b + 1 && i >= 1; --i) {
    std::string line = i <= count ? in.history[size_t(count - i)] : std::string();
    if (!shown && line.empty()) continue;
    shown = true;
    char num[24];
    std::snprintf(num, sizeof num, "%ld ", i);
    if (in.console.print(std::string(num) + line + "\n")) break;
  }
}

bool read_keyboard_line(Interp& in, std::string& line, int max_length) {
  if (in.interactive) {
    bool ok = edit_line(in, line, in.console.screen.column, max_length);
    in.console.screen.column = 0;  // Enter left the cursor at the start of a new row
    return ok;
  }
  if (!read_stdin_line(line)) return false;
  if (line.size() > size_t(max_length)) line.resize(size_t(max_length));
  // The typed text and its Enter show on the screen as at a terminal.
  LevelGuard g(in.console, kLevelInput);
  in.console.print(line + "\n", kToScreen);
  return true;
}

std::unique_ptr<LineSource> make_keyboard_source(bool terminal) {
  if (terminal) return std::make_unique<TerminalKeyboard>();
  return std::make_unique<BatchKeyboard>();
}

}  // namespace korex
