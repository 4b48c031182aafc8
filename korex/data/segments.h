// Large-data passes over fixed segments of observations on all cores. The
// segments do not depend on the number of threads, and callers merge their
// results in segment order, so the figures are the same on any machine.
#pragma once
#include <algorithm>
#include <thread>
#include <vector>

namespace korex {

inline constexpr int kSegmentObservations = 1 << 18;

// The number of segments of observations first..last.
inline int segment_count(int first, int last) { return int((long(last) - first) / kSegmentObservations + 1); }

// Calls work(s, from, to) once for each segment s of first..last, spread
// over the cores.
template <class Work>
void for_each_segment(int first, int last, Work work) {
  const int segments = segment_count(first, last);
  const int threads = std::max(1, std::min(segments, int(std::thread::hardware_concurrency())));
  auto run = [&](int t) {
    for (int s = t; s < segments; s += threads) {
      const int from = first + s * kSegmentObservations;
      work(s, from, int(std::min<long>(last, long(from) + kSegmentObservations - 1)));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
  run(0);
  for (std::thread& th : pool) th.join();
}

}  // namespace korex
