// The full-screen window of the menus: a grid of 25 x 80 cells, each a
// character and a kind (0 plain, 1 input, 2 highlighted), and a cursor.
//
// Two output modes. Direct video copies the whole grid into an emulated
// text screen (character and attribute pairs, as a PC display adapter holds
// them) at each refresh and shows that screen on the terminal, in the
// terminal's alternate screen so that closing brings back what was there.
// ANSI writes each change at once as escape sequences.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korex {

inline constexpr int kWindowRows = 25;
inline constexpr int kWindowColumns = 80;

enum CellKind : uint8_t { kCellPlain = 0, kCellInput = 1, kCellHighlighted = 2 };

class MenuWindow {
 public:
  enum class Mode { kDirectVideo, kAnsi };
  struct Cell {
    uint8_t ch = ' ';
    uint8_t kind = kCellPlain;
  };

  // video: 0 monochrome, 1 black-and-white, 2 colour.
  MenuWindow(Mode mode, int video, std::function<void(std::string_view)> out);

  void open();
  void close();
  void clear();
  void move(int row, int column);
  // Writes text from (row, column) with a kind, cut at column 79.
  void write(int row, int column, std::string_view text, uint8_t kind);
  // The value padded with blanks to the width, as input cells.
  void draw_field(int row, int column, std::string_view value, int width);
  // The field's cells from the column while they are input cells, without
  // leading and trailing blanks.
  std::string read_field(int row, int column) const;
  bool cursor_in_field(int row, int column, int width) const;
  // The run of non-blank characters around the cursor.
  std::string word_under_cursor() const;
  void clear_row(int row, int column);
  void save_cursor() { saved_row_ = row_, saved_column_ = column_; }
  void restore_cursor() { move(saved_row_, saved_column_); }
  void refresh();
  // Clears the terminal for a text shown outside the grid (a help topic).
  void clear_screen() { emit("\x1b[0m\x1b[2J\x1b[H"); kind_sent_ = -1; }
  // Repaints every cell (after something else used the screen).
  void repaint();

  int row() const { return row_; }
  int column() const { return column_; }
  const Cell& cell(int row, int column) const { return grid_[size_t(row)][size_t(column)]; }
  void set_cell(int row, int column, uint8_t ch);  // typing: keeps the kind
  Mode mode() const { return mode_; }
  // The emulated adapter memory of direct video: 80 x 25 (character, attribute).
  const std::array<uint8_t, kWindowRows * kWindowColumns * 2>& video_memory() const { return video_; }
  uint8_t attribute(uint8_t ch, uint8_t kind) const;

 private:
  void emit(std::string_view s) { if (out_) out_(s); }
  void emit_move(int row, int column);
  void emit_kind(uint8_t kind);
  void emit_char(uint8_t ch);
  void show_video_memory();

  Mode mode_;
  int video_type_;
  std::function<void(std::string_view)> out_;
  std::array<std::array<Cell, kWindowColumns>, kWindowRows> grid_{};
  std::array<uint8_t, kWindowRows * kWindowColumns * 2> video_{};
  int row_ = 0, column_ = 0;
  int saved_row_ = 0, saved_column_ = 0;
  int kind_sent_ = -1;
  bool open_ = false;
};

}  // namespace korex
