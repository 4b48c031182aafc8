// A whole analysis session on 32,766 observations of 20 variables read with
// use: as one korex process (fork and exec, start-up and the durable save
// included), and in process with the time of each command.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korex/interp/command_loop.h"
#include "korex/interp/interp.h"
#include "korex/interp/startup.h"

namespace {

// Writes the data set once: 20 variables of mixed types, two of them small
// categories for the tables.
const char* kPrepare =
    "set obs 32766\n"
    "generate double y = uniform()*100\n"
    "generate x1 = uniform()\n"
    "generate x2 = uniform()*10\n"
    "generate double x3 = uniform()+_n/1000\n"
    "generate x4 = uniform()\n"
    "generate x5 = uniform()*3\n"
    "generate x6 = uniform()\n"
    "generate x7 = uniform()*7\n"
    "generate x8 = uniform()\n"
    "generate x9 = uniform()\n"
    "generate x10 = uniform()\n"
    "generate int g1 = int(uniform()*8)\n"
    "generate byte g2 = int(uniform()*5)\n"
    "generate long n1 = int(uniform()*100000)\n"
    "generate n2 = uniform()\n"
    "generate n3 = uniform()\n"
    "generate n4 = uniform()\n"
    "generate n5 = uniform()\n"
    "generate n6 = uniform()\n"
    "generate str8 s = \"abc\"\n"
    "save data, replace\n"
    "save prepared\n";

// One command per line, each ended by a newline, because the text serves in two ways: as the
// standard input of a korex process and, split at the newlines, as single commands. A command's
// place here becomes the number in its counter's name, so inserting a line renumbers the counters
// after it.
const char* kSession =
    "use data, clear\n"
    "generate z1 = sqrt(x1) + exp(x2/10)\n"
    "generate z2 = log(x3) + abs(x4-0.5)\n"
    "generate z3 = x5^2 + x6^0.5\n"
    "summarize\n"
    "summarize y x1 x2, detail\n"
    "regress y x1 x2 x3 x4 x5 x6 x7 x8 x9 x10\n"
    "tabulate g1\n"
    "tabulate g1 g2, chi2\n"
    "sort g1 g2\n"
    "save data, replace\n";

// The session replaces data.dta with the generated variables added; each
// run starts again from the prepared file (untimed).
void restore_data(benchmark::State& state, const std::string& folder) {
  state.PauseTiming();
  std::string copy = "cp '" + folder + "/prepared.dta' '" + folder + "/data.dta'";
  if (std::system(copy.c_str()) != 0) state.SkipWithError("cannot restore the data");
  state.ResumeTiming();
}

// Returns the child's exit status, or -1 when the script cannot be written or a signal ended the
// child. The child gives 126 when it cannot enter the folder and 127 when the program cannot be
// started.
int run_korex(const std::string& folder, const char* script) {
  std::string input = folder + "/input.txt";
  FILE* f = std::fopen(input.c_str(), "w");
  if (!f) return -1;
  std::fputs(script, f);
  // Closed before the fork, so that the whole script is in the file when the child opens it and no
  // unwritten buffer is copied into the child.
  std::fclose(f);
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves by _exit, since exit would run the handlers and flush the stdio buffers
    // inherited from the benchmark process.
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open(input.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(KOREX_PROGRAM, "korex", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_AnalysisSession(benchmark::State& state) {
  char folder[] = "/tmp/korex-session-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  if (run_korex(folder, kPrepare) != 0) {
    state.SkipWithError("preparing the data failed");
    return;
  }
  for (auto _ : state) {
    restore_data(state, folder);
    if (run_korex(folder, kSession) != 0) state.SkipWithError("the session failed");
  }
  std::string cleanup = std::string("rm -rf ") + folder;
  if (std::system(cleanup.c_str()) != 0) state.SkipWithError("cleanup");
}
// The work is done in a child process, which this process's CPU time leaves out, so wall time has
// to set the iteration count.
BENCHMARK(BM_AnalysisSession)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same session in one interpreter: each command's mean time is reported
// as a counter named by its position and command word.
void BM_AnalysisSessionInProcess(benchmark::State& state) {
  char folder[] = "/tmp/korex-session-XXXXXX";
  if (!mkdtemp(folder) || run_korex(folder, kPrepare) != 0) {
    state.SkipWithError("preparing the data failed");
    return;
  }
  char previous[4096];
  // The session names its data set without a folder, so the process itself must stand in the
  // scratch folder; restore_data still works there because its paths are absolute.
  if (!getcwd(previous, sizeof previous) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::vector<std::string> lines;
  for (const char* at = kSession; *at;) {
    const char* end = at;
    while (*end && *end != '\n') ++end;
    lines.emplace_back(at, end);
    // Steps over a newline but stops at the terminator, so the last newline adds no empty command.
    at = *end ? end + 1 : end;
  }
  std::vector<double> seconds(lines.size());
  for (auto _ : state) {
    restore_data(state, folder);
    korex::Interp in;
    in.console.screen.sink = [](const char*, size_t) {};
    korex::StartupOptions options;
    if (korex::start_interpreter(in, options, false) != 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    for (size_t k = 0; k < lines.size(); ++k) {
      auto t0 = std::chrono::steady_clock::now();
      in.tok.set_line(lines[k]);
      korex::take_command_word(in);
      int rc = korex::dispatch(in);
      seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (rc != 0) state.SkipWithError(("failed: " + lines[k]).c_str());
    }
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    char name[64];
    // The word ends at the first space: "use data, clear" gives length 3 and 01_use_ms. In a line
    // without a space, such as the fifth, find returns npos, which becomes -1 as an int; a
    // negative precision counts as none, so the whole word is printed, 05_summarize_ms. The number
    // also keeps the two summarize lines apart, 05 and 06.
    std::snprintf(name, sizeof name, "%02zu_%.*s_ms", k + 1, int(lines[k].find(' ')), lines[k].c_str());
    state.counters[name] = benchmark::Counter(seconds[k] * 1000, benchmark::Counter::kAvgIterations);
  }
  // Go back before the folder is deleted, or the process would be left in a directory that no
  // longer exists.
  if (chdir(previous) != 0) state.SkipWithError("cannot return");
  std::string cleanup = std::string("rm -rf ") + folder;
  if (std::system(cleanup.c_str()) != 0) state.SkipWithError("cleanup");
}
BENCHMARK(BM_AnalysisSessionInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
