// generate double y = 2*x + sqrt(z) - x*z over 32,766 observations: the
// compiled expression and the stores alone, and the whole command line.
// Figures are per observation (items processed).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/korex_interpreter.h"
#include "korex/data/dataset.h"
#include "korex/data/expression.h"
#include "korex/data/number_format.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

constexpr int kObservations = 32766;

struct Fixture {
  korex::Interp in;
  Fixture() {
    in.console.screen.sink = [](const char*, size_t) {};
    in.console.interrupted = [] { return false; };
    korex::start_interpreter(in, korex::StartupOptions{}, false);
    in.data.set_observations(kObservations);
    in.data.new_variable("x", korex::kTypeFloat);
    in.data.new_variable("z", korex::kTypeFloat);
    for (int i = 1; i <= kObservations; ++i) {
      in.data.put_number(1, i, i * 0.25);
      in.data.put_number(2, i, (i % 97) + 0.5);
    }
  }
};

void BM_CompiledExpressionAndStores(benchmark::State& state) {
  Fixture f;
  korex::Interp& in = f.in;
  in.data.new_variable("y", korex::kTypeDouble);
  const int y = in.data.K;
  in.parse.rollback_variables = in.data.K;
  in.parse.first = 1;
  in.parse.last = kObservations;
  std::string text = "2*x + sqrt(z) - x*z";
  in.pools.clear();
  korex::CompiledExpression e;
  if (korex::compile_expression(in, e, text, 0, text.size()) != 0) {
    state.SkipWithError("compile failed");
    return;
  }
  for (auto _ : state) {
    korex::begin_evaluation(e);
    for (int i = 1; i <= kObservations; ++i) in.data.put_number(y, i, korex::eval_number(in, e, i));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kObservations);
}
BENCHMARK(BM_CompiledExpressionAndStores);

// The same through the block evaluator, as generate runs it when the code
// reads no other observation.
void BM_BlockEvaluationAndStores(benchmark::State& state) {
  Fixture f;
  korex::Interp& in = f.in;
  in.data.new_variable("y", korex::kTypeDouble);
  const int y = in.data.K;
  in.parse.rollback_variables = in.data.K;
  in.parse.first = 1;
  in.parse.last = kObservations;
  std::string text = "2*x + sqrt(z) - x*z";
  in.pools.clear();
  korex::CompiledExpression e;
  if (korex::compile_expression(in, e, text, 0, text.size()) != 0 || !e.runs_in_blocks) {
    state.SkipWithError("compile failed");
    return;
  }
  constexpr int kBlock = 256;
  double values[kBlock];
  for (auto _ : state) {
    korex::begin_evaluation(e);
    for (int first = 1; first <= kObservations; first += kBlock) {
      int last = first + kBlock - 1 < kObservations ? first + kBlock - 1 : kObservations;
      korex::eval_numbers(in, e, first, last, values);
      in.data.put_numbers(y, first, last - first + 1, values);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kObservations);
}
BENCHMARK(BM_BlockEvaluationAndStores);

void BM_GenerateCommand(benchmark::State& state) {
  Fixture f;
  korex::Interp& in = f.in;
  for (auto _ : state) {
    in.tok.set_line("generate double y = 2*x + sqrt(z) - x*z");
    korex::run_line(in);
    if (in.return_code != 0) {
      state.SkipWithError("generate failed");
      return;
    }
    state.PauseTiming();
    in.data.truncate_variables(in.data.K - 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObservations);
}
BENCHMARK(BM_GenerateCommand);

// The three generates of the analysis session, on data laid out as it has
// them: 20 variables of mixed types (floats, one double) in records of the
// default width.
struct SessionData : bench_support::Interpreter {
  SessionData() {
    const char* lines[] = {
        "set obs 32766",           "generate double y = uniform()*100", "generate x1 = uniform()",
        "generate x2 = uniform()*10", "generate double x3 = uniform()+_n/1000", "generate x4 = uniform()",
        "generate x5 = uniform()*3", "generate x6 = uniform()"};
    for (const char* line : lines) run(line);
  }
};

void BM_SessionGenerate(benchmark::State& state) {
  static const char* kLines[] = {"generate z1 = sqrt(x1) + exp(x2/10)", "generate z2 = log(x3) + abs(x4-0.5)",
                                 "generate z3 = x5^2 + x6^0.5"};
  SessionData d;
  for (auto _ : state) {
    if (d.run(kLines[state.range(0)]) != 0) {
      state.SkipWithError("generate failed");
      return;
    }
    state.PauseTiming();
    d.in.data.truncate_variables(d.in.data.K - 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObservations);
}
BENCHMARK(BM_SessionGenerate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The display routine, which every listing calls per cell.
void BM_FormatNumber(benchmark::State& state) {
  const korex::DisplayFormat formats[] = {{9, 0, 'g'}, {9, 2, 'f'}};
  const korex::DisplayFormat& f = formats[state.range(0)];
  char buf[64];
  double x = 1.2345;
  for (auto _ : state) {
    x += 0.37;
    benchmark::DoNotOptimize(korex::format_number(f, x, buf, sizeof buf));
  }
}
BENCHMARK(BM_FormatNumber)->Arg(0)->Arg(1);

}  // namespace
