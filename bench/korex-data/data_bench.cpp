// merge by one key and append of two files of 32,766 observations; compress,
// encode and inspect over 32,766 observations. Only the command is timed;
// the data it starts from are rebuilt with the clock stopped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/korex_interpreter.h"

namespace {

constexpr int kObservations = 32766;

// The set-up of a benchmark must not fail.
struct Bench : bench_support::Interpreter {
  void must(const std::string& line) {
    if (run(line) != 0) std::abort();
  }
};

std::string scratch(const char* base) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/korex_data_bench_" + base;
}

// Master: a long key 1..32766 and four floats; using: the same keys, four
// doubles and a string. A data set holds at most 32,766 observations, so
// append adds 32,765 records to a master of one observation.
void write_files(Bench& b) {
  const std::string n = std::to_string(kObservations);
  b.must("drop _all");
  b.must("set obs " + n);
  b.must("generate long id = _n");
  for (int k = 1; k <= 4; ++k) b.must("generate x" + std::to_string(k) + " = _n * " + std::to_string(k));
  b.must("sort id");
  b.must("save " + scratch("master") + ", replace");
  b.must("keep in 1");
  b.must("save " + scratch("one") + ", replace");
  b.must("drop _all");
  b.must("set obs " + n);
  b.must("generate long id = _n");
  for (int k = 1; k <= 4; ++k) b.must("generate double y" + std::to_string(k) + " = _n / " + std::to_string(k + 1));
  b.must("generate str6 s = \"abc\"");
  b.must("sort id");
  b.must("save " + scratch("using") + ", replace");
  b.must("drop in l");
  b.must("save " + scratch("append") + ", replace");
}

void BM_MergeByKey(benchmark::State& state) {
  Bench b;
  write_files(b);
  for (auto _ : state) {
    state.PauseTiming();
    b.must("use " + scratch("master") + ", clear");
    state.ResumeTiming();
    if (b.run("merge id using " + scratch("using")) != 0) state.SkipWithError("merge failed");
  }
}
BENCHMARK(BM_MergeByKey)->Unit(benchmark::kMillisecond);

void BM_Append(benchmark::State& state) {
  Bench b;
  write_files(b);
  for (auto _ : state) {
    state.PauseTiming();
    b.must("use " + scratch("one") + ", clear");
    state.ResumeTiming();
    if (b.run("append using " + scratch("append")) != 0) state.SkipWithError("append failed");
  }
}
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);

// Ten variables that all shrink: floats, longs and doubles holding small
// integers, and wide strings holding short texts.
void BM_Compress(benchmark::State& state) {
  Bench b;
  b.must("set obs " + std::to_string(kObservations));
  for (int k = 1; k <= 3; ++k) b.must("generate f" + std::to_string(k) + " = mod(_n, 100)");
  for (int k = 1; k <= 3; ++k) b.must("generate long l" + std::to_string(k) + " = mod(_n, 1000)");
  for (int k = 1; k <= 2; ++k) b.must("generate double d" + std::to_string(k) + " = _n");
  for (int k = 1; k <= 2; ++k) b.must("generate str20 s" + std::to_string(k) + " = \"ab\"");
  b.must("save " + scratch("compress") + ", replace");
  for (auto _ : state) {
    state.PauseTiming();
    b.must("use " + scratch("compress") + ", clear");
    state.ResumeTiming();
    if (b.run("compress") != 0) state.SkipWithError("compress failed");
  }
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

// 200 distinct strings.
void BM_Encode(benchmark::State& state) {
  Bench b;
  b.must("set obs " + std::to_string(kObservations));
  b.must("generate str8 s = \"t\" + string(mod(_n * 7919, 200))");
  for (auto _ : state) {
    if (b.run("encode s, generate(e)") != 0) state.SkipWithError("encode failed");
    state.PauseTiming();
    b.must("drop e");
    b.must("label drop _all");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// 50 distinct values with a value-label set of 40 of them.
void BM_Inspect(benchmark::State& state) {
  Bench b;
  b.must("set obs " + std::to_string(kObservations));
  b.must("generate x = mod(_n, 50) - 10");
  std::string define = "label define xl";
  for (int v = 0; v < 40; ++v) define += " " + std::to_string(v) + " v" + std::to_string(v);
  b.must(define);
  b.must("label values x xl");
  for (auto _ : state)
    if (b.run("inspect x") != 0) state.SkipWithError("inspect failed");
}
BENCHMARK(BM_Inspect)->Unit(benchmark::kMillisecond);

}  // namespace
