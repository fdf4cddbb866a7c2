// The end of the program while it works: a log-out's SIGTERM during a long archive run, and every
// way out as the log tells it afterwards.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <set>
#include <string>

#include "mail/model/modSubs.h"
#include "mail/settings/frmArchive.h"
#include "mail/shell/EndSignals.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/EndRequest.h"
#include "shared/cSHAREDDelay.h"
#include "testing/RunUntil.h"

using testing_support::RunUntil;

namespace {

std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> out;
    const QString base = QString::fromStdString(folder);
    QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out.insert(QDir(base).relativeFilePath(it.next()).toStdString());
    return out;
}

std::string Body(const std::string& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return all.mid(all.indexOf("\r\n\r\n") + 4).trimmed().toStdString();
}

}  // namespace

// A log-out during "Archive Old Mail" waited for the whole run, and the session's grace ran out. The
// program's own SIGTERM handling stops the run after the message in hand, then saves as at every
// session end; nothing is lost, and the next run archives the rest, each message once.
TEST(SessionEnd, ASigtermDuringAnArchiveRunStopsItAtTheNextMessageAndSaves) {
    shell_test::ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    bool saved = false;
    ASSERT_TRUE(end_signals::EndOnSignals(&main, [&] {
        main.SaveOnSessionEnd();
        saved = true;
    }));

    constexpr int kMessages = 200;
    std::set<std::string> bodies;
    for (int i = 0; i < kMessages; ++i) {
        const std::string body = "message " + std::to_string(i);
        f.dir.write("Messages/Work/m" + std::to_string(i) + ".eml",
                    "From: a@b.c\r\nX-Message-Read: 1\r\nX-Receive-Date: 2004-05-03 10:00:00\r\n\r\n" + body + "\r\n");
        bodies.insert(body);
    }
    const std::string store = modSubs::MessageStorePath;
    ASSERT_EQ(FilesBelow(store + "/Work").size(), size_t(kMessages));

    frmArchive w;
    w.chkZipMail->setChecked(true);   // the zipping is not started once the end is asked for
    // The run lets window messages through after each folder and every 25 messages, at most four
    // times a second: the signal arrives in the first of them, before the run is through.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    while (!SharedDelay().PumpDue()) QThread::msleep(10);
    w.cmdOK->click();
    EXPECT_TRUE(end_request::Pending());
    EXPECT_FALSE(FilesBelow(store + "/Work").empty()) << "the run stopped before it was through";
    EXPECT_TRUE(f.dialogs.prompts().empty()) << "no box waits for an answer at a log-out";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(store + "/Archive/2004M05.zip")));
    ASSERT_TRUE(RunUntil([&] { return saved; }, 30000));
    const std::string log = f.LogText();
    EXPECT_NE(log.find("Archiving stopped as the program ends"), std::string::npos) << log;
    EXPECT_NE(log.find("Saved on session end"), std::string::npos) << log;
    EXPECT_TRUE(f.Exists("Corvex.ini"));

    end_request::Clear();
    f.dialogs.answerMsgBox(platform::vbOK);
    w.chkZipMail->setChecked(false);
    w.cmdOK->click();
    EXPECT_TRUE(FilesBelow(store + "/Work").empty());
    std::multiset<std::string> archived;
    for (const std::string& file : FilesBelow(store + "/Archive")) archived.insert(Body(store + "/Archive/" + file));
    EXPECT_EQ(archived, std::multiset<std::string>(bodies.begin(), bodies.end()));
}

namespace {

// The real program with a data folder of its own holding one account, so it starts without the
// wizard; a crash leaves no core behind.
struct Program {
    QTemporaryDir data, runtime;
    QProcess process;

    Program() {
        QDir().mkpath(data.path() + "/corvex/Messages/Inbox");
        QFile ini(data.path() + "/corvex/Corvex.ini");
        if (ini.open(QIODevice::WriteOnly)) ini.write("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n");
        // A temporary file a stopped copy left, old enough to be cleared: the sweep that clears it
        // starts from the main loop, so its going tells that the start-up is over.
        QFile leftover(Leftover());
        if (leftover.open(QIODevice::WriteOnly)) {
            leftover.write("Subject: cut");
            leftover.flush();
            leftover.setFileTime(QDateTime::currentDateTime().addSecs(-180), QFileDevice::FileModificationTime);
        }
    }
    ~Program() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    QString Leftover() const { return data.path() + "/corvex/Messages/Inbox/.cut.eml.corvex-new-Ab12Cd"; }
    bool Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        process.start(QStringLiteral(CORVEX_BIN_DIR "/Corvex"), {});
        return process.waitForStarted(5000) && RunUntil([&] { return !QFile::exists(Leftover()); }, 60000);
    }
    std::vector<std::string> LogLines() const {
        QFile f(data.path() + "/corvex/log.txt");
        std::vector<std::string> lines;
        if (!f.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed().toStdString());
        return lines;
    }
};

bool Holds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// The log lost its last lines at a log-out and at a crash. The real program, ended each way: a
// log-out's SIGTERM and a Ctrl+C end it with status 0 and the session end's steps to "Finished" in
// the log; a crash ends it by its signal with what was buffered and the signal's line last.
TEST(SessionEnd, TheLogKeepsTheLastLinesOfEveryWayOut) {
    struct Way {
        const char* name;
        int signal;
        bool crash;
        std::vector<std::string> lines;   // in the log, the last of them last
    };
    const Way ways[] = {
        {"SIGTERM", SIGTERM, false, {"Saving on session end", "Saving settings", "Writing folder caches", "Saved on session end", ", Finished"}},
        {"SIGINT", SIGINT, false, {"Saving on session end", "Saved on session end", ", Finished"}},
        {"SIGSEGV", SIGSEGV, true, {", Ended by signal 11"}},
        {"SIGABRT", SIGABRT, true, {", Ended by signal 6"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Program program;
        ASSERT_TRUE(program.Start()) << program.process.readAllStandardError().toStdString();
        const size_t before = program.LogLines().size();
        ::kill(pid_t(program.process.processId()), way.signal);
        ASSERT_TRUE(program.process.waitForFinished(30000)) << "still running 30 s later";
        if (way.crash) {
            EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(program.process.exitCode(), way.signal);
        } else {
            EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.process.exitCode(), 0);
        }
        const std::vector<std::string> lines = program.LogLines();
        ASSERT_GT(lines.size(), before);
        for (const std::string& text : way.lines) EXPECT_TRUE(Holds(lines, text)) << text;
        EXPECT_NE(lines.back().find(way.lines.back()), std::string::npos) << lines.back();
    }
}
