/*
 * Implements the component object a host drives. The constructor installs the engine steps and the
 * window factories. Startup points the log into the runtime path and starts the engine. CreateMain
 * builds the single main window through the factory set with SetMainWindowFactory and connects its
 * signals back to this object. ScanEvents walks the local store, plus the shared store when
 * Networked is set, and emits the today, upcoming and all-events results. ShowMain, HideMain and
 * ShutDown manage the window held in fMain_.
 */
#include "reminders/windows/clsComponent.h"

#include <cstdio>
#include <cstdlib>

#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ZorbelWindows.h"
#include "reminders/windows/frmReminder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {

constexpr const char* kModule = "clsComponent";

// One factory shared by every instance; while it is empty, CreateMain returns false.
clsComponent::MainWindowFactory& MainFactory() {
    static clsComponent::MainWindowFactory factory;
    return factory;
}

// Pads to two digits: 7 becomes "07".
std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// At least four digits, the sign in front of them: 0003, -0002.
std::string DayCountText(long days) {
    char buf[24];
    // Examples: 3 gives "0003", -2 gives "-0002", and 12345 gives "12345" because the width is
    // only a minimum.
    std::snprintf(buf, sizeof buf, "%s%04ld", days < 0 ? "-" : "", std::labs(days));
    return buf;
}

std::string OneLine(std::string s) {
    // Each CRLF becomes one space, and the next search starts just after it. For example, "a\r\nb"
    // gives "a b".
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 1)) s.replace(at, 2, " ");
    return s;
}

std::string TodayText(const clsEvent& e) {
    if (!e.AlarmSet()) return e.Desc();
    // An event with an alarm shows its time, for example "Meeting at 09:05"; an event without one
    // shows its description alone.
    return e.Desc() + " at " + TwoDigits(zorbel::HourOf(e.DueTime())) + ":" + TwoDigits(zorbel::MinuteOf(e.DueTime()));
}

// Removes NUL characters anywhere, then trims surrounding spaces. An all-space or empty address
// gives "", which means no mail is sent.
std::string MailAddress(const std::string& raw) {
    std::string s;
    for (char c : raw)
        if (c != '\0') s += c;
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

clsComponent::clsComponent(QObject* parent) : QObject(parent) {
    zorbel::InstallEngineSteps();
    frmReminder::Install();
    zorbel::InstallWindows();
}

clsComponent::~clsComponent() {
    // Deletes the main window only while it still exists.
    if (fMain_) delete fMain_.data();
}

void clsComponent::SetMainWindowFactory(MainWindowFactory factory) { MainFactory() = std::move(factory); }

bool clsComponent::SettingsInitialised() const { return modZorbel::Initialised(); }

std::string clsComponent::DLLVersion() const { return "1.0.141"; }

void clsComponent::Startup(const std::string& RuntimePath) {
    SharedLog().OverrideLogFilename(SharedFiles().AddSlashIfMissing(RuntimePath) + "Log_Zorbel.txt");
    modZorbel::StartWithPath(RuntimePath);
}

void clsComponent::SetOptions(const std::string& RuntimePath) {
    ErrorTrap trap("SetOptions", kModule);
    // When there is no window, or it has no EditOptions method to call, the trap receives
    // ObjectRequired. The engine is then started again on the given path.
    if (!fMain_ || !QMetaObject::invokeMethod(fMain_.data(), "EditOptions", Qt::DirectConnection))
        trap(MakeError(errs::ObjectRequired));
    modZorbel::StartWithPath(RuntimePath);
}

void clsComponent::RefreshDates() {
    clsReminder engine;
    engine.UpdateAllEvents();
}

bool clsComponent::CreateMain() {
    if (fMain_) return true;
    if (!MainFactory()) return false;
    QWidget* window = MainFactory()();
    if (!window) return false;
    fMain_ = window;
    // With direct connections, the slots run inside the window's emit, before the emitting call
    // returns.
    connect(window, SIGNAL(ShutDownZorbel()), this, SLOT(fMain_ShutDownZorbel()), Qt::DirectConnection);
    connect(window, SIGNAL(Rescan()), this, SLOT(fMain_Rescan()), Qt::DirectConnection);
    connect(window, SIGNAL(WindowClosed()), this, SLOT(fMain_WindowClosed()), Qt::DirectConnection);
    return true;
}

void clsComponent::ScanEvents() {
    ErrorTrap trap("ScanEvents", kModule);
    if (!modZorbel::Initialised()) return;
    // Only a scan that creates the window asks it to fill its list; a window that already exists
    // is left as it is.
    if (!fMain_ && CreateMain())
        QMetaObject::invokeMethod(fMain_.data(), "FillEvents", Qt::DirectConnection, Q_ARG(int, 20));

    platform::TextList todays, upcoming;
    std::string all;
    const zorbel::Date today = modShared::TodayOnly();

    DbPtr local = modZorbel::LocalDB();
    bool mailed = false;
    if (local) {
        // Counted once: a handler of the mail request may run window messages, and a nested scan or
        // an edit must not move this loop's end.
        const size_t count = local->AllEvents.size();
        for (size_t i = 0; i < count && i < local->AllEvents.size(); ++i) {
            const EventPtr e = local->AllEvents[i];
            // Null, deleted and ExecFile events are left out of every list.
            if (!e || e->Deleted || e->ExecFile) continue;
            // Day difference from today: an event due tomorrow gives 1 and is listed as upcoming
            // when its DaysWarning is 1 or more. Past events give negative numbers and appear only
            // in the full list.
            const long days = static_cast<long>(modShared::DateOnly(e->DueDate()) - today);
            if (days == 0) {
                const std::string text = TodayText(*e);
                todays.Add(text);
                const std::string to = MailAddress(e->Email);
                // MailSent is set right after the request, so each event is mailed at most once;
                // an event without an address is never mailed.
                if (!to.empty() && !e->MailSent) {
                    // The subject number is the 1-based position in the store, so the first event
                    // is "Event 1".
                    emit MailEvent(to, "Zorbel Alert - Event " + std::to_string(i + 1), text);
                    e->MailSent = true;
                    mailed = true;
                }
            } else if (days >= 1 && days <= e->DaysWarning()) {
                upcoming.Add(zorbel::UpcomingText(days, e->Desc()));
            }
            all += DayCountText(days) + "," + zorbel::ShortDate(e->DueDate()) + "," + OneLine(e->Desc()) + "\r\n";
        }
    } else {
        trap(MakeError(errs::ObjectRequired));
    }
    // The request is remembered on disk, so a restart the same day does not send the alert again.
    if (mailed && local) local->SaveDB();

    if (modZorbel::Settings().sGet("Networked", Variant(false)).toBool()) {
        DbPtr shared = modZorbel::SharedDB();
        const std::string owner = modZorbel::OwnerSetting();
        if (shared) {
            const size_t count = shared->AllEvents.size();
            for (size_t i = 0; i < count && i < shared->AllEvents.size(); ++i) {
                const EventPtr e = shared->AllEvents[i];
                // Shared events owned by the current owner are skipped; they belong to this user's
                // own store.
                if (!e || e->Deleted || SharedText().StringsEqual(e->Owner(), owner)) continue;
                // A shared event whose due date has passed is moved on to its next date before the
                // day difference is taken.
                if (modShared::IsBeforeDate(e->DueDate())) e->CalcNextDueDate();
                const long days = static_cast<long>(modShared::DateOnly(e->DueDate()) - today);
                if (days == 0) todays.Add(e->Desc());
                all += DayCountText(days) + "," + zorbel::ShortDate(e->DueDate()) + "," + OneLine(e->Desc() + " [Shared]") +
                       "\r\n";
            }
        } else {
            trap(MakeError(errs::ObjectRequired));
        }
    }

    // The upcoming list always holds at least one line, "None" when nothing is due soon.
    if (upcoming.Count() == 0) upcoming.Add("None");
    emit TodaysEvents(todays);
    emit UpcomingEvents(upcoming);
    emit AllEvents(all);
}

void clsComponent::ShowMain() {
    ErrorTrap trap("ShowMain", kModule);
    if (!modZorbel::Initialised()) return;
    if (!CreateMain()) return trap(RunError{errs::ObjectRequired, "The component window is not available"});
    if (fMain_->isVisible()) {
        // Back to its normal size and place, from minimised and from maximised alike.
        fMain_->setWindowState(fMain_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        fMain_->raise();
        fMain_->activateWindow();
    } else {
        fMain_->show();
    }
}

void clsComponent::HideMain() {
    if (!fMain_) return;
    fMain_->hide();
    SharedDelay().newDoEvents();
}

void clsComponent::ShutDown() {
    if (fMain_) {
        fMain_->close();
        // The window is closed first, so its close handling runs, and only then deleted. fMain_ is
        // cleared afterwards, whether or not a window existed.
        delete fMain_.data();
    }
    fMain_ = nullptr;
    modZorbel::ShutDownAll();
}

void clsComponent::fMain_ShutDownZorbel() { emit ShutDownZorbel(); }
void clsComponent::fMain_Rescan() { ScanEvents(); }
void clsComponent::fMain_WindowClosed() { emit Closed(); }
