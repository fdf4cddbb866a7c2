// The splash window's layout and the log viewer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QAction>

#include "mail/shell/frmLog.h"
#include "mail/shell/frmSplash.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/ui/cSharedGraphicsAPI.h"

namespace {
int Px(double twips) { return int(cSharedGraphicsAPI::TwipsToPixels(twips)); }
}  // namespace

// The window is the picture's size; the status line sits 80 twips above the bottom edge and the
// copyright 180 twips below the top, both centred; later step texts do not move the status line.
TEST(Splash, LabelsArePlacedOnceOnThePicture) {
    testing_support::App();
    frmSplash splash;
    EXPECT_EQ(splash.size(), splash.Picture1->pixmap().size());
    const QRect status = splash.lblStatus->geometry();
    EXPECT_EQ(status.bottom() + 1, splash.height() - Px(80));
    EXPECT_EQ(status.left(), (splash.width() - status.width()) / 2);
    EXPECT_EQ(splash.lblCopyright->y(), Px(180));
    EXPECT_EQ(splash.lblCopyright->x(), (splash.width() - splash.lblCopyright->width()) / 2);

    splash.SetStatus("Loading a rather longer step text than the first one");
    EXPECT_EQ(splash.lblStatus->geometry(), status);
    EXPECT_EQ(splash.lblStatus->text(), "Loading a rather longer step text than the first one");
    if (const char* shots = std::getenv("CORVEX_SHOT_DIR")) splash.grab().save(QString(shots) + "/splash.png");
}

TEST(LogViewer, ShowsTheProgramLogAndRefreshes) {
    shell_test::ShellFolder f;
    f.dir.write("log.txt", "1 10:00:00, first line\r\n");
    frmLog viewer;
    EXPECT_TRUE(viewer.txtLog->toPlainText().contains("first line"));
    EXPECT_TRUE(viewer.windowTitle().startsWith("Log file as of "));
    f.dir.write("log.txt", "1 10:00:00, first line\r\n1 10:00:01, second line\r\n");
    viewer.mnuRefresh->trigger();
    EXPECT_TRUE(viewer.txtLog->toPlainText().contains("second line"));
}
