// Runs the menus on arbitrary bytes: the first byte says how many key codes
// follow (at most 64), the rest is the menu file. The readers and the menus
// must end with a return code whatever the file holds; the command built is
// never run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korex/interp/interp.h"
#include "korex/interp/menu.h"
#include "korex/interp/menu_file.h"
#include "fuzz/support/fuzz_interpreter.h"
#include "platform/terminal.h"

namespace {

constexpr int kKeys[] = {
    platform::kKeyEsc,      platform::kKeyF1,       platform::kKeyF2,     platform::kKeyF3,
    platform::kKeyF10,      platform::kKeyUp,       platform::kKeyDown,   platform::kKeyLeft,
    platform::kKeyRight,    platform::kKeyHome,     platform::kKeyEnd,    platform::kKeyCtrlEnd,
    platform::kKeyCtrlLeft, platform::kKeyCtrlRight, platform::kKeyTab,   platform::kKeyShiftTab,
    platform::kKeyEnter,    platform::kKeyBackspace, platform::kKeyOther, 'a',
    'S',                    ' ',                    '"',                  'x',
};

// The queue that the terminal callback in interpreter() reads from; it outlives a call, so each
// input must refill it and reset g_next.
std::vector<int> g_keys;
size_t g_next = 0;

korex::Interp& interpreter() {
  static korex::Interp& in = [] () -> korex::Interp& {
    korex::Interp& p = korex_fuzz::interpreter();
    p.settings.help_file = "/nonexistent/korex.hlp";
    // Once the queue is used up every further read gives Esc, so a menu waiting for a key never
    // blocks. Screen text is dropped.
    korex::set_menu_terminal({[] { return g_next < g_keys.size() ? g_keys[g_next++] : int(platform::kKeyEsc); },
                              [](std::string_view) {}});
    return p;
  }();
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t key_count = data[0] % 65;
  // Keeps the keys inside the input: with 10 bytes and a first byte of 200, 200 % 65 = 5 keys are
  // taken and 4 bytes remain as the file. If the keys use up everything, the file is empty.
  if (key_count > size - 1) key_count = size - 1;
  g_keys.clear();
  g_next = 0;
  for (size_t i = 0; i < key_count; ++i) g_keys.push_back(kKeys[data[1 + i] % (sizeof kKeys / sizeof kKeys[0])]);
  std::vector<uint8_t> file(data + 1 + key_count, data + size);
  std::string banner;
  (void)korex::read_menu_header(file.data(), file.size(), banner);
  korex::MenuDirectory dir;
  // The offsets read below come from dir, so a directory that fails to read ends the run.
  if (korex::read_menu_directory(file.data(), file.size(), dir) != 0) return 0;
  korex::MenuText text;
  for (int32_t at : {dir.dialog_legend, dir.empty_help, dir.default_help, dir.menu_legend, dir.menu_help, dir.title})
    (void)korex::read_menu_text(file.data(), file.size(), at, text);
  korex::Interp& in = interpreter();
  std::string through;
  int rc = 0;
  // Key counts such as 1, 4 or 7 start at the first item, if there is one; other counts pass an
  // empty name.
  const std::string start = key_count % 3 == 1 && !dir.items.empty() ? dir.items[0].name : std::string();
  (void)korex::choose_menu_command(in, file, start, through, &rc);
  // The interpreter is shared by all inputs, so an interrupt left set would carry over into the
  // next one.
  in.clear_interrupt();
  return 0;
}
