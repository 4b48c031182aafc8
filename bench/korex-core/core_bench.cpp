// list of a full data set written to /dev/null, and the start-up of the
// program to its first prompt in batch (with its resident memory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

constexpr int kObservations = 32766;

void BM_ListFullDataSet(benchmark::State& state) {
  korex::Interp in;
  korex::StartupOptions options;
  korex::start_interpreter(in, options, false);
  in.data.set_observations(kObservations);
  const char* names[] = {"a", "b", "c", "d", "e"};
  const uint8_t types[] = {korex::kTypeFloat, korex::kTypeDouble, korex::kTypeInt, korex::kTypeLong, korex::kTypeByte};
  for (int v = 0; v < 5; ++v) in.data.new_variable(names[v], types[v]);
  for (int i = 1; i <= kObservations; ++i)
    for (int v = 1; v <= 5; ++v) in.data.put_number(v, i, (i * 37 % 1000) / (v + 1.5));
  int devnull = open("/dev/null", O_WRONLY);
  std::string buffer;
  in.console.screen.sink = [&](const char* b, size_t n) {
    buffer.append(b, n);
    if (buffer.size() > 65536) {
      if (write(devnull, buffer.data(), buffer.size()) < 0) state.SkipWithError("write");
      buffer.clear();
    }
  };
  in.console.screen.page_length = 0;
  for (auto _ : state) {
    in.tok.set_line("list a b c d e");
    korex::run_line(in);
  }
  close(devnull);
  state.SetItemsProcessed(state.iterations() * kObservations);
  state.counters["ns_per_obs"] =
      benchmark::Counter(double(state.iterations()) * kObservations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListFullDataSet)->Unit(benchmark::kMillisecond);

// fork + exec of korex with an empty standard input: start-up, banner, first
// prompt, end of input.
void BM_StartupToFirstPrompt(benchmark::State& state) {
  long max_rss_kb = 0;
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open("/dev/null", O_RDWR);
      dup2(fd, 0);
      dup2(fd, 1);
      execl(KOREX_PROGRAM, "korex", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  max_rss_kb = usage.ru_maxrss;
  state.counters["max_rss_MB"] = double(max_rss_kb) / 1024.0;
}
BENCHMARK(BM_StartupToFirstPrompt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
