// The mailer window's requests answered by the scanner window: every transfer control of the mailer
// ends in the run control or the upload, guarded requests wait for a running run, the scanner tells
// the mailer what happened, and scans, downloads and uploads started from the mailer reach real
// servers on loopback.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QShortcut>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "mail/editor/frmEmail.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmSettings.h"
#include "platform/ZorbelComponent.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/cSharedDateSubs.h"
#include "testing/ModalSteps.h"
#include "testing/RunUntil.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "testing/Pop3Peer.h"
#include "testing/SmtpPeer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;

namespace {

struct Req {
    bool deleteSpam, specific;
    int account;
    bool download, deleteAll;
    bool operator==(const Req&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Req& r) {
    return o << "{" << r.deleteSpam << r.specific << " " << r.account << " " << r.download << r.deleteAll << "}";
}

// A started scanner window with its mailer loaded; runs are recorded instead of reaching a server.
struct Recorded {
    ShellFolder f;
    std::vector<Req> runs;
    frmMain* main = nullptr;

    Recorded() {
        f.OneAccount();
        main = &f.Start();
        frmMain::SetRunObserver([this](bool d, bool s, int a, bool dl, bool da) { runs.push_back({d, s, a, dl, da}); });
        main->SwitchToMailer();
    }
    ~Recorded() { frmMain::SetRunObserver(nullptr); }
    frmMailer& Mailer() { return *main->fMailer; }
    void Trigger(const std::string& name) { shell_test::Trigger(Mailer(), name.c_str()); }
    // Runs the request; tells whether an upload started (an empty outbox ends it at once).
    bool Uploads(const std::function<void()>& request) {
        main->SetPanelText(2, "");
        request();
        RunUntil([&] { return !main->Sending && !main->PanelText(2).empty(); }, 300);
        return main->PanelText(2) == "No mail sent";
    }
};

std::string Mail(const std::string& subject, const std::string& id, const std::string& to = "me@example.test") {
    return "From: Ann <ann@example.org>\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
           ">\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\nHello\r\n";
}

std::vector<std::string> Subjects(QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (!list->topLevelItem(i)->text(0).isEmpty())   // message rows carry a verdict
            out.push_back(list->topLevelItem(i)->text(3).toStdString());
    return out;
}

}  // namespace

TEST(MailerEvents, EveryTransferControlOfTheMailerEndsInTheRunControlOrTheUpload) {
    Recorded t;
    ASSERT_TRUE(t.main->IsMailerLoaded());
    const std::optional<Req> none;
    struct Case {
        const char* control;
        std::optional<Req> run;
        bool upload;
    };
    const Case cases[] = {
        {"upanddown", Req{false, false, 0, true, false}, true},
        {"sendrcvdel", Req{true, false, 0, true, false}, true},
        {"keyDownload", Req{false, false, 0, true, false}, false},
        {"keyDownloadClear", Req{true, false, 0, true, false}, false},
        {"keyUpload", none, true},
        {"keyScan", Req{false, false, 0, false, false}, false},
        {"keyScanClear", Req{true, false, 0, false, false}, false},
        {"mnuScanActive", Req{false, false, 0, false, false}, false},
        {"mnuScanCleanActive", Req{true, false, 0, false, false}, false},
        {"mnuDownloadActive", Req{false, false, 0, true, false}, true},
        {"mnuDownloadAndCleanActive", Req{true, false, 0, true, false}, true},
        {"mnuScanSpecific0", Req{false, true, 0, false, false}, false},
        {"mnuScanCleanSpecific0", Req{true, true, 0, false, false}, false},
        {"mnuDownloadSpecific0", Req{false, true, 0, true, false}, false},
        {"mnuDownloadAndCleanSpecific0", Req{true, true, 0, true, false}, true},
    };
    for (const Case& c : cases) {
        t.runs.clear();
        const bool uploaded = t.Uploads([&] { t.Trigger(c.control); });
        EXPECT_EQ(uploaded, c.upload) << c.control;
        if (c.run) {
            EXPECT_EQ(t.runs, std::vector<Req>{*c.run}) << c.control;
        } else {
            EXPECT_TRUE(t.runs.empty()) << c.control;
        }
    }
    // The requests no control raises are answered all the same.
    t.runs.clear();
    EXPECT_TRUE(t.Uploads([&] { emit t.Mailer().UpDownWithClearFrom(4); }));
    EXPECT_TRUE(t.Uploads([&] { emit t.Mailer().SendRcvDel(); }));
    EXPECT_EQ(t.runs, (std::vector<Req>{{true, true, 4, true, false}, {true, false, 0, true, false}}));
}

TEST(MailerEvents, GuardedRequestsStartNothingWhileARunGoesButAnUploadStillStarts) {
    Recorded t;
    t.main->Checking = true;
    EXPECT_FALSE(t.Uploads([&] { t.Trigger("keyScan"); }));
    EXPECT_FALSE(t.Uploads([&] { emit t.Mailer().ScanSpecific(0); }));
    EXPECT_FALSE(t.Uploads([&] { emit t.Mailer().ScanDel(); }));
    EXPECT_FALSE(t.Uploads([&] { emit t.Mailer().ScanDelSpecific(0); }));
    EXPECT_FALSE(t.Uploads([&] { emit t.Mailer().SendRcvDel(); }));
    EXPECT_FALSE(t.Uploads([&] { t.Trigger("mnuDownloadAndCleanSpecific0"); }));
    EXPECT_FALSE(t.Uploads([&] { t.Trigger("keyDownload"); }));
    // The download is refused by the run control; the upload of the same request goes ahead.
    EXPECT_TRUE(t.Uploads([&] { t.Trigger("upanddown"); }));
    t.main->Checking = false;
    EXPECT_TRUE(t.runs.empty());
}

TEST(MailerEvents, TheSwitchEitherWayBringsBackAMinimisedWindow) {
    Recorded t;
    t.Trigger("scanner");
    EXPECT_TRUE(t.main->isVisible());
    EXPECT_FALSE(t.Mailer().isVisible());

    t.Mailer().showMinimized();
    t.main->SwitchToMailer();
    EXPECT_FALSE(t.Mailer().windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(t.Mailer().isVisible());
    EXPECT_FALSE(t.main->isVisible());

    // The way back, by the button and by the key, to a minimised scanner window: left in the task
    // bar while a second start brought up the mailer, or hidden by the switch.
    for (const char* way : {"scanner", "keyScanner"})
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(std::string(way) + (hidden ? " hidden" : " in the task bar"));
            t.main->show();
            t.main->showMinimized();
            if (hidden) t.main->SwitchToMailer();
            else t.main->ShowMailer();
            ASSERT_TRUE(t.main->windowState() & Qt::WindowMinimized);
            t.Trigger(way);
            EXPECT_FALSE(t.main->windowState() & Qt::WindowMinimized);
            EXPECT_TRUE(t.main->isVisible());
            EXPECT_FALSE(t.Mailer().isVisible());
        }

    // A second start asking for the program brings a minimised mailer back the same way.
    t.main->SwitchToMailer();
    t.Mailer().showMinimized();
    t.main->Runner_ShowWindow();
    EXPECT_FALSE(t.Mailer().windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(t.Mailer().isVisible());
}

TEST(MailerEvents, ProgressReachesOnlyAVisibleMailerWhileEndsReachALoadedOne) {
    Recorded t;
    frmMailer& m = t.Mailer();
    t.main->fGetMail_Progress("Connecting to Home");
    EXPECT_EQ(m.StatusPanelText(2), "Connecting to Home");
    t.main->fSendMail_Progress("Sending 1 of 2");
    EXPECT_EQ(m.StatusPanelText(2), "Sending 1 of 2");

    m.hide();
    t.main->fGetMail_Progress("Receiving 2 of 9");
    EXPECT_EQ(m.StatusPanelText(2), "Sending 1 of 2");
    t.main->NotifyFinishedGettingMail("Process complete");
    EXPECT_EQ(m.StatusPanelText(2), "Process complete");
    t.main->Sending = true;
    t.main->fSendmail_SendingFinished();
    EXPECT_EQ(m.StatusPanelText(2), "Upload Complete");
    t.main->fSendMail_Failed("550 no such user");
    EXPECT_EQ(m.StatusPanelText(2), "Upload Failed: 550 no such user");
}

TEST(MailerEvents, SettingsRemindersAndTheEventsListAreAnswered) {
    Recorded t;
    bool settingsShown = false;
    testing_support::WhenWindowShown<frmSettings>([&](frmSettings& w) {
        settingsShown = true;
        w.cmdCancel->click();
    }, 5000);
    t.Trigger("settings");
    EXPECT_TRUE(settingsShown);

    // The reminder window, or the word that reminders are not available.
    const size_t asked = t.f.dialogs.asked().size();
    t.Trigger("zorbel");
    EXPECT_TRUE(t.f.dialogs.asked().size() > asked || (t.main->Zorbel && t.main->Zorbel->SettingsInitialised()));

    // The component's list of events reaches the loaded mailer at once and at every switch.
    const std::string today = SharedDates().ShortDateText(QDate(2026, 12, 13));
    t.main->Zorbel_AllEvents("0000," + today + ",Dentist\r\n");
    ASSERT_EQ(t.Mailer().EventsList()->topLevelItemCount(), 1);
    EXPECT_EQ(t.Mailer().EventsList()->topLevelItem(0)->text(1), "Dentist");
    t.Mailer().hide();
    t.main->LastEventsText = "0001," + today + ",Call Ann\r\n0002," + today + ",Write\r\n";
    t.main->SwitchToMailer();
    EXPECT_EQ(t.Mailer().EventsList()->topLevelItemCount(), 2);
}

TEST(MailerEvents, QuitFromTheMailerRunsTheShutDown) {
    Recorded t;
    t.Trigger("quit");
    // The mailer's own menu ran the command: the shut-down, which unloads the mailer, waits until
    // the command has returned.
    EXPECT_FALSE(t.f.ended.has_value());
    EXPECT_TRUE(testing_support::RunUntil([&] { return t.f.ended.has_value(); }, 5000));
}

// Real servers: a scan and a download started from the mailer window list and store the mail, and
// its upload key sends the outbox.
TEST(MailerEvents, ScanDownloadAndUploadFromTheMailerAgainstLoopbackServers) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {"127.0.25.1", "alice", "secret"});
    testing_support::SmtpPeer smtp(f.dir.path(), {"127.0.25.2", "", "", {}});
    pop.Seed({Mail("Lunch", "a1@example.org"), Mail("Report", "b2@example.org")});
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.25.1", "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20", "SMTP0,127.0.25.2",
                              "SMTPPORT0," + std::to_string(smtp.Port())});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    main.SwitchToMailer();
    frmMailer& m = *main.fMailer;
    ASSERT_TRUE(main.IsMailerLoaded());
    auto trigger = [&](const char* name) { shell_test::Trigger(m, name); };
    auto runEnded = [&] { return !main.Checking && !main.LastRunEndText.empty(); };

    // F5: the headers are listed in the mailer's own server list as they arrive.
    trigger("keyScan");
    EXPECT_TRUE(m.ScanPictureStopped(false));
    ASSERT_TRUE(RunUntil(runEnded, 60000)) << pop.Log();
    EXPECT_EQ(Subjects(m.ServerMailList()), (std::vector<std::string>{"Lunch", "Report"}));
    EXPECT_EQ(m.StatusPanelText(2), "Process complete");
    EXPECT_FALSE(m.ScanPictureStopped(false));
    EXPECT_EQ(pop.Remaining().size(), 2u);

    // Send/Receive: both messages are stored and listed in the shown inbox; the outbox goes out.
    clsMessage out;
    out.CreateFromText("From: me@example.test\r\nTo: ann@example.org\r\nSubject: Reply\r\n\r\nThanks\r\n", false);
    ASSERT_TRUE(main.fSendmail->SpoolMessage(out, "me@example.test"));
    main.LastRunEndText.clear();
    trigger("upanddown");
    EXPECT_TRUE(m.IconFlashing());
    ASSERT_TRUE(RunUntil([&] { return runEnded() && !main.Sending; }, 60000)) << pop.Log();
    EXPECT_FALSE(m.IconFlashing());
    EXPECT_EQ(m.ButtonPicture("upanddown"), "sendreceive");
    std::vector<std::string> listed;
    for (int r = 0; r < m.ListModel()->Count(); ++r) listed.push_back(m.ListModel()->CellText(r, MessageListModel::ColSubject));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Lunch", "Report"}));
    ASSERT_EQ(smtp.Messages().size(), 1u);
    // Mail without a login that went in clear is named too.
    EXPECT_EQ(main.PanelText(2), "Upload Complete; mail sent unencrypted: 127.0.25.2");

    // F3 with an empty outbox: nothing more is sent.
    trigger("keyUpload");
    RunUntil([&] { return !main.Sending; }, 20000);
    EXPECT_EQ(smtp.Messages().size(), 1u);
    EXPECT_EQ(main.PanelText(2), "No mail sent");
}

// The Outbox kept showing "(1)" in the mailer's folder tree after its messages had gone: the count
// is kept by adding and taking off, and a message that left the outbox another way (removed by
// hand, or queued by a road that does not count) left it wrong for good. An upload leaves the
// count at what is still waiting, for the mailer open during it and for one opened afterwards.
TEST(MailerEvents, TheOutboxCountFollowsAnUpload) {
    ShellFolder f;
    testing_support::SmtpPeer smtp(f.dir.path(), {"127.0.25.5", "", "", {}});
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SMTP0,127.0.25.5", "SMTPPORT0," + std::to_string(smtp.Port())});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    auto queue = [](const std::string& subject) {
        frmEmail* e = modEmail::NewMessage("ann@example.org");
        ASSERT_NE(e, nullptr);
        e->findChild<QLineEdit*>("txtSubject")->setText(QString::fromStdString(subject));
        e->findChild<QAction*>("send")->trigger();
    };
    auto upload = [&](size_t sent) {
        shell_test::Trigger(*main.fMailer, "keyUpload");
        ASSERT_TRUE(RunUntil([&] { return !main.Sending && smtp.Messages().size() == sent; }, 60000));
    };
    // The caption as the tree shows it, then after its colours and its outbox count are renewed
    // (each would show a count left behind).
    auto outboxCaption = [&main] {
        frmMailer& m = *main.fMailer;
        auto caption = [&m] { return m.Node(m.GetNodeIndexFromFolder(modSubs::OutboxPath)).caption; };
        const std::string shown = caption();
        m.SetNodeColours();
        const std::string coloured = caption();
        m.DisplaySpecialCounts();
        const std::string counted = caption();
        return shown == coloured && coloured == counted ? counted : shown + " / " + coloured + " / " + counted;
    };

    main.SwitchToMailer();
    queue("one");
    queue("two");
    queue("removed by hand");
    main.fMailer->DisplaySpecialCounts();   // the count's tick, not waited for
    EXPECT_EQ(outboxCaption(), "Outbox (3)");
    const QStringList queued = QDir(QString::fromStdString(modSubs::OutboxPath)).entryList({"*.eml"}, QDir::Files, QDir::Name);
    ASSERT_EQ(queued.size(), 3);
    QFile::remove(QString::fromStdString(modSubs::OutboxPath) + "/" + queued.back());
    upload(2);
    EXPECT_EQ(outboxCaption(), "Outbox");

    // The same with the outbox shown while it is sent.
    queue("shown");
    main.fMailer->NodeClick(main.fMailer->GetNodeIndexFromFolder(modSubs::OutboxPath));
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(outboxCaption(), "Outbox (1)");
    upload(3);
    RunUntil([] { return false; }, 2500);
    EXPECT_EQ(outboxCaption(), "Outbox");

    // Sent while the mailer was closed, counted right when it opens again.
    queue("three");
    main.fMailer->UnloadNowPlease();
    QCoreApplication::processEvents();
    ASSERT_FALSE(main.IsMailerLoaded());
    main.UploadMail();
    ASSERT_TRUE(RunUntil([&] { return !main.Sending && smtp.Messages().size() == 4; }, 60000));
    main.SwitchToMailer();
    ASSERT_TRUE(main.IsMailerLoaded());
    EXPECT_EQ(outboxCaption(), "Outbox");
}

// Server-list requests name rows by their keys: blocking a recipient from the mailer acts on exactly
// the scanner rows with those keys, whatever was selected there before; reading and bouncing a
// listed message reach the scanner's own commands.
TEST(MailerEvents, ServerListRequestsActOnTheScannerRowsWithTheirKeys) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {"127.0.25.3", "alice", "secret"});
    pop.Seed({Mail("Lunch", "a1@example.org"), Mail("Report", "b2@example.org", "other@example.test")});
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.25.3", "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20"});
    frmMain& main = f.Start();
    main.SwitchToMailer();
    frmMailer& m = *main.fMailer;
    main.LastRunEndText.clear();
    m.StartScan();
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); }, 60000)) << pop.Log();
    auto status = [&](const char* subject) {
        for (int i = 0; i < main.ListServerMail->topLevelItemCount(); ++i)
            if (main.ListServerMail->topLevelItem(i)->text(3) == subject)
                return main.ListServerMail->topLevelItem(i)->text(0).toStdString();
        return std::string("(none)");
    };
    auto select = [](QTreeWidget* list, const char* subject) {
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(3) == subject) {
                list->topLevelItem(i)->setSelected(true);
                list->setCurrentItem(list->topLevelItem(i));
            }
    };
    ASSERT_EQ(status("Lunch"), "PASS");
    ASSERT_EQ(status("Report"), "PASS");

    // Keys of no row block nothing, even with a row selected in the scanner list.
    select(main.ListServerMail, "Lunch");
    emit m.BlockOrUnblockRecip(false, {"gone@example.org"});
    EXPECT_EQ(status("Lunch"), "PASS");

    select(main.ListServerMail, "Lunch");
    select(m.ServerMailList(), "Report");
    m.findChild<QAction*>("mnuBlockRecip")->trigger();
    EXPECT_EQ(status("Report"), "BLOCK");
    EXPECT_EQ(status("Lunch"), "PASS");
    // The mailer's copy follows the rebuilt list.
    EXPECT_EQ(Subjects(m.ServerMailList()).size(), 2u);
    select(m.ServerMailList(), "Report");
    m.findChild<QAction*>("mnuUnblockRecip")->trigger();
    EXPECT_EQ(status("Report"), "PASS");

    // Reading while the POP3 client is busy is refused, for the row the mailer named.
    main.Checking = true;
    select(m.ServerMailList(), "Lunch");
    m.findChild<QAction*>("mnuReadServer")->trigger();
    main.Checking = false;
    EXPECT_EQ(main.SelectedRowKey, "<a1@example.org>");
    EXPECT_EQ(main.PanelText(1), "BUSY: Cannot open message");

    // A bounce queues a report in the outbox.
    const auto outbox = [] { return QDir(QString::fromStdString(modSubs::OutboxPath)).entryList(QDir::Files).size(); };
    const auto before = outbox();
    ASSERT_TRUE(main.HeldHeader("<a1@example.org>"));
    emit m.BounceMessage(main.HeldHeader("<a1@example.org>"));
    EXPECT_EQ(outbox(), before + 1);
}
