/*
 * Converts date serials to and from calendar parts, Qt date-times and ISO text. Calendar work goes
 * through DayNumber and DateFromDayNumber, while the time of day is read as whole seconds from the
 * absolute fractional part, so negative serials read their time like positive ones. Builders and
 * adders report errs::Overflow outside years 100 to 9999; the parser returns nothing for malformed
 * or out-of-range text.
 */
#include "reminders/engine/ZorbelDate.h"

#include <cmath>
#include <cstdio>

#include "shared/cSharedDateSubs.h"

namespace zorbel {
namespace {

constexpr long kFirstSerial = -657434;   // 1 January 100
constexpr long kLastSerial = 2958465;    // 31 December 9999

long Serial(Date d) { return static_cast<long>(std::trunc(d)); }

long SecondsOfDay(Date d) {
    const double frac = std::fabs(d - std::trunc(d));
    // A fraction just under 1 can round to 86400 seconds; that is clamped to 23:59:59 so the day
    // never rolls over.
    long s = std::lround(frac * 86400.0);
    return s >= 86400 ? 86399 : s;
}

}  // namespace

Ymd DateParts(Date d) {
    const QDate q = DateFromDayNumber(Serial(d));
    return Ymd{q.year(), q.month(), q.day()};
}
int YearOf(Date d) { return DateParts(d).year; }
int MonthOf(Date d) { return DateParts(d).month; }
int DayOf(Date d) { return DateParts(d).day; }

int WeekdaySundayFirst(Date d) {
    // Serial 0 (30 December 1899) was a Saturday.
    long w = (Serial(d) + 6) % 7;
    // % keeps the sign of a negative serial, so the remainder is moved back into 0..6; serial -7
    // gives -1, raised to 6, so 7, Saturday.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

// Sunday 1 becomes (1+5)%7+1 = 7, and Monday 2 becomes 1.
int WeekdayMondayFirst(Date d) { return (WeekdaySundayFirst(d) + 5) % 7 + 1; }

int HourOf(Date d) { return static_cast<int>(SecondsOfDay(d) / 3600); }
int MinuteOf(Date d) { return static_cast<int>(SecondsOfDay(d) % 3600 / 60); }

Result<Date> DateSerial(long year, long month, long day) {
    // Carry the month into the year first, then let the day count run across months.
    long m0 = month - 1;
    // Floor division of m0 by 12, even when it is negative: month 0 gives m0 -1, y = year-1 and m
    // = -1+12+1 = 12, December of the year before.
    long y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    long m = m0 - (y - year) * 12 + 1;
    // Checked before building the QDate so the year fits an int; one spare year on each side lets
    // day counts carry back into range, and the serial check decides.
    if (y < 100 - 1 || y > 9999 + 1) return MakeError(errs::Overflow);
    const long serial = DayNumber(QDate(static_cast<int>(y), static_cast<int>(m), 1)) + (day - 1);
    if (serial < kFirstSerial || serial > kLastSerial) return MakeError(errs::Overflow);
    return static_cast<Date>(serial);
}

Result<Date> AddDays(Date d, long days) {
    const double r = d + static_cast<double>(days);
    if (std::trunc(r) < kFirstSerial || std::trunc(r) > kLastSerial) return MakeError(errs::Overflow);
    return r;
}

Date DateOnly(Date d) { return std::trunc(d); }
Date TimeOnly(Date d) { return std::fabs(d - std::trunc(d)); }
Date Combine(Date datePart, Date timeOfDay) {
    const double day = std::trunc(datePart);
    const double t = std::fabs(timeOfDay - std::trunc(timeOfDay));
    // For a negative day the time is subtracted, so trunc still gives the day: day -2 with 0.25
    // gives -2.25.
    return day < 0 ? day - t : day + t;
}

Date FromQDateTime(const QDateTime& t) {
    const double serial = static_cast<double>(DayNumber(t.date()));
    const QTime tm = t.time();
    return Combine(serial, (tm.hour() * 3600 + tm.minute() * 60 + tm.second()) / 86400.0);
}

QDateTime ToQDateTime(Date d) {
    const long s = SecondsOfDay(d);
    return QDateTime(DateFromDayNumber(Serial(d)),
                     QTime(static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60)));
}

std::string FormatIsoDate(Date d) {
    const Ymd p = DateParts(d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

std::string FormatIsoDateTime(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d", HourOf(d), MinuteOf(d));
    return FormatIsoDate(d) + buf;
}

std::optional<Date> ParseIsoDateTime(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    auto number = [&](int maxDigits, long& out) {
        size_t start = i;
        out = 0;
        while (i < n && i - start < static_cast<size_t>(maxDigits) && text[i] >= '0' && text[i] <= '9')
            out = out * 10 + (text[i++] - '0');
        return i > start;
    };
    skipBlanks();
    long y, m, d;
    if (!number(4, y) || i >= n || text[i++] != '-' || !number(2, m) || i >= n || text[i++] != '-' ||
        !number(2, d))
        return std::nullopt;
    if (y < 100 || m < 1 || m > 12 || d < 1) return std::nullopt;
    auto date = DateSerial(y, m, d);
    // DateSerial rolls a day past the month's end into the next month, so a changed month means
    // the day was invalid: 2023-02-30 builds 2 March and is refused.
    if (!date || MonthOf(date.value()) != m) return std::nullopt;
    double frac = 0;
    skipBlanks();
    if (i < n) {
        long hh, mm, ss = 0;
        if (!number(2, hh) || i >= n || text[i++] != ':' || !number(2, mm)) return std::nullopt;
        if (i < n && text[i] == ':') {
            ++i;
            if (!number(2, ss)) return std::nullopt;
        }
        if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
        frac = (hh * 3600 + mm * 60 + ss) / 86400.0;
        skipBlanks();
        // Anything other than blanks after the time is rejected.
        if (i < n) return std::nullopt;
    }
    return Combine(date.value(), frac);
}

}  // namespace zorbel
