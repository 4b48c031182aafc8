// Named timers for the dot-matrix utility's debugging report.
#pragma once

#include <string>

#include "graphcore/text_sink.h"

namespace graphcore {

inline constexpr int kTimerCount = 8;

struct ClockTime {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

struct Timer {
  std::string name;
  bool active = false;
  bool used = false;
  ClockTime total;
  ClockTime started;
};

struct Timers {
  Timer timers[kTimerCount];  // timer k is timers[k - 1]
  // The clock; replaceable so tests control time.
  ClockTime (*now)() = nullptr;
};

// Timer functions: k is 1-8. start and stop return -1 for a number outside
// 1-8, 1 when the timer is already running (start) or not running (stop),
// else 0.
int name_timer(Timers& timers, int k, std::string_view name);
int start_timer(Timers& timers, int k);
int stop_timer(Timers& timers, int k);
// The report of every used timer, then the legend line, then an empty line.
void report_timers(const Timers& timers, TextSink& console);

// The time of day from the system clock.
ClockTime clock_now();

}  // namespace graphcore
