// The dense graph (20,000 lines, 2,000 symbols, 200 texts, 50 shaded boxes,
// 20 pie slices) plotted to HP-GL. "Plot" reads the graph from memory and
// writes through the 128-byte output blocks to nowhere; "Run" is the whole
// program: description search and parse, graph file in, HP-GL file out.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/dense_graph.h"
#include "graphcore/byte_reader.h"
#include "graphcore/graph_reader.h"
#include "graphcore/graph_writer.h"
#include "graphcore/text_sink.h"
#include "vectik/byte_source.h"
#include "vectik/description.h"
#include "vectik/output_writer.h"
#include "vectik/plot_driver.h"
#include "vectik/plotter.h"
#include "vectik/run.h"

namespace {

namespace fs = std::filesystem;

class CountingSink final : public vectik::OutputSink {
 public:
  int write(const char*, std::size_t size) override {
    bytes += size;
    return 0;
  }
  std::size_t bytes = 0;
};

// Holds the inputs in both forms the benchmarks need: the description and the graph in memory for
// the one, and as files in the scratch folder for the other.
struct Fixture {
  fs::path dir = fs::temp_directory_path() / "VECTIKBENCH";
  std::string description;
  std::vector<std::uint8_t> graph;

  Fixture() {
    fs::create_directories(dir);
    std::ifstream in(std::string(VECTIK_DATA_DIR) + "/HPGL.PEN", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    description = s.str();
    std::ofstream(dir / "HPGL.PEN", std::ios::binary) << description;
    graphcore::GraphWriter g = bench_support::dense_graph();
    graph = g.bytes();
    g.save((dir / "DENSE.GPH").string());
  }
};

// Built on the first call. Both benchmarks call it ahead of their loops, so making the graph and
// writing the files is not timed.
const Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PlotDenseToHpgl(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t bytes = 0;
  // The objects are made anew in each pass, so parsing the description is part of the time, and
  // the new sink makes the byte count that of one plot rather than a running sum.
  for (auto _ : state) {
    vectik::MemorySource source(f.description);
    vectik::Description d;
    if (vectik::read_description(source, d) != 0) state.SkipWithError("description");
    CountingSink sink;
    vectik::OutputWriter out(sink);
    vectik::Plotter plotter(d, out);
    vectik::PlotDriver driver(d, plotter, {});
    driver.logo();
    graphcore::ByteReader reader;
    // A view of the fixture's bytes, not a copy; they outlast the pass because the fixture is
    // static.
    std::string_view data(reinterpret_cast<const char*>(f.graph.data()), f.graph.size());
    graphcore::attach_text(reader, data, "input", graphcore::EndStyle::plain);
    graphcore::GraphReadOptions options;
    options.text_limit = 256;
    if (graphcore::read_graph(reader, driver, options) != 0) state.SkipWithError("graph");
    plotter.put_away();
    out.flush();
    // Read only after the flush, so that output still held in a block has reached the sink.
    bytes = sink.bytes;
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlotDenseToHpgl)->Unit(benchmark::kMillisecond);

void BM_RunDenseToHpglFile(benchmark::State& state) {
  const Fixture& f = fixture();
  fs::path previous = fs::current_path();
  // The arguments are bare names, so the run has to take place in the folder where the fixture put
  // DENSE.GPH and HPGL.PEN. The change is made outside the loop and so is not timed.
  fs::current_path(f.dir);
  for (auto _ : state) {
    graphcore::NullSink console;
    int status = vectik::run({"DENSE", "/DHPGL", "/OPLOT"}, console, console);
    if (status != 0) state.SkipWithError("run");
  }
  fs::current_path(previous);
}
BENCHMARK(BM_RunDenseToHpglFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
