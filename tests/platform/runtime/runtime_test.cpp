/*
 * Checks the date, number and string helpers against fixed values: julianDay and calendarDate as
 * inverses, dtos and today, half-away rounding, str's fixed-width output with asterisk overflow,
 * val's parse of a leading number, and trimming of blanks and upper-casing.
 */
#include "platform/runtime/date.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

namespace {

using namespace platform::runtime;

// Each date is checked both ways, so julianDay and calendarDate must be exact inverses, across a
// leap day, month and year ends.
TEST(DateTest, JulianDayOfKnownDates) {
  struct Case {
    int y, m, d;
    long jd;
  } cases[] = {
      {2000, 1, 1, 2451545},  {1970, 1, 1, 2440588}, {1900, 3, 1, 2415080},
      {2000, 2, 29, 2451604}, {2000, 3, 1, 2451605}, {2007, 1, 1, 2454102},
      {1858, 11, 17, 2400001}, {2026, 12, 31, 2461406},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(julianDay(c.y, c.m, c.d), c.jd) << c.y << "-" << c.m << "-" << c.d;
    CalendarDate back = calendarDate(c.jd);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
}

TEST(DateTest, EveryDayOfFourCenturiesRoundTripsAndFollowsTheCalendar) {
  // 1900 is no leap year, 2000 is; every day follows the one before.
  long jd = julianDay(1899, 12, 31);
  CalendarDate prev = calendarDate(jd);
  // Walks 400 years of days, 1900-01-01 through 2299-12-31, so both century rules are met more
  // than once; each day must follow the previous one by a day, or be the first of the next month
  // or year.
  for (long day = jd + 1; day < julianDay(2300, 1, 1); ++day) {
    CalendarDate d = calendarDate(day);
    ASSERT_EQ(julianDay(d.year, d.month, d.day), day);
    bool nextDay = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
    bool nextMonth = d.day == 1 && ((d.year == prev.year && d.month == prev.month + 1) ||
                                    (d.year == prev.year + 1 && d.month == 1 && prev.month == 12));
    ASSERT_TRUE(nextDay || nextMonth) << day;
    if (d.month == 2 && d.day == 29) {
      ASSERT_TRUE(d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0)) << d.year;
    }
    prev = d;
  }
}

TEST(DateTest, DtosAndToday) {
  EXPECT_EQ(dtos(2451545), "20000101");
  EXPECT_EQ(dtos(julianDay(2007, 1, 31)), "20070131");
  // Date 0 stands for an empty date and prints as eight blanks, the width of a YYYYMMDD string.
  EXPECT_EQ(dtos(0), "        ");

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // today() is read after the local time, so at worst it is one day ahead.
  long t = today();
  CalendarDate d = calendarDate(t);
  // Allow the clock to pass midnight between the two readings.
  EXPECT_TRUE((d.year == local.tm_year + 1900 && d.month == local.tm_mon + 1 &&
               d.day == local.tm_mday) ||
              t == julianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + 1);
}

// Inputs such as 1.005 lie just below their decimal halves as doubles, yet roundHalfAway rounds
// them up as if the decimal were exact; 1.004999 and 0.0049 stay down, and -0.001 becomes 0.
TEST(DecimalRound, HalvesGoAwayFromZeroAsTheDecimalWasMeant) {
  const std::pair<double, double> cases[] = {
      {1.005, 1.01},   {-1.005, -1.01}, {2.675, 2.68},       {0.125, 0.13},          {1.004999, 1.0},
      {0.005, 0.01},   {0.0049, 0},     {100.0 / 3, 33.33},  {3000.0 / 30 * 0.7, 70}, {1000.15 * 0.7, 700.11},
      {0.05 * 0.7, 0.04}, {123456.785, 123456.79}, {1e20, 1e20}, {0, 0},          {-0.001, 0},
  };
  for (const auto& [x, rounded] : cases) EXPECT_EQ(roundHalfAway(x, 2), rounded) << x;
  EXPECT_EQ(roundHalfAway(2.5, 0), 3);
  EXPECT_EQ(roundHalfAway(-2.5, 0), -3);
}

TEST(NumberTest, StrRightAlignsRoundsAndOverflows) {
  struct Case {
    double n;
    int width, decimals;
    const char* out;
  } cases[] = {
      {5, 4, 0, "   5"},      {123, 6, 0, "   123"},   {-5, 4, 0, "  -5"},
      {2.5, 3, 0, "  3"},     {-2.5, 3, 0, " -3"},     {1.125, 6, 2, "  1.13"},
      {12345, 4, 0, "****"},  {-123, 3, 0, "***"},     {999.96, 5, 1, "*****"},
      {0, 1, 0, "0"},         {-0.4, 2, 0, " 0"},      {68, 2, 0, "68"},
      {7, 2, 0, " 7"},        {3.14159, 8, 3, "   3.142"}, {1.005, 6, 2, "  1.01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(c.n, c.width, c.decimals), c.out) << c.n << " in " << c.width;
  }
}

// val skips leading blanks, takes an optional sign, digits and one point, and stops at the first
// other character; no digits gives 0, and "01-68" stops at the '-'.
TEST(NumberTest, ValReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double v;
  } cases[] = {
      {"68", 68},    {"68.02", 68.02}, {"6800", 6800}, {"  12abc", 12}, {"-7.5", -7.5},
      {"", 0},       {"abc", 0},       {"-", 0},       {".", 0},        {".5", 0.5},
      {"8.0", 8},    {"01-68", 1},     {"+3", 3},      {"x12", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(val(c.text), c.v) << '"' << c.text << '"';
}

TEST(StringsTest, TrimAndUpper) {
  EXPECT_EQ(rtrim("  ab  "), "  ab");
  EXPECT_EQ(ltrim("  ab  "), "ab  ");
  EXPECT_EQ(alltrim("  ab  "), "ab");
  EXPECT_EQ(alltrim("    "), "");
  EXPECT_EQ(rtrim("a\t"), "a\t");  // only blanks are trimmed
  // Only ASCII letters change; the byte 0x86 passes through as it was.
  EXPECT_EQ(upper("pol1 x\x86z"), "POL1 X\x86Z");
}

}  // namespace
