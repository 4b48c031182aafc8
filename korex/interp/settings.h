// Settings changed by `set` and shown by `query`. The stream parameters
// (line sizes, page sizes, more, beep, ANSI, video) live in the console.
#pragma once
#include <cstdint>
#include <string>

#include "korex/data/storage_type.h"

namespace korex {

struct Settings {
  uint8_t default_type = kTypeFloat;
  bool rmsg = false;
  bool trace = false;
  bool debug = false;
  bool graphics = false;
  // The emulated display adapter (codes 1-9, see korex/graph/adapters.h),
  // and whether the terminal shows sixel graphics (probed at start-up or
  // forced by KOREX_SIXEL).
  int adapter = 2;
  bool sixel_terminal = false;
  int textsize = 100;
  int pens[10] = {0, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  int palette[3] = {27, 127, 30};
  bool plot = true;
  int shell = 256;
  int adosize = 10;
  std::string help_file = "korex.hlp";
  std::string prefix;
  bool ibm = true;
  long seed = 1001;
  // The sweep controls: absolute tolerance floor, relative factor, pivot choice.
  double tol_floor = 1.0e-19;
  double tol_relative = 1.0e-9;
  int tol_pivot = 1;
};

// Start-up options from the command line.
struct StartupOptions {
  int work_buffer = 7000;
  bool no_probe = false;       // /X
  int graphics_type = -1;      // /Gn
  bool ems_allowed = true;     // /M, /M0, /M1
  int ems_minimum = 16;
  int ems_maximum = 416;
  int ems_reserve = 0;
  bool large_data = false;     // /L: observations limited only by memory
};

}  // namespace korex
