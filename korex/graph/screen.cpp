// The screen: finished pictures are shown as sixel images of the emulated
// adapter's frame buffer on a terminal that shows them; korex then waits
// for a key, as its paging prompt does, and returns to the text screen.
//
// KOREX_SIXEL=1 forces sixel output without asking the terminal, 0 turns
// it off; otherwise an interactive korex asks the terminal for its device
// attributes at start-up. KOREX_PNG=prefix writes every picture as the
// PNG file prefixNNN.png (NNN counting the pictures from 001).
#include <cstdio>
#include <string>

#include "korex/graph/graph.h"
#include "korex/graph/png_writer.h"
#include "korex/graph/sixel.h"
#include "korex/interp/interp.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace korex {

namespace {

bool on_screen(const Interp& in) { return in.settings.graphics && in.console.screen_is_terminal; }

int& picture_counter() {
  static int count = 0;
  return count;
}

// The paging prompt drawn on the graph: in a 5000 by 6937 frame at the
// bottom-left corner, pen 1, characters 149 by 72. Never in the graph file.
void draw_more_prompt(Interp& in, FrameBuffer& frame) {
  ScreenSink sink(frame, in.settings.pens);
  Picture prompt(nullptr, &sink);
  prompt.begin(5000, 6937);
  prompt.set_pen(1);
  prompt.text_size(149, 72);
  prompt.text("--more--", 5000, 0, 0, -1);
}

}  // namespace

void identify_display(Interp& in) {
  std::string forced;
  bool given = platform::get_environment("KOREX_SIXEL", forced);
  bool sixel = false;
  if (given && (forced == "1" || forced == "on")) sixel = true;
  else if (!given || forced.empty())
    // Only a terminal that answered the cursor request is asked (another
    // would show the question as text).
    sixel = in.console.screen_is_terminal && !in.startup.no_probe && in.console.ansi && platform::probe_sixel();
  in.settings.sixel_terminal = sixel;
  if (sixel) {
    in.settings.graphics = true;
    in.settings.adapter = kSixelAdapter;
  }
  if (in.startup.graphics_type >= 1) in.settings.adapter = in.startup.graphics_type;
}

bool screen_wanted(const Interp& in) {
  if (adapter_for(in.settings.adapter).columns == 0) return false;
  return on_screen(in) || !platform::environment_or_empty("KOREX_PNG").empty();
}

void show_picture(Interp& in, FrameBuffer& frame) {
  bool shown = on_screen(in);
  bool wait = shown && in.console.more_setting != 1 && in.console.read_pause_key;
  if (wait) draw_more_prompt(in, frame);
  std::string prefix = platform::environment_or_empty("KOREX_PNG");
  if (!prefix.empty()) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d.png", ++picture_counter());
    write_png(frame, platform::native_path(prefix + number));
  }
  if (!shown) return;
  std::string out;
  if (wait) out = "\x1b[?1049h\x1b[H\x1b[2J";
  encode_sixel(frame, out);
  if (!wait) out += "\n";
  platform::screen_write(out.data(), out.size());
  platform::screen_flush();
  if (!wait) return;
  int timeout = in.console.more_setting >= 2 ? in.console.more_setting * 670 : 0;
  in.console.read_pause_key(timeout);
  const char back[] = "\x1b[?1049l";
  platform::screen_write(back, sizeof back - 1);
  platform::screen_flush();
}

}  // namespace korex
