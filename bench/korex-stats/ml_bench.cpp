// Speed of the maximum-likelihood estimators and of test over 32,766
// observations: logit (and probit) on 10 regressors, cox on 5 regressors
// with tied times, test of two coefficients after logit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/korex-stats/stats_fixture.h"

namespace {

using korex::testing::Session;

constexpr int kObservations = 32766;
constexpr int kRegressors = 10;

// Reproducible data: a 0/1 outcome from a logistic model of the regressors,
// times in whole units (many ties) from a proportional-hazards model, and a
// failure indicator.
void fill(Session& s) {
  uint32_t state = 4321;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (double(state >> 8) + 0.5) / double(1u << 24);
  };
  std::vector<std::vector<double>> x(kRegressors, std::vector<double>(kObservations));
  std::vector<double> y(kObservations), t(kObservations), d(kObservations);
  for (int i = 0; i < kObservations; ++i) {
    double eta = -0.5, risk = 0;
    for (int j = 0; j < kRegressors; ++j) {
      x[j][i] = 2 * next() - 1 + j;
      eta += (j % 2 ? 0.3 : -0.2) * (x[j][i] - j);
      if (j < 5) risk += (j % 2 ? 0.4 : -0.3) * (x[j][i] - j);
    }
    y[i] = next() < 1 / (1 + std::exp(-eta)) ? 1 : 0;
    t[i] = std::floor(-std::log(next()) / std::exp(risk) * 20);
    d[i] = next() < 0.8 ? 1 : 0;
  }
  s.add("y", y, korex::kTypeByte);
  s.add("t", t, korex::kTypeInt);
  s.add("d", d, korex::kTypeByte);
  for (int j = 0; j < kRegressors; ++j) s.add("x" + std::to_string(j + 1), x[j], korex::kTypeFloat);
}

std::string line_of(const char* command, const char* dependent, int regressors, const char* options = "") {
  std::string line = std::string("quietly ") + command + " " + dependent;
  for (int j = 0; j < regressors; ++j) line += " x" + std::to_string(j + 1);
  return line + options;
}

void run(benchmark::State& state, const std::string& line) {
  Session s;
  fill(s);
  for (auto _ : state) {
    int rc = s.run(line);
    if (rc != 0) state.SkipWithError("the command failed");
    benchmark::DoNotOptimize(rc);
  }
}

void BM_Logit(benchmark::State& state) { run(state, line_of("logit", "y", kRegressors)); }
void BM_Probit(benchmark::State& state) { run(state, line_of("probit", "y", kRegressors)); }
void BM_Cox(benchmark::State& state) { run(state, line_of("cox", "t", 5, ", dead(d)")); }

void BM_Test(benchmark::State& state) {
  Session s;
  fill(s);
  s.run(line_of("logit", "y", kRegressors));
  for (auto _ : state) {
    int rc = s.run("quietly test x1 x2");
    benchmark::DoNotOptimize(rc);
  }
}

BENCHMARK(BM_Logit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Probit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Test)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
