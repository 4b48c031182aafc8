// Large-data mode (korex /L) on 10^7 observations of 10 doubles (800 MB of
// cells, at the default layout): use from the page cache, save,
// summarize of the 10 variables, summarize, detail of one, regress on 9 regressors, tabulate of a
// 20-category variable, generate and replace of a 3-operator expression and sort on one
// double key. The data are built once for all the benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"
#include "platform/interrupt.h"

namespace {

constexpr long kObservations = 10000000;

struct Large {
  korex::Interp in;
  std::string file;
  Large() {
    in.console.screen.sink = [](const char*, size_t) {};
    korex::StartupOptions options;
    options.large_data = true;
    if (korex::start_interpreter(in, options, false) != 0) std::abort();
    const char* tmp = std::getenv("TMPDIR");
    file = std::string(tmp && *tmp ? tmp : "/tmp") + "/korex_large_bench";
    must("set obs " + std::to_string(kObservations));
    for (int k = 1; k <= 9; ++k) must("generate double x" + std::to_string(k) + " = uniform()");
    must("generate double g = int(20 * uniform())");
    must("save " + file + ", replace");
  }
  ~Large() { std::remove((file + ".dta").c_str()); }
  int run(const std::string& line) {
    in.tok.set_line(line);
    korex::take_command_word(in);
    return korex::dispatch(in);
  }
  void must(const std::string& line) {
    if (run(line) != 0) std::abort();
  }
};

Large& data() {
  static Large* d = new Large;
  return *d;
}

void command(benchmark::State& state, const std::string& line) {
  Large& d = data();
  for (auto _ : state)
    if (d.run(line) != 0) state.SkipWithError(line.c_str());
}

void BM_Use(benchmark::State& state) {
  Large& d = data();
  command(state, "use " + d.file + ", clear");
  state.SetBytesProcessed(int64_t(state.iterations()) * kObservations * 80);
}

void BM_Save(benchmark::State& state) {
  Large& d = data();
  command(state, "save " + d.file + ", replace");
  state.SetBytesProcessed(int64_t(state.iterations()) * kObservations * 80);
}

void BM_Summarize(benchmark::State& state) { command(state, "quietly summarize"); }
void BM_SummarizeDetail(benchmark::State& state) { command(state, "quietly summarize x1, detail"); }
void BM_Regress(benchmark::State& state) { command(state, "quietly regress g x1 x2 x3 x4 x5 x6 x7 x8 x9"); }
void BM_Tabulate(benchmark::State& state) { command(state, "quietly tabulate g"); }

void BM_Generate(benchmark::State& state) {
  Large& d = data();
  for (auto _ : state) {
    if (d.run("generate double z = x1 * x2 + x3 - x4") != 0) state.SkipWithError("generate");
    state.PauseTiming();
    d.must("drop z");
    state.ResumeTiming();
  }
}

// replace over the same expression: the old cells are kept for a break.
void BM_Replace(benchmark::State& state) {
  Large& d = data();
  d.must("generate double z = 0");
  for (auto _ : state)
    if (d.run("replace z = x1 * x2 + x3 - x4") != 0) state.SkipWithError("replace");
  d.must("drop z");
}

// How long a break takes to stop replace, its old cells put back: the
// interrupt comes part way through, and the longest time from it to the
// command's return is reported.
void BM_ReplaceBreak(benchmark::State& state) {
  Large& d = data();
  d.must("generate double z = 0");
  double longest = 0;
  for (auto _ : state) {
    std::atomic<int64_t> raised{0};
    std::thread breaker([&raised] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      raised = std::chrono::steady_clock::now().time_since_epoch().count();
      platform::raise_interrupt();
    });
    const int rc = d.run("replace z = exp(log(x1 + 1) * 0.3) ^ 0.7 + exp(log(x2 + 1) * 0.3) ^ 0.7 + sqrt(x3)");
    const int64_t returned = std::chrono::steady_clock::now().time_since_epoch().count();
    breaker.join();
    platform::clear_interrupt();
    if (rc != 1) state.SkipWithError("replace ended before the break");
    longest = std::max(longest, double(returned - raised) / 1e6);
  }
  state.counters["stop_ms"] = longest;
  d.must("drop z");
}

// Each pass sorts on the other key, so that no pass meets sorted data.
void BM_Sort(benchmark::State& state) {
  Large& d = data();
  int k = 0;
  for (auto _ : state)
    if (d.run(k++ % 2 ? "sort x1" : "sort x2") != 0) state.SkipWithError("sort");
}

BENCHMARK(BM_Use)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Summarize)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SummarizeDetail)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Regress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tabulate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Replace)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReplaceBreak)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
