// One started interpreter for a fuzz target, made on first use and kept for
// the whole run, with its screen output thrown away.
#pragma once
#include <cstdlib>

#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex_fuzz {

inline korex::Interp* start(bool large_data) {
  auto* p = new korex::Interp;
  p->console.screen.sink = [](const char*, size_t) {};
  korex::StartupOptions options;
  options.large_data = large_data;
  if (korex::start_interpreter(*p, options, false) != 0) std::abort();
  return p;
}

inline korex::Interp& interpreter() {
  static korex::Interp* in = start(false);
  return *in;
}

// The same in large-data mode (/L).
inline korex::Interp& large_data_interpreter() {
  static korex::Interp* in = start(true);
  return *in;
}

}  // namespace korex_fuzz
