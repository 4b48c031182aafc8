/*
 * Accumulates running times by time of day and prints them as a table. Starting a timer notes the
 * clock, and stopping it adds the difference to the total, so repeated runs add up. The clock is
 * the one set in Timers, or the system's when none is set.
 */
#include "graphcore/timers.h"

#include "platform/clock.h"

namespace graphcore {

namespace {

ClockTime read_clock(const Timers& timers) { return timers.now != nullptr ? timers.now() : clock_now(); }

int hundredths_of(const ClockTime& t) {
  return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

}  // namespace

ClockTime clock_now() {
  platform::TimeOfDay t = platform::time_of_day();
  return ClockTime{t.hours, t.minutes, t.seconds, t.hundredths};
}

int name_timer(Timers& timers, int k, std::string_view name) {
  if (k < 1 || k > kTimerCount) return -1;
  timers.timers[k - 1].name.assign(name);
  return 0;
}

int start_timer(Timers& timers, int k) {
  if (k < 1 || k > kTimerCount) return -1;
  Timer& timer = timers.timers[k - 1];
  // A second start must not overwrite the start time of the run in progress.
  if (timer.active) return 1;
  timer.started = read_clock(timers);
  timer.active = true;
  timer.used = true;
  return 0;
}

int stop_timer(Timers& timers, int k) {
  if (k < 1 || k > kTimerCount) return -1;
  Timer& timer = timers.timers[k - 1];
  if (!timer.active) return 1;
  int elapsed = hundredths_of(read_clock(timers)) - hundredths_of(timer.started);
  // From 23:59:59.50 to 00:00:01.00 gives 100 - 8639950 = -8639850, corrected to 150. Whole days
  // are lost, so a run must stay under 24 hours.
  if (elapsed < 0) elapsed += 24 * 60 * 60 * 100;  // the run passed midnight
  ClockTime& total = timer.total;
  total.hundredths += elapsed % 100;
  elapsed /= 100;
  total.seconds += elapsed % 60;
  elapsed /= 60;
  total.minutes += elapsed % 60;
  total.hours += elapsed / 60;
  // One carry per field is enough: 99 + 99 hundredths make 198, and 59 + 59 + 1 seconds make 119.
  if (total.hundredths >= 100) {
    total.hundredths -= 100;
    ++total.seconds;
  }
  if (total.seconds >= 60) {
    total.seconds -= 60;
    ++total.minutes;
  }
  if (total.minutes >= 60) {
    total.minutes -= 60;
    ++total.hours;
  }
  timer.active = false;
  return 0;
}

void report_timers(const Timers& timers, TextSink& console) {
  bool any_active = false, any_used = false;
  for (int k = 1; k <= kTimerCount; ++k) {
    const Timer& timer = timers.timers[k - 1];
    if (!timer.used) continue;
    any_used = true;
    any_active = any_active || timer.active;
    // The total holds finished runs only; the current run of a starred timer is not in it.
    print(console, "%6d. %02d:%02d:%02d.%02d%1s %s\n", k, timer.total.hours, timer.total.minutes,
          timer.total.seconds, timer.total.hundredths, timer.active ? "*" : "", timer.name.c_str());
  }
  if (any_active) {
    console.write("    (*  - indicates timer currently active)\n");
  } else if (!any_used) {
    console.write("    (No timers currently active)\n");
  }
  console.write("\n");
}

}  // namespace graphcore
