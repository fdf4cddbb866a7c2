// One copy does the work: a second start hands its command line to the running copy and ends. The
// running copy takes well-formed commands from the same user only, one at a time, and acts on them.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "mail/editor/frmEmail.h"
#include "mail/shell/frmRunner.h"
#include "mail/shell/modInstance.h"
#include "mail/shell/tests/ShellTestSupport.h"

using shell_test::Contains;
using shell_test::InOrder;
using shell_test::ShellFolder;

namespace {

// Sends raw bytes to the relay of this process and gives its answer ("" when it dropped the line).
std::string SendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(modInstance::RelaySocketName().c_str()));
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    bool written = false;
    while (t.elapsed() < 4000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (socket.state() == QLocalSocket::ConnectedState && !written) {
            socket.write(bytes);
            socket.flush();
            written = true;
        }
        reply += socket.readAll();
        if (reply.contains('\n') || (written && socket.state() == QLocalSocket::UnconnectedState)) break;
    }
    reply += socket.readAll();
    return reply.toStdString();
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return done();
}

}  // namespace

TEST(Relay, TakesOneWellFormedCommandAtATimeAndIgnoresTheRest) {
    ShellFolder f;
    frmRunner runner;
    ASSERT_TRUE(runner.Listen());
    runner.TimerRunner->stop();   // the test polls by hand

    EXPECT_EQ(SendRaw("hello\n"), "");                              // not ours
    EXPECT_EQ(SendRaw("CORVEX-RELAY/1 a\0b\n"), "");                // no NUL inside
    EXPECT_EQ(SendRaw(QByteArray("CORVEX-RELAY/1 ") + QByteArray(40000, 'x') + "\n"), "");   // too long
    EXPECT_EQ(runner.MailboxText(), "RUNNER");

    EXPECT_EQ(SendRaw("CORVEX-RELAY/1 /mailto:a@b.test\n"), "OK\n");
    EXPECT_EQ(SendRaw("CORVEX-RELAY/1 SHOW\n"), "BUSY\n") << "a command still waits";
    EXPECT_EQ(runner.MailboxText(), "/mailto:a@b.test");

    std::vector<std::string> mail;
    int windows = 0;
    QObject::connect(&runner, &frmRunner::ShowMail, [&](const std::string& c) { mail.push_back(c); });
    QObject::connect(&runner, &frmRunner::ShowWindow, [&] { ++windows; });
    runner.TimerRunner_Timer();
    EXPECT_EQ(mail, std::vector<std::string>{"/mailto:a@b.test"});
    EXPECT_EQ(runner.MailboxText(), "RUNNER");
    EXPECT_TRUE(runner.TimerRunner->isActive());

    // Blanks only, or SHOW, bring the window up.
    for (const char* c : {"   ", "SHOW", " SHOW "}) {
        ASSERT_EQ(SendRaw(QByteArray("CORVEX-RELAY/1 ") + c + "\n"), "OK\n");
        runner.TimerRunner_Timer();
    }
    EXPECT_EQ(windows, 3);
    EXPECT_TRUE(InOrder(f.Log(), {"Command passed in: /mailto:a@b.test", "Command passed in:    ",
                                  "Command passed in: SHOW"}));

    // The relay lives in a folder only this user may enter.
    QFileInfo folder(QFile::decodeName(modInstance::RelayFolder().c_str()));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFileDevice::Permissions());
}

// What the running copy does with a command: "/mailto:" wins and is lower case; a message file is
// opened by the path as given (quotes removed, never upper-cased); anything else is only logged.
TEST(Relay, CommandsOpenANewMessageOrAStoredFile) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    const std::string file = f.dir.write("Saved/Mixed Case.eml", "From: a@b.test\r\nSubject: hi\r\n\r\nbody\r\n");
    const std::string lowerPath = f.dir.file("saved/mixed case.eml");

    main.Runner_ShowMail("/MAILTO:Bob.Smith@Example.TEST  ");
    main.Runner_ShowMail("\"" + file + "\" /mailto:x@y.test");
    main.Runner_ShowMail("\"" + file + "\"");
    main.Runner_ShowMail(lowerPath);
    main.Runner_ShowMail(f.dir.file("Saved/missing.eml"));
    main.Runner_ShowMail("--something-else");

    const auto log = f.Log();
    EXPECT_TRUE(InOrder(log, {"New message to bob.smith@example.test", "New message to x@y.test",
                              "Opening " + file, "Loading message " + file, "Displaying " + file,
                              "Opening " + lowerPath, "Loading message " + lowerPath,
                              "Opening " + f.dir.file("Saved/missing.eml")}));
    EXPECT_FALSE(Contains(log, "Loading message " + f.dir.file("Saved/missing.eml")));

    // Each command opened a message window of its own: two new messages and the file read twice.
    std::vector<std::string> to, read;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmEmail*>(w); e && e->isVisible()) {
            if (e->WritingMode()) to.push_back(e->findChild<QLineEdit*>("txtTo")->text().toStdString());
            else read.push_back(e->findChild<QLabel*>("lblSubject")->text().toStdString());
            e->setAttribute(Qt::WA_DeleteOnClose, false);
            e->hide();
        }
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"bob.smith@example.test", "x@y.test"}));
    EXPECT_EQ(read, (std::vector<std::string>{"hi", "hi"}));
}

TEST(Relay, ShowWindowBringsBackAWindowHiddenInTheTray) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    main.hide();
    main.Runner_ShowWindow();
    EXPECT_TRUE(main.isVisible());
    main.Runner_ShowWindow();
    EXPECT_TRUE(InOrder(f.Log(), {"Mailer not loaded - showing main form instead", "Main window NOT visible - showing it",
                                  "Mailer not loaded - showing main form instead", "Main window visible - doing nothing"}));
}

// The real program: a second start hands "/mailto:..." to the first and ends at once; the first logs
// the command on its next poll, and saves its settings when its session ends by signal.
TEST(Relay, SecondStartOfTheProgramHandsOverAndEnds) {
    QTemporaryDir data, runtime;
    QDir().mkpath(data.path() + "/corvex");
    {
        QFile ini(data.path() + "/corvex/Corvex.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = QString(CORVEX_BIN_DIR) + "/Corvex";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString log = data.path() + "/corvex/log.txt";
    auto logText = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(runtime.path() + "/corvex/relay") &&
                                     logText().find("Corvex version") != std::string::npos; },
                        30000))
        << logText();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {"/mailto:A@B.test"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return logText().find("Command passed in: /mailto:A@B.test") != std::string::npos; }, 5000))
        << logText();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Ending the session by signal saves without asking anything, even while the start-up may still
    // be running; what was not read yet is not written over.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    QFile ini(data.path() + "/corvex/Corvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("SERVER0,pop.example.test"));
    EXPECT_NE(logText().find("Saving on session end"), std::string::npos);
}
