// Reading a dense graph file: 20,000 lines, 2,000 symbols, 200 texts, 50
// shaded boxes and 20 pie slices, through the buffered reader, and setting
// its texts with the stroke font.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/support/dense_graph.h"
#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "graphcore/graph_writer.h"
#include "graphcore/stroke_font.h"

namespace {

using namespace graphcore;

struct Counting : GraphRenderer, StrokeSink {
  long long n = 0;
  TextMetrics metrics{23063, 32000, 923, 443};
  bool draw_texts = false;
  void set_frame(int, int) override {}
  void window(int, int, int, int, int, int) override {}
  void symbol(int r, int, int) override { n += r; }
  void sized_symbol(int r, int, int, int) override { n += r; }
  void line(int r1, int c1, int r2, int c2, int) override { n += r1 + c1 + r2 + c2; }
  void text(int r, int c, int d, int a, std::string_view t) override {
    if (draw_texts) draw_text(*this, r, c, d, a, t, metrics);
  }
  void text_size(int, int) override {}
  void shaded_box(int, int, int, int, int) override {}
  void pie_slice(int, int, int, int, int, int) override {}
  void pen(int) override {}
  void line(int r1, int c1, int r2, int c2) override { n += r1 ^ c1 ^ r2 ^ c2; }
  bool stop_requested() override { return false; }
};

void read_dense(benchmark::State& state, bool draw_texts) {
  std::string name = (std::filesystem::temp_directory_path() / "bench_dense.gph").string();
  GraphWriter w = bench_support::dense_graph();
  w.save(name);
  for (auto _ : state) {
    platform::File file;
    platform::open_read(name, file);
    ByteReader reader;
    attach_file(reader, file, "input", 255);
    Counting renderer;
    renderer.draw_texts = draw_texts;
    int rc = read_graph(reader, renderer);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(renderer.n);
    platform::close_file(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(w.bytes().size()));
  std::filesystem::remove(name);
}

void BM_ReadDenseGraph(benchmark::State& state) { read_dense(state, false); }
void BM_ReadDenseGraphWithStrokeText(benchmark::State& state) { read_dense(state, true); }

BENCHMARK(BM_ReadDenseGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDenseGraphWithStrokeText)->Unit(benchmark::kMillisecond);

}  // namespace
