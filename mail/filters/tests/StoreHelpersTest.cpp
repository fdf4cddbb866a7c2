// The mail store's helpers: the exclusive-address test, the folder box, signatures and the
// whitespace remover.
#include <QComboBox>

#include "FilterSetTestSupport.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "testing/QtApp.h"

using filterset_testing::FilterSetTest;

namespace {

// Fixture that gives each test a fresh store, made only after App has been called.
class StoreHelpers : public FilterSetTest {
protected:
    StoreHelpers() {
        testing_support::App();
        store = std::make_unique<store_testing::Store>();
    }
    std::unique_ptr<store_testing::Store> store;
};

// Copies each entry's text in order, so a whole combo list is checked with one comparison; an
// empty box gives an empty vector.
std::vector<std::string> Items(const QComboBox& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.count(); ++i) out.push_back(c.itemText(i).toStdString());
    return out;
}

}  // namespace

TEST_F(StoreHelpers, ExclusiveAddressesSuppressMailToOtherAddresses) {
    // Only account 2 gets an exclusive address, so account 3's case is never suppressed.
    store->main.sSet("Exclusive0_2", Variant(std::string("me@mine.example")));
    // The cases show that the address match ignores case, a match in CC alone is enough, and an
    // address that merely contains the exclusive one is not suppressed.
    struct Case {
        int account;
        const char* to;
        const char* cc;
        bool suppressed;
    } cases[] = {{2, "ME@Mine.Example", "", false},        {2, "other@x.example", "me@mine.example", false},
                 {2, "other@x.example", "third@y.example", true}, {2, "team-me@mine.example.org", "", false},
                 {3, "anyone@x.example", "", false}};
    for (const Case& c : cases) {
        clsMessage m;
        m.setFromAccount(c.account);
        m.setTo_Email(c.to);
        m.setCC(c.cc);
        EXPECT_EQ(modMailSubs::SuppressMessage(m), c.suppressed) << c.account << " " << c.to << " " << c.cc;
    }
}

TEST_F(StoreHelpers, FolderBoxLeavesOutTheOutboxAndChoosesTheInbox) {
    // The cases show that only "Outbox/" in that exact case is left out, blank lines are dropped,
    // backslashes become slashes, every entry gains a leading slash, the first item is chosen when
    // there is no Inbox, and an empty list leaves an empty box.
    struct Case {
        const char* list;
        std::vector<std::string> items;
        const char* selected;
    } cases[] = {{"Archive/\r\nInbox/\r\nOutbox/\r\n", {"/Archive/", "/Inbox/"}, "/Inbox/"},
                 {"Archive/\r\n  \r\nWork\\Sub\\\r\n", {"/Archive/", "/Work/Sub/"}, "/Archive/"},
                 {"outbox/\r\n", {"/outbox/"}, "/outbox/"},
                 {"", {}, ""}};
    for (const Case& c : cases) {
        store_testing::WriteFile(modSubs::FolderListFile, c.list);
        QComboBox box;
        // A leftover entry shows that FillFolderCombo empties the box before filling it.
        box.addItem(QStringLiteral("stale"));
        modMailSubs::FillFolderCombo(box);
        EXPECT_EQ(Items(box), c.items) << c.list;
        EXPECT_EQ(box.currentText().toStdString(), c.selected) << c.list;
    }
}

TEST_F(StoreHelpers, SignaturesFallBackOnTheDefaultWhenBlank) {
    const std::string folder = modSubs::InboxPath;
    EXPECT_EQ(modMailSubs::GetSignature(folder), "");
    ASSERT_TRUE(modMailSubs::SaveDefaultSignature("  Regards,\r\nAnn  "));
    // The file keeps the text as given, while DefaultSignature returns it without its outer
    // blanks.
    EXPECT_EQ(store_testing::ReadFile(modSubs::MessageStorePath + "/sig.txt"), "  Regards,\r\nAnn  ");
    EXPECT_EQ(modMailSubs::DefaultSignature(), "Regards,\r\nAnn");

    // A folder signature of only spaces falls back on the default.
    ASSERT_TRUE(modMailSubs::SaveSignature(folder, "    "));
    EXPECT_EQ(modMailSubs::GetSignature(folder), "Regards,\r\nAnn");
    // The trailing slash still reaches the same sig.txt, and "\r\n" is returned as stored rather
    // than replaced by the default.
    ASSERT_TRUE(modMailSubs::SaveSignature(folder + "/", "\r\n"));
    EXPECT_EQ(modMailSubs::GetSignature(folder), "\r\n");
    EXPECT_EQ(store_testing::ReadFile(folder + "/sig.txt"), "\r\n");

    EXPECT_EQ(modMailSubs::RemoveWhitespace("a b\tc\r\nd \r e"), "abcde");
}
