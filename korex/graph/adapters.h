// The display adapters korex draws graphs for, emulated as pixel frame
// buffers of their sizes: one row per adapter code.
#pragma once

#include <cstdint>

namespace korex {

struct Adapter {
  int code = 0;
  int bios_mode = 0;    // the mode a real adapter was switched to (-1: programmed directly)
  int columns = 0;      // pixels; 0 = no graphics
  int rows = 0;
  int colours = 0;      // 2 or 16
  bool monochrome = false;
};

// The adapter of a code 1-9; any other code is the default (code 2).
const Adapter& adapter_for(int code);
inline constexpr int kDefaultAdapter = 2;
// The adapter korex identifies on a terminal that shows sixel graphics.
inline constexpr int kSixelAdapter = 8;

// The RGB of a frame-buffer colour index on an adapter.
void adapter_rgb(const Adapter& a, int index, uint8_t rgb[3]);
// The frame-buffer index a pen colour (0-255, the pen setting) gives.
int adapter_colour(const Adapter& a, int pen_colour);

}  // namespace korex
