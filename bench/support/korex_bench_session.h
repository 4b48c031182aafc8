// A started interpreter whose screen output goes nowhere, for benchmarks
// that time korex commands in process.
#pragma once
#include <cstdlib>
#include <string>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex_bench {

struct Bench {
  korex::Interp in;
  Bench() {
    in.console.screen.sink = [](const char*, size_t) {};
    korex::StartupOptions options;
    if (korex::start_interpreter(in, options, false) != 0) std::abort();
  }
  // Runs one command line (no macro expansion) and returns its code.
  int run(const std::string& line) {
    in.tok.set_line(line);
    korex::take_command_word(in);
    return korex::dispatch(in);
  }
  // The same for the set-up of a benchmark, which must not fail.
  void must(const std::string& line) {
    if (run(line) != 0) std::abort();
  }
};

}  // namespace korex_bench
