// The mailer window's size, place and message-list columns across a session end, under a real
// window manager.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QThread>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/ui/WindowPlacement.h"
#include "testing/RunUntil.h"
#include "testing/WindowManagerDisplay.h"

using shell_test::ShellFolder;
using testing_support::RunFor;
using testing_support::RunUntil;
using testing_support::Words;

namespace {

// Every column of a list ends inside it.
bool AllInView(const QTreeView* list) {
    const QHeaderView* header = list->header();
    return header->offset() == 0 && header->length() <= list->viewport()->width();
}

// The message list's dates and the reminder list's "Date" included.
bool ColumnsInView(frmMailer& mailer) { return AllInView(mailer.MessageList()) && AllInView(mailer.EventsList()); }

bool Framed(const QWidget& w) { return w.windowHandle() && !w.windowHandle()->frameMargins().isNull(); }

}  // namespace

// The program with one account, its mailer at the outer geometry given, on a display with a window
// manager. The mailer is maximised by the window manager while the program is busy (so the new frame
// and the new state reach it together, as on a loaded machine), and the session ends as a log-out
// ends it. At the next start it opens maximised and is un-maximised. It writes where the mailer
// was put back, and whether the list's columns were all in view before and after.
TEST(MailerPlacementChild, DISABLED_MaximisedAtASessionEndAndUnMaximisedAtTheNextStart) {
    const QRect wanted = testing_support::ChildGeometry();
    ASSERT_FALSE(wanted.isEmpty());
    ShellFolder f;
    // One account, and the mailer's first-time hint, a box of its own, seen before.
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SKIPHINT_MAILERWINDOW,-1"});
    {
        frmMain& main = f.Start();
        main.SwitchToMailer();
        ASSERT_TRUE(main.IsMailerLoaded());
        frmMailer& mailer = *main.fMailer;
        window_placement::SetOuterGeometry(&mailer, wanted.size(), wanted.topLeft());
        RunUntil([&] { return Framed(mailer) && window_placement::OuterGeometry(&mailer) == wanted; }, 20000);
        RunFor(300);
        mailer.ResizeControls();
        std::printf("STEP normal %d %s %d\n", int(!mailer.isMaximized()),
                    qPrintable(Words(window_placement::OuterGeometry(&mailer))), int(ColumnsInView(mailer)));
        // Asked of the window manager alone, as the title bar's button asks it.
        mailer.windowHandle()->setWindowStates(Qt::WindowMaximized);
        QThread::msleep(1000);
        RunUntil([&] { return mailer.isMaximized() && mailer.width() > wanted.width(); }, 20000);
        RunFor(500);
        main.SaveOnSessionEnd();
    }
    f.main.reset();

    frmMain& next = f.Start();
    next.SwitchToMailer();
    ASSERT_TRUE(next.IsMailerLoaded());
    frmMailer& mailer = *next.fMailer;
    RunUntil([&] { return Framed(mailer) && mailer.isMaximized() && mailer.width() > wanted.width(); }, 20000);
    RunFor(500);
    std::printf("STEP reopened %d\n", int(mailer.isMaximized()));
    mailer.setWindowState(Qt::WindowNoState);
    RunUntil([&] { return !mailer.isMaximized() && window_placement::OuterGeometry(&mailer) == wanted; }, 20000);
    RunFor(500);
    mailer.ResizeControls();
    std::printf("STEP restored %d %s %d\n", int(!mailer.isMaximized()),
                qPrintable(Words(window_placement::OuterGeometry(&mailer))), int(ColumnsInView(mailer)));
    std::fflush(stdout);
}

// A mailer maximised at a log-out came back, once un-maximised, a border off and 2 by 6 pixels
// smaller than it was, and with the subject as wide as the maximised window had made it, so that
// "Received" and "Sent" were out of view; the reminder list's "Date" was out of view too. It comes
// back exactly where and as large as it was, with every column of both lists in view.
TEST(MailerPlacement, MaximisedAtASessionEndItUnMaximisesToItsSizeWithEveryColumnInView) {
    testing_support::WindowManagerDisplay display;
    if (!display.Start()) {
        if (!display.Missing().isEmpty()) GTEST_SKIP() << "needs " << display.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << display.Failure().toStdString();
    }

    const QString geometry = QStringLiteral("60 40 1180 760");
    const QString out = display.RunChild(
        QStringLiteral("MailerPlacementChild.DISABLED_MaximisedAtASessionEndAndUnMaximisedAtTheNextStart"), geometry);
    const QStringList normal = testing_support::StepLine(out, QStringLiteral("normal"));
    ASSERT_EQ(normal.size(), 8) << out.toStdString();
    ASSERT_EQ(QStringList(normal.mid(3, 4)).join(QLatin1Char(' ')), geometry) << "not placed as asked";
    ASSERT_EQ(normal[7], QStringLiteral("1")) << "the columns do not fit the window to begin with";
    const QStringList reopened = testing_support::StepLine(out, QStringLiteral("reopened"));
    ASSERT_EQ(reopened.size(), 3) << out.toStdString();
    EXPECT_EQ(reopened[2], QStringLiteral("1")) << "not opened maximised";
    const QStringList restored = testing_support::StepLine(out, QStringLiteral("restored"));
    ASSERT_EQ(restored.size(), 8) << out.toStdString();
    EXPECT_EQ(restored[2], QStringLiteral("1")) << "still maximised";
    EXPECT_EQ(QStringList(restored.mid(3, 4)).join(QLatin1Char(' ')).toStdString(), geometry.toStdString());
    EXPECT_EQ(restored[7], QStringLiteral("1")) << "columns out of view";
}
