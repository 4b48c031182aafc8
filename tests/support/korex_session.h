// A started interpreter whose screen output is captured, for the unit tests
// that drive korex commands in process.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex_test {

struct Session {
  korex::Interp in;
  std::string out;

  explicit Session(const korex::StartupOptions& options = {}) {
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    EXPECT_EQ(korex::start_interpreter(in, options, false), 0);
    out.clear();
  }

  // Runs one command line (no macro expansion) and returns its code.
  int run(std::string_view line) {
    in.tok.set_line(line);
    korex::take_command_word(in);
    return korex::dispatch(in);
  }

  // Appends a variable; returns its number.
  int add(const char* name, uint8_t type) {
    EXPECT_EQ(in.data.new_variable(name, type), 0);
    return in.data.K;
  }

  std::string take_output() {
    std::string s;
    s.swap(out);
    return s;
  }
};

}  // namespace korex_test
