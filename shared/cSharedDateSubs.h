#pragma once
// How the user's system writes dates, numbers and Booleans, learned once on first use and kept.
// The settings store reads the system's words for True and False as Booleans, the number helpers
// use the separator flag, the date-entry window arranges its fields by the field positions.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <optional>
#include <string>

class cSharedDateSubs {
public:
    // The system's conventions (QLocale::system()); tests pass another locale.
    explicit cSharedDateSubs(std::optional<QLocale> locale = std::nullopt);

    bool CommaThousandSeparator();
    short SysDateYearField();
    short SysDateMonthField();
    short SysDateDayField();
    std::string TrueStr();
    std::string FalseStr();
    std::string DateFormatString();
    std::string LocalDateFormat() { return DateFormatString(); }
    std::string FullDateFormatString();
    std::string FullDateFormatPlusTimeString();
    std::string DateSeparator();
    // 25 December 2001 gives 25/Dec/2001 on an English system with "/".
    std::string FormatDate(const QDate& dateToFormat);
    // 12/25/2001 on a month-first system; the general date form when the order is unknown.
    std::string ShortFormatDate(const QDate& dateToFormat);

    // The locale the conventions come from (numbers print with its decimal separator).
    const QLocale& Locale() const { return locale_; }
    // The system's short date of a date and its time text (a date's text form in the settings files).
    std::string ShortDateText(const QDate& date) const;
    std::string TimeText(const QTime& time) const;

    // What a short-date sample of 25 December 2001 tells about the order and separator.
    struct SampleFacts {
        std::string pattern;  // e.g. "MM/DD/YYYY", "" when the order is not recognised
        std::string fullPattern;
        std::string separator;
        short yearField = 0, monthField = 0, dayField = 0;
    };
    static SampleFacts ReadSample(const std::string& sample);

private:
    void Setup();
    std::string FormatWithPattern(const QDateTime& when, const std::string& pattern) const;

    QLocale locale_;
    bool setupDone_ = false;
    bool commaThousandSeparator_ = false;
    SampleFacts facts_;
    std::string trueStr_, falseStr_;
};

// The shared instance, created on first use.
cSharedDateSubs& SharedDates();
// Tests: let the shared instance learn the conventions of another locale (nullopt: the system's).
void SetSharedDatesLocale(std::optional<QLocale> locale);

// Day numbers: a date as the whole number of days from 30 December 1899 (day 0), and a date-time as
// that number plus the fraction of the day, as the stored files keep them.
long DayNumber(const QDate& date);
QDate DateFromDayNumber(long day);
double DateSerial(const QDateTime& when);
QDateTime DateFromSerial(double serial);
