// A korex interpreter for the statistics tests: its screen is captured, data
// are put in through the data-set operations, commands run as typed lines.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace korex::testing {

class Session {
 public:
  explicit Session(const StartupOptions& options = {}) {
    in.console.screen.sink = [this](const char* b, size_t n) { out.append(b, n); };
    in.console.interrupted = [] { return false; };
    start_interpreter(in, options, false);
    out.clear();
  }
  // Adds a variable of `type` holding `values` (the data grow as needed).
  void add(std::string_view name, const std::vector<double>& values, uint8_t type = kTypeDouble) {
    if (int(values.size()) > in.data.N) in.data.set_observations(int(values.size()));
    in.data.new_variable(name, type);
    int v = in.data.K;
    for (size_t i = 0; i < values.size(); ++i) in.data.put_number(v, int(i) + 1, values[i]);
  }
  // Runs one command line; returns its return code. `out` holds what it printed.
  int run(std::string_view line) {
    out.clear();
    in.tok.set_line(line);
    run_line(in);
    return in.return_code;
  }
  double result(int i) const { return in.result_table[i]; }

  Interp in;
  std::string out;
};

// Reproducible test data: a linear congruential generator, uniform on (0, 1)
// and normal by the Box-Muller transform.
class TestRandom {
 public:
  explicit TestRandom(uint32_t seed) : state_(seed) {}
  double uniform() {
    state_ = state_ * 1664525u + 1013904223u;
    return (double(state_ >> 8) + 0.5) / double(1u << 24);
  }
  double normal() { return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }

 private:
  uint32_t state_;
};

}  // namespace korex::testing
