// The system's date conventions in several locales, day numbers, and mail Date zones across a
// daylight-saving change.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include "platform/Clock.h"
#include "shared/cSharedDateSubs.h"
#include "shared/mSHAREDTimeZone.h"
#include "testing/TempFolder.h"

namespace {

// Each row pairs a locale with what cSharedDateSubs reports for it: the date pattern, where year,
// month and day stand in it (1 to 3), the separator, the long pattern with a three-letter month,
// the CommaThousandSeparator flag, the locale's word for true, and 25 December 2001 in the long
// and short forms.
TEST(DateConventions, LearnedFromTheLocale) {
    testing_support::TempFolder dir(true);
    struct Case {
        QLocale locale;
        const char* pattern;
        // Positions count fields from the left, so "MM/DD/YYYY" puts the year third, the month
        // first and the day second, giving 3, 1, 2.
        short year, month, day;
        const char* separator;
        const char* full;
        bool comma;
        const char* trueWord;
        // A null formatted value skips the FormatDate check for that locale, as in the Swedish
        // row.
        const char* formatted;
        const char* shortFormatted;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "MM/DD/YYYY", 3, 1, 2, "/", "DD/MMM/YYYY", false, "TRUE",
         "25/Dec/2001", "12/25/2001"},
        {QLocale(QLocale::German, QLocale::Germany), "DD.MM.YYYY", 3, 2, 1, ".", "DD.MMM.YYYY", true, "WAHR",
         "25.Dez.2001", "25.12.2001"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "YYYY-MM-DD", 1, 2, 3, "-", "DD-MMM-YYYY", true, "SANT", nullptr,
         "2001-12-25"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "DD/MM/YYYY", 3, 2, 1, "/", "DD/MMM/YYYY", false, "TRUE",
         "25/Dec/2001", "25/12/2001"},
    };
    for (auto& c : cases) {
        cSharedDateSubs d(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(d.DateFormatString(), c.pattern);
        EXPECT_EQ(d.LocalDateFormat(), c.pattern);
        EXPECT_EQ(d.SysDateYearField(), c.year);
        EXPECT_EQ(d.SysDateMonthField(), c.month);
        EXPECT_EQ(d.SysDateDayField(), c.day);
        EXPECT_EQ(d.DateSeparator(), c.separator);
        EXPECT_EQ(d.FullDateFormatString(), c.full);
        // For every row, the pattern with a time is the long pattern followed by " HH:MM".
        EXPECT_EQ(d.FullDateFormatPlusTimeString(), std::string(c.full) + " HH:MM");
        EXPECT_EQ(d.CommaThousandSeparator(), c.comma);
        EXPECT_EQ(d.TrueStr(), c.trueWord);
        if (c.formatted) { EXPECT_EQ(d.FormatDate(QDate(2001, 12, 25)), c.formatted); }
        EXPECT_EQ(d.ShortFormatDate(QDate(2001, 12, 25)), c.shortFormatted);
    }
}

// ReadSample works out the pattern and field positions from one sample date; "2001/25/12" has the
// year first, the day second and the month third, so it gives YYYY/DD/MM with 1, 3, 2, and a
// two-digit year gives YY.
TEST(DateConventions, SamplesOfEveryOrder) {
    struct Case {
        const char* sample;
        const char* pattern;
        short year, month, day;
    } cases[] = {
        {"12/25/2001", "MM/DD/YYYY", 3, 1, 2}, {"25.12.2001", "DD.MM.YYYY", 3, 2, 1},
        {"2001-12-25", "YYYY-MM-DD", 1, 2, 3}, {"2001/25/12", "YYYY/DD/MM", 1, 3, 2},
        {"25/12/01", "DD/MM/YY", 3, 2, 1},
    };
    for (auto& c : cases) {
        const auto f = cSharedDateSubs::ReadSample(c.sample);
        EXPECT_EQ(f.pattern, c.pattern) << c.sample;
        EXPECT_EQ(f.yearField, c.year) << c.sample;
        EXPECT_EQ(f.monthField, c.month) << c.sample;
        EXPECT_EQ(f.dayField, c.day) << c.sample;
    }
}

// Day 0 is 30 December 1899, so 1 January 1900 is day 2. A serial adds the part of the day as a
// fraction, so 18:00 adds 0.75.
TEST(DayNumbers, CountFromTheLastDaysOf1899) {
    EXPECT_EQ(DayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DayNumber(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DayNumber(QDate(2001, 12, 25)), 37250);
    EXPECT_EQ(DateFromDayNumber(37250), QDate(2001, 12, 25));
    EXPECT_DOUBLE_EQ(DateSerial(QDateTime(QDate(2001, 12, 25), QTime(18, 0))), 37250.75);
    EXPECT_EQ(DateFromSerial(37250.75), QDateTime(QDate(2001, 12, 25), QTime(18, 0)));
    // A negative serial takes its whole part as the day (-1 is 29 December 1899) and the size of
    // its fraction as the time, so -1.25 is 06:00 on that day, not 18:00 on the day before.
    EXPECT_EQ(DateFromSerial(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

// ZoneOffsetAt fills info and the ±HHMM text for the zone at a given UTC instant: Berlin gives
// +0100 in winter and +0200 in summer, when daylightTime is set.
TEST(MailZones, OffsetTextFollowsDaylightSaving) {
    const QTimeZone berlin("Europe/Berlin");
    mSHAREDTimeZone::ZoneInformation info;
    std::string text;
    mSHAREDTimeZone::ZoneOffsetAt(berlin, QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC), info, text);
    EXPECT_EQ(text, "+0100");
    EXPECT_FALSE(info.daylightTime);
    mSHAREDTimeZone::ZoneOffsetAt(berlin, QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC), info, text);
    EXPECT_EQ(text, "+0200");
    EXPECT_TRUE(info.daylightTime);
    // Either side of the spring change at 01:00 UTC on 31 March 2024.
    mSHAREDTimeZone::ZoneOffsetAt(berlin, QDateTime(QDate(2024, 3, 31), QTime(0, 59), Qt::UTC), info, text);
    EXPECT_EQ(text, "+0100");
    mSHAREDTimeZone::ZoneOffsetAt(berlin, QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC), info, text);
    EXPECT_EQ(text, "+0200");
    // ZoneText writes minutes east of UTC as a sign and four digits: 330 gives +0530, and -30
    // keeps its minus sign as -0030 even though the hours are zero.
    for (auto [minutes, expected] : {std::pair{0, "+0000"}, {-300, "-0500"}, {330, "+0530"}, {-30, "-0030"}})
        EXPECT_EQ(mSHAREDTimeZone::ZoneText(minutes), expected);
}

// SetFixedNow pins the program clock that LocalZoneOffset reads. The expected text comes from
// platform::Now's own offset, so the test holds in whatever zone the machine runs.
TEST(MailZones, LocalZoneUsesTheProgramClock) {
    platform::SetFixedNow(QDateTime(QDate(2024, 7, 15), QTime(12, 0)));
    mSHAREDTimeZone::ZoneInformation info;
    std::string text;
    mSHAREDTimeZone::LocalZoneOffset(info, text);
    const QDateTime now = platform::Now();
    EXPECT_EQ(text, mSHAREDTimeZone::ZoneText(now.offsetFromUtc() / 60));
    // Clearing the fixed time gives later tests the real clock again.
    platform::SetFixedNow(std::nullopt);
}

// ZoneDateToZone reads a mail Date value with a numeric offset and converts it to the given zone:
// 10:00 at -0500 is 15:00 UTC, and the comment in parentheses is ignored.
TEST(MailZones, DateValuesConvertToTheZone) {
    testing_support::TempFolder dir(true);
    const QTimeZone utc("UTC");
    const QTimeZone berlin("Europe/Berlin");
    auto r = mSHAREDTimeZone::ZoneDateToZone("Tue, 01 Jan 2008 10:00:00 -0500 (EST)", utc);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().toUTC(), QDateTime(QDate(2008, 1, 1), QTime(15, 0), Qt::UTC));
    // A summer date keeps its summer offset whatever the season of reading.
    r = mSHAREDTimeZone::ZoneDateToZone("Mon, 15 Jul 2024 10:00:00 +0000", berlin);
    ASSERT_TRUE(r.ok());
    // 10:00 at +0000 in July is 12:00 in Berlin, at +0200.
    EXPECT_EQ(r.value().time(), QTime(12, 0));
    r = mSHAREDTimeZone::ZoneDateToZone("Mon, 15 Jan 2024 10:00:00 +0530", berlin);
    ASSERT_TRUE(r.ok());
    // 10:00 at +0530 is 04:30 UTC, which is 05:30 in Berlin's winter at +0100.
    EXPECT_EQ(r.value().time(), QTime(5, 30));
    // Hyphens in the date do not hide a "+" zone.
    r = mSHAREDTimeZone::ZoneDateToZone("01-Jan-2008 10:00 +0100", utc);
    ASSERT_TRUE(r.ok());
    // 10:00 at +0100 is 09:00 UTC.
    EXPECT_EQ(r.value().toUTC().time(), QTime(9, 0));
    // A zone given by name, no zone at all, empty text, an offset on its own and day 32 each fail
    // with TypeMismatch.
    for (const char* bad : {"Tue, 01 Jan 2008 10:00:00 GMT", "Tue, 01 Jan 2008 10:00:00", "", "-0500",
                            "Tue, 32 Jan 2008 10:00:00 +0100"}) {
        const auto failed = mSHAREDTimeZone::ZoneDateToLocal(bad);
        ASSERT_FALSE(failed.ok()) << bad;
        EXPECT_EQ(failed.error().number, errs::TypeMismatch);
    }
    // The local result is compared in UTC, so it does not depend on the machine's zone.
    const auto local = mSHAREDTimeZone::ZoneDateToLocal("Tue, 01 Jan 2008 10:00:00 -0500");
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(local.value().toUTC(), QDateTime(QDate(2008, 1, 1), QTime(15, 0), Qt::UTC));
}

}  // namespace
