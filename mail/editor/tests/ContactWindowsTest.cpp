// The contacts window (manager and picker), its import of comma-separated files, and the contact
// dialog.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "EditorTestSupport.h"
#include "mail/editor/clsContacts.h"
#include "mail/editor/frmContact.h"
#include "mail/editor/frmContacts.h"
#include "mail/editor/modContacts.h"
#include "shared/cSharedLogging.h"

using editor_testing::Program;
using editor_testing::WhenShown;
using testing_support::TempFolder;

namespace {

std::shared_ptr<clsContact> Contact(const std::string& name, const std::string& mail, const std::string& tags = {}) {
    auto c = std::make_shared<clsContact>();
    c->strName = name;
    c->strEmail = mail;
    c->strTags = tags;
    return c;
}

std::vector<std::string> Keys(const clsContacts& book) {
    std::vector<std::string> out;
    for (const auto& c : book) out.push_back(c->strName + c->strEmail);
    return out;
}

QTreeWidget* List(frmContacts& w) { return w.findChild<QTreeWidget*>("lstContacts"); }
void Click(QWidget& w, const char* name) { w.findChild<QPushButton*>(name)->click(); }

// Whether the window lists the whole book of three; when it does not, the failure is noted and the
// window closed, so the test goes on to fail instead of reaching for a row that is not there.
bool ListsAllThree(frmContacts& w) {
    if (List(w)->topLevelItemCount() == 3) return true;
    ADD_FAILURE() << "the list shows " << List(w)->topLevelItemCount() << " of the book's 3 contacts";
    Click(w, "cmdCancel");
    return false;
}

class ContactWindows : public ::testing::Test {
protected:
    void SetUp() override {
        book = &editor_services::AddressBook();
        book->UpdateContact(Contact("Ann", "ann@x.example", "golf,work"));
        book->UpdateContact(Contact("Bob", "bob@x.example", "Golfers"));
        book->UpdateContact(Contact("Cy", "cy@x.example", "home"));
        // The contacts window lives for the whole run, as it does in the program, and keeps the tag
        // chosen in its filter from one use to the next: each test starts from the whole list.
        auto* tags = modContacts::ContactsWindow().findChild<QComboBox*>("cmbTags");
        if (tags->count() > 0) tags->setCurrentIndex(0);
    }
    void ImportFile(const std::string& path) {
        platform::DialogAnswer a;
        a.text = path;
        p.dialogs.answer("FileOpen", a);
        WhenShown<frmContacts>([](frmContacts& w) {
            Click(w, "cmdImport");
            Click(w, "cmdCancel");
        });
        modContacts::ViewContacts();
    }
    Program p;
    clsContacts* book = nullptr;
};

}  // namespace

TEST_F(ContactWindows, PickerReturnsOneContactAListOrNothing) {
    std::string email, name, key, list;
    // Two selected rows: their addresses in list order.
    WhenShown<frmContacts>([](frmContacts& w) {
        if (!ListsAllThree(w)) return;
        List(w)->topLevelItem(2)->setSelected(true);
        List(w)->topLevelItem(0)->setSelected(true);
        Click(w, "cmdSendSelected");
    });
    modContacts::SelectContact(email, name, key, list);
    EXPECT_EQ(list, "ann@x.example;cy@x.example");
    EXPECT_EQ(email, "");

    // One row: that contact.
    list.clear();
    WhenShown<frmContacts>([](frmContacts& w) {
        List(w)->clearSelection();
        List(w)->setCurrentItem(List(w)->topLevelItem(1));
        Click(w, "cmdSendSelected");
    });
    modContacts::SelectContact(email, name, key, list);
    EXPECT_EQ(email, "bob@x.example");
    EXPECT_EQ(name, "Bob");
    EXPECT_EQ(key, "Bobbob@x.example");
    EXPECT_EQ(list, "");

    // "Send to all" with a tag chosen lists the rows shown: "golf" is not "Golfers".
    WhenShown<frmContacts>([](frmContacts& w) {
        auto* tags = w.findChild<QComboBox*>("cmbTags");
        EXPECT_EQ(tags->count(), 5);   // the empty entry and four tags
        tags->setCurrentIndex(tags->findText("golf"));
        EXPECT_EQ(List(w)->topLevelItemCount(), 1);
        Click(w, "cmdSendAll");
    });
    modContacts::SelectContact(email, name, key, list);
    EXPECT_EQ(list, "ann@x.example");

    // Cancel empties the single results.
    email = name = key = list = "x";
    WhenShown<frmContacts>([](frmContacts& w) {
        EXPECT_FALSE(w.findChild<QPushButton*>("cmdSendAll")->isHidden());
        EXPECT_EQ(w.findChild<QPushButton*>("cmdCancel")->text(), "Cancel");
        Click(w, "cmdCancel");
    });
    modContacts::SelectContact(email, name, key, list);
    EXPECT_EQ(email, "");
    EXPECT_EQ(key, "");
    EXPECT_EQ(list, "x");
}

TEST_F(ContactWindows, ImportStoresOneContactPerMatchingLine) {
    ImportFile(CORVEX_TEST_DATA "/contacts.csv");
    ASSERT_EQ(book->Count(), 7);
    const auto ann = book->ContactByKey("Ann Ableann@x.example");
    EXPECT_EQ(ann->strMobile, "0400 111");
    EXPECT_EQ(ann->strHomeAddr1, "1 High St");   // a column name with blanks and quotes around it
    EXPECT_EQ(ann->strHomeSuburb, "Springfield");
    EXPECT_EQ(ann->strBusPhone, "555 1");
    EXPECT_EQ(ann->strGroupList, "Friends");
    EXPECT_EQ(ann->strTags, "");
    EXPECT_TRUE(book->ContactExists("Bob Baker", "bob@x.example"));
    // A comma inside quotes belongs to its field.
    EXPECT_TRUE(book->ContactExists("Cole, Carl", "carl@x.example"));
    // A line break inside quotes is one blank, as the contacts file keeps every field on one line.
    EXPECT_EQ(book->ContactByKey("Dee Dunndee@x.example")->strMobile, "0400 222");
    const std::string file = TempFolder::read(p.folder.file("Data/contacts.txt"));
    EXPECT_NE(file.find("<contact>\r\nname Dee Dunn\r\n"), std::string::npos);
    EXPECT_NE(file.find("<contact>\r\nname Cole, Carl\r\n"), std::string::npos);
    EXPECT_EQ(p.dialogs.prompts(), std::vector<std::string>{"Contacts imported: 4 added, 0 updated.\r\n"
                                                            "1 line(s) skipped:\r\n"
                                                            "Line 5: 2 field(s), but the header names 8 column(s)"});
}

// The address book's own export form: UTF-8 with a header, quoted fields where a value holds a
// comma, and lines ending in LF. Contacts already in the book take the file's values and keep what
// the file does not give them; every line left out is named with its reason, in the box and the log.
TEST_F(ContactWindows, ImportReportsAndKeepsWhatTheFileDoesNotGive) {
    book->ContactByKey("Bobbob@x.example")->strMobile = "0400 9";
    book->ContactByKey("Bobbob@x.example")->strHomePhone = "555 0";
    book->SaveContacts();
    const std::string logFile = SharedLog().CurrentLogFilename();
    SharedLog().OverrideLogFilename(p.folder.file("import.log"));
    ImportFile(p.folder.write("export.csv",
                              "Name,E-mail Address,Mobile Phone,Groups\n"          // 1
                              "\"Smith, John\",john@smith.test,0400 1,Friends\n"  // 2
                              "Ann,ann@x.example,0400 2,Golfers\n"                // 3: known, new mobile
                              "Bob,bob@x.example,,\n"                             // 4: known, nothing new
                              "short,line\n"                                      // 5
                              "\n"                                                // 6: empty, not a contact
                              ",nobody@x.example,,\n"                             // 7
                              "Nameless,,0400 3,\n"));                            // 8
    EXPECT_EQ(Keys(*book), (std::vector<std::string>{"Annann@x.example", "Bobbob@x.example", "Cycy@x.example",
                                                     "Smith, Johnjohn@smith.test"}));
    const auto ann = book->ContactByKey("Annann@x.example");
    EXPECT_EQ(ann->strTags, "golf,work");
    EXPECT_EQ(ann->strMobile, "0400 2");
    EXPECT_EQ(ann->strGroupList, "Golfers");
    const auto bob = book->ContactByKey("Bobbob@x.example");
    EXPECT_EQ(bob->strTags, "Golfers");
    EXPECT_EQ(bob->strMobile, "0400 9");
    EXPECT_EQ(bob->strHomePhone, "555 0");
    EXPECT_EQ(book->ContactByKey("Smith, Johnjohn@smith.test")->strMobile, "0400 1");

    EXPECT_EQ(p.dialogs.prompts(), std::vector<std::string>{"Contacts imported: 1 added, 2 updated.\r\n"
                                                            "3 line(s) skipped:\r\n"
                                                            "Line 5: 2 field(s), but the header names 4 column(s)\r\n"
                                                            "Line 7: no name\r\n"
                                                            "Line 8: no e-mail address"});
    // The book as saved is the book as shown, tags and all, after a restart too.
    clsContacts restarted(p.folder.file("Data"));
    restarted.LoadContacts();
    EXPECT_EQ(Keys(restarted), Keys(*book));
    EXPECT_EQ(restarted.ContactByKey("Annann@x.example")->strTags, "golf,work");
    EXPECT_EQ(restarted.ContactByKey("Bobbob@x.example")->strHomePhone, "555 0");
    SharedLog().WriteActionsToLog();
    const std::string log = TempFolder::read(p.folder.file("import.log"));
    EXPECT_NE(log.find("export.csv line 7 skipped: no name"), std::string::npos) << log;
    SharedLog().OverrideLogFilename(logFile);
}

// Quoted fields as RFC 4180 writes them, whatever ends the lines; a record that runs over several
// lines takes the number of its first, and the lines after it keep their own.
TEST(ContactImport, ReadsQuotedFieldsWithAnyLineEnds) {
    const std::string lines[] = {
        "Name,E-mail Address,\"Home Street\",Notes",
        "\"Quote \"\"Q\"\" Quinn\",q@x.example,\"1 Main St, Flat 2\",plain",
        "\"Multi", "Line\",ml@x.example,\"3 Long", "Road\",x",
        "  \"Padded\" ,pad@x.example,,",
        "Tom 5'10\",tom@x.example,,",
        "Zed,zed@x.example,\"open,",
    };
    const auto joined = [&](const std::vector<std::string>& ends) {
        std::string text;
        for (size_t i = 0; i < std::size(lines); ++i) text += lines[i] + ends[i % ends.size()];
        return text;
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"LF", joined({"\n"})},
        {"CR LF", joined({"\r\n"})},
        {"CR", joined({"\r"})},
        {"mixed", joined({"\r\n", "\n", "\r"})},
        {"byte-order mark, no final line end", "\xEF\xBB\xBF" + joined({"\n"}).substr(0, joined({"\n"}).size() - 1)},
    };
    TempFolder data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clsContacts book(data.path());
        const Result<modContactImport::Report> r = modContactImport::Import(book, c.text);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value().Text(), "Contacts imported: 4 added, 0 updated.\r\n1 line(s) skipped:\r\n"
                                    "Line 8: a quoted field is not closed");
        EXPECT_EQ(Keys(book), (std::vector<std::string>{"Quote \"Q\" Quinnq@x.example", "Multi Lineml@x.example",
                                                        "Paddedpad@x.example", "Tom 5'10\"tom@x.example"}));
        EXPECT_EQ(book.ContactByKey("Quote \"Q\" Quinnq@x.example")->strHomeAddr1, "1 Main St, Flat 2");
        EXPECT_EQ(book.ContactByKey("Multi Lineml@x.example")->strHomeAddr1, "3 Long Road");
    }
}

TEST(ContactImport, ReportNamesTheFirstSkippedLinesAndCountsTheRest) {
    std::string text = "Name,Email\n";
    for (int i = 0; i < 30; ++i) text += "only one field\n";
    TempFolder data;
    clsContacts book(data.path());
    const Result<modContactImport::Report> r = modContactImport::Import(book, text);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().Skipped.size(), 30u);
    EXPECT_EQ(r.value().Skipped.back().line, 31);
    const std::string shown = r.value().Text();
    EXPECT_NE(shown.find("30 line(s) skipped:\r\nLine 2: 1 field(s), but the header names 2 column(s)\r\n"), std::string::npos);
    EXPECT_NE(shown.find("\r\nLine 26: "), std::string::npos);
    EXPECT_EQ(shown.find("\r\nLine 27: "), std::string::npos);
    EXPECT_EQ(shown.substr(shown.rfind("\r\n")), "\r\n... and 5 more (see the log)");
}

TEST_F(ContactWindows, ImportHasNoLineLimit) {
    std::string big = "NAME,EMAIL\r\n";
    for (int i = 0; i < 33000; ++i) big += "P" + std::to_string(i) + ",p" + std::to_string(i) + "@x.example\r\n";
    ImportFile(p.folder.write("big.csv", big));
    EXPECT_EQ(book->Count(), 33003);
}

// A file saved as UTF-8 with its byte-order mark: the first column is still the name column, and
// the names come in in the book's code page and are there after a restart.
TEST_F(ContactWindows, ImportOfAUtf8FileWithItsMarkKeepsTheNames) {
    ImportFile(p.folder.write("utf8.csv", "\xEF\xBB\xBFName,E-mail Address\r\n"
                                          "J\xC3\xBCrgen M\xC3\xBCller,jm@x.example\r\n"
                                          "Zo\xC3\xAB,zoe@x.example\r\n"));
    EXPECT_TRUE(book->ContactExists("Jürgen Müller", "jm@x.example"));
    EXPECT_TRUE(book->ContactExists("Zoë", "zoe@x.example"));
    clsContacts restarted(p.folder.file("Data"));
    restarted.LoadContacts();
    EXPECT_EQ(Keys(restarted), Keys(*book));
    EXPECT_EQ(restarted.Count(), 5);
}

TEST_F(ContactWindows, ImportOfANonFileTellsTheUser) {
    const std::string before = TempFolder::read(p.folder.file("Data/contacts.txt"));
    ImportFile(p.folder.path());   // a folder, not a file
    ASSERT_FALSE(p.dialogs.prompts().empty());
    EXPECT_EQ(p.dialogs.prompts().back().rfind("Error importing contacts file", 0), 0u);
    EXPECT_EQ(book->Count(), 3);
    EXPECT_EQ(TempFolder::read(p.folder.file("Data/contacts.txt")), before);
}

TEST_F(ContactWindows, DeleteAskedYesRemovesEverySelectedRow) {
    p.dialogs.answerMsgBox(platform::vbNo);
    p.dialogs.answerMsgBox(platform::vbYes);
    WhenShown<frmContacts>([](frmContacts& w) {
        EXPECT_EQ(w.findChild<QPushButton*>("cmdCancel")->text(), "Exit");
        EXPECT_TRUE(w.findChild<QPushButton*>("cmdSendAll")->isHidden());
        if (!ListsAllThree(w)) return;
        List(w)->topLevelItem(0)->setSelected(true);
        List(w)->topLevelItem(2)->setSelected(true);
        Click(w, "cmdDelete");
        EXPECT_EQ(List(w)->topLevelItemCount(), 3);
        List(w)->topLevelItem(0)->setSelected(true);
        List(w)->topLevelItem(2)->setSelected(true);
        Click(w, "cmdDelete");
        EXPECT_EQ(List(w)->topLevelItemCount(), 1);
        Click(w, "cmdCancel");
    });
    modContacts::ViewContacts();
    EXPECT_EQ(p.dialogs.prompts(), (std::vector<std::string>{"Delete selected contact(s)?", "Delete selected contact(s)?"}));
    EXPECT_EQ(Keys(*book), std::vector<std::string>{"Bobbob@x.example"});
    const std::string file = TempFolder::read(p.folder.file("Data/contacts.txt"));
    EXPECT_EQ(file.find("ann@x.example"), std::string::npos);
    EXPECT_NE(file.find("name Bob\r\n"), std::string::npos);
}

// Tags typed with a blank after the comma share the tag with a contact tagged without one: the
// filter offers "vip" once, not indented, and lists both contacts under it.
TEST_F(ContactWindows, TagTypedAfterACommaAndBlankIsTheSameTag) {
    book->UpdateContact(Contact("Dee", "dee@x.example", "vip"));
    WhenShown<frmContacts>([](frmContacts& w) {
        WhenShown<frmContact>([](frmContact& d) {
            d.Box("txtName")->setText("Eve");
            d.Box("txtEmail")->setText("eve@x.example");
            d.Box("txtTags")->setText("friends, vip");
            Click(d, "cmdSave");
        });
        Click(w, "cmdAdd");
        auto* tags = w.findChild<QComboBox*>("cmbTags");
        QStringList offered;
        for (int i = 1; i < tags->count(); ++i) offered << tags->itemText(i);
        EXPECT_EQ(offered.count("vip"), 1) << offered.join('|').toStdString();
        EXPECT_EQ(offered.count("friends"), 1) << offered.join('|').toStdString();
        for (const QString& tag : offered) EXPECT_EQ(tag, tag.trimmed());
        tags->setCurrentIndex(tags->findText("vip"));
        QStringList listed;
        for (int i = 0; i < List(w)->topLevelItemCount(); ++i) listed << List(w)->topLevelItem(i)->text(0);
        EXPECT_EQ(listed, (QStringList{"Dee", "Eve"}));
        Click(w, "cmdCancel");
    });
    modContacts::ViewContacts();
    EXPECT_EQ(book->ContactByKey("Eveeve@x.example")->strTags, "friends, vip");
}

// A tag chosen in the filter lists the contacts that hold that whole tag, in whatever capitals the
// list shows it once, and "Send to all" writes to those and no one else: a tag that merely holds
// the text ("supervip") or is part of a longer one ("vip list") is another tag.
TEST_F(ContactWindows, TagFilterListsOnlyContactsHoldingTheWholeTag) {
    book->UpdateContact(Contact("Dee", "dee@x.example", "supervip"));
    book->UpdateContact(Contact("Eve", "eve@x.example", "friends, vip"));
    book->UpdateContact(Contact("Fay", "fay@x.example", "VIP ,work"));
    book->UpdateContact(Contact("Gus", "gus@x.example", "vip list,vipx"));
    book->UpdateContact(Contact("Hal", "hal@x.example", "work,vip"));
    const struct {
        const char* tag;
        const char* listed;
        const char* sentTo;
    } cases[] = {
        {"vip", "Eve,Fay,Hal", "eve@x.example;fay@x.example;hal@x.example"},
        {"supervip", "Dee", "dee@x.example"},
        {"work", "Ann,Fay,Hal", "ann@x.example;fay@x.example;hal@x.example"},
        {"golf", "Ann", "ann@x.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string email, name, key, list;
        WhenShown<frmContacts>([&](frmContacts& w) {
            auto* tags = w.findChild<QComboBox*>("cmbTags");
            const int at = tags->findText(c.tag, Qt::MatchExactly | Qt::MatchCaseSensitive);
            EXPECT_GT(at, 0);
            tags->setCurrentIndex(at);
            QStringList listed;
            for (int i = 0; i < List(w)->topLevelItemCount(); ++i) listed << List(w)->topLevelItem(i)->text(0);
            EXPECT_EQ(listed.join(',').toStdString(), c.listed);
            Click(w, "cmdSendAll");
        });
        modContacts::SelectContact(email, name, key, list);
        EXPECT_EQ(list, c.sentTo);
    }
}

TEST_F(ContactWindows, ContactDialogKeepsEveryFieldAndMovesTheEntryToItsNewKey) {
    auto ann = book->ContactByKey("Annann@x.example");
    ann->strHomeAddr1 = "1 High St";
    ann->strBusFax = "555 9";
    ann->strGroupList = "club,";
    WhenShown<frmContact>([](frmContact& d) {
        EXPECT_EQ(d.Box("txtHomeAddr1")->text(), "1 High St");
        EXPECT_EQ(d.Box("txtBusFax")->text(), "555 9");
        d.Box("txtName")->setText("Ann Able");
        d.Box("txtTags")->setText("  golf, work  ");
        Click(d, "cmdSave");
    });
    modContacts::EditContact("Annann@x.example");
    EXPECT_EQ(Keys(*book), (std::vector<std::string>{"Bobbob@x.example", "Cycy@x.example", "Ann Ableann@x.example"}));
    const auto moved = book->ContactByKey("Ann Ableann@x.example");
    EXPECT_EQ(moved->strHomeAddr1, "1 High St");
    EXPECT_EQ(moved->strBusFax, "555 9");
    EXPECT_EQ(moved->strTags, "golf, work");
    EXPECT_EQ(moved->strGroupList, "club,");
    EXPECT_NE(TempFolder::read(p.folder.file("Data/contacts.txt")).find("name Ann Able\r\n"), std::string::npos);

    // A key that is not in the book shows an empty form; saving adds and removes nothing.
    WhenShown<frmContact>([](frmContact& d) {
        EXPECT_EQ(d.Box("txtName")->text(), "");
        d.Box("txtName")->setText("Dee");
        d.Box("txtEmail")->setText("dee@x.example");
        Click(d, "cmdCopyBusiness");
        Click(d, "cmdSave");
    });
    modContacts::EditContact("Nobodynone@x.example");
    EXPECT_EQ(book->Count(), 4);
    EXPECT_EQ(QApplication::clipboard()->text(), "Dee\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

    // Cancel changes nothing.
    WhenShown<frmContact>([](frmContact& d) {
        d.Box("txtName")->setText("Changed");
        Click(d, "cmdCancel");
    });
    modContacts::EditContact("Bobbob@x.example");
    EXPECT_TRUE(book->ContactExists("Bob", "bob@x.example"));
    EXPECT_EQ(book->Count(), 4);
}

// A name and an address pasted with their line breaks are stored on one line each, in the book
// and in the file, so the next start reads the same entry back.
TEST_F(ContactWindows, PastedLinesAreKeptWholeAcrossARestart) {
    WhenShown<frmContact>([](frmContact& d) {
        for (const auto& [box, text] : {std::pair<const char*, const char*>{"txtName", "Eve\r\nAdams"},
                                        {"txtEmail", "eve@x.example"},
                                        {"txtHomeAddr1", "1 Road\r\nFlat 2\nTown"}}) {
            QApplication::clipboard()->setText(QString::fromLatin1(text));
            d.Box(box)->paste();
        }
        Click(d, "cmdSave");
    });
    modContacts::AddContact();
    ASSERT_TRUE(book->ContactExists("Eve Adams", "eve@x.example"));
    EXPECT_EQ(book->ContactByKey("Eve Adamseve@x.example")->strHomeAddr1, "1 Road Flat 2 Town");

    clsContacts restarted(p.folder.file("Data"));
    restarted.LoadContacts();
    EXPECT_EQ(Keys(restarted), Keys(*book));
    EXPECT_EQ(restarted.ContactByKey("Eve Adamseve@x.example")->strHomeAddr1, "1 Road Flat 2 Town");
}

TEST_F(ContactWindows, AddingAKnownSenderOpensTheEntryAsItStands) {
    book->ContactByKey("Annann@x.example")->strMobile = "0400 1";
    WhenShown<frmContact>([](frmContact& d) {
        EXPECT_EQ(d.Box("txtMobile")->text(), "0400 1");
        Click(d, "cmdSave");
    });
    modContacts::AddSenderToContacts("\"Ann\" <ANN@x.example>");
    EXPECT_EQ(book->Count(), 3);
    EXPECT_EQ(book->ContactByKey("Annann@x.example")->strMobile, "0400 1");
    EXPECT_EQ(book->ContactByKey("Annann@x.example")->strTags, "golf,work");

    // A new sender is stored with name and address, then shown.
    WhenShown<frmContact>([](frmContact& d) {
        EXPECT_EQ(d.Box("txtName")->text(), "Dora");
        EXPECT_EQ(d.Box("txtEmail")->text(), "dora@x.example");
        Click(d, "cmdCancel");
    });
    modContacts::AddSenderToContacts("Dora <dora@x.example>");
    EXPECT_TRUE(book->ContactExists("Dora", "dora@x.example"));
}

// An entry with an address and no name (or a name and no address) is saved by the dialog and must
// come back at the next start with its tags, and so outlive the save after that; an entry saved so
// by an earlier version reads back too.
TEST_F(ContactWindows, EntryWithoutANameOutlivesAQuitAndANewStart) {
    p.folder.write("Data/contacts.txt",
                   "<contact>\r\nname \r\nemail old@x.example\r\ntags club\r\n");
    book->LoadContacts();
    ASSERT_TRUE(book->ContactExists("", "old@x.example"));
    for (const auto& [name, address] : {std::pair<const char*, const char*>{"", "yozh@contacts.test"}, {"Dora", ""}}) {
        WhenShown<frmContact>([&](frmContact& d) {
            d.Box("txtName")->setText(name);
            d.Box("txtEmail")->setText(address);
            d.Box("txtTags")->setText("friends, vip");
            d.Box("txtMobile")->setText("0400 7");
            Click(d, "cmdSave");
        });
        modContacts::AddContact();
    }
    EXPECT_TRUE(p.dialogs.prompts().empty());
    ASSERT_TRUE(book->ContactExists("", "yozh@contacts.test"));
    ASSERT_TRUE(book->ContactExists("Dora", ""));
    const std::vector<std::string> keys = Keys(*book);

    // The quit saves the book; each new start loads it and, at its own quit, saves it again.
    ASSERT_TRUE(book->SaveContacts());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        clsContacts restarted(p.folder.file("Data"));
        restarted.LoadContacts();
        EXPECT_EQ(Keys(restarted), keys);
        for (const char* key : {"yozh@contacts.test", "Dora"}) {
            EXPECT_EQ(restarted.ContactByKey(key)->strTags, "friends, vip") << key;
            EXPECT_EQ(restarted.ContactByKey(key)->strMobile, "0400 7") << key;
        }
        EXPECT_EQ(restarted.ContactByKey("old@x.example")->strTags, "club");
        EXPECT_TRUE(restarted.TagsSeen.Exists("vip") && restarted.TagsSeen.Exists("club"));
        ASSERT_TRUE(restarted.SaveContacts());
    }
}

// The address box takes one address in any form people copy it in (a display name quoted or not,
// angle brackets, a comment, a mailto: link) and stores it bare; its name fills an empty Name box
// and never replaces a typed one. Tags or a second address typed after a comma, a group, a name
// alone, or a text that is no address ("a@@x.test", no local part or domain) is refused with a
// message and the dialog stays open with what was typed; an entry with neither a name nor an
// address is refused too. Blanks around an address are dropped.
TEST_F(ContactWindows, DialogTakesOneAddressInAnyFormAndRefusesTheRest) {
    const struct {
        const char* name;
        const char* typed;
        const char* stored;   // nullptr: refused
        const char* message;  // the refusal's, or the name stored
    } cases[] = {
        {"Yozh", "yozh@contacts.testfriends, vip", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@x.test; zed@x.test", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@x.test zed@x.test", nullptr, "is not an e-mail address"},
        {"Yozh", "Yozh <yozh@x.test>, Zed <zed@x.test>", nullptr, "is not an e-mail address"},
        {"Yozh", "Friends: <yozh@x.test>", nullptr, "is not an e-mail address"},
        {"", "Yozh Lee", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh", nullptr, "is not an e-mail address"},
        {"Yozh", "@x.test", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@", nullptr, "is not an e-mail address"},
        {"Yozh", "a@@x.test", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@x..test", nullptr, "is not an e-mail address"},
        {"Yozh", "yo zh@x.test", nullptr, "is not an e-mail address"},
        // copied from a page: a no-break space after it, a full-width "@" or comma in its domain
        {"Yozh", "yozh@x.test\xC2\xA0", nullptr, "is not an e-mail address"},
        {"Yozh", "\xE2\x80\x8Byozh@x.test", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@x.test\xEF\xBC\xA0" "evil.test", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@x.test\xEF\xBC\x8C" "zed.test", nullptr, "is not an e-mail address"},
        {"Yozh", "yozh@b\xC3\xBC" "cher.test", "yozh@b\xC3\xBC" "cher.test", "Yozh"},
        {"  ", "  ", nullptr, "Please enter a name or an e-mail address"},
        {"Yozh", "  yozh@contacts.test ", "yozh@contacts.test", "Yozh"},
        {"Zed", "zed.q+news@mail.x-y.test", "zed.q+news@mail.x-y.test", "Zed"},
        {"", "\"Smith, John\" <j@x.test>", "j@x.test", "Smith, John"},
        {"", "John Smith <js@x.test>", "js@x.test", "John Smith"},
        {"", "<angle@x.test>", "angle@x.test", ""},
        {"Johnny", "\"Smith, John\" <j2@x.test>", "j2@x.test", "Johnny"},
        {" ", "mailto:mo@x.test (Mo Kay)", "mo@x.test", "Mo Kay"},
        {"Ann", "mailto:ann%2Bnews@x.test", "ann+news@x.test", "Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        p.dialogs.answerMsgBox(platform::vbOK);
        const long before = book->Count();
        bool stayed = false;
        QString kept;
        WhenShown<frmContact>([&](frmContact& d) {
            d.Box("txtName")->setText(c.name);
            d.Box("txtEmail")->setText(c.typed);
            Click(d, "cmdSave");
            stayed = d.isVisible();
            kept = d.Box("txtEmail")->text();
            if (stayed) Click(d, "cmdCancel");
        });
        modContacts::AddContact();
        const std::vector<std::string> asked = p.dialogs.prompts();
        if (c.stored) {
            EXPECT_FALSE(stayed);
            EXPECT_TRUE(asked.empty()) << asked.front();
            EXPECT_TRUE(book->ContactExists(c.message, c.stored)) << Keys(*book).back();
        } else {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(kept.toStdString(), c.typed);
            EXPECT_EQ(book->Count(), before);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].find(c.message), std::string::npos) << asked[0];
        }
        platform::dialogs::Reset();
    }
    EXPECT_EQ(TempFolder::read(p.folder.file("Data/contacts.txt")).find("vip"), std::string::npos);

    // A whole column pasted into the box: the message quotes its start and stays a box that fits on
    // the screen (quoted whole, it stood thousands of pixels high, its button out of reach).
    std::string column;
    while (column.size() < 30'000) column += "yozh@x.test, ";
    p.dialogs.answerMsgBox(platform::vbOK);
    bool stayed = false;
    WhenShown<frmContact>([&](frmContact& d) {
        d.Box("txtName")->setText("Yozh");
        d.Box("txtEmail")->setText(QString::fromStdString(column));
        Click(d, "cmdSave");
        stayed = d.isVisible();
        if (stayed) Click(d, "cmdCancel");
    });
    modContacts::AddContact();
    EXPECT_TRUE(stayed);
    const std::vector<std::string> asked = p.dialogs.prompts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("\"yozh@x.test, yozh@x.test, ", 0), 0u) << asked[0].substr(0, 100);
    EXPECT_NE(asked[0].find("is not an e-mail address"), std::string::npos) << asked[0].substr(0, 100);
    EXPECT_LT(asked[0].size(), 400u);
    platform::dialogs::Reset();
}
