#pragma once
// A desktop of the test's own (XDesktop), for tests of window sizes and places under a real
// window manager. The checks run in children of the test program (disabled tests run by name), on
// that display; a child is given its geometry in CORVEX_PLACEMENT_CHILD ("x y width height").
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include "testing/PeerProcess.h"
#include "testing/RunUntil.h"
#include "testing/XDesktop.h"

namespace testing_support {

struct WindowManagerDisplay : XDesktop {
    // Runs one disabled test of this program ("Suite.DISABLED_Name") with the geometry given and
    // returns its output.
    QString RunChild(const QString& test, const QString& geometry) {
        QProcess process;
        testing_peers::EndWithTestProgram(process);
        QProcessEnvironment childEnv = env;
        childEnv.insert(QStringLiteral("CORVEX_PLACEMENT_CHILD"), geometry);
        process.setProcessEnvironment(childEnv);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
        // Longer than a child's own waits added up, so a child whose window is never framed still
        // says which step failed rather than being cut off.
        EXPECT_TRUE(process.waitForFinished(180000)) << "the child never ended";
        return QString::fromLocal8Bit(process.readAllStandardOutput()) + QString::fromLocal8Bit(process.readAllStandardError());
    }
};

// Runs one disabled test of this program ("Suite.DISABLED_Name") on a desktop of its own, passing
// where it passed and failing with its output where it failed; skipped where a tool is missing.
inline void RunChildTest(const QString& test) {
    WindowManagerDisplay display;
    if (!display.Start()) {
        if (!display.Missing().isEmpty()) GTEST_SKIP() << "needs " << display.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << display.Failure().toStdString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
    const QString out = display.RunChild(test, QString());
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// What a child was given in CORVEX_PLACEMENT_CHILD; an empty rectangle when it is missing.
inline QRect ChildGeometry() {
    const QStringList given = qEnvironmentVariable("CORVEX_PLACEMENT_CHILD").split(QLatin1Char(' '));
    if (given.size() != 4) return {};
    return QRect(given[0].toInt(), given[1].toInt(), given[2].toInt(), given[3].toInt());
}

// Whether the window manager still holds a child's window: openbox takes a hidden window's WM_STATE
// away after it has moved the window back to the screen and taken its maximised state away.
inline bool HeldByWindowManager(WId window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    if (!xprop.waitForFinished(10000)) return true;
    return xprop.readAllStandardOutput().contains("window state:");
}

// Waits until the window manager has let a child's hidden window go, and the child has heard of
// all it did before that (the window moved back to the screen, its state taken away); false when
// the window manager still holds it after the wait.
inline bool WaitUntilLetGo(QWidget& window) {
    const WId id = window.winId();
    const bool letGo = RunUntil([&] { return !HeldByWindowManager(id); }, 20000);
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    return letGo;
}

// In a child: runs an X tool (xdotool, xprop) on the child's own display and returns what it
// printed; empty when it fails.
inline QString XTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// In a child: waits until a window is framed by the window manager and shown, then has the window
// manager give it the keyboard, as a user's click on it would; false when either never happened.
inline bool FramedAndActive(QWidget& window) {
    if (!RunUntil([&] {
            return window.windowHandle() && window.windowHandle()->isExposed() &&
                   !window.windowHandle()->frameMargins().isNull();
        }, 20000))
        return false;
    XTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())});
    return RunUntil([&] { return window.isActiveWindow(); }, 20000);
}

// In a child: a real mouse click (through the X server) at a point of a widget.
inline void RealClick(const QWidget* widget, QPoint at, int button = 1) {
    const QPoint screen = widget->mapToGlobal(at);
    XTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
                                      QString::number(screen.y()), QStringLiteral("click"), QString::number(button)});
}

// The words a child writes for a rectangle: "x y width height".
inline QString Words(QRect r) { return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The line a child wrote that starts "STEP <step> ", split at its spaces; empty when missing.
inline QStringList StepLine(const QString& out, const QString& step) {
    const qsizetype at = out.indexOf(QStringLiteral("STEP %1 ").arg(step));
    if (at < 0) return {};
    return out.mid(at).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
}

}  // namespace testing_support
