// The menus: the menu file found at start-up, the menu command (also F10),
// navigation through the menu levels, dialogs that build a command line,
// and the help pane.
#pragma once
#include <functional>
#include <string>

namespace korex {

struct Interp;

// Start-up: looks for KOREX.MNU along the current folder, PATH and korex's
// home folder; when it opens and begins with the menu signature, prints its
// text and keeps it open (the menu command exists only then); otherwise
// prints "     (none)".
void open_menu_file(Interp& in);

// Where the menus read their keys (platform key codes; kKeyNone when the
// interrupt flag ended the wait) and write the screen. Null (the default)
// means the terminal. Tests install their own.
struct MenuTerminal {
  std::function<int()> read_key;
  std::function<void(std::string_view)> write;
};
void set_menu_terminal(MenuTerminal terminal);

}  // namespace korex
