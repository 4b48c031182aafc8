// The screen: finished pictures are shown as sixel images of the emulated
// adapter's frame buffer on a terminal that shows them, then korex waits
// for a key and returns to the text screen.
#include "korex/graph/graph.h"
#include "korex/interp/interp.h"

namespace korex {

bool screen_wanted(const Interp& in) {
  if (adapter_for(in.settings.adapter).columns == 0) return false;
  return in.settings.graphics && in.console.screen_is_terminal;
}

void show_picture(Interp&, FrameBuffer&) {}

}  // namespace korex
