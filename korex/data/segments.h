// Large-data passes over fixed segments of observations on all cores. The
// segments do not depend on the number of threads, and callers merge their
// results in segment order, so the figures are the same on any machine.
#pragma once
#include <algorithm>

#include "platform/workers.h"

namespace korex {

inline constexpr int kSegmentObservations = 1 << 18;

// The number of segments of observations first..last.
inline int segment_count(int first, int last) { return int((long(last) - first) / kSegmentObservations + 1); }

// Calls work(s, from, to) once for each segment s of first..last, spread
// over the cores (the calling thread takes its share).
template <class Work>
void for_each_segment(int first, int last, Work work) {
  platform::run_tasks(segment_count(first, last), [&](int s) {
    const int from = first + s * kSegmentObservations;
    work(s, from, int(std::min<long>(last, long(from) + kSegmentObservations - 1)));
  });
}

}  // namespace korex
