// Speed of regress: one dependent variable on 20 (and 10) regressors over
// 32,766 observations, and of the plain and detailed summaries over the same
// data (21 variables; the detailed table of three).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/korex-stats/stats_fixture.h"

namespace {

using korex::testing::Session;

constexpr int kObservations = 32766;
constexpr int kRegressors = 20;

// Reproducible pseudo-random data: y depends on every regressor plus noise.
void fill(Session& s, uint8_t type) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return double(state >> 8) / double(1u << 24);
  };
  std::vector<std::vector<double>> x(kRegressors, std::vector<double>(kObservations));
  std::vector<double> y(kObservations);
  for (int i = 0; i < kObservations; ++i) {
    double sum = next();
    for (int j = 0; j < kRegressors; ++j) {
      x[j][i] = 100 * next() + j;
      sum += (j + 1) * 0.1 * x[j][i];
    }
    y[i] = sum;
  }
  s.add("y", y, type);
  for (int j = 0; j < kRegressors; ++j) s.add("x" + std::to_string(j + 1), x[j], type);
}

std::string regress_line(int regressors) {
  std::string line = "quietly regress y";
  for (int j = 0; j < regressors; ++j) line += " x" + std::to_string(j + 1);
  return line;
}

// Arguments: the number of regressors; 0 for float data, 1 for double.
void BM_Regress(benchmark::State& state) {
  Session s;
  fill(s, state.range(1) == 0 ? korex::kTypeFloat : korex::kTypeDouble);
  const std::string line = regress_line(int(state.range(0)));
  for (auto _ : state) {
    int rc = s.run(line);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_Regress)->Args({20, 0})->Args({20, 1})->Args({10, 0})->Unit(benchmark::kMillisecond);

void BM_Summarize(benchmark::State& state) {
  Session s;
  fill(s, korex::kTypeFloat);
  const std::string line = state.range(0) == 0 ? "quietly summarize" : "quietly summarize y x1 x2, detail";
  for (auto _ : state) {
    int rc = s.run(line);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_Summarize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
