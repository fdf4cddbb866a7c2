// One copy does the work: a second start hands its command line to the running copy and ends. The
// running copy takes well-formed commands from the same user only, one at a time, and acts on them.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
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
#include "testing/PeerProcess.h"
#include "testing/XDesktop.h"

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

// What the running copy does with a command: "/mailto:" in any case wins and its address is kept
// as typed; a message file is opened by the path as given (quotes removed, never upper-cased);
// anything else is only logged.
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
    EXPECT_TRUE(InOrder(log, {"New message to Bob.Smith@Example.TEST", "New message to x@y.test",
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
    EXPECT_EQ(to, (std::vector<std::string>{"Bob.Smith@Example.TEST", "x@y.test"}));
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

// The real program on a desktop of the test's own: a second start hands "/mailto:..." to the first and
// ends at once; the first opens the new message's window on its next poll, and saves its settings
// when its session ends by signal. The test waits on the window, which is what the user waits on.
TEST(Relay, SecondStartOfTheProgramHandsOverAndEnds) {
    testing_support::XDesktop desktop;
    if (!desktop.Start()) {
        if (!desktop.Missing().isEmpty()) GTEST_SKIP() << "needs " << desktop.Missing().toStdString();
        FAIL() << "the desktop did not come up: " << desktop.Failure().toStdString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
    QTemporaryDir data, runtime;
    QDir().mkpath(data.path() + "/corvex");
    {
        QFile ini(data.path() + "/corvex/Corvex.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n");
    }
    QProcessEnvironment env = desktop.env;
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString program = QString(CORVEX_BIN_DIR) + "/Corvex";

    QProcess first;
    testing_peers::EndWithTestProgram(first);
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
                        120000))
        << logText();
    // The windows of the program shown under a name, by their ids.
    auto windowsNamed = [&](const QString& name) {
        return desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    ASSERT_TRUE(windowsNamed(QStringLiteral("New Message")).isEmpty());

    QProcess second;
    testing_peers::EndWithTestProgram(second);
    second.setProcessEnvironment(env);
    second.start(program, {"/mailto:A@B.test"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QStringList opened;
    EXPECT_TRUE(WaitFor([&] { return !(opened = windowsNamed(QStringLiteral("New Message"))).isEmpty(); }, 120000))
        << logText();
    ASSERT_EQ(opened.size(), 1) << "one new message for one command";
    // The program comes to the front, where the user's next keys go.
    EXPECT_TRUE(WaitFor([&] { return desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"),
                                                                          QStringLiteral("getwindowpid")})
                                         .trimmed() == QString::number(first.processId()); },
                        60000));
    // Its lines are in the log within a second, the program still running.
    EXPECT_TRUE(WaitFor([&] { return logText().find("New message to A@B.test") != std::string::npos; }, 60000))
        << logText();
    EXPECT_TRUE(InOrder(shell_test::LinesOf(logText()), {"Command passed in: /mailto:A@B.test", "New message to A@B.test"}))
        << logText();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Ending the session by signal saves without asking anything, even while the start-up may still
    // be running; what was not read yet is not written over.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    QFile ini(data.path() + "/corvex/Corvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("SERVER0,pop.example.test"));
    EXPECT_NE(logText().find("Saving on session end"), std::string::npos);
}

namespace {

// The real program over a data folder of its own, with or without a settings file.
struct Program {
    QTemporaryDir data, runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString program = QString(CORVEX_BIN_DIR) + "/Corvex";

    explicit Program(bool withSettings) {
        QDir().mkpath(data.path() + "/corvex");
        if (withSettings) {
            QFile ini(data.path() + "/corvex/Corvex.ini");
            if (ini.open(QIODevice::WriteOnly)) ini.write("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n");
        }
        env.insert("XDG_DATA_HOME", data.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void Start(QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(env);
        p.start(program, args);
    }
    std::string Log() const {
        QFile f(data.path() + "/corvex/log.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    bool Started() const {
        return QFile::exists(runtime.path() + "/corvex/relay") && Log().find("Corvex version") != std::string::npos;
    }
    // The first copy, up to where it takes commands from other starts.
    ::testing::AssertionResult StartFirst(QProcess& first) {
        Start(first);
        if (!first.waitForStarted(5000)) return ::testing::AssertionFailure() << "not started";
        if (!WaitFor([&] { return Started(); }, 30000)) return ::testing::AssertionFailure() << Log();
        return ::testing::AssertionSuccess();
    }
    // No second copy ran: the log was begun once, and the first copy runs on until it is ended.
    void EndFirstAfterOneStartUp(QProcess& first) const {
        const std::string log = Log();
        EXPECT_EQ(log.find("Corvex version"), log.rfind("Corvex version")) << log;
        EXPECT_EQ(first.state(), QProcess::Running);
        first.terminate();
        EXPECT_TRUE(first.waitForFinished(10000));
    }
};

}  // namespace

// Two quick starts with command lines: the running copy takes one command at a time and answers
// "BUSY" to the next. That start waits and offers its line again; it never runs as a second copy
// (which removed the live relay and restarted the log).
TEST(Relay, ABusyAnswerIsWaitedOutAndNoSecondCopyRuns) {
    Program p(true);
    QProcess first;
    ASSERT_TRUE(p.StartFirst(first));

    QProcess second, third;
    p.Start(second, {"/mailto:one@b.test"});
    p.Start(third, {"/mailto:two@b.test"});
    ASSERT_TRUE(second.waitForFinished(20000));
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] {
        const std::string log = p.Log();
        return log.find("Command passed in: /mailto:one@b.test") != std::string::npos &&
               log.find("Command passed in: /mailto:two@b.test") != std::string::npos;
    }, 10000)) << p.Log();
    EXPECT_TRUE(QFile::exists(p.runtime.path() + "/corvex/relay"));
    p.EndFirstAfterOneStartUp(first);
}

// The copy that writes the store is found by the data folder, not by the runtime folder a start
// happens to have: a start from cron, su or a service (another runtime folder, or none) on the same
// data folder hands its command line to the running copy and ends, and never runs as a second
// writer of the same store.
TEST(Relay, AStartWithAnotherRuntimeFolderHandsOverToTheCopyOfItsDataFolder) {
    Program p(true);
    QProcess first;
    ASSERT_TRUE(p.StartFirst(first));

    QTemporaryDir otherRuntime, otherTemp;
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "another runtime folder" : "no runtime folder");
        const std::string address = withRuntime ? "/mailto:cron@b.test" : "/mailto:service@b.test";
        QProcessEnvironment env = p.env;
        if (withRuntime) env.insert("XDG_RUNTIME_DIR", otherRuntime.path());
        else env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", otherTemp.path());
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(p.program, {QString::fromStdString(address)});
        ASSERT_TRUE(second.waitForFinished(20000)) << "the second copy runs on\n" << p.Log();
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return p.Log().find("Command passed in: " + address) != std::string::npos; }, 10000))
            << p.Log();
    }
    p.EndFirstAfterOneStartUp(first);
}

// SIGTERM while the first-run wizard waits for the user ends the program as at any other time.
TEST(Relay, TerminationDuringTheFirstRunWizardEndsTheProgram) {
    Program p(false);
    QProcess first;
    ASSERT_TRUE(p.StartFirst(first));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000)) << "still running with the wizard open";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(p.data.path() + "/corvex/Corvex.ini"));
}

// A copy that does not hold the instance lock never removes the relay of the copy that does: the
// lock decides which copy is live, not who opened the socket last.
TEST(Relay, OnlyTheLockHolderReplacesTheRelaySocket) {
    ShellFolder f;
    ASSERT_FALSE(modInstance::HoldsInstanceLock());
    QLocalServer live;
    const QString name = QFile::decodeName(modInstance::RelaySocketName().c_str());
    ASSERT_TRUE(live.listen(name));
    {
        frmRunner second;
        EXPECT_FALSE(second.Listen());
    }
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(2000));
    EXPECT_TRUE(live.waitForNewConnection(2000));
    live.close();

    // The holder of the lock takes over a socket left by a copy that died.
    ASSERT_EQ(modInstance::PassToPreviousInstance("SHOW"), modInstance::Handover::RunHere);
    ASSERT_TRUE(modInstance::HoldsInstanceLock());
    QFile leftOver(name);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    frmRunner runner;
    EXPECT_TRUE(runner.Listen());
}

// A start that finds a live copy (it holds the lock) but cannot hand its line over ends with a
// message instead of running as a second copy on the same store.
TEST(Relay, AStartThatCannotHandOverEndsWithAMessage) {
    ShellFolder f;
    QLockFile other(QFile::decodeName(modInstance::LockFileName().c_str()));
    ASSERT_TRUE(other.tryLock(0));
    modInstance::SetHandoverPatience(300);
    frmMain second;
    EXPECT_TRUE(second.Form_Initialize("/mailto:a@b.test"));
    modInstance::SetHandoverPatience(10000);
    ASSERT_EQ(f.dialogs.prompts().size(), 1u);
    EXPECT_EQ(f.dialogs.prompts()[0], "Corvex is already running, but it did not take this request. Please try again in a moment.");
    EXPECT_FALSE(modInstance::HoldsInstanceLock());
}

// Without XDG_RUNTIME_DIR the relay lives in <temp>/corvex-<uid>, a name anyone may take first. A
// folder another user made there (or a link) is refused, and one copy is still kept: the relay moves
// to the program folder, which only the user owns and where the lock always is.
TEST(Relay, ASquattedTemporaryFolderDoesNotSwitchSingleInstanceOff) {
    ShellFolder f;
    QTemporaryDir temp;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    const std::string squatted = QFile::encodeName(temp.path()).toStdString() + "/corvex-" + std::to_string(::getuid());
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link" : "another user's folder");
        modInstance::ReleaseInstanceLock();
        QDir(QString::fromStdString(squatted)).removeRecursively();
        QFile::remove(QString::fromStdString(squatted));
        if (asLink) {
            ASSERT_EQ(::symlink(temp.path().toLocal8Bit().constData(), squatted.c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(squatted.c_str(), 0777), 0);
            ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(squatted.c_str(), 0777), 0);
        }
        EXPECT_EQ(modInstance::RelayFolder(), f.dir.file("relay"));
        EXPECT_EQ(modInstance::PassToPreviousInstance(""), modInstance::Handover::RunHere);
        EXPECT_TRUE(modInstance::HoldsInstanceLock());
        struct stat st {};
        ASSERT_EQ(::lstat(f.dir.file("relay").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    modInstance::ReleaseInstanceLock();
    if (savedTmp.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", savedTmp);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
