// infile in free format of 32,766 observations of 20 numbers (about 4 MB of
// text) against a plain std::from_chars loop over the same text; outfile of
// the same data against a plain formatted loop writing the same lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/korex_interpreter.h"
#include "korex/data/datafile.h"
#include "korex/data/infile.h"
#include "korex/interp/interp.h"

namespace {

constexpr int kObservations = 32766;
constexpr int kVariables = 20;

// Numbers of two decimals below 100, a blank between, a line per observation.
const std::string& raw_text() {
  static const std::string text = [] {
    std::string t;
    unsigned seed = 1;
    char buf[16];
    for (int i = 0; i < kObservations; ++i) {
      for (int k = 0; k < kVariables; ++k) {
        seed = seed * 1103515245u + 12345u;
        int n = std::snprintf(buf, sizeof buf, "%d.%02d", int(seed >> 16) % 100, int(seed >> 8) % 100);
        t.append(buf, size_t(n));
        t += k + 1 == kVariables ? '\n' : ' ';
      }
    }
    return t;
  }();
  return text;
}

struct Bench : bench_support::Interpreter {
  void make_variables() {
    korex::empty_memory(in, true);
    char name[9];
    for (int k = 1; k <= kVariables; ++k) {
      std::snprintf(name, sizeof name, "v%d", k);
      if (in.data.new_variable(name, korex::kTypeFloat) != 0) std::abort();
    }
  }
  // The variables filled from the benchmark's text.
  void load() {
    make_variables();
    korex::FreeFormatRequest r;
    for (int k = 1; k <= kVariables; ++k) r.entries.push_back(k);
    korex::MemorySource src(raw_text().data(), raw_text().size());
    if (korex::read_free_format(in, src, r, 0) != 0) std::abort();
  }
};

void BM_InfileFreeFormat(benchmark::State& state) {
  Bench b;
  const std::string& text = raw_text();
  korex::FreeFormatRequest r;
  for (int k = 1; k <= kVariables; ++k) r.entries.push_back(k);
  for (auto _ : state) {
    b.make_variables();
    korex::MemorySource src(text.data(), text.size());
    if (korex::read_free_format(b.in, src, r, 0) != 0 || b.in.data.N != kObservations) std::abort();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_InfileFreeFormat)->Unit(benchmark::kMillisecond);

// The floor: split the same text at blanks and line ends and convert each
// number with std::from_chars, storing nothing.
void BM_FromCharsLoop(benchmark::State& state) {
  const std::string& text = raw_text();
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    double sum = 0;
    while (p < end) {
      while (p < end && (*p == ' ' || *p == '\n')) ++p;
      double x = 0;
      auto res = std::from_chars(p, end, x);
      if (res.ec != std::errc()) break;
      sum += x;
      p = res.ptr;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FromCharsLoop)->Unit(benchmark::kMillisecond);

std::string scratch(const char* name) { return "/tmp/korex-infile-bench-" + std::to_string(getpid()) + name; }

void BM_Outfile(benchmark::State& state) {
  Bench b;
  b.load();
  const std::string file = scratch(".raw");
  for (auto _ : state)
    if (b.run("outfile using " + file + ", replace") != 0) std::abort();
  std::remove(file.c_str());
}
BENCHMARK(BM_Outfile)->Unit(benchmark::kMillisecond);

// The same lines written by a plain loop: each value through "%9g" and two
// blanks, seven values to a line, trailing blanks dropped, CR LF.
void BM_PlainFormattedLoop(benchmark::State& state) {
  Bench b;
  b.load();
  const std::string file = scratch(".txt");
  std::string text, line;
  char buf[32];
  for (auto _ : state) {
    text.clear();
    for (int i = 1; i <= kObservations; ++i) {
      line.clear();
      for (int v = 1; v <= kVariables; ++v) {
        if (v % 7 == 1 && v > 1) {
          while (line.back() == ' ') line.pop_back();
          text += line;
          text += "\r\n";
          line.clear();
        }
        int n = std::snprintf(buf, sizeof buf, "%9g  ", b.in.data.get_number(v, i));
        line.append(buf, size_t(n));
      }
      while (line.back() == ' ') line.pop_back();
      text += line;
      text += "\r\n";
    }
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_PlainFormattedLoop)->Unit(benchmark::kMillisecond);

}  // namespace
