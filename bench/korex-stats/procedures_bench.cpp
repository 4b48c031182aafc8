// Speed of the further procedures over 32,766 observations: anova with two
// factors of 20 and 10 levels and their interaction, oneway over 20
// categories, and factor (principal factors, then components) of 20
// variables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/korex-stats/stats_fixture.h"

namespace {

using korex::testing::Session;

constexpr int kObservations = 32766;
constexpr int kVariables = 20;

// Reproducible data: factors a (20 levels) and b (10), a response with
// effects of both and noise, and 20 variables driven by three common factors.
void fill(Session& s) {
  uint32_t state = 4321;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return double(state >> 8) / double(1u << 24);
  };
  std::vector<double> a(kObservations), b(kObservations), y(kObservations);
  std::vector<std::vector<double>> x(kVariables, std::vector<double>(kObservations));
  for (int i = 0; i < kObservations; ++i) {
    a[i] = 1 + int(next() * 20);
    b[i] = 1 + int(next() * 10);
    y[i] = 0.3 * a[i] - 0.2 * b[i] + 0.01 * a[i] * b[i] + next();
    const double f[3] = {next(), next(), next()};
    for (int j = 0; j < kVariables; ++j) x[j][i] = f[j % 3] + 0.5 * f[(j + 1) % 3] * (j % 2) + next();
  }
  s.add("a", a, korex::kTypeByte);
  s.add("b", b, korex::kTypeByte);
  s.add("y", y, korex::kTypeFloat);
  for (int j = 0; j < kVariables; ++j) s.add("x" + std::to_string(j + 1), x[j], korex::kTypeFloat);
}

void run(benchmark::State& state, const std::string& line) {
  Session s;
  fill(s);
  for (auto _ : state) {
    int rc = s.run(line);
    benchmark::DoNotOptimize(rc);
  }
}

void BM_AnovaTwoFactorsWithInteraction(benchmark::State& state) { run(state, "quietly anova y a b a*b"); }
BENCHMARK(BM_AnovaTwoFactorsWithInteraction)->Unit(benchmark::kMillisecond);

void BM_Oneway(benchmark::State& state) { run(state, "quietly oneway y a"); }
BENCHMARK(BM_Oneway)->Unit(benchmark::kMillisecond);

void BM_FactorOfTwentyVariables(benchmark::State& state) {
  run(state, state.range(0) == 0 ? "quietly factor x1-x20" : "quietly factor x1-x20, pc");
}
BENCHMARK(BM_FactorOfTwentyVariables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
