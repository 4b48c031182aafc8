// help of a topic from the compiled help file, to its last line: opening and
// reading the file, the index, the lookup, decoding and printing.
#include <benchmark/benchmark.h>

#include <string>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

void BM_HelpTopic(benchmark::State& state, const char* line) {
  korex::Interp in;
  korex::StartupOptions options;
  korex::start_interpreter(in, options, false);
  in.settings.help_file = KOREX_BUILT_HELP;
  size_t shown = 0;
  in.console.screen.sink = [&](const char*, size_t n) { shown += n; };
  in.console.screen.page_length = 0;
  for (auto _ : state) {
    in.tok.set_line(line);
    korex::take_command_word(in);
    if (korex::dispatch(in) != 0) state.SkipWithError("help failed");
  }
  state.counters["bytes_shown"] = double(shown) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_HelpTopic, regress, "help regress")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HelpTopic, abbreviated, "help summ")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HelpTopic, topic_list, "help")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
