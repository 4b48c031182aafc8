// test on arbitrary command lines, after least squares and after maximum
// likelihood: no input may crash, hang or touch memory it does not own, and
// the estimates must survive every line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzz_interpreter.h"
#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/stats/regress.h"

namespace {

int run(korex::Interp& in, const std::string& line) {
  in.tok.set_line(line);
  korex::take_command_word(in);
  return korex::dispatch(in);
}

// The shared interpreter with a small data set: an outcome, three
// regressors and a copy of the first, which every estimation drops.
korex::Interp& interpreter() {
  static korex::Interp* in = [] {
    korex::Interp* p = &korex_fuzz::interpreter();
    p->data.set_observations(30);
    const char* names[] = {"y", "x1", "x2", "x3", "xx"};
    for (const char* n : names) p->data.new_variable(n, korex::kTypeDouble);
    for (int i = 1; i <= 30; ++i) {
      p->data.put_number(1, i, (i * i) % 7 > 3);
      p->data.put_number(2, i, (i * 7) % 11);
      p->data.put_number(3, i, (i * 5) % 13);
      p->data.put_number(4, i, (i * 3) % 5 + i % 2);
      p->data.put_number(5, i, (i * 7) % 11);
    }
    return p;
  }();
  return *in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  korex::Interp& in = interpreter();
  // The first byte chooses the estimation the test follows.
  static const char* const fits[] = {"quietly regress y x1 x2 x3 xx", "quietly logit y x1 x2 x3 xx, nolog",
                                     "quietly cox x3 x1 x2, dead(y) nolog"};
  run(in, fits[data[0] % 3]);
  korex::Coefficients before, after;
  if (!korex::load_coefficients(in, &before)) std::abort();
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  if (line.size() > 900) line.resize(900);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == 0) c = ' ';
  in.pools.clear();
  in.console.threshold = 5;
  (void)run(in, "test " + line);
  (void)run(in, "test " + line + ", accumulate");
  in.console.threshold = 0;
  if (!korex::load_coefficients(in, &after) || after.b != before.b || after.names != before.names) std::abort();
  return 0;
}
