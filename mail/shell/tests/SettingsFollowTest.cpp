// A second account set up in the settings window is scanned at once against real servers, and the
// scanner window's menus, list font, tray picture and tip, and automatic check follow the change
// without a restart.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <sys/stat.h>

#include "mail/settings/frmSettings.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "testing/ModalSteps.h"
#include "testing/Pop3Peer.h"

using testing_support::Pop3Peer;
using testing_support::Pop3PeerOptions;

namespace {

// n plain messages from one sender, each with its own Message-ID.
std::vector<std::string> Messages(const std::string& tag, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i)
        out.push_back("From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: " + tag + " note " +
                      std::to_string(i) + "\r\nMessage-ID: <" + tag + std::to_string(i) +
                      "@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\nSee you at ten.\r\n");
    return out;
}

}  // namespace

TEST(SettingsFollow, ASecondAccountIsScannedAtOnceAndTheWindowFollowsWithoutARestart) {
    shell_test::ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);   // the servers' unprivileged processes reach their folders
    Pop3Peer home(f.dir.path() + "/home", Pop3PeerOptions{"127.0.22.100", "alice", "secret"});
    Pop3Peer work(f.dir.path() + "/work", Pop3PeerOptions{"127.0.22.101", "bob", "hidden"});
    home.Seed(Messages("home", 9));
    work.Seed(Messages("work", 3));
    ASSERT_TRUE(home.Start()) << home.StartError();
    ASSERT_TRUE(work.Start()) << work.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.22.100", "UNAME0,alice", "PWD0,secret", "TITLE0,Home", "CHECK0,True",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20", "ScanOnStart,0",
                              "ShowScannerFirst,1"});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    QMenu* scan = main.ToolbarButton("scan")->menu();
    EXPECT_FALSE(scan->actions().at(1)->isVisible());
    EXPECT_FALSE(main.TimerAutoScan->isActive());

    testing_support::WhenWindowShown<frmSettings>(
        [](frmSettings& w) {
            w.cmbAccount->setCurrentIndex(1);
            emit w.cmbAccount->activated(1);
            w.txtTitle->setText("Work");
            w.chkUseServer->setChecked(true);
            w.txtServer->setText("127.0.22.101");
            w.txtUsername->setText("bob");
            w.txtPassword->setText("hidden");
            w.txtReplyAddress->setText("bob@example.test");
            w.txtSeconds->setText("300");
            w.chkScanOnStartup->setChecked(true);
            w.cmbFontSize->setCurrentText("11");
            w.cmdOK->click();
            if (w.isVisible()) {
                ADD_FAILURE() << "the settings window refused the change";
                w.cmdCancel->click();
            }
        },
        300);
    main.ToolbarButton("settings")->click();
    // Scanning at start is now on: the confirmed change starts a scan of every account at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.Checking && !main.LastRunEndText.empty(); }, 60000))
        << home.Log() << work.Log();

    EXPECT_TRUE(scan->actions().at(1)->isVisible());
    EXPECT_EQ(scan->actions().at(1)->text(), "Scan: Work");
    EXPECT_TRUE(main.mnuScanAcc[1]->isVisible());
    EXPECT_EQ(main.ListServerMail->font().pointSizeF(), 11);
    // Two account rows and every header of both servers.
    EXPECT_EQ(main.ListServerMail->topLevelItemCount(), 2 + 12);
    EXPECT_EQ(main.GoodHeaderCount, 12);
    EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - Home - 12 message(s)");
    EXPECT_EQ(main.TrayIcon->pixmap().toImage(), main.picLotsOfMail->pixmap().toImage());
    // The end of the run armed the automatic check with the new interval.
    EXPECT_TRUE(main.TimerAutoScan->isActive());
    EXPECT_EQ(main.Countdown, 300);
    // A scan leaves the mail on the servers.
    EXPECT_EQ(home.Remaining().size(), 9u);
    EXPECT_EQ(work.Remaining().size(), 3u);
}
