#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmImportMail.h"
#include "shared/cSHAREDSettings.h"
#include "platform/CaseBlindPath.h"
#include "testing/FileFaults.h"
#include "testing/TempFolder.h"

using testing_support::TempFolder;

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "ImportMailTest";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// A store in a fresh program folder with its paths settings installed.
struct StoreFixture : ::testing::Test {
    TempFolder program{true};
    cSHAREDSettings main, paths;
    void SetUp() override {
        EnsureApp();
        store_settings::SetPathsStore(&paths);
        store_settings::SetMainStore(&main);
        modSubs::ReadMessageFolder();
    }
    void TearDown() override {
        store_settings::SetPathsStore(nullptr);
        store_settings::SetMainStore(nullptr);
    }
    std::string imported() const { return mail_import::ImportedFolder(modSubs::MessageStorePath); }
    // Name -> bytes of every file in the Imported folder.
    std::map<std::string, std::string> importedFiles() const {
        std::map<std::string, std::string> out;
        QDir dir(QString::fromStdString(imported()));
        for (const QString& f : dir.entryList(QDir::Files))
            out[f.toStdString()] = TempFolder::read(imported() + "/" + f.toStdString());
        return out;
    }
};

const std::string kUnreadForeign = "From: a@example.org\r\nSubject: foreign\r\n\r\nbody one\r\n";
const std::string kReadOwn = "From: b@example.org\r\nSubject: read\r\nX-Message-Read: 1\r\n\r\nbody two\r\n";
const std::string kUnreadOwn = "From: c@example.org\r\nSubject: unread\r\nX-Message-Read: 0\r\n\r\nbody three\r\n";
const std::string kNested = "From: d@example.org\r\nSubject: nested\r\n\r\nbody four\r\n";

// The source tree: a.eml at the top and in a sub-folder (a name clash), a read message, an unread
// one of the store's own, a text file that is not a message.
void WriteSourceTree(const TempFolder& src) {
    src.write("a.eml", kUnreadForeign);
    src.write("Read.EML", kReadOwn);
    src.write("unread.eml", kUnreadOwn);
    src.write("notes.txt", "not a message");
    src.write("sub/deeper/a.eml", kNested);
}

TEST_F(StoreFixture, ImportsTreeUnreadOnlyWithoutReplacingAnything) {
    TempFolder src;
    WriteSourceTree(src);
    // A message already in the store under a name the import brings again.
    const std::string existing = "From: old@example.org\r\nSubject: keep me\r\n\r\nold\r\n";
    {
        QFile f(QString::fromStdString(imported() + "/unread.eml"));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(imported())));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(existing.data(), qint64(existing.size()));
    }

    struct Case {
        const char* name;
        bool subfolders, unreadOnly;
        long alreadyThere;
        std::map<std::string, std::string> expect;  // new files added to Imported this run
    };
    // Each case runs against the Imported folder as the previous one left it. The store's own
    // unread.eml holds other bytes, so the imported one takes a name of its own; what an earlier
    // run copied is not copied again.
    const Case cases[] = {
        {"top folder, unread only", false, true, 0, {{"a.eml", kUnreadForeign}, {"unread (2).eml", kUnreadOwn}}},
        {"tree, unread only: only the nested a.eml is new, under a name of its own", true, true, 2,
         {{"a (2).eml", kNested}}},
        {"top folder, everything: only the read message is new", false, false, 2, {{"Read.EML", kReadOwn}}},
    };
    auto before = importedFiles();
    ASSERT_EQ(before.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mail_import::Options o{src.path(), modSubs::MessageStorePath, c.subfolders, c.unreadOnly};
        mail_import::Outcome out = mail_import::ImportMail(o);
        EXPECT_EQ(out.Failed, 0);
        EXPECT_EQ(out.Copied, long(c.expect.size()));
        EXPECT_EQ(out.AlreadyThere, c.alreadyThere);
        auto after = importedFiles();
        // Nothing that was there before changed.
        for (auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
        std::map<std::string, std::string> added;
        for (auto& [name, bytes] : after)
            if (!before.count(name)) added[name] = bytes;
        EXPECT_EQ(added, c.expect);
        before = after;
    }
    EXPECT_EQ(before["unread.eml"], existing);
    EXPECT_FALSE(before.count("notes.txt"));
}

// An import stopped part-way is finished by running it again: what already stands in the store
// is not copied a second time, whatever name it got, and the progress says how much was there.
// Only the bytes decide: a file of the same size or the same name with other bytes still comes in.
TEST_F(StoreFixture, RunAgainCopiesOnlyWhatIsNotThereYet) {
    TempFolder src;
    std::map<std::string, std::string> source;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "m" + std::to_string(i) + ".eml";
        source[name] = "From: x@example.org\r\nSubject: number " + std::to_string(i) + "\r\n\r\nbody\r\n";
        src.write(name, source[name]);
    }
    src.write("sub/m0.eml", source["m0.eml"]);   // the same message once more, deeper down
    const mail_import::Options options{src.path(), modSubs::MessageStorePath, true, true};

    {
        // The first run stops part-way: half the copies never land.
        testing_support::FileFaults faults;
        for (const char* part : {"m1.eml", "m4.eml", "m5.eml", "m7.eml"})
            faults.fail(platform::FileOp::Rename, "/Imported/" + std::string(part), EIO);
        const mail_import::Outcome first = mail_import::ImportMail(options);
        EXPECT_EQ(first.Copied, 4);
        EXPECT_EQ(first.Failed, 4);
        EXPECT_EQ(first.AlreadyThere, 1);   // the deeper m0.eml, after the top one
    }
    ASSERT_EQ(importedFiles().size(), 4u);

    // Meanwhile the store got a file of m1's size and name with other bytes.
    std::string other = source["m1.eml"];
    other.back() = '!';
    {
        QFile f(QString::fromStdString(imported() + "/M1.EML"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(other.data(), qint64(other.size()));
    }

    std::vector<std::string> captions;
    const mail_import::Outcome second = mail_import::ImportMail(
        options, [&](long, long, const std::string& caption) { if (!caption.empty()) captions.push_back(caption); });
    EXPECT_EQ(second.Copied, 4);
    EXPECT_EQ(second.AlreadyThere, 5);
    EXPECT_EQ(second.Failed, 0);
    EXPECT_EQ(captions.back(), "4 copied, 5 already there");

    std::multiset<std::string> got, want{other};
    for (auto& [name, bytes] : source) want.insert(bytes);
    for (auto& [name, bytes] : importedFiles()) got.insert(bytes);
    EXPECT_EQ(got, want);
    EXPECT_EQ(importedFiles().at("M1.EML"), other);

    // A third run finds everything in place.
    const mail_import::Outcome third = mail_import::ImportMail(options);
    EXPECT_EQ(third.Copied, 0);
    EXPECT_EQ(third.AlreadyThere, 9);
    EXPECT_EQ(importedFiles().size(), 9u);
}

// Another system's folder may hold names that differ only in capitals: every message comes in,
// with or without sub-folders, and none of them is lost behind its twin.
TEST_F(StoreFixture, NamesDifferingOnlyInCapitalsAreAllImported) {
    for (bool subfolders : {false, true}) {
        SCOPED_TRACE(subfolders ? "tree" : "top folder");
        QDir(QString::fromStdString(imported())).removeRecursively();
        TempFolder src;
        std::multiset<std::string> want;
        for (int i = 0; i < 15; ++i)
            for (const std::string& name : {"note" + std::to_string(i) + ".eml", "NOTE" + std::to_string(i) + ".EML"}) {
                const std::string text = "From: x@example.org\r\nSubject: " + name + "\r\n\r\nbody\r\n";
                src.write(name, text);
                want.insert(text);
            }
        mail_import::Outcome out = mail_import::ImportMail({src.path(), modSubs::MessageStorePath, subfolders, true});
        EXPECT_EQ(out.Listed, 30);
        EXPECT_EQ(out.Copied, 30);
        std::multiset<std::string> got;
        for (auto& [name, bytes] : importedFiles()) got.insert(bytes);
        EXPECT_EQ(got, want);
    }
}

TEST_F(StoreFixture, MissingOrEmptySourceOnlyCreatesTarget) {
    for (const std::string& source : {std::string(), program.path() + "/no such folder"}) {
        SCOPED_TRACE(source);
        QDir(QString::fromStdString(imported())).removeRecursively();
        mail_import::Outcome out = mail_import::ImportMail({source, modSubs::MessageStorePath, true, true});
        EXPECT_EQ(out.Listed, 0);
        EXPECT_EQ(out.Copied, 0);
        EXPECT_TRUE(QDir(QString::fromStdString(imported())).exists());
    }
}

TEST_F(StoreFixture, WindowImportsSignalsAndRemembersSource) {
    TempFolder src;
    WriteSourceTree(src);
    keys::Set(paths, keys::ImportMailStore, Variant(src.path()));
    long signalled = -1;
    {
        frmImportMail w;
        EXPECT_EQ(w.windowTitle(), "Import Mail");
        EXPECT_EQ(w.lblMessageStore->text().toStdString(), src.path());
        EXPECT_FALSE(w.chkSubfolders->isChecked());
        EXPECT_TRUE(w.chkUnreadOnly->isChecked());
        EXPECT_FALSE(w.Cancelled);
        QObject::connect(&w, &frmImportMail::MailImported, [&](long n) { signalled = n; });
        w.chkSubfolders->setChecked(true);
        w.cmdImport->click();
        EXPECT_EQ(signalled, 3);
        EXPECT_TRUE(w.CopiedAny);
        EXPECT_FALSE(w.Cancelled);  // the import never touches it

        // A second run over a source with nothing new: no signal.
        signalled = -1;
        w.lblMessageStore->setText(QString::fromStdString(program.path() + "/empty"));
        w.cmdImport->click();
        EXPECT_EQ(signalled, -1);
        EXPECT_EQ(w.LastOutcome.Copied, 0);

        w.show();
        w.cmdExit->click();
        EXPECT_TRUE(w.Cancelled);
        EXPECT_FALSE(w.isVisible());
    }
    // Unloading keeps the label's folder in the paths settings.
    EXPECT_EQ(keys::GetText(paths, keys::ImportMailStore).value(), program.path() + "/empty");
    EXPECT_EQ(importedFiles().size(), 3u);

    frmImportMail closed;
    closed.show();
    closed.close();
    EXPECT_TRUE(closed.Cancelled);
}

}  // namespace

// Every import ends by saying what it did, the first one and one that found nothing as well as a
// run that finds its messages already there.
TEST_F(StoreFixture, EveryImportEndsWithItsCounts) {
    TempFolder src, empty;
    WriteSourceTree(src);
    const struct {
        const char* name;
        std::string folder;
        const char* last;
    } runs[] = {
        {"first import", src.path(), "2 copied, 1 read left out"},
        {"the same again", src.path(), "0 copied, 2 already there, 1 read left out"},
        {"a folder without messages", empty.path(), "0 copied"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> captions;
        long lastDone = -1, lastTotal = -1;
        mail_import::ImportMail({r.folder, modSubs::MessageStorePath, false, true},
                                [&](long done, long total, const std::string& caption) {
                                    lastDone = done;
                                    lastTotal = total;
                                    if (!caption.empty()) captions.push_back(caption);
                                });
        ASSERT_FALSE(captions.empty());
        EXPECT_EQ(captions.back(), r.last);
        EXPECT_EQ(lastDone, lastTotal);   // the bar stands full under the counts
    }
}

namespace {
// Runs an import in a child process that is killed just before the `nth` operation `op` on a file
// of the Imported folder: the program stopped part-way, as by a kill or a crash.
void ImportKilledAt(const mail_import::Options& options, platform::FileOp op, int nth) {
    const pid_t child = ::fork();
    if (child == 0) {
        int seen = 0;
        platform::SetFileFaultHook([&seen, op, nth](platform::FileOp o, const std::string& path) {
            if (o == op && path.find("/Imported/") != std::string::npos && ++seen == nth) ::raise(SIGKILL);
            return 0;
        });
        mail_import::ImportMail(options);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The hidden files of a folder, each made older than the minute a write may take.
std::vector<std::string> AgeHiddenFiles(const std::string& folder) {
    std::vector<std::string> names;
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 180, 0}};
    for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden)) {
        if (!n.startsWith('.')) continue;
        names.push_back(n.toStdString());
        ::utimensat(AT_FDCWD, (folder + "/" + names.back()).c_str(), old, 0);
    }
    return names;
}
}  // namespace

// Big messages imported by a program that is killed part-way. A copy killed while it was written is
// cut off: the next start never lists it as a message (however whole its bytes may look), and the
// import run again brings that message under its own name, once. A copy killed after it was written
// in full, just before it took its name, is put in place by the next start, and the import finds it
// there. In the end the store holds each message once, every byte of it.
TEST_F(StoreFixture, AnImportKilledPartWayNeverLeavesACutOffMessage) {
    TempFolder src;
    std::map<std::string, std::string> source;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "imp0000" + std::to_string(i) + ".eml";
        std::string text = "From: x@example.org\r\nSubject: big " + std::to_string(i) +
                           "\r\nContent-Type: text/plain\r\n\r\n";
        while (text.size() < 1200000) text += "A line of a long message, number " + std::to_string(text.size()) + ".\r\n";
        source[name] = text;
        src.write(name, text);
    }
    const mail_import::Options options{src.path(), modSubs::MessageStorePath, false, false};

    // Killed inside the second copy: each copy is written in blocks of 256000 bytes, five a message.
    ImportKilledAt(options, platform::FileOp::Write, 8);
    EXPECT_EQ(importedFiles().size(), 1u);
    ASSERT_EQ(AgeHiddenFiles(imported()).size(), 1u);
    modSubs::ClearStoreLeftovers(modSubs::MessageStorePath);   // the next start
    EXPECT_TRUE(AgeHiddenFiles(imported()).empty());
    EXPECT_EQ(importedFiles().size(), 1u);

    // Killed when the third copy, written in full, was to take its name.
    ImportKilledAt(options, platform::FileOp::Rename, 2);
    EXPECT_EQ(importedFiles().size(), 2u);
    ASSERT_EQ(AgeHiddenFiles(imported()).size(), 1u);
    modSubs::ClearStoreLeftovers(modSubs::MessageStorePath);
    EXPECT_TRUE(AgeHiddenFiles(imported()).empty());
    EXPECT_EQ(importedFiles().size(), 3u);

    const mail_import::Outcome last = mail_import::ImportMail(options);
    EXPECT_EQ(last.Copied, 1);
    EXPECT_EQ(last.AlreadyThere, 3);
    EXPECT_EQ(importedFiles(), source);
}
