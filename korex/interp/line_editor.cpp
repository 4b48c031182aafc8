/*
 * Edits one line of input in raw terminal mode. Each key changes a text buffer and a cursor held
 * in one Editor, and then the whole input is drawn again with escape sequences. History recall
 * only reads the interpreter's list, and the caller's string is assigned just once, at the end.
 * Every way out of the key loop passes through the same closing steps, which put the cursor below
 * the input, restore its shape and leave raw mode.
 */
#include "korex/interp/line_editor.h"

#include <cstdio>
#include <string>

#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace korex {

namespace {

struct Editor {
  Interp& in;
  std::string text;
  size_t cursor = 0;
  bool insert = false;
  // Can also equal the history size, which stands for an empty line beyond the oldest entry; PgDn
  // from there returns to the oldest.
  int history_position = -1;  // -1: the line being typed; k: k+1 lines back
  int start_column;
  size_t max_length;
  // redraw climbs this many rows before rewriting, so it must match where the last redraw left the
  // cursor.
  int cursor_row = 0;  // row of the terminal cursor, relative to the first input row

  // Text cells per row: 77 after a two-column prompt. redraw steps and divides by this, so
  // start_column must stay below kScreenColumns.
  int width() const { return kScreenColumns - start_column; }

  void out(const std::string& s) { platform::screen_write(s.data(), s.size()); }
  void beep() { out("\a"); }

  // Redraws the whole input and puts the terminal cursor at `cursor`.
  void redraw() {
    std::string s;
    if (cursor_row > 0) s += "\x1b[" + std::to_string(cursor_row) + "A";
    s += "\r\x1b[" + std::to_string(start_column) + "C";
    // A cursor-right of 0 columns moves by one on a terminal, so column 0 needs a sequence without
    // it.
    if (start_column == 0) s = cursor_row > 0 ? "\x1b[" + std::to_string(cursor_row) + "A\r" : "\r";
    int w = width();
    for (size_t i = 0; i < text.size() || i == 0; i += size_t(w)) {
      if (i > 0) s += "\r\n>" + std::string(size_t(start_column > 0 ? start_column - 1 : 0), ' ');
      s += text.substr(i, size_t(w));
      if (text.empty()) break;
    }
    // Erases what a longer earlier text left behind, on this row and below.
    s += "\x1b[J";
    int rows = text.empty() ? 0 : int((text.size() - 1) / size_t(w));
    // A full last row with the cursor at its end needs an empty continuation row to hold the
    // cursor. At width 77 with 77 characters, rows goes from 0 to 1 and the target is row 1.
    if (!text.empty() && text.size() % size_t(w) == 0 && cursor == text.size()) {
      s += "\r\n>" + std::string(size_t(start_column > 0 ? start_column - 1 : 0), ' ');
      ++rows;
    }
    int target_row = int(cursor / size_t(w));
    int target_col = start_column + int(cursor % size_t(w));
    if (rows > target_row) s += "\x1b[" + std::to_string(rows - target_row) + "A";
    s += "\r";
    if (target_col > 0) s += "\x1b[" + std::to_string(target_col) + "C";
    cursor_row = target_row;
    out(s);
  }

  // Overwriting does not lengthen the text, so it still works at max_length; only appending and
  // inserting can be refused with a beep.
  void type_char(char c) {
    if (cursor == text.size() || !insert) {
      if (cursor == text.size() && text.size() >= max_length) return beep();
      if (cursor == text.size()) text.push_back(c);
      else text[cursor] = c;
    } else {
      if (text.size() >= max_length) return beep();
      text.insert(cursor, 1, c);
    }
    ++cursor;
  }

  // Position 0 is the newest line: with three lines kept, position 2 reads index 0. The text being
  // typed is replaced and not saved.
  void set_from_history(int position) {
    int n = int(in.history.size());
    if (position < 0 || position >= n) {
      history_position = position < 0 ? -1 : n;
      text.clear();
    } else {
      history_position = position;
      text = in.history[size_t(n - 1 - position)];
    }
    if (text.size() > max_length) text.resize(max_length);
    cursor = text.size();
  }

  // A function-key macro: typed over at the cursor; a final ";" enters the line.
  bool function_key(int k) {
    std::string name = "F" + std::to_string(k);
    std::string macro = macro_or_empty(in, name);
    bool enter = !macro.empty() && macro.back() == ';';
    // Only the last semicolon is removed; earlier ones are typed as text.
    if (enter) macro.pop_back();
    for (char c : macro) {
      if (cursor == text.size() && text.size() >= max_length) break;
      if (cursor == text.size()) text.push_back(c);
      else text[cursor] = c;
      ++cursor;
    }
    return enter;
  }

  void word_left() {
    while (cursor > 0 && text[cursor - 1] == ' ') --cursor;
    while (cursor > 0 && text[cursor - 1] != ' ') --cursor;
  }
  void word_right() {
    while (cursor < text.size() && text[cursor] != ' ') ++cursor;
    while (cursor < text.size() && text[cursor] == ' ') ++cursor;
  }

  // Takes the digits at the start of the text as a line number, counted as #review counts them, so
  // 1 recalls the newest line.
  void history_by_number() {
    size_t i = 0;
    long n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') n = n * 10 + (text[i++] - '0');
    if (i == 0 || n < 1 || n > long(in.history.size())) return beep();
    set_from_history(int(n - 1));
  }
};

}  // namespace

bool edit_line(Interp& in, std::string& line, int start_column, int max_length) {
  Editor e{in, {}, 0, false, -1, start_column, size_t(max_length)};
  bool raw = platform::enter_raw_mode();
  platform::screen_flush();
  bool ok = true;
  for (;;) {
    int key = platform::read_key(-1);
    if (key == platform::kKeyNone) {
      // An interrupt returns an empty line with a true result, so the caller does not take it for
      // the end of input.
      if (platform::interrupt_requested()) {
        e.text.clear();
        e.cursor = 0;
        break;
      }
      continue;
    }
    if (key == platform::kKeyEof) {
      // Text already typed is still delivered as a line; the end is reported only when there is
      // none.
      ok = !e.text.empty();
      break;
    }
    if (key == platform::kKeyEnter) break;
    if (key >= 32 && key < 127) {
      e.type_char(char(key));
    } else {
      switch (key) {
        case platform::kKeyBackspace:
          if (e.cursor == 0) break;
          // Inside the text, overwrite mode only steps left, so the characters after the cursor
          // keep their columns.
          if (e.cursor == e.text.size()) e.text.erase(--e.cursor, 1);
          else if (e.insert) e.text.erase(--e.cursor, 1);
          else --e.cursor;
          break;
        // Stops are every eight characters of text, not screen columns: 5 goes to 8 and 8 to 16,
        // but not past the end.
        case platform::kKeyTab: e.cursor = std::min(e.text.size(), (e.cursor / 8 + 1) * 8); break;
        case platform::kKeyShiftTab: e.cursor = e.cursor == 0 ? 0 : (e.cursor - 1) / 8 * 8; break;
        case platform::kKeyLeft: if (e.cursor > 0) --e.cursor; break;
        case platform::kKeyRight: if (e.cursor < e.text.size()) ++e.cursor; break;
        case platform::kKeyCtrlLeft: e.word_left(); break;
        case platform::kKeyCtrlRight: e.word_right(); break;
        case platform::kKeyHome: e.cursor = 0; break;
        case platform::kKeyEnd: e.cursor = e.text.size(); break;
        case platform::kKeyUp: if (e.cursor >= size_t(e.width())) e.cursor -= size_t(e.width()); break;
        case platform::kKeyDown: e.cursor = std::min(e.text.size(), e.cursor + size_t(e.width())); break;
        case platform::kKeyDel: if (e.cursor < e.text.size()) e.text.erase(e.cursor, 1); break;
        case platform::kKeyCtrlEnd: e.text.resize(e.cursor); break;
        case platform::kKeyIns: e.insert = !e.insert; e.out(e.insert ? "\x1b[5 q" : "\x1b[1 q"); break;
        case platform::kKeyEsc: e.text.clear(); e.cursor = 0; e.history_position = -1; break;
        case platform::kKeyPgUp: e.set_from_history(e.history_position + 1); break;
        case platform::kKeyPgDn: e.set_from_history(e.history_position - 1 < -1 ? -1 : e.history_position - 1); break;
        case platform::kKeyCtrlPgDn: e.set_from_history(0); break;
        case platform::kKeyCtrlPgUp: e.set_from_history(int(in.history.size()) - 1); break;
        case platform::kKeyCtrlHome: e.history_by_number(); break;
        default:
          if (key >= platform::kKeyF1 && key <= platform::kKeyF10) {
            if (e.function_key(key - platform::kKeyF1 + 1)) {
              e.redraw();
              // A break here would leave only the switch and keep the key loop running.
              goto entered;
            }
          } else {
            e.beep();
          }
      }
    }
    e.redraw();
  }
entered:
  // Moves to the end first, so that the line end lands below the last wrapped row.
  e.cursor = e.text.size();
  e.redraw();
  e.out("\r\n");
  if (e.insert) e.out("\x1b[1 q");
  platform::screen_flush();
  if (raw) platform::leave_raw_mode();
  line = e.text;
  return ok;
}

}  // namespace korex
