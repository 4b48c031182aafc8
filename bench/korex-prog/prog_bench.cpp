// A stored program whose while loop runs 10,000 times, counting with macro
// arithmetic. Each pass reads three program lines (the while line, the
// macro define and the closing brace); the target is at least 100,000
// program lines per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/macros.h"
#include "korex/interp/program.h"
#include "korex/interp/startup.h"

namespace {

constexpr int kIterations = 10000;
constexpr int kLinesPerPass = 3;

void define_program(korex::Interp& in) {
  const std::vector<std::string> typed = {
      "macro define i 0",
      "while %i < 10000 {",
      "  macro define i = %i+1",
      "}",
  };
  std::vector<std::string> stored;
  for (const auto& t : typed) stored.push_back(korex::stored_program_line(t));
  std::vector<uint8_t> bytes = korex::program_block_bytes(stored, 0, 1);
  korex::BlockId b = in.store.create("loop", korex::kBlockProgram, int(stored.size()), int(bytes.size()));
  std::memcpy(in.store.data(b), bytes.data(), bytes.size());
}

void BM_WhileLoopWithMacroArithmetic(benchmark::State& state) {
  korex::Interp in;
  std::string sink;
  in.console.screen.sink = [&sink](const char* b, size_t n) { sink.append(b, n); };
  korex::StartupOptions options;
  if (korex::start_interpreter(in, options, false) != 0) {
    state.SkipWithError("start-up failed");
    return;
  }
  define_program(in);
  for (auto _ : state) {
    in.tok.set_line("loop");
    korex::run_line(in);
    if (in.return_code != 0 || korex::macro_or_empty(in, "i") != "10000") {
      state.SkipWithError(("the loop failed: " + sink).c_str());
      return;
    }
    sink.clear();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t(kIterations) * kLinesPerPass + 2));
  state.counters["lines_per_second"] =
      benchmark::Counter(double(kIterations * kLinesPerPass + 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WhileLoopWithMacroArithmetic)->Unit(benchmark::kMillisecond);

}  // namespace
