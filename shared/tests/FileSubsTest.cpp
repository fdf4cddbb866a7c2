/*
 * Exercises cSharedFileSubs against a temporary folder: case-blind path lookup, whole-file reading
 * and writing, numbered open files, listings into FileNameList and FileObjectList, copying, moving
 * and folder creation. Writes go through a replacement that takes the old file's place only when
 * it is complete, so failed writes and copies leave the old bytes. FileFaults makes a named
 * operation on a named file fail with a chosen errno, and FileSizeLimit caps how much may be
 * written. Failures go to the shared log, and LogText reads it back to check the error number,
 * path and method that were reported.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <cerrno>
#include <set>

#include "platform/CaseBlindPath.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedGetSpecialFolder.h"
#include "shared/cSharedLogging.h"
#include "testing/FileFaults.h"
#include "testing/TempFolder.h"

using testing_support::FileFaults;
using testing_support::TempFolder;
using platform::FileOp;

namespace {
// Items keeps the collection's order for listings whose order is tested; Sorted drops the order
// where only the members matter.
std::vector<std::string> Items(const FileNameList& c) { return {c.begin(), c.end()}; }
std::set<std::string> Sorted(const FileNameList& c) { return {c.begin(), c.end()}; }
// Logged actions are written out first, so the file text includes everything logged so far.
std::string LogText(const TempFolder& dir) {
    SharedLog().WriteActionsToLog();
    return TempFolder::read(SharedLog().CurrentLogFilename());
}
}  // namespace

// Lookup ignores case, so "mail/inbox/a.EML" finds Mail/Inbox/A.eml. A folder, with or without a
// trailing slash, is not a file, and a wildcard counts only when its first match is a file.
TEST(FileSubs, FileExistsIsTrueForFilesOnlyAndFindsOtherCases) {
    TempFolder dir;
    dir.write("Mail/Inbox/A.eml", "x");
    cSharedFileSubs f;
    EXPECT_TRUE(f.FileExists(dir.file("mail/inbox/a.EML")));
    EXPECT_FALSE(f.FileExists(dir.file("Mail/Inbox")));
    EXPECT_FALSE(f.FileExists(dir.file("Mail/Inbox/")));
    EXPECT_FALSE(f.FileExists(""));
    EXPECT_TRUE(f.FileExists(dir.file("Mail/Inbox/*.eml")));
    EXPECT_FALSE(f.FileExists(dir.file("Mail/*")));  // first match is a folder
}

// A missing file returns false and clears the text. NUL bytes and CR LF come back exactly, and an
// empty file is a success with empty text.
TEST(FileSubs, LoadTextFileKeepsEveryByteAndReportsMissingAndUnreadableFiles) {
    TempFolder dir(true);
    cSharedFileSubs f;
    std::string text = "keep";
    EXPECT_FALSE(f.LoadTextFile(dir.file("missing.txt"), text));
    EXPECT_EQ(text, "");

    dir.write("nul.txt", std::string("A\0B\r\nC\n", 7));
    EXPECT_TRUE(f.LoadTextFile(dir.file("NUL.TXT"), text));
    EXPECT_EQ(text, std::string("A\0B\r\nC\n", 7));

    dir.write("empty.txt", "");
    text = "x";
    EXPECT_TRUE(f.LoadTextFile(dir.file("empty.txt"), text));
    EXPECT_EQ(text, "");

    // A file that is there but cannot be read is a failure, never an empty success.
    dir.write("locked.txt", "secret");
    // With reads of locked.txt failing with EIO, the text keeps its old value, LastError holds
    // DeviceIO, and the log gives the number 57, the path, the method and the module cFile.
    FileFaults faults;
    faults.fail(FileOp::Read, "locked.txt", EIO);
    text = "before";
    EXPECT_FALSE(f.LoadTextFile(dir.file("locked.txt"), text));
    EXPECT_EQ(text, "before");
    EXPECT_EQ(f.LastError().number, errs::DeviceIO);
    EXPECT_NE(LogText(dir).find("Device I/O error (57) reading " + dir.file("locked.txt") +
                                " in LoadTextFile of module cFile"),
              std::string::npos);
}

// WriteTextFile adds no line end, while AppendToTextFile adds CR LF after each text. "B.TXT" finds
// b.txt, so one file holds both lines, and no numbered file is left open afterwards.
TEST(FileSubs, WriteThenLoadGivesExactlyTheTextAndAppendAddsCrLf) {
    TempFolder dir;
    cSharedFileSubs f;
    std::string got;
    ASSERT_TRUE(f.WriteTextFile(dir.file("a.txt"), "no line end"));
    ASSERT_TRUE(f.LoadTextFile(dir.file("a.txt"), got));
    EXPECT_EQ(got, "no line end");
    EXPECT_TRUE(f.AppendToTextFile(dir.file("b.txt"), "a"));
    EXPECT_TRUE(f.AppendToTextFile(dir.file("B.TXT"), "b"));
    EXPECT_EQ(TempFolder::read(dir.file("b.txt")), "a\r\nb\r\n");
    EXPECT_EQ(platform::ListFolder(dir.path(), "b.txt").value().size(), 1u);
    EXPECT_EQ(f.OpenFileCount(), 0);
}

TEST(FileSubs, AFailedWriteKeepsTheOldFileWhole) {
    TempFolder dir(true);
    cSharedFileSubs f;
    std::string path = dir.write("contacts.txt", "all my contacts");
    {
        // Writes beyond 8 bytes fail here, which is reported as DiskFull and logged as 61.
        testing_support::FileSizeLimit full(8);  // as good as a full disk
        EXPECT_FALSE(f.WriteTextFile(path, "a much longer replacement text"));
        EXPECT_EQ(f.LastError().number, errs::DiskFull);
    }
    {
        FileFaults faults;
        // Here the new bytes are written but cannot take the old file's place.
        faults.fail(FileOp::Rename, "contacts.txt", EIO);
        EXPECT_FALSE(f.WriteTextFile(path, ""));  // an empty result never erases the file either
    }
    // The old text is still there, and no replacement file is left in the folder after either
    // failure.
    EXPECT_EQ(TempFolder::read(path), "all my contacts");
    EXPECT_EQ(platform::ListFolder(dir.path(), "contacts*").value().size(), 1u);
    auto all = platform::ListFolder(dir.path()).value();
    for (auto& e : all) EXPECT_FALSE(platform::IsReplacementName(e.name)) << e.name;
    EXPECT_NE(LogText(dir).find("Disk full (61) writing " + path + " in WriteTextFile of module cFile"),
              std::string::npos);
}

// A read-only file is made writable and then written. If that fails, the write fails, the content
// stays, and the read-only line appears once in the log, since a search past the first match finds
// nothing.
TEST(FileSubs, ReadOnlyFileIsMadeWritableOrReportedOnce) {
    TempFolder dir(true);
    cSharedFileSubs f;
    std::string path = dir.write("ro.txt", "old");
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(f.isReadonly(path));
    EXPECT_TRUE(f.WriteTextFile(path, "new"));
    EXPECT_EQ(TempFolder::read(path), "new");
    EXPECT_FALSE(f.isReadonly(path));

    ::chmod(path.c_str(), 0444);
    FileFaults faults;
    faults.fail(FileOp::Chmod, "ro.txt", EPERM);
    EXPECT_FALSE(f.WriteTextFile(path, "newer"));
    EXPECT_EQ(TempFolder::read(path), "new");
    std::string log = LogText(dir);
    std::string line = path + " is read only, can't change it to read write, can't update it";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

// The program never writes a file it cannot read back: a replacement keeps the old file's
// permissions for everyone else, but its owner always may read and write it, whatever the old file
// (or the process's file-creation mask, for a new one) allowed.
TEST(FileSubs, AReplacementCanAlwaysBeReadAndWrittenByItsOwner) {
    // In each case the owner gains read and write and every other bit is kept: 0040 becomes 0640
    // and 0755 stays 0755. ReplaceFileContents on an existing file gives the same result despite
    // its 0600 argument.
    TempFolder dir(true);
    cSharedFileSubs f;
    struct Case {
        mode_t before, after;
    } cases[] = {{0000, 0600}, {0200, 0600}, {0400, 0600}, {0040, 0640}, {0640, 0640}, {0604, 0604}, {0755, 0755}};
    for (const Case& c : cases) {
        const std::string path = dir.write("memory.txt", "old");
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        EXPECT_TRUE(f.WriteTextFile(path, "new"));
        EXPECT_EQ(TempFolder::read(path), "new");
        EXPECT_EQ(platform::Stat(path)->mode & 07777, c.after) << std::oct << c.before;
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        EXPECT_TRUE(platform::ReplaceFileContents(path, "newer", 0600).ok());
        EXPECT_EQ(platform::Stat(path)->mode & 07777, c.after) << std::oct << c.before;
    }
    // Even with a mask of 0377, which removes owner write and every group and other bit, a new
    // file comes out 0600. The mask is restored before any check, so a failed expectation cannot
    // leave it set.
    const mode_t mask = ::umask(0377);
    const bool written = f.WriteTextFile(dir.file("fresh.txt"), "made");
    ::umask(mask);
    EXPECT_TRUE(written);
    EXPECT_EQ(platform::Stat(dir.file("fresh.txt"))->mode & 07777, 0600u);
}

// Erasing a missing file counts as success, and a read-only file found through another case is
// erased. A removal failing with EBUSY returns false and is logged with its path.
TEST(FileSubs, EraseFile) {
    TempFolder dir(true);
    cSharedFileSubs f;
    EXPECT_TRUE(f.EraseFile(dir.file("missing")));
    std::string ro = dir.write("ro.txt", "x");
    ::chmod(ro.c_str(), 0444);
    EXPECT_TRUE(f.EraseFile(dir.file("RO.TXT")));
    EXPECT_FALSE(f.FileExists(ro));
    std::string busy = dir.write("busy.txt", "x");
    FileFaults faults;
    faults.fail(FileOp::Remove, "busy.txt", EBUSY);
    EXPECT_FALSE(f.EraseFile(busy));
    EXPECT_NE(LogText(dir).find(") erasing " + busy + " in EraseFile of module cFile"), std::string::npos);
}

// File numbers start at 1 and take the lowest free number: output gets 1, input 2, and 2 is used
// again once input is closed. Output reaches path only at CloseFile, so reading meanwhile gives
// the old cache.
TEST(FileSubs, FileNumbersAreTheLowestFreeAndOutputReplacesOnlyOnClose) {
    TempFolder dir;
    cSharedFileSubs f;
    std::string path = dir.write("cache.xml", "old cache");
    int out = f.CreateOutputFile(path);
    int in = f.OpenFile(path);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(in, 2);
    ASSERT_TRUE(f.PrintLine(out, "<cache>").ok());
    EXPECT_EQ(TempFolder::read(path), "old cache");  // nothing changes until the file is complete
    EXPECT_EQ(f.LineInput(in).value(), "old cache");
    EXPECT_TRUE(f.AtEndOfFile(in));
    // Reading past the last line gives InputPastEnd rather than an empty line.
    EXPECT_EQ(f.LineInput(in).error().number, errs::InputPastEnd);
    f.CloseFile(in);
    EXPECT_EQ(f.OpenFile(dir.file("missing")), -1);
    int again = f.OpenAppendFile(dir.file("other.txt"));
    EXPECT_EQ(again, 2);
    f.CloseFile(again);
    ASSERT_TRUE(f.CloseFile(out).ok());
    EXPECT_EQ(TempFolder::read(path), "<cache>\r\n");

    // AbandonFile drops the half-written output, so path keeps the last complete text. A folder
    // that does not exist gives -1, and no numbered file is left open.
    int abandoned = f.CreateOutputFile(path);
    f.PrintText(abandoned, "half");
    f.AbandonFile(abandoned);
    EXPECT_EQ(TempFolder::read(path), "<cache>\r\n");
    EXPECT_EQ(f.CreateOutputFile(dir.file("no/such/folder/x.txt")), -1);
    EXPECT_EQ(f.OpenFileCount(), 0);
}

// By these cases, LinesInFile ends a line at CR LF or a lone CR but not at a lone LF ("a\nb\n" is
// one line), and counts text after the last line end. LineInput splits at a lone LF as well.
TEST(FileSubs, LineReadingAndCounting) {
    TempFolder dir;
    cSharedFileSubs f;
    struct Case {
        std::string bytes;
        long lines;
    } cases[] = {{"a\r\nb", 2},       {"a\r\nb\r\n", 2}, {"", 0},       {"a\rb\nc", 2},
                 {"\r\n\r\n", 2},     {"a\nb\n", 1},       {"a\r\r\n", 2}, {"\n", 1}};
    for (auto& c : cases) EXPECT_EQ(f.LinesInFile(dir.write("l.txt", c.bytes)), c.lines) << c.bytes;
    EXPECT_EQ(f.LinesInFile(dir.file("missing")), 0);
    int n = f.OpenFile(dir.write("r.txt", "one\r\ntwo\nthree"));
    std::vector<std::string> got;
    while (!f.AtEndOfFile(n)) got.push_back(f.LineInput(n).value());
    f.CloseFile(n);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
}

// A missing file has size 0 and ZeroDate, 30 December 1899 at midnight, and setting its date
// fails.
TEST(FileSubs, SizeDateAndSettingTheDate) {
    TempFolder dir;
    cSharedFileSubs f;
    EXPECT_EQ(f.FileSize(dir.file("missing")), 0);
    EXPECT_EQ(f.FileDate(dir.file("missing")), cSharedFileSubs::ZeroDate());
    EXPECT_EQ(cSharedFileSubs::ZeroDate(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    std::string p = dir.write("d.txt", "12345");
    EXPECT_EQ(f.FileSize(dir.file("D.TXT")), 5);
    QDateTime when(QDate(2023, 7, 1), QTime(13, 14, 15));
    ASSERT_TRUE(f.SetFileDateTime(p, when).ok());
    EXPECT_EQ(f.FileDate(p), when);
    EXPECT_FALSE(f.SetFileDateTime(dir.file("missing"), when).ok());
}

// Each character in these cases that a file name cannot hold becomes one space, and the ends are
// trimmed. "AUX" gains a 1, while "aux" and "PRN?", which ends as "PRN", do not.
TEST(FileSubs, CleanStringMakesAUsableName) {
    cSharedFileSubs f;
    struct Case {
        std::string in, out;
    } cases[] = {{"Re: a/b", "Re  a b"}, {"  spaced  ", "spaced"}, {"AUX", "AUX1"}, {"aux", "aux"},
                 {"PRN?", "PRN"},        {"say \"hi\"", "say  hi"}, {"", ""}, {"50% & more, <x>|*", "50    more   x"}};
    for (auto& c : cases) {
        std::string s = c.in;
        f.CleanString(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// Both separators are accepted. PathOnly gives "./" for a bare name where ExtractPath gives "",
// and ExtOnly takes everything after the last dot, even across a separator, so "C:\a.b\f" gives
// "b\f".
TEST(FileSubs, PathTexts) {
    using F = cSharedFileSubs;
    EXPECT_EQ(F::PathOnly("report.txt"), "./");
    EXPECT_EQ(F::ExtractPath("report.txt"), "");
    EXPECT_EQ(F::PathOnly("a/b/c.txt"), "a/b/");
    EXPECT_EQ(F::PathOnly("C:\\Mail\\x.eml"), "C:\\Mail\\");
    EXPECT_EQ(F::FileOnly("a/b/c.txt"), "c.txt");
    EXPECT_EQ(F::FileOnly("C:\\Mail\\x.eml"), "x.eml");
    EXPECT_EQ(F::ExtOnly("archive.tar.gz"), "gz");
    EXPECT_EQ(F::ExtOnly("C:\\a.b\\f"), "b\\f");
    EXPECT_EQ(F::ExtOnlyWithDot("x.eml"), ".eml");
    EXPECT_EQ(F::FileWithoutExt("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(F::FileWithoutExt("noext"), "noext");
    EXPECT_EQ(F::RemoveSlashFromEnd("/Mail/"), "/Mail");
    EXPECT_EQ(F::RemoveSlashFromEnd("/Mail"), "/Mail");
    EXPECT_EQ(F::RemoveSlashFromEnd(""), "");
    EXPECT_EQ(F::AddSlashIfMissing(""), "");
    EXPECT_EQ(F::AddSlashIfMissing("/Mail"), "/Mail/");
    EXPECT_EQ(F::AddSlashIfMissing("C:\\Mail\\"), "C:\\Mail\\");
    EXPECT_EQ(F::Combine("/Mail", "/Inbox"), "/Mail/Inbox");
    EXPECT_EQ(F::Combine("", "Inbox"), "Inbox");
    EXPECT_EQ(F::Combine("/Mail", ""), "/Mail");
    EXPECT_EQ(F::LastFolder("C:\\Mail\\Inbox\\"), "Inbox");
    EXPECT_EQ(F::LastFolder("/Mail/Inbox"), "Inbox");
    EXPECT_EQ(F::ExtractUNCShare("\\\\srv\\share\\dir\\f"), "\\\\srv\\share");
    EXPECT_EQ(F::ExtractUNCPath("\\\\srv\\share\\dir\\f"), "\\dir\\f");
    EXPECT_EQ(F::ExtractUNCPath("\\\\srv\\share"), "");
    EXPECT_EQ(F::FolderExDrive("C:\\Mail\\Inbox"), "Mail\\Inbox");
    EXPECT_EQ(F::DriveOnly("C:\\Mail"), "C");
}

// Each missing level is created, and an existing level is matched whatever its case, so "a" reuses
// "A". A folder that is already there, or a blank name, returns false, while doubled and trailing
// slashes are accepted.
TEST(FileSubs, FoldersAreCreatedLevelByLevelAndFoundCaseBlind) {
    TempFolder dir(true);
    cSharedFileSubs f;
    dir.write("A/keep", "");
    EXPECT_TRUE(f.MkMissingDir(dir.file("a/B/C")));  // absolute path, one parent present in another case
    EXPECT_TRUE(f.FolderExists(dir.file("A/B/C/")));
    EXPECT_FALSE(f.FolderExists(dir.file("a"))== false);
    EXPECT_FALSE(f.MkMissingDir(dir.file("A/B/C")));
    EXPECT_FALSE(f.MkMissingDir("   "));
    EXPECT_TRUE(f.MkMissingDir(dir.file("A//D/E/")));
    EXPECT_TRUE(f.FolderExists(dir.file("A/D/E")));
    EXPECT_EQ(Sorted([&] { FileNameList l; f.FillFolders(dir.file("A"), l); return l; }()),
              (std::set<std::string>{"B/", "D/"}));  // no second "a" beside "A"
    EXPECT_TRUE(f.FolderExists("Q:"));
    EXPECT_FALSE(f.FolderExists(dir.file("A/keep")));

    FileFaults faults;
    // When making a folder under /X fails with EACCES, the failure is logged as 70.
    faults.fail(FileOp::MakeFolder, "/X", EACCES);
    EXPECT_FALSE(f.MkMissingDir(dir.file("X/Y")));
    EXPECT_NE(LogText(dir).find("Permission denied (70) in MkMissingDir of module cFile"), std::string::npos);
}

// A missing folder returns false. A folder with files returns true, but it stays and the failure
// is logged; once empty, it is removed.
TEST(FileSubs, EraseFolderGivesTrueEvenWhenNotEmptyButLogsIt) {
    TempFolder dir(true);
    cSharedFileSubs f;
    dir.write("full/x", "");
    EXPECT_FALSE(f.EraseFolder(dir.file("none")));
    EXPECT_TRUE(f.EraseFolder(dir.file("FULL")));
    EXPECT_TRUE(f.FolderExists(dir.file("full")));
    EXPECT_NE(LogText(dir).find(") erasing " + dir.file("FULL") + " in EraseFolder of module cFile"),
              std::string::npos);
    f.EraseFile(dir.file("full/x"));
    EXPECT_TRUE(f.EraseFolder(dir.file("full")));
    EXPECT_FALSE(f.FolderExists(dir.file("full")));
}

TEST(FileSubs, FlatListingsFilterByContainedExtensionAndInclusiveDates) {
    TempFolder dir;
    cSharedFileSubs f;
    // The folder sub.eml is not a file, so listings count the six files only.
    for (auto name : {"a.eml", "b.EML", "c.txt", "nodot", "d.ml", "e.msg"}) dir.write(name, "x");
    dir.write("sub.eml/inner", "");
    FileNameList list;
    // The list is searched for the extension, so a part of a listed extension passes too.
    ASSERT_TRUE(f.FillFiles(dir.path(), "*.EML", list).ok());
    EXPECT_EQ(Sorted(list), (std::set<std::string>{"a.eml", "b.EML", "d.ml"}));
    FileNameList star;
    // "*.*" lists nothing, while an empty filter lists every file, and Exists finds a name in any
    // case.
    f.FillFiles(dir.path(), "*.*", star);
    EXPECT_TRUE(star.empty());
    FileNameList all;
    f.FillFiles(dir.path() + "/", "", all);
    EXPECT_EQ(all.Count(), 6);
    EXPECT_TRUE(all.Exists("C.TXT"));

    // Both date bounds include the cutoff, so a.eml, dated exactly at it, is listed before and
    // after.
    QDateTime cutoff(QDate(2024, 1, 1), QTime(12, 0, 0));
    f.SetFileDateTime(dir.file("a.eml"), cutoff);
    f.SetFileDateTime(dir.file("b.EML"), cutoff.addSecs(-1));
    FileNameList after, before;
    f.SetFileDateTime(dir.file("d.ml"), cutoff.addSecs(1));
    f.FillFilesAfterDate(dir.path(), "eml", after, cutoff);
    f.FillFilesBeforeDate(dir.path(), "eml", before, cutoff);
    EXPECT_EQ(Sorted(after), (std::set<std::string>{"a.eml", "d.ml"}));
    EXPECT_EQ(Sorted(before), (std::set<std::string>{"a.eml", "b.EML"}));

    // FileObjectList is read from 1, and each entry carries its folder and size.
    FileObjectList objects;
    f.FillFileObjects(dir.path(), "txt", objects);
    ASSERT_EQ(objects.Count(), 1);
    EXPECT_EQ(objects.at(1)->PathPlusFile(), dir.path() + "/c.txt");
    EXPECT_EQ(objects.at(1)->lFileSize, 1);
}

// The listed a.eml clashes with the key A.EML whatever the case, so the listing fails with
// DuplicateKey, and the item already held stays.
TEST(FileSubs, ListingIntoACollectionThatHoldsTheKeyFailsThereAndKeepsEarlierItems) {
    TempFolder dir;
    cSharedFileSubs f;
    dir.write("a.eml", "");
    FileNameList list;
    list.Add("x", "A.EML");
    auto r = f.FillFiles(dir.path(), "", list);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, errs::DuplicateKey);
    EXPECT_EQ(list.Count(), 1);
}

// A folder may hold names that differ only in capitals; every one of them is listed, whatever
// order the directory gives them in, by all four listings.
TEST(FileSubs, NamesDifferingOnlyInCapitalsAreAllListed) {
    TempFolder dir;
    cSharedFileSubs f;
    std::set<std::string> top, tree;
    for (int i = 0; i < 20; ++i) {
        for (const std::string& name : {"m" + std::to_string(i) + ".eml", "M" + std::to_string(i) + ".EML"}) {
            dir.write(name, "x");
            dir.write("sub/" + name, "x");
            dir.write("SUB/" + name, "x");
            top.insert(name);
            tree.insert(name);
            tree.insert("sub/" + name);
            tree.insert("SUB/" + name);
        }
    }
    FileNameList flat, recursed;
    ASSERT_TRUE(f.FillFiles(dir.path(), "eml", flat).ok());
    EXPECT_EQ(Sorted(flat), top);
    EXPECT_EQ(flat.Count(), int(top.size()));
    ASSERT_TRUE(f.FillFilesRecursed(dir.path(), "", "eml", recursed).ok());
    EXPECT_EQ(Sorted(recursed), tree);
    EXPECT_EQ(recursed.Count(), int(tree.size()));
    FileObjectList flatObjects, treeObjects;
    ASSERT_TRUE(f.FillFileObjects(dir.path(), "eml", flatObjects).ok());
    EXPECT_EQ(flatObjects.Count(), int(top.size()));
    ASSERT_TRUE(f.FillFileObjectsRecursed(dir.path(), "", "eml", treeObjects).ok());
    EXPECT_EQ(treeObjects.Count(), int(tree.size()));
}

// Files in subfolders come before a folder's own files, deepest first, with keys relative to the
// start and joined by "/". Folder keys end in "/".
TEST(FileSubs, RecursiveListingsPutSubFoldersFirstWithRelativeKeys) {
    TempFolder dir;
    cSharedFileSubs f;
    dir.write("x.txt", "");
    dir.write("s/y.txt", "");
    dir.write("s/t/z.txt", "");
    FileNameList files;
    ASSERT_TRUE(f.FillFilesRecursed(dir.path(), "", "", files).ok());
    EXPECT_EQ(Items(files), (std::vector<std::string>{"s/t/z.txt", "s/y.txt", "x.txt"}));
    EXPECT_TRUE(files.Exists("S/Y.TXT"));
    FileNameList folders;
    f.FillFoldersRecursed(dir.path(), "", folders);
    EXPECT_EQ(Items(folders), (std::vector<std::string>{"s/", "s/t/"}));
    FileObjectList objects;
    f.FillFileObjectsRecursed(dir.path(), "", "", objects);
    ASSERT_EQ(objects.Count(), 3);
    EXPECT_EQ(objects.at(2)->strRelativePath, "s/");
    EXPECT_EQ(objects.at(2)->RelativePathPlusFile(), "s/y.txt");

    // A listing stopped from an event ends at its next folder level.
    std::vector<long> counts;
    // Count is first sent with 0, and setting StopFillFiles there keeps the listing from entering
    // any subfolder, so only the top file x.txt is listed.
    QObject::connect(&f, &cSharedFileSubs::Count, [&](long n) {
        counts.push_back(n);
        f.StopFillFiles = true;
    });
    FileNameList stopped;
    f.FillFilesRecursed(dir.path(), "", "", stopped);
    EXPECT_EQ(counts, std::vector<long>{0});
    EXPECT_EQ(Items(stopped), std::vector<std::string>{"x.txt"});
}

// The copy goes onto the existing Backup/SRC.EML, though it is read-only and named in other
// capitals, and the destination takes the source's date. One file remains.
TEST(FileSubs, CopyReplacesKeepsDateAndGivesItsOutcomeCodes) {
    TempFolder dir(true);
    cSharedFileSubs f;
    std::string src = dir.write("src.eml", "message");
    QDateTime when(QDate(2022, 2, 2), QTime(2, 2, 2));
    f.SetFileDateTime(src, when);
    std::string dest = dir.write("Backup/SRC.EML", "older");
    ::chmod(dest.c_str(), 0444);
    EXPECT_EQ(f.CopyFileWithRetCode(src, dir.file("backup/src.eml")), 0);  // onto the existing case variant
    EXPECT_EQ(TempFolder::read(dest), "message");
    EXPECT_EQ(f.FileDate(dest), when);
    EXPECT_EQ(platform::ListFolder(dir.file("Backup")).value().size(), 1u);

    // A destination ending in a slash takes the source's name and again matches the existing file,
    // so the count stays 1.
    EXPECT_EQ(f.CopyFileWithRetCode(src, dir.file("Backup/")), 0);  // a folder gets the source's name
    EXPECT_EQ(platform::ListFolder(dir.file("Backup")).value().size(), 1u);

    // A missing source returns 53, leaves the destination untouched and is logged.
    EXPECT_EQ(f.CopyFileWithRetCode(dir.file("gone.eml"), dest), 53);
    EXPECT_EQ(TempFolder::read(dest), "message");
    EXPECT_NE(LogText(dir).find(dir.file("gone.eml") + " doesn't exist, can't copy it"), std::string::npos);

    FileFaults faults;
    // When the destination cannot be made writable, the copy returns 75 and logs the read-only
    // line.
    faults.fail(FileOp::Chmod, "SRC.EML", EPERM);
    ::chmod(dest.c_str(), 0444);
    EXPECT_EQ(f.CopyFileWithRetCode(src, dest), 75);
    EXPECT_NE(LogText(dir).find(dest + " is read only, can't change it to read write, can't update it"),
              std::string::npos);
}

// The copy fails part way with DiskFull, yet the destination keeps its old bytes and no partial
// file is left beside the two.
TEST(FileSubs, ACopyThatFailsHalfWayLeavesTheOldDestination) {
    TempFolder dir;
    cSharedFileSubs f;
    std::string src = dir.write("big.bin", std::string(600000, 'b'));
    std::string dest = dir.write("copy.bin", "precious");
    {
        testing_support::FileSizeLimit full(300000);
        long code = f.CopyFileWithRetCode(src, dest);
        EXPECT_EQ(code, errs::DiskFull);
    }
    EXPECT_EQ(TempFolder::read(dest), "precious");
    EXPECT_EQ(platform::ListFolder(dir.path()).value().size(), 2u);
}

// Copying goes in blocks of 256000 bytes, and progress is reported after every sixth. 2000000
// bytes is seven full blocks and part of an eighth, so the only report comes after 6 × 256000 =
// 1536000 bytes.
TEST(FileSubs, BlockCopyReportsProgressAfterEverySixthBlock) {
    TempFolder dir;
    cSharedFileSubs f;
    std::vector<std::pair<qint64, qint64>> reports;
    QObject::connect(&f, &cSharedFileSubs::Progress,
                     [&](const std::string&, qint64 done, qint64 total) { reports.emplace_back(done, total); });
    std::string body(2000000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
    std::string src = dir.write("two.bin", body);
    ASSERT_TRUE(f.CopyFile(src, dir.file("two.copy")));
    EXPECT_EQ(TempFolder::read(dir.file("two.copy")), body);
    EXPECT_EQ(reports, (std::vector<std::pair<qint64, qint64>>{{1536000, 2000000}}));
    EXPECT_EQ(f.ReadCopyFileSize(), 2000000);
    EXPECT_EQ(f.ReadCopyFileProgress(), 2000000);

    reports.clear();
    // One exact block never reaches a sixth, so nothing is reported, and an empty source still
    // produces an empty copy.
    ASSERT_TRUE(f.CopyFile(dir.write("exact.bin", std::string(256000, 'e')), dir.file("exact.copy")));
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(f.CopyFile(dir.write("empty.bin", ""), dir.file("empty.copy")));
    EXPECT_TRUE(f.FileExists(dir.file("empty.copy")));
    EXPECT_EQ(f.FileSize(dir.file("empty.copy")), 0);
}

// The copy happens only when the source is later than the destination: equal times copy nothing, a
// missing destination is copied to, and a missing source returns false.
TEST(FileSubs, CopyIfNewerAndMove) {
    TempFolder dir;
    cSharedFileSubs f;
    std::string a = dir.write("a.txt", "new");
    std::string b = dir.write("b.txt", "old");
    QDateTime t(QDate(2020, 1, 1), QTime(0, 0));
    f.SetFileDateTime(a, t);
    f.SetFileDateTime(b, t);
    EXPECT_FALSE(f.CopyFileIfNewer(a, b));
    EXPECT_EQ(TempFolder::read(b), "old");
    f.SetFileDateTime(a, t.addSecs(1));
    EXPECT_TRUE(f.CopyFileIfNewer(a, b));
    EXPECT_EQ(TempFolder::read(b), "new");
    EXPECT_TRUE(f.CopyFileIfNewer(a, dir.file("fresh.txt")));
    EXPECT_FALSE(f.CopyFileIfNewer(dir.file("none"), dir.file("none2")));

    std::string m = dir.write("Inbox/MSG.EML", "mail");
    std::string other = dir.write("Archive/msg.eml", "other mail");
    // A destination that exists under other capitals makes the move fail, and both files keep
    // their text.
    EXPECT_FALSE(f.MoveFile(m, dir.file("archive/MSG.eml")));
    EXPECT_EQ(TempFolder::read(m), "mail");
    EXPECT_EQ(TempFolder::read(other), "other mail");
    // Renaming a file to its own name in other capitals succeeds, and the folder then shows the
    // new spelling.
    EXPECT_TRUE(f.MoveFile(m, dir.file("Inbox/msg.eml")));  // read state: lower case
    EXPECT_EQ(platform::ListFolder(dir.file("Inbox")).value().front().name, "msg.eml");
}

TEST(FileSubs, CopyFolderRecreatesTheTree) {
    TempFolder dir;
    cSharedFileSubs f;
    dir.write("src/x.txt", "x");
    dir.write("src/s/y.txt", "y");
    dir.write("src/s/t/z.txt", "z");
    QDir().mkpath(QString::fromStdString(dir.file("dest")));
    ASSERT_TRUE(f.CopyFolder(dir.file("src"), dir.file("dest/"), "", QDateTime()).ok());
    EXPECT_EQ(TempFolder::read(dir.file("dest/x.txt")), "x");
    EXPECT_EQ(TempFolder::read(dir.file("dest/s/y.txt")), "y");
    EXPECT_EQ(TempFolder::read(dir.file("dest/s/t/z.txt")), "z");
}

// SystemTempFolder follows TMPDIR and adds a trailing "/". The other special folders are either
// empty or end in "/".
TEST(FileSubs, SpecialFoldersEndWithASeparator) {
    TempFolder dir;
    qputenv("TMPDIR", QByteArray::fromStdString(dir.path()));
    cSharedGetSpecialFolder special;
    EXPECT_EQ(special.SystemTempFolder(), dir.path() + "/");
    for (const std::string& f : {special.LocalAppsFolder(), special.MyDocsFolder(), special.DesktopFolder()})
        EXPECT_TRUE(f.empty() || f.back() == '/') << f;
}
