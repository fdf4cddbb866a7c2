/*
 * Brings an event's due date up to date from its recurrence rule and counts the days left to it.
 * Both Calc entry points go through CalcDueDate. CalcDueDate refuses a rule that RuleProblem
 * rejects, lets Calculate find the date without touching the event, and only then stores it.
 * Calculate chooses by recurrenceType_: ticked weekdays (0), a day of the month (1), steps from
 * the start date (2, 3, 5), or an nth or last weekday of a month (4), which DayCountDate finds.
 * Open-ended loops are capped and fail with LoopBoundError.
 */
#include "reminders/engine/clsEvent.h"

#include "reminders/engine/modShared.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedHtmlTags.h"

using zorbel::Date;

namespace {

constexpr const char* kModule = "clsEvent";
constexpr long kInt16Max = 32767;
// No valid rule needs more steps than there are days in the representable calendar; the bound only
// stops a rule that slipped past the checks from hanging the program that hosts the component.
constexpr long kMaxLoopSteps = 4000000;

RunError LoopBoundError() { return RunError{errs::Overflow, "Recurrence calculation did not reach a date"}; }

}  // namespace

void clsEvent::setStartDate(Date v) { startDate_ = zorbel::DateOnly(v); }
void clsEvent::setDueDate(Date v) { dueDate_ = zorbel::DateOnly(v); }

// The appended CR LF makes the name match only up to an entry's end, so "bob" is not found in
// "bobby\r\n".
bool clsEvent::NameInShared(const std::string& NameToLookFor) const {
    return htmltags::FindNoCase(ShareNames, NameToLookFor + "\r\n") != std::string::npos;
}

void clsEvent::CalcNextDueDate() { CalcDueDate(modShared::TodayOnly()); }

void clsEvent::CalcNextAfterDate(Date BaseDate) { CalcDueDate(BaseDate); }

// Both dates are whole days, so an event due tomorrow gives 1 and one due yesterday gives -1.
void clsEvent::CalcDaysLeft() {
    daysLeft_ = static_cast<long>(dueDate_ - modShared::TodayOnly());
}

std::string clsEvent::RuleProblem() const {
    switch (recurrenceType_) {
        case 0:
            // Bit 0 is left out of the test, so a mask of just 1 counts as no weekday ticked.
            if ((weekDays_ & 0xFE) == 0) return "no weekday is ticked";
            break;
        case 1:
            // Refused as a rule no one means: a day of 0 or less names no day of the month.
            if (dayOfMonth_ <= 0) return "the day of the month is 0 or less";
            break;
        case 2:
        case 5:
            if (period_ < 1) return "the period is 0 or less";
            break;
        case 3:
            if (period_ < 1) return "the period is 0 or less";
            // The product is taken in long so it cannot wrap: a period of 4682 weeks is 32774 days
            // and is refused.
            if (static_cast<long>(period_) * 7 > kInt16Max) return "the period in weeks is too large";
            break;
        case 4:
            // The weekday counts Sunday first, matching DayCountDate's comparison, and month 0
            // stands for any month.
            if (dayOfWeek_ < 1 || dayOfWeek_ > 7) return "the weekday is not 1 to 7";
            if (monthNumber_ < 0 || monthNumber_ > 12) return "the month is not 0 to 12";
            break;
        default:
            break;
    }
    return "";
}

void clsEvent::CalcDueDate(Date target) {
    ErrorTrap trap("CalcDueDate", kModule);
    // The mail flag is cleared on every call, even when the rule is then refused.
    MailSent = false;
    if (recurrenceType_ < 0 || recurrenceType_ > 5) return;
    // A periodic rule whose start already lies on or after the target takes no step at all, so even a
    // period that could never advance gives the start date.
    const bool periodic = recurrenceType_ == 2 || recurrenceType_ == 3 || recurrenceType_ == 5;
    const bool noStep = periodic && !(startDate_ < zorbel::DateOnly(target));
    const std::string problem = noStep ? std::string() : RuleProblem();
    if (!problem.empty()) {
        trap(RunError{errs::InvalidCall, "Recurrence rule of event " + IDCode + " refused: " + problem});
        return;
    }
    // Work on copies: an error part-way leaves the event's dates as they were.
    auto due = Calculate(target);
    if (!due) {
        trap(due.error());
        return;
    }
    dueDate_ = zorbel::DateOnly(due.value());
    // The next calculation then steps on from this occurrence instead of walking again from the
    // first one.
    if (recurrenceType_ == 2 || recurrenceType_ == 3 || recurrenceType_ == 5) startDate_ = dueDate_;
}

Result<Date> clsEvent::Calculate(Date target) {
    using zorbel::DateSerial;
    const Date targetDay = zorbel::DateOnly(target);
    switch (recurrenceType_) {
        case 0: {
            Date due = targetDay;
            for (int i = 0; i < 7; ++i) {
                if (weekDays_ & (1 << zorbel::WeekdayMondayFirst(due))) return due;
                auto next = zorbel::AddDays(due, 1);
                if (!next) return next.error();
                due = next.value();
            }
            return LoopBoundError();
        }
        case 1: {
            // Year and month start from today, not from the target; month 13 repeats every month,
            // and any other month number repeats yearly.
            const Date today = modShared::TodayOnly();
            long year = zorbel::YearOf(today);
            long month = monthNumber_ == 13 ? zorbel::MonthOf(today) : monthNumber_;
            for (long step = 0; step < kMaxLoopSteps; ++step) {
                auto first = DateSerial(year, month, 1);
                if (!first) return first.error();
                if (dayOfMonth_ + 0L > kInt16Max) return MakeError(errs::Overflow);
                auto candidate = DateSerial(year, month, dayOfMonth_);
                if (!candidate) return candidate.error();
                // A day past the month's end means the month's last day.
                const int wantedMonth = zorbel::MonthOf(first.value());
                Date due = candidate.value();
                for (long back = 0; zorbel::MonthOf(due) != wantedMonth; ++back) {
                    if (back > kInt16Max) return LoopBoundError();
                    due -= 1;
                }
                // The first candidate on or after the target wins; otherwise the loop tries the
                // next month or year.
                if (!(due < target)) return due;
                if (monthNumber_ == 13) {
                    if (++month > 12) {
                        month = 1;
                        ++year;
                    }
                } else {
                    ++year;
                }
            }
            return LoopBoundError();
        }
        case 2:
        case 3:
        case 5: {
            Date due = startDate_;
            for (long step = 0; due < targetDay; ++step) {
                if (step >= kMaxLoopSteps) return LoopBoundError();
                const zorbel::Ymd p = zorbel::DateParts(due);
                long month = p.month, day = p.day;
                // Type 2 adds months, type 3 adds seven days per period and type 5 adds days, each
                // to the parts of the previous date, leaving any overflow of the calendar to
                // DateSerial.
                if (recurrenceType_ == 2) month += period_;
                else if (recurrenceType_ == 3) day += 7L * period_;
                else day += period_;
                if (month > kInt16Max || day > kInt16Max) return MakeError(errs::Overflow);
                auto next = DateSerial(p.year, month, day);
                if (!next) return next.error();
                due = next.value();
            }
            return due;
        }
        case 4: {
            // Finds the rule's weekday in the month of from and moves to later months while it
            // lies before from. It accepts the date when monthNumber_ is 0 or equals its month;
            // otherwise it searches again from the next day.
            Date from = target;
            for (long round = 0; round < kMaxLoopSteps; ++round) {
                auto start = DateSerial(zorbel::YearOf(from), zorbel::MonthOf(from), 1);
                if (!start) return start.error();
                auto due = DayCountDate(start.value());
                if (!due) return due.error();
                const Date fromDay = zorbel::DateOnly(from);
                for (long step = 0; due.value() < fromDay; ++step) {
                    if (step >= kMaxLoopSteps) return LoopBoundError();
                    const Date d = due.value();
                    auto nextMonth = DateSerial(zorbel::YearOf(d), zorbel::MonthOf(d) + 1L, 1);
                    if (!nextMonth) return nextMonth.error();
                    due = DayCountDate(nextMonth.value());
                    if (!due) return due.error();
                }
                from = due.value() + 1;
                if (monthNumber_ == 0 || monthNumber_ == zorbel::MonthOf(due.value())) return due.value();
            }
            return LoopBoundError();
        }
        default:
            return MakeError(errs::InvalidCall);
    }
}

Result<Date> clsEvent::DayCountDate(Date inMonth) const {
    const zorbel::Ymd p = zorbel::DateParts(inMonth);
    auto first = zorbel::DateSerial(p.year, p.month, 1);
    if (!first) return first.error();
    Date d = first.value();
    // Below 5, daynumber_ counts occurrences from the first of the month, and 5 or more means the
    // last one; 0 or less gives the first day itself.
    if (daynumber_ < 5) {
        if (dayOfWeek_ < 1 || dayOfWeek_ > 7) return LoopBoundError();
        int weekday = zorbel::WeekdaySundayFirst(d);
        for (int pass = 0; pass < daynumber_; ++pass) {
            while (weekday != dayOfWeek_) {
                d += 1;
                weekday = zorbel::WeekdaySundayFirst(d);
            }
            // No weekday is 0, so the next pass must step at least one day: the second occurrence
            // is the first match's day plus seven.
            weekday = 0;  // the next pass moves on by at least one day
        }
        return d;
    }
    // Goes from day 31 back into the month, then back at most six more days to the wanted weekday.
    auto last = zorbel::DateSerial(p.year, p.month, 31);
    if (!last) return last.error();
    d = last.value();
    while (zorbel::MonthOf(d) != p.month) d -= 1;
    for (int back = 0; zorbel::WeekdaySundayFirst(d) != dayOfWeek_; ++back) {
        if (back >= 7) return LoopBoundError();
        d -= 1;
    }
    return d;
}
