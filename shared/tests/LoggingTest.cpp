#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>

#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "testing/FileFaults.h"
#include "testing/ScriptedDialogs.h"
#include "testing/QtApp.h"
#include "testing/TempFolder.h"
#include "testing/TestChild.h"

using testing_support::TempFolder;

namespace {
// Only the time of day reaches a log line, so the fixed date only has to make a valid QDateTime.
QDateTime At(int h, int m, int s) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s)); }

// Splits on CR LF: "a\r\nb\r\n" gives {"a", "b"}, an empty file gives none, and a last piece
// without CR LF fails the test and is dropped.
std::vector<std::string> Lines(const std::string& file) {
    std::string text = TempFolder::read(file);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find("\r\n", i);
        EXPECT_NE(e, std::string::npos) << "every line ends with CR LF";
        if (e == std::string::npos) break;
        out.push_back(text.substr(i, e - i));
        i = e + 2;
    }
    return out;
}

// Puts the real clock back when the scope ends, also after a failed ASSERT returns early, so a
// fixed time never reaches a later test.
struct ClockGuard {
    ~ClockGuard() { platform::SetFixedNow(std::nullopt); }
};
}  // namespace

TEST(Log, FreshLogStartsWithTheSixHeaderLinesThenTheMessage) {
    TempFolder dir(true);
    ClockGuard clock;
    platform::SetFixedNow(At(9, 5, 7));
    cSharedLogging log;
    // With the second argument true the old contents are gone: the file holds only the header and
    // the message, seven lines in all.
    dir.write("log.txt", "old contents\r\n");
    ASSERT_TRUE(log.LogEvent("Program started", true).ok());
    auto lines = Lines(dir.file("log.txt"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "1 09:05:07, Log file created ");
    // The system's name depends on the machine, so only the prefix is checked.
    EXPECT_EQ(lines[1].rfind("1 09:05:07, Operating System: ", 0), 0u);
    EXPECT_EQ(lines[2], "1 09:05:07, App: " + platform::ExecutableName());
    EXPECT_EQ(lines[3], "1 09:05:07, Version: 0.1.0");
    EXPECT_EQ(lines[4], "1 09:05:07, Curdir: " + QDir::currentPath().toStdString());
    EXPECT_EQ(lines[5], "1 09:05:07, App path: " + dir.path());
    EXPECT_EQ(lines[6], "1 09:05:07, Program started");
    EXPECT_EQ(log.CurrentLogFilename(), dir.path() + "/log.txt");
}

TEST(Log, EventsAppendWithoutHeaderAndTheLineCarriesTheFileNumberInUse) {
    TempFolder dir(true);
    ClockGuard clock;
    platform::SetFixedNow(At(23, 59, 1));
    cSharedLogging log;
    ASSERT_TRUE(log.LogEvent("first").ok());
    // A file the caller holds open takes number 1, so the log line is written under number 2.
    int held = SharedFiles().OpenFile(dir.file("log.txt"));
    ASSERT_EQ(held, 1);
    ASSERT_TRUE(log.LogEvent("second").ok());
    SharedFiles().CloseFile(held);
    // The first line carries 1 because no other file was open while it was written.
    EXPECT_EQ(Lines(dir.file("log.txt")), (std::vector<std::string>{"1 23:59:01, first", "2 23:59:01, second"}));
}

TEST(Log, ActionsAreBufferedAndTheTwentyFirstWritesAllInOrderWithTheirOwnTimes) {
    TempFolder dir(true);
    ClockGuard clock;
    cSharedLogging log;
    // Each of the twenty actions keeps the second it was made at, not the second of the flush.
    for (int i = 1; i <= 20; ++i) {
        platform::SetFixedNow(At(10, 0, i));
        log.AddAction("step " + std::to_string(i));
    }
    // Twenty lines still fit in the buffer, so nothing has reached the file yet.
    EXPECT_FALSE(TempFolder::read(dir.file("log.txt")).size());
    EXPECT_EQ(log.CurrentAction(), "step 20");
    platform::SetFixedNow(At(11, 0, 0));
    // The twenty-first line sends all twenty-one out in order, and the flush leaves CurrentAction
    // empty.
    log.AddAction("step 21");
    auto lines = Lines(dir.file("log.txt"));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "1 10:00:01, step 1");
    EXPECT_EQ(lines[19], "1 10:00:20, step 20");
    EXPECT_EQ(lines[20], "1 11:00:00, step 21");
    EXPECT_EQ(log.CurrentAction(), "");
}

// Without a fixed clock a line carries the wall-clock time of the local zone, also in a zone whose
// offset is not whole hours, and a change of zone shows in the next second's lines.
TEST(Log, LinesCarryTheLocalWallClockTime) {
    TempFolder dir(true);
    // Saved so Restore can put TZ back, or unset it when it was empty, and reload it with tzset.
    const QByteArray oldZone = qgetenv("TZ");
    struct Restore {
        QByteArray zone;
        ~Restore() {
            if (zone.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", zone);
            ::tzset();
        }
    } restore{oldZone};
    // POSIX TZ names the offset west of UTC, so "XYZ-05:45" is five hours forty-five ahead of UTC
    // and "ABC+03:30" three and a half behind.
    for (const char* zone : {"XYZ-05:45", "ABC+03:30"}) {
        qputenv("TZ", zone);
        ::tzset();
        platform::SleepMs(1100);   // the zone is looked at again once a second has passed
        cSharedLogging log;
        // A second may tick over while the line is written, so the stamp may match the time before
        // or after.
        const QDateTime before = QDateTime::currentDateTime();
        log.AddAction(std::string("in ") + zone);
        log.WriteActionsToLog();
        const QDateTime after = QDateTime::currentDateTime();
        const std::string last = Lines(dir.file("log.txt")).back();
        // Skips the file number and its blank: "1 10:00:01, in X" gives "10:00:01", which holds
        // while the number has one digit.
        const std::string stamp = last.substr(2, 8);
        EXPECT_TRUE(stamp == before.toString("HH:mm:ss").toStdString() ||
                    stamp == after.toString("HH:mm:ss").toStdString())
            << zone << ": " << last << " between " << before.toString("HH:mm:ss").toStdString() << " and "
            << after.toString("HH:mm:ss").toStdString();
    }
}

TEST(Log, LineTextShowsTheTimeAsHoursMinutesAndSecondsOfTwoDigits) {
    const QDate day(2026, 12, 15);
    struct Case {
        QTime time;
        const char* line;
    } cases[] = {
        {QTime(0, 0, 0), "3 00:00:00, text"},
        {QTime(10, 10, 10), "3 10:10:10, text"},
        {QTime(9, 5, 7), "3 09:05:07, text"},
        {QTime(23, 59, 59), "3 23:59:59, text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cSharedLogging::LogLineText(3, "text", QDateTime(day, c.time)), c.line);
    // An invalid QDateTime leaves the time out, so only the blank before the comma stays.
    EXPECT_EQ(cSharedLogging::LogLineText(1, "text", QDateTime()), "1 , text");
}

// The stamp's clock never lags the precise clock: across a change of second the line's second is
// never the one before a time read just ahead of it.
TEST(Log, StampNeverShowsASecondThatHasPassed) {
    // Runs for 1.1 seconds, so at least one change of second falls inside the loop.
    const auto end = QDateTime::currentDateTime().addMSecs(1100);
    int checks = 0;
    for (QDateTime before = QDateTime::currentDateTime(); before < end; before = QDateTime::currentDateTime()) {
        const QDateTime stamp = platform::NowToTheSecond();
        // Compared in whole seconds: a stamp cut down to 10:00:04 while the clock already read
        // 10:00:05.2 would fail here.
        ASSERT_GE(stamp.toSecsSinceEpoch(), before.toSecsSinceEpoch()) << "after " << checks << " checks";
        ++checks;
    }
}

TEST(Log, ActionTextJoinsProcedureAndModuleOnlyWhenGiven) {
    TempFolder dir(true);
    cSharedLogging log;
    struct Case {
        const char *text, *sub, *module, *expected;
    } cases[] = {
        {"Subscript out of range (9)", "DeleteSetting", "cSHAREDSettings",
         "Subscript out of range (9) in DeleteSetting of module cSHAREDSettings"},
        {"plain", "", "", "plain"},
        {"only module", "", "modX", "only module of module modX"},
        {"only sub", "Sub", "", "only sub in Sub"},
    };
    // Each call replaces CurrentAction; " in <sub>" and " of module <module>" are added only when
    // those texts are not empty.
    for (auto& c : cases) {
        log.AddAction(c.text, c.sub, c.module);
        EXPECT_EQ(log.CurrentAction(), c.expected);
    }
    log.AddDebug("x", "S", "M");
    EXPECT_EQ(log.CurrentAction(), "DBG: x in S of module M");
}

TEST(Log, ErrorLineIsWrittenFirstThenTheBufferedActions) {
    TempFolder dir(true);
    ClockGuard clock;
    cSharedLogging log;
    platform::SetFixedNow(At(8, 0, 0));
    log.AddAction("a");
    log.AddAction("b");
    log.AddAction("c");
    platform::SetFixedNow(At(8, 0, 5));
    // The error is stamped 08:00:05 and written before the actions stamped 08:00:00, so the file
    // is in the order of writing, not of time.
    ASSERT_TRUE(log.LogError(MakeError(errs::FileNotFound), "Startup", "frmMain").ok());
    EXPECT_EQ(Lines(dir.file("log.txt")),
              (std::vector<std::string>{"1 08:00:05, Error 53 (File not found) in Startup of frmMain",
                                        "1 08:00:00, a", "1 08:00:00, b", "1 08:00:00, c"}));
}

TEST(Log, NoLoggingWritesAndBuffersNothingButKeepsWhatWasBuffered) {
    TempFolder dir(true);
    cSharedLogging log;
    log.AddAction("kept");
    // From here on AddAction and LogEvent drop their text and a flush writes nothing, yet "kept"
    // stays in the buffer.
    log.setNOLOGGING(true);
    log.AddAction("dropped");
    log.LogEvent("dropped too");
    log.WriteActionsToLog();
    EXPECT_EQ(log.BufferedCount(), 1);
    EXPECT_FALSE(SharedFiles().FileExists(dir.file("log.txt")));
    // Once logging is back on, the same flush writes the line kept from before.
    log.setNOLOGGING(false);
    log.WriteActionsToLog();
    auto lines = Lines(dir.file("log.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", kept"), std::string::npos);
}

TEST(Log, OverrideIntoAMissingFolderLogsBesideTheProgram) {
    TempFolder dir(true);
    cSharedLogging log;
    // The folder does not exist, so only the file name is kept and it goes in the folder the log
    // uses by default.
    log.OverrideLogFilename(dir.file("no/such/Log_Zorbel.txt"));
    EXPECT_EQ(log.CurrentLogFilename(), dir.path() + "/Log_Zorbel.txt");
    // Writing a file into data/ makes that folder, so the next override is taken as given.
    dir.write("data/x", "");
    log.OverrideLogFilename(dir.file("data/Log_Zorbel.txt"));
    EXPECT_EQ(log.CurrentLogFilename(), dir.file("data/Log_Zorbel.txt"));
    // A name with no folder is also put in the default folder, not the current directory.
    log.OverrideLogFilename("bare.txt");
    EXPECT_EQ(log.CurrentLogFilename(), dir.path() + "/bare.txt");
}

TEST(Log, AFlushThatCannotWriteKeepsEveryLineForTheNextFlush) {
    TempFolder dir(true);
    cSharedLogging log;
    log.AddAction("one");
    log.AddAction("two");
    {
        testing_support::FileFaults faults;
        // The open fails only while faults is in scope; the count is at least two because the
        // failed flush may add lines of its own.
        faults.fail(platform::FileOp::Open, "log.txt", EACCES);
        log.WriteActionsToLog();
        EXPECT_GE(log.BufferedCount(), 2);
    }
    // With the fault gone, the next flush writes every kept line in its first order.
    log.WriteActionsToLog();
    EXPECT_EQ(log.BufferedCount(), 0);
    auto lines = Lines(dir.file("log.txt"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(", one"), std::string::npos);
    EXPECT_NE(lines[1].find(", two"), std::string::npos);
}

TEST(Log, ErrorTrapBuffersTheConventionalLineInTheSharedLog) {
    TempFolder dir(true);
    ErrorTrap trap("DeleteSetting", "cSHAREDSettings");
    trap(errs::SubscriptRange);
    EXPECT_EQ(SharedLog().CurrentAction(), "Subscript out of range (9) in DeleteSetting of module cSHAREDSettings");
    // SharedLog outlives the test, so its buffer is flushed here rather than left for a later
    // test.
    SharedLog().WriteActionsToLog();
}

TEST(Log, ErrorBoxTextAndRecord) {
    // Records each dialog asked for instead of showing it.
    testing_support::ScriptedDialogs dialogs;
    cSHAREDShowError box;
    box.ShowErrObj(MakeError(errs::PermissionDenied), "Startup", "frmScanner");
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, kErrorReportDialog);
    // The box shows "Error N - text", unlike the log line's "Error N (text)".
    EXPECT_EQ(dialogs.asked()[0].prompt, "Error 70 - Permission denied in Startup of frmScanner");
}

TEST(Log, AReadOnlyLogThatCannotBeMadeWritableIsReportedWithoutLosingLines) {
    TempFolder dir(true);
    cSharedLogging& log = SharedLog();  // the toolkit reports through the shared log
    // Flushes whatever earlier tests left in the shared log, so only this test's lines are
    // counted.
    log.WriteActionsToLog();
    log.OverrideLogFilename(dir.file("log.txt"));
    std::string path = dir.write("log.txt", "");
    ::chmod(path.c_str(), 0444);
    testing_support::FileFaults faults;
    faults.fail(platform::FileOp::Chmod, "log.txt", EPERM);
    EXPECT_FALSE(log.LogEvent("event").ok());
    log.AddAction("action");
    log.WriteActionsToLog();
    // Neither the event nor the action reaches the file; both stay buffered.
    EXPECT_EQ(TempFolder::read(path), "");
    EXPECT_GE(log.BufferedCount(), 2);
    // Now chmod works, so the flush writes the report of the read-only file and the buffered
    // lines.
    faults.clear();
    log.WriteActionsToLog();
    EXPECT_EQ(log.BufferedCount(), 0);
    std::string text = TempFolder::read(path);
    EXPECT_NE(text.find(path + " is read only, can't change it to read write, can't update it"), std::string::npos);
    EXPECT_NE(text.find(", action"), std::string::npos);
}

// A crash lost every buffered line: the log ended steps before where the program went down. The
// handler of a fatal signal writes them and a line naming the signal, and the program still ends
// by that signal. The crash happens in a child (this test program again, told so by its environment).
TEST(Log, AFatalSignalWritesTheBufferedLinesAndTheProgramStillEndsByIt) {
    const char* const kChild = "CORVEX_LOG_CRASH";
    // Child side: the value reads "<segv or abort>:<log path>".
    if (const char* which = std::getenv(kChild)) {
        // A zero core limit keeps the deliberate crash from leaving a core dump.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const std::string how = which;
        SharedLog().OverrideLogFilename(how.substr(how.find(':') + 1));
        (void)SharedLog().LogEvent("Started", true);
        // Installed after the log is open and before the actions, so the handler has both lines to
        // write out.
        cSharedLogging::WriteOutOnFatalSignals();
        SharedLog().AddAction("Saving settings");
        SharedLog().AddAction("Saving contacts", "ExitProg", "frmMain");
        // "segv" writes through a null pointer to raise SIGSEGV; otherwise abort raises SIGABRT.
        if (how.rfind("segv:", 0) == 0) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        std::abort();
    }
    testing_support::App();
    struct Case {
        const char* how;
        int signal;
    };
    for (const Case& c : {Case{"segv", SIGSEGV}, Case{"abort", SIGABRT}}) {
        SCOPED_TRACE(c.how);
        TempFolder dir(true);
        const std::string log = dir.file("log.txt");
        QProcess child;
        testing_support::StartTestAsChild(child, kChild, std::string(c.how) + ":" + log, dir.file("tmp"));
        ASSERT_TRUE(child.waitForFinished(60000));
        // The child must end by the signal itself, not by a normal exit from the handler.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), c.signal);
        const std::vector<std::string> lines = Lines(log);
        ASSERT_GE(lines.size(), 3u);
        // The last three lines are the two buffered actions and the handler's own line, in that
        // order.
        const std::vector<std::string> last(lines.end() - 3, lines.end());
        EXPECT_NE(last[0].find(", Saving settings"), std::string::npos) << last[0];
        EXPECT_NE(last[1].find(", Saving contacts in ExitProg of module frmMain"), std::string::npos) << last[1];
        EXPECT_NE(last[2].find(", Ended by signal " + std::to_string(c.signal)), std::string::npos) << last[2];
        // The lines read as the log's own: "<file number> HH:mm:ss, <text>".
        for (const std::string& line : last)
            EXPECT_TRUE(QRegularExpression("^\\d+ \\d\\d:\\d\\d:\\d\\d, ").match(QString::fromStdString(line)).hasMatch()) << line;
    }
}

// From the start of a shut-down on, each step's line is in the log file as soon as it is made.
TEST(Log, WriteAtOnceWritesEachActionLineAsItComes) {
    TempFolder dir(true);
    cSharedLogging log;
    log.OverrideLogFilename(dir.file("log.txt"));
    log.AddAction("before");
    // Before write-at-once is on, the action only sits in the buffer.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("log.txt"))));
    log.setWriteAtOnce(true);
    // Turning write-at-once on writes out the line already buffered.
    ASSERT_EQ(Lines(dir.file("log.txt")).size(), 1u);
    log.AddAction("Saving settings");
    // With write-at-once on, nothing stays in the buffer.
    EXPECT_EQ(log.BufferedCount(), 0);
    const std::vector<std::string> lines = Lines(dir.file("log.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(", Saving settings"), std::string::npos);
}

// A program that goes quiet, or is killed, has its last steps in the file all the same: a buffered
// line goes out about a second after it was made, with no flush, shut-down or twentieth line.
TEST(Log, ABufferedActionLineReachesTheFileWithinASecondWhileTheProgramRuns) {
    // The flush after a second runs from the event loop, which processEvents drives below.
    testing_support::App();
    TempFolder dir(true);
    const std::string file = dir.file("log.txt");
    cSharedLogging log;
    log.OverrideLogFilename(file);
    log.AddAction("Command passed in: SHOW");
    log.AddAction("Main window NOT visible - showing it");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file))) << "written at once, not buffered";
    QElapsedTimer waited;
    waited.start();
    // Waits in slices of 50 ms until the buffer is empty, giving up after 30 seconds.
    while (log.BufferedCount() != 0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(", Command passed in: SHOW"), std::string::npos);
    EXPECT_NE(lines[1].find(", Main window NOT visible - showing it"), std::string::npos);

    // Again after a quiet spell, and a log that ends before its timer leaves nothing behind to call it.
    log.AddAction("Checking mail");
    waited.restart();
    while (log.BufferedCount() != 0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(Lines(file).size(), 3u);
    {
        // Its buffered line is written when it is destroyed, as the next check shows, before its
        // timer would fire.
        cSharedLogging shortLived;
        shortLived.OverrideLogFilename(dir.file("other.txt"));
        shortLived.AddAction("gone before its second");
    }
    EXPECT_EQ(Lines(dir.file("other.txt")).size(), 1u);
    // Spins the event loop past the timer's second, so a timer left behind by shortLived would
    // fire now, inside this test.
    waited.restart();
    while (waited.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}
