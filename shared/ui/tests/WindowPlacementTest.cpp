// Windows open wholly on the screen of their owner, dialogs over the window they belong to, and
// a window's outer size and place, stored and restored, come back unchanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <initializer_list>

#include "shared/ui/WindowPlacement.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"
#include "testing/WindowManagerDisplay.h"

using testing_support::RunFor;
using testing_support::RunUntil;
using testing_support::WindowManagerDisplay;
using testing_support::Words;

TEST(WindowPlacement, AWindowShownPartlyOffItsScreenIsMovedAndShrunkOntoIt) {
    testing_support::App();
    window_placement::KeepWindowsOnScreen();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 20, area.top() + 40, 300, 200);
    owner.show();

    // Opened beside its owner near the bottom right corner, as a message window was.
    QWidget child(&owner, Qt::Window);
    child.setGeometry(area.right() - 100, area.bottom() - 50, 400, 300);
    child.show();
    EXPECT_TRUE(area.contains(child.frameGeometry().adjusted(0, 0, 0, 0).topLeft()));
    EXPECT_LE(child.geometry().right(), area.right());
    EXPECT_LE(child.geometry().bottom(), area.bottom());
    EXPECT_EQ(child.size(), QSize(400, 300));

    // Larger than the screen: as large as the screen allows, and on it.
    QWidget big(&owner, Qt::Window);
    big.setGeometry(area.left() - 500, area.top() - 500, area.width() + 1000, area.height() + 1000);
    big.show();
    EXPECT_GE(big.geometry().left(), area.left());
    EXPECT_GE(big.geometry().top(), area.top());
    EXPECT_LE(big.geometry().right(), area.right());
    EXPECT_LE(big.geometry().bottom(), area.bottom());

    // A window that fits stays where it was put.
    QWidget fits(&owner, Qt::Window);
    fits.setGeometry(area.left() + 100, area.top() + 120, 200, 100);
    fits.show();
    EXPECT_EQ(fits.geometry(), QRect(area.left() + 100, area.top() + 120, 200, 100));
}

// The notification-area icon's window (one past the window manager) was moved as if it had a title
// bar, by the frame the program guessed: when the tray had already taken it in, it landed outside
// its slot there, invisible. Such a window is left where whoever shows it puts it.
TEST(WindowPlacement, AWindowPastTheWindowManagerIsLeftWhereItIsPut) {
    testing_support::App();
    window_placement::KeepWindowsOnScreen();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget icon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    icon.setGeometry(area.left(), area.top(), 22, 22);
    icon.show();
    EXPECT_EQ(icon.geometry(), QRect(area.left(), area.top(), 22, 22));
}

// A dialog opens over the window it belongs to, wholly on the screen, and the place is the
// program's own (so a window manager does not put it at its default place instead). Without a
// window on the screen to belong to, it opens in the middle of the screen.
TEST(WindowPlacement, ADialogOpensCentredOnItsOwnerAndWhollyOnTheScreen) {
    testing_support::App();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 40, area.top() + 60, 360, 240);
    owner.show();
    // The frame is known only once a window is shown: its centre may be off by half a title bar.
    auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 16; };

    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(200, 100);
    window_placement::CentreOnOwner(&dialog);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_Moved));
    dialog.show();
    EXPECT_TRUE(near(dialog.frameGeometry().center(), owner.frameGeometry().center()))
        << dialog.frameGeometry().center().x() << "," << dialog.frameGeometry().center().y();
    dialog.hide();

    // Centred on an owner at the screen's corner it would stick out: it is pulled onto the screen.
    owner.setGeometry(area.right() - 120, area.bottom() - 80, 360, 240);
    QWidget wide(&owner, Qt::Dialog);
    wide.resize(400, 200);
    window_placement::CentreOnOwner(&wide);
    wide.show();
    EXPECT_TRUE(area.contains(wide.frameGeometry())) << wide.frameGeometry().x() << "," << wide.frameGeometry().y();
    wide.hide();

    owner.hide();
    QWidget alone(&owner, Qt::Dialog);
    alone.resize(200, 100);
    window_placement::CentreOnOwner(&alone);
    alone.show();
    EXPECT_TRUE(near(alone.frameGeometry().center(), area.center()))
        << alone.frameGeometry().center().x() << "," << alone.frameGeometry().center().y();
}

// Dialogs, message boxes and windows opened from another window opened at the screen's top-left
// corner: being kept on the screen counted as being placed, so the dialog's own centring never ran.
// Shown without a place of its own, a window opens over its parent's window, or without a parent
// over the window the user works in; and a dialog narrower than its title is widened, so the window
// manager does not cut the title.
TEST(WindowPlacement, AWindowShownWithoutAPlaceOpensOverTheWindowItBelongsTo) {
    testing_support::App();
    window_placement::KeepWindowsOnScreen();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 300, area.top() + 250, 420, 320);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(RunUntil([&] { return QApplication::activeWindow() == &owner; }, 5000));
    auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 16; };

    for (const bool parented : {true, false}) {
        QDialog dialog(parented ? &owner : nullptr);
        dialog.setWindowTitle(QStringLiteral("Enter password or ESC to cancel"));
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Password:")));
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        dialog.show();
        QFont bold = dialog.font();
        bold.setBold(true);
        EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()));
        EXPECT_TRUE(near(dialog.frameGeometry().center(), owner.frameGeometry().center()))
            << "parented " << parented << ": " << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
        EXPECT_TRUE(area.contains(dialog.frameGeometry()));
        dialog.hide();
    }
}

namespace {
// What a child run is given, with the application up and windows kept on screen as the program
// keeps them.
QRect ChildGeometry() {
    const QRect given = testing_support::ChildGeometry();
    if (given.isEmpty()) return {};
    testing_support::App();
    window_placement::KeepWindowsOnScreen();
    return given;
}

// Shows the window and waits until the window manager has framed it at the outer geometry wanted.
void ShowFramedAt(QWidget& window, const QRect& wanted) {
    window.show();
    RunUntil([&] {
        return !window.windowHandle()->frameMargins().isNull() && window_placement::OuterGeometry(&window) == wanted;
    }, 20000);
    RunFor(300);
}
}  // namespace

// A window run under a real window manager in a process of its own: it is given the outer size and
// place in CORVEX_PLACEMENT_CHILD ("x y width height"), shown, framed, hidden again (as a window is
// before the program stores its size), and writes what it would store.
TEST(WindowPlacementChild, DISABLED_ShowsAndReportsItsOuterGeometry) {
    const QRect wanted = ChildGeometry();
    ASSERT_FALSE(wanted.isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Placement"));
    window_placement::SetOuterGeometry(&window, wanted.size(), wanted.topLeft());
    window.show();
    const bool framed = RunUntil([&] { return !window.windowHandle()->frameMargins().isNull(); }, 20000);
    // The window manager's answer to the size set again; a busy machine may be slow to give it.
    RunUntil([&] { return window_placement::OuterGeometry(&window) == wanted; }, 20000);
    RunFor(200);
    const QRect shown = window_placement::OuterGeometry(&window);
    window.hide();
    const bool letGo = testing_support::WaitUntilLetGo(window);
    const QRect stored = window_placement::OuterGeometry(&window);
    std::printf("PLACEMENT %d %d %d %d %d %d %d %d %d\n", int(framed && letGo), shown.x(), shown.y(), shown.width(),
                shown.height(), stored.x(), stored.y(), stored.width(), stored.height());
    std::fflush(stdout);
}

// A window stored maximised, opened under a real window manager in a process of its own: given the
// outer size and place in CORVEX_PLACEMENT_CHILD, it opens maximised, is un-maximised by the window
// manager, maximised again and hidden. It writes, one per line, the normal geometry it would store
// while maximised, where un-maximising put it, and what it would store when maximised again and
// when hidden.
TEST(WindowPlacementChild, DISABLED_OpensMaximisedAndReportsItsNormalGeometry) {
    const QRect wanted = ChildGeometry();
    ASSERT_FALSE(wanted.isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Placement"));
    window_placement::SetOuterGeometry(&window, wanted.size(), wanted.topLeft());
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    auto maximised = [&](bool on) {
        return RunUntil([&] {
            return window.isMaximized() == on && !window.windowHandle()->frameMargins().isNull() &&
                   (on ? window.width() > wanted.width() : window_placement::OuterGeometry(&window) == wanted);
        }, 20000);
    };
    std::printf("STEP opened %d %s\n", int(maximised(true)), qPrintable(Words(window_placement::NormalOuterGeometry(&window))));
    // The window manager puts it back, as when the user un-maximises it.
    window.setWindowState(Qt::WindowNoState);
    maximised(false);
    RunFor(300);
    std::printf("STEP restored %d %s\n", int(!window.isMaximized()), qPrintable(Words(window_placement::OuterGeometry(&window))));
    window.setWindowState(Qt::WindowMaximized);
    std::printf("STEP remaximised %d %s\n", int(maximised(true)),
                qPrintable(Words(window_placement::NormalOuterGeometry(&window))));
    window.hide();
    const bool letGo = testing_support::WaitUntilLetGo(window);
    std::printf("STEP hidden %d %s\n", int(letGo && window.isMaximized()),
                qPrintable(Words(window_placement::NormalOuterGeometry(&window))));
    std::fflush(stdout);
}

// A window at its minimum size, shown normally under a real window manager in a process of its own,
// is maximised as a title-bar double-click asks the window manager to, then put back. It writes
// whether it stayed maximised a moment later, and where un-maximising put it.
TEST(WindowPlacementChild, DISABLED_AtItsMinimumIsMaximisedAndPutBack) {
    const QRect wanted = ChildGeometry();
    ASSERT_FALSE(wanted.isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Placement"));
    window_placement::SetOuterMinimumSize(&window, wanted.size());
    window_placement::SetOuterGeometry(&window, wanted.size(), wanted.topLeft());
    ShowFramedAt(window, wanted);
    window.setWindowState(Qt::WindowMaximized);
    RunUntil([&] { return window.isMaximized() && window.width() > wanted.width(); }, 20000);
    RunFor(1000);
    std::printf("STEP maximised %d %d\n", int(window.isMaximized()), int(window.width() > wanted.width()));
    window.setWindowState(Qt::WindowNoState);
    RunUntil([&] { return !window.isMaximized() && window_placement::OuterGeometry(&window) == wanted; }, 20000);
    RunFor(1000);
    std::printf("STEP restored %d %s\n", int(!window.isMaximized()), qPrintable(Words(window_placement::OuterGeometry(&window))));
    std::fflush(stdout);
}

// A window shown normally under a real window manager in a process of its own is maximised by the
// window manager while the program is busy, so that the new frame and the new state reach it
// together, as on a loaded machine. It writes the normal geometry it would store while maximised,
// and where un-maximising put it.
TEST(WindowPlacementChild, DISABLED_IsMaximisedWhileBusyAndPutBack) {
    const QRect wanted = ChildGeometry();
    ASSERT_FALSE(wanted.isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Placement"));
    window_placement::SetOuterGeometry(&window, wanted.size(), wanted.topLeft());
    ShowFramedAt(window, wanted);
    // Asked of the window manager alone, as its title bar's button asks it: the widget hears of
    // the new state only from the window manager.
    window.windowHandle()->setWindowStates(Qt::WindowMaximized);
    QThread::msleep(1000);
    RunUntil([&] { return window.isMaximized() && window.width() > wanted.width(); }, 20000);
    RunFor(500);
    std::printf("STEP maximised %d %s\n", int(window.isMaximized()),
                qPrintable(Words(window_placement::NormalOuterGeometry(&window))));
    window.setWindowState(Qt::WindowNoState);
    RunUntil([&] { return !window.isMaximized() && window_placement::OuterGeometry(&window) == wanted; }, 20000);
    RunFor(300);
    std::printf("STEP restored %d %s\n", int(!window.isMaximized()), qPrintable(Words(window_placement::OuterGeometry(&window))));
    std::fflush(stdout);
}

namespace {
// Runs one child of this suite under the window manager.
QString RunChild(WindowManagerDisplay& display, const QString& child, const QString& geometry) {
    return display.RunChild(QStringLiteral("WindowPlacementChild.") + child, geometry);
}

// Every step named was written by the child ("STEP <step> <state followed> x y width height"), its
// window in the state the step asked for and at the geometry given.
void ExpectStepsAt(const QString& out, std::initializer_list<const char*> steps, const QString& geometry) {
    for (const char* step : steps) {
        const QStringList v = testing_support::StepLine(out, QLatin1String(step));
        ASSERT_EQ(v.size(), 7) << step << "\n" << out.toStdString();
        EXPECT_EQ(v[2], QStringLiteral("1")) << step << ": the window's state did not follow";
        EXPECT_EQ(QStringList(v.mid(3, 4)).join(QLatin1Char(' ')).toStdString(), geometry.toStdString()) << step;
    }
}
}  // namespace

// The scanner window grew by its frame at every start, and the mailer moved up by its title bar:
// the stored size included the window manager's frame and came back as the inner size. Five starts
// under a real window manager, each given what the one before stored, keep the same place and size.
TEST(WindowPlacement, AnOuterSizeAndPlaceStoredAndRestoredUnderAWindowManagerStayTheSame) {
    WindowManagerDisplay display;
    if (!display.Start()) {
        if (!display.Missing().isEmpty()) GTEST_SKIP() << "needs " << display.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << display.Failure().toStdString();
    }

    QString geometry = QStringLiteral("200 150 700 500");
    for (int start = 1; start <= 5; ++start) {
        const QString out = RunChild(display, QStringLiteral("DISABLED_ShowsAndReportsItsOuterGeometry"), geometry);
        const qsizetype at = out.indexOf(QStringLiteral("PLACEMENT "));
        ASSERT_GE(at, 0) << out.toStdString();
        const QStringList v = out.mid(at).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        ASSERT_EQ(v.size(), 10);
        ASSERT_EQ(v[1], QStringLiteral("1")) << "the window manager never framed the window, or never let it go";
        const QString shown = QStringList(v.mid(2, 4)).join(QLatin1Char(' '));
        const QString stored = QStringList(v.mid(6, 4)).join(QLatin1Char(' '));
        EXPECT_EQ(shown.toStdString(), geometry.toStdString()) << "start " << start;
        EXPECT_EQ(stored.toStdString(), geometry.toStdString()) << "start " << start;
        geometry = stored;
    }
}

// A window saved maximised came back maximised, but un-maximising it gave a size of the program's
// design rather than the one it had; and a maximised window stored its maximised size. Under a real
// window manager it opens maximised, stores the size and place it had, and un-maximises to them.
TEST(WindowPlacement, AWindowStoredMaximisedUnMaximisesUnderAWindowManagerToTheSizeAndPlaceItHad) {
    WindowManagerDisplay display;
    if (!display.Start()) {
        if (!display.Missing().isEmpty()) GTEST_SKIP() << "needs " << display.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << display.Failure().toStdString();
    }

    const QString geometry = QStringLiteral("230 170 640 480");
    const QString out = RunChild(display, QStringLiteral("DISABLED_OpensMaximisedAndReportsItsNormalGeometry"), geometry);
    ExpectStepsAt(out, {"opened", "restored", "remaximised", "hidden"}, geometry);
}

// A window at its minimum, maximised by the user on its first start, was un-maximised at once at the
// screen's corner: its minimum, counted with the thinner frame of a maximised window, grew past the
// size it still had, and the resize that followed took the maximised state away. It stays
// maximised, and un-maximising puts it back where and as large as it was.
TEST(WindowPlacement, AWindowAtItsMinimumMaximisedByTheUserStaysMaximisedAndGoesBackWhereItWas) {
    WindowManagerDisplay display;
    if (!display.Start()) {
        if (!display.Missing().isEmpty()) GTEST_SKIP() << "needs " << display.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << display.Failure().toStdString();
    }

    const QString geometry = QStringLiteral("300 220 513 489");
    const QString out = RunChild(display, QStringLiteral("DISABLED_AtItsMinimumIsMaximisedAndPutBack"), geometry);
    const qsizetype max = out.indexOf(QStringLiteral("STEP maximised "));
    ASSERT_GE(max, 0) << out.toStdString();
    EXPECT_EQ(out.mid(max).section(QLatin1Char('\n'), 0, 0).toStdString(), "STEP maximised 1 1");
    const qsizetype back = out.indexOf(QStringLiteral("STEP restored "));
    ASSERT_GE(back, 0) << out.toStdString();
    EXPECT_EQ(out.mid(back).section(QLatin1Char('\n'), 0, 0).toStdString(), "STEP restored 1 " + geometry.toStdString());
}

// A mailer maximised with its title bar's button on a busy machine was stored, and came back once
// un-maximised, a border off and 2 by 6 pixels smaller: the maximised frame reached the program a
// moment before the maximised state and was kept as the window's own. It stores the size and place
// it had, and un-maximising puts it back there.
TEST(WindowPlacement, AWindowMaximisedWhileTheProgramIsBusyKeepsItsOwnFrame) {
    WindowManagerDisplay display;
    if (!display.Start()) {
        if (!display.Missing().isEmpty()) GTEST_SKIP() << "needs " << display.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << display.Failure().toStdString();
    }

    const QString geometry = QStringLiteral("240 160 700 520");
    const QString out = RunChild(display, QStringLiteral("DISABLED_IsMaximisedWhileBusyAndPutBack"), geometry);
    ExpectStepsAt(out, {"maximised", "restored"}, geometry);
}
