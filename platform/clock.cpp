/*
 * Reads the system clocks: local wall-clock date and time through one shared helper, and a
 * monotonic count for measuring intervals. A failed read shows up as a default-constructed value
 * or 0, and a failed conversion as false.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

bool local_now(struct tm& parts, long& nanoseconds) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  nanoseconds = now.tv_nsec;
  return localtime_r(&now.tv_sec, &parts) != nullptr;
}

}  // namespace

TimeOfDay time_of_day() {
  TimeOfDay t;
  struct tm parts {};
  long ns = 0;
  if (!local_now(parts, ns)) return t;
  t.hours = parts.tm_hour;
  t.minutes = parts.tm_min;
  t.seconds = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second counts as 59
  // Truncates rather than rounds, so the result stays within 0 to 99: 987654321 ns gives 98.
  t.hundredths = static_cast<int>(ns / 10000000L);
  return t;
}

Date today() {
  Date d;
  struct tm parts {};
  long ns = 0;
  if (!local_now(parts, ns)) return d;
  d.year = parts.tm_year + 1900;
  d.month = parts.tm_mon + 1;
  d.day = parts.tm_mday;
  d.weekday = parts.tm_wday;
  return d;
}

// Both outputs are filled only after the conversion succeeds, so on false they keep the caller's
// values.
bool local_date_time(std::int64_t seconds, Date& date, TimeOfDay& time) {
  std::time_t moment = static_cast<std::time_t>(seconds);
  struct tm parts {};
  if (localtime_r(&moment, &parts) == nullptr) return false;
  date.year = parts.tm_year + 1900;
  date.month = parts.tm_mon + 1;
  date.day = parts.tm_mday;
  date.weekday = parts.tm_wday;
  time.hours = parts.tm_hour;
  time.minutes = parts.tm_min;
  time.seconds = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  time.hundredths = 0;
  return true;
}

// Restarts at midnight and follows clock changes; 01:02:03.04 gives 372304.
std::int32_t hundredths_since_midnight() {
  TimeOfDay t = time_of_day();
  return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

// The starting point is arbitrary, so only differences between readings mean anything.
std::int64_t monotonic_microseconds() {
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::int64_t monotonic_milliseconds() { return monotonic_microseconds() / 1000; }

}  // namespace platform
