// The one interpreter of a fuzz target, started once and kept for every
// input; its screen output goes nowhere.
#pragma once
#include <cstdlib>

#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace fuzz_support {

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

}  // namespace fuzz_support
