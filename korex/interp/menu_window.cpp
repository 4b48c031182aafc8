/*
 * Keeps the screen as a grid of cells and turns it into terminal escape sequences. In ANSI mode a
 * change to the grid is sent at once, after which the terminal's cursor goes back to row_ and
 * column_; in direct video mode changes stay in the grid until refresh() copies them to video_ and
 * sends the whole screen. kind_sent_ holds the colours last sent in ANSI mode and must be set to
 * -1 whenever something else may have changed them, or emit_kind() leaves out a sequence that is
 * needed.
 */
#include "korex/interp/menu_window.h"

#include <cstdio>

namespace korex {

namespace {

// Attributes of the adapter memory for kinds 0, 1, 2 by video type.
constexpr uint8_t kAttributes[3][3] = {{0x07, 0x01, 0x0f}, {0x07, 0x70, 0x0f}, {0x1b, 0x7f, 0x1e}};
// ANSI colours for kinds 0, 1, 2: monochrome and black-and-white, colour.
constexpr const char* kPlainColours[3] = {"0m", "7m", "1m"};
constexpr const char* kColourColours[3] = {"44;33;1m", "47;37;1m", "44;33;1m"};
// The PC adapter's colour numbers in the terminal's order.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The box-drawing characters of the PC character set the menus use, for a
// UTF-8 terminal; other bytes beyond ASCII show as "?".
const char* pc_glyph(uint8_t ch) {
  switch (ch) {
    case 186: return "\xe2\x95\x91";  // double vertical
    case 200: return "\xe2\x95\x9a";  // double up and right
    case 205: return "\xe2\x95\x90";  // double horizontal
    default: return "?";
  }
}

}  // namespace

MenuWindow::MenuWindow(Mode mode, int video, std::function<void(std::string_view)> out)
    : mode_(mode), video_type_(video < 0 || video > 2 ? 2 : video), out_(std::move(out)) {}

uint8_t MenuWindow::attribute(uint8_t ch, uint8_t kind) const {
  if (kind > 2) kind = 0;
  if (video_type_ == 0 && kind == kCellInput && ch == '_') return 0x0f;
  return kAttributes[video_type_][kind];
}

// Grid positions count from 0 and the terminal's from 1: cell (0, 0) is sent as 1;1, cell (24, 79)
// as 25;80.
void MenuWindow::emit_move(int row, int column) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%df", row + 1, column + 1);
  emit(buf);
}

void MenuWindow::emit_kind(uint8_t kind) {
  if (kind > 2) kind = 0;
  if (kind_sent_ == kind) return;
  kind_sent_ = kind;
  // The reset comes first so that bold or inverse from the kind before does not carry over; the
  // table's strings only complete the second sequence.
  emit("\x1b[0m\x1b[");
  emit(video_type_ == 2 ? kColourColours[kind] : kPlainColours[kind]);
}

void MenuWindow::emit_char(uint8_t ch) {
  // A control character would move the terminal's cursor or start a sequence, so it goes out as a
  // blank and the cell still takes one column.
  if (ch == 127 || ch < 32) ch = ' ';
  if (ch < 128) {
    char c = char(ch);
    emit(std::string_view(&c, 1));
  } else {
    emit(pc_glyph(ch));
  }
}

void MenuWindow::open() {
  open_ = true;
  // Must come before clear(), whose emit_kind() would otherwise take the plain colours as already
  // sent.
  kind_sent_ = -1;
  if (mode_ == Mode::kDirectVideo) emit("\x1b[?1049h");
  clear();
}

void MenuWindow::close() {
  if (!open_) return;
  open_ = false;
  if (mode_ == Mode::kDirectVideo) emit("\x1b[0m\x1b[?1049l");
  else emit("\x1b[0m\x1b[2J");
  kind_sent_ = -1;
}

void MenuWindow::clear() {
  for (auto& row : grid_)
    for (Cell& c : row) c = Cell{};
  if (mode_ == Mode::kAnsi) {
    // Many terminals fill erased cells with the current background, so the plain colours go out
    // before the erase.
    emit_kind(kCellPlain);
    emit("\x1b[2J");
  }
  move(0, 0);
}

void MenuWindow::move(int row, int column) {
  // Clamped to the grid: move(30, -5) gives row 24, column 0. word_under_cursor() indexes the grid
  // with these values and relies on it.
  row_ = row < 0 ? 0 : row >= kWindowRows ? kWindowRows - 1 : row;
  column_ = column < 0 ? 0 : column >= kWindowColumns ? kWindowColumns - 1 : column;
  if (mode_ == Mode::kAnsi) emit_move(row_, column_);
}

void MenuWindow::write(int row, int column, std::string_view text, uint8_t kind) {
  if (row < 0 || row >= kWindowRows || column < 0 || column >= kWindowColumns) return;
  // At column 75 only 5 characters fit, so a text of 10 loses its last 5; nothing wraps to the
  // next row.
  size_t n = std::min(text.size(), size_t(kWindowColumns - column));
  for (size_t i = 0; i < n; ++i) grid_[size_t(row)][size_t(column) + i] = Cell{uint8_t(text[i]), kind};
  if (mode_ == Mode::kAnsi && n > 0) {
    emit_move(row, column);
    emit_kind(kind);
    for (size_t i = 0; i < n; ++i) emit_char(uint8_t(text[i]));
    emit_move(row_, column_);
  }
}

void MenuWindow::draw_field(int row, int column, std::string_view value, int width) {
  std::string cells(value.substr(0, size_t(width < 0 ? 0 : width)));
  if (int(cells.size()) < width) cells.append(size_t(width) - cells.size(), ' ');
  write(row, column, cells, kCellInput);
}

std::string MenuWindow::read_field(int row, int column) const {
  std::string value;
  // No field width is stored: the field ends at the first cell of another kind, so two fields on a
  // row need such a cell between them or they read as one. The row must be 0 to 24 and the column
  // not negative.
  for (int c = column; c < kWindowColumns && grid_[size_t(row)][size_t(c)].kind == kCellInput; ++c)
    value.push_back(char(grid_[size_t(row)][size_t(c)].ch));
  size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = value.find_last_not_of(' ');
  return value.substr(first, last - first + 1);
}

bool MenuWindow::cursor_in_field(int row, int column, int width) const {
  return row_ == row && column_ >= column && column_ < column + width;
}

std::string MenuWindow::word_under_cursor() const {
  const auto& line = grid_[size_t(row_)];
  auto blank = [&](int c) { return line[size_t(c)].ch == ' ' || line[size_t(c)].ch == 0; };
  if (blank(column_)) return {};
  int from = column_, to = column_;
  while (from > 0 && !blank(from - 1)) --from;
  while (to + 1 < kWindowColumns && !blank(to + 1)) ++to;
  std::string word;
  for (int c = from; c <= to; ++c) word.push_back(char(line[size_t(c)].ch));
  return word;
}

void MenuWindow::clear_row(int row, int column) {
  if (row < 0 || row >= kWindowRows || column < 0 || column >= kWindowColumns) return;
  for (int c = column; c < kWindowColumns; ++c) grid_[size_t(row)][size_t(c)] = Cell{};
  if (mode_ == Mode::kAnsi) {
    emit_move(row, column);
    emit_kind(kCellPlain);
    emit("\x1b[K");
    emit_move(row_, column_);
  }
}

void MenuWindow::set_cell(int row, int column, uint8_t ch) {
  Cell& c = grid_[size_t(row)][size_t(column)];
  // Only the character changes, so a letter typed into a field stays an input cell and
  // read_field() still finds it.
  c.ch = ch;
  if (mode_ == Mode::kAnsi) {
    emit_move(row, column);
    emit_kind(c.kind);
    emit_char(ch);
    emit_move(row_, column_);
  }
}

void MenuWindow::show_video_memory() {
  // The emulated screen on the terminal: each attribute as its colours.
  std::string s = "\x1b[H";
  int attribute_sent = -1;
  for (int r = 0; r < kWindowRows; ++r) {
    if (r > 0) s += "\r\n";
    for (int c = 0; c < kWindowColumns; ++c) {
      // Two bytes a cell, character then attribute: row 1, column 2 starts at (80 + 2) * 2 = 164.
      const size_t at = size_t(r * kWindowColumns + c) * 2;
      const uint8_t ch = video_[at], a = video_[at + 1];
      if (a != attribute_sent) {
        attribute_sent = a;
        char seq[40];
        // Bits 0-2 are the foreground, bit 3 is bright, bits 4-6 the background: 0x1e gives PC
        // colours 6 and 1, sent as 0;1;33;44.
        std::snprintf(seq, sizeof seq, "\x1b[0;%s3%d;4%dm", (a & 0x08) ? "1;" : "", kAnsiOfPc[a & 7],
                      kAnsiOfPc[(a >> 4) & 7]);
        s += seq;
      }
      if (r == kWindowRows - 1 && c == kWindowColumns - 1) break;  // no scroll at the corner
      if (ch < 32 || ch == 127) s.push_back(' ');
      else if (ch < 128) s.push_back(char(ch));
      else s += pc_glyph(ch);
    }
  }
  char seq[40];
  std::snprintf(seq, sizeof seq, "\x1b[0m\x1b[%d;%dH", row_ + 1, column_ + 1);
  s += seq;
  emit(s);
}

void MenuWindow::refresh() {
  if (mode_ == Mode::kAnsi) {
    // Cells were sent as they changed; only the cursor needs placing.
    emit_move(row_, column_);
    return;
  }
  for (int r = 0; r < kWindowRows; ++r) {
    for (int c = 0; c < kWindowColumns; ++c) {
      const Cell& cell = grid_[size_t(r)][size_t(c)];
      const size_t at = size_t(r * kWindowColumns + c) * 2;
      video_[at] = cell.ch == 127 ? ' ' : cell.ch;
      video_[at + 1] = attribute(cell.ch, cell.kind);
    }
  }
  show_video_memory();
}

void MenuWindow::repaint() {
  if (mode_ == Mode::kDirectVideo) {
    refresh();
    return;
  }
  kind_sent_ = -1;
  emit_kind(kCellPlain);
  emit("\x1b[2J");
  for (int r = 0; r < kWindowRows; ++r) {
    // Each row up to its last cell that is not a plain blank, as one run.
    int last = kWindowColumns - 1;
    while (last >= 0 && grid_[size_t(r)][size_t(last)].ch == ' ' && grid_[size_t(r)][size_t(last)].kind == kCellPlain)
      --last;
    if (last < 0) continue;
    emit_move(r, 0);
    for (int c = 0; c <= last; ++c) {
      const Cell& cell = grid_[size_t(r)][size_t(c)];
      emit_kind(cell.kind);
      emit_char(cell.ch);
    }
  }
  emit_move(row_, column_);
}

}  // namespace korex
