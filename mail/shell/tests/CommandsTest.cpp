// The scanner window's commands: toolbar buttons and their menus, the keys, the per-account slots,
// the tray menu and icon, the one-time hints, and settings changes reaching the running program.
#include <QTest>
#include <QHeaderView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <QTreeWidget>
#include <tuple>

#include "mail/editor/frmCMSTicketList.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmConfirmMarkAs.h"
#include "mail/filters/frmFiltersEditor.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/settings/frmSettings.h"
#include "mail/shell/frmHint.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/fSHAREDAbout.h"
#include "shared/ui/fSHAREDUpdater.h"
#include "testing/ModalSteps.h"
#include "testing/FileFaults.h"
#include "testing/HeaderClick.h"

using shell_test::ShellFolder;

namespace {

using RunCall = std::tuple<bool, bool, int, bool, bool>;   // DeleteSpam, Specific, AccountNum, Download, DeleteAll

// Each test gets a fresh program folder (f) and collects, as RunCall tuples in order, the run
// requests that frmMain reports through its run observer.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer captures this fixture, so TearDown must remove it before the fixture and
        // its vector are destroyed.
        frmMain::SetRunObserver([this](bool d, bool s, int n, bool dl, bool all) { runs.emplace_back(d, s, n, dl, all); });
    }
    void TearDown() override { frmMain::SetRunObserver(nullptr); }

    // A started program with the given settings lines (the scanner window comes first).
    frmMain& Start(std::vector<std::string> lines) {
        // Appended to every settings list so that the scanner window comes up first.
        lines.push_back("ShowScannerFirst,1");
        f.Settings("Corvex.ini", lines);
        frmMain& main = f.Start();
        // EXPECT rather than ASSERT, because the helper returns a reference and cannot leave
        // early.
        EXPECT_TRUE(main.StartupComplete());
        // Drops whatever the start-up itself ran (a scan at start, for instance), so each test
        // sees only the runs it causes.
        runs.clear();
        return main;
    }
    frmMain& StartWithAccount5() {
        return Start({"SERVER5,pop.five.test", "UNAME5,five", "TITLE5,Five", "REPLYADDRESS5,me@five.test"});
    }

    QMenu* MenuOf(frmMain& main, const char* key) { return main.ToolbarButton(key)->menu(); }
    // Positions are 1-based, as the tests write them: Entry(main, "delete", 27) is actions()[26].
    QAction* Entry(frmMain& main, const char* key, int position) {
        return MenuOf(main, key)->actions().at(position - 1);
    }
    std::vector<int> VisiblePositions(frmMain& main, const char* key) {
        std::vector<int> out;
        const auto entries = MenuOf(main, key)->actions();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i]->isVisible()) out.push_back(i + 1);
        return out;
    }
    // Only a key release is sent; the tests below expect the window to act on the release alone.
    void Key(frmMain& main, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(&main, &release);
    }

    // The next hint or notice of that kind is left with its "Don't show this again" box ticked.
    void TickDontShowAgain(const char* kind) {
        platform::DialogAnswer tick;
        // The field is named after the check box, and "1" stands for ticked.
        tick.fields["chkDontShowAgain"] = "1";
        f.dialogs.answer(kind, tick);
    }

    ShellFolder f;
    std::vector<RunCall> runs;
};

// Runs `drive` on the modal window of type W once it shows.
template <class W>
void WhenShown(std::function<void(W&)> drive, int triesLeft = 300) {
    testing_support::WhenWindowShown<W>(std::move(drive), triesLeft);
}

}  // namespace

// The account slots sit at fixed positions: in scan, delete and sendrcvdel, account N is entry N+1
// (account 5 is 6). In delete, position 21 is a disabled "----" line, and delete-all for N is
// entry 22+N (5 gives 27). In upanddown, entries 1 to 3 are fixed, and downloading from N is entry
// 4+N (5 gives 9).
TEST_F(Commands, AccountSlotsAreFixedByNumberAndOnlyConfiguredAccountsShow) {
    // Account 7 has a title, but its user name is only blanks, so it must stay hidden like an
    // unconfigured account.
    frmMain& main = Start({"SERVER5,pop.five.test", "UNAME5,five", "TITLE5,Five", "UNAME7,   ", "TITLE7,Blank"});
    EXPECT_EQ(VisiblePositions(main, "scan"), std::vector<int>{6});
    EXPECT_EQ(VisiblePositions(main, "sendrcvdel"), std::vector<int>{6});
    EXPECT_EQ(VisiblePositions(main, "upanddown"), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(VisiblePositions(main, "delete"), (std::vector<int>{6, 21, 27}));
    EXPECT_EQ(Entry(main, "scan", 6)->text(), "Scan: Five");
    EXPECT_EQ(Entry(main, "delete", 6)->text(), "Scan and Delete: Five");
    EXPECT_EQ(Entry(main, "sendrcvdel", 6)->text(), "Download Mail and Delete Spam: Five");
    EXPECT_EQ(Entry(main, "upanddown", 9)->text(), "Download Mail from Five");
    EXPECT_EQ(Entry(main, "upanddown", 9)->property("Key").toString(), "DLM5");
    EXPECT_EQ(Entry(main, "delete", 27)->text(), "Delete ALL from: Five");
    EXPECT_EQ(Entry(main, "delete", 27)->property("Key").toString(), "DELALL5");
    EXPECT_EQ(Entry(main, "delete", 27)->property("Tag").toInt(), 5);
    EXPECT_FALSE(Entry(main, "delete", 21)->isEnabled());
    EXPECT_EQ(Entry(main, "delete", 21)->text(), "----");
    EXPECT_TRUE(main.mnuScanAccount->menuAction()->isVisible());
    // The tray's per-account entries are indexed by account number (index 5 is account 5), and
    // those without a title read "Account " followed by the number plus one.
    ASSERT_EQ(main.mnuScanAcc.size(), 20u);
    EXPECT_TRUE(main.mnuScanAcc[5]->isVisible());
    EXPECT_FALSE(main.mnuScanAcc[7]->isVisible());   // a user name of blanks is no account
    EXPECT_EQ(main.mnuScanAcc[0]->text(), "Account 1");
    EXPECT_EQ(main.mnuScanAcc[19]->text(), "Account 20");

    // Applying again rewrites the slots without adding any; a cleared account drops out.
    main.MainSettings().sSet("UNAME5", "");
    // Applying twice checks that ReadSettings rewrites the existing slots: the entry counts stay
    // at 20 and 42.
    main.ReadSettings();
    main.ReadSettings();
    for (auto [key, total] : {std::pair{"scan", 20}, {"delete", 42}, {"sendrcvdel", 20}, {"upanddown", 42}})
        EXPECT_EQ(MenuOf(main, key)->actions().size(), total) << key;
    // With UNAME5 cleared no account is configured, so no scan entry shows and the tray's account
    // submenu hides as well.
    EXPECT_TRUE(VisiblePositions(main, "scan").empty());
    EXPECT_EQ(VisiblePositions(main, "delete"), std::vector<int>{21});
    EXPECT_EQ(VisiblePositions(main, "upanddown"), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(main.mnuScanAccount->menuAction()->isVisible());
    EXPECT_EQ(main.mnuScanAcc.size(), 20u);
}

TEST_F(Commands, ToolbarMailButtonsStartTheirRunOrStopTheRunningOne) {
    frmMain& main = StartWithAccount5();
    struct Case {
        const char* button;
        RunCall run;
        bool uploads;
    };
    // The tuple order is DeleteSpam, Specific, AccountNum, Download, DeleteAll: delete adds spam
    // deletion to a scan, and the two download buttons also upload.
    for (const Case& c : {Case{"scan", {false, false, 0, false, false}, false},
                          Case{"delete", {true, false, 0, false, false}, false},
                          Case{"upanddown", {false, false, 0, true, false}, true},
                          Case{"sendrcvdel", {true, false, 0, true, false}, true}}) {
        SCOPED_TRACE(c.button);
        runs.clear();
        // Clearing Sending and panel 2 means "No mail sent" can only come from an upload started
        // by this click.
        main.Sending = false;
        main.SetPanelText(2, "");
        main.ToolbarButton(c.button)->click();
        EXPECT_EQ(runs, std::vector<RunCall>{c.run});
        EXPECT_EQ(main.PanelText(2) == "No mail sent", c.uploads);   // the empty outbox ends the upload at once

        // During a run the same button stops it and starts nothing.
        runs.clear();
        // Checking marks a run in progress.
        main.Checking = true;
        main.ToolbarButton(c.button)->click();
        EXPECT_TRUE(runs.empty());
        main.Checking = false;
    }
}

TEST_F(Commands, ButtonMenuEntriesMapBackToTheirAccount) {
    frmMain& main = StartWithAccount5();
    struct Case {
        const char* button;
        int position;
        RunCall run;
    };
    // Each entry maps back by its slot: scan, sendrcvdel and delete at 6 give account 5, and
    // upanddown at 9 gives account 5 with Download set. upanddown 2 downloads from all accounts
    // (Specific false).
    for (const Case& c : {Case{"scan", 6, {false, true, 5, false, false}},
                          Case{"sendrcvdel", 6, {true, true, 5, true, false}},
                          Case{"delete", 6, {true, true, 5, false, false}},
                          Case{"upanddown", 9, {false, true, 5, true, false}},
                          Case{"upanddown", 2, {false, false, 0, true, false}}}) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.position));
        runs.clear();
        Entry(main, c.button, c.position)->trigger();
        EXPECT_EQ(runs, std::vector<RunCall>{c.run});
        // Nothing while a run goes on.
        runs.clear();
        main.Checking = true;
        Entry(main, c.button, c.position)->trigger();
        EXPECT_TRUE(runs.empty());
        main.Checking = false;
    }
    main.Sending = false;
    main.SetPanelText(2, "");
    // Entry 1 only uploads: with an empty outbox the panel reports at once that nothing was sent.
    Entry(main, "upanddown", 1)->trigger();   // Send Outbound Mail
    EXPECT_TRUE(main.PanelText(2) == "No mail sent");
}

TEST_F(Commands, DeleteAllAsksByNameAndServerAndRunsOnlyOnYes) {
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "SERVER5,pop.five.test", "UNAME5,five",
                           "TITLE5,Five"});
    // The scripted answer takes the first prompt, so the delete-all of account 5 is declined and
    // starts no run.
    f.dialogs.answerMsgBox(platform::vbNo);
    Entry(main, "delete", 27)->trigger();
    EXPECT_TRUE(runs.empty());
    f.dialogs.answerMsgBox(platform::vbYes);
    // Position 22 is account 0. With no title, the prompt names it by its number plus one
    // ("Account 1") and adds its server in brackets.
    Entry(main, "delete", 22)->trigger();   // account 0 without a title
    // A delete-all run is Specific, with DeleteAll set and without spam deletion or download.
    EXPECT_EQ(runs, (std::vector<RunCall>{{false, true, 0, false, true}}));
    EXPECT_EQ(f.dialogs.prompts(),
              (std::vector<std::string>{
                  "You're about to erase all mail, good and bad, from server\r\n'Five' (pop.five.test)\r\n"
                  "Are you absolutely certain you want to do this?",
                  "You're about to erase all mail, good and bad, from server\r\n'Account 1' (pop.zero.test)\r\n"
                  "Are you absolutely certain you want to do this?"}));
}

TEST_F(Commands, FunctionKeysRunWhenIdleAndCtrlAddsJunkDeletion) {
    frmMain& main = StartWithAccount5();
    main.Sending = false;
    main.SetPanelText(2, "");
    // F2 downloads, Ctrl adds spam deletion, and F5 scans. Ctrl+Shift+F5 still counts as Ctrl, so
    // it gives a scan with deletion (the fourth tuple).
    Key(main, Qt::Key_F2);
    Key(main, Qt::Key_F2, Qt::ControlModifier);
    Key(main, Qt::Key_F5);
    Key(main, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(runs, (std::vector<RunCall>{{false, false, 0, true, false},
                                      {true, false, 0, true, false},
                                      {false, false, 0, false, false},
                                      {true, false, 0, false, false}}));
    EXPECT_FALSE(main.PanelText(2) == "No mail sent");   // F2 downloads without uploading
    // F3 is the upload: only it fills panel 2 with "No mail sent".
    Key(main, Qt::Key_F3);
    EXPECT_TRUE(main.PanelText(2) == "No mail sent");

    runs.clear();
    main.Sending = false;
    main.SetPanelText(2, "");
    main.Checking = true;
    // While a run goes on none of the function keys starts anything, and none of them uploads.
    for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F5}) Key(main, key);
    EXPECT_TRUE(runs.empty());
    EXPECT_FALSE(main.PanelText(2) == "No mail sent");
    // Ctrl+Space switches windows even during a run.
    main.show();
    Key(main, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(main.IsMailerVisible());
    main.Checking = false;
}

// Closing only hides the window to the tray: the program keeps running (f.ended stays empty), and
// 0 is stored as MainWindowState.
TEST_F(Commands, CloseHidesToTheTrayWithItsNoticeUntilSilenced) {
    frmMain& main = StartWithAccount5();
    main.show();
    TickDontShowAgain("frmSystrayNotice");
    main.ToolbarButton("close")->click();
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(f.ended.has_value());
    EXPECT_EQ(main.MainSettings().sGet("MainWindowState", 9).toLong(), 0);
    // Ticking the box on the notice is stored as DontShowSystrayWarning, which silences the notice
    // on the next close.
    EXPECT_TRUE(main.MainSettings().sGet("DontShowSystrayWarning", false).toBool());

    main.show();
    main.ToolbarButton("close")->click();
    EXPECT_EQ(f.dialogs.prompts("frmSystrayNotice").size(), 1u);   // silenced: not asked again
    EXPECT_FALSE(main.isVisible());

    // The close button's menu entry quits.
    Entry(main, "close", 1)->trigger();
    // Only the close button's menu entry really ends the program.
    EXPECT_TRUE(f.ended.has_value());
}

TEST_F(Commands, HintsShowUntilTheirOwnBoxIsTicked) {
    // A stored True skips the scanner hint; a stored False for the mailer hint behaves like no key
    // at all.
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "SKIPHINT_ScannerWindow,True",
                           "SKIPHINT_MailerWindow,False"});
    main.ShowScannerHint();
    EXPECT_TRUE(f.dialogs.prompts("frmHint").empty());

    main.ShowMailerHint();   // a stored False shows like a missing key
    main.ShowBayesHint();    // unticked: nothing stored, shows again
    main.ShowBayesHint();
    TickDontShowAgain("frmHint");
    // Of the four Bayes hint calls, the first three show (the third with the box ticked) and the
    // fourth is skipped, so 1 mailer hint plus 3 Bayes hints make the 4 counted below.
    main.ShowBayesHint();
    main.ShowBayesHint();
    const auto shown = f.dialogs.prompts("frmHint");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0],
              "The mailer window is where you can read and reply to downloaded messages. The left-hand pane shows "
              "your mail folders, clicking a folder will display the messages stored within it. ");
    EXPECT_EQ(f.dialogs.asked().back().title, "Corvex hint");
    // Only a hint shown with its box ticked writes its SKIPHINT key.
    EXPECT_TRUE(main.MainSettings().sGet("SKIPHINT_BayesWindow", false).toBool());
    EXPECT_FALSE(main.MainSettings().sGet("SKIPHINT_MailerWindow", false).toBool());
}

TEST_F(Commands, TrayMenuScansSilencesAndRestores) {
    frmMain& main = Start({"SERVER2,pop.two.test", "UNAME2,two", "TITLE2,Two", "AUDIO,1", "AUTODELETE,1"});
    EXPECT_TRUE(main.Audio);
    EXPECT_TRUE(main.AutoClean);
    EXPECT_FALSE(main.mnuSilent->isChecked());
    // Silent mode clears Audio, checks the entry and writes AUDIO as "0"; a second trigger
    // restores "1".
    main.mnuSilent->trigger();
    EXPECT_FALSE(main.Audio);
    EXPECT_TRUE(main.mnuSilent->isChecked());
    EXPECT_EQ(main.MainSettings().sGet("AUDIO").toString(), "0");
    main.mnuSilent->trigger();
    EXPECT_TRUE(main.Audio);
    EXPECT_FALSE(main.mnuSilent->isChecked());
    EXPECT_EQ(main.MainSettings().sGet("AUDIO").toString(), "1");

    main.mnuScan->trigger();
    main.mnuScanAcc[2]->trigger();
    // With AUTODELETE,1 the tray's scan-all deletes spam as well, while the tray's account 2 entry
    // runs a plain scan of that account only.
    EXPECT_EQ(runs, (std::vector<RunCall>{{true, false, 0, false, false}, {false, true, 2, false, false}}));
    runs.clear();
    main.Checking = true;
    main.mnuScan->trigger();
    main.mnuScanAcc[2]->trigger();
    EXPECT_TRUE(runs.empty());
    main.Checking = false;

    main.hide();
    main.mnuShow->trigger();
    EXPECT_TRUE(main.isVisible());

    // A left click brings the window back; a middle click is logged with its code.
    main.hide();
    // Trigger is the tray icon's plain left click.
    emit mSHAREDSysTray::Events().MouseAction(main.TrayIcon, QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main.isVisible());
    emit mSHAREDSysTray::Events().MouseAction(main.TrayIcon, QSystemTrayIcon::MiddleClick);
    // The expected code is 0x208 (520) times TwipsPerPixel, rounded, reduced to its low byte and
    // moved up one byte. With 15 twips per pixel: 520 × 15 = 7800, 7800 & 255 = 120, and 120 × 256
    // = 30720, which is 7800 in hex.
    const long code = (std::lround(0x208 * cSharedGraphicsAPI::TwipsPerPixel()) & 255) * 256;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lX", code);
    EXPECT_TRUE(shell_test::Contains(f.Log(), std::string("Unhandled mouse event: &H") + hex));
}

// Once the mailer has been loaded, restoring from the tray brings back the mailer and leaves the
// scanner hidden.
TEST_F(Commands, TrayBringsBackTheMailerWhenItWasLoaded) {
    frmMain& main = StartWithAccount5();
    main.show();
    main.SwitchToMailer();
    ASSERT_TRUE(main.IsMailerLoaded());
    main.HideMailer();
    main.hide();
    main.RestoreFromTray();
    EXPECT_TRUE(main.IsMailerVisible());
    EXPECT_FALSE(main.isVisible());
}

// SwapTrayIcon flips LargeIcon only while the window is visible; once hidden, the icon stays as it
// was.
TEST_F(Commands, FlashingOnlyWhileTheWindowIsVisible) {
    frmMain& main = StartWithAccount5();
    main.show();
    main.LargeIcon = true;
    main.SwapTrayIcon();
    EXPECT_FALSE(main.LargeIcon);
    main.SwapTrayIcon();
    EXPECT_TRUE(main.LargeIcon);
    main.hide();
    main.SwapTrayIcon();
    EXPECT_TRUE(main.LargeIcon);
}

TEST_F(Commands, ReadSettingsAppliesFlagsAndFontWithTheirFallbacks) {
    // AUTODELETE takes only "1", so "True" leaves AutoClean off; a font size that is not a number
    // falls back to 8 points.
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "AUTODELETE,True", "FontSize,abc"});
    EXPECT_FALSE(main.AutoClean);   // only 1 sets it
    EXPECT_EQ(main.ListServerMail->font().pointSizeF(), 8);
    main.MainSettings().sSet("FontSize", "12");
    main.MainSettings().sSet("AUTODELETE", "1");
    main.ReadSettings();
    EXPECT_TRUE(main.AutoClean);
    EXPECT_EQ(main.ListServerMail->font().pointSizeF(), 12);
}

TEST_F(Commands, ConfirmedSettingsReachMenusTrayTipAndAutomaticCheck) {
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "TITLE0,Home", "REPLYADDRESS0,me@zero.test",
                           "ScanOnStart,0"});
    // The tray tip names account 0 by its title, followed by the message count.
    EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - Home - 0 message(s)");
    EXPECT_TRUE(VisiblePositions(main, "scan") == std::vector<int>{1});

    // In the settings window: account 0 is retitled Office, and account 1 is filled in as Work,
    // with a 120-second delay, an 11-point font and scanning at start turned on. Then OK is
    // clicked.
    WhenShown<frmSettings>([](frmSettings& w) {
        w.cmbAccount->setCurrentIndex(0);
        emit w.cmbAccount->activated(0);
        w.txtTitle->setText("Office");
        w.cmbAccount->setCurrentIndex(1);
        emit w.cmbAccount->activated(1);
        w.txtTitle->setText("Work");
        w.txtServer->setText("pop.work.test");
        w.txtUsername->setText("worker");
        w.txtReplyAddress->setText("me@work.test");
        w.txtSeconds->setText("120");
        w.cmbFontSize->setCurrentText("11");
        w.chkScanOnStartup->setChecked(true);
        w.cmdOK->click();
    });
    main.ToolbarButton("settings")->click();
    // Scanning at start now on: the scan runs at once (its end arms the countdown again).
    EXPECT_EQ(runs, (std::vector<RunCall>{{false, false, 0, false, false}}));

    // Account 1 now has a user name, so its scan entry at position 2 shows.
    EXPECT_EQ(VisiblePositions(main, "scan"), (std::vector<int>{1, 2}));
    EXPECT_EQ(Entry(main, "scan", 2)->text(), "Scan: Work");
    EXPECT_EQ(main.mnuScanAcc[0]->text(), "Office");
    EXPECT_TRUE(main.mnuScanAcc[1]->isVisible());
    EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - Office - 0 message(s)");
    EXPECT_EQ(main.ListServerMail->font().pointSizeF(), 11);
    // Account 1's title is stored under the key TITLE1 in Corvex.ini.
    EXPECT_TRUE(f.File("Corvex.ini").find("TITLE1,Work") != std::string::npos);
}

TEST_F(Commands, CancelledOrFailedSettingsLeaveTheRunningProgramAsItWas) {
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "TITLE0,Home"});
    // The file's full text is kept for comparison after the failed save below.
    const std::string before = f.File("Corvex.ini");

    WhenShown<frmSettings>([](frmSettings& w) {
        w.txtTitle->setText("Changed");
        w.cmdCancel->click();
    });
    main.ShowSettings();
    EXPECT_EQ(Entry(main, "scan", 1)->text(), "Scan: Home");

    testing_support::FileFaults faults;
    // Every rename of Corvex.ini fails with EACCES, so the settings window cannot complete its
    // save.
    faults.fail(platform::FileOp::Rename, "Corvex.ini", EACCES);
    WhenShown<frmSettings>([](frmSettings& w) {
        w.txtTitle->setText("Changed");
        w.cmdOK->click();
        // The window stays open after a save it could not make; the user leaves it.
        if (w.isVisible()) w.cmdCancel->click();
    });
    main.ShowSettings();
    faults.clear();
    EXPECT_EQ(Entry(main, "scan", 1)->text(), "Scan: Home");
    // Byte for byte the same: a failed save leaves neither the menus nor the settings file
    // changed.
    EXPECT_EQ(f.File("Corvex.ini"), before);

    // During a run the settings window does not open.
    main.Checking = true;
    // No handler is armed for the settings window here, since during a run it must not open at
    // all.
    main.ShowSettings();
    main.Checking = false;
}

TEST_F(Commands, HelpMenuOpensHelpAndTheAboutWindow) {
    frmMain& main = StartWithAccount5();
    // The one message counted is the one telling the user that no help file was found.
    main.mnuHelp->trigger();   // no help folder beside the program: the user is told
    EXPECT_EQ(f.dialogs.prompts().size(), 1u);
    bool aboutShown = false;
    WhenShown<fSHAREDAbout>([&](fSHAREDAbout& about) {
        aboutShown = true;
        about.cmdExit->click();
    });
    main.mnuAbout->trigger();
    EXPECT_TRUE(aboutShown);
}

// F1 opens the help from anywhere in the scanner window, as its Help menu entry does.
TEST_F(Commands, F1OpensTheHelpAsTheHelpMenuDoes) {
    frmMain& main = StartWithAccount5();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.ListServerMail->setFocus();
    // F1 goes to whatever widget has focus (the server list here), to show that the key works away
    // from the menu too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    main.mnuHelp->trigger();
    // No help folder beside the program: both times the user is told which file is missing.
    const std::vector<std::string> told = f.dialogs.prompts();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind("Cannot find help file ", 0), 0u) << told[0];
    EXPECT_EQ(told[0], told[1]);
}

// The notice shown when the window goes to the tray tells how to quit in the tray menu's words.
TEST_F(Commands, TheTrayNoticeNamesTheTrayMenusQuitEntry) {
    frmMain& main = StartWithAccount5();
    cSHAREDSettings settings;
    // Built directly, without a fixture run, so that only the label text is checked.
    frmSystrayNotice notice(settings, &main);
    const QString text = notice.findChild<QLabel*>("Label2")->text();
    EXPECT_TRUE(text.endsWith("choose '" + main.mnuExit->text() + "'")) << text.toStdString();
}

namespace {
// A header of account 0 as the POP3 client hands it over, already judged.
std::shared_ptr<clsMessage> Header(const std::string& id, float score, bool deleted = false, bool suspicious = false) {
    // Subject and Message-ID both take the id, and the header belongs to account 0. A deleted
    // header stands for one that failed; suspicious with 0.95 stands for junk.
    auto m = std::make_shared<clsMessage>();
    m->CreateFromText("From: Sender <s@example.test>\r\nSubject: " + id + "\r\nMessage-ID: <" + id + ">\r\n\r\n", true);
    m->setFromAccount(0);
    m->Bayes = score;
    m->setDeleted(deleted);
    m->Suspicious = suspicious;
    return m;
}
}  // namespace

// The tray tip counts only good headers, and the icon follows that count: more than 10 gives the
// lots-of-mail picture, 1 to 10 the got-mail picture, and 0 the large plain one, whatever failed
// or suspicious headers came in.
TEST_F(Commands, AtTheEndOfARunTheTrayShowsHowMuchGoodMailItListed) {
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "TITLE0,Home", "REPLYADDRESS0,me@zero.test"});
    EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - Home - 0 message(s)");
    const QImage large = main.picLargeS->pixmap().toImage(), got = main.picGotMail->pixmap().toImage(),
                 lots = main.picLotsOfMail->pixmap().toImage();
    ASSERT_NE(got, lots);
    ASSERT_NE(got, large);
    struct Case {
        int good, failed, suspicious;
        const QImage* picture;
    };
    for (const Case& c : {Case{11, 0, 0, &lots}, Case{10, 2, 0, &got}, Case{1, 0, 0, &got}, Case{0, 3, 0, &large},
                          Case{0, 0, 2, &large}}) {
        SCOPED_TRACE(std::to_string(c.good) + " good, " + std::to_string(c.failed) + " failed, " +
                     std::to_string(c.suspicious) + " suspicious");
        // The run control's start and end around the headers the client reports.
        main.NewMail = false;
        // Reset before each case so the count does not carry over from the previous one, and the
        // icon timer is started and stopped as a run would.
        main.GoodHeaderCount = 0;
        main.StartIconTimer();
        int n = 0;
        for (int i = 0; i < c.good; ++i) main.fGetMail_HeaderReceived(Header("good" + std::to_string(++n), 0.1f));
        for (int i = 0; i < c.failed; ++i) main.fGetMail_HeaderReceived(Header("fail" + std::to_string(++n), 0.1f, true));
        for (int i = 0; i < c.suspicious; ++i)
            main.fGetMail_HeaderReceived(Header("spam" + std::to_string(++n), 0.95f, false, true));
        main.StopIconTimer();
        EXPECT_TRUE(main.LargeIcon);
        EXPECT_EQ(main.TrayIcon->pixmap().toImage(), *c.picture);
        EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - Home - " + std::to_string(c.good) + " message(s)");
    }
}

TEST_F(Commands, CheckForUpdateStopsBothCountdownsAndOpensTheUpdateWindow) {
    // Nothing listens at the update server: the window opens and tells the user the check failed.
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "ScanOnStart,1", "DELAY,300",
                           "UpdateServer,http://127.0.22.199:9/"});
    // An address and port where nothing answers, so the update check fails quickly.
    ASSERT_NE(main.Updater, nullptr);
    main.StartMailTimer();
    main.TimerUpdateCheck->start();
    std::vector<std::string> panel4;
    // Panel 4 is read on each Status signal of the updater, so the first entry shows the panel as
    // the check began.
    QObject::connect(main.Updater, &fSHAREDUpdater::Status, [&](const std::string&) { panel4.push_back(main.PanelText(4)); });
    QAction* entry = nullptr;
    for (QAction* a : MenuOf(main, "settings")->actions())
        if (a->property("Key").toString() == "checkupdate") entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(main.Updater->isVisible());
    EXPECT_FALSE(main.TimerUpdateCheck->isActive());
    ASSERT_FALSE(panel4.empty());
    EXPECT_EQ(panel4.front(), "Timer stopped") << "the countdown waits while the update is checked";
    main.Updater->hide();
}

TEST_F(Commands, ClosingAFilterEditorRedrawsTheServerListInArrivalOrder) {
    frmMain& main = StartWithAccount5();
    auto first = Header("zulu", 0.1f), second = Header("alpha", 0.1f);
    main.fGetMail_HeaderReceived(first);
    main.fGetMail_HeaderReceived(second);
    // Two clicks on Subject set up ascending order (alpha first) before the filter editor is
    // closed.
    main.ListServerMail_ColumnClick(frmMain::colSubject);   // descending by subject: zulu, alpha
    main.ListServerMail_ColumnClick(frmMain::colSubject);   // ascending: alpha, zulu
    ASSERT_EQ(main.ListServerMail->topLevelItem(0)->text(frmMain::colSubject), "alpha");
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "server");
        // One more click changes the order again, so the redraw after the filter editor closes has
        // a sort to undo.
        main.ListServerMail_ColumnClick(frmMain::colSubject);
        WhenShown<frmFiltersEditor>([](frmFiltersEditor& w) { w.close(); });
        if (local)
            main.LocalFilters();
        else
            main.ServerFilters();
        // An account row, then the headers as they arrived.
        QTreeWidget* list = main.ListServerMail;
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(frmMain::colFrom), "Account 1");
        EXPECT_EQ(list->topLevelItem(1)->text(frmMain::colSubject), "zulu");
        EXPECT_EQ(list->topLevelItem(2)->text(frmMain::colSubject), "alpha");
        // Redrawing does not count the headers again: the run still holds 2.
        EXPECT_EQ(main.RunHeaderCount, 2);
    }
}

TEST_F(Commands, TheServerListHeaderStillSortsByMouseAfterAClickOnStatus) {
    frmMain& main = StartWithAccount5();
    main.fGetMail_HeaderReceived(Header("zulu", 0.1f));
    main.fGetMail_HeaderReceived(Header("alpha", 0.1f));
    QHeaderView* header = main.ListServerMail->header();
    auto click = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        // A real mouse click at the middle of the section, to drive the header's own sorting
        // rather than the click handler.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    click(frmMain::colStatus);    // arrival order again
    // In descending order the account row, whose subject is empty, comes after both messages.
    click(frmMain::colSubject);   // descending: zulu, alpha, then the account row
    EXPECT_EQ(main.ListServerMail->topLevelItem(0)->text(frmMain::colSubject), "zulu");
    click(frmMain::colSubject);   // ascending
    EXPECT_EQ(main.ListServerMail->topLevelItem(1)->text(frmMain::colSubject), "alpha");
}

// As text 10kb comes before 9kb and 1.5MB before both; a click on Size orders by the size itself,
// the account row (no size) after the messages when the largest come first.
TEST_F(Commands, TheServerListSortsSizesByValue) {
    frmMain& main = StartWithAccount5();
    // 9, 1536 and 10 KB show as "9kb", "1.5MB" and "10kb". Sorted as text these would run in the
    // wrong order.
    for (auto [id, kb] : {std::pair{"nine", 9.0f}, {"mega", 1536.0f}, {"ten", 10.0f}}) {
        auto m = Header(id, 0.1f);
        m->setSize(kb);
        main.fGetMail_HeaderReceived(m);
    }
    QTreeWidget* list = main.ListServerMail;
    auto order = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            out.push_back(row->text(frmMain::colSize).isEmpty() ? "account" : row->text(frmMain::colSize).toStdString());
        }
        return out;
    };
    const struct {
        int section;
        std::vector<std::string> order;
    } clicks[] = {
        {frmMain::colStatus, {"account", "9kb", "1.5MB", "10kb"}},   // arrival order, with the account row
        {frmMain::colSize, {"1.5MB", "10kb", "9kb", "account"}},
        {frmMain::colSize, {"account", "9kb", "10kb", "1.5MB"}},
        {frmMain::colStatus, {"account", "9kb", "1.5MB", "10kb"}},
    };
    for (const auto& c : clicks) {
        testing_support::ClickHeader(list->header(), c.section);
        EXPECT_EQ(order(), c.order) << "after a click on column " << c.section;
    }
}

TEST_F(Commands, SwitchingWindowsShowsEachWindowsHintUntilSilenced) {
    frmMain& main = StartWithAccount5();
    main.show();
    // The hint is shown on each switch until its box is ticked: two shown, the third switch
    // silent. The scanner's own hint then comes with ShowScanner, which makes 3.
    main.SwitchToMailer();            // shown once per switch, not ticked
    TickDontShowAgain("frmHint");
    main.SwitchToMailer();            // shown and silenced
    main.SwitchToMailer();            // silent
    emit main.fMailer->ShowScanner();
    EXPECT_TRUE(main.isVisible());
    const auto shown = f.dialogs.prompts("frmHint");
    ASSERT_EQ(shown.size(), 3u);
    for (int i : {0, 1}) EXPECT_EQ(shown[size_t(i)].rfind("The mailer window is where", 0), 0u) << i;
    EXPECT_EQ(shown[2].rfind("The scanner window displays messages", 0), 0u);
}

TEST_F(Commands, TheTrainingWindowComesWithItsHintFromEitherWindow) {
    frmMain& main = StartWithAccount5();
    // The filters button opens the training window, and its hint comes with it.
    main.ToolbarButton("filters")->click();
    EXPECT_TRUE(main.Classifier()->isVisible());
    main.Classifier()->hide();
    main.SwitchToMailer();
    ASSERT_NE(main.fMailer, nullptr);
    // The mailer's request opens the same classifier object, and brings its training hint again.
    main.fMailer->ShowBayes();   // the mailer window's request reaches this window's classifier
    EXPECT_TRUE(main.Classifier()->isVisible());
    // The mailer window brings a hint of its own; the training window's came with each opening.
    const auto shown = f.dialogs.prompts("frmHint");
    const auto training = std::count_if(shown.begin(), shown.end(), [](const std::string& text) {
        return text.rfind("This form allows you to train your filters", 0) == 0;
    });
    EXPECT_EQ(training, 2);
    main.Classifier()->hide();
}

TEST_F(Commands, ReinforceAsksFirstThenTrainsTheListedHeadersAndTheBreakdownShowsTheirScores) {
    frmMain& main = StartWithAccount5();
    frmBayesFilter& words = *main.Classifier();
    // Count tables already trained on enough mail to judge, so the marking below decides the scores.
    const std::string trained = "Count, String\r\n " + std::to_string(frmBayesFilter::kMessagesToJudge) + " \r\n";
    for (const char* file : {"/HashGood.dat", "/HashBad.dat"})
        ASSERT_TRUE(SharedFiles().WriteTextFile(words.FilterFolder() + file, trained));
    // Subjects long enough that a score is taken from the most telling words, with a breakdown.
    const std::string junkWords = " cheap pills offer winner casino bonus prize free credit loan deal now";
    const std::string goodWords = " meeting notes project agenda review minutes budget plan team draft report";
    int n = 0;
    for (const char* tag : {"junk", "junk", "good", "good"}) {
        const bool junk = std::string(tag) == "junk";
        auto m = Header(tag + std::to_string(++n), 0.1f);
        m->setSubject(tag + std::to_string(n) + (junk ? junkWords : goodWords));
        // The junk colour is blue in the lowest byte, which reads as red in Windows colour order.
        m->setColour(junk ? 0x0000FF : 0x008000);   // red is junk to the reinforcement, green good
        main.fGetMail_HeaderReceived(m);
    }
    QAction* reinforce = nullptr;
    for (QAction* a : MenuOf(main, "filters")->actions())
        if (a->property("Key").toString() == "reinforce") reinforce = a;
    ASSERT_NE(reinforce, nullptr);
    // Baseline taken before the declined reinforcement, to show that "No" trains nothing.
    const long bad0 = words.BadHash().NumberMails;

    f.dialogs.answerMsgBox(platform::vbNo);
    reinforce->trigger();
    EXPECT_EQ(words.BadHash().NumberMails, bad0);
    EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{"This will allocate all orange messages to 'spam', and all "
                                                            "green messages to 'good'. Check them carefully first! Are "
                                                            "you sure?"});

    f.dialogs.answerMsgBox(platform::vbYes);
    int confirmations = 0;
    // The handler re-arms itself after the first window, so that both confirmation windows are
    // answered with Yes.
    std::function<void(frmConfirmMarkAs&)> confirm = [&](frmConfirmMarkAs& w) {
        w.findChild<QPushButton*>("cmdYes")->click();
        if (++confirmations < 2) WhenShown<frmConfirmMarkAs>(confirm);
    };
    WhenShown<frmConfirmMarkAs>(confirm);
    reinforce->trigger();
    EXPECT_EQ(confirmations, 2);
    // Each table gains the two headers marked for it.
    EXPECT_EQ(words.BadHash().NumberMails, frmBayesFilter::kMessagesToJudge + 2);
    EXPECT_EQ(words.GoodHash().NumberMails, frmBayesFilter::kMessagesToJudge + 2);

    // The row menu's breakdown scores the held header of the row clicked last with the new tables.
    main.SelectedRowKey = main.HeldHeaders()[0]->MessageID();
    std::vector<std::string> lines;
    testing_support::WhenTopLevelShown(QStringLiteral("frmList"), [&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>(QStringLiteral("lstWords"));
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        w->close();
    });
    main.mnuShowSpamSplit->trigger();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("pills") != l.npos; }));
}

TEST_F(Commands, TheTicketsButtonOpensTheTicketList) {
    // The tickets button only shows with CMSMODE set.
    frmMain& main = Start({"SERVER0,pop.zero.test", "UNAME0,zero", "CMSMODE,True"});
    bool shown = false;
    WhenShown<frmCMSTicketList>([&](frmCMSTicketList& w) {
        shown = true;
        w.close();
    });
    main.ToolbarButton("cms")->click();
    EXPECT_TRUE(shown);
}

// A hint opens over the window it explains, not where the window manager puts new windows; the
// tray notice, whose window has just gone, opens in the middle of the screen.
TEST(Hints, AHintOpensOverTheWindowItExplains) {
    // A plain test without the fixture: App makes sure the application object exists.
    testing_support::App();
    testing_support::ScriptedDialogs dialogs;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 40, area.top() + 50, 520, 400);
    owner.show();
    cSHAREDSettings settings;
    // The frame is known once a window shows: half a title bar of doubt.
    auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 16; };

    dialogs.answer("frmHint", {});
    frmHint hint(settings, &owner);
    hint.DisplayForm("Corvex hint", "MailerWindow", "The mailer window is where you can read mail.");
    EXPECT_TRUE(near(hint.geometry().center(), owner.frameGeometry().center()))
        << hint.geometry().x() << "," << hint.geometry().y();
    EXPECT_TRUE(area.contains(hint.geometry()));

    // With the owner hidden, the notice has no window to open over, and opens at the centre of the
    // screen's free area.
    owner.hide();
    dialogs.answer("frmSystrayNotice", {});
    frmSystrayNotice notice(settings, &owner);
    notice.Display();
    EXPECT_TRUE(near(notice.geometry().center(), area.center())) << notice.geometry().x() << "," << notice.geometry().y();
}
