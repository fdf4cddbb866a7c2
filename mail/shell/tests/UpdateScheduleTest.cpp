// When the scanner window looks for updates and what its status panels say about it and about the
// automatic mail check.
#include <QTimer>

#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/cSHAREDSettings.h"
#include "shared/ui/fSHAREDUpdater.h"
#include "platform/Clock.h"
#include "testing/WebPeer.h"

using namespace shell_test;
using testing_support::WebPeer;

TEST(UpdateSchedule, AMissingSettingMeansNoAutomaticCheck) {
    ShellFolder f;
    f.OneAccount();
    frmMain& m = f.Start();
    ASSERT_NE(m.Updater, nullptr);
    EXPECT_EQ(m.PanelText(3), "Corvex auto-update disabled");
    m.TimerUpdateCheck_Timer();
    EXPECT_FALSE(m.TimerUpdateCheck->isActive()) << "one shot";
    EXPECT_FALSE(m.MainSettings().IsSettingPresent("LastUpdateCheck")) << "no check was made";
    EXPECT_TRUE(Contains(f.Log(), "Automatic update check is disabled"));
}

TEST(UpdateSchedule, TheAutomaticCheckRunsWhenAWeekHasPassedAndReportsInPanelThree) {
    testing_support::TempFolder served;
    served.write("versions/CVX_current.txt", "0.0.1\r\nhttp://127.0.31.20:8090/CorvexUpd@@@.exe\r\n");
    WebPeer web(WebPeer::Http, "127.0.31.20", 8090, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    ShellFolder f;
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "DisableAutoUpdateCheck,False", "UpdateServer,http://127.0.31.20:8090/"});
    frmMain& m = f.Start();
    EXPECT_EQ(m.PanelText(3), "Auto-update enabled");
    std::vector<std::string> statuses;
    QObject::connect(m.Updater, &fSHAREDUpdater::Status, [&](const std::string& s) { statuses.push_back(s); });
    m.TimerUpdateCheck_Timer();
    EXPECT_EQ(m.MainSettings().sGet("LastUpdateCheck").toLong(), fSHAREDUpdater::DayNumber(platform::Now()));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Latest available version is 0.0.1");
    EXPECT_EQ(m.PanelText(3), "Auto-update enabled") << "the end of a check shows the automatic state again";
    EXPECT_FALSE(m.Updater->isVisible()) << "nothing shown when nothing is new";

    // Checked today: the next start does not look again.
    statuses.clear();
    m.TimerUpdateCheck_Timer();
    EXPECT_TRUE(statuses.empty());
}

TEST(UpdateSchedule, TheMailTimerCountsDownOnlyWhenScanningAtStartAndDelayIsPositive) {
    ShellFolder f;
    f.OneAccount();
    frmMain& m = f.Start();
    struct Case {
        const char* scanOnStart;
        const char* delay;
        bool running;
        const char* panel;
    } cases[] = {
        {"True", "60", true, "Next scan: 60"},
        {"True", "0", true, "Auto scan Disabled"},
        {"True", "-5", true, "Auto scan Disabled"},
        {"False", "60", false, "Timer stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scanOnStart) + " " + c.delay);
        m.StopMailTimer();
        m.MainSettings().StoreSetting("ScanOnStart", c.scanOnStart);
        m.MainSettings().StoreSetting("DELAY", c.delay);
        m.StartMailTimer();
        EXPECT_EQ(m.TimerAutoScan->isActive(), c.running);
        EXPECT_EQ(m.PanelText(4), c.panel);
    }
    // A value that is no 16-bit number keeps the countdown it had.
    m.MainSettings().StoreSetting("ScanOnStart", "True");
    m.MainSettings().StoreSetting("DELAY", "30");
    m.StartMailTimer();
    m.MainSettings().StoreSetting("DELAY", "99999");
    m.StartMailTimer();
    EXPECT_EQ(m.PanelText(4), "Next scan: 30");
}
