#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <set>

#include "platform/CaseBlindPath.h"
#include "platform/FolderReads.h"
#include "testing/FileFaults.h"
#include "testing/TempFolder.h"

using namespace platform;
using testing_support::TempFolder;

namespace {
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    auto list = ListFolder(folder);
    if (list)
        for (auto& e : list.value()) out.insert(e.name);
    return out;
}
}  // namespace

TEST(CaseBlindPath, ResolvesEveryComponentWhoseExactNameIsMissing) {
    TempFolder dir;
    dir.write("Mail/Inbox/Unread.tag", "3");
    dir.write("Mail/Sent/a.eml", "x");
    struct Case {
        std::string asked, expected;
        bool exists;
    } cases[] = {
        {"Mail/Inbox/Unread.tag", "Mail/Inbox/Unread.tag", true},
        {"mail/INBOX/unread.TAG", "Mail/Inbox/Unread.tag", true},
        {"MAIL\\inbox\\UNREAD.tag", "Mail/Inbox/Unread.tag", true},
        {"Mail/Inbox/UNREAD.TAG", "Mail/Inbox/Unread.tag", true},    // only the last name in another case
        {"Mail/INBOX/Unread.tag", "Mail/Inbox/Unread.tag", true},    // only a folder in another case
        {"Mail/SENT/A.EML", "Mail/Sent/a.eml", true},
        {"mail/inbox/new.eml", "Mail/Inbox/new.eml", false},        // missing file: folders still found
        {"Mail/Inbox/new.eml", "Mail/Inbox/new.eml", false},
        {"mail/Outbox/x/y.eml", "Mail/Outbox/x/y.eml", false},      // the rest kept as given
        {"mail/inbox/", "Mail/Inbox/", true},
        {"Mail/Inbox/Unread.tag/", "Mail/Inbox/Unread.tag/", false}, // a file is no folder
        {"mail/inbox/../SENT/a.EML", "Mail/Inbox/../Sent/a.eml", true},
        {"Mail/Inbox/../Sent/new.eml", "Mail/Inbox/../Sent/new.eml", false},
        {"Mail//Inbox/unread.tag", "Mail/Inbox/Unread.tag", true},
        {"Linked/UNREAD.TAG", "Linked/Unread.tag", true},            // a link to a folder is that folder
        {"Dangling/new.eml", "Dangling/new.eml", false},             // a link to nothing holds nothing
        {"dangling/new.eml", "Dangling/new.eml", false},
    };
    ASSERT_EQ(::symlink((dir.path() + "/Mail/Inbox").c_str(), (dir.path() + "/Linked").c_str()), 0);
    ASSERT_EQ(::symlink((dir.path() + "/nowhere").c_str(), (dir.path() + "/Dangling").c_str()), 0);
    for (auto& c : cases) {
        bool exists = !c.exists;
        EXPECT_EQ(ResolvePath(dir.path() + "/" + c.asked, exists), dir.path() + "/" + c.expected) << c.asked;
        EXPECT_EQ(exists, c.exists) << c.asked;
        EXPECT_EQ(ResolvePath(dir.path() + "/" + c.asked), dir.path() + "/" + c.expected) << c.asked;
    }
}

// What a path names, for the price of one look where the full facts take two.
TEST(CaseBlindPath, EntryModeTellsFilesFromFoldersFromNothing) {
    TempFolder dir;
    dir.write("Box/Mail.eml", "x");
    ASSERT_EQ(::symlink((dir.path() + "/Box").c_str(), (dir.path() + "/BoxLink").c_str()), 0);
    ASSERT_EQ(::symlink((dir.path() + "/Box/Mail.eml").c_str(), (dir.path() + "/MailLink").c_str()), 0);
    ASSERT_EQ(::symlink((dir.path() + "/gone").c_str(), (dir.path() + "/Dangling").c_str()), 0);
    enum Kind { None, File, Folder };
    struct Case {
        const char* path;
        Kind kind;
    } cases[] = {
        {"Box/Mail.eml", File}, {"BOX/mail.EML", File}, {"Box", Folder},         {"box/", Folder},
        {"BoxLink", Folder},    {"boxlink/MAIL.eml", File}, {"MailLink", File},   {"Dangling", None},
        {"Box/New.eml", None},  {"Box/Mail.eml/x", None},  {"Nowhere/Mail.eml", None},
    };
    for (const Case& c : cases) {
        const mode_t mode = EntryMode(dir.path() + "/" + c.path);
        const Kind got = mode == 0 ? None : S_ISDIR(mode) ? Folder : File;
        EXPECT_EQ(got, c.kind) << c.path;
    }
}

TEST(CaseBlindPath, WritingToACaseVariantReplacesThatFileInsteadOfAddingOne) {
    TempFolder dir;
    dir.write("corvex.ini", "old");
    ASSERT_TRUE(ReplaceFileContents(dir.file("Corvex.ini"), "new").ok());
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"corvex.ini"});
    EXPECT_EQ(TempFolder::read(dir.file("corvex.ini")), "new");
}

TEST(CaseBlindPath, SeveralVariantsAlwaysResolveToTheSameOne) {
    TempFolder dir;
    dir.write("b.TXT", "1");
    dir.write("B.txt", "2");
    std::string first = ResolvePath(dir.file("b.txt"));
    EXPECT_EQ(first, dir.file("B.txt"));  // byte order
    EXPECT_EQ(ResolvePath(dir.file("B.TXT")), first);
}

TEST(CaseBlindPath, NewFileInAFolderJustListedIsFound) {
    // The name cache must never hide a file created a moment ago.
    TempFolder dir;
    dir.write("x.txt", "");
    EXPECT_EQ(ResolvePath(dir.file("A.TXT")), dir.file("A.TXT"));
    dir.write("a.txt", "");
    EXPECT_EQ(ResolvePath(dir.file("A.TXT")), dir.file("a.txt"));
}

TEST(CaseBlindPath, OwnCreatesRenamesAndErasesKeepTheNameIndexTrue) {
    // Our own changes update the folder's name index in place instead of listing the folder again;
    // every look-up after them must see the folder as it is.
    TempFolder dir;
    dir.write("old.txt", "");
    ASSERT_EQ(ResolvePath(dir.file("OLD.TXT")), dir.file("old.txt"));
    ASSERT_TRUE(ReplaceFileContents(dir.file("New.eml"), "x").ok());
    EXPECT_EQ(ResolvePath(dir.file("NEW.EML")), dir.file("New.eml"));
    ASSERT_TRUE(MoveFile(dir.file("NEW.EML"), dir.file("new.eml")).ok());  // a read state change
    EXPECT_EQ(ResolvePath(dir.file("NEW.EML")), dir.file("new.eml"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"new.eml", "old.txt"}));
    ASSERT_TRUE(RemoveFile(dir.file("OLD.txt")).ok());
    EXPECT_EQ(ResolvePath(dir.file("OLD.TXT")), dir.file("OLD.TXT"));
    {
        auto f = FileHandle::Open(dir.file("Log.TXT"), FileHandle::Mode::Append);
        ASSERT_TRUE(f.ok());
    }
    EXPECT_EQ(ResolvePath(dir.file("log.txt")), dir.file("Log.TXT"));
    ASSERT_TRUE(MakeFolder(dir.file("Sub")).ok());
    EXPECT_EQ(ResolvePath(dir.file("SUB/x")), dir.file("Sub/x"));
    ASSERT_TRUE(MoveFile(dir.file("log.txt"), dir.file("sub/Log.txt")).ok());
    EXPECT_EQ(ResolvePath(dir.file("LOG.TXT")), dir.file("LOG.TXT"));
    EXPECT_EQ(ResolvePath(dir.file("sub/LOG.TXT")), dir.file("Sub/Log.txt"));
    // Two variants on disk: erasing one leaves the other findable.
    dir.write("Sub/LOG.TXT", "");
    ASSERT_TRUE(RemoveFile(dir.file("Sub/Log.txt")).ok());
    EXPECT_EQ(ResolvePath(dir.file("sub/log.txt")), dir.file("Sub/LOG.TXT"));
}

TEST(CaseBlindPath, NameMadeByAnotherProgramAfterOwnChangesIsFound) {
    TempFolder dir;
    dir.write("a.txt", "");
    ASSERT_TRUE(ReplaceFileContents(dir.file("b.txt"), "x").ok());
    ASSERT_EQ(ResolvePath(dir.file("C.TXT")), dir.file("C.TXT"));
    // Another program adds a file; the folder's time moves on as the file system's clock does.
    dir.write("c.txt", "");
    timespec t[2] = {{0, UTIME_OMIT}, {1700000000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), t, 0), 0);
    EXPECT_EQ(ResolvePath(dir.file("C.TXT")), dir.file("c.txt"));
}

TEST(CaseBlindPath, TheProgramsOwnNamesAreFoundWithoutIndexingTheFolder) {
    static const bool known = AddOwnFileNames({"Count.tag", "View.tag"});
    ASSERT_TRUE(known);
    TempFolder dir;
    for (int i = 0; i < 40; ++i) dir.write("m" + std::to_string(i) + ".eml", "");
    dir.write("COUNT.TAG", "3");
    // The folder last changed long ago, so an index of its names could be kept.
    timespec t[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), t, 0), 0);
    EXPECT_EQ(ResolvePath(dir.file("Count.tag")), dir.file("COUNT.TAG"));
    EXPECT_EQ(ResolvePath(dir.file("View.tag")), dir.file("View.tag"));   // none in any case
    EXPECT_EQ(EntryMode(dir.file("count.TAG")) != 0, true);
    EXPECT_EQ(IndexedNameCount(dir.path()), 0u);
    // Any other name in another case is looked up through an index of the folder.
    EXPECT_EQ(ResolvePath(dir.file("M7.EML")), dir.file("m7.eml"));
    EXPECT_EQ(IndexedNameCount(dir.path()), 41u);
    EXPECT_EQ(ResolvePath(dir.file("view.TAG")), dir.file("view.TAG"));
}

TEST(CaseBlindPath, WildcardsAreCaseBlindAndStarDotStarMatchesAll) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true}, {"*.eml", "A.EML", true}, {"*.eml", "a.emlx", false}, {"a?c", "ABC", true},
        {"a?c", "ac", false},   {"*", "", true},           {"x*y*z", "xaaybbz", true}, {"x*y*z", "xaayb", false},
    };
    for (auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(CaseBlindPath, MoveNeverReplacesAnExistingFileInAnyCase) {
    TempFolder dir;
    dir.write("a.eml", "A");
    dir.write("B.eml", "B");
    for (const char* to : {"B.eml", "b.EML"}) {
        auto r = MoveFile(dir.file("a.eml"), dir.file(to));
        ASSERT_FALSE(r.ok()) << to;
        EXPECT_EQ(r.error().number, errs::FileExists);
    }
    EXPECT_EQ(TempFolder::read(dir.file("a.eml")), "A");
    EXPECT_EQ(TempFolder::read(dir.file("B.eml")), "B");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.eml", "B.eml"}));
}

TEST(CaseBlindPath, CaseOnlyRenameRenamesTheOneFile) {
    TempFolder dir;
    dir.write("Inbox/HELLO 20240101.EML", "body");
    ASSERT_TRUE(MoveFile(dir.file("inbox/HELLO 20240101.EML"), dir.file("Inbox/hello 20240101.eml")).ok());
    EXPECT_EQ(Names(dir.file("Inbox")), std::set<std::string>{"hello 20240101.eml"});
    EXPECT_EQ(TempFolder::read(dir.file("Inbox/hello 20240101.eml")), "body");
}

TEST(CaseBlindPath, MoveIntoAnotherFolderFindsTheFolderCaseBlind) {
    TempFolder dir;
    dir.write("Inbox/m.eml", "m");
    QDir().mkpath(QString::fromStdString(dir.file("Archive")));
    ASSERT_TRUE(MoveFile(dir.file("INBOX/M.EML"), dir.file("archive/m.eml")).ok());
    EXPECT_EQ(Names(dir.file("Archive")), std::set<std::string>{"m.eml"});
    EXPECT_TRUE(Names(dir.file("Inbox")).empty());
}

TEST(CaseBlindPath, MoveAcrossFileSystemsCopiesChecksAndThenErases) {
    TempFolder dir;
    std::string other = "/dev/shm/corvex-move-test-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    struct stat a, b;
    ::stat(dir.path().c_str(), &a);
    ::stat(other.c_str(), &b);
    if (a.st_dev == b.st_dev) {
        ::rmdir(other.c_str());
        GTEST_SKIP() << "needs two file systems";
    }
    std::string body(700000, 'x');
    std::string src = dir.write("big.eml", body);
    ASSERT_TRUE(SetModified(src, QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime()).ok());
    ASSERT_TRUE(MoveFile(src, other + "/big.eml").ok());
    EXPECT_FALSE(Stat(src).has_value());
    EXPECT_EQ(TempFolder::read(other + "/big.eml"), body);
    EXPECT_EQ(Stat(other + "/big.eml")->modified.toSecsSinceEpoch(), 1700000000);
    // and it still refuses to replace
    std::string again = dir.write("big.eml", "second");
    EXPECT_EQ(MoveFile(again, other + "/BIG.eml").error().number, errs::FileExists);
    EXPECT_EQ(TempFolder::read(again), "second");
    ::unlink((other + "/big.eml").c_str());
    ::rmdir(other.c_str());
}

TEST(CaseBlindPath, FailedReplacementKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TempFolder dir;
    dir.write("settings.ini", "old contents");
    {
        testing_support::FileFaults faults;
        faults.fail(FileOp::Write, "settings.ini", ENOSPC);
        auto r = ReplaceFileContents(dir.file("settings.ini"), "new contents");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().number, errs::DiskFull);
    }
    {
        testing_support::FileSizeLimit limit(5);
        auto r = ReplaceFileContents(dir.file("settings.ini"), "new contents");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().number, errs::DiskFull);
    }
    EXPECT_EQ(TempFolder::read(dir.file("settings.ini")), "old contents");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"settings.ini"});
}

TEST(CaseBlindPath, ReplacementKeepsThePermissionsOfTheOldFile) {
    TempFolder dir;
    std::string p = dir.write("secret.ini", "x");
    ::chmod(p.c_str(), 0600);
    ASSERT_TRUE(ReplaceFileContents(p, "y").ok());
    EXPECT_EQ(Stat(p)->mode & 0777, 0600u);
    ASSERT_TRUE(ReplaceFileContents(dir.file("fresh.ini"), "z", 0600).ok());
    EXPECT_EQ(Stat(dir.file("fresh.ini"))->mode & 0077, 0u);
}

TEST(CaseBlindPath, ListFolderFiltersCaseBlindAndReportsFacts) {
    TempFolder dir;
    dir.write("a.EML", "12345");
    dir.write("b.txt", "");
    QDir().mkpath(QString::fromStdString(dir.file("Sub")));
    auto list = ListFolder(dir.path(), "*.eml");
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().size(), 1u);
    EXPECT_EQ(list.value()[0].name, "a.EML");
    EXPECT_EQ(list.value()[0].facts.size, 5);
    EXPECT_FALSE(list.value()[0].facts.isFolder);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.EML", "b.txt", "Sub"}));
    EXPECT_FALSE(ListFolder(dir.file("missing")).ok());
}

TEST(CaseBlindPath, RenameOfOneOfTwoCaseVariantsTouchesOnlyThatFile) {
    TempFolder dir;
    dir.write("Box/Hello.eml", "mixed");
    dir.write("Box/HELLO.EML", "upper");
    // The source is one of the variants: only its case changes, the other file stays.
    ASSERT_TRUE(MoveFile(dir.file("Box/Hello.eml"), dir.file("Box/hello.eml")));
    EXPECT_EQ(Names(dir.file("Box")), (std::set<std::string>{"HELLO.EML", "hello.eml"}));
    EXPECT_EQ(TempFolder::read(dir.file("Box/HELLO.EML")), "upper");
    // A name held, exactly or in another case, by other files only is refused.
    dir.write("Box/new.eml", "new");
    EXPECT_EQ(MoveFile(dir.file("Box/new.eml"), dir.file("Box/HELLO.EML")).error().number, errs::FileExists);
    EXPECT_EQ(MoveFile(dir.file("Box/new.eml"), dir.file("Box/Hello.EML")).error().number, errs::FileExists);
    EXPECT_EQ(TempFolder::read(dir.file("Box/HELLO.EML")), "upper");
    EXPECT_EQ(TempFolder::read(dir.file("Box/hello.eml")), "mixed");
}

TEST(CaseBlindPath, NamesAreFittedToTheLimitOnACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string stem, tail;
        size_t limit;
        std::string out;
    } cases[] = {
        {"short", ".eml", 255, "short.eml"},
        {"abcdef", ".eml", 8, "abcd.eml"},
        {"ab" + euro + "cd", ".x", 6, "ab.x"},        // never half a character
        {"ab" + euro + "cd", ".x", 7, "ab" + euro + ".x"},
        {"ab   cd", " 1.x", 8, "ab 1.x"},            // no blanks left before the tail
    };
    for (const Case& c : cases) EXPECT_EQ(FitFileName(c.stem, c.tail, c.limit), c.out) << c.out;
    EXPECT_EQ(FitFileName(std::string(400, 'a'), " (1).eml").size(), kMaxNameBytes);
}

TEST(CaseBlindPath, ListingRemovesOnlyOwnStaleReplacementFiles) {
    TempFolder dir;
    const std::string stale = dir.write("Box/.A.EML.corvex-new-Ab12Cd", "half");
    const std::string fresh = dir.write("Box/.B.EML.corvex-new-Xy34Zw", "being written");
    const std::string foreign = dir.write("Box/C.EML.new-Ab12Cd", "not ours");
    const std::string odd = dir.write("Box/.D.EML.new-ab", "not ours either");
    // Written in full and nothing bears its name: it may be the only copy of a message, never the
    // listing's to remove. One cut off while it was written is no message, alone or not; one written
    // in full beside the file it became goes too.
    const std::string alone = dir.write("Box/.E.EML.corvex-whole-Qw12Er", "a whole message");
    const std::string cut = dir.write("Box/.F.EML.corvex-new-Rt56Yu", "Subject: cut\r\n\r\nThe first line.\r\n");
    const std::string became = dir.write("Box/.A.EML.corvex-whole-Op90As", "whole");
    dir.write("Box/A.EML", "whole");
    // Written in full, but another message took its name meanwhile: the sweep gives it a name of its own.
    const std::string displaced = dir.write("Box/.G.EML.corvex-whole-Zx12Cv", "another message");
    dir.write("Box/G.EML", "a message");
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
    for (const std::string& f : {stale, foreign, odd, alone, cut, became, displaced})
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), old, 0), 0);

    auto plain = ListFolder(dir.file("Box"), "*.EML");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(stale)));  // only when asked

    ListOptions options;
    options.removeStaleReplacements = true;
    options.birthTime = false;
    auto listed = ListFolder(dir.file("Box"), "*.EML", options);
    ASSERT_TRUE(listed);
    std::set<std::string> names;
    for (const DirEntry& e : listed.value()) {
        names.insert(e.name);
        EXPECT_FALSE(e.facts.created.isValid());
    }
    EXPECT_EQ(names, (std::set<std::string>{"A.EML", "G.EML"}));
    EXPECT_EQ(Names(dir.file("Box")),
              (std::set<std::string>{".B.EML.corvex-new-Xy34Zw", ".D.EML.new-ab", ".E.EML.corvex-whole-Qw12Er",
                                     ".G.EML.corvex-whole-Zx12Cv", "A.EML", "C.EML.new-Ab12Cd", "G.EML"}));
}

// A new file written through a temporary name is marked whole, once every byte is written and
// flushed, before it takes its name; a replacement of a file that stands needs no mark. Stopped at the
// rename, each leaves what the next start can tell apart: the sweep puts only the whole one in place
// and removes the rest, the cut-off copy of a message as well.
TEST(CaseBlindPath, ANewFileIsMarkedWholeBeforeItTakesItsNameAndOnlyThatOneIsRestored) {
    TempFolder dir;
    dir.write("Box/OLD.EML", "old text");
    std::vector<std::string> seen;   // the names in the folder at each rename
    SetFileFaultHook([&](FileOp op, const std::string&) {
        if (op != FileOp::Rename) return 0;
        for (const std::string& n : Names(dir.file("Box"))) seen.push_back(n);
        return EIO;
    });
    EXPECT_FALSE(ReplaceFileContents(dir.file("Box/NEW.EML"), "new text").ok());
    EXPECT_FALSE(ReplaceFileContents(dir.file("Box/OLD.EML"), "changed text").ok());
    SetFileFaultHook(nullptr);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].rfind(".NEW.EML.corvex-whole-", 0), 0u) << seen[0];
    EXPECT_EQ(seen[2].rfind(".OLD.EML.corvex-new-", 0), 0u) << seen[2];
    EXPECT_TRUE(IsReplacementName(seen[0]));
    EXPECT_EQ(Names(dir.file("Box")), std::set<std::string>{"OLD.EML"});   // a failed rename leaves nothing

    // What a stopped program leaves: a whole one, a cut one of a message nobody holds, a cut one of a
    // file of its own that can be made again, and a whole one whose name was cut to fit.
    static const bool own = AddOwnFileNames({"Unread.tag"});
    ASSERT_TRUE(own);
    const std::string longName(210, 'n');
    const std::string whole = dir.write("Box/.NEW.EML.corvex-whole-Ab12Cd", "new text");
    const std::string cut = dir.write("Box/.CUT.EML.corvex-new-Ef34Gh", "Subject: cut\r\n\r\nline\r\n");
    const std::string tag = dir.write("Box/.Unread.tag.corvex-whole-Ij56Kl", "4");
    const std::string unknown = dir.write("Box/." + longName.substr(0, 200) + ".corvex-whole-Mn78Op", "text");
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
    for (const std::string& f : {whole, cut, tag, unknown}) ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
    QDir().mkpath(QString::fromStdString(dir.file("Box/Sub")));

    const std::uint64_t before = FolderReads();
    auto swept = ClearStaleReplacements(dir.file("Box"), "*.EML");
    ASSERT_TRUE(swept.ok());
    EXPECT_EQ(FolderReads() - before, 1u);
    EXPECT_EQ(swept.value().restored, std::vector<std::string>{"NEW.EML"});
    EXPECT_EQ(swept.value().cut, std::vector<std::string>{"CUT.EML"});
    EXPECT_EQ(swept.value().folders, std::vector<std::string>{"Sub"});
    EXPECT_EQ(swept.value().removed, 2);
    EXPECT_EQ(TempFolder::read(dir.file("Box/NEW.EML")), "new text");
    EXPECT_EQ(Names(dir.file("Box")),
              (std::set<std::string>{"." + longName.substr(0, 200) + ".corvex-whole-Mn78Op", "NEW.EML", "OLD.EML", "Sub"}));
}

// In a folder this process has to itself, what a program stopped part-way left is cleared however
// young it is (the program was started again at once), and a file this process is still writing is
// never taken for it, wherever its handle went. A folder others may write in keeps young ones.
TEST(CaseBlindPath, AnOnlyWritersSweepClearsYoungLeftoversButNeverAFileBeingWritten) {
    TempFolder dir;
    dir.write("Box/.00_OUTBOUND_3.EML.corvex-new-Ab12Cd", "From: me@example.test\r\nTo: ann@exa");
    dir.write("Box/.NEW.EML.corvex-whole-Cd34Ef", "Subject: new\r\n\r\nbody\r\n");
    dir.write("Box/00_outbound_9.eml.new-Gh56Ij", "the user's own");
    auto writing = FileHandle::CreateReplacement(dir.file("Box/00_outbound_4.eml"));
    ASSERT_TRUE(writing.ok());
    ASSERT_TRUE(writing.value().Write("From: me@example.test\r\n").ok());
    FileHandle held = std::move(writing).value();
    std::string underway;
    for (const std::string& n : Names(dir.file("Box")))
        if (n.rfind(".00_outbound_4.eml.corvex-new-", 0) == 0) underway = n;
    ASSERT_FALSE(underway.empty());
    const std::set<std::string> all = {".00_OUTBOUND_3.EML.corvex-new-Ab12Cd", ".NEW.EML.corvex-whole-Cd34Ef",
                                       "00_outbound_9.eml.new-Gh56Ij", underway};
    ASSERT_EQ(Names(dir.file("Box")), all);

    auto shared = ClearStaleReplacements(dir.file("Box"), "*.EML");
    ASSERT_TRUE(shared.ok());
    EXPECT_EQ(shared.value().removed, 0);
    EXPECT_EQ(Names(dir.file("Box")), all);

    auto own = ClearStaleReplacements(dir.file("Box"), "*.EML", /*onlyWriter=*/true);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value().removed, 1);
    EXPECT_EQ(own.value().cut, std::vector<std::string>{"00_OUTBOUND_3.EML"});
    EXPECT_EQ(own.value().restored, std::vector<std::string>{"NEW.EML"});
    EXPECT_EQ(Names(dir.file("Box")), (std::set<std::string>{"00_outbound_9.eml.new-Gh56Ij", "NEW.EML", underway}));
    ASSERT_TRUE(held.Write("\r\nbody\r\n").ok());
    ASSERT_TRUE(held.Commit().ok());
    EXPECT_EQ(TempFolder::read(dir.file("Box/00_outbound_4.eml")), "From: me@example.test\r\n\r\nbody\r\n");

    // Once its writer is done with it, a name this process gave is no longer spared: one made again
    // that a stop left behind goes.
    dir.write("Box/" + underway, "left behind");
    auto again = ClearStaleReplacements(dir.file("Box"), "*.EML", /*onlyWriter=*/true);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(Names(dir.file("Box")),
              (std::set<std::string>{"00_outbound_4.eml", "00_outbound_9.eml.new-Gh56Ij", "NEW.EML"}));
}

TEST(CaseBlindPath, WholeNewFileAppearsCompleteOrNotAtAllAndNeverReplaces) {
    TempFolder dir;
    dir.write("Taken.eml", "first message");
    // A name held exactly is refused and its file kept.
    auto taken = FileHandle::CreateWhole(dir.file("Taken.eml"), "second message");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().number, errs::FileExists);
    EXPECT_EQ(TempFolder::read(dir.file("Taken.eml")), "first message");

    // A new name gets every byte, with the usual permissions, and the name index knows it.
    std::string body(300000, 'm');
    auto made = FileHandle::CreateWhole(dir.file("New.eml"), body);
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(made.value().SyncFileSystem().ok());
    made.value().Close();
    EXPECT_EQ(TempFolder::read(dir.file("New.eml")), body);
    EXPECT_EQ(Stat(dir.file("New.eml"))->mode & 0777, 0644 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    EXPECT_EQ(ResolvePath(dir.file("NEW.EML")), dir.file("New.eml"));
    // The facts of the open file are those of the file under its name.
    auto again = FileHandle::CreateWhole(dir.file("Again.eml"), body);
    ASSERT_TRUE(again.ok());
    auto facts = again.value().Facts();
    ASSERT_TRUE(facts.ok());
    EXPECT_EQ(facts.value().size, std::int64_t(body.size()));
    EXPECT_EQ(facts.value().modified, Stat(dir.file("Again.eml"))->modified);
    EXPECT_EQ(facts.value().device, again.value().Device().value());
    again.value().Close();
    ASSERT_TRUE(RemoveFile(dir.file("Again.eml")).ok());

    // A write that fails leaves neither the name nor any other entry behind.
    {
        testing_support::FileSizeLimit limit(1000);
        auto cut = FileHandle::CreateWhole(dir.file("Cut.eml"), body);
        ASSERT_FALSE(cut.ok());
        EXPECT_EQ(cut.error().number, errs::DiskFull);
    }
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Taken.eml", "New.eml"}));
}

TEST(CaseBlindPath, AFolderReaderReadsWholeFilesByTheirNamesAndCaseBlind) {
    TempFolder dir;
    const std::string big(200000, 'x');
    dir.write("Box/a.eml", "first");
    dir.write("Box/Big.EML", big);
    dir.write("Box/empty.eml", "");
    QDir().mkpath(QString::fromStdString(dir.file("Box/Sub")));
    FolderFileReader reader(dir.file("BOX"));   // the folder itself named in another case
    EXPECT_EQ(reader.ReadAll("a.eml").value(), "first");
    EXPECT_EQ(reader.ReadAll("Big.EML").value(), big);
    EXPECT_EQ(reader.ReadAll("big.eml").value(), big);   // not there as spelled: the case-blind look
    EXPECT_EQ(reader.ReadAll("empty.eml").value(), "");
    EXPECT_EQ(reader.ReadAll("gone.eml").error().number, errs::FileNotFound);
    EXPECT_FALSE(reader.ReadAll("Sub").ok());
    // A file replaced after the reader was made is read as it is now.
    dir.write("Box/a.eml", "second, longer");
    EXPECT_EQ(reader.ReadAll("a.eml").value(), "second, longer");
    // Without its folder every read fails.
    FolderFileReader none(dir.file("Missing"));
    EXPECT_FALSE(none.ReadAll("a.eml").ok());
}

TEST(CaseBlindPath, AListingOfFoldersOnlyKeepsFoldersAndLinksToThem) {
    TempFolder dir;
    dir.write("Box/a.eml", "x");
    dir.write("Box/b.eml", "y");
    QDir().mkpath(QString::fromStdString(dir.file("Box/Sub")));
    QDir().mkpath(QString::fromStdString(dir.file("Elsewhere")));
    ASSERT_EQ(::symlink(dir.file("Elsewhere").c_str(), dir.file("Box/Linked").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("Box/a.eml").c_str(), dir.file("Box/LinkedFile").c_str()), 0);
    ListOptions options;
    options.foldersOnly = true;
    auto listed = ListFolder(dir.file("Box"), "*", options);
    ASSERT_TRUE(listed);
    std::set<std::string> folders;
    for (const DirEntry& e : listed.value())
        if (e.facts.isFolder) folders.insert(e.name);
    EXPECT_EQ(folders, (std::set<std::string>{"Linked", "Sub"}));
    for (const DirEntry& e : listed.value()) EXPECT_NE(e.name, "a.eml");
}
