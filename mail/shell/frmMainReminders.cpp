// The reminder component's host side: creating the component and the delayed first scan.
#include <QTimer>

#include "mail/shell/frmMain.h"
#include "platform/ComponentRegistry.h"
#include "platform/ZorbelComponent.h"

namespace {
constexpr const char* kComponentClass = "ZorbelLib.clsComponent";
}

Result<void> frmMain::CreateReminders() {
    platform::ComponentCreation created = platform::CreateComponent(kComponentClass);
    if (created.status != platform::CreateStatus::Ok) return created.error;
    Zorbel = std::move(created.component);
    ConnectReminderEvents();
    return {};
}

void frmMain::ConnectReminderEvents() {
    // The component's events (today's and upcoming events, mail requests, exit and close) are
    // handled here as the host grows.
}

void frmMain::TimerDelayedStart_Timer() {
    if (Zorbel && !RemindersUnavailable()) Zorbel->ScanEvents();
    TimerMidnight->start();
}
