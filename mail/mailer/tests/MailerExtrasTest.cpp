// The mailer's batch tools: address export of a real folder, repeated-sender and clipboard
// selection, filing in the suggestion database from the list menu, and the links window.
#include <QAction>
#include <QTimer>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextEdit>

#include "mail/editor/frmCMSTicket.h"
#include "mail/editor/modCMS.h"
#include "testing/ModalSteps.h"
#include <QLineEdit>
#include "mail/mailer/frmMailerExtras.h"
#include "mail/mailer/frmURLS.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsMessage.h"
#include "shared/cSHAREDSettings.h"
#include "testing/ScriptedDialogs.h"

using namespace mailer_testing;
using frmMailerExtras::DuplicateRows;
using frmMailerExtras::FirstAddressMentioned;

namespace {

Mail Message(const std::string& subject, const std::string& received, const std::string& from,
             const std::string& body, bool read = true) {
    Mail m;
    m.subject = subject;
    m.received = received;
    m.from = from;
    m.body = body;
    m.read = read;
    return m;
}

struct Extras : MailerFixture {
    testing_support::ScriptedDialogs dialogs;

    std::vector<std::string> SelectedSubjects() {
        std::vector<std::string> out;
        for (int r : w->SelectedRows()) out.push_back(Cell(r, MessageListModel::ColSubject));
        return out;
    }
    std::string Export(const char* action) {
        const std::string file = ProgramDir() + "/out.csv";
        platform::DialogAnswer a;
        a.text = file;
        dialogs.answer("FileSave", a);
        w->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        return ReadFile(file);
    }
};

}  // namespace

TEST(FirstAddressMentioned, TakesTheBlankDelimitedWordAroundTheFirstAt) {
    const struct {
        const char* body;
        bool found;
        const char* address;
    } cases[] = {
        {"write to  <sales@shop.example>  please", true, "sales@shop.example"},
        {"mail: bob@x.example, or call", true, "bob@x.example,"},
        {"line one\r\nann@x.example is me", true, "one\r\nann@x.example"},
        {"ann@x.example", true, "ann@x.example"},
        {"at the end ann@x.example", true, "ann@x.example"},
        {"first a@b then c@d", true, "a@b"},
        {"no address here", false, ""},
    };
    // When nothing is found, only the return value is checked; what `got` then holds is not
    // tested.
    for (const auto& c : cases) {
        std::string got;
        EXPECT_EQ(FirstAddressMentioned(c.body, got), c.found) << c.body;
        if (c.found) {
            EXPECT_EQ(got, c.address) << c.body;
        }
    }
}

// The fixed seed 29 gives the same 2,000 rows on every run. With 400 names and 700 addresses there
// are many clashes of both kinds.
TEST(DuplicateRows, OnePassMatchesThePairwiseRuleOnRandomLists) {
    // Few names and few addresses, combined at random: text and address matches cross each other.
    QRandomGenerator random(29);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 2000; ++i)
        rows.emplace_back((random.bounded(3) ? " Name " : "name ") + std::to_string(random.bounded(400)),
                          "a" + std::to_string(random.bounded(700)) + "@x");
    // This is the pairwise reference. A row already picked is never used as an anchor, so it marks
    // no later rows itself. Each unpicked row marks every later row that has the same key name or
    // the exact same address.
    std::vector<bool> picked(rows.size(), false);
    // The key trims blanks at both ends and lowercases, so " Name 7 " and "name 7" both become
    // "name 7".
    auto key = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        for (char& c : s) c = char(std::tolower((unsigned char)c));
        return s;
    };
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        if (picked[i]) continue;
        for (size_t j = i + 1; j < rows.size(); ++j)
            if (key(rows[i].first) == key(rows[j].first) || rows[i].second == rows[j].second) picked[j] = true;
    }
    // The expected indices come out ascending, because `picked` is scanned in order.
    std::vector<int> expected;
    for (size_t i = 0; i < picked.size(); ++i)
        if (picked[i]) expected.push_back(int(i));
    EXPECT_EQ(DuplicateRows(rows), expected);
}

TEST_F(Extras, DuplicateSelectionOverTenThousandRowsKeepsTheFirstOfEachSender) {
    MakeFolders({"Inbox"});
    Open();
    List().Clear();
    // Row 0 and 1 share an address under different names; rows 2 and 3 share a name with different
    // addresses; after them 9,996 rows from 3,000 senders.
    const std::vector<std::string> froms = {"Ann <ann@x.example>", "Annie <ANN@x.example>", "Sam <sam1@x.example>",
                                            "sam <sam2@x.example>"};
    // Rows are appended deferred and only become visible at Flush below, which is why Rows() is
    // asserted after it.
    auto add = [this](const std::string& from, int n) {
        auto m = std::make_shared<clsMessage>();
        m->setFrom(from);
        m->setSubject("s" + std::to_string(n));
        MessageListModel::Row row;
        row.msg = m;
        row.key = "/k/" + std::to_string(n);
        List().AppendDeferred(std::move(row));
    };
    for (size_t i = 0; i < froms.size(); ++i) add(froms[i], int(i));
    // Sender i % 3000 makes rows 4..3003 the first of each of the 3,000 senders. The remaining
    // 6,996 rows (3004..9999) repeat them.
    for (int i = 0; i < 9996; ++i) add("User " + std::to_string(i % 3000) + " <u" + std::to_string(i % 3000) + "@y.example>", 4 + i);
    List().Flush();
    ASSERT_EQ(Rows(), 10000);
    // Row 0 is selected beforehand; the result starting at 1 shows the command replaces the
    // selection instead of adding to it.
    w->MessageList()->selectionModel()->select(List().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    w->findChild<QAction*>("seldupes")->trigger();
    const std::vector<int> selected = w->SelectedRows();
    // The count is 2 + 6996: row 1 (address twin of 0), row 3 (name twin of 2), and every row from
    // 3004 on.
    ASSERT_EQ(selected.size(), 2u + 6996u);
    EXPECT_EQ(selected[0], 1);
    EXPECT_EQ(selected[1], 3);
    EXPECT_EQ(selected[2], 4 + 3000);
    EXPECT_EQ(selected.back(), 9999);
    // The progress text in panel 1 is cleared once the search finishes.
    EXPECT_EQ(w->StatusPanelText(1), "");
}

TEST_F(Extras, AFolderClickedWhileDuplicatesAreSoughtEndsTheSearchQuietly) {
    MakeFolders({"Work"});
    for (int i = 0; i < 3; ++i) Put("Inbox", {.subject = "s" + std::to_string(i)});
    Put("Work", {.subject = "w"});
    Open();
    Click("Inbox");
    // The search pumps after its first row; a click on Work then lists one row instead of three.
    platform::SetFixedNow(QDateTime(QDate(2025, 12, 9), QTime(12, 0, 5)));
    auto* timer = new QTimer(w.get());
    timer->setInterval(0);
    // The zero-interval timer fires during the search's own event pumping. It waits for progress
    // text starting with "1/", i.e. after the first row, then stops and clicks Work once.
    QObject::connect(timer, &QTimer::timeout, w.get(), [this, timer] {
        if (w->StatusPanelText(1).rfind("1/", 0) != 0) return;
        timer->stop();
        Click("Work");
    });
    timer->start();
    w->findChild<QAction*>("seldupes")->trigger();
    // Work's single row remains listed, the search selects at most one row there, and the panel
    // shows Work's count rather than progress.
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(w->SelectedRows().size() <= 1u);
    EXPECT_EQ(w->StatusPanelText(1), "1 message in Work");
}

// The window's load runs again after an unload: an export entry still exports once per click.
TEST_F(Extras, AReloadedWindowExportsOncePerClick) {
    MakeFolders({"Inbox"});
    Put("Inbox", Message("a1", "2025-12-01 09:00:01", "Ann <Ann@Example.org>", "Hello\r\n"));
    Open();
    // Unloading and showing again runs the window's load a second time before the export.
    w->UnloadNowPlease();
    w->ShowMailer();
    Click("Inbox");
    Select({"a1"});
    // Counting the dialogs asked so far proves the click below opens exactly one save prompt.
    const size_t before = dialogs.asked().size();
    EXPECT_EQ(Export("mnuExportAddr"), "ann@example.org\r\n");
    EXPECT_EQ(dialogs.asked().size(), before + 1);
}

TEST_F(Extras, ExportsWriteTheSelectedRowsAddressesAndClipboardSelectsListedSenders) {
    MakeFolders({"Inbox"});
    Put("Inbox", Message("a1", "2025-12-01 09:00:01", "Ann <Ann@Example.org>", "Reach me at  <ann.home@example.net>  any time.\r\n"));
    Put("Inbox", Message("a2", "2025-12-01 09:00:02", "bob@example.net", "No address in here.\r\n"));
    Put("Inbox", Message("a3", "2025-12-01 09:00:03", "Cy <cy@example.com>", "Call\r\ncy@work.example now\r\n"));
    Put("Inbox", Message("a4", "2025-12-01 09:00:04", "", "x@y\r\n"));
    Open();
    Click("Inbox");
    ASSERT_EQ(Rows(), 4);

    Select({"a1", "a2", "a3"});
    // Bare senders such as bob's are exported too; lines follow the selected rows' list order.
    EXPECT_EQ(Export("mnuExportAddr"), "ann@example.org\r\nbob@example.net\r\ncy@example.com\r\n");
    EXPECT_EQ(Export("mnuExportFirst"), "ann.home@example.net\r\nCall\r\ncy@work.example\r\n");
    w->MessageList()->selectionModel()->clearSelection();
    // With nothing selected, the export writes nothing.
    EXPECT_EQ(Export("mnuExportAddr"), "");

    // The clipboard lists two senders in capitals; the message without a sender is never picked.
    Select({"a2"});
    // An empty clipboard leaves the current selection (a2) as it was.
    QApplication::clipboard()->setText(QString());
    frmMailerExtras::SelectFromClipboard(*w);
    EXPECT_EQ(SelectedSubjects(), std::vector<std::string>{"a2"});
    QApplication::clipboard()->setText(QStringLiteral("Send to ANN@EXAMPLE.ORG and cy@example.com; x@y"));
    w->findChild<QAction*>("selfromclipboard")->trigger();
    std::vector<std::string> got = SelectedSubjects();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "a3"}));
    // After the clipboard selection, panel 1 still reads "Scanning".
    EXPECT_EQ(w->StatusPanelText(1), "Scanning");
}

TEST_F(Extras, SuggestionEntryFilesThePreviewedMessageAndMarksItReadAndReplied) {
    MakeFolders({"Inbox"});
    // With CMSMODE on, the list menu offers the suggestion databases found as files under DB.
    store.main.StoreSetting("CMSMODE", Variant(true));
    WriteFile(modSubs::DataFolderPath + "/DB/Folivo.txt", "");
    // An upper-case ".TXT" extension is listed too.
    WriteFile(modSubs::DataFolderPath + "/DB/Corvex.TXT", "");
    Put("Inbox", Message("idea", "2025-12-01 09:00:00", "Ann <ann@example.org>", "Make it blue.\r\n", false));
    Open();
    Click("Inbox");
    ASSERT_EQ(Rows(), 1);
    // The previewed message is the one filed, so the current row must be loaded into the preview
    // first.
    w->MessageList()->setCurrentIndex(List().index(0, 0));
    w->MessagePreview();
    ASSERT_TRUE(w->cPreviewMessage);

    auto* menu = w->findChild<QMenu*>("mnuSuggestion");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    // Entries are the file names without extension, sorted case-blind: Corvex before Folivo.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Corvex"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Folivo"));
    menu->actions()[1]->trigger();

    const std::string db = ReadFile(modSubs::DataFolderPath + "/DB/Folivo.txt");
    EXPECT_NE(db.find("Message-ID: <idea@example.org>"), std::string::npos);
    // In the database, the body follows its header block after "\r\r".
    EXPECT_NE(db.find("\r\rMake it blue."), std::string::npos) << db;
    EXPECT_EQ(ReadFile(modSubs::DataFolderPath + "/DB/Corvex.TXT"), "");
    const std::string file = ReadFile(modSubs::MessageStorePath + "/Inbox/idea.eml");
    // The stored message file itself gains the replied header.
    EXPECT_NE(file.find("X-Message-Replied: 1"), std::string::npos) << file;

    // The list's ticket entry opens the ticket editor on the previewed message.
    std::string shownSubject;
    testing_support::WhenWindowShown<frmCMSTicket>(
        [&](frmCMSTicket& e) {
            // The callback reads the editor's subject and closes it without saving, so the trigger
            // below returns.
            shownSubject = e.findChild<QLineEdit*>("txtSubject")->text().toStdString();
            e.findChild<QPushButton*>("cmdExitNoSave")->click();
        },
        200);
    w->findChild<QAction*>("mnuOpenInCMS")->trigger();
    EXPECT_EQ(shownSubject, "idea");
}

TEST(LinksWindow, ShowsDescriptionsSelectsTheFirstAndOpensTheClickedAddress) {
    testing_support::App();
    frmURLS links;
    std::vector<std::string> opened;
    links.Opener = [&](const std::string& u) { opened.push_back(u); };
    links.show();
    auto* list = links.findChild<QTreeWidget*>("ListView1");
    // Shown while empty, the list has no current item.
    EXPECT_EQ(list->currentItem(), nullptr);
    links.hide();
    // Entries added while the window is hidden are laid out at the next show, which selects the
    // first one.
    links.AddUrl("https://corvex.example/help", "Help pages");
    links.AddUrl("", "Nothing");
    links.show();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    list->setCurrentItem(list->topLevelItem(1));
    // ItemClick then Click opens the current item's address. The second entry's empty address is
    // passed to Opener as "", which is why `opened` starts with "".
    links.ListView1_ItemClick();
    links.ListView1_Click();
    list->setCurrentItem(list->topLevelItem(0));
    links.ListView1_ItemClick();
    links.ListView1_Click();
    EXPECT_EQ(opened, (std::vector<std::string>{"", "https://corvex.example/help"}));
    // The list's tooltip shows the last opened address.
    EXPECT_EQ(list->toolTip(), QStringLiteral("https://corvex.example/help"));
    links.findChild<QPushButton*>("cmdExit")->click();
    // cmdExit only hides the window, so ClearAll still works on the same list afterwards.
    EXPECT_FALSE(links.isVisible());
    links.ClearAll();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}
