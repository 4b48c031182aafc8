// A started interpreter for the korex benchmarks, its screen output thrown
// away, with a way to run one command line.
#pragma once
#include <cstdlib>
#include <string>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace bench_support {

struct Interpreter {
  korex::Interp in;
  Interpreter() {
    in.console.screen.sink = [](const char*, size_t) {};
    korex::StartupOptions options;
    if (korex::start_interpreter(in, options, false) != 0) std::abort();
  }
  // Runs one command line (no macro expansion); returns its code.
  int run(const std::string& line) {
    in.tok.set_line(line);
    korex::take_command_word(in);
    return korex::dispatch(in);
  }
};

}  // namespace bench_support
