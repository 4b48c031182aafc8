// The text console: whether the standard streams are terminals, raw key
// input for the line editor, and the screen's buffered output.
#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

bool stdin_is_terminal();
bool stdout_is_terminal();

// Screen output is buffered; flush before waiting for a key and at exit.
void screen_write(const char* bytes, std::size_t n);
void screen_flush();


// PC keys as the line editor knows them. Printable characters are their codes.
enum Key : int {
  kKeyNone = -1,
  kKeyEof = -2,
  kKeyEnter = 1000, kKeyBackspace, kKeyTab, kKeyShiftTab, kKeyLeft, kKeyRight, kKeyCtrlLeft,
  kKeyCtrlRight, kKeyHome, kKeyEnd, kKeyUp, kKeyDown, kKeyDel, kKeyCtrlEnd, kKeyIns, kKeyEsc,
  kKeyPgUp, kKeyPgDn, kKeyCtrlPgUp, kKeyCtrlPgDn, kKeyCtrlHome,
  kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10,
  kKeyOther,
};

// Raw mode for the line editor (no echo, no line buffering; Ctrl-C still
// raises the interrupt). The previous mode comes back with leave_raw_mode.
bool enter_raw_mode();
void leave_raw_mode();
bool raw_mode_active();
// Reads one key, decoding the terminal's sequences and mapping the Ctrl
// letters of the PC editor. timeout_ms < 0 waits; kKeyNone on timeout.
int read_key(int timeout_ms);

// Asks the terminal for its cursor position: true when it answers (an ANSI
// console). Without an answer the request was shown as text and is erased.
bool probe_ansi();

// Asks the terminal for its primary device attributes (ESC [ c): true when
// the answer lists sixel graphics (attribute 4). False without an answer.
bool probe_sixel();
}  // namespace platform
