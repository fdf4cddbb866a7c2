// What a stopped copy of the program left among its own files in the program folder (and in the
// data and filter folders): a start clears it before it reads any of them, under the rules the
// store's folders are swept by, and a start that only hands its command line to the running copy
// touches nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>

#include "mail/model/modSubs.h"
#include "mail/shell/modInstance.h"
#include "mail/shell/tests/ShellTestSupport.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;

namespace {

void MakeOld(const std::string& path) {
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 180, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0) << path;
}

// The program's temporary files of files it writes in its own folders, left by a copy stopped
// part-way: cut off, or written in full ("whole") before they took their names.
const char* const kLeftovers[] = {
    ".Corvex.ini.corvex-new-Ab12Cd", ".folderlist.ini.corvex-new-Qw12Er", ".Pop3Unconfirmed0.txt.corvex-new-Zx98Cv",
    ".foldernames.ini.corvex-new-Gh34Jk", ".HASHGOOD.DAT.corvex-new-Lk87Jh", ".Paths.ini.corvex-new-Mn65Bv",
};
// Files of the user's, named alike: none is a temporary file of a file the program writes there.
const char* const kUsers[] = {
    ".notes.txt.corvex-new-Ab12Cd",   // not a file the program writes
    ".Corvex.ini.new-Ab12Cd",         // a form the program never gives its own
    ".Corvex.ini.corvex-new-Ab12",    // too short a mark
    "Corvex.ini.corvex-new-Ab12Cd",   // not hidden
    ".Corvex.ini.bak",
    ".Corvex.ini.corvex-new-Ab12Cd.keep",
};

}  // namespace

// The settings file, the folder list and the unconfirmed-download list left their temporary files in
// the program folder at every stop part-way, and they piled up. A start clears them before it reads
// the settings, one written in full whose file is missing takes its place, and the user's files stay;
// a start again finds nothing more to do. A copy that does not hold the instance lock (another copy
// may be writing) clears only what is over a minute old.
TEST(ProgramFolderSweep, AStartClearsWhatAStoppedCopyLeftAmongItsOwnFilesAndKeepsTheUsers) {
    ShellFolder f;
    f.OneAccount();
    for (const char* name : kLeftovers) f.dir.write(name, std::string("left by a stopped copy: ") + name);
    for (const char* name : kUsers) f.dir.write(name, std::string("the user's own: ") + name);
    // A list written in full that never took its name: it is the only copy.
    const std::string macros = "[sig]\r\nBest wishes\r\n";
    f.dir.write(".macros.txt.corvex-whole-Po09Iu", macros);
    // The data and filter folders the user chose elsewhere.
    f.Settings("Paths.ini", {"DataFolder," + f.dir.file("Data"), "FilterFolder," + f.dir.file("Filters")});
    f.dir.write("Data/.contacts.txt.corvex-new-Rt56Yu", "cut");
    f.dir.write("Filters/.Rules.txt.corvex-new-Rt56Yu", "cut");
    f.dir.write("Filters/.plan.txt.corvex-new-Rt56Yu", "the user's own");

    // Another copy may be writing: only what is over a minute old goes.
    MakeOld(f.dir.file(kLeftovers[0]));
    f.Start();
    ASSERT_TRUE(f.main->StartupComplete());
    EXPECT_FALSE(f.Exists(kLeftovers[0]));
    for (size_t i = 1; i < std::size(kLeftovers); ++i) EXPECT_TRUE(f.Exists(kLeftovers[i])) << kLeftovers[i];
    f.main.reset();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
        f.StartAsTheOnlyCopy();
        ASSERT_TRUE(f.main->StartupComplete());
        for (const char* name : kLeftovers) EXPECT_FALSE(f.Exists(name)) << name;
        for (const char* name : kUsers) EXPECT_EQ(f.File(name), std::string("the user's own: ") + name) << name;
        EXPECT_EQ(f.File("macros.txt"), macros);
        EXPECT_FALSE(f.Exists(".macros.txt.corvex-whole-Po09Iu"));
        EXPECT_FALSE(f.Exists("Data/.contacts.txt.corvex-new-Rt56Yu"));
        EXPECT_FALSE(f.Exists("Filters/.Rules.txt.corvex-new-Rt56Yu"));
        EXPECT_EQ(f.File("Filters/.plan.txt.corvex-new-Rt56Yu"), "the user's own");
        // The settings were read from the file as it stood, not from a temporary file.
        EXPECT_EQ(modSubs::DataFolderPath, f.dir.file("Data"));
        EXPECT_EQ(f.File("Corvex.ini").find("left by a stopped copy"), std::string::npos);
        EXPECT_NE(f.File("Corvex.ini").find("SERVER0,pop.example.test"), std::string::npos);
        if (start == 0)
            EXPECT_NE(f.LogText().find("A file left half-done by a stopped program was kept as " + f.dir.file("macros.txt")),
                      std::string::npos);
        f.main.reset();
        modInstance::ReleaseInstanceLock();
    }
}

// A second start while the first copy runs hands its command line over and ends: it must not take
// the running copy's temporary file for a leftover, however young. The next start of the program,
// once none runs, clears it. Real copies of the program over a program folder of their own.
TEST(ProgramFolderSweep, ASecondStartLeavesTheRunningCopysTemporaryFilesAndTheNextStartClearsThem) {
    QTemporaryDir data, runtime;
    const QString folder = data.path() + "/corvex";
    QDir().mkpath(folder);
    {
        QFile ini(folder + "/Corvex.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = QString(CORVEX_BIN_DIR) + "/Corvex";
    const QString inFlight = folder + "/.Corvex.ini.corvex-new-Wr1tIn";
    // The store's folders are made after the program folder is swept.
    auto started = [&] {
        return QFile::exists(runtime.path() + "/corvex/relay") && QFile::exists(folder + "/Messages/Inbox");
    };

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(RunUntil(started, 60000));
    {
        QFile f(inFlight);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SERVER0,pop.example.test\r\n");   // being written by the running copy
    }

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(inFlight));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(inFlight));   // the copy stopped before it put the file in place

    QDir(folder + "/Messages").removeRecursively();
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(program, {});
    ASSERT_TRUE(next.waitForStarted(5000));
    EXPECT_TRUE(RunUntil(started, 60000));
    EXPECT_FALSE(QFile::exists(inFlight));
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(30000));
    QFile ini(folder + "/Corvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("SERVER0,pop.example.test"));
}
