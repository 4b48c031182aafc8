// Speed of the graphs over 32,766 observations: a two-way graph saved to a
// file with the 640x480 frame buffer drawn as well, a histogram, the
// character plot, the box, bar, one-way, pie, matrix and star styles and
// graph using (each saved to a file), and the sixel encoding of a full
// 640x480 frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/graph/sixel.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

constexpr int kObservations = 32766;

korex::Interp& session() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    korex::StartupOptions options;
    korex::start_interpreter(*p, options, false);
    p->console.screen.sink = [](const char*, size_t) {};
    static char folder[] = "/tmp/korex-graph-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    std::atexit([] {
      for (const char* f : {"/g.gph", "/u.gph", "/t.gph"}) std::remove((std::string(folder) + f).c_str());
      rmdir(folder);
    });
    p->data.new_variable("x", korex::kTypeFloat);
    p->data.new_variable("y", korex::kTypeFloat);
    p->data.new_variable("z", korex::kTypeFloat);
    p->data.new_variable("g", korex::kTypeByte);
    p->data.set_observations(kObservations);
    uint32_t state = 4321;
    for (int i = 1; i <= kObservations; ++i) {
      state = state * 1103515245u + 12345u;
      double u = double(state >> 8) / double(1u << 24);
      p->data.put_number(1, i, 100.0 * u);
      p->data.put_number(2, i, std::sin(u * 20) * 50 + u * 10);
      p->data.put_number(3, i, u * u * 40);
      p->data.put_number(4, i, i % 5);
    }
    return p;
  }();
  return *in;
}

int run(korex::Interp& in, const std::string& line) {
  in.tok.set_line(line);
  korex::take_command_word(in);
  return korex::dispatch(in);
}

void BM_TwoWaySavedWithFrameBuffer(benchmark::State& state) {
  korex::Interp& in = session();
  // The frame buffer is drawn when pictures go to PNG files; a folder that
  // does not exist makes the PNG step fail at once, so only drawing counts.
  setenv("KOREX_PNG", "/nonexistent-korex-folder/p", 1);
  in.settings.adapter = 8;
  for (auto _ : state)
    if (run(in, "graph y x, saving(g, replace) xlabel ylabel") != 0) state.SkipWithError("graph failed");
  unsetenv("KOREX_PNG");
}
BENCHMARK(BM_TwoWaySavedWithFrameBuffer)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state) {
  korex::Interp& in = session();
  for (auto _ : state)
    if (run(in, "graph y, bin(50) normal") != 0) state.SkipWithError("histogram failed");
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

void BM_CharacterPlot(benchmark::State& state) {
  korex::Interp& in = session();
  for (auto _ : state)
    if (run(in, "plot y x") != 0) state.SkipWithError("plot failed");
}
BENCHMARK(BM_CharacterPlot)->Unit(benchmark::kMillisecond);

// The other styles, each saved: the whole command as typed.
void BM_Style(benchmark::State& state, const char* line) {
  korex::Interp& in = session();
  if (std::string(line).find("using") != std::string::npos &&
      run(in, "graph y x, saving(t, replace) xlabel ylabel") != 0)
    state.SkipWithError("the two-way graph to combine failed");
  for (auto _ : state)
    if (run(in, line) != 0) state.SkipWithError("graph failed");
}
BENCHMARK_CAPTURE(BM_Style, box, "graph x y z, box by(g) saving(g, replace)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, bar, "graph x y z, bar means by(g) saving(g, replace)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, oneway, "graph x y z, oneway saving(g, replace)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, pie, "graph x y z, pie saving(g, replace)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, matrix, "graph x y z, matrix saving(g, replace)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, star, "graph x y z, star saving(g, replace)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, using, "graph using t t, saving(u, replace)")->Unit(benchmark::kMillisecond);

// Histograms with weights, a condition and groups, saved.
BENCHMARK_CAPTURE(BM_Style, histogram_weighted_by,
                  "graph y =z if x<90, bin(50) normal by(g) total saving(g, replace)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Style, histogram_random_weights, "graph x =uniform(), bin(20) freq saving(g, replace)")
    ->Unit(benchmark::kMillisecond);

void BM_SixelFrame640x480(benchmark::State& state) {
  korex::FrameBuffer frame;
  frame.reset(korex::adapter_for(8));
  // A busy picture: a grid of lines in several colours and a diagonal fan.
  for (int k = 0; k < 640; k += 8) frame.line(k, 0, k, 479, uint8_t(1 + k % 15), 1);
  for (int k = 0; k < 480; k += 6) frame.line(0, k, 639, 479 - k, uint8_t(1 + k % 7), 1);
  std::string out;
  for (auto _ : state) {
    out.clear();
    korex::encode_sixel(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_SixelFrame640x480)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
