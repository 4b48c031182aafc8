/*
 * Turns the command line into a running session: options are parsed into a StartupOptions, one
 * program-wide Interp gets its console callbacks and keyboard source, memory is sized and laid
 * out, and then lines are read and run until one asks to stop or input ends. run_korex drives the
 * sequence and start_interpreter does the part that needs no terminal hooks of its own. The hooks
 * must be in place before start_interpreter, because it already prints the banner through the
 * console. Once the interrupt handler is installed, each return path restores it.
 */
#include "korex/interp/startup.h"

#include <cstdio>
#include <cstring>

#include "korex/graph/graph.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/help.h"
#include "korex/interp/menu.h"
#include "korex/interp/interp.h"
#include "korex/interp/keyboard.h"
#include "korex/interp/macros.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace korex {

namespace {

// The emulated expanded-memory manager has plenty of free pages; the
// options still decide how many korex takes.
constexpr int kEmulatedFreePages = 2048;
// Far memory when expanded memory is not used, in paragraphs.
constexpr int kConventionalParagraphs = 36000;

constexpr const char* kBanner =
    "  _  __  ___   ___   ___ __  __\n"
    " | |/ / / _ \\ | _ \\ | __|\\ \\/ /\n"
    " | ' < | (_) ||   / | _|  >  <\n"
    " |_|\\_\\ \\___/ |_|_\\ |___|/_/\\_\\   2.1\n"
    "\n"
    "Statistics/Data Analysis\n";

// Reads decimal digits from position `from` to the end of the text. With no digits there, *value
// stays untouched and the result depends on `required`, so a caller can preload a default. A sign
// or other character is refused.
bool parse_count(const std::string& text, size_t from, int* value, bool required) {
  if (from >= text.size()) return !required;
  long n = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    // Checked after each digit, so n stays far below the limit of long however many digits are
    // typed; 1000000 itself is still accepted.
    if (n > 1000000) return false;
  }
  *value = int(n);
  return true;
}

bool parse_one_option(const std::string& arg, StartupOptions& o) {
  if (arg.size() < 2) return false;
  char letter = char(std::toupper(static_cast<unsigned char>(arg[1])));
  switch (letter) {
    case 'G': {
      int n = 0;
      if (!parse_count(arg, 2, &n, true) || n < 1 || n > 9) return false;
      o.graphics_type = n;
      return true;
    }
    case 'M': {
      if (arg.size() == 2 || arg == "/M0" || arg == "/m0") {
        o.ems_allowed = false;
        return true;
      }
      if (arg.size() == 3 && arg[2] == '1') {
        o.ems_allowed = true;
        return true;
      }
      // Past this point the option has the form /M, unit, target, count. K counts kilobytes and P
      // counts pages; T sets the minimum, U the maximum and R the reserve.
      if (arg.size() < 4) return false;
      char unit = char(std::toupper(static_cast<unsigned char>(arg[2])));
      char which = char(std::toupper(static_cast<unsigned char>(arg[3])));
      if ((unit != 'K' && unit != 'P') || (which != 'T' && which != 'U' && which != 'R')) return false;
      int* target = which == 'T' ? &o.ems_minimum : which == 'U' ? &o.ems_maximum : &o.ems_reserve;
      int n = *target;
      bool given = arg.size() > 4;
      if (!parse_count(arg, 4, &n, false)) return false;
      // Kilobytes round up to whole 16K pages: /MKT100 gives (100 + 15) / 16 = 7 pages. Without
      // digits, as in /MKU, the option is accepted and the old value stays.
      if (given) *target = unit == 'K' ? (n + 15) / 16 : n;
      return true;
    }
    case 'O': {
      int n = 0;
      if (!parse_count(arg, 2, &n, true)) return false;
      o.work_buffer = n;
      return true;
    }
    case 'X':
      if (arg.size() != 2) return false;
      o.no_probe = true;
      return true;
    default: return false;
  }
}

void write_direct(const char* text) {
  platform::screen_write(text, std::strlen(text));
  platform::screen_flush();
}

}  // namespace

// Options end at the first argument that does not start with a slash, so in "/X list /Y" the
// command becomes "list /Y". On failure `options` may already hold the values of earlier
// arguments.
bool parse_startup_options(const std::vector<std::string>& args, StartupOptions& options, std::string& first_command) {
  size_t i = 0;
  for (; i < args.size() && !args[i].empty() && args[i][0] == '/'; ++i)
    if (!parse_one_option(args[i], options)) return false;
  first_command.clear();
  for (; i < args.size(); ++i) {
    if (!first_command.empty()) first_command += ' ';
    first_command += args[i];
  }
  return true;
}

int start_interpreter(Interp& in, const StartupOptions& options, bool print_banner) {
  in.startup = options;
  MemoryConfig memory;
  // The reserve comes off first, then the maximum caps the rest. With the defaults, 2048 - 0 is
  // cut to 416 pages, which passes the minimum of 16 and is shown as 6656K. A reserve above 2048
  // makes the result negative, and then expanded memory is not used.
  int usable = kEmulatedFreePages - options.ems_reserve;
  if (usable > options.ems_maximum) usable = options.ems_maximum;
  memory.use_ems = options.ems_allowed && usable >= options.ems_minimum && usable > 0;
  memory.ems_pages = memory.use_ems ? usable : 0;
  memory.conventional_paragraphs = kConventionalParagraphs;
  // Small requests are raised to 3000, so the near reserve is at least 2 * 3000 + 3000 = 9000
  // bytes; the default of 7000 gives 17000.
  int work = options.work_buffer < 3000 ? 3000 : options.work_buffer;
  memory.near_reserve_bytes = 2 * work + 3000;
  in.store.reset(kConventionalParagraphs);
  in.store.report_no_room = [&in](std::string_view name) {
    in.console.print_at(kLevelError, "Insufficient memory for " + std::string(name) + "\n");
  };
  in.data.attach(memory, &in.store);

  if (print_banner) {
    // One print per line: the console interprets only a final line end.
    std::string_view banner = kBanner;
    while (!banner.empty()) {
      size_t nl = banner.find('\n');
      in.console.print(banner.substr(0, nl + 1));
      banner.remove_prefix(nl + 1);
    }
  }
  find_help_file(in);
  in.console.print("Expansion Modules Attached:\n");
  open_menu_file(in);
  // The display: an ANSI console answers the cursor-position request.
  if (in.console.screen_is_terminal && !options.no_probe) in.console.ansi = platform::probe_ansi();
  identify_display(in);
  in.console.print("\n     (8087 support included)\n");
  if (memory.use_ems) in.console.printf("     (EMS support included: %dK)\n", memory.ems_pages * 16);

  if (!in.data.layout(100, 200, 0)) {
    write_direct("\nAllocation failure.\n");
    return 1;
  }
  if (define_default_macros(in) != 0) {
    write_direct("\nInitialization failure.\n");
    return 1;
  }
  in.rng.seed(in.settings.seed);
  return 0;
}

int run_korex(int argc, char** argv) {
  platform::set_program_name(argc > 0 ? argv[0] : nullptr);
  platform::install_interrupt_handler();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  StartupOptions options;
  std::string first_command;
  if (!parse_startup_options(args, options, first_command)) {
    write_direct("Invalid option(s).\n");
    platform::restore_interrupt_handler();
    return 1;
  }
  static Interp in;  // program-wide; lives until exit
  bool terminal_in = platform::stdin_is_terminal();
  bool terminal_out = platform::stdout_is_terminal();
  // The line editor draws on the screen: it needs both ends on the terminal.
  in.interactive = terminal_in && terminal_out;
  in.console.screen.sink = [](const char* b, size_t n) { platform::screen_write(b, n); };
  in.console.screen_is_terminal = terminal_in && terminal_out;
  in.console.colour_output = terminal_out;
  in.console.interrupted = [] { return platform::interrupt_requested(); };
  in.keyboard = make_keyboard_source(in.interactive);
  if (in.console.screen_is_terminal) {
    in.console.read_pause_key = [](int timeout_polls) {
      // A pause inside a full-screen menu finds the terminal raw already.
      bool raw = !platform::raw_mode_active() && platform::enter_raw_mode();
      int key = platform::read_key(timeout_polls > 0 ? timeout_polls / 67 * 10 : -1);
      // Raw mode is left only if this call entered it, so a menu that was already in raw mode
      // keeps it.
      if (raw) platform::leave_raw_mode();
      if (key == platform::kKeyEnter) return int('\r');
      return key < 0 ? 0 : key;
    };
  }

  if (start_interpreter(in, options) != 0) {
    platform::restore_interrupt_handler();
    return 1;
  }
  in.console.level = kLevelResult;
  bool go_on = true;
  if (!first_command.empty()) {
    in.console.newline();
    // A command from the command line runs once before the loop, cut to 999 characters. If it asks
    // to stop, go_on is false and the loop below does not start.
    in.tok.set_line(first_command.substr(0, 999));
    go_on = run_line(in) != 0;
  }
  // run_line returns 0 to end the session. The flush comes before reading so that output still
  // buffered is visible while the program waits for input.
  while (go_on) {
    in.console.print("\n", kToBoth, false);
    platform::screen_flush();
    if (!in.read_next_line()) break;
    go_on = run_line(in) != 0;
  }
  in.console.reset_colour();
  platform::screen_flush();
  platform::restore_interrupt_handler();
  return 0;
}

}  // namespace korex
