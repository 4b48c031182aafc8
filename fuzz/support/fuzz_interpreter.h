// One started interpreter for a fuzz target, made on first use and kept for
// the whole run, with its screen output thrown away.
#pragma once
#include <cstdlib>

#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex_fuzz {

inline korex::Interp& interpreter() {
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
