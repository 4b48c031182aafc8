// The menus: the menu file found at start-up, the menu command (also F10),
// navigation through the menu levels, dialogs that build a command line,
// and the help pane.
#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Runs the menus once on the bytes of a menu file, from the item `start`
// (empty: the top menu): the command line the dialog built, or "" when the
// user left. `through` receives the top-level item the dialog was reached
// by; *rc is 610 for a damaged file. Nothing is run.
std::string choose_menu_command(Interp& in, const std::vector<uint8_t>& file, const std::string& start,
                                std::string& through, int* rc);

}  // namespace korex
