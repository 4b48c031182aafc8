// anova, oneway, factor, rotate, score and predict on arbitrary argument
// text over a small data set with factors, covariates, missing values and a
// string variable: no input may crash, hang or touch memory it does not own,
// and the data set keeps its variables and observations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

constexpr int kObservations = 30;

korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    auto* p = new korex::Interp;
    p->console.screen.sink = [](const char*, size_t) {};
    p->console.interrupted = [] { return false; };
    korex::StartupOptions options;
    korex::start_interpreter(*p, options, false);
    p->data.set_observations(kObservations);
    const char* names[] = {"y", "a", "b", "x", "z", "w", "s"};
    for (const char* n : names) p->data.new_variable(n, n[0] == 's' ? korex::string_type(3) : korex::kTypeDouble);
    for (int i = 1; i <= kObservations; ++i) {
      p->data.put_number(1, i, i % 7 == 3 ? korex::kMissing : (i * 37 % 11) + 0.25 * i);
      p->data.put_number(2, i, 1 + i % 3);
      p->data.put_number(3, i, 1 + (i / 3) % 4);
      p->data.put_number(4, i, i % 5 == 0 ? korex::kMissing : (i * 13 % 17) / 3.0);
      p->data.put_number(5, i, (i * 29 % 23) - 10.5);
      p->data.put_number(6, i, 1 + i % 2);
    }
    return p;
  }();
  return *in;
}

const char* const kCommands[] = {"anova", "oneway", "factor", "rotate", "score", "predict", "regress", "correlate"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  korex::Interp& in = interpreter();
  const int k = in.data.K;
  std::string line = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
  line += ' ';
  line.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (line.size() > 999) line.resize(999);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  in.tok.set_line(line);
  in.pools.clear();
  korex::run_line(in);
  if (in.data.N != kObservations) std::abort();
  if (in.data.K > k) in.data.truncate_variables(k);
  return 0;
}
