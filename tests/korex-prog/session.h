// A started interpreter whose screen output is captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace prog_test {

struct Session {
  korex::Interp in;
  std::string out;

  Session() {
    // Set before the start so that startup output is captured too, then cleared below. The sink
    // keeps a pointer to this object, so a Session must stay where it was built.
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    korex::StartupOptions options;
    EXPECT_EQ(korex::start_interpreter(in, options, false), 0);
    out.clear();
  }
  std::string take_output() {
    std::string s;
    s.swap(out);
    return s;
  }
};

}  // namespace prog_test
