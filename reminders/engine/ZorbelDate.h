#pragma once
// The component's date value: a count of days from 30 December 1899, midnight, with the time of day
// as the fraction, so adding 1 moves one calendar day and day differences are plain subtractions.
// Stored files (the zero date "1899-12-30") and every recurrence rule depend on this arithmetic.
#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace zorbel {

using Date = double;
inline constexpr Date ZeroDate = 0.0;

struct Ymd {
    int year = 1899;
    int month = 12;
    int day = 30;
};

// The calendar date of a date value (time of day dropped).
Ymd DateParts(Date d);
int YearOf(Date d);
int MonthOf(Date d);
int DayOf(Date d);
int WeekdaySundayFirst(Date d);  // Sunday 1 .. Saturday 7
int WeekdayMondayFirst(Date d);  // Monday 1 .. Sunday 7
int HourOf(Date d);
int MinuteOf(Date d);

// Builds a date the way a calendar counts on: months past 12 carry into later years and months below 1
// into earlier ones; days past the month's length carry into later months and days of 0 or less count
// back (day 0 is the previous month's last day). Dates before year 100 or after 9999 are an overflow.
Result<Date> DateSerial(long year, long month, long day);
// A date plus whole days, refused outside the representable range.
Result<Date> AddDays(Date d, long days);

Date DateOnly(Date d);
Date TimeOnly(Date d);
// Date and time parts joined (negative dates keep their time as a positive fraction).
Date Combine(Date datePart, Date timeOfDay);

Date FromQDateTime(const QDateTime& t);
QDateTime ToQDateTime(Date d);

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM" (seconds are not written).
std::string FormatIsoDate(Date d);
std::string FormatIsoDateTime(Date d);
// Reads "YYYY-MM-DD" with an optional " HH:MM[:SS]"; nothing for any other text.
std::optional<Date> ParseIsoDateTime(std::string_view text);

}  // namespace zorbel
