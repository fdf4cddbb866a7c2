#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <map>
#include <set>
#include <string>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmArchive.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shared/EndRequest.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "mail/settings/tests/StoreToolFixture.h"
#include "testing/TempFolder.h"
#include "testing/TestChild.h"

using testing_support::TempFolder;
using namespace store_tool_testing;

namespace {

std::string Message(const std::string& from, const std::string& received, bool read) {
    return "From: " + from + "\r\nSubject: s\r\n" + (read ? "X-Message-Read: 1\r\n" : "") +
           "X-Receive-Date: " + received + "\r\n\r\nbody\r\n";
}

// Every file below a folder, as paths relative to it.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> out;
    const QString base = QString::fromStdString(folder);
    QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out.insert(QDir(base).relativeFilePath(it.next()).toStdString());
    return out;
}

std::set<std::string> ZipEntries(const std::string& zip) {
    QProcess p;
    p.start("unzip", {"-Z1", QString::fromStdString(zip)});
    p.waitForFinished();
    std::set<std::string> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) out.insert(QFileInfo(QString::fromUtf8(line.trimmed())).fileName().toStdString());
    return out;
}

bool UnzipListsOk(const std::string& zip) {
    QProcess p;
    p.start("unzip", {"-l", QString::fromStdString(zip)});
    p.waitForFinished();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

using ArchiveFixture = StoreFixture;

TEST(ArchiveRules, CutoffDayFoldersAndNames) {
    EXPECT_EQ(mail_archive::CutoffDay(2024, 4, 31), QDate(2024, 4, 30));
    EXPECT_EQ(mail_archive::CutoffDay(2023, 2, 30), QDate(2023, 2, 28));
    EXPECT_EQ(mail_archive::CutoffDay(2024, 2, 30), QDate(2024, 2, 29));
    EXPECT_EQ(mail_archive::CutoffDay(2024, 5, 20), QDate(2024, 5, 20));

    const std::pair<const char*, bool> folders[] = {
        {"Inbox/", false},         {"SpamBayes/", true},   {"SpamBayes/BayesOld/", true}, {"Archive/", true},
        {"Archive/Y2004/", true},  {"Outbox/", true},      {"Deleted/", true},            {"Outbox/Sub/", false},
        {"Deleted/Kept/", false},  {"OldArchive/", true},  {"Work/Mybayes/", true},       {"Sent Items/", false},
    };
    for (const auto& [folder, skip] : folders) EXPECT_EQ(mail_archive::SkipFolder(folder), skip) << folder;

    const std::vector<std::string> owners{"me@corvex.test"};
    EXPECT_TRUE(mail_archive::IsSentMail("Sent Items/", "x@y.z", owners));
    EXPECT_TRUE(mail_archive::IsSentMail("sent items/Old/", "x@y.z", owners));
    EXPECT_TRUE(mail_archive::IsSentMail("Inbox/", "Me <ME@Corvex.test>", owners));
    EXPECT_FALSE(mail_archive::IsSentMail("Inbox/", "someone@else.test", owners));
    EXPECT_FALSE(mail_archive::IsSentMail("Inbox/", "someone@else.test", {}));

    EXPECT_EQ(mail_archive::MonthFolderName(QDate(2004, 5, 3), false), "2004M05");
    EXPECT_EQ(mail_archive::MonthFolderName(QDate(2004, 11, 3), true), "2004M11 Sent Items");
    EXPECT_EQ(mail_archive::ShortenedBase("Re Re Re Re Hello World.eml"), "  hello world");   // every "re re" goes, again and again
    EXPECT_EQ(mail_archive::ShortenedBase(std::string(70, 'A') + ".eml"), std::string(35, 'a'));
}

TEST_F(ArchiveFixture, ArchivesReadMailUpToTheEndOfTheCutoffDay) {
    main.StoreSetting("REPLYADDRESS1", Variant(std::string("me@corvex.test")));
    const std::string old = "2004-05-03 10:00:00";
    WriteFile(At("Inbox/in1.eml"), Message("a@b.c", old, true));
    WriteFile(At("Inbox/edge.eml"), Message("a@b.c", "2004-05-20 23:59:59", true));
    WriteFile(At("Inbox/next.eml"), Message("a@b.c", "2004-05-21 00:00:00", true));
    WriteFile(At("Inbox/UNREAD.EML"), Message("a@b.c", "2001-01-01 00:00:00", false));
    WriteFile(At("Inbox/empty.eml"), "");
    QFile empty(QString::fromStdString(At("Inbox/empty.eml")));
    ASSERT_TRUE(empty.open(QIODevice::ReadWrite));
    ASSERT_TRUE(empty.setFileTime(QDateTime(QDate(2004, 5, 1), QTime(8, 0)), QFileDevice::FileModificationTime));
    empty.close();
    WriteFile(At("Sent Items/Sub/s1.eml"), Message("a@b.c", old, true));
    WriteFile(At("Work/own.eml"), Message("Me <ME@corvex.test>", "2004-04-02 09:00:00", true));
    for (const char* kept : {"SpamBayes/x.eml", "SpamBayes/BayesOld/x.eml", "Archive/Old/x.eml", "Outbox/x.eml",
                             "Deleted/x.eml"})
        WriteFile(At(kept), Message("a@b.c", old, true));
    WriteFile(At("Outbox/Sub/o1.eml"), Message("a@b.c", old, true));
    const std::string name66 = std::string(62, 'n') + ".eml";
    const std::string name65 = std::string(61, 'm') + ".eml";
    WriteFile(At("Inbox/" + name66), Message("a@b.c", "2004-06-01 00:00:00", true));
    WriteFile(At("Inbox/" + name65), Message("a@b.c", "2004-06-01 00:00:00", true));

    const auto out = mail_archive::ArchiveMail(root, QDate(2004, 5, 20));
    EXPECT_EQ(out.Moved, 6);
    EXPECT_EQ(out.Failed, 0);

    // What stayed, and where the rest went (names made new, lower case).
    const std::set<std::string> inbox = Tree(At("Inbox"));
    EXPECT_TRUE(inbox.count("next.eml") && inbox.count("UNREAD.EML") && inbox.count(name65) && inbox.count(name66));
    EXPECT_FALSE(inbox.count("in1.eml") || inbox.count("edge.eml") || inbox.count("empty.eml"));
    EXPECT_EQ(inbox.size(), 4u);
    for (const char* kept : {"SpamBayes/x.eml", "SpamBayes/BayesOld/x.eml", "Archive/Old/x.eml", "Outbox/x.eml",
                             "Deleted/x.eml"})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(At(kept)))) << kept;

    std::map<std::string, int> perFolder;
    for (const std::string& f : Tree(At("Archive/Y2004"))) {
        const std::string folder = QFileInfo(QString::fromStdString(f)).path().toStdString();
        const std::string file = QFileInfo(QString::fromStdString(f)).fileName().toStdString();
        EXPECT_EQ(file, QString::fromStdString(file).toLower().toStdString());
        ++perFolder[folder];
    }
    EXPECT_EQ(perFolder, (std::map<std::string, int>{{"2004M05", 3}, {"2004M05 Sent Items", 1}, {"2004M04 Sent Items", 1}}));
}

// The archive renamed every message with a name over 65 characters that it looked at, moved or not:
// an unread one became a cut name in capitals beside its folder's other mail. A message the archive
// leaves keeps its name; one it archives goes under the cut name.
TEST_F(ArchiveFixture, AMessageTheArchiveLeavesKeepsItsLongName) {
    const std::string old = "2004-05-03 10:00:00";
    const std::string longName = "Re Re Re Re Minutes of the meeting about the new warehouse in the north.eml";
    ASSERT_GT(longName.size(), 65u);
    struct Case {
        const char* folder;
        std::string message;
    };
    const Case left[] = {
        {"Inbox/", Message("a@b.c", old, false)},                    // unread
        {"Work/", Message("a@b.c", "2004-06-01 00:00:00", true)},    // after the cutoff
        {"Lists/", "From: a@b.c\r\nX-Message-Read: 1\r\nX-Receive-Date: never\r\n\r\nbody\r\n"},   // no date
        {"SpamBayes/", Message("a@b.c", old, true)},                 // a folder the archive skips
    };
    for (const Case& c : left) WriteFile(At(c.folder + longName), c.message);
    WriteFile(At("Old/" + longName), Message("a@b.c", old, true));

    const auto out = mail_archive::ArchiveMail(root, QDate(2004, 5, 20));
    EXPECT_EQ(out.Moved, 1);
    for (const Case& c : left) EXPECT_EQ(Tree(At(c.folder)), (std::set<std::string>{longName})) << c.folder;
    EXPECT_TRUE(Tree(At("Old")).empty());
    const std::set<std::string> archived = Tree(At("Archive/Y2004/2004M05"));
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived.begin()->rfind("minutes of the meeting about the", 0), 0u) << *archived.begin();
    EXPECT_LE(archived.begin()->size(), 65u) << *archived.begin();
}

// An end of the program asked for during a run (a log-out) waited for the whole run. The run stops
// after the message in hand; every message is whole in one place, and the next run moves the rest,
// each once.
TEST_F(ArchiveFixture, AnEndAskedForMidRunStopsAfterTheMessageInHandAndTheNextRunMovesTheRest) {
    constexpr int kMessages = 120;
    std::set<std::string> bodies;
    for (int i = 0; i < kMessages; ++i) {
        const std::string body = "message " + std::to_string(i);
        WriteFile(At("Inbox/m" + std::to_string(i) + ".eml"),
                  "From: a@b.c\r\nX-Message-Read: 1\r\nX-Receive-Date: 2004-05-03 10:00:00\r\n\r\n" + body + "\r\n");
        bodies.insert(body);
    }
    mail_archive::Progress progress;
    progress.Line = [](const std::string& line) {
        if (line == "File 25/" + std::to_string(kMessages)) end_request::Set();
    };
    const auto first = mail_archive::ArchiveMail(root, QDate(2004, 5, 20), progress);
    end_request::Clear();
    EXPECT_TRUE(first.Stopped);
    EXPECT_EQ(first.Moved, 25);
    EXPECT_EQ(Tree(At("Inbox")).size(), size_t(kMessages - 25));

    const auto second = mail_archive::ArchiveMail(root, QDate(2004, 5, 20));
    EXPECT_FALSE(second.Stopped);
    EXPECT_EQ(second.Moved, kMessages - 25);
    EXPECT_TRUE(Tree(At("Inbox")).empty());
    std::multiset<std::string> archived;
    for (const std::string& f : Tree(At("Archive"))) {
        std::string text = TempFolder::read(At("Archive/" + f));
        archived.insert(text.substr(text.find("\r\n\r\n") + 4, text.size() - text.find("\r\n\r\n") - 6));
    }
    EXPECT_EQ(archived, std::multiset<std::string>(bodies.begin(), bodies.end()));
}

TEST_F(ArchiveFixture, ZipsMonthsUpToTheLimitAndUpdatesExistingZips) {
    const std::string archive = At("Archive");
    for (const char* m : {"Y2002/2002M11/a.eml", "Y2003/2003M04 Sent Items/b.eml", "Y2003/2003M05/c.eml",
                          "Y2003/2003M05 Sent Items/d.eml", "Y2003/2003M06/e.eml", "Y2004/2004M01/f.eml"})
        WriteFile(archive + "/" + m, Message("a@b.c", "2003-01-01 00:00:00", true));

    auto out = mail_archive::ZipArchives(archive, 2003, 5);
    EXPECT_TRUE(out.Failed.empty());
    EXPECT_EQ(out.Zipped, 4);
    for (const char* z : {"2002M11.zip", "2003M04 Sent Items.zip", "2003M05.zip", "2003M05 Sent Items.zip"})
        EXPECT_TRUE(UnzipListsOk(archive + "/" + z)) << z;
    for (const char* z : {"2003M06.zip", "2004M01.zip"})
        EXPECT_FALSE(QFile::exists(QString::fromStdString(archive + "/" + z))) << z;
    EXPECT_EQ(ZipEntries(archive + "/2003M05.zip"), (std::set<std::string>{"c.eml"}));

    // Zipping again adds the month's new message to the existing archive; nothing is deleted.
    WriteFile(archive + "/Y2003/2003M05/g.eml", Message("a@b.c", "2003-05-01 00:00:00", true));
    out = mail_archive::ZipArchives(archive, 2003, 5);
    EXPECT_TRUE(out.Failed.empty());
    EXPECT_EQ(ZipEntries(archive + "/2003M05.zip"), (std::set<std::string>{"c.eml", "g.eml"}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(archive + "/Y2003/2003M05/c.eml")));

    // Nothing new: the archive stays as it was. No run leaves a file of its own beside the archives.
    out = mail_archive::ZipArchives(archive, 2003, 5);
    EXPECT_TRUE(out.Failed.empty());
    EXPECT_EQ(ZipEntries(archive + "/2003M05.zip"), (std::set<std::string>{"c.eml", "g.eml"}));
    EXPECT_EQ(QDir(QString::fromStdString(archive)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"2002M11.zip", "2003M04 Sent Items.zip", "2003M05 Sent Items.zip", "2003M05.zip"}));
}

// The sent mail of the last month chosen was never zipped: its folder's name, compared with the
// limit "2003M05", sorts after it. The archive window archives and zips in one run: each month up to
// the one chosen goes into its zip files, its mail and its sent mail alike, in whatever case its
// folder's name stands; later months and folders that are no month stay out.
TEST_F(ArchiveFixture, TheWindowZipsTheMailAndTheSentMailOfEveryChosenMonth) {
    platform::SetFixedNow(QDateTime(QDate(2004, 1, 10), QTime(12, 0)));
    WriteFile(At("Inbox/may.eml"), Message("a@b.c", "2003-05-31 23:00:00", true));
    WriteFile(At("Sent Items/may-sent.eml"), Message("a@b.c", "2003-05-31 23:30:00", true));
    WriteFile(At("Sent Items/april-sent.eml"), Message("a@b.c", "2003-04-02 09:00:00", true));
    WriteFile(At("Inbox/june.eml"), Message("a@b.c", "2003-06-01 00:00:00", true));
    WriteFile(At("Sent Items/june-sent.eml"), Message("a@b.c", "2003-06-01 08:00:00", true));
    const std::string archive = At("Archive");
    WriteFile(archive + "/Y2003/2003m03 sent items/march-sent.eml", Message("a@b.c", "2003-03-01 08:00:00", true));
    for (const char* other : {"Y2003/2003 notes/n.eml", "Y2003/2003M05 Old/o.eml", "Y2003/2003M13/x.eml"})
        WriteFile(archive + "/" + other, Message("a@b.c", "2003-01-01 00:00:00", true));

    frmArchive w;
    w.cmbYear->setCurrentIndex(w.cmbYear->findText("2003"));
    w.cmbMonth->setCurrentIndex(5);   // June
    w.cmbDay->setCurrentIndex(29);    // 30
    w.chkZipMail->setChecked(true);
    w.cmbZipYear->setCurrentIndex(w.cmbZipYear->findText("2003"));
    w.cmbZipMonth->setCurrentIndex(4);   // May
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));
    w.cmdOK->click();
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt, "5 file(s) moved");

    // The archive names a message it moves anew; the name begins with the old one.
    auto onlyEntry = [&](const std::string& zip, const std::string& begins) {
        const std::set<std::string> entries = ZipEntries(archive + "/" + zip);
        EXPECT_EQ(entries.size(), 1u) << zip;
        EXPECT_TRUE(!entries.empty() && entries.begin()->rfind(begins, 0) == 0) << zip << ": " << *entries.begin();
    };
    onlyEntry("2003M05.zip", "may ");
    onlyEntry("2003M05 Sent Items.zip", "maysent ");
    onlyEntry("2003M04 Sent Items.zip", "aprilsent ");
    onlyEntry("2003m03 sent items.zip", "march-sent");
    EXPECT_EQ(QDir(QString::fromStdString(archive)).entryList({QStringLiteral("*.zip")}, QDir::Files).size(), 4);
    EXPECT_EQ(Tree(archive + "/Y2003/2003M06").size(), 1u);
    EXPECT_EQ(Tree(archive + "/Y2003/2003M06 Sent Items").size(), 1u);
}

// Every run wrote every month's zip file again though nothing was added: a file written at an odd
// second looked newer than its zipped copy, whose time keeps only even seconds. A run with nothing
// new leaves each zip file as it was, to the byte, its time and its inode; a message added to one
// month writes that month's zip file only.
TEST_F(ArchiveFixture, ZippingAgainWithNothingNewLeavesEveryZipUntouched) {
    const std::string archive = At("Archive");
    const char* months[] = {"Y2003/2003M01", "Y2003/2003M02", "Y2003/2003M02 Sent Items"};
    int n = 0;
    for (const char* month : months)
        for (int i = 0; i < 3; ++i, ++n) {
            const std::string file = archive + "/" + month + "/m" + std::to_string(i) + ".eml";
            WriteFile(file, Message("a@b.c", "2003-01-01 00:00:00", true));
            QFile f(QString::fromStdString(file));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // odd and even seconds
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2003, 1, 5), QTime(10, 0, 1 + n)), QFileDevice::FileModificationTime));
        }
    ASSERT_EQ(mail_archive::ZipArchives(archive, 2003, 3).Zipped, 3);
    struct Seen {
        std::string bytes;
        QDateTime modified;
        ino_t inode;
    };
    auto look = [&](const std::string& zip) {
        struct stat st {};
        ::stat(zip.c_str(), &st);
        return Seen{TempFolder::read(zip), QFileInfo(QString::fromStdString(zip)).lastModified(), st.st_ino};
    };
    std::map<std::string, Seen> before;
    for (const char* z : {"2003M01.zip", "2003M02.zip", "2003M02 Sent Items.zip"}) before[z] = look(archive + "/" + z);

    const auto again = mail_archive::ZipArchives(archive, 2003, 3);
    EXPECT_EQ(again.Zipped, 0);
    EXPECT_TRUE(again.Failed.empty());
    for (const auto& [zip, seen] : before) {
        const Seen now = look(archive + "/" + zip);
        EXPECT_EQ(now.bytes, seen.bytes) << zip;
        EXPECT_EQ(now.modified, seen.modified) << zip;
        EXPECT_EQ(now.inode, seen.inode) << zip;
    }

    WriteFile(archive + "/Y2003/2003M02/new.eml", Message("a@b.c", "2003-02-01 00:00:00", true));
    EXPECT_EQ(mail_archive::ZipArchives(archive, 2003, 3).Zipped, 1);
    EXPECT_EQ(ZipEntries(archive + "/2003M02.zip"), (std::set<std::string>{"m0.eml", "m1.eml", "m2.eml", "new.eml"}));
    EXPECT_EQ(look(archive + "/2003M01.zip").bytes, before["2003M01.zip"].bytes);
    EXPECT_EQ(look(archive + "/2003M01.zip").inode, before["2003M01.zip"].inode);
}

// An end asked for while a month's zip file is written: the writing stops, that zip file is as it
// was before the run (here: a month zipped earlier, with one message), no work file is left, and
// the next run zips everything, each message once.
TEST_F(ArchiveFixture, AZipRunStoppedByAnEndLeavesEachZipAsItWasAndTheNextRunZipsTheRest) {
    const std::string archive = At("Archive");
    WriteFile(archive + "/Y2002/2002M11/first.eml", Message("a@b.c", "2002-11-01 00:00:00", true));
    ASSERT_EQ(mail_archive::ZipArchives(archive, 2002, 11).Zipped, 1);
    const std::string zippedBefore = TempFolder::read(archive + "/2002M11.zip");

    std::string body;
    for (unsigned n = 1; body.size() < 64 * 1024; n = n * 1103515245u + 12345u) body += char('A' + (n >> 16) % 26);
    std::set<std::string> names{"first.eml"};
    for (int i = 0; i < 60; ++i) {
        const std::string name = "m" + std::to_string(i) + ".eml";
        WriteFile(archive + "/Y2002/2002M11/" + name, Message("a@b.c", "2002-11-01 00:00:00", true) + body);
        names.insert(name);
    }
    WriteFile(archive + "/Y2002/2002M12/later.eml", Message("a@b.c", "2002-12-01 00:00:00", true));
    // The zip library's printing lets window messages run (at most four times a second): the end
    // comes in there, as a log-out's does, and the month's zip file is being written when it is seen.
    QTimer::singleShot(0, [] { end_request::Set(); });
    while (!SharedDelay().PumpDue()) QThread::msleep(10);
    const auto stopped = mail_archive::ZipArchives(archive, 2002, 12);
    end_request::Clear();
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_TRUE(stopped.Failed.empty());
    EXPECT_EQ(TempFolder::read(archive + "/2002M11.zip"), zippedBefore);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(archive + "/2002M12.zip")));
    EXPECT_EQ(QDir(QString::fromStdString(archive)).entryList(QDir::Files | QDir::Hidden), QStringList{"2002M11.zip"});

    const auto rest = mail_archive::ZipArchives(archive, 2002, 12);
    EXPECT_FALSE(rest.Stopped);
    EXPECT_EQ(rest.Zipped, 2);
    EXPECT_TRUE(UnzipListsOk(archive + "/2002M11.zip"));
    EXPECT_EQ(ZipEntries(archive + "/2002M11.zip"), names);
    EXPECT_EQ(ZipEntries(archive + "/2002M12.zip"), (std::set<std::string>{"later.eml"}));
}

TEST_F(ArchiveFixture, AFailedZipIsReportedAndItsMessagesStay) {
    const std::string archive = At("Archive");
    WriteFile(archive + "/Y2002/2002M11/a.eml", Message("a@b.c", "2002-11-01 00:00:00", true));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(archive + "/2002M11.zip")));   // in the zip file's way
    platform::SetFixedNow(QDateTime(QDate(2004, 1, 10), QTime(12, 0)));

    frmArchive w;
    w.chkArchiveMail->setChecked(false);
    w.chkZipMail->setChecked(true);
    w.cmbZipYear->setCurrentIndex(w.cmbZipYear->findText("2002"));
    w.cmbZipMonth->setCurrentIndex(10);
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));
    w.cmdOK->click();
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_NE(platform::dialogs::Asked()[0].prompt.find("2002M11.zip"), std::string::npos);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(archive + "/Y2002/2002M11/a.eml")));
    EXPECT_FALSE(w.MovedAny);
}

// A program stopped outright while it zipped a month (here by the file-size limit, whose signal ends
// a process as kill -9 does) leaves the zip library's unfinished file beside the month's zip file,
// under the program's own work name. The start that follows removes it, and only it: the month's
// messages stay, and so do the user's files, named as the zip library once named its own ones too.
// The zipping runs in a child (this test program again, told so by the environment).
TEST_F(ArchiveFixture, AZipFileCutOffByAStoppedProgramIsRemovedAndNothingElse) {
    const char* const kChild = "CORVEX_KILLED_ZIPPING";
    if (const char* archive = std::getenv(kChild)) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::signal(SIGXFSZ, SIG_DFL);
        mail_archive::ZipArchives(archive, 2002, 11);
        std::_Exit(3);   // not reached: the file-size limit ends the child while it zips
    }
    const std::string archive = At("Archive");
    std::string body;
    for (unsigned n = 1; body.size() < 400 * 1024; n = n * 1103515245u + 12345u) body += char('A' + (n >> 16) % 26);
    WriteFile(archive + "/Y2002/2002M11/a.eml", Message("a@b.c", "2002-11-01 00:00:00", true) + body);
    const std::set<std::string> users = {"2002M11.zip.old", "2002M11.zip.backup", "2002M11 Sent Items.zip.copy01",
                                         "notes.zip.Ab12Cd"};
    for (const std::string& name : users) WriteFile(archive + "/" + name, "the user's own");
    QProcess child;
    testing_support::StartTestAsChild(child, kChild, archive, program.file("child-tmp"));
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit " << child.exitCode();
    const QStringList cut = QDir(QString::fromStdString(archive))
                                .entryList({QStringLiteral(".2002M11.zip.corvex-zip.??????")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(cut.size(), 1) << Tree(archive).size();

    mail_archive::ClearUnfinishedZips(archive);
    std::set<std::string> left = users;
    left.insert("Y2002/2002M11/a.eml");
    EXPECT_EQ(Tree(archive), left);
    for (const std::string& name : users) EXPECT_EQ(TempFolder::read(archive + "/" + name), "the user's own") << name;
}

TEST_F(ArchiveFixture, WindowListsFromTheClockAndRunsTheChosenDay) {
    platform::SetFixedNow(QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
    WriteFile(At("Inbox/apr.eml"), Message("a@b.c", "2025-04-30 18:00:00", true));
    WriteFile(At("Inbox/may.eml"), Message("a@b.c", "2025-05-01 08:00:00", true));

    frmArchive w;
    EXPECT_EQ(w.windowTitle().toStdString(), "Mail Archival");
    ASSERT_EQ(w.cmbYear->count(), 11);
    EXPECT_EQ(w.cmbYear->itemText(0).toStdString(), "2016");
    EXPECT_EQ(w.cmbYear->currentText().toStdString(), "2026");   // 30 days back: 13 February 2026
    EXPECT_EQ(w.cmbZipYear->currentText().toStdString(), "2025");
    EXPECT_EQ(w.cmbMonth->currentIndex(), 1);
    EXPECT_EQ(w.cmbZipMonth->currentIndex(), 1);
    EXPECT_EQ(w.cmbDay->currentText().toStdString(), "13");
    EXPECT_TRUE(w.chkArchiveMail->isChecked());
    EXPECT_FALSE(w.chkZipMail->isChecked());

    w.cmbYear->setCurrentIndex(w.cmbYear->findText("2025"));
    w.cmbMonth->setCurrentIndex(3);   // April
    w.cmbDay->setCurrentIndex(30);    // 31
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));
    w.cmdOK->click();
    EXPECT_EQ(w.cmbDay->currentText().toStdString(), "30");
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt, "1 file(s) moved");
    EXPECT_EQ(w.windowTitle().toStdString(), "Archiving Complete");
    EXPECT_EQ(Tree(At("Archive/Y2025")).size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(At("Inbox/may.eml"))));
    EXPECT_TRUE(w.MovedAny);
    EXPECT_FALSE(w.Cancelled);

    w.show();
    w.close();   // the close box keeps Cancelled false
    EXPECT_FALSE(w.Cancelled);
    w.show();
    w.cmdExit->click();
    EXPECT_TRUE(w.Cancelled);
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
