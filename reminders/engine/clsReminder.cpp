#include "reminders/engine/clsReminder.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Clock.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {

constexpr const char* kModule = "clsReminder";

clsReminder::FileRunner& Runner() {
    static clsReminder::FileRunner runner;
    return runner;
}

zorbel::ReminderWindowFactory& Factory() {
    static zorbel::ReminderWindowFactory factory;
    return factory;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

void Pump() { SharedDelay().newDoEvents(); }

// A repeating event keeps its date until that day has passed, but the alarm of its next occurrence
// may come sooner: a warning that crosses midnight falls on the evening before, while the event
// still shows today. The alarm minute of the first occurrence after the current one whose alarm
// lies after afterMinute; -1 when the rule gives none.
long long NextOccurrenceAlarm(const clsEvent& e, long long afterMinute) {
    if (!e.RuleProblem().empty()) return -1;
    const long long offset = zorbel::AlarmMinute(0, e.AlarmTime());
    const double firstDay = std::floor(double(afterMinute - offset) / 1440.0) + 1;
    const double from = std::max(std::trunc(e.DueDate()) + 1, firstDay);
    const EventPtr next = e.Clone();
    next->CalcNextAfterDate(from);
    if (next->DueDate() < from) return -1;
    return zorbel::AlarmMinute(next->DueDate(), e.AlarmTime());
}

}  // namespace

namespace zorbel {

void SetReminderWindowFactory(ReminderWindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IReminderWindow> NewReminderWindow() { return Factory() ? Factory()() : nullptr; }

long long AlarmMinute(double DueDate, double AlarmTime) {
    // The stored form keeps the time of day positive behind a negative day ("1899-12-29 23:40" is
    // -1.97); a plain difference below zero (-0.0139 for twenty minutes before midnight) counts back.
    double offset;
    if (AlarmTime < 0 && AlarmTime > -1)
        offset = AlarmTime;
    else
        offset = std::trunc(AlarmTime) + TimeOnly(AlarmTime);
    return static_cast<long long>(std::trunc(DueDate)) * 1440 + std::llround(offset * 1440.0);
}

double AlarmTimeFor(double DueTime, long MinutesWarning) {
    const long long minute = std::llround(TimeOnly(DueTime) * 1440.0) - MinutesWarning;
    const long long day = minute >= 0 ? minute / 1440 : -((1439 - minute) / 1440);
    const double tod = static_cast<double>(minute - day * 1440) / 1440.0;
    return Combine(static_cast<double>(day), tod);
}

std::string UpcomingText(long days, const std::string& Desc) {
    if (days == 1) return "In 1 day: " + Desc;
    return "In " + std::to_string(days) + " days: " + Desc;
}

std::string ShortDate(double d) {
    const Ymd p = DateParts(d);
    return SharedDates().ShortDateText(QDate(p.year, p.month, p.day));
}

}  // namespace zorbel

clsReminder::clsReminder()
    : today_(zorbel::NewReminderWindow()), upcoming_(zorbel::NewReminderWindow()), alarm_(zorbel::NewReminderWindow()) {}

void clsReminder::SetFileRunner(FileRunner runner) { Runner() = std::move(runner); }

void clsReminder::UpdateAllEvents() {
    ErrorTrap trap("UpdateAllEvents", kModule);
    DbPtr local = modZorbel::LocalDB();
    if (!local) return;
    DbPtr expired = modZorbel::ExpiredDB();
    auto& log = SharedLog();
    // Marking deleted keeps every event in place, so the positions counted here stay valid; the
    // saves below may reload other stores but never this one's list.
    // A past one-off event leaves the local store only once its copy is safely in the expired
    // store: without that store, or when it cannot be saved, the event stays where it was.
    std::vector<EventPtr> leaving;
    const size_t count = local->AllEvents.size();
    for (size_t i = 0; i < count; ++i) {
        const EventPtr e = local->AllEvents[i];
        if (!e || e->Deleted) continue;
        e->CalcDaysLeft();
        if (!modShared::IsBeforeDate(e->DueDate())) continue;
        if (e->Recurring()) {
            log.LogEvent("Event expired and updated: " + zorbel::ShortDate(e->DueDate()) + " " + e->Desc());
            e->CalcNextDueDate();
            e->CalcDaysLeft();
        } else {
            log.LogEvent("Event expired and deleted: " + zorbel::ShortDate(e->DueDate()) + " " + e->Desc());
            if (!expired) {
                trap(MakeError(errs::ObjectRequired));
                continue;
            }
            expired->StoreRecord(e->Clone(), false);
            leaving.push_back(e);
        }
    }
    const bool expiredSaved = expired && expired->SaveDB();
    if (!leaving.empty()) {
        if (expiredSaved) {
            for (const EventPtr& e : leaving) e->Deleted = true;
        } else {
            trap(RunError{errs::PathFileAccess, "Expired events kept: the expired store could not be saved"});
        }
    }
    local->SaveDB();
}

void clsReminder::DisplayReminders() {
    ErrorTrap trap("DisplayReminders", kModule);
    UpdateAllEvents();
    DbPtr local = modZorbel::LocalDB();
    if (!today_ || !upcoming_) {
        trap(RunError{errs::ObjectRequired, "No reminder windows are available"});
        return;
    }
    today_->ClearList();
    upcoming_->ClearList();
    if (!local) trap(MakeError(errs::ObjectRequired));
    const std::vector<EventPtr> events = local ? local->AllEvents : std::vector<EventPtr>{};
    const zorbel::Date today = modShared::TodayOnly();

    bool anyUpcoming = false;
    for (const EventPtr& e : events) {
        if (!e || e->Deleted) continue;
        const long days = static_cast<long>(modShared::DateOnly(e->DueDate()) - today);
        if (days > 0 && days <= e->DaysWarning()) {
            upcoming_->AddToList(zorbel::UpcomingText(days, e->Desc()));
            anyUpcoming = true;
        }
    }
    if (anyUpcoming) {
        SharedLog().LogEvent("Showing upcoming reminders");
        upcoming_->setHeading("COMING UP");
    } else {
        upcoming_->Unload();
    }

    today_->setWavFileName("");
    today_->setMakeNoise(false);
    bool anyToday = false;
    for (const EventPtr& e : events) {
        if (!e || e->Deleted) continue;
        if (modShared::DateOnly(e->DueDate()) != today || e->ExecFile) continue;
        today_->AddToList(e->Desc());
        anyToday = true;
        if (e->PlayWav) {
            today_->setMakeNoise(true);
            if (!e->WavFile.empty()) today_->setWavFileName(e->WavFile);
        }
    }
    if (anyToday) {
        SharedLog().LogEvent("Showing today's reminders");
        today_->setHeading("TODAY!");
    } else {
        today_->Unload();
    }
    Pump();
}

void clsReminder::DisplayAlarms(const DbPtr& Events) {
    ErrorTrap trap("DisplayAlarms", kModule);
    if (!alarm_) {
        trap(RunError{errs::ObjectRequired, "No reminder windows are available"});
        return;
    }
    alarm_->ClearList();
    if (!Events) {
        trap(MakeError(errs::ObjectRequired));
        alarm_->Unload();
        return;
    }
    const QDateTime now = platform::Now();
    const long long thisMinute =
        static_cast<long long>(modShared::TodayOnly()) * 1440 + now.time().hour() * 60 + now.time().minute();
    // The clock's minute one real minute ago. When a daylight-saving change has just skipped an
    // hour it reads an hour earlier, and alarms due in the skipped minutes, which no clock ever
    // showed, fire now, once.
    const QDateTime before = now.addSecs(-60);
    const long long lastMinute = static_cast<long long>(DayNumber(before.date())) * 1440 +
                                 before.time().hour() * 60 + before.time().minute();
    auto due = [&](long long minute) {
        return minute == thisMinute || (thisMinute - lastMinute > 1 && minute > lastMinute && minute < thisMinute);
    };
    // Only the user's own events may start a program or open a document: a file named in someone
    // else's shared event is shown as an ordinary alarm instead.
    const bool ownEvents = Events == modZorbel::LocalDB();

    std::vector<EventPtr> runList;
    bool anyAlarm = false;
    const std::vector<EventPtr> events = Events->AllEvents;
    for (const EventPtr& e : events) {
        if (!e || e->Deleted || !e->AlarmSet()) continue;
        long long minute = zorbel::AlarmMinute(e->DueDate(), e->AlarmTime());
        if (!due(minute) && minute < thisMinute && e->Recurring())
            minute = NextOccurrenceAlarm(*e, std::min(lastMinute, thisMinute - 1));
        if (!due(minute)) continue;
        // A second check in the same minute, or one after the user dismissed the alarm, leaves it.
        if (!modZorbel::FirstFiring(e->Owner() + '\n' + e->IDCode + '\n' + e->Desc() + '\n' + e->Filename, minute,
                                    thisMinute))
            continue;
        if (e->ExecFile && ownEvents) {
            runList.push_back(e);
        } else {
            if (e->ExecFile)
                SharedLog().LogEvent("Not running " + Trim(e->Filename) + " of a shared event of " + e->Owner());
            alarm_->AddToList(e->Desc());
            anyAlarm = true;
        }
    }
    for (const EventPtr& e : runList) {
        const std::string file = Trim(e->Filename);
        if (!file.empty() && SharedFiles().FileExists(file)) {
            if (Runner())
                Runner()(file);
            else
                SharedFiles().RunFile(file);
        } else {
            SharedLog().LogEvent("Can't run " + file + " - file not found");
        }
    }
    if (anyAlarm) {
        alarm_->setHeading("ALARM!");
        alarm_->setMakeNoise(true);
        alarm_->MakeTopmost();
    } else {
        alarm_->Unload();
    }
}

#include "reminders/engine/clsDB2.h"
#include "reminders/engine/modBackupZorbel.h"

namespace zorbel {
void InstallEngineSteps() {
    modZorbel::Steps steps;
    steps.ConvertLegacy = &modZorbel::ConvertLegacy;
    steps.BackupDataToZip = &modBackupZorbel::BackupDataToZip;
    steps.UpdateAllEvents = [] {
        clsReminder engine;
        engine.UpdateAllEvents();
    };
    modZorbel::SetSteps(std::move(steps));
}
}  // namespace zorbel
