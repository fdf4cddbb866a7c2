#pragma once
// One reminder event: its text, due date and time, recurrence rule, alarm, alert mail, sound, file to
// run and sharing. The rule lives in the event itself; the Calc members bring its due date up to date.
#include <memory>
#include <string>

#include "platform/Result.h"
#include "reminders/engine/ZorbelDate.h"

class clsEvent {
public:
    using Date = zorbel::Date;

    std::string IDCode;
    bool ExecFile = false;
    std::string Filename;
    std::string WavFile;
    bool PlayWav = false;
    std::string SharedLayerName;
    bool ShareWithSpecific = false;
    std::string ShareNames;  // user IDs, each followed by CR LF
    bool MailSent = false;
    std::string Email;
    bool SharedEvent = false;
    bool Deleted = false;

    bool NameInShared(const std::string& NameToLookFor) const;

    Date AlarmTime() const { return alarmTime_; }
    void setAlarmTime(Date v) { alarmTime_ = v; }
    const std::string& Owner() const { return owner_; }
    void setOwner(const std::string& v) { owner_ = v; }
    int Layer() const { return layer_; }
    void setLayer(int v) { layer_ = v; }
    long DaysLeft() const { return daysLeft_; }
    void setDaysLeft(long v) { daysLeft_ = v; }
    int Period() const { return period_; }
    void setPeriod(int v) { period_ = v; }
    Date StartDate() const { return startDate_; }
    void setStartDate(Date v);
    int DayOfWeek() const { return dayOfWeek_; }
    void setDayOfWeek(int v) { dayOfWeek_ = v; }
    int Daynumber() const { return daynumber_; }
    void setDaynumber(int v) { daynumber_ = v; }
    int MonthNumber() const { return monthNumber_; }
    void setMonthNumber(int v) { monthNumber_ = v; }
    int DayOfMonth() const { return dayOfMonth_; }
    void setDayOfMonth(int v) { dayOfMonth_ = v; }
    int WeekDays() const { return weekDays_; }
    void setWeekDays(int v) { weekDays_ = v; }
    bool AlarmSet() const { return alarmSet_; }
    void setAlarmSet(bool v) { alarmSet_ = v; }
    long RecurrenceType() const { return recurrenceType_; }
    void setRecurrenceType(long v) { recurrenceType_ = v; }
    int MinutesWarning() const { return minutesWarning_; }
    void setMinutesWarning(int v) { minutesWarning_ = v; }
    int DaysWarning() const { return daysWarning_; }
    void setDaysWarning(int v) { daysWarning_ = v; }
    bool Recurring() const { return recurring_; }
    void setRecurring(bool v) { recurring_ = v; }
    const std::string& Desc() const { return desc_; }
    void setDesc(const std::string& v) { desc_ = v; }
    Date DueTime() const { return dueTime_; }
    void setDueTime(Date v) { dueTime_ = v; }
    Date DueDate() const { return dueDate_; }
    void setDueDate(Date v);

    // Next occurrence on or after today.
    void CalcNextDueDate();
    // First occurrence on or after BaseDate (pass DueDate + 1 to step past the current one).
    void CalcNextAfterDate(Date BaseDate);
    // Whole days from today to DueDate, negative for a past date.
    void CalcDaysLeft();

    // Why this event's rule can never reach a date ("" when it can). Such a rule would make the date
    // loops run without end, so the editor refuses it, the store reports it when it loads the event
    // and the calculations leave the event's dates alone.
    std::string RuleProblem() const;

    // A copy of every field (the move between the local and the expired store takes one).
    std::shared_ptr<clsEvent> Clone() const { return std::make_shared<clsEvent>(*this); }

private:
    void CalcDueDate(Date target);
    Result<Date> DayCountDate(Date inMonth) const;
    Result<Date> Calculate(Date target);

    Date alarmTime_ = 0;
    std::string owner_;
    int layer_ = 0;
    long daysLeft_ = 0;
    int period_ = 0;
    Date startDate_ = 0;
    int dayOfWeek_ = 0;
    int daynumber_ = 0;
    int monthNumber_ = 0;
    int dayOfMonth_ = 0;
    int weekDays_ = 0;
    bool alarmSet_ = false;
    long recurrenceType_ = 0;
    int minutesWarning_ = 0;
    int daysWarning_ = 0;
    bool recurring_ = false;
    std::string desc_;
    Date dueTime_ = 0;
    Date dueDate_ = 0;
};

using EventPtr = std::shared_ptr<clsEvent>;
