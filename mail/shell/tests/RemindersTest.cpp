// The reminder component hosted by the scanner window: the real component library raises its events
// into the header pane and the reminder pop-up, its alert mail goes out once through the outbox and an
// upload (also across a restart the same day), the pop-up's snooze always ends, the daily purge of
// alert settings and the day check.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "mail/mailer/frmMailer.h"
#include "mail/model/modSubs.h"
#include "mail/shell/frmEventReminder.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Clock.h"
#include "platform/ZorbelComponent.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDateSubs.h"
#include "testing/ModalSteps.h"
#include "testing/SmtpPeer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;

namespace {

void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::string EventXml(const std::string& id, const std::string& desc, const QDate& due, int daysWarning,
                     const std::string& email, bool alarm) {
    return "\t<EVENT>\r\n\t\t<IDCode>" + id + "</IDCode>\r\n\t\t<AlarmSet>" + (alarm ? "-1" : "0") +
           "</AlarmSet>\r\n\t\t<DaysWarning>" + std::to_string(daysWarning) + "</DaysWarning>\r\n\t\t<Desc>" + desc +
           "</Desc>\r\n\t\t<DueDate>" + due.toString(Qt::ISODate).toStdString() +
           "</DueDate>\r\n\t\t<DueTime>1899-12-30 14:30</DueTime>\r\n\t\t<Email>" + email +
           "</Email>\r\n\t\t<Owner>Single</Owner>\r\n\t</EVENT>\r\n";
}

// A program folder with the component library beside the program and its event store.
void ComponentData(ShellFolder& f, const std::string& events) {
    f.Link("libZorbelLib.so");
    f.dir.write("Zorbel.ini", "OWNER,Single\r\nDATAPATH," + f.dir.path() + "/zdata\r\nNOAUTOBACKUPS,TRUE\r\n");
    f.dir.write("zdata/Events.xml",
                "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zorbel2>\r\n" + events + "</Zorbel2>\r\n");
}

std::string Joined(const platform::TextList& l) {
    std::string s;
    for (const std::string& t : l) s += "[" + t + "]";
    return s;
}

// Records the component's events in the order the host hears them.
void Listen(frmMain& main, std::vector<std::string>& heard) {
    platform::ZorbelComponent* z = main.Zorbel.get();
    QObject::connect(z, &platform::ZorbelComponent::MailEvent,
                     [&heard](const std::string& to, const std::string& subject, const std::string&) {
                         heard.push_back("mail " + to + " | " + subject);
                     });
    QObject::connect(z, &platform::ZorbelComponent::TodaysEvents,
                     [&heard](const platform::TextList& l) { heard.push_back("today " + Joined(l)); });
    QObject::connect(z, &platform::ZorbelComponent::UpcomingEvents,
                     [&heard](const platform::TextList& l) { heard.push_back("upcoming " + Joined(l)); });
    QObject::connect(z, &platform::ZorbelComponent::AllEvents, [&heard](const std::string&) { heard.push_back("all"); });
}

frmEventReminder* Popup(frmMain& main) {
    const auto all = main.findChildren<frmEventReminder*>();
    return all.isEmpty() ? nullptr : all.back();
}

}  // namespace

TEST(Reminders, TodaysEventsShowThePopupOnceAndTheAlertMailGoesOutOnceADay) {
    ShellFolder f;
    testing_support::SmtpPeer smtp(f.dir.path(), {"127.0.27.20", "", "", {}});
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SMTP0,127.0.27.20", "SMTPPORT0," + std::to_string(smtp.Port())});
    const QDate today = QDate::currentDate();
    ComponentData(f, EventXml("000001", "Rent", today.addDays(3), 5, "", false) +
                         EventXml("000002", "Team%20call", today, 0, "", false) +
                         EventXml("000003", "Meeting", today, 0, "boss@example.com", true));

    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    ASSERT_TRUE(main.Zorbel);
    main.TimerDelayedStart->stop();
    std::vector<std::string> heard;
    Listen(main, heard);

    // The first list of the run shows the pop-up; it is put to sleep for one minute.
    std::string shownText;
    testing_support::WhenWindowShown<frmEventReminder>(
        [&](frmEventReminder& w) {
            shownText = w.txtReminders->toPlainText().toStdString();
            w.txtSleep->setText("1");
            w.cmdRemindMe->click();
        },
        500);
    main.TimerDelayedStart_Timer();

    // Filling the component's window scans once inside the scan asked for: the whole series twice,
    // the alert asked for once, before today's list.
    EXPECT_EQ(heard, (std::vector<std::string>{"mail boss@example.com | Zorbel Alert - Event 3",
                                               "today [Team call][Meeting at 14:30]", "upcoming [In 3 days: Rent]",
                                               "all", "today [Team call][Meeting at 14:30]",
                                               "upcoming [In 3 days: Rent]", "all"}));
    EXPECT_EQ(shownText, "TODAY: Team call\nTODAY: Meeting at 14:30\n");
    EXPECT_EQ(main.lblHeaders->text().toStdString(), "Events:");
    EXPECT_EQ(main.txtHeaders->toPlainText().toStdString(),
              "TODAY: Team call\nTODAY: Meeting at 14:30\nUPCOMING: In 3 days: Rent\n");
    EXPECT_NE(main.LastEventsText.find("Rent"), std::string::npos);
    EXPECT_TRUE(main.TimerMidnight->isActive());

    // Only the sleeping pop-up stays; it shows itself again after 60 one-second ticks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main.findChildren<frmEventReminder*>().size(), 1);   // the second series' pop-up is gone
    frmEventReminder* popup = Popup(main);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->DoNotUnload);
    EXPECT_FALSE(popup->isVisible());
    for (int i = 0; i < 59; ++i) popup->Timer1_Timer();
    EXPECT_FALSE(popup->isVisible());
    popup->Timer1_Timer();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->txtReminders->toPlainText().toStdString(), shownText);
    popup->cmdClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.findChildren<frmEventReminder*>().isEmpty());

    // The alert went through the outbox and an upload started at once.
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1 && !main.Sending; })) << f.File("log.txt");
    const auto sent = smtp.Messages()[0];
    EXPECT_EQ(sent.rcptTos, std::vector<std::string>{"boss@example.com"});
    EXPECT_EQ(sent.mailFrom, "me@example.test");
    EXPECT_NE(sent.content.find("Subject: Zorbel Alert - Event 3"), std::string::npos) << sent.content;
    EXPECT_NE(sent.content.find("Zorbel"), std::string::npos);
    EXPECT_NE(sent.content.find("Meeting at 14:30"), std::string::npos) << sent.content;

    // A new start the same day: the pop-up again (a new run), but no second alert.
    f.main.reset();
    modInstance::ReleaseInstanceLock();
    frmMain& again = f.Start();
    ASSERT_TRUE(again.Zorbel);
    again.TimerDelayedStart->stop();
    testing_support::WhenWindowShown<frmEventReminder>([](frmEventReminder& w) { w.cmdClose->click(); }, 500);
    again.TimerDelayedStart_Timer();
    Settle(1500);
    EXPECT_FALSE(again.Sending);
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

TEST(Reminders, AlertMailGoesFromTheFirstAccountWithAReplyAddressWithTheRestAsCopies) {
    ShellFolder f;
    testing_support::SmtpPeer smtp(f.dir.path(), {"127.0.27.21", "", "", {}});
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "TITLE3,Work",
                              "REPLYADDRESS3,work@example.test", "SMTP3,127.0.27.21",
                              "SMTPPORT3," + std::to_string(smtp.Port())});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());

    main.Zorbel_MailEvent("a@one.example;b@two.example;c@three.example", "Zorbel Alert - Event 7", "Dentist");
    EXPECT_TRUE(main.Sending);   // the upload was started through the upload command
    ASSERT_TRUE(RunUntil([&] { return smtp.Messages().size() == 1 && !main.Sending; })) << f.File("log.txt");
    const auto sent = smtp.Messages()[0];
    EXPECT_EQ(sent.mailFrom, "work@example.test");
    EXPECT_EQ(sent.rcptTos, (std::vector<std::string>{"a@one.example", "b@two.example", "c@three.example"}));
    EXPECT_NE(sent.content.find("Dentist"), std::string::npos);

    // Without any reply address nothing is queued and the user is told.
    main.MainSettings().sSet("REPLYADDRESS3", "");
    main.Zorbel_MailEvent("a@one.example", "Zorbel Alert - Event 8", "Gym");
    EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{
                                       "Cannot send reminder email. You must configure a mail account to use this feature"});
    EXPECT_EQ(QDir(QString::fromStdString(modSubs::OutboxPath)).entryList({"*.eml"}, QDir::Files), QStringList());
}

TEST(Reminders, WithoutTheComponentTheWindowCommandOnlyExplains) {
    ShellFolder f;   // no component library beside the program
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    ASSERT_TRUE(main.RemindersUnavailable());
    main.toolbar1_buttonclick("zorbel");
    main.TimerDelayedStart_Timer();   // the timers pass the component by
    EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{
                                       "Zorbel not available. ZORBELLIB.DLL not registered, please re-install Corvex to fix."});
    EXPECT_TRUE(main.TimerMidnight->isActive());
}

TEST(Reminders, ShowingTheComponentWindowAndTheDayCheck) {
    ShellFolder f;
    f.OneAccount();
    ComponentData(f, "");   // no events: no pop-up
    struct Clock {
        ~Clock() { platform::SetFixedNow(std::nullopt); }
    } clock;
    frmMain& main = f.Start();
    ASSERT_TRUE(main.Zorbel);
    platform::SetFixedNow(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 50)));
    main.TimerDelayedStart->stop();
    int scans = 0;
    QObject::connect(main.Zorbel.get(), &platform::ZorbelComponent::AllEvents, [&](const std::string&) { ++scans; });

    main.StartZorbel();
    EXPECT_TRUE(shell_test::InOrder(f.Log(), {"Starting Zorbel", "Showing Zorbel"}));
    main.Zorbel_ShutDownZorbel();   // hides the component's window, the component stays
    EXPECT_TRUE(main.Zorbel);

    main.TimerDelayedStart_Timer();
    const int afterStart = scans;
    EXPECT_GT(afterStart, 0);
    main.TimerMidnight_Timer();   // the same day: nothing
    EXPECT_EQ(scans, afterStart);
    // The same day of the next month is a new day too.
    platform::SetFixedNow(QDateTime(QDate(2027, 1, 13), QTime(0, 0, 5)));
    main.TimerMidnight_Timer();
    EXPECT_GT(scans, afterStart);
    const int afterMidnight = scans;
    main.TimerMidnight_Timer();
    EXPECT_EQ(scans, afterMidnight);
}

// The roads by which the mailer window is first shown (the tray, the second start's hand-over and an
// opened message file bring back only a mailer that is loaded already). One process each: the
// component library is created once a run.
struct MailerRoad {
    const char* name;
    void (*load)(frmMain&);
};
void PrintTo(const MailerRoad& road, std::ostream* os) { *os << road.name; }

class FirstMailerLoad : public ::testing::TestWithParam<MailerRoad> {};

TEST_P(FirstMailerLoad, TheMailersReminderListHoldsTheComponentsEventsAtOnce) {
    // The component has sent its events before the mailer was ever shown; the first showing lists
    // them at once, the same rows a later switch shows.
    const auto rows = [](frmMain& main) {
        std::vector<std::string> out;
        const QTreeWidget* list = main.fMailer->EventsList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out.push_back(list->topLevelItem(i)->text(0).toStdString() + "|" +
                          list->topLevelItem(i)->text(1).toStdString());
        return out;
    };
    const QDate today = QDate::currentDate();
    ShellFolder f;
    f.OneAccount();
    ComponentData(f, EventXml("000001", "Dentist", today.addDays(1), 5, "", false) +
                         EventXml("000002", "Rent", today.addDays(3), 5, "", false));
    frmMain& main = f.Start();
    ASSERT_TRUE(main.Zorbel);
    main.TimerDelayedStart->stop();
    main.TimerDelayedStart_Timer();   // the scan; nothing is due today, so no pop-up
    ASSERT_TRUE(main.txtHeaders->toPlainText().contains("UPCOMING: In 1 day: Dentist"));
    ASSERT_FALSE(main.IsMailerLoaded());

    main.show();
    GetParam().load(main);
    ASSERT_TRUE(RunUntil([&] { return main.IsMailerLoaded(); }, 10000));
    const std::vector<std::string> first = rows(main);
    EXPECT_EQ(first, (std::vector<std::string>{"0001|Dentist", "0003|Rent"}));

    main.fMailer->hide();
    main.SwitchToMailer();
    EXPECT_EQ(rows(main), first);
}

INSTANTIATE_TEST_SUITE_P(
    Reminders, FirstMailerLoad,
    ::testing::Values(MailerRoad{"MailerButton", [](frmMain& m) { m.ToolbarButton("mailer")->click(); }},
                      MailerRoad{"CtrlSpace", [](frmMain& m) { shell_test::Trigger(m, "mailerShortcut"); }},
                      MailerRoad{"MailerShownByItself", [](frmMain& m) { m.fMailer->show(); }}),
    [](const ::testing::TestParamInfo<MailerRoad>& road) { return std::string(road.param.name); });

TEST(Reminders, AlertSettingsArePurgedOnceADay) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    cSHAREDSettings& s = main.MainSettings();
    const long today = DayNumber(QDate::currentDate());
    s.sSet("ZorbelLastCleared", today - 1);
    for (const char* key : {"ZORBELALERT_1", "ZORBELALERT_2", "Keep", "XZORBELALERT_3", "zorbelalert_4"}) s.sSet(key, 1);

    main.FirstReminderDone = true;   // no pop-up
    main.Zorbel_TodaysEvents(platform::TextList());
    for (const char* gone : {"ZORBELALERT_1", "ZORBELALERT_2", "XZORBELALERT_3"}) EXPECT_FALSE(s.IsSettingPresent(gone)) << gone;
    EXPECT_TRUE(s.IsSettingPresent("Keep"));
    EXPECT_TRUE(s.IsSettingPresent("zorbelalert_4"));   // the name is matched with its case
    EXPECT_EQ(s.sGet("ZorbelLastCleared").toLong(), today);

    s.sSet("ZORBELALERT_5", 1);
    main.Zorbel_TodaysEvents(platform::TextList());
    EXPECT_TRUE(s.IsSettingPresent("ZORBELALERT_5"));
}

TEST(ReminderPopup, SnoozeLengthIsTheNearestWholeNumberAndAlwaysEnds) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"1", 1}, {"5", 5}, {"2.5", 2}, {"3.5", 4}, {" 7 minutes", 7}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"", 1}, {"0.4", 1},
    };
    for (const auto& [text, minutes] : cases) EXPECT_EQ(frmEventReminder::SnoozeLength(text), minutes) << text;

    testing_support::App();
    frmEventReminder w;
    EXPECT_EQ(w.windowTitle().toStdString(), "Reminder");
    EXPECT_EQ(w.txtSleep->text().toStdString(), "5");
    w.show();
    w.txtSleep->setText("0");
    w.cmdRemindMe->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.DoNotUnload);
    for (int i = 0; i < 60; ++i) w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());   // a snooze of 0 counted as one minute
}
