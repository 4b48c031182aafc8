// A dense page on the 300-dpi laser layout (letter paper, turned): 20,000
// lines, 2,000 symbols, 200 texts, 50 shaded boxes and 20 pie slices, read,
// drawn and encoded as one run of the utility. The strip variant limits the
// page bitmap to a quarter of the page, so the graph is drawn four times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/dense_graph.h"
#include "graphcore/graph_writer.h"
#include "graphcore/text_sink.h"
#include "rastik/driver.h"

namespace {

struct Fixture {
  std::string dir = "/tmp/RASTIKBENCH";
  Fixture() {
    std::system(("mkdir -p " + dir).c_str());
    std::ifstream in(std::string(RASTIK_DATA_DIR) + "/LASERJET.DOT", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::ofstream(dir + "/LASER.DOT", std::ios::binary) << s.str();
    graphcore::GraphWriter g = bench_support::dense_graph();
    g.save(dir + "/DENSE.GPH");
  }
  std::string dos(const std::string& name) const {
    std::string p = dir + "/" + name;
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return p;
  }
};

const Fixture& fixture() {
  static Fixture f;
  return f;
}

void run_page(benchmark::State& state, const char* extra) {
  const Fixture& f = fixture();
  std::vector<std::string> args = {f.dos("DENSE"), ",", "devfile(" + f.dos("LASER") + ")",
                                   "output(" + f.dos("OUT") + ")"};
  if (extra[0] != 0) args.push_back(extra);
  std::vector<std::string_view> views(args.begin(), args.end());
  for (auto _ : state) {
    graphcore::NullSink console, out;
    int code = rastik::run_rastik(views, console, out);
    if (code != 0) state.SkipWithError("run failed");
  }
}

void BM_DensePage(benchmark::State& state) { run_page(state, ""); }
// The page's bitmap is 910,008 bytes; 223 KB is a quarter of it.
void BM_DensePageInQuarterStrips(benchmark::State& state) { run_page(state, "maximgk(223)"); }

BENCHMARK(BM_DensePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensePageInQuarterStrips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
