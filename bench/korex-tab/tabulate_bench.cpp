// Speed of tabulate: a 160 x 20 two-way table and a one-way table over
// 32,766 observations, and Fisher's exact test on tables of up to 169
// observations whose networks are large.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korex/data/dataset.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"
#include "korex/stats/fisher_exact.h"

namespace {

constexpr int kObservations = 32766;

struct Session {
  korex::Interp in;
  size_t shown = 0;
  Session() {
    in.console.screen.sink = [this](const char*, size_t n) { shown += n; };
    in.console.screen.page_length = 0;
    in.console.interrupted = [] { return false; };
    (void)korex::start_interpreter(in, korex::StartupOptions{}, false);
    (void)in.data.set_observations(kObservations);
  }
  void add(const char* name, uint8_t type, double (*value)(int)) {
    (void)in.data.new_variable(name, type);
    for (int i = 1; i <= kObservations; ++i) in.data.put_number(in.data.K, i, value(i));
  }
  int run(const std::string& line) {
    in.tok.set_line(line);
    korex::run_line(in);
    return in.return_code;
  }
};

// Rows and columns in a scrambled order so that every cell is met early.
double row_value(int i) { return double((i * 37) % 160) * 2.5; }
double col_value(int i) { return double((i * 11 + i / 7) % 20); }

void BM_TwoWay160x20(benchmark::State& state) {
  Session s;
  s.add("r", state.range(0) == 0 ? korex::kTypeInt : korex::kTypeFloat, row_value);
  s.add("c", korex::kTypeByte, col_value);
  const std::string line = state.range(1) == 0 ? "tabulate r c" : "tabulate r c, chi2 lrchi2 V gamma taub";
  for (auto _ : state) benchmark::DoNotOptimize(s.run(line));
}
BENCHMARK(BM_TwoWay160x20)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

void BM_OneWay500(benchmark::State& state) {
  Session s;
  s.add("x", korex::kTypeFloat, [](int i) { return double((i * 131) % 500); });
  for (auto _ : state) benchmark::DoNotOptimize(s.run("tabulate x"));
}
BENCHMARK(BM_OneWay500)->Unit(benchmark::kMillisecond);

// Tables with large networks; the times R's fisher.test took on them on the
// development machine (default workspace where it suffices) are noted
// beside them.
struct Table {
  int rows, cols;
  std::vector<int32_t> cells;
};
const Table kTables[] = {
    {6, 8, {0, 0, 0, 0, 5, 0, 0, 1, 0, 1, 0, 0, 4, 1, 0, 3, 1, 0, 2, 2, 2, 0, 1, 1,
            0, 0, 4, 1, 2, 0, 0, 1, 0, 0, 6, 1, 3, 0, 0, 1, 1, 0, 4, 0, 0, 0, 0, 1}},  // R 169 ms
    {6, 8, {7, 0, 4, 0, 2, 0, 3, 1, 1, 1, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0,
            0, 0, 1, 1, 1, 0, 0, 0, 7, 1, 2, 1, 3, 0, 3, 0, 4, 0, 1, 1, 3, 0, 5, 0}},  // R 132 ms
    {4, 6, {0, 0, 0, 0, 0, 0, 15, 6, 11, 2, 0, 14, 13, 5, 14, 5, 2, 14, 14, 3, 8, 0, 0, 6}},  // R 41 ms
    {7, 4, {1, 8, 3, 0, 4, 23, 10, 0, 1, 13, 4, 0, 1, 0, 0, 0, 2, 32, 15, 1, 0, 1, 0, 0, 2, 11, 6, 0}},  // R 17 ms
    {3, 4, {3, 6, 11, 9, 6, 21, 26, 19, 3, 9, 13, 10}},  // R 0.47-0.55 ms
    // 4 x 8 with N near 100.
    {4, 8, {3, 3, 1, 5, 3, 0, 5, 1, 0, 1, 0, 0, 1, 0, 2, 1, 8, 6, 0, 3, 0, 0, 4, 2,
            11, 5, 2, 5, 2, 1, 14, 9}},  // R 1220 ms (workspace 2e8)
    {4, 8, {1, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 1, 13, 12, 7, 5, 2, 0, 11, 11,
            5, 11, 5, 2, 2, 2, 4, 1}},  // R 102 ms (workspace 2e6)
};

void BM_FisherExact(benchmark::State& state) {
  const Table& t = kTables[state.range(0)];
  for (auto _ : state) {
    double p = 0;
    benchmark::DoNotOptimize(korex::fisher_exact(t.cells.data(), t.rows, t.cols, {}, &p));
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_FisherExact)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
