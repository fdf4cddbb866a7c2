// The address book and its contacts.txt.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "mail/editor/clsContacts.h"
#include "testing/FileFaults.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

using testing_support::TempFolder;

namespace {

std::shared_ptr<clsContact> Contact(const std::string& name, const std::string& email, const std::string& tags = {}) {
    auto c = std::make_shared<clsContact>();
    c->strName = name;
    c->strEmail = email;
    c->strTags = tags;
    return c;
}

std::vector<std::string> Names(const clsContacts& book) {
    std::vector<std::string> out;
    for (const auto& c : book) out.push_back(c->strName);
    return out;
}

TEST(Contacts, SaveWritesEveryFieldInOrderAndLoadReadsItBack) {
    TempFolder dir(true);
    clsContacts book(dir.path());
    auto c = Contact("Ann Lee", "ann@h.xyz", "work, friends");
    c->strMobile = "0400";
    c->strBusPostcode = "2000";
    c->strGroupList = "club,";   // never written
    book.UpdateContact(c);
    book.AddContact(Contact("", "nobody@h.xyz"));   // an address alone: written and read back
    ASSERT_TRUE(book.SaveContacts());
    const std::string text = TempFolder::read(dir.file("contacts.txt"));
    EXPECT_EQ(text.substr(0, 61), "<contact>\r\nname Ann Lee\r\nemail ann@h.xyz\r\nmobile 0400\r\nhomead");
    EXPECT_NE(text.find("buspostcode 2000\r\ntags work, friends\r\n<contact>\r\nname \r\n"), std::string::npos);
    EXPECT_EQ(text.find("groups"), std::string::npos);

    clsContacts again(dir.path());
    again.LoadContacts();
    EXPECT_EQ(again.Count(), 2);
    EXPECT_EQ(again.ContactByKey("ANN LEEann@h.xyz")->strBusPostcode, "2000");
    EXPECT_TRUE(again.ContactExists("", "nobody@h.xyz"));
    EXPECT_EQ(again.TagsSeen.Count(), 2);
    EXPECT_EQ(again.TagsSeen.Item(2), "friends");
}

std::vector<std::string> Seen(const clsContacts& book) { return {book.TagsSeen.begin(), book.TagsSeen.end()}; }

// Tags are typed with a blank after each comma, and older books keep them so: read back or typed,
// " vip" is the tag "vip" that another contact carries, while each contact keeps its text as typed
// and the file is written back as it was.
TEST(Contacts, BlankAfterACommaMakesNoTagOfItsOwn) {
    TempFolder dir(true);
    dir.write("contacts.txt",
              "<contact>\r\nname A\r\nemail a@h\r\ntags friends, vip\r\n"
              "<contact>\r\nname B\r\nemail b@h\r\ntags vip\r\n"
              "<contact>\r\nname C\r\nemail c@h\r\ntags  , VIP ,  friends  ,\r\n");
    clsContacts book(dir.path());
    book.LoadContacts();
    EXPECT_EQ(Seen(book), (std::vector<std::string>{"friends", "vip"}));

    book.UpdateContact(Contact("D", "d@h", " work ,vip,  home"));
    EXPECT_EQ(Seen(book), (std::vector<std::string>{"friends", "vip", "work", "home"}));
    EXPECT_EQ(book.ContactByKey("Aa@h")->strTags, "friends, vip");
    ASSERT_TRUE(book.SaveContacts());
    const std::string text = TempFolder::read(dir.file("contacts.txt"));
    EXPECT_NE(text.find("\r\ntags friends, vip\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\ntags  , VIP ,  friends  ,\r\n"), std::string::npos) << text;
}

// A contact holds a tag when one of its comma-separated tags is that tag whole; the capitals and
// blanks that make no second entry in the seen tags make no difference to the match either.
TEST(Contacts, ContactHoldsATagOnlyWhole) {
    const struct {
        const char* tags;
        const char* tag;
        bool held;
    } cases[] = {
        {"vip", "vip", true},
        {"friends, vip", "vip", true},
        {" , VIP ,  friends  ,", "vip", true},
        {"vip,", "Vip", true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},   // Été, été
        {"supervip", "vip", false},
        {"vipx,xvip", "vip", false},
        {"vip list", "vip", false},
        {"v,ip", "vip", false},
        {"", "vip", false},
        {"friends, vip", "friends, vip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tags) + " / " + c.tag);
        EXPECT_EQ(clsContacts::HasTag(c.tags, c.tag), c.held);
        // A held tag is one the seen tags already have.
        TempFolder dir(true);
        clsContacts book(dir.path());
        book.UpdateContact(Contact("A", "a@h", c.tags));
        if (c.held) EXPECT_TRUE(book.TagsSeen.Exists(c.tag));
    }
}

// The file has one line per field and no escaping: a value holding line breaks (a pasted address,
// an imported field) is written on one line, so it can neither lose its later lines nor start a
// record of its own when the file is read again.
TEST(Contacts, ValuesWithLineBreaksStayInTheirRecord) {
    TempFolder dir(true);
    clsContacts book(dir.path());
    auto c = Contact("Eve\r\nAdams", "eve@h.xyz");
    c->strHomeAddr1 = "1 Road\r\nFlat 2\nTown\rState";
    c->strTags = "a\r\n<contact>\r\nname Mallory\r\nemail m@h.xyz";
    book.AddContact(c);
    book.AddContact(Contact("Bob", "bob@h.xyz"));
    ASSERT_TRUE(book.SaveContacts());

    clsContacts again(dir.path());
    again.LoadContacts();
    EXPECT_EQ(Names(again), (std::vector<std::string>{"Eve Adams", "Bob"}));
    const auto eve = again.ContactByKey("Eve Adamseve@h.xyz");
    EXPECT_EQ(eve->strHomeAddr1, "1 Road Flat 2 Town State");
    EXPECT_EQ(eve->strTags, "a <contact> name Mallory email m@h.xyz");
    EXPECT_FALSE(again.ContactExists("Mallory", "m@h.xyz"));
}

TEST(Contacts, ReaderCases) {
    TempFolder dir(true);
    dir.write("contacts.txt",
              "name Stray\r\n"                           // before the first marker: ignored
              "<CONTACT> extra text\r\n"
              "NAME  Two Blanks\r\nemail a@h.xyz\r\ngroups club,\r\nunknown x\r\nmobile\r\n"
              "<contact>\r\nname  two blanks\r\nemail A@H.XYZ\r\n"   // same key in other case
              "\r\n"                                     // a stray blank line splits nothing
              "tags t1\r\n"
              "<contact>\r\nname Last\r\nemail last@h.xyz");          // no marker, no line end
    clsContacts book(dir.path());
    book.LoadContacts();
    EXPECT_EQ(Names(book), (std::vector<std::string>{" Two Blanks", "Last"}));
    EXPECT_TRUE(book.cContacts()[0]->InGroup(" CLUB "));
    EXPECT_TRUE(book.ContactExists(" two BLANKS", "a@h.xyz"));
    EXPECT_FALSE(book.ContactExists("Someone", "a@h.xyz"));   // only the address: not a contact
    EXPECT_EQ(book.TagsSeen.Count(), 1);
}

TEST(Contacts, MissingAndEmptyFiles) {
    TempFolder dir(true);
    clsContacts book(dir.path());
    book.UpdateContact(Contact("A", "a@h", "x"));
    book.LoadContacts();   // no file: unchanged
    EXPECT_EQ(book.Count(), 1);
    EXPECT_EQ(book.TagsSeen.Count(), 1);
    dir.write("contacts.txt", "");
    book.LoadContacts();   // empty file: seen tags emptied, entries kept
    EXPECT_EQ(book.Count(), 1);
    EXPECT_EQ(book.TagsSeen.Count(), 0);
    dir.write("contacts.txt", "<contact>\r\n");
    book.LoadContacts();
    EXPECT_EQ(book.Count(), 1);
}

TEST(Contacts, UpdateMovesToTheEndAndRemoveAndLookupMisses) {
    TempFolder dir(true);
    clsContacts book(dir.path());
    book.UpdateContact(Contact("A", "a@h"));
    book.UpdateContact(Contact("B", "b@h"));
    book.UpdateContact(Contact("a", "A@H", ",one,,One,two,"));
    EXPECT_EQ(Names(book), (std::vector<std::string>{"B", "a"}));
    EXPECT_EQ(book.TagsSeen.Count(), 2);   // "One" is "one" again
    book.RemoveByKey("missing");
    EXPECT_EQ(book.Count(), 2);
    auto empty = book.ContactByKey("missing");
    EXPECT_EQ(empty->strName, "");
    EXPECT_EQ(book.Count(), 2);
    book.RemoveByKey("bB@H");
    EXPECT_EQ(Names(book), (std::vector<std::string>{"a"}));
}

TEST(Contacts, FailedSaveKeepsTheOldFile) {
    TempFolder dir(true);
    const std::string old = "<contact>\r\nname Old\r\nemail old@h\r\n";
    dir.write("contacts.txt", old);
    clsContacts book(dir.path());
    for (int i = 0; i < 50; ++i) book.UpdateContact(Contact("N" + std::to_string(i), "n@h"));
    {
        testing_support::FileSizeLimit limit(40);
        EXPECT_FALSE(book.SaveContacts());
    }
    EXPECT_EQ(TempFolder::read(dir.file("contacts.txt")), old);
}

// A book that did not load must never be saved over its file: the session's save and Quit would
// otherwise replace the user's contacts with an empty book. The failure is logged and shown once.
TEST(Contacts, ABookThatDidNotLoadIsNeverSavedOverItsFile) {
    struct Case {
        const char* what;
        std::string bytes;
        bool unreadable;
    };
    std::string utf16 = std::string("\xff\xfe", 2);
    for (char c : std::string("<contact>\r\nname Ann\r\nemail ann@h.xyz\r\n")) utf16 += std::string{c, '\0'};
    std::string random;
    for (int i = 0; i < 600; ++i) random += char((i * 73 + 11) % 256);
    const Case cases[] = {{"unreadable", "<contact>\r\nname Ann\r\nemail ann@h.xyz\r\n", true},
                          {"UTF-16", utf16, false},
                          {"random bytes", random, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir(true);
        testing_support::ScriptedDialogs dialogs;
        const std::string file = dir.write("contacts.txt", c.bytes);
        clsContacts book(dir.path());
        {
            testing_support::FileFaults faults;
            if (c.unreadable) faults.fail(platform::FileOp::Open, "contacts.txt", EACCES);
            book.LoadContacts();
        }
        EXPECT_TRUE(book.LoadFailed());
        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_NE(dialogs.prompts()[0].find("could not be read"), std::string::npos) << dialogs.prompts()[0];
        book.UpdateContact(Contact("New", "new@h.xyz"));
        EXPECT_FALSE(book.SaveContacts());
        EXPECT_FALSE(book.SaveContacts());
        EXPECT_EQ(TempFolder::read(file), c.bytes);
        EXPECT_EQ(dialogs.prompts().size(), 1u);
    }
    // A readable book saves as before, and an empty file is an empty book, not a damaged one.
    TempFolder dir(true);
    testing_support::ScriptedDialogs dialogs;
    dir.write("contacts.txt", "\r\n");
    clsContacts book(dir.path());
    book.LoadContacts();
    EXPECT_FALSE(book.LoadFailed());
    book.UpdateContact(Contact("New", "new@h.xyz"));
    EXPECT_TRUE(book.SaveContacts());
    EXPECT_TRUE(dialogs.prompts().empty());
}

TEST(Contacts, GroupListOperations) {
    clsContact c;
    c.AddToGroup("Club");
    c.AddToGroup("club");   // there already
    c.AddToGroup("Team");
    EXPECT_EQ(c.strGroupList, "Club,Team,");
    c.RenameGroup("CLUB", "Society");
    EXPECT_EQ(c.strGroupList, "Society,Team,");
    c.RemoveFromGroup("team");
    EXPECT_EQ(c.strGroupList, "Society,");
    EXPECT_FALSE(c.InGroup("Team"));
}

}  // namespace
