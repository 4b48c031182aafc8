// The interpreter a fuzz target drives: started once as korex starts (no
// banner), its screen output dropped, alive for the whole run.
#pragma once
#include <cstddef>
#include <cstdlib>

#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex_fuzz {

inline korex::Interp& quiet_interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    p->console.screen.sink = [](const char*, size_t) {};
    korex::StartupOptions options;
    if (korex::start_interpreter(*p, options, false) != 0) std::abort();
    return p;
  }();
  return *in;
}

}  // namespace korex_fuzz
