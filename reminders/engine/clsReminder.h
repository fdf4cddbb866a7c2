#pragma once
// The daily engine: the expiry pass that moves past events on to their next occurrence or into the
// expired store, the daily reminders of today and of the days ahead, and the alarms of the current
// minute. One object serves one call and is released at once; windows it filled stay on screen.
#include <functional>
#include <memory>
#include <string>

#include "reminders/engine/ReminderWindow.h"
#include "reminders/engine/clsDbXml.h"

class clsReminder {
public:
    clsReminder();

    void UpdateAllEvents();
    void DisplayReminders();
    void DisplayAlarms(const DbPtr& Events);

    // How a due event's file is opened (tests replace it); the result is the opener's code.
    using FileRunner = std::function<long(const std::string& file)>;
    static void SetFileRunner(FileRunner runner);

private:
    std::unique_ptr<zorbel::IReminderWindow> today_, upcoming_, alarm_;
};

namespace zorbel {
// The moment an event's alarm is due, in whole minutes from the zero date. The alarm time is the due
// time less the warning, so it may lie on the evening before the due day: such a time carries the
// day before ("1899-12-29 23:40") and counts from the day before the due date.
long long AlarmMinute(double DueDate, double AlarmTime);
// The alarm time for a due time of day and a warning in minutes, on the zero date or the day before.
double AlarmTimeFor(double DueTime, long MinutesWarning);
}  // namespace zorbel

namespace zorbel {
// "In 1 day: Desc" or "In N days: Desc".
std::string UpcomingText(long days, const std::string& Desc);
// A date in the system's short date form, as the log and the all-events text show it.
std::string ShortDate(double d);
}  // namespace zorbel

namespace zorbel {
// Gives start-up its legacy conversion, automatic backup and expiry pass.
void InstallEngineSteps();
}  // namespace zorbel
