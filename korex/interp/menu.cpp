/*
 * Shows full-screen menus from the bytes of a menu file and turns a filled-in dialog into a
 * command line, which cmd_menu then runs. cmd_menu calls choose_menu_command once per pass; that
 * builds a MenuRun, loads its directory first, and alternates between navigating to a dialog's
 * offset and running the dialog there. Both steps share one MenuWindow and one key function, and
 * typed values live in the window's cells until they are read back. Remembered values go into the
 * interpreter's store, so they outlast the MenuRun. Leaving is passed upward as offset 0 or an
 * empty line.
 */
#include "korex/interp/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "graphcore/names.h"
#include "korex/commands.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/help.h"
#include "korex/interp/interp.h"
#include "korex/interp/little_endian.h"
#include "korex/interp/menu_file.h"
#include "korex/interp/menu_window.h"
#include "korex/interp/messages.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace korex {

namespace {

constexpr const char* kMenuFileName = "KOREX.MNU";
constexpr size_t kMaxMenuFileBytes = size_t(4) << 20;
constexpr int kItemsPerRow = 5;
constexpr int kItemCellWidth = 16;
constexpr int kFirstItemColumn = 4;
constexpr int kFirstItemRow = 2;
constexpr int kHelpPaneRow = 19;
constexpr int kHelpPaneRows = 4;
constexpr int kLegendRow = 23;
constexpr int kLegendRows = 2;
constexpr int kBoxColumn = 39;
constexpr int kBoxRows = 22;
constexpr int kBoxWidth = 41;
constexpr int kMaxWordsTried = 100;
// A nested submenu costs one more call of navigate, so this bounds the recursion whatever level
// numbers the file holds.
constexpr int kMaxMenuDepth = kMenuMaxItems;
constexpr int kVariableCellWidth = 10;
constexpr int kVariablesPerRow = 8;
// Stored in place of a text offset for a fixed field, which has no value to remember.
constexpr uint16_t kFixedFieldOffset = 0xffff;

// Shared by the whole process. An empty member stands for the real terminal, and cmd_menu also
// tests read_key to decide whether raw mode is needed.
MenuTerminal g_terminal;

// Waits until there is something to return. End of input becomes Esc, so the menus are left
// instead of waiting on a closed input; kKeyNone is passed on when an interrupt was requested,
// otherwise the wait starts again.
int read_terminal_key() {
  for (;;) {
    int key = platform::read_key(-1);
    if (key == platform::kKeyEof) return platform::kKeyEsc;
    if (key != platform::kKeyNone) return key;
    if (platform::interrupt_requested()) return platform::kKeyNone;
  }
}

bool is_blank_cell(const MenuWindow& w, int r, int c) {
  uint8_t ch = w.cell(r, c).ch;
  return ch == ' ' || ch == 0;
}

// One run of the menus: the directory, the window and the keys.
class MenuRun {
 public:
  // The file bytes and the window are held by reference and must outlive the run; the key function
  // is the run's own copy.
  MenuRun(Interp& in, const std::vector<uint8_t>& file, MenuWindow& window, std::function<int()> key)
      : in_(in), file_(file), w_(window), key_(std::move(key)) {}

  // Must succeed before navigate_top or run_dialog is called, since both take items and legends
  // from dir_.
  int load() { return read_menu_directory(file_.data(), file_.size(), dir_); }

  // Navigates from `name` at the top level. Returns the dialog's offset (0
  // when the user left), with the name of the top-level item it was reached by.
  int32_t navigate_top(const std::string& name, std::string& through) {
    return navigate(0, name, std::string(), through, 0);
  }
  // Runs the dialog: the command built, or "" (left with Esc). A damaged
  // dialog gives kMenuNotKorexFormat in *rc.
  std::string run_dialog(int32_t offset, int* rc);

 private:
  int32_t navigate(int level, std::string name, const std::string& title, std::string& through, int depth);
  void show_level(int level, const std::string& title_name);
  // Menu-mode keys until F10 (the word under the cursor) or Esc (false).
  bool menu_keys(std::string& chosen);

  void show_text(int32_t offset, int first_row, int rows);
  void show_boxed(const MenuText& text);
  bool help_word(const std::string& word);  // true when a full-screen topic was shown

  // Cursor movement.
  void wrap_move(int row, int column) {
    // Adding the window size before taking the remainder keeps a step off the edge valid: row -1
    // becomes the last row.
    w_.move((row + kWindowRows) % kWindowRows, (column + kWindowColumns) % kWindowColumns);
  }
  // Scans the whole window with wrap-around, beginning with the given cell itself, and moves the
  // cursor to the first cell `wanted` accepts. When there is none it returns false and leaves the
  // cursor where it was.
  bool forward_to(bool (MenuRun::*wanted)(int, int) const, int from_row, int from_column);
  bool input_cell(int r, int c) const { return w_.cell(r, c).kind == kCellInput; }
  bool nonblank_cell(int r, int c) const { return !is_blank_cell(w_, r, c); }
  // Column 0 counts as having a blank before it, so text ending at the right edge does not run on
  // into a word on the next row.
  bool word_start(int r, int c) const { return nonblank_cell(r, c) && (c == 0 || is_blank_cell(w_, r, c - 1)); }
  void next_word(int direction);
  bool word_beginning_with(int ch);

  // Dialog helpers.
  int field_at_cursor() const;  // index into dialog_.fields, or -1
  // `values`, here and below, has one entry per field in file order, with empty strings for the
  // fixed ones, so values[i] belongs to dialog_.fields[i].
  void draw_dialog(const std::vector<std::string>& values);
  std::vector<std::string> default_values() const;
  std::vector<std::string> current_values() const;
  bool remembered_values(int32_t offset, std::vector<std::string>& values) const;
  void remember_values(int32_t offset, const std::vector<std::string>& values);
  std::string build_command(const std::vector<std::string>& values) const;
  void dialog_key(int key);
  void list_variables();

  Interp& in_;
  const std::vector<uint8_t>& file_;
  MenuWindow& w_;
  std::function<int()> key_;
  MenuDirectory dir_;
  Dialog dialog_;
};

// ----- showing texts -------------------------------------------------------

void MenuRun::show_text(int32_t offset, int first_row, int rows) {
  if (offset < 0) return;
  MenuText text;
  // A text that cannot be read shows nothing; a damaged help text does not end the menus.
  if (read_menu_text(file_.data(), file_.size(), offset, text) != 0) return;
  // A boxed text has its own place on the screen, so first_row and rows do not apply to it.
  if (text.boxed) {
    show_boxed(text);
    return;
  }
  w_.save_cursor();
  int row = first_row;
  for (const std::string& line : text.lines) {
    if (row >= first_row + rows) break;
    w_.clear_row(row, 0);
    w_.write(row, 0, line, kCellHighlighted);
    ++row;
  }
  // Rows the text does not fill are cleared as well, or lines of an earlier, longer text would
  // remain below it.
  for (; row < first_row + rows; ++row) w_.clear_row(row, 0);
  w_.restore_cursor();
  w_.refresh();
}

// Draws over the right part of the window and waits for one key, whose value is dropped. The
// covered cells are copied first, with their kind as well as their character, and written back
// afterwards: without the kind, input cells under the box would no longer be recognised by
// input_cell.
void MenuRun::show_boxed(const MenuText& text) {
  w_.save_cursor();
  std::vector<MenuWindow::Cell> saved;
  for (int r = 0; r < kBoxRows; ++r)
    for (int c = kBoxColumn; c < kWindowColumns; ++c) saved.push_back(w_.cell(r, c));
  int row = 0;
  for (; row < kBoxRows && size_t(row) < text.lines.size(); ++row) {
    // The border and a blank take 2 of the 41 cells, leaving 39 for the text. Longer lines are cut
    // and shorter ones padded, so the box hides what lies under it.
    std::string shown = "\xba ";
    shown += text.lines[size_t(row)];
    shown.resize(size_t(kBoxWidth), ' ');
    w_.write(row, kBoxColumn, shown, kCellHighlighted);
  }
  if (row < kWindowRows) w_.write(row, kBoxColumn, "\xc8" + std::string(40, '\xcd'), kCellHighlighted);
  for (int r = kHelpPaneRow; r < kHelpPaneRow + kHelpPaneRows; ++r) w_.clear_row(r, 0);
  w_.write(20, 25, "(Press any key to continue)", kCellPlain);
  w_.restore_cursor();
  w_.refresh();
  key_();
  size_t k = 0;
  for (int r = 0; r < kBoxRows; ++r) {
    for (int c = kBoxColumn; c < kWindowColumns; ++c, ++k) {
      char ch = char(saved[k].ch);
      w_.write(r, c, std::string_view(&ch, 1), saved[k].kind);
    }
  }
  // The prompt starts at column 25, left of the saved area, so writing the saved cells back does
  // not remove all of it.
  w_.clear_row(20, 0);
  w_.restore_cursor();
  w_.refresh();
}

// Tries the menu file's own topics, then the help file, then falls back on the default text. The
// result tells run_dialog whether the screen was taken over and the dialog has to be drawn again.
bool MenuRun::help_word(const std::string& word) {
  if (word.empty()) {
    show_text(dir_.empty_help, kHelpPaneRow, kHelpPaneRows);
    return false;
  }
  // Menu topics are compared by the first 8 characters, so "summarize" is looked up as "summariz";
  // the help file below gets the whole word.
  const std::string key = word.substr(0, 8);
  for (const MenuTopic& t : dir_.topics) {
    if (t.name == key) {
      show_text(t.text, kHelpPaneRow, kHelpPaneRows);
      return false;
    }
  }
  HelpFile help;
  int found = -1;
  {
    // The lookup is silent: a missing help file only means no topic.
    int saved = in_.console.threshold;
    in_.console.threshold = 5;
    if (load_help_file(in_, help) == 0) found = lookup_help_topic(help.index, word).answer;
    in_.console.threshold = saved;
  }
  if (found < 0) {
    show_text(dir_.default_help, kHelpPaneRow, kHelpPaneRows);
    return false;
  }
  Console& c = in_.console;
  w_.save_cursor();
  w_.clear_screen();
  // The topic is printed by the console and not through the window, so the console's column and
  // line counts are set to match the empty screen.
  c.screen.column = 0;
  c.screen.lines = 0;
  (void)show_help_topic(in_, help, found);
  if (!in_.interrupted()) {
    c.clear_more_mark();
    c.more();
  } else {
    // Breaking off a topic should return to the menu. Left set, the flag would make the key loops
    // in menu_keys and run_dialog leave as well.
    in_.clear_interrupt();
  }
  w_.repaint();
  w_.restore_cursor();
  w_.refresh();
  return true;
}

// ----- movement ------------------------------------------------------------

bool MenuRun::forward_to(bool (MenuRun::*wanted)(int, int) const, int from_row, int from_column) {
  int start = from_row * kWindowColumns + from_column;
  for (int k = 0; k < kWindowRows * kWindowColumns; ++k) {
    int at = (start + k) % (kWindowRows * kWindowColumns);
    if ((this->*wanted)(at / kWindowColumns, at % kWindowColumns)) {
      w_.move(at / kWindowColumns, at % kWindowColumns);
      return true;
    }
  }
  return false;
}

void MenuRun::next_word(int direction) {
  const int cells = kWindowRows * kWindowColumns;
  int at = w_.row() * kWindowColumns + w_.column();
  // Starting at 1 leaves out the cell under the cursor, so a cursor on a word moves on to another
  // one.
  for (int k = 1; k < cells; ++k) {
    // The remainder of a negative number is negative in C++, hence the second step: from cell 3
    // going back 5, -2 becomes cells - 2, near the end of the window.
    int p = ((at + direction * k) % cells + cells) % cells;
    if (word_start(p / kWindowColumns, p % kWindowColumns)) {
      w_.move(p / kWindowColumns, p % kWindowColumns);
      return;
    }
  }
}

bool MenuRun::word_beginning_with(int ch) {
  const int cells = kWindowRows * kWindowColumns;
  int at = w_.row() * kWindowColumns + w_.column();
  int tried = 0;
  // Running up to k == cells tries the cursor's own cell last. The search also ends after
  // kMaxWordsTried word starts, whether or not the window has more.
  for (int k = 1; k <= cells && tried < kMaxWordsTried; ++k) {
    int p = (at + k) % cells;
    int r = p / kWindowColumns, c = p % kWindowColumns;
    if (!word_start(r, c)) continue;
    ++tried;
    // The comparison is exact, so upper and lower case letters are different words to jump to.
    if (w_.cell(r, c).ch == ch) {
      w_.move(r, c);
      return true;
    }
  }
  return false;
}

// ----- navigation ----------------------------------------------------------

void MenuRun::show_level(int level, const std::string& title_name) {
  w_.clear();
  show_text(dir_.menu_legend, kLegendRow, kLegendRows);
  if (level == 0) {
    MenuText title;
    if (read_menu_text(file_.data(), file_.size(), dir_.title, title) == 0 && !title.lines.empty())
      w_.write(0, 0, title.lines[0], kCellHighlighted);
  } else {
    std::string text = title_name + " submenu";
    // Centres the heading. " submenu" adds 8 characters, so a name of 6 gives 40 - 14 / 2 = 33; a
    // name long enough to make this negative starts at column 0.
    int column = 40 - int(title_name.size() + 8) / 2;
    w_.write(0, column < 0 ? 0 : column, text, kCellHighlighted);
  }
  // k counts the items of this level, not their index in the file. The eighth one, k = 7, goes to
  // row 2 + 2 * 1 = 4 and column 4 + 16 * 2 = 36.
  int k = 0;
  for (const MenuItem& item : dir_.items) {
    if (item.level != level) continue;
    int row = kFirstItemRow + 2 * (k / kItemsPerRow);
    w_.write(row, kFirstItemColumn + kItemCellWidth * (k % kItemsPerRow), item.name, kCellPlain);
    ++k;
  }
  // Leaves the cursor on the first item, so F10 alone chooses it. The help text drawn next saves
  // and restores this position.
  w_.move(kFirstItemRow, kFirstItemColumn);
  show_text(dir_.menu_help, kHelpPaneRow, kHelpPaneRows);
  w_.refresh();
}

bool MenuRun::menu_keys(std::string& chosen) {
  for (;;) {
    w_.refresh();
    int key = key_();
    // The interrupt flag is tested besides the key, so an interrupt that arrives together with an
    // ordinary key still leaves the menu.
    if (key == platform::kKeyNone || key == platform::kKeyEsc || in_.interrupted()) return false;
    const int r = w_.row(), c = w_.column();
    switch (key) {
      case platform::kKeyF1: help_word(w_.word_under_cursor()); break;
      case platform::kKeyF10: chosen = w_.word_under_cursor(); return true;
      case platform::kKeyUp: wrap_move(r - 1, c); break;
      case platform::kKeyDown: wrap_move(r + 1, c); break;
      // Left and Right stay in their row and wrap from one edge to the other, as Up and Down stay
      // in their column.
      case platform::kKeyLeft: case platform::kKeyBackspace: w_.move(r, (c + kWindowColumns - 1) % kWindowColumns); break;
      case platform::kKeyRight: w_.move(r, (c + 1) % kWindowColumns); break;
      case platform::kKeyCtrlRight: case platform::kKeyTab: next_word(1); break;
      case platform::kKeyCtrlLeft: case platform::kKeyShiftTab: next_word(-1); break;
      // Goes to the first non-blank cell from the start of the next row, wrapping to the top when
      // nothing follows.
      case platform::kKeyEnter: forward_to(&MenuRun::nonblank_cell, (r + 1) % kWindowRows, 0); break;
      default:
        if (key >= 32 && key < 128) word_beginning_with(key);
        break;  // Home, End, Ctrl-End and the other keys do nothing here
    }
  }
}

// Looks up `name` among the items of this level; a name that is not there just shows the level and
// waits for a choice. An item with a dialog offset ends the search, and one with offset 0 opens a
// submenu. With items A (level 0, offset 0) and B (level 1, offset 500), choosing A shows level 1,
// and choosing B there returns 500.
int32_t MenuRun::navigate(int level, std::string name, const std::string& title, std::string& through,
                          int depth) {
  if (depth > kMaxMenuDepth) return 0;
  for (;;) {
    int found = -1;
    if (!name.empty()) {
      for (size_t i = 0; i < dir_.items.size(); ++i) {
        if (dir_.items[i].level == level && dir_.items[i].name == name) {
          found = int(i);
          break;
        }
      }
    }
    if (found >= 0) {
      const MenuItem& item = dir_.items[size_t(found)];
      if (item.dialog != 0) {
        through = item.name;
        return item.dialog;
      }
      // The submenu's level is that of the item listed right after this one, so the order of items
      // in the file matters. The last item has no follower and leads back to this level.
      if (size_t(found) + 1 < dir_.items.size()) {
        const std::string remembered = item.name;
        int32_t dialog = navigate(dir_.items[size_t(found) + 1].level, "", remembered, through, depth + 1);
        if (dialog != 0) {
          // Replaces the name set by the deeper call. As the calls return, the outermost item's
          // name is the one that stays.
          through = remembered;
          return dialog;
        }
        if (in_.interrupted()) return 0;  // Esc in a submenu comes back to this level
      }
      name.clear();
    }
    show_level(level, title);
    // The chosen word goes round the loop as the next name to look up; a word that is no item
    // redraws the level.
    if (!menu_keys(name)) return 0;
  }
}

// ----- dialogs ---------------------------------------------------------------

int MenuRun::field_at_cursor() const {
  for (size_t i = 0; i < dialog_.fields.size(); ++i) {
    const DialogField& f = dialog_.fields[i];
    // Fixed fields are skipped: they add words to the command but take no typing.
    if (!f.fixed() && w_.cursor_in_field(f.row, f.column, f.width)) return int(i);
  }
  return -1;
}

std::vector<std::string> MenuRun::default_values() const {
  std::vector<std::string> values;
  // A text offset below 1 stands for a field without a default.
  for (const DialogField& f : dialog_.fields) values.push_back(f.fixed() || f.text < 1 ? std::string() : dialog_.compressed(f.text));
  return values;
}

std::vector<std::string> MenuRun::current_values() const {
  std::vector<std::string> values;
  for (const DialogField& f : dialog_.fields) values.push_back(f.fixed() ? std::string() : w_.read_field(f.row, f.column));
  return values;
}

// Names the block after the dialog's offset in the file: offset 1234 gives "p1234".
std::string remembered_name(int32_t offset) {
  char name[16];
  std::snprintf(name, sizeof name, "p%ld", long(offset));
  return name;
}

// The block is a table of one 16-bit offset per field, counted from the start of the block,
// followed by the NUL-ended texts. A fixed field, "mpg" and an empty value give the offsets
// 0xffff, 6 and 10, in a block of 11 bytes.
bool MenuRun::remembered_values(int32_t offset, std::vector<std::string>& values) const {
  BlockId b = in_.store.find(remembered_name(offset), kBlockMenuValues);
  if (b == kNoBlock) return false;
  const uint8_t* data = in_.store.data(b);
  const size_t bytes = size_t(in_.store.data_bytes(b));
  const size_t head = 2 * dialog_.fields.size();
  values.assign(dialog_.fields.size(), std::string());
  for (size_t i = 0; i < dialog_.fields.size() && 2 * i + 1 < bytes; ++i) {
    size_t at = get16(data + 2 * i);
    // An offset into the table itself or past the end is ignored and its value stays empty.
    // Together with the bounded strnlen this keeps reads inside the block when its contents do not
    // match the dialog.
    if (dialog_.fields[i].fixed() || at < head || at >= bytes) continue;
    const char* s = reinterpret_cast<const char*>(data + at);
    values[i].assign(s, strnlen(s, bytes - at));
  }
  // True even when the stored texts are empty, so a default the user had erased stays erased the
  // next time.
  return true;
}

void MenuRun::remember_values(int32_t offset, const std::vector<std::string>& values) {
  const std::string name = remembered_name(offset);
  // The old block goes before the new one is made. If there is then no room, nothing is remembered
  // and the dialog opens with its defaults.
  in_.store.remove(in_.store.find(name, kBlockMenuValues));
  std::vector<uint8_t> data(2 * dialog_.fields.size(), 0);
  for (size_t i = 0; i < dialog_.fields.size(); ++i) {
    uint16_t at = kFixedFieldOffset;
    if (!dialog_.fields[i].fixed()) {
      // The text starts at the present end of the data, so the offset has to be taken before the
      // text is appended.
      at = uint16_t(data.size());
      data.insert(data.end(), values[i].begin(), values[i].end());
      data.push_back(0);
    }
    put16(&data[2 * i], at);
  }
  const int text_bytes = int(data.size() - 2 * dialog_.fields.size());
  // A full store only means the values are not remembered: no message.
  auto report = std::move(in_.store.report_no_room);
  // A moved-from handler is not certain to be empty, so it is cleared explicitly before create can
  // call it.
  in_.store.report_no_room = nullptr;
  BlockId b = in_.store.create(name, kBlockMenuValues, text_bytes, int(data.size()));
  in_.store.report_no_room = std::move(report);
  if (b != kNoBlock && !data.empty()) in_.store.write(b, 0, data.data(), int(data.size()));
}

// Appends one piece: a piece that begins with a double quote takes the place
// of a blank before it, and a blank follows unless the piece ends with one.
void append_piece(std::string& line, const std::string& piece) {
  // This lets a dialog put quotes around a value: the pieces using ", auto and " become using
  // "auto", because the closing quote removes the blank that followed auto.
  if (!piece.empty() && piece.front() == '"' && !line.empty() && line.back() == ' ') line.pop_back();
  line += piece;
  if (piece.empty() || piece.back() != '"') line.push_back(' ');
}

// Joins the pieces in the order of the fields in the file, whatever their places on the screen. A
// fixed "list", then the value "1/5" with the prefix "in", gives "list in 1/5" once the last blank
// is cut.
std::string MenuRun::build_command(const std::vector<std::string>& values) const {
  std::string line;
  for (size_t i = 0; i < dialog_.fields.size(); ++i) {
    const DialogField& f = dialog_.fields[i];
    if (f.fixed()) {
      append_piece(line, dialog_.plain(f.text));
      continue;
    }
    // An empty value takes its prefix and suffix with it, so an option left blank leaves no trace
    // in the command.
    if (values[i].empty()) continue;
    if (f.prefix >= 0) append_piece(line, dialog_.plain(f.prefix));
    append_piece(line, values[i]);
    if (f.suffix >= 0) append_piece(line, dialog_.plain(f.suffix));
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void MenuRun::draw_dialog(const std::vector<std::string>& values) {
  w_.clear();
  show_text(dir_.dialog_legend, kLegendRow, kLegendRows);
  for (const DialogLabel& l : dialog_.labels)
    w_.write(l.row, l.column, dialog_.compressed(l.text), l.row == 0 ? kCellHighlighted : kCellPlain);
  for (size_t i = 0; i < dialog_.fields.size(); ++i) {
    const DialogField& f = dialog_.fields[i];
    if (!f.fixed()) w_.draw_field(f.row, f.column, values[i], f.width);
  }
  // The fallback position for a dialog without input cells, where the search that follows does not
  // move the cursor.
  w_.move(0, 0);
  forward_to(&MenuRun::input_cell, 0, 0);
  w_.refresh();
}

void MenuRun::list_variables() {
  for (int r = kHelpPaneRow; r < kHelpPaneRow + kHelpPaneRows; ++r) w_.clear_row(r, 0);
  w_.save_cursor();
  // The pane has room for 8 * 4 = 32 names and later variables are not shown. Variable 10 has k =
  // 9 and goes to row 20, column 10.
  for (int v = 1; v <= in_.data.K && v <= kVariablesPerRow * kHelpPaneRows; ++v) {
    int k = v - 1;
    w_.write(kHelpPaneRow + k / kVariablesPerRow, kVariableCellWidth * (k % kVariablesPerRow), in_.data.var(v).name,
             kCellHighlighted);
  }
  w_.restore_cursor();
  w_.refresh();
}

void MenuRun::dialog_key(int key) {
  const int r = w_.row(), c = w_.column();
  const int field = field_at_cursor();
  switch (key) {
    case platform::kKeyUp: wrap_move(r - 1, c); break;
    case platform::kKeyDown: wrap_move(r + 1, c); break;
    case platform::kKeyLeft: case platform::kKeyBackspace: w_.move(r, (c + kWindowColumns - 1) % kWindowColumns); break;
    case platform::kKeyRight: w_.move(r, (c + 1) % kWindowColumns); break;
    case platform::kKeyHome: forward_to(&MenuRun::input_cell, 0, 0); break;
    case platform::kKeyCtrlRight: next_word(1); break;
    case platform::kKeyCtrlLeft: next_word(-1); break;
    case platform::kKeyEnd:
      if (field >= 0) {
        const DialogField& f = dialog_.fields[size_t(field)];
        int end = f.column;
        for (int k = f.column; k < f.column + f.width && k < kWindowColumns; ++k)
          if (!is_blank_cell(w_, f.row, k)) end = k + 1;
        // `end` is one past the last non-blank cell, held back to the last cell of the field. With
        // column 10 and width 8, "abc" puts the cursor at 13, while a full field gives 18 and is
        // held to 17.
        w_.move(f.row, std::min(end, std::min(f.column + f.width, kWindowColumns) - 1));
      }
      break;
    case platform::kKeyCtrlEnd:
      if (field >= 0) {
        const DialogField& f = dialog_.fields[size_t(field)];
        // Blanks from the cursor to the end of the field and keeps what stands before it. Stopping
        // at the window's edge matters because a field may be wider than the space to its right.
        for (int k = c; k < f.column + f.width && k < kWindowColumns; ++k) w_.set_cell(r, k, ' ');
      }
      break;
    case platform::kKeyTab: case platform::kKeyShiftTab: {
      // Input fields in screen order.
      std::vector<int> order;
      for (size_t i = 0; i < dialog_.fields.size(); ++i)
        if (!dialog_.fields[i].fixed() && dialog_.fields[i].width > 0) order.push_back(int(i));
      // front() and back() below need at least one field.
      if (order.empty()) break;
      std::sort(order.begin(), order.end(), [&](int a, int b) {
        const DialogField &x = dialog_.fields[size_t(a)], &y = dialog_.fields[size_t(b)];
        return x.row != y.row ? x.row < y.row : x.column < y.column;
      });
      // Positions are compared as one number, row * columns + column, which agrees with the sort
      // order above.
      const int here = r * kWindowColumns + c;
      auto start_of = [&](int i) { return dialog_.fields[size_t(i)].row * kWindowColumns + dialog_.fields[size_t(i)].column; };
      int target = -1;
      if (key == platform::kKeyTab) {
        for (int i : order)
          if (start_of(i) > here) { target = i; break; }
        // Past the last field, Tab starts again at the first.
        if (target < 0) target = order.front();
      } else if (field >= 0 && start_of(field) != here) {
        // From inside a field Shift-Tab first goes to that field's own start; pressed again there,
        // it goes on to the field before.
        target = field;
      } else {
        for (auto it = order.rbegin(); it != order.rend(); ++it)
          if (start_of(*it) < here) { target = *it; break; }
        if (target < 0) target = order.back();
      }
      w_.move(dialog_.fields[size_t(target)].row, dialog_.fields[size_t(target)].column);
      break;
    }
    case platform::kKeyEnter: forward_to(&MenuRun::input_cell, (r + 1) % kWindowRows, 0); break;
    default:
      // Typing replaces the character under the cursor and is ignored outside input cells, so
      // labels cannot be overwritten.
      if (key >= 32 && key <= 127 && input_cell(r, c)) {
        w_.set_cell(r, c, uint8_t(key));
        // In the last column the cursor stays put instead of running on to another row.
        if (c < kWindowColumns - 1) w_.move(r, c + 1);
      }
      break;
  }
}

std::string MenuRun::run_dialog(int32_t offset, int* rc) {
  *rc = 0;
  if (read_dialog(file_.data(), file_.size(), offset, dialog_) != 0) {
    *rc = kMenuNotKorexFormat;
    return {};
  }
  std::vector<std::string> values;
  // Values from an earlier use of this dialog take precedence over the defaults in the file; F2
  // brings the defaults back.
  if (!remembered_values(offset, values)) values = default_values();
  draw_dialog(values);
  for (;;) {
    w_.refresh();
    int key = key_();
    // Leaving this way stores nothing, so values typed since the last store are lost.
    if (key == platform::kKeyNone || key == platform::kKeyEsc || in_.interrupted()) {
      w_.clear();
      return {};
    }
    switch (key) {
      case platform::kKeyF10: {
        // The values have to be read before the window is cleared, since its cells are where they
        // are held.
        values = current_values();
        std::string line = build_command(values);
        remember_values(offset, values);
        w_.clear();
        return line;
      }
      case platform::kKeyF1: {
        int field = field_at_cursor();
        if (field >= 0) {
          int32_t help = dialog_.fields[size_t(field)].help;
          // A negative help offset marks a field without help of its own.
          show_text(help < 0 ? dir_.default_help : help, kHelpPaneRow, kHelpPaneRows);
          break;
        }
        // With the cursor outside the fields, F1 explains the word under it. The values are taken
        // first, because a full-screen topic makes it necessary to draw the dialog anew from them.
        values = current_values();
        remember_values(offset, values);
        const int r = w_.row(), c = w_.column();
        if (help_word(w_.word_under_cursor())) {
          draw_dialog(values);
          w_.move(r, c);
        }
        break;
      }
      case platform::kKeyF2: draw_dialog(default_values()); break;
      case platform::kKeyF3: list_variables(); break;
      default: dialog_key(key); break;
    }
  }
}

bool read_whole_menu_file(Interp& in, std::vector<uint8_t>& bytes) {
  if (!in.menu_file.is_open()) return false;
  // Earlier reads, such as that of the header at start-up, leave the file position further on.
  if (platform::seek_file(in.menu_file, 0, platform::SeekFrom::start, nullptr) != 0) return false;
  return platform::read_rest(in.menu_file, bytes, kMaxMenuFileBytes, nullptr) == 0;
}

}  // namespace

void set_menu_terminal(MenuTerminal terminal) { g_terminal = std::move(terminal); }

std::string choose_menu_command(Interp& in, const std::vector<uint8_t>& file, const std::string& start, std::string& through,
                          int* rc) {
  *rc = 0;
  MenuWindow::Mode mode = in.settings.ibm ? MenuWindow::Mode::kDirectVideo : MenuWindow::Mode::kAnsi;
  auto write = g_terminal.write ? g_terminal.write : [&in](std::string_view s) { in.console.write_raw(s); };
  auto key = g_terminal.read_key ? g_terminal.read_key : read_terminal_key;
  MenuWindow window(mode, in.console.video, write);
  MenuRun run(in, file, window, key);
  if (run.load() != 0) {
    *rc = kMenuNotKorexFormat;
    return {};
  }
  // From here on, the ways out go through window.close().
  window.open();
  std::string name = start;
  for (;;) {
    int32_t dialog = run.navigate_top(name, through);
    if (dialog == 0) break;
    std::string line = run.run_dialog(dialog, rc);
    if (*rc != 0) break;
    if (!line.empty()) {
      window.close();
      return line;
    }
    // When a start item was named, leaving its dialog leaves the menus; otherwise the top menu is
    // shown again.
    if (!start.empty() || in.interrupted()) break;
    name.clear();
  }
  window.close();
  return {};
}


void open_menu_file(Interp& in) {
  std::string name = kMenuFileName;
  platform::File file;
  uint8_t head[kMenuHeaderBytes];
  size_t got = 0;
  std::string banner;
  // The order matters: each test relies on the one before it, and the header is judged by the
  // `got` bytes really read, so a short file can still be accepted.
  if (graphcore::find_device_file_exact_first(name) == 1 && platform::open_read(name, file) == 0 &&
      platform::read_file(file, head, sizeof head, &got) == 0 && read_menu_header(head, got, banner)) {
    in.console.print(banner + "\n");
    in.menu_file = file;
    in.menu_file_name = name;
    return;
  }
  platform::close_file(file);
  in.console.print("     (none)\n");
}

int cmd_menu(Interp& in, int) {
  const bool terminal = in.interactive || g_terminal.read_key;
  if ((!in.settings.ibm && !in.console.ansi) || !terminal) return report_error(in, kErrNoFullscreen);
  std::string start = in.tok.next();
  const bool from_top = start.empty();
  const bool saved_rmsg = in.settings.rmsg;
  LineSource* const saved_input = in.input;
  // These settings hold for the whole run and are put back after the loop, so the loop must be
  // left with break and not with return.
  in.settings.rmsg = false;
  in.input = in.keyboard.get();
  std::vector<uint8_t> file;
  int result = 0;
  for (;;) {
    // The file is read again for each pass, and the bytes stay in `file` while choose_menu_command
    // works on them.
    if (!read_whole_menu_file(in, file)) {
      result = report_file_error(in, in.menu_file_name, 603);
      break;
    }
    std::string through;
    int rc = 0;
    // Raw mode is for reading menu keys from the real terminal. It is left before the command runs
    // and entered again on the next pass.
    const bool raw = !g_terminal.read_key && platform::enter_raw_mode();
    std::string line = choose_menu_command(in, file, start, through, &rc);
    if (raw) platform::leave_raw_mode();
    if (rc != 0) {
      result = report_file_error(in, in.menu_file_name, rc);
      break;
    }
    if (line.empty()) break;
    // The command runs as if typed: echoed after a prompt, then run and reported.
    in.return_code = 0;
    {
      LevelGuard g(in.console, kLevelNote);
      in.console.print("\n");
      in.console.print(". ", kToBoth, false);
      in.console.print(line);
      in.console.print("\n");
    }
    in.tok.set_line(line);
    if (run_line(in) == 0) {
      in.exit_request = true;  // exit chosen from a dialog ends what runs the menu
      break;
    }
    const int command_rc = in.return_code;
    // A named start item is done once its command gives 0 or 1. A higher code keeps the menus
    // going, as does a start from the top menu.
    if (!from_top && command_rc <= 1) break;
    // Pauses so that the command's output can be read before the menu window covers it.
    in.console.clear_more_mark();
    in.console.more();
    // After a failure the next pass starts at the top-level item used before. If that leads
    // straight to a dialog, it opens with the values remembered at F10, ready to be corrected.
    start = command_rc <= 1 ? std::string() : through;
  }
  in.settings.rmsg = saved_rmsg;
  in.input = saved_input;
  if (result != 0) return result;
  return in.interrupted() ? 1 : 0;
}

}  // namespace korex
