// Due dates of the six recurrence rules, the day count and the date routines, with the clock set.
#include <gtest/gtest.h>

#include <functional>

#include "platform/Clock.h"
#include "reminders/engine/clsEvent.h"
#include "reminders/engine/modShared.h"
#include "testing/TempFolder.h"

using zorbel::Date;

namespace {

// Checks how clsEvent works out due and start dates for each recurrence type against a fixed
// clock, and also covers day counting, share-name matching and zorbel date composition. SetToday
// fixes the platform clock at a given day and hour, and ClockReset clears it on scope exit so
// later tests see the real clock again. Most tests build a fresh event, set the rule fields, set
// MailSent, call CalcNextDueDate or CalcNextAfterDate, then compare the dates and check that
// MailSent was cleared. D builds dates through DateSerial, which carries months and days that are
// out of range the way a calendar does, as the last test shows.
Date D(int y, int m, int d) { return zorbel::DateSerial(y, m, d).value(); }

void SetToday(Date day, int hour = 10, int minute = 0) {
    // The day becomes a QDateTime with the given hour and minute, so tests can check results that
    // depend on the time of day.
    QDateTime t = zorbel::ToQDateTime(day);
    t.setTime(QTime(hour, minute));
    platform::SetFixedNow(t);
}

struct ClockReset {
    // Runs even when an ASSERT leaves the test early, so a fixed clock never leaks into other
    // tests.
    ~ClockReset() { platform::SetFixedNow(std::nullopt); }
};

struct Case {
    const char* name;
    std::function<void(clsEvent&)> rule;
    Date today;
    // Compared with 0, which is the serial for 30 December 1899, so no case may use that day as
    // its target.
    Date target;        // 0: CalcNextDueDate (today)
    Date expectedDue;
    Date expectedStart; // 0: start date not checked
};

}  // namespace

TEST(Recurrence, TableOfRulesGivesTheRightDates) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    // Worked steps: 31 January 2023 plus one month is 31 February, which carries to 3 March, and
    // later steps keep the 3rd, so on 1 May the due date is 3 May. The day of month rule clamps
    // instead, so the 31st in April gives 30 April. The day X rule numbers weekdays from Sunday as
    // 1, so day of week 6 with day number 5 is the last Friday, 31 May 2024. Weekday masks add one
    // bit per day, from 2 for Monday up to 128 for Sunday, as the case names show.
    const Case cases[] = {
        // Day of week.
        {"Mon+Fri from a Wednesday", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(34); },
         D(2024, 5, 15), 0, D(2024, 5, 17), 0},
        {"Mon+Fri from a Monday keeps the day", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(34); },
         D(2024, 5, 13), 0, D(2024, 5, 13), 0},
        {"Sunday across the year end", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(128); },
         D(2024, 12, 30), 0, D(2025, 1, 5), 0},
        {"Saturday from 29 February", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(64); },
         D(2024, 2, 29), 0, D(2024, 3, 2), 0},
        {"every weekday from a Saturday", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(2 + 4 + 8 + 16 + 32); },
         D(2024, 6, 1), 0, D(2024, 6, 3), 0},
        {"Tuesday from a later base date", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(4); },
         D(2024, 5, 1), D(2024, 5, 22), D(2024, 5, 28), 0},
        // Monthly.
        {"31st of every month in April", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(31); e.setMonthNumber(13); },
         D(2024, 4, 15), 0, D(2024, 4, 30), 0},
        {"29 February from a non-leap year", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(29); e.setMonthNumber(2); },
         D(2023, 3, 10), 0, D(2024, 2, 29), 0},
        {"31st of every month in February 2023", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(31); e.setMonthNumber(13); },
         D(2023, 2, 15), 0, D(2023, 2, 28), 0},
        {"31st of every month in February 2024", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(31); e.setMonthNumber(13); },
         D(2024, 2, 15), 0, D(2024, 2, 29), 0},
        {"10th of every month across the year end", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(10); e.setMonthNumber(13); },
         D(2024, 12, 15), 0, D(2025, 1, 10), 0},
        {"25 December just past", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(25); e.setMonthNumber(12); },
         D(2024, 12, 26), 0, D(2025, 12, 25), 0},
        {"monthly counts from today's month whatever the base", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(5); e.setMonthNumber(13); },
         D(2024, 4, 15), D(2024, 7, 1), D(2024, 7, 5), 0},
        {"31 January plus a month keeps the carried day", [](clsEvent& e) { e.setRecurrenceType(2); e.setStartDate(D(2023, 1, 31)); e.setPeriod(1); },
         D(2023, 5, 1), 0, D(2023, 5, 3), D(2023, 5, 3)},
        // Every X months: the month step does not clamp, a missing day carries on.
        {"31 January plus a month, leap year", [](clsEvent& e) { e.setRecurrenceType(2); e.setStartDate(D(2024, 1, 31)); e.setPeriod(1); },
         D(2024, 2, 15), D(2024, 2, 15), D(2024, 3, 2), D(2024, 3, 2)},
        {"31 January plus a month, common year", [](clsEvent& e) { e.setRecurrenceType(2); e.setStartDate(D(2023, 1, 31)); e.setPeriod(1); },
         D(2023, 2, 15), D(2023, 2, 15), D(2023, 3, 3), D(2023, 3, 3)},
        {"every 3 months across the year end", [](clsEvent& e) { e.setRecurrenceType(2); e.setStartDate(D(2024, 11, 15)); e.setPeriod(3); },
         D(2024, 12, 1), 0, D(2025, 2, 15), D(2025, 2, 15)},
        {"start after the target stays", [](clsEvent& e) { e.setRecurrenceType(2); e.setStartDate(D(2024, 6, 1)); e.setPeriod(2); },
         D(2024, 5, 1), 0, D(2024, 6, 1), D(2024, 6, 1)},
        // Weekly.
        {"every 2 weeks", [](clsEvent& e) { e.setRecurrenceType(3); e.setStartDate(D(2024, 1, 1)); e.setPeriod(2); },
         D(2024, 1, 10), D(2024, 1, 10), D(2024, 1, 15), D(2024, 1, 15)},
        {"weekly across the year end", [](clsEvent& e) { e.setRecurrenceType(3); e.setStartDate(D(2024, 12, 23)); e.setPeriod(1); },
         D(2024, 12, 31), 0, D(2025, 1, 6), D(2025, 1, 6)},
        // Day X of month.
        {"last Friday of every month", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(5); e.setDayOfWeek(6); e.setMonthNumber(0); },
         D(2024, 5, 15), 0, D(2024, 5, 31), 0},
        {"second Thursday of November", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(2); e.setDayOfWeek(5); e.setMonthNumber(11); },
         D(2024, 5, 15), 0, D(2024, 11, 14), 0},
        {"last Thursday lands on 29 February", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(5); e.setDayOfWeek(5); e.setMonthNumber(0); },
         D(2024, 2, 1), 0, D(2024, 2, 29), 0},
        {"first Monday across the year end", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(1); e.setDayOfWeek(2); e.setMonthNumber(0); },
         D(2024, 12, 3), 0, D(2025, 1, 6), 0},
        {"fourth Sunday just past", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(4); e.setDayOfWeek(1); e.setMonthNumber(0); },
         D(2024, 5, 27), 0, D(2024, 6, 23), 0},
        {"last Sunday of December just past", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(5); e.setDayOfWeek(1); e.setMonthNumber(12); },
         D(2024, 12, 30), 0, D(2025, 12, 28), 0},
        {"day number 0 means the first of the month", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(0); e.setDayOfWeek(3); e.setMonthNumber(0); },
         D(2024, 5, 15), 0, D(2024, 6, 1), 0},
        // Every X days.
        {"every 10 days", [](clsEvent& e) { e.setRecurrenceType(5); e.setStartDate(D(2024, 1, 1)); e.setPeriod(10); },
         D(2024, 1, 5), D(2024, 1, 5), D(2024, 1, 11), D(2024, 1, 11)},
        {"every 3 days across the year end", [](clsEvent& e) { e.setRecurrenceType(5); e.setStartDate(D(2023, 12, 25)); e.setPeriod(3); },
         D(2024, 1, 1), 0, D(2024, 1, 3), D(2024, 1, 3)},
        {"daily through 29 February", [](clsEvent& e) { e.setRecurrenceType(5); e.setStartDate(D(2024, 2, 27)); e.setPeriod(1); },
         D(2024, 2, 29), 0, D(2024, 2, 29), D(2024, 2, 29)},
    };
    for (const Case& c : cases) {
        // The trace names the failing row in the test output.
        SCOPED_TRACE(c.name);
        SetToday(c.today);
        clsEvent e;
        c.rule(e);
        // Set before every calculation so each case also proves that working out a new date clears
        // the sent flag.
        e.MailSent = true;
        // A zero target computes from today; otherwise the given base date is used, though the
        // monthly rule still counts from today's month, as one case shows.
        if (c.target == 0) {
            e.CalcNextDueDate();
        } else {
            e.CalcNextAfterDate(c.target);
        }
        // Dates are compared as ISO text so a failure prints readable dates instead of serial
        // numbers.
        EXPECT_EQ(zorbel::FormatIsoDate(e.DueDate()), zorbel::FormatIsoDate(c.expectedDue));
        if (c.expectedStart != 0) {
            EXPECT_EQ(zorbel::FormatIsoDate(e.StartDate()), zorbel::FormatIsoDate(c.expectedStart));
        }
        EXPECT_FALSE(e.MailSent);
    }
}

TEST(Recurrence, StepPastCurrentOccurrenceWithDueDatePlusOne) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    SetToday(D(2024, 1, 1));
    clsEvent e;
    e.setRecurrenceType(4);
    e.setDaynumber(5);
    e.setDayOfWeek(6);
    e.setMonthNumber(0);
    // From 1 January 2024 the last Friday, day of week 6 with day number 5, is 26 January.
    e.CalcNextDueDate();
    EXPECT_EQ(zorbel::FormatIsoDate(e.DueDate()), "2024-01-26");
    std::string walk;
    for (int i = 0; i < 3; ++i) {
        // A target that already matches the rule is kept, as the Monday case in the table shows,
        // so the target must be the day after the due date or the same date would come back.
        e.CalcNextAfterDate(e.DueDate() + 1);
        walk += zorbel::FormatIsoDate(e.DueDate()) + " ";
    }
    // Each step reaches the last Friday of the following month.
    EXPECT_EQ(walk, "2024-02-23 2024-03-29 2024-04-26 ");
}

// Rules that could never reach a date used to spin for ever inside the mail program; now they are
// refused and leave the event's dates as they were.
TEST(Recurrence, RulesThatNeverMatchAreRefusedAndLeaveTheDates) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    SetToday(D(2024, 5, 15));
    // Every entry is impossible before any step is taken; month 13 is refused here for the day X
    // rule even though the monthly rule accepts 13 as every month, and day of week 0 and 8 fall
    // outside the Sunday-first range 1 to 7.
    const std::pair<const char*, std::function<void(clsEvent&)>> rules[] = {
        {"no weekday ticked", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(1); }},
        {"weekday mask zero", [](clsEvent& e) { e.setRecurrenceType(0); e.setWeekDays(0); }},
        {"monthly day 0", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(0); e.setMonthNumber(13); }},
        {"monthly day negative", [](clsEvent& e) { e.setRecurrenceType(1); e.setDayOfMonth(-3); e.setMonthNumber(5); }},
        {"months period 0", [](clsEvent& e) { e.setRecurrenceType(2); e.setPeriod(0); }},
        {"weeks period negative", [](clsEvent& e) { e.setRecurrenceType(3); e.setPeriod(-1); }},
        {"weeks period overflowing", [](clsEvent& e) { e.setRecurrenceType(3); e.setPeriod(4700); }},
        {"days period 0", [](clsEvent& e) { e.setRecurrenceType(5); e.setPeriod(0); }},
        {"weekday 0 of month", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(2); e.setDayOfWeek(0); }},
        {"last weekday 8 of month", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(5); e.setDayOfWeek(8); }},
        {"month 13 of day X rule", [](clsEvent& e) { e.setRecurrenceType(4); e.setDaynumber(1); e.setDayOfWeek(2); e.setMonthNumber(13); }},
    };
    for (const auto& [name, rule] : rules) {
        SCOPED_TRACE(name);
        clsEvent e;
        // Both dates start at 1 January 2020, so any change made by a refused rule would show.
        e.setStartDate(D(2020, 1, 1));
        e.setDueDate(D(2020, 1, 1));
        rule(e);
        EXPECT_FALSE(e.RuleProblem().empty());
        e.MailSent = true;
        // A refused rule still clears MailSent while the dates stay as they were.
        e.CalcNextDueDate();
        EXPECT_FALSE(e.MailSent);
        EXPECT_EQ(e.DueDate(), D(2020, 1, 1));
        EXPECT_EQ(e.StartDate(), D(2020, 1, 1));
    }
}

// A bad period only matters once a step is taken: a start on or after the target is the due date.
TEST(Recurrence, BadPeriodWithStartNotYetReachedGivesTheStartDate) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    SetToday(D(2024, 5, 15));
    // Pairs of recurrence type and period, each one flagged as a problem in the test above.
    const std::pair<long, int> rules[] = {{2, 0}, {3, -1}, {3, 4700}, {5, 0}};
    for (const auto& [type, period] : rules) {
        SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(period));
        // One start equals today and one lies after it; both must become the due date without any
        // step.
        for (Date start : {D(2024, 5, 15), D(2024, 6, 3)}) {
            clsEvent e;
            e.setRecurrenceType(type);
            e.setPeriod(period);
            e.setStartDate(start);
            // The old due date lies far in the past, so the result can only come from the start
            // date.
            e.setDueDate(D(2020, 1, 1));
            e.MailSent = true;
            e.CalcNextDueDate();
            EXPECT_FALSE(e.MailSent);
            EXPECT_EQ(e.DueDate(), start);
            EXPECT_EQ(e.StartDate(), start);
        }
    }
}

TEST(Recurrence, AHugePeriodEndsAtTheCalendarsEdgeWithoutChangingTheEvent) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    SetToday(D(2024, 5, 15));
    clsEvent e;
    e.setRecurrenceType(2);
    e.setPeriod(32767);  // the month sum overflows on the first step
    e.setStartDate(D(2020, 1, 1));
    e.setDueDate(D(2020, 1, 1));
    // This period passes the check made before any step, so the overflow is met only while
    // stepping, and the event must still come out unchanged.
    EXPECT_TRUE(e.RuleProblem().empty());
    e.CalcNextDueDate();
    EXPECT_EQ(e.DueDate(), D(2020, 1, 1));
    EXPECT_EQ(e.StartDate(), D(2020, 1, 1));
}

TEST(Recurrence, UnknownTypeOnlyClearsMailSent) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    SetToday(D(2024, 5, 15));
    clsEvent e;
    // 9 is none of the six handled rule types 0 to 5.
    e.setRecurrenceType(9);
    e.setDueDate(D(2023, 3, 3));
    e.setStartDate(D(2022, 2, 2));
    e.MailSent = true;
    e.CalcNextDueDate();
    EXPECT_FALSE(e.MailSent);
    EXPECT_EQ(e.DueDate(), D(2023, 3, 3));
    EXPECT_EQ(e.StartDate(), D(2022, 2, 2));
}

TEST(Recurrence, DateSettersDropTheTimeOfDay) {
    clsEvent e;
    // The fraction of a date is the time of day, 0.75 being 18:00 and 0.25 being 06:00, and the
    // setters keep only the whole day.
    e.setDueDate(D(2024, 5, 15) + 0.75);
    e.setStartDate(D(2024, 5, 16) + 0.25);
    EXPECT_EQ(e.DueDate(), D(2024, 5, 15));
    EXPECT_EQ(e.StartDate(), D(2024, 5, 16));
}

TEST(EventDates, DaysLeftAndIsBeforeDateUseTheClock) {
    testing_support::TempFolder dir(true);
    ClockReset reset;
    // The clock is set to 08:00, which the IsBeforeDate checks below depend on.
    SetToday(D(2024, 5, 15), 8, 0);
    clsEvent e;
    e.setDueDate(D(2024, 5, 14));
    e.CalcDaysLeft();
    EXPECT_EQ(e.DaysLeft(), -1);
    e.setDueDate(D(2024, 5, 15));
    e.CalcDaysLeft();
    EXPECT_EQ(e.DaysLeft(), 0);
    e.setDueDate(D(2025, 5, 15));
    e.CalcDaysLeft();
    // From 15 May 2024 to 15 May 2025 is 365 days, because the 2024 leap day falls before the
    // start.
    EXPECT_EQ(e.DaysLeft(), 365);

    // With one argument the date is compared with the current moment: exactly 08:00 today is not
    // before it, and 23:59 yesterday is.
    EXPECT_FALSE(modShared::IsBeforeDate(D(2024, 5, 15) + 8.0 / 24));
    EXPECT_TRUE(modShared::IsBeforeDate(D(2024, 5, 14) + (23 * 60 + 59) / 1440.0));
    // With two arguments the first is compared with the second, so 06:00 is before 12:00 on the
    // same day.
    EXPECT_TRUE(modShared::IsBeforeDate(D(2024, 5, 15) + 0.25, D(2024, 5, 15) + 0.5));
    // TodayOnly drops the 08:00 set on the clock.
    EXPECT_EQ(modShared::TodayOnly(), D(2024, 5, 15));
}

TEST(EventDates, NameInSharedNeedsTheClosingLineBreak) {
    clsEvent e;
    // Names are separated and ended by CR LF; every result in this test fits a case-insensitive
    // search for the name followed by CR LF.
    e.ShareNames = "Anne\r\nBob\r\n";
    EXPECT_TRUE(e.NameInShared("bob"));
    EXPECT_TRUE(e.NameInShared("ANNE"));
    EXPECT_FALSE(e.NameInShared("Carl"));
    e.ShareNames = "Anne\r\nBob";
    // Without the final line break the last name is not found.
    EXPECT_FALSE(e.NameInShared("bob"));
    e.ShareNames = "jimbob\r\n";
    EXPECT_TRUE(e.NameInShared("bob"));  // a tail of another name matches, as stored lists expect
}

TEST(EventDates, DateCompositionCarriesLikeACalendar) {
    // Month 13 rolls into January of the next year, and month 0 rolls back to December of the year
    // before.
    EXPECT_EQ(zorbel::FormatIsoDate(D(2024, 13, 1)), "2025-01-01");
    EXPECT_EQ(zorbel::FormatIsoDate(D(2024, 0, 1)), "2023-12-01");
    // Day 0 is the last day of the month before, here 29 February in the leap year 2024.
    EXPECT_EQ(zorbel::FormatIsoDate(D(2024, 3, 0)), "2024-02-29");
    // 31 February 2023 is three days past the 28th, so it becomes 3 March.
    EXPECT_EQ(zorbel::FormatIsoDate(D(2023, 2, 31)), "2023-03-03");
    EXPECT_EQ(zorbel::FormatIsoDate(D(2024, -1, 1)), "2023-11-01");
    EXPECT_EQ(D(1899, 12, 30), 0.0);
    // WeekdaySundayFirst counts Sunday as 1, so Wednesday is 4; WeekdayMondayFirst counts Monday
    // as 1, so Sunday is 7.
    EXPECT_EQ(zorbel::WeekdaySundayFirst(D(2024, 5, 15)), 4);  // Wednesday
    EXPECT_EQ(zorbel::WeekdayMondayFirst(D(2024, 5, 19)), 7);  // Sunday
    // These two inputs are refused, so ok() is false and no carried date is returned.
    EXPECT_FALSE(zorbel::DateSerial(10000, 1, 1).ok());
    EXPECT_FALSE(zorbel::DateSerial(9999, 12, 32).ok());
}
