// Dates as the run keeps them: a Julian day number, 0 for the empty date.
//
// 1 January 2000 is day 2451545. The calendar is the Gregorian one for every
// day; dates before its introduction never occur in payroll data.
#pragma once

#include <string>

namespace platform::runtime {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

// The Julian day number of a calendar date. The month and the day are not
// checked; a day past the end of its month runs on into the next month.
long julianDay(int year, int month, int day);

// The calendar date of a Julian day number (any day > 0).
CalendarDate calendarDate(long julian);

// Today's date, by the host's local time.
long today();

// "YYYYMMDD"; the empty date (0) gives 8 blanks.
std::string dtos(long julian);

}  // namespace platform::runtime
