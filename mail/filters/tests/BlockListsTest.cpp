/*
 * Tests frmFilters' five address lists, each kept in its own text file in the fixture's folder.
 * ListOps binds a list's kind, file name and its add, remove and test members, so one test body
 * runs over all five; byDomain marks the two lists that store only an address's domain. The tests
 * check the file after each edit, matching without case, blank and line-break entries, and that a
 * new set reads nothing before ReloadFilters. FileFaults and FileSizeLimit inject read and size
 * failures to show that a list file is never replaced by a broken one; Log() reads the errors an
 * edit records.
 */
#include <cerrno>

#include <functional>

#include <QDir>

#include "FilterSetTestSupport.h"
#include "testing/FileFaults.h"

using filterset_testing::FilterSetTest;
using Kind = frmFilters::ListKind;

namespace {

// add, remove and test wrap pointers to frmFilters members and are called as add(set, text).
struct ListOps {
    const char* name;
    Kind kind;
    const char* file;
    std::function<void(frmFilters&, const std::string&)> add, remove;
    std::function<bool(const frmFilters&, const std::string&)> test;
    bool byDomain;
};

std::vector<ListOps> AllLists() {
    return {
        {"ignore", Kind::Ignored, "Ignore.txt", &frmFilters::IgnoreRecipient, &frmFilters::UnIgnoreRecipient,
         &frmFilters::Ignore, false},
        {"sender", Kind::BlockedSenders, "Blocked.txt", &frmFilters::BlockSender, &frmFilters::UnBlockSender,
         &frmFilters::BlockedSender, false},
        {"sender domain", Kind::BlockedDomains, "BlockedDomains.txt", &frmFilters::BlockSenderDomain,
         &frmFilters::UnBlockSenderDomain, &frmFilters::BlockedDomain, true},
        {"recipient domain", Kind::BlockedRecipDomains, "BlockedRecipDomains.txt", &frmFilters::BlockRecipDomain,
         &frmFilters::UnBlockRecipDomain, &frmFilters::BlockedRecipDomain, true},
        {"recipient", Kind::BlockedRecipients, "BlockedRecip.txt", &frmFilters::BlockRecip, &frmFilters::UnBlockRecip,
         &frmFilters::BlockedRecipient, false},
    };
}

}  // namespace

// Each list: an edit writes its own file at once, keys ignore case, removing the last entry erases
// the file, and a new set starts from what the files hold.
TEST_F(FilterSetTest, EveryListIsKeptInItsOwnFileAndComparesWithoutCase) {
    for (const ListOps& l : AllLists()) {
        SCOPED_TRACE(l.name);
        frmFilters set(folder);
        l.add(set, "Spammer@Example.COM");
        l.add(set, "other@second.org");
        // Address lists keep the text as typed; domain lists keep its lower-cased domain.
        const std::string first = l.byDomain ? "example.com" : "Spammer@Example.COM";
        const std::string second = l.byDomain ? "second.org" : "other@second.org";
        // Entries are written in the order added, each ending in CR LF.
        EXPECT_EQ(Read(l.file), first + "\r\n" + second + "\r\n");
        EXPECT_TRUE(l.test(set, "spammer@example.com"));
        // For a domain list any address at the domain matches, not just the one added.
        EXPECT_TRUE(l.test(set, l.byDomain ? "anyone@EXAMPLE.com" : "SPAMMER@EXAMPLE.COM"));
        EXPECT_FALSE(l.test(set, "someone@else.net"));

        frmFilters later(folder);
        // A set built on the folder holds nothing until ReloadFilters reads the files.
        EXPECT_FALSE(l.test(later, "spammer@example.com")) << "nothing is read before a reload";
        later.ReloadFilters(false);
        EXPECT_TRUE(l.test(later, "spammer@example.com"));

        // Removal finds the entry without regard to case.
        l.remove(set, "SPAMMER@example.com");
        l.remove(set, "other@second.org");
        EXPECT_FALSE(Exists(l.file)) << "an empty list has no file";
        EXPECT_FALSE(l.test(set, "spammer@example.com"));

        frmFilters fresh(folder);
        fresh.ReloadFilters(false);
        EXPECT_TRUE(fresh.ListEntries(l.kind).empty());
        l.add(fresh, "again@example.com");
        EXPECT_TRUE(Exists(l.file));
        // Removing the entry again leaves no file behind for the rest of the loop.
        l.remove(fresh, "again@example.com");
    }
}

TEST_F(FilterSetTest, BlankArgumentsNeverReachTheBlockListsButDoTheIgnoreList) {
    frmFilters set(folder);
    for (const ListOps& l : AllLists()) {
        // The ignore list is left out here because it does accept blanks, as checked below.
        if (l.kind == Kind::Ignored) continue;
        SCOPED_TRACE(l.name);
        l.add(set, "   ");
        l.add(set, "");
        l.remove(set, " ");
        EXPECT_TRUE(set.ListEntries(l.kind).empty());
        EXPECT_FALSE(Exists(l.file));
    }
    set.IgnoreRecipient("  ");
    EXPECT_EQ(set.ListEntries(Kind::Ignored), std::vector<std::string>{"  "});
    EXPECT_EQ(Read("Ignore.txt"), "  \r\n");
    frmFilters reread(folder);
    reread.ReloadFilters(false);
    // The blank entry is written out but skipped on reading, so it does not survive a reload.
    EXPECT_TRUE(reread.ListEntries(Kind::Ignored).empty()) << "blank lines are skipped when read";
}

TEST_F(FilterSetTest, DuplicateAdditionAndMissingRemovalAreLoggedAndTheFileRewrittenUnchanged) {
    frmFilters set(folder);
    set.BlockSender("a@x.com");
    // A second add that differs only in case is refused with error 457 and the first spelling
    // stays.
    set.BlockSender("A@X.com");
    EXPECT_EQ(set.ListEntries(Kind::BlockedSenders), std::vector<std::string>{"a@x.com"});
    EXPECT_EQ(Read("Blocked.txt"), "a@x.com\r\n");
    // Removing an entry that is not there logs error 5 and rewrites the file with the same
    // content.
    set.UnBlockSender("nobody@x.com");
    EXPECT_EQ(Read("Blocked.txt"), "a@x.com\r\n");
    const std::string log = Log();
    EXPECT_NE(log.find("This key is already associated with an element of this collection (457) in BlockSender of "
                       "module frmFilters"),
              std::string::npos);
    EXPECT_NE(log.find("(5) in UnBlockSender of module frmFilters"), std::string::npos);
}

TEST_F(FilterSetTest, ListFileLinesAreTakenUnchangedAndBlankOnesSkipped) {
    // Holds an empty line, an all-space line, a padded entry, a case duplicate of the first entry
    // ended by a bare LF, a line of space and TAB, and a last line with no line end.
    Write("Blocked.txt", "first@x.com\r\n\r\n   \r\n  padded@x.com \r\nfirst@X.COM\n \t \r\nlast@x.com");
    frmFilters set(folder);
    set.ReloadFilters(false);
    EXPECT_EQ(set.ListEntries(Kind::BlockedSenders),
              (std::vector<std::string>{"first@x.com", "  padded@x.com ", " \t ", "last@x.com"}))
        << "only blanks make a line empty; a TAB is kept";
    EXPECT_FALSE(set.BlockedSender("padded@x.com")) << "a padded line does not match the bare address";
    EXPECT_NE(Log().find("(457) in LoadList of module frmFilters"), std::string::npos);
}

// A hand edit of a list file is seen by the next edit of that list (or the next reload), never by
// the tests in between; edits through one set reach the other set the same way.
TEST_F(FilterSetTest, FileChangedOnDiskIsPickedUpAtTheNextEditNotByTheTests) {
    frmFilters server(folder), local(folder);
    server.ReloadFilters(false);
    local.ReloadFilters(true);
    server.BlockSender("one@x.com");
    // The local set does not see the server set's edit until it reloads.
    EXPECT_FALSE(local.BlockedSender("one@x.com"));

    // The same second, the same length: still a different file.
    Write("Blocked.txt", "one@x.com\r\ntwo@x.com\r\n");
    EXPECT_FALSE(server.BlockedSender("two@x.com"));
    server.BlockSender("three@x.com");
    EXPECT_EQ(Read("Blocked.txt"), "one@x.com\r\ntwo@x.com\r\nthree@x.com\r\n");
    EXPECT_TRUE(server.BlockedSender("two@x.com"));

    local.ReloadFilters(true);
    EXPECT_EQ(local.ListEntries(Kind::BlockedSenders),
              (std::vector<std::string>{"one@x.com", "two@x.com", "three@x.com"}));

    // A file removed by hand empties the list at the next reload.
    QFile::remove(QString::fromStdString(folder + "/Blocked.txt"));
    local.ReloadFilters(true);
    EXPECT_TRUE(local.ListEntries(Kind::BlockedSenders).empty());
}

TEST_F(FilterSetTest, AListFileThatCannotBeReadIsNeverWrittenOver) {
    Write("Blocked.txt", "keep@x.com\r\n");
    frmFilters set(folder);
    {
        testing_support::FileFaults faults;
        // Every read of the file fails with EACCES while faults is in scope.
        faults.fail(platform::FileOp::Read, "Blocked.txt", EACCES);
        set.BlockSender("new@x.com");
        // The add did try to read the file, and since it could not, it wrote nothing.
        EXPECT_GT(faults.hits(), 0);
    }
    EXPECT_EQ(Read("Blocked.txt"), "keep@x.com\r\n");
    set.BlockSender("new@x.com");
    // Once reads succeed again, the next add takes in the file and appends to it.
    EXPECT_EQ(Read("Blocked.txt"), "keep@x.com\r\nnew@x.com\r\n") << "read again once it can be";
}

TEST_F(FilterSetTest, AnEntryHoldingALineBreakIsRefused) {
    frmFilters set(folder);
    // Both a CR LF and a bare LF inside the entry are refused, and no file is created.
    set.BlockSender("a@x.com\r\nfriend@good.org");
    set.IgnoreRecipient("me@x.com\nyou@x.com");
    EXPECT_TRUE(set.ListEntries(Kind::BlockedSenders).empty());
    EXPECT_TRUE(set.ListEntries(Kind::Ignored).empty());
    EXPECT_FALSE(Exists("Blocked.txt"));
}

TEST_F(FilterSetTest, DomainsAreTakenFromTheAddressOfAHeaderText) {
    frmFilters set(folder);
    // The domain comes from the address inside the angle brackets, lower-cased; a text with no "@"
    // is stored whole.
    set.BlockSenderDomain("\"Shop\" <Sales@Mail.Shop.Example>");
    set.BlockRecipDomain("nodomain");
    EXPECT_EQ(set.ListEntries(Kind::BlockedDomains), std::vector<std::string>{"mail.shop.example"});
    EXPECT_EQ(set.ListEntries(Kind::BlockedRecipDomains), std::vector<std::string>{"nodomain"});
    EXPECT_TRUE(set.BlockedDomain("x@mail.shop.example"));
    // Only the exact domain matches; a parent domain does not.
    EXPECT_FALSE(set.BlockedDomain("x@shop.example"));
}

// A list is rewritten whole beside its file and then put in its place: a write that fails part way
// keeps every entry the file had.
TEST_F(FilterSetTest, AListSaveThatFailsKeepsTheOldFile) {
    Write("Blocked.txt", "keep@x.com\r\n");
    frmFilters set(folder);
    {
        // The rewrite needs 41 bytes, 12 for the kept entry and 29 for the new one, so a 20-byte
        // limit makes it fail part way.
        testing_support::FileSizeLimit limit(20);
        set.BlockSender("a-rather-long-address@x.com");
    }
    EXPECT_EQ(Read("Blocked.txt"), "keep@x.com\r\n");
    // Only the folder's ".keep" and the list file remain, so no partly written copy is left beside
    // it.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).join(","),
              QStringLiteral(".keep,Blocked.txt"));
}
