// The switch between the scanner window and the mailer window on a desktop with a window manager,
// by the real key (Ctrl+Space) and a real click on the swap button, while the window switched to
// is minimised: it comes back restored and in front, either way.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "mail/mailer/frmMailer.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "testing/WindowManagerDisplay.h"

using shell_test::ShellFolder;
using testing_support::FramedAndActive;
using testing_support::RealClick;
using testing_support::RunFor;
using testing_support::RunUntil;
using testing_support::XTool;

namespace {

// What the window manager says of a window: shown normally (not minimised, not withdrawn), and the
// window it has given the keyboard, which it raises.
bool ShownNormally(const QWidget& w) {
    return XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("WM_STATE")})
        .contains(QStringLiteral("window state: Normal"));
}
bool Active(const QWidget& w) {
    return XTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == QString::number(w.winId());
}
bool Minimised(const QWidget& w) {
    return XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("WM_STATE")})
        .contains(QStringLiteral("window state: Iconic"));
}

// A real click on a toolbar button of a window: a button of its own name (the scanner window's), or
// the one that shows the action of that name (the mailer's).
void ClickButton(QWidget& window, const char* key) {
    QWidget* button = window.findChild<QToolButton*>(QString::fromLatin1(key));
    if (QAction* action = window.findChild<QAction*>(QString::fromLatin1(key)); action && !button)
        for (QToolBar* bar : window.findChildren<QToolBar*>())
            if (QWidget* b = bar->widgetForAction(action)) button = b;
    ASSERT_TRUE(button) << key;
    RealClick(button, button->rect().center());
}

}  // namespace

TEST(MainWindowSwitchChild, DISABLED_TheSwitchShowsAMinimisedWindowRestoredEitherWay) {
    ShellFolder f;
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SKIPHINT_MAILERWINDOW,-1", "SKIPHINT_SCANNERWINDOW,-1"});
    frmMain& main = f.Start();
    main.show();
    ASSERT_TRUE(FramedAndActive(main));
    main.SwitchToMailer();
    ASSERT_TRUE(main.IsMailerLoaded());
    frmMailer& mailer = *main.fMailer;
    ASSERT_TRUE(FramedAndActive(mailer));

    struct Way {
        const char* name;
        std::function<void()> toScanner, toMailer;
    };
    const auto key = [] { XTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+space")}); };
    const Way ways[] = {
        {"Ctrl+Space", key, key},
        {"the swap button", [&] { ClickButton(mailer, "scanner"); }, [&] { ClickButton(main, "mailer"); }},
    };
    // `to` shown (by `show`) and minimised, then the other window brought up (by `leave`) with `to`
    // left in the task bar: the way back shows it restored and in front, and hides the other.
    const auto minimisedThenBack = [&](QWidget& to, QWidget& other, const std::function<void()>& show,
                                       const std::function<void()>& leave, const std::function<void()>& back) {
        show();
        ASSERT_TRUE(FramedAndActive(to));
        to.showMinimized();
        ASSERT_TRUE(RunUntil([&] { return Minimised(to); }, 20000));
        leave();
        ASSERT_TRUE(FramedAndActive(other));
        back();
        EXPECT_TRUE(RunUntil([&] { return ShownNormally(to) && Active(to) && !to.isMinimized(); }, 20000))
            << to.objectName().toStdString() << " is not back in view";
        EXPECT_TRUE(RunUntil([&] { return !other.isVisible(); }, 20000));
        RunFor(QApplication::doubleClickInterval() + 100);
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The scanner window minimised, and the mailer brought up by a second start of the program.
        minimisedThenBack(main, mailer, [&] { main.show(); }, [&] { main.ShowMailer(); }, way.toScanner);
        // The mailer minimised, and the scanner window brought up (from the tray).
        minimisedThenBack(mailer, main, [&] { main.SwitchToMailer(); }, [&] { main.show(); }, way.toMailer);
    }
}

// Ctrl+Space or the swap button in the mailer, with the scanner window minimised, hid the mailer
// and left the scanner minimised: nothing was left in view.
TEST(MainWindowSwitch, TheSwitchShowsAMinimisedWindowRestoredAndInFrontEitherWay) {
    testing_support::RunChildTest(
        QStringLiteral("MainWindowSwitchChild.DISABLED_TheSwitchShowsAMinimisedWindowRestoredEitherWay"));
}
