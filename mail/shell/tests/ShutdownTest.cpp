// The shut-down: its fixed, logged order and what it writes; the outbox question; the close box;
// the end of a desktop session; and the scanner window's resize rules.
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPointer>
#include <QTest>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QTimer>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include "mail/editor/modAttachmentFiles.h"
#include "mail/editor/clsContacts.h"
#include "mail/editor/frmEmail.h"
#include "mail/filters/frmFiltersEditor.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Dialogs.h"
#include "testing/ModalSteps.h"
#include "testing/ScriptedServer.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/ui/ElidingLabel.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/Variant.h"
#include "shared/cSHAREDSettings.h"
#include "shared/ui/cSharedGraphicsAPI.h"

using shell_test::Contains;
using shell_test::InOrder;
using shell_test::ShellFolder;

namespace {

double SettingNumber(const ShellFolder& f, const std::string& key) {
    cSHAREDSettings store;
    store.LoadSettings(f.dir.file("Corvex.ini"));
    return store.sGet(key, -12345).toDouble();
}

// The user's close box (a close request from the window system, not from the program).
void CloseBox(QWidget& w) {
    ASSERT_NE(w.windowHandle(), nullptr);
    w.windowHandle()->close();
}

int Tw(int px) { return int(cSharedGraphicsAPI::PixelsToTwips(px)); }

}  // namespace

TEST(Shutdown, ExitProgSavesAndUnloadsInItsOrder) {
    ShellFolder f;
    f.Link("libZorbelLib.so");
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    main.SetOuterSizeTwips(9000, 8100);
    main.move(40, 50);
    main.AddressBook()->AddContact(std::make_shared<clsContact>());
    // An attachment opened for viewing lies in the private folder until the program ends.
    const QString viewing = QString::fromStdString(modAttachments::ViewingFolder());
    ASSERT_FALSE(viewing.isEmpty());

    main.ExitProg();
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(*f.ended, 0);
    EXPECT_FALSE(QFileInfo::exists(viewing));
    EXPECT_NEAR(SettingNumber(f, "MainWidth"), 9000, 15);
    EXPECT_NEAR(SettingNumber(f, "MainHeight"), 8100, 15);
    // Where the window stood, for the next start.
    EXPECT_NEAR(SettingNumber(f, "MainLeft"), main.frameGeometry().x() * 15.0, 1);
    EXPECT_NEAR(SettingNumber(f, "MainTop"), main.frameGeometry().y() * 15.0, 1);
    EXPECT_EQ(SettingNumber(f, "MainWindowState"), 0);
    EXPECT_TRUE(f.Exists("contacts.txt"));
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.Runner, nullptr);
    EXPECT_EQ(main.fGetMail, nullptr);
    EXPECT_EQ(main.fSendmail, nullptr);
    EXPECT_EQ(main.AddressBook(), nullptr);
    EXPECT_FALSE(mSHAREDSysTray::InTray());
    EXPECT_TRUE(InOrder(f.Log(), {"Beginning shutdown", "Saving window size", "Saving window state",
                                  "Removing Tray Icon", "Saving settings", "Saving contacts", "Shutting down Zorbel",
                                  "Unloading contacts", "Hiding main form", "Unloading forms", "Writing log",
                                  "Finished Shutdown of Corvex", "Unloading main form", "Finished"}));
}

// Transfers still running are stopped first, each with its line and a wait for the cancellation.
TEST(Shutdown, RunningTransfersAreStoppedBeforeAnythingIsSaved) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    main.Sending = true;
    main.Checking = true;
    main.ExitProg();
    EXPECT_TRUE(f.ended);
    EXPECT_FALSE(main.Sending);
    EXPECT_FALSE(main.Checking);
    EXPECT_TRUE(InOrder(f.Log(), {"Beginning shutdown", "Still sending mail, stopping transfer.",
                                  "Still checking for mail. Stopping transfer.", "Saving window size", "Finished"}));
}

// A server that takes longer than the shut-down's first wait to accept a message still decides: the
// message it took leaves the outbox with its sent copy stored, and is never sent again.
TEST(Shutdown, AnUploadTheServerStillWeighsIsAnsweredBeforeTheProgramEnds) {
    using namespace testing_support;
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    ScriptedServer server("127.0.54.1");
    server.AddScript({Say("220 hi"), Expect("EHLO *"), Say("250 ok"), Expect("MAIL FROM: <me@example.test>"),
                      Say("250 ok"), Expect("RCPT TO: <a@x.example>"), Say("250 ok"), Expect("DATA"), Say("354 go"),
                      ReadData(), Hold(), Say("250 queued"), Expect("QUIT"), Say("221 bye")});
    keys::Set(main.MainSettings(), keys::SMTP(0), Variant(server.Address()));
    keys::Set(main.MainSettings(), keys::SMTPPORT(0), Variant(std::to_string(server.Port())));
    clsMessage m;
    m.setFromAccount(0);
    m.setTo_Email("a@x.example");
    m.setSubject("weighed");
    m.setMessageBody("body\r\n");
    ASSERT_TRUE(main.fSendmail->SpoolMessage(m));
    main.Sending = true;
    main.fSendmail->UploadSpooledMail();
    ASSERT_TRUE(shell_test::RunUntil([&] { return server.Holding(); }));
    QTimer::singleShot(4000, &server, [&server] { server.Resume(); });
    main.ExitProg();
    ASSERT_TRUE(f.ended);
    auto files = [](const std::string& folder) {
        return QDir(QString::fromStdString(folder)).entryList({"*.eml"}, QDir::Files).size();
    };
    EXPECT_EQ(files(modSubs::OutboxPath), 0);
    EXPECT_EQ(files(modSubs::SentItemsPath), 1);
    shell_test::RunUntil([&] { return server.ClientClosed(); }, 3000);
    EXPECT_EQ(std::count(server.Received().begin(), server.Received().end(), std::string("QUIT")), 1);
}

// Mail waiting in the outbox is asked about; No keeps everything as it was and the program running.
TEST(Shutdown, OutboxQuestionCanKeepTheProgramRunning) {
    {
        ShellFolder f;
        f.OneAccount();
        frmMain& main = f.Start();
        f.dir.write("Messages/Outbox/notes.txt", "not mail");
        f.dialogs.answerMsgBox(platform::vbNo);
        main.ExitProg();
        EXPECT_TRUE(f.dialogs.prompts().empty()) << "only .eml files count";
        EXPECT_TRUE(f.ended);
    }
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    f.dir.write("Messages/Outbox/01_outbound_0.eml", "To: a@b.test\r\n\r\nhi\r\n");
    f.dialogs.answerMsgBox(platform::vbNo);
    main.ExitProg();
    ASSERT_EQ(f.dialogs.prompts().size(), 1u);
    EXPECT_EQ(f.dialogs.prompts()[0], "You still have mail in your outbox. Are you sure you want to quit?");
    EXPECT_FALSE(f.ended);
    EXPECT_EQ(SettingNumber(f, "MainWidth"), -12345) << "nothing saved";
    EXPECT_TRUE(mSHAREDSysTray::InTray());
    EXPECT_TRUE(main.isVisible());
    EXPECT_NE(main.Runner, nullptr);

    f.dialogs.answerMsgBox(platform::vbYes);
    main.ExitProg();
    EXPECT_TRUE(f.ended);
}

namespace {

constexpr const char* kLoseMessage = "You will lose any changes to this message. Are you sure?";

// A new message the user has typed into, as it stands when they choose Quit.
frmEmail* TypedMessage(const char* to, const char* typed) {
    frmEmail* w = modEmail::NewMessage(to);
    QTextEdit* body = w->findChild<QTextEdit*>("TB1");
    body->setFocus();
    QTest::keyClicks(body, typed);
    return w;
}

bool Holds(const QPointer<frmEmail>& w, const std::string& typed) {
    return w && w->isVisible() && w->BodyText().find(typed) != std::string::npos;
}

QAction* QuitCorvexEntry(frmMain& main) {
    for (QAction* entry : main.ToolbarButton("close")->menu()->actions())
        if (entry->text() == "Quit Corvex") return entry;
    ADD_FAILURE() << "no Quit Corvex entry";
    return nullptr;
}

void CloseMessageWindows() {
    std::vector<QPointer<frmEmail>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmEmail*>(w)) windows.emplace_back(e);
    for (auto& w : windows) delete w.data();
}

}  // namespace

// Quit from the tray menu or from the scanner's "Quit Corvex" ended the program at once, and the
// message being written went with it. The message window's own close question comes first: No keeps
// the program running with nothing of the shut-down done and the message open with its text; Yes
// lets the Quit go on, asking nothing twice.
TEST(Shutdown, QuitAsksAboutAMessageBeingWrittenAndNoKeepsTheProgramAsItWas) {
    struct Way {
        const char* name;
        bool withTray;
        std::function<void(frmMain&)> quit;
    };
    const Way ways[] = {
        {"the tray menu's Quit", true, [](frmMain& main) { main.mnuExit->trigger(); }},
        {"the scanner's Quit Corvex", true, [](frmMain& main) { QuitCorvexEntry(main)->trigger(); }},
        {"the close box without a tray", false, [](frmMain& main) { CloseBox(main); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ShellFolder f(way.withTray);
        f.OneAccount();
        frmMain& main = f.Start();
        main.show();
        QPointer<frmEmail> w = TypedMessage("bob@example.test", "Dear Bob, the boat leaves at nine.");

        f.dialogs.answerMsgBox(platform::vbNo);
        way.quit(main);
        EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{kLoseMessage});
        EXPECT_FALSE(f.ended);
        EXPECT_TRUE(Holds(w, "Dear Bob, the boat leaves at nine."));
        EXPECT_TRUE(main.isVisible());
        EXPECT_EQ(mSHAREDSysTray::InTray(), way.withTray);
        EXPECT_EQ(SettingNumber(f, "MainWidth"), -12345) << "nothing saved";
        EXPECT_NE(main.Runner, nullptr);
        EXPECT_NE(main.AddressBook(), nullptr);
        EXPECT_NE(main.fSendmail, nullptr);

        f.dialogs.answerMsgBox(platform::vbYes);
        way.quit(main);
        EXPECT_EQ(f.dialogs.prompts().size(), 2u) << "asked once more, and only once";
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(*f.ended, 0);
        EXPECT_TRUE(Contains(f.Log(), "Finished Shutdown of Corvex"));
        CloseMessageWindows();
    }
}

// The mailer's own "Quit Corvex" saved its layout and hid itself before the outbox question, with
// the scanner window hidden by the swap: a No left the program running with no window at all. Every
// question comes first, with the mailer in view; a No leaves it there as it was, and a second Quit
// asks each question once more and ends the program.
TEST(Shutdown, QuitFromTheMailerAsksEveryQuestionFirstAndNoLeavesTheMailerInView) {
    const std::string kOutbox = "You still have mail in your outbox. Are you sure you want to quit?";
    struct Way {
        const char* name;
        bool typed, outbox;
        std::vector<std::string> asked;   // the last one answered No
    };
    const Way ways[] = {
        {"a message being written", true, false, {kLoseMessage}},
        {"mail in the outbox", false, true, {kOutbox}},
        {"both, No to the outbox", true, true, {kLoseMessage, kOutbox}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ShellFolder f;
        f.OneAccount();
        frmMain& main = f.Start();
        main.show();
        main.SwitchToMailer();
        ASSERT_TRUE(main.IsMailerVisible());
        QPointer<frmEmail> w;
        if (way.typed) w = TypedMessage("bob@example.test", "Dear Bob, the boat leaves at nine.");
        if (way.outbox) f.dir.write("Messages/Outbox/01_outbound_0.eml", "To: a@b.test\r\n\r\nhi\r\n");

        for (size_t i = 0; i + 1 < way.asked.size(); ++i) f.dialogs.answerMsgBox(platform::vbYes);
        f.dialogs.answerMsgBox(platform::vbNo);
        shell_test::Trigger(*main.fMailer, "quit");
        ASSERT_TRUE(shell_test::RunUntil([&] { return f.dialogs.prompts().size() == way.asked.size(); }, 15000));
        EXPECT_EQ(f.dialogs.prompts(), way.asked);
        EXPECT_FALSE(f.ended);
        EXPECT_TRUE(main.IsMailerVisible()) << "the window the user quit from is still in view";
        EXPECT_FALSE(main.isVisible()) << "and the scanner window is as it was";
        EXPECT_FALSE(main.MainSettings().IsSettingPresent("MailerWidth")) << "the mailer stored nothing";
        EXPECT_EQ(SettingNumber(f, "MainWidth"), -12345) << "nothing saved";
        if (way.typed) {
            EXPECT_TRUE(Holds(w, "Dear Bob, the boat leaves at nine."));
        }

        for (size_t i = 0; i < way.asked.size(); ++i) f.dialogs.answerMsgBox(platform::vbYes);
        shell_test::Trigger(*main.fMailer, "quit");
        ASSERT_TRUE(shell_test::RunUntil([&] { return bool(f.ended); }));
        EXPECT_EQ(*f.ended, 0);
        EXPECT_EQ(f.dialogs.prompts().size(), 2 * way.asked.size()) << "asked once more, and only once";
        EXPECT_GT(SettingNumber(f, "MailerWidth"), 0) << "the mailer stored its layout on the way out";
        CloseMessageWindows();
    }
}

// Quit answered No while every main window is minimised: the window in front comes back, so the
// program the user chose to keep is in view; a window kept in the tray stays there.
TEST(Shutdown, NoToQuitWithTheWindowsMinimisedBringsTheFrontOneBack) {
    const std::string kOutbox = "You still have mail in your outbox. Are you sure you want to quit?";
    for (bool mailer : {false, true}) {
        SCOPED_TRACE(mailer ? "the mailer minimised" : "the scanner minimised");
        ShellFolder f;
        f.OneAccount();
        frmMain& main = f.Start();
        main.show();
        if (mailer) main.SwitchToMailer();
        QWidget& front = mailer ? static_cast<QWidget&>(*main.fMailer) : static_cast<QWidget&>(main);
        front.showMinimized();
        ASSERT_TRUE(shell_test::RunUntil([&] { return front.isMinimized(); }));
        f.dir.write("Messages/Outbox/01_outbound_0.eml", "To: a@b.test\r\n\r\nhi\r\n");
        f.dialogs.answerMsgBox(platform::vbNo);
        main.ExitProg();
        EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{kOutbox});
        EXPECT_FALSE(f.ended);
        EXPECT_TRUE(front.isVisible());
        EXPECT_FALSE(front.isMinimized()) << "the window kept is in view";
        if (mailer) { EXPECT_FALSE(main.isVisible()) << "the other stays as it was"; }
        f.dialogs.answerMsgBox(platform::vbYes);
        main.ExitProg();
        ASSERT_TRUE(shell_test::RunUntil([&] { return bool(f.ended); }));
        EXPECT_EQ(*f.ended, 0);
    }
}

// Without a notification area, closing the mailer hid it while the scanner window was hidden too: the
// program ran on with no window and no icon. Closing a main window hides it only where something
// brings it back, the tray icon or the other main window in view; otherwise it quits as the scanner
// window's close box does, asking what Quit asks, and a No leaves the mailer in view.
TEST(Shutdown, ClosingTheMailerNeverLeavesTheProgramOutOfSight) {
    struct Way {
        const char* name;
        bool tray, scannerInView, closeBox;
        bool quits;
    };
    const Way ways[] = {
        {"close box, tray", true, false, true, false},
        {"Close Mailer, tray", true, false, false, false},
        {"close box, no tray, scanner in view", false, true, true, false},
        {"Close Mailer, no tray, scanner in view", false, true, false, false},
        {"close box, no tray", false, false, true, true},
        {"Close Mailer, no tray", false, false, false, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ShellFolder f(way.tray);
        f.OneAccount();
        frmMain& main = f.Start();
        main.show();
        main.SwitchToMailer();
        if (way.scannerInView) main.show();
        ASSERT_TRUE(main.IsMailerVisible());
        f.dir.write("Messages/Outbox/01_outbound_0.eml", "To: a@b.test\r\n\r\nhi\r\n");
        const auto close = [&] {
            if (way.closeBox) CloseBox(*main.fMailer);
            else shell_test::Trigger(*main.fMailer, "close");
        };
        if (way.quits) f.dialogs.answerMsgBox(platform::vbNo);
        close();
        shell_test::RunUntil([&] { return !f.dialogs.prompts().empty(); }, way.quits ? 15000 : 200);
        EXPECT_FALSE(f.ended);
        EXPECT_EQ(main.isVisible(), way.scannerInView);
        if (!way.quits) {
            EXPECT_TRUE(f.dialogs.prompts().empty());
            EXPECT_FALSE(main.IsMailerVisible()) << "hidden, with a way back to it";
            continue;
        }
        EXPECT_EQ(f.dialogs.prompts(),
                  std::vector<std::string>{"You still have mail in your outbox. Are you sure you want to quit?"});
        EXPECT_TRUE(main.IsMailerVisible()) << "No leaves the mailer in view";

        f.dialogs.answerMsgBox(platform::vbYes);
        close();
        ASSERT_TRUE(shell_test::RunUntil([&] { return bool(f.ended); }));
        EXPECT_EQ(*f.ended, 0);
        EXPECT_TRUE(Contains(f.Log(), "Finished Shutdown of Corvex"));
    }
}

// Every window holding typed text is asked, and one No stops the Quit with every window as it was.
// Unchanged message windows and read windows ask nothing.
TEST(Shutdown, QuitAsksEveryWindowHoldingTypedTextAndOneNoStopsIt) {
    {
        ShellFolder f;
        f.OneAccount();
        frmMain& main = f.Start();
        f.dir.write("Messages/Inbox/hello.eml", "From: a@b.test\r\nSubject: hello\r\n\r\nhi\r\n");
        modEmail::NewMessage("untouched@example.test");
        modEmail::OpenMessageFile(f.dir.file("Messages/Inbox/hello.eml"));
        main.mnuExit->trigger();
        EXPECT_TRUE(f.dialogs.asked().empty());
        EXPECT_TRUE(f.ended);
        CloseMessageWindows();
    }
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    f.dir.write("Messages/Inbox/hello.eml", "From: a@b.test\r\nSubject: hello\r\n\r\nhi\r\n");
    QPointer<frmEmail> first = TypedMessage("bob@example.test", "The boat leaves at nine.");
    QPointer<frmEmail> second = TypedMessage("ann@example.test", "Bring a coat.");
    modEmail::NewMessage("untouched@example.test");
    modEmail::OpenMessageFile(f.dir.file("Messages/Inbox/hello.eml"));

    f.dialogs.answerMsgBox(platform::vbYes);
    f.dialogs.answerMsgBox(platform::vbNo);
    main.mnuExit->trigger();
    EXPECT_EQ(f.dialogs.prompts(), (std::vector<std::string>{kLoseMessage, kLoseMessage}));
    EXPECT_FALSE(f.ended);
    EXPECT_TRUE(Holds(first, "The boat leaves at nine."));
    EXPECT_TRUE(Holds(second, "Bring a coat."));

    // The first No ends the asking: the windows after it are not asked.
    f.dialogs.answerMsgBox(platform::vbNo);
    main.mnuExit->trigger();
    EXPECT_EQ(f.dialogs.prompts().size(), 3u);
    EXPECT_FALSE(f.ended);

    f.dialogs.answerMsgBox(platform::vbYes);
    f.dialogs.answerMsgBox(platform::vbYes);
    main.mnuExit->trigger();
    EXPECT_EQ(f.dialogs.prompts().size(), 5u);
    EXPECT_TRUE(f.ended);
    CloseMessageWindows();
}

// A filter being edited is asked about as leaving its window asks; once the window is left, a Quit
// asks nothing about it.
TEST(Shutdown, QuitAsksAboutAFilterBeingEdited) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    bool openAfterNo = false, endedAfterNo = true;
    QString nameAfterNo;
    testing_support::WhenWindowShown<frmFiltersEditor>(
        [&](frmFiltersEditor& editor) {
            editor.txtFilterName->selectAll();
            QTest::keyClicks(editor.txtFilterName, "Holiday offers");
            f.dialogs.answerMsgBox(platform::vbNo);
            main.ExitProg();
            openAfterNo = editor.isVisible();
            nameAfterNo = editor.txtFilterName->text();
            endedAfterNo = f.ended.has_value();
            // Left as its Exit leaves it, the edit still unsaved.
            editor.hide();
        },
        300);
    main.LocalFilters();
    EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{"You will lose your changes - are you sure?"});
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(nameAfterNo, "Holiday offers");
    EXPECT_FALSE(endedAfterNo);

    main.ExitProg();
    EXPECT_EQ(f.dialogs.prompts().size(), 1u);
    EXPECT_TRUE(f.ended);
}

TEST(Shutdown, CloseBoxHidesToTheTrayOrQuitsWithoutOne) {
    {
        ShellFolder f(/*withTray=*/true);
        f.OneAccount();
        frmMain& main = f.Start();
        main.showMaximized();
        CloseBox(main);
        EXPECT_FALSE(main.isVisible());
        EXPECT_FALSE(f.ended);
        EXPECT_EQ(main.MainSettings().sGet("MainWindowState").toLong(), 2);
        main.ExitProg();   // then quitting from the tray stores the state again: the last one wins
        EXPECT_TRUE(f.ended);
    }
    {
        ShellFolder f(/*withTray=*/false);
        f.OneAccount();
        frmMain& main = f.Start();
        CloseBox(main);
        EXPECT_TRUE(f.ended) << "without a tray there would be no way back to the window";
        EXPECT_TRUE(Contains(f.Log(), "Finished"));
    }
    // With the mailer window in view, the scanner window hides behind it as the mailer hides behind
    // the scanner window: the mailer's toolbar brings it back.
    for (const bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox ? "close box" : "Close Scanner Form");
        ShellFolder f(/*withTray=*/false);
        f.OneAccount();
        frmMain& main = f.Start();
        main.SwitchToMailer();
        main.show();
        if (closeBox) CloseBox(main);
        else main.ToolbarButton("close")->click();
        EXPECT_FALSE(f.ended);
        EXPECT_FALSE(main.isVisible());
        EXPECT_TRUE(main.IsMailerVisible());
        EXPECT_TRUE(f.dialogs.prompts("frmSystrayNotice").empty()) << "no word of a tray that is not there";
    }
}

// Ending the desktop session saves what the shut-down saves, and asks nothing even with mail in
// the outbox.
TEST(Shutdown, SessionEndSavesWithoutQuestions) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    f.dir.write("Messages/Outbox/01_outbound_0.eml", "To: a@b.test\r\n\r\nhi\r\n");
    main.SetOuterSizeTwips(8800, 7700);
    main.SaveOnSessionEnd();
    EXPECT_TRUE(f.dialogs.asked().empty());
    EXPECT_NEAR(SettingNumber(f, "MainWidth"), 8800, 15);
    EXPECT_TRUE(f.Exists("contacts.txt"));
    EXPECT_FALSE(f.ended);
}

// A log-out (the session's end, SIGTERM) brought the mailer back where it first opened: its place
// and size were stored only as it unloaded, which a session end never reaches.
TEST(Shutdown, SessionEndKeepsTheMailersPlaceAndSize) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    main.show();
    main.SwitchToMailer();
    ASSERT_TRUE(main.IsMailerLoaded());
    window_placement::SetOuterGeometry(main.fMailer, QSize(760, 600), QPoint(100, 80));
    main.SaveOnSessionEnd();
    EXPECT_NEAR(SettingNumber(f, "MailerWidth"), 760 * 15, 15);
    EXPECT_NEAR(SettingNumber(f, "MailerHeight"), 600 * 15, 15);
    EXPECT_NEAR(SettingNumber(f, "MailerLeft"), 100 * 15, 15);
    EXPECT_NEAR(SettingNumber(f, "MailerTop"), 80 * 15, 15);
}

// A new message holding only a file was dropped at the end of the session: attaching counted as no
// change. It is kept in the Inbox, unread, with the file.
TEST(Shutdown, SessionEndKeepsANewMessageHoldingOnlyAnAttachment) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    const std::string inbox = modSubs::InboxPath;
    const int unreadBefore = modMailSubs::ReadUnreadTag(inbox);
    const std::string attached = f.dir.write("files/minutes.pdf", "%PDF-1.4 minutes");
    QPointer<frmEmail> w = modEmail::NewMessage();
    platform::DialogAnswer chose;
    chose.text = attached;
    f.dialogs.answer("FileOpen", chose);
    w->findChild<QAction*>("attach")->trigger();
    ASSERT_EQ(w->AttachmentRows().size(), 1u);

    main.SaveOnSessionEnd();
    EXPECT_EQ(f.dialogs.prompts().size(), 0u);
    ASSERT_FALSE(w->KeptFile().empty());
    const std::shared_ptr<clsMessage> kept = modLoadSaveMsg::ReadFullMessage(w->KeptFile());
    EXPECT_EQ(w->KeptFile().rfind(inbox + "/", 0), 0u) << w->KeptFile();
    EXPECT_FALSE(kept->Read());
    EXPECT_EQ(kept->AttachmentFilenames(), "minutes.pdf * ");
    EXPECT_EQ(modMailSubs::ReadUnreadTag(inbox), unreadBefore + 1);
    delete w.data();
}

// A message being written when the session ends is kept, unread, in the Inbox, and the next start
// says where; windows without changes, and read windows, leave nothing behind.
TEST(Shutdown, SessionEndKeepsTheMessageBeingWrittenAndTheNextStartSaysWhere) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    const std::string inbox = modSubs::InboxPath;
    const int unreadBefore = modMailSubs::ReadUnreadTag(inbox);
    f.dir.write("Messages/Inbox/hello.eml", "From: a@b.test\r\nSubject: hello\r\n\r\nhi\r\n");

    frmEmail* typed = modEmail::NewMessage("bob@example.test");
    typed->findChild<QLineEdit*>("txtSubject")->setText("Plans for Friday");
    QTextEdit* body = typed->findChild<QTextEdit*>("TB1");
    body->setFocus();
    QTest::keyClicks(body, "Dear Bob, the boat leaves at nine.");
    modEmail::NewMessage("untouched@example.test");
    modEmail::OpenMessageFile(f.dir.file("Messages/Inbox/hello.eml"));

    main.SaveOnSessionEnd();
    EXPECT_TRUE(f.dialogs.asked().empty());
    auto kept = [&] {
        return QDir(QString::fromStdString(inbox)).entryList({QStringLiteral("PLANS FOR FRIDAY*")}, QDir::Files);
    };
    ASSERT_EQ(kept().size(), 1);
    const std::string file = inbox + "/" + kept().front().toStdString();
    const std::string text = testing_support::TempFolder::read(file);
    EXPECT_NE(text.find("To: bob@example.test\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: Plans for Friday\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Dear Bob, the boat leaves at nine."), std::string::npos) << text;
    const std::shared_ptr<clsMessage> record = modLoadSaveMsg::ReadFullMessage(file);
    EXPECT_FALSE(record->Read());
    EXPECT_EQ(modMailSubs::ReadUnreadTag(inbox), unreadBefore + 1);
    EXPECT_EQ(QDir(QString::fromStdString(inbox)).entryList({QStringLiteral("*.eml")}, QDir::Files).size(), 2);

    // A second end of the same session (the save request, then the signal) writes the same file.
    QTest::keyClicks(body, " Bring a coat.");
    main.SaveOnSessionEnd();
    ASSERT_EQ(kept().size(), 1);
    EXPECT_NE(testing_support::TempFolder::read(file).find("nine. Bring a coat."), std::string::npos);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(inbox), unreadBefore + 1);

    std::vector<QPointer<frmEmail>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmEmail*>(w)) windows.emplace_back(e);
    for (auto& w : windows) delete w.data();
    f.main.reset();
    frmMain& next = f.Start();
    ASSERT_TRUE(next.StartupComplete());
    ASSERT_TRUE(shell_test::RunUntil([&] { return !f.dialogs.prompts().empty(); }, 2000));
    ASSERT_EQ(f.dialogs.prompts().size(), 1u);
    EXPECT_NE(f.dialogs.prompts().front().find("kept in your Inbox as:\r\n\r\n" + file), std::string::npos)
        << f.dialogs.prompts().front();
    // Said once.
    f.main.reset();
    f.Start();
    shell_test::RunUntil([] { return false; }, 200);
    EXPECT_EQ(f.dialogs.prompts().size(), 1u);
}

// The list fills the window under the toolbar with 25 twips either side, the status frame starts
// under it, and the columns follow the list's width; the window keeps its minimum size.
TEST(Layout, ControlsFollowTheWindowSize) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    main.SetOuterSizeTwips(12000, 9000);
    QTreeWidget* list = main.ListServerMail;
    const int W = main.width();
    const double L = Tw(list->width());
    EXPECT_NEAR(Tw(W - list->width()), 50, 16);
    EXPECT_NEAR(Tw(list->x()), 25, 16);
    EXPECT_EQ(list->y(), main.Toolbar1->height() + int(cSharedGraphicsAPI::TwipsToPixels(50)));
    EXPECT_EQ(main.FrameStatus->y(), list->y() + list->height());
    EXPECT_EQ(main.FrameStatus->width(), list->width());
    EXPECT_NEAR(Tw(list->columnWidth(0)), 800, 15);
    // The size column is at least its design width and wide enough for the sizes it shows.
    EXPECT_GE(Tw(list->columnWidth(1)), 700 - 15);
    EXPECT_GT(list->columnWidth(1), list->fontMetrics().horizontalAdvance(QStringLiteral("999.9MB")));
    EXPECT_NEAR(Tw(list->columnWidth(2)), L / 4, 15);
    EXPECT_NEAR(Tw(list->columnWidth(3)), L / 3, 15);
    EXPECT_NEAR(Tw(list->columnWidth(4)), L / 10, 15);
    EXPECT_NEAR(Tw(list->columnWidth(5)), L / 4, 15);
    EXPECT_NEAR(Tw(list->columnWidth(6)), 617, 15);
    EXPECT_GE(main.SB1->y(), main.FrameStatus->y() + main.FrameStatus->height());

    main.SetOuterSizeTwips(5000, 3000);
    EXPECT_NEAR(main.OuterWidthTwips(), 7668, 15);
    EXPECT_NEAR(main.OuterHeightTwips(), 7300, 15);
}

// A desktop whose title bars are short: the status strip, sized by the title on the system the
// window was made for, still holds its panels whole.
class ShortTitleStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        return metric == PM_TitleBarHeight ? 8 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// At the window's first-start size every column caption of the list shows whole, and the four
// status panels lie wholly inside the window, whatever the height of its title bar.
TEST(Layout, CaptionsAndStatusPanelsShowWholeAtTheFirstStartSize) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    main.show();
    QCoreApplication::processEvents();
    ShortTitleStyle shortTitles;
    for (QStyle* style : {main.style(), static_cast<QStyle*>(&shortTitles)}) {
        main.setStyle(style);
        main.SetOuterSizeTwips(7668, 7300);
        main.Form_Resize();
        const QHeaderView* header = main.ListServerMail->header();
        for (int c = 0; c < main.ListServerMail->columnCount(); ++c)
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << main.ListServerMail->headerItem()->text(c).toStdString();
        EXPECT_TRUE(main.rect().contains(main.SB1->geometry()));
        for (int i = 1; i <= 4; ++i) {
            const QLabel* panel = main.findChild<QLabel*>(QStringLiteral("SB1Panel%1").arg(i));
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(main.SB1->rect().contains(panel->geometry())) << i;
            EXPECT_GE(panel->height(), panel->sizeHint().height()) << i;
        }
    }
    main.setStyle(nullptr);
}

namespace {

// A small file system seen by this thread and the processes it starts only (a mount namespace of
// its own), unmounted at the end. Mounting needs the right to; without it the test is skipped.
struct SmallDisk {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString();
    std::string refused;   // why it could not be mounted
    bool mounted = false;

    explicit SmallDisk(const std::string& size) {
        if (::unshare(CLONE_NEWNS) != 0) {
            refused = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        // Nothing mounted here reaches the rest of the machine.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refused = std::string("private mounts: ") + std::strerror(errno);
            return;
        }
        if (::mount("corvex-test", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) != 0) {
            refused = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    // Takes every free byte left.
    bool Fill() const {
        const int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const std::string chunk(65536, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        for (size_t n = 4096; n > 0; n /= 2)
            while (::write(fd, chunk.data(), n) > 0) {
            }
        ::close(fd);
        return full;
    }
};

}  // namespace

// The real program, its data on a disk that fills up while it runs, ended by SIGTERM as a log-out
// ends it. Its settings cannot be saved; a box asking to clear space and retry kept it running with
// nobody to answer, and the log-out waited. It ends, and the settings file is as it was. The
// program runs on a platform where a box really waits.
TEST(Shutdown, SessionEndOnAFullDiskEndsWithoutWaitingForAnAnswer) {
    SmallDisk disk("8m");
    if (!disk.mounted) GTEST_SKIP() << "no file system of its own for the test: " << disk.refused;
    QTemporaryDir runtime;
    const QString data = QString::fromStdString(disk.path);
    QDir().mkpath(data + "/corvex");
    const QByteArray settings = "SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n";
    {
        QFile ini(data + "/corvex/Corvex.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(settings);
    }
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", QStringLiteral("vnc:size=800x600:port=%1").arg(port));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QString(CORVEX_BIN_DIR) + "/Corvex", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    auto log = [&] {
        QFile f(data + "/corvex/log.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    // The settings are read (the log is written in batches; this one comes after them).
    ASSERT_TRUE(shell_test::RunUntil([&] { return log().find("Loading local filters") != std::string::npos; }, 60000))
        << log() << program.readAllStandardError().toStdString();

    ASSERT_TRUE(disk.Fill());
    program.terminate();
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running 15 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    QFile ini(data + "/corvex/Corvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().startsWith("SERVER0,pop.example.test\r\n"));
}

// At the first-start size status texts were cut mid-letter ("No messages arrivec", "Not encrypted:
// Acco"): a panel shows its text whole, or cut at its end with an ellipsis and whole in its tip.
TEST(Layout, StatusTextsShowWholeOrEndInAnEllipsisAtTheFirstStartSize) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    main.show();
    main.SetOuterSizeTwips(7668, 7300);
    main.Form_Resize();
    const std::vector<std::string> texts = {"No messages arrived", "1000 messages arrived",
                                            "Upload Complete; password sent unencrypted: smtp.example.org",
                                            "Password sent unencrypted: Account 1", "Scanning"};
    for (int i = 1; i <= 4; ++i)
        for (const std::string& text : texts) {
            main.SetPanelText(i, text);
            const auto* panel = dynamic_cast<const ElidingLabel*>(main.findChild<QLabel*>(QStringLiteral("SB1Panel%1").arg(i)));
            ASSERT_NE(panel, nullptr) << "panel " << i << " draws its text as it comes";
            const QString shown = panel->ShownText();
            EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width()) << text;
            if (shown != QString::fromStdString(text)) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(QString::fromStdString(text).startsWith(shown.chopped(1))) << shown.toStdString();
            }
            EXPECT_EQ(main.PanelText(i), text);
            EXPECT_EQ(panel->toolTip().toStdString(), text);
        }
    EXPECT_EQ(main.SB1Panels[0]->text(), "Scanning");
}
