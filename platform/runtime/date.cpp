/*
 * Converts between calendar dates and Julian day numbers with integer arithmetic only, and builds
 * today's date and the eight-character date text on that.
 */
#include "platform/runtime/date.h"

#include <cstdio>
#include <ctime>

namespace platform::runtime {

// Both conversions count in 400-year eras of 146097 days starting on
// 1 March, so that the leap day falls at the end of each counted year.

long julianDay(int year, int month, int day) {
  long y = month <= 2 ? year - 1L : year;
  // Floors the division for negative years, so year -1 falls in era -1 and not era 0.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;                                   // 0..399
  long mp = month > 2 ? month - 3 : month + 9;                // March = 0
  long doy = (153 * mp + 2) / 5 + day - 1;                    // 0..365
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
  // For 1 January 2000: y is 1999, era 4, yoe 399, mp 10, doy 306, doe 146037, and 4 × 146097 +
  // 146037 + 1721120 gives 2451545.
  return era * 146097 + doe + 1721120;                        // 1 March of year 0
}

CalendarDate calendarDate(long julian) {
  long z = julian - 1721120;
  // Same flooring as in julianDay, for days before 1 March of year 0.
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  CalendarDate d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the counted year that began the March before, hence the added
  // year.
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
  return d;
}

long today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return julianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string dtos(long julian) {
  if (julian == 0) return std::string(8, ' ');
  CalendarDate d = calendarDate(julian);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace platform::runtime
