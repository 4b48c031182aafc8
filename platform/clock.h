// Time of day and an elapsed-time counter.
#pragma once

#include <cstdint>

namespace platform {

// Local time of day, to the hundredth of a second.
struct TimeOfDay {
  int hours = 0;       // 0-23
  int minutes = 0;     // 0-59
  int seconds = 0;     // 0-59
  int hundredths = 0;  // 0-99
};

struct Date {
  int year = 1970;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int weekday = 4;  // 0 = Sunday
};

TimeOfDay time_of_day();
Date today();
// The local date and time of a moment given in seconds since 1970 (a file's
// modification time, say). False when the moment cannot be converted.
bool local_date_time(std::int64_t seconds, Date& date, TimeOfDay& time);

// Hundredths of a second since midnight, as the old clock counted.
std::int32_t hundredths_since_midnight();

// A monotonic counter for elapsed times (never goes back, unaffected by
// changes of the clock).
std::int64_t monotonic_milliseconds();
std::int64_t monotonic_microseconds();

}  // namespace platform
