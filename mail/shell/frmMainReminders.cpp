// The reminder component's host side: creating the component, showing its window, its events in the
// header pane and the reminder pop-up, alert mails sent through the outbox, the daily purge of alert
// settings, and the timers that scan after start-up and again on a new day.
//
// The component raises its events from inside ScanEvents, and can raise the whole series a second
// time from within one call; the pop-up's modal display also lets timers and events in. Every
// handler here therefore runs correctly when entered again.
#include <QLabel>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "mail/mailer/frmMailer.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/shell/frmEventReminder.h"
#include "mail/shell/frmMain.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ComponentRegistry.h"
#include "platform/Dialogs.h"
#include "platform/ZorbelComponent.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMain";
constexpr const char* kComponentClass = "ZorbelLib.clsComponent";
constexpr const char* kUnavailable = "Zorbel not available. ZORBELLIB.DLL not registered, please re-install Corvex to fix.";

void Action(const std::string& text) { SharedLog().AddAction(text); }

// Appends lines to a text box as plain text, one line per entry.
void AppendLines(QTextEdit* box, const std::string& prefix, const platform::TextList& texts) {
    QString lines;
    for (const std::string& t : texts) lines += platform::FromSystemText(prefix + t) + QLatin1Char('\n');
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(lines);
}
}  // namespace

Result<void> frmMain::CreateReminders() {
    platform::ComponentCreation created = platform::CreateComponent(kComponentClass);
    if (created.status != platform::CreateStatus::Ok) return created.error;
    Zorbel = std::move(created.component);
    ConnectReminderEvents();
    return {};
}

void frmMain::ConnectReminderEvents() {
    if (!Zorbel) return;
    platform::ZorbelComponent* z = Zorbel.get();
    // Direct connections: the component's events run inside its calls, in the order it raises them.
    connect(z, &platform::ZorbelComponent::TodaysEvents, this, &frmMain::Zorbel_TodaysEvents, Qt::DirectConnection);
    connect(z, &platform::ZorbelComponent::UpcomingEvents, this, &frmMain::Zorbel_UpcomingEvents, Qt::DirectConnection);
    connect(z, &platform::ZorbelComponent::MailEvent, this, &frmMain::Zorbel_MailEvent, Qt::DirectConnection);
    connect(z, &platform::ZorbelComponent::AllEvents, this, &frmMain::Zorbel_AllEvents, Qt::DirectConnection);
    connect(z, &platform::ZorbelComponent::ShutDownZorbel, this, &frmMain::Zorbel_ShutDownZorbel, Qt::DirectConnection);
    connect(z, &platform::ZorbelComponent::Closed, this, &frmMain::Zorbel_Closed, Qt::DirectConnection);
}

void frmMain::StartZorbel() {
    ErrorTrap trap("StartZorbel", kModule);
    if (remindersUnavailable_) {
        platform::MsgBox(kUnavailable, platform::vbOKOnly, {}, this);
        return;
    }
    if (!Zorbel) {
        remindersUnavailable_ = true;
        frmMailer::RemindersUnavailable = true;
        platform::MsgBox(kUnavailable, platform::vbOKOnly, {}, this);
        return;
    }
    Action("Starting Zorbel");
    if (!Zorbel->SettingsInitialised()) {
        Action("Setting Zorbel options");
        Zorbel->SetOptions(modSubs::DataFolderPath);
        Action("Scanning events");
        if (Zorbel) Zorbel->ScanEvents();
    }
    if (Zorbel && Zorbel->SettingsInitialised()) {
        Action("Showing Zorbel");
        Zorbel->ShowMain();
    } else {
        Action("Unable to show Zorbel - could not initialise settings");
    }
}

void frmMain::Zorbel_TodaysEvents(const platform::TextList& Todays) {
    ErrorTrap trap("Zorbel_TodaysEvents", kModule);
    QPointer<frmEventReminder> popup = new frmEventReminder(this);
    txtHeaders->clear();
    lblHeaders->setText("Events:");
    popup->txtReminders->clear();
    AppendLines(txtHeaders, "TODAY: ", Todays);
    AppendLines(popup->txtReminders, "TODAY: ", Todays);
    // Only the first list of the run may show the pop-up: the flag is set before the pop-up shows, so
    // an event raised again from inside its modal display never shows a second one.
    if (!FirstReminderDone) {
        FirstReminderDone = true;
        if (Todays.Count() > 0) popup->ShowModal();
    }
    ClearSentAlerts();
    if (popup && !popup->DoNotUnload) popup->deleteLater();
}

void frmMain::Zorbel_UpcomingEvents(const platform::TextList& Upcoming) {
    ErrorTrap trap("Zorbel_UpcomingEvents", kModule);
    AppendLines(txtHeaders, "UPCOMING: ", Upcoming);
}

void frmMain::Zorbel_MailEvent(const std::string& ToAddr, const std::string& Subject, const std::string& MessageText) {
    ErrorTrap trap("Zorbel_MailEvent", kModule);
    clsMessage message;
    int account = -1;
    std::string replyAddress;
    for (int n = 0; n < 20; ++n) {
        replyAddress = MainSettings().sGet("ReplyAddress" + std::to_string(n), "").toString();
        if (!mail_text::TrimSpaces(replyAddress).empty()) {
            account = n;
            break;
        }
    }
    if (account < 0) {
        platform::MsgBox("Cannot send reminder email. You must configure a mail account to use this feature",
                         platform::vbOKOnly, {}, this);
        return;
    }
    if (const size_t semi = ToAddr.find(';'); semi != std::string::npos) {
        message.setTo_Email(ToAddr.substr(0, semi));
        message.setCC(ToAddr.substr(semi + 1));
    } else {
        message.setTo_Email(ToAddr);
    }
    message.setSubject(Subject);
    message.setMessageBody(MessageText);
    message.setFromAccount(account);
    if (!fSendmail) {
        trap(MakeError(errs::ObjectRequired));
        return;
    }
    if (!fSendmail->SpoolMessage(message, replyAddress, "Zorbel")) {
        Action("Reminder email '" + Subject + "' could not be queued");
        return;
    }
    // Through the one upload command, so the sending flag is set and a shut-down cancels it. Nobody
    // is at the screen for a reminder's mail: its failure is told without a box.
    UploadMail(false);
}

void frmMain::Zorbel_AllEvents(const std::string& strAllEvents) {
    ErrorTrap trap("Zorbel_AllEvents", kModule);
    LastEventsText = strAllEvents;
    MailerShowEvents();
}

void frmMain::Zorbel_Closed() {
    ErrorTrap trap("Zorbel_Closed", kModule);
    MailerShowEvents();
}

void frmMain::Zorbel_ShutDownZorbel() {
    ErrorTrap trap("Zorbel_ShutDownZorbel", kModule);
    // The user chose exit in the component's window: only the window goes, the component keeps running.
    if (Zorbel) Zorbel->HideMain();
}

void frmMain::ClearSentAlerts() {
    ErrorTrap trap("ClearSentAlerts", kModule);
    cSHAREDSettings& main = MainSettings();
    const long today = DayNumber(platform::Now().date());
    if (main.sGet("ZorbelLastCleared", 0).toLong() == today) return;
    long position = 1;
    while (position <= main.SettingsCount()) {
        if (main.SettingNameByIndex(position).find("ZORBELALERT_") != std::string::npos)
            main.DeleteSetting(position);   // the next setting moves into this position
        else
            ++position;
    }
    main.sSet("ZorbelLastCleared", today);
}

void frmMain::TimerDelayedStart_Timer() {
    ErrorTrap trap("TimerDelayedStart_Timer", kModule);
    TimerDelayedStart->stop();
    if (!remindersUnavailable_ && Zorbel) {
        Action("Scanning Zorbel events");
        Zorbel->ScanEvents();
    }
    CurrentDay = platform::Now().date();
    TimerMidnight->start();
    cSHAREDSubs().NormalMouse();
}

void frmMain::TimerMidnight_Timer() {
    ErrorTrap trap("TimerMidnight_Timer", kModule);
    // The whole date: a change to the same day of another month is a new day too.
    const QDate today = platform::Now().date();
    if (today == CurrentDay) return;
    CurrentDay = today;
    if (!remindersUnavailable_ && Zorbel) {
        Zorbel->RefreshDates();
        if (Zorbel) Zorbel->ScanEvents();
    }
    if (IsMailerLoaded()) fMailer->SetNodeColours();
}
