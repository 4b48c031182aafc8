// Random data and option sets through the graph styles (and the character
// plot): no input may crash them, and every graph file written must read
// back to the records the drawing layer handed it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "korex/data/storage_type.h"
#include "korex/graph/graph.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"
#include "tests/korex-graph/graph_roundtrip.h"

namespace {

korex_test::RecordingSink recorded;

korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    korex::StartupOptions options;
    korex::start_interpreter(*p, options, false);
    p->console.screen.sink = [](const char*, size_t) {};
    static char folder[] = "/tmp/korex-graph-fuzz-XXXXXX";
    // Frame buffers are drawn too (for PNG files into a folder that does not
    // exist, so that nothing is written).
    if (mkdtemp(folder) != nullptr && chdir(folder) == 0) setenv("KOREX_PNG", "/nonexistent-korex-folder/p", 1);
    std::atexit([] {
      for (const char* f : {"/f.gph", "/d.gph", "/u.gph"}) std::remove((std::string(folder) + f).c_str());
      rmdir(folder);
    });
    for (const char* n : {"x", "y", "y2", "g", "w"}) p->data.new_variable(n, korex::kTypeDouble);
    korex::drawing_observer() = &recorded;
    return p;
  }();
  return *in;
}

const char* kOptions[] = {
    "xlabel", "ylabel", "xtick", "ytick(0,1,2)", "xline(1,.)", "connect(l)", "connect(J)", "connect(L)",
    "connect(m)", "connect(s)", "connect(II)", "connect(||)", "symbol(O)", "symbol(i)", "symbol([g])",
    "symbol(Sd)", "jitter(7)", "by(g)", "totals", "accumulate", "rescale", "xlog", "ylog", "psize(250)",
    "pen(4093)", "t1title(t)", "l2title(long left title)", "b1title(b)", "r1title(r)", "histogram",
    "bin(9)", "normal", "normal(2,3)", "freq", "twoway", "box", "oneway", "border", "noaxis", "axis",
    "xreverse", "yreverse", "rscale(-5,5)", "rlabel", "tlabel", "ttick(1)", "sort", "nojunk", "gap(2)",
    "shading(4)", "bsize(40)", "xscale(0,1e6)", "rbox", "density(3)", "bands(4)", "log", "Rescale",
    "box", "bar", "means", "oneway", "pie", "matrix", "half", "star", "label(g)", "shading(1234)", "symbol(p)",
};

// graph using on one line: a failure must leave no file, a success a file
// that reads back to the records drawn; `must_draw` for good files only.
void run_using(korex::Interp& in, const std::string& line, bool must_draw) {
  std::remove("u.gph");
  recorded.log.clear();
  in.tok.set_line(line);
  korex::take_command_word(in);
  int rc = korex::dispatch(in);
  std::ifstream file("u.gph", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  if ((rc != 0 && !bytes.empty()) || (must_draw && rc != 0)) {
    std::fprintf(stderr, "%s: rc %d, %zu bytes written\n", line.c_str(), rc, bytes.size());
    std::abort();
  }
  if (rc == 0) {
    korex_test::ReadBack back = korex_test::read_back(bytes);
    if (back.result != 0 || !back.ended_at_last_byte || back.log != recorded.log) {
      std::fprintf(stderr, "round trip differs for: %s\n", line.c_str());
      std::abort();
    }
  }
}

// The input's bytes as a graph file d.gph through graph using (a damaged
// file fails with nothing written), and the graph just drawn combined with
// itself (it must draw).
void combine(korex::Interp& in, const uint8_t* data, size_t size, bool with_drawn) {
  {
    std::ofstream damaged("d.gph", std::ios::binary);
    damaged.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::string options = ", saving(u, replace) margin(" + std::to_string(size % 41) + ")";
  run_using(in, "graph using d" + options, false);
  if (with_drawn) run_using(in, "graph using f f" + options, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  korex::Interp& in = interpreter();
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  // Data: up to 40 observations; each byte pair a value (some missing or extreme).
  int n = next() % 41;
  in.data.N = 0;
  in.data.set_observations(n);
  static const double kSpecial[] = {korex::kMissing, 0, -1e300, 1e300, 1e-300, -7};
  for (int i = 1; i <= n; ++i)
    for (int v = 1; v <= 5; ++v) {
      uint8_t b = next();
      double x = b >= 250 ? kSpecial[b - 250] : double(int(b) - 100) / 4;
      if (v == 4) x = double(b % 4);
      in.data.put_number(v, i, x);
    }
  uint8_t style = next();
  static const char* kCommands[] = {"graph y x", "graph y y2 x", "graph y", "plot y y2 x",
                                    "graph y y2 x g", "graph y y2 x g w", "graph x", "graph y x w"};
  std::string line = kCommands[((style >> 4) & 4) | (style & 3)];
  if (style & 4) line += " =w";
  if (style & 8) line += " if x>0";
  line += ", saving(f, replace)";
  int options = next() % 6;
  for (int k = 0; k < options; ++k) line += std::string(" ") + kOptions[next() % std::size(kOptions)];
  // The rest of the input as free text among the options.
  if (at < size) line += " " + std::string(reinterpret_cast<const char*>(data + at), size - at).substr(0, 120);
  for (char& c : line)
    if (c == '\0' || c == '\n' || c == '\r') c = ' ';
  std::remove("f.gph");
  recorded.log.clear();
  in.tok.set_line(line);
  korex::take_command_word(in);
  int rc = korex::dispatch(in);
  if (rc == 0 && line.compare(0, 4, "plot") != 0) {
    std::ifstream file("f.gph", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (!bytes.empty()) {
      korex_test::ReadBack back = korex_test::read_back(bytes);
      if (back.result != 0 || !back.ended_at_last_byte || back.log != recorded.log) {
        std::fprintf(stderr, "round trip differs for: %s\n", line.c_str());
        std::abort();
      }
    }
  }
  if (style & 32) combine(in, data + at, size - at, rc == 0 && line.compare(0, 4, "plot") != 0);
  return 0;
}
