// save and use of 32,766 observations of 20 variables of mixed types against
// a plain write and read of the same bytes; sort of 32,766 observations on
// one numeric key in random, sorted and reversed order, and on two small
// whole-number keys (an int of 8 values and a byte of 5) as in the session.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/korex_interpreter.h"
#include "korex/data/datafile.h"
#include "korex/data/sort.h"
#include "korex/interp/interp.h"
#include "platform/files.h"

namespace {

constexpr int kObservations = 32766;

using Bench = bench_support::Interpreter;

// 4 each of byte, int, long and float, 2 doubles and 2 str8: 76 bytes a record.
void fill_mixed(korex::Interp& in) {
  const uint8_t types[] = {'b', 'i', 'l', 'f'};
  int v = 0;
  char name[9];
  for (uint8_t t : types)
    for (int k = 0; k < 4; ++k) {
      std::snprintf(name, sizeof name, "v%d", ++v);
      (void)in.data.new_variable(name, t);
    }
  for (int k = 0; k < 2; ++k) {
    std::snprintf(name, sizeof name, "v%d", ++v);
    (void)in.data.new_variable(name, korex::kTypeDouble);
  }
  for (int k = 0; k < 2; ++k) {
    std::snprintf(name, sizeof name, "v%d", ++v);
    (void)in.data.new_variable(name, korex::string_type(8));
  }
  if (in.data.set_observations(kObservations) != 0) std::abort();
  for (int i = 1; i <= kObservations; ++i)
    for (int j = 1; j <= in.data.K; ++j) {
      if (in.data.is_string(j)) in.data.put_string(j, i, "abcdefg");
      else in.data.put_number(j, i, (i * 7 + j) % 100);
    }
}

std::string scratch_file(const char* base) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + base;
}

std::vector<uint8_t> file_bytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  platform::File f;
  if (platform::open_read(name, f) != 0) std::abort();
  uint8_t buf[65536];
  size_t got = 0;
  while (platform::read_file(f, buf, sizeof buf, &got) == 0 && got > 0) bytes.insert(bytes.end(), buf, buf + got);
  platform::close_file(f);
  return bytes;
}

void BM_Save(benchmark::State& state) {
  Bench b;
  fill_mixed(b.in);
  const std::string line = "save " + scratch_file("korex_bench_save") + ", replace";
  for (auto _ : state)
    if (b.run(line) != 0) state.SkipWithError("save failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kObservations) * 76);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes written with one create, write and close, and
// with the flush to the disk that a safe replacement adds.
void plain_write(benchmark::State& state, bool flush) {
  Bench b;
  fill_mixed(b.in);
  const std::string name = scratch_file("korex_bench_save.dta");
  if (b.run("save " + name + ", replace") != 0) std::abort();
  std::vector<uint8_t> bytes = file_bytes(name);
  for (auto _ : state) {
    platform::File f;
    size_t written = 0;
    if (platform::create_file(name, f) != 0 || platform::write_file(f, bytes.data(), bytes.size(), &written) != 0)
      state.SkipWithError("write failed");
    if (flush) platform::sync_file(f);
    platform::close_file(f);
  }
}
void BM_PlainWrite(benchmark::State& state) { plain_write(state, false); }
void BM_PlainWriteFlushed(benchmark::State& state) { plain_write(state, true); }
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteFlushed)->Unit(benchmark::kMillisecond);

void BM_Use(benchmark::State& state) {
  Bench b;
  fill_mixed(b.in);
  const std::string name = scratch_file("korex_bench_use.dta");
  if (b.run("save " + name + ", replace") != 0) std::abort();
  const std::string line = "use " + name + ", clear";
  for (auto _ : state)
    if (b.run(line) != 0 || b.in.data.N != kObservations) state.SkipWithError("use failed");
}
BENCHMARK(BM_Use)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  Bench b;
  fill_mixed(b.in);
  const std::string name = scratch_file("korex_bench_use.dta");
  if (b.run("save " + name + ", replace") != 0) std::abort();
  std::vector<uint8_t> bytes = file_bytes(name);
  for (auto _ : state) {
    platform::File f;
    size_t got = 0;
    if (platform::open_read(name, f) != 0 || platform::read_file(f, bytes.data(), bytes.size(), &got) != 0)
      state.SkipWithError("read failed");
    platform::close_file(f);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

enum class Order { kRandom, kSorted, kReversed, kTwoSmallKeys };

// Keys k (a float) and id, or g1 (an int of 8 values) and g2 (a byte of 5).
void sort_bench(benchmark::State& state, Order order) {
  Bench b;
  const bool two = order == Order::kTwoSmallKeys;
  (void)b.in.data.new_variable(two ? "g1" : "k", two ? korex::kTypeInt : korex::kTypeFloat);
  (void)b.in.data.new_variable(two ? "g2" : "id", two ? korex::kTypeByte : korex::kTypeLong);
  if (b.in.data.set_observations(kObservations) != 0) std::abort();
  const std::vector<int> keys = two ? std::vector<int>{1, 2} : std::vector<int>{1};
  uint32_t x = 2024;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= kObservations; ++i) {
      x = x * 1103515245u + 12345u;
      if (two) {
        b.in.data.put_number(1, i, double((x >> 8) % 8));
        b.in.data.put_number(2, i, double((x >> 16) % 5));
        continue;
      }
      double key = order == Order::kRandom ? double(x >> 8) : order == Order::kSorted ? i : kObservations - i;
      b.in.data.put_number(1, i, key);
    }
    state.ResumeTiming();
    if (korex::sort_observations(b.in, keys, 1, kObservations) != 0) state.SkipWithError("sort failed");
  }
}
void BM_SortRandom(benchmark::State& state) { sort_bench(state, Order::kRandom); }
void BM_SortSorted(benchmark::State& state) { sort_bench(state, Order::kSorted); }
void BM_SortReversed(benchmark::State& state) { sort_bench(state, Order::kReversed); }
void BM_SortTwoSmallKeys(benchmark::State& state) { sort_bench(state, Order::kTwoSmallKeys); }
BENCHMARK(BM_SortRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortReversed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTwoSmallKeys)->Unit(benchmark::kMillisecond);

}  // namespace
