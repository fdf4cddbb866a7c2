#pragma once
// An X server of its own with openbox on it, for tests of window sizes and places under a real
// window manager. The checks run in children of the test program (disabled tests run by name), on
// that display; a child is given its geometry in CORVEX_PLACEMENT_CHILD ("x y width height").
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>

#include "testing/PeerProcess.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"

namespace testing_support {

struct WindowManagerDisplay {
    QProcess server, manager;
    QProcessEnvironment env;

    // False when Xvfb or openbox is missing.
    bool Start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) return false;
        App();
        testing_peers::EndWithTestProgram(server);
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24")});
        EXPECT_TRUE(server.waitForStarted(5000));
        QByteArray number;
        EXPECT_TRUE(RunUntil([&] {
            number += server.readAllStandardOutput();
            return number.contains('\n');
        }, 10000));
        const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        testing_peers::EndWithTestProgram(manager);
        manager.setProcessEnvironment(env);
        manager.start(openbox, {});
        EXPECT_TRUE(manager.waitForStarted(5000));
        RunFor(500);
        return true;
    }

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
        EXPECT_TRUE(process.waitForFinished(60000));
        return QString::fromLocal8Bit(process.readAllStandardOutput()) + QString::fromLocal8Bit(process.readAllStandardError());
    }

    ~WindowManagerDisplay() {
        manager.kill();
        manager.waitForFinished(5000);
        server.kill();
        server.waitForFinished(5000);
    }
};

// What a child was given in CORVEX_PLACEMENT_CHILD; an empty rectangle when it is missing.
inline QRect ChildGeometry() {
    const QStringList given = qEnvironmentVariable("CORVEX_PLACEMENT_CHILD").split(QLatin1Char(' '));
    if (given.size() != 4) return {};
    return QRect(given[0].toInt(), given[1].toInt(), given[2].toInt(), given[3].toInt());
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
