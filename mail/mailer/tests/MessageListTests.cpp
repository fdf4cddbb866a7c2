// The mailer window's message list: rows, sorting, filters, new mail, marking, caches.
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "platform/CaseBlindPath.h"
#include "testing/FileFaults.h"
#include "testing/HeaderClick.h"

using namespace mailer_testing;

namespace {
struct MessageList : MailerFixture {
    std::vector<std::string> Subjects() { return Column(MessageListModel::ColSubject); }
    std::string IconOf(int row) { return MessageListModel::IconKey(List().RowAt(row).icon); }
    int RowOf(const std::string& subject) {
        for (int r = 0; r < Rows(); ++r)
            if (Cell(r, MessageListModel::ColSubject) == subject) return r;
        return -1;
    }
    void Select(std::initializer_list<int> rows) {
        auto* sel = w->MessageList()->selectionModel();
        sel->clearSelection();
        for (int r : rows) sel->select(List().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};
}  // namespace

TEST(MessageListTexts, IconsSizesAndScores) {
    using I = MessageListModel::Icon;
    struct Case {
        bool high, read, replied;
        const char* key;
    };
    const Case cases[] = {
        {true, false, true, "exclaimunreadreply"}, {true, false, false, "exclaimunread"}, {true, true, true, "exclaimreply"},
        {true, true, false, "blank"},              {false, false, true, "unreadreply"},   {false, false, false, "unread"},
        {false, true, true, "reply"},              {false, true, false, "blank"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MessageListModel::IconKey(MessageListModel::IconFor(c.high, c.read, c.replied)), c.key);
    EXPECT_EQ(MessageListModel::IconFor(true, true, false), I::Blank);
    EXPECT_EQ(MessageListModel::SizeText(12), "12KB");
    EXPECT_EQ(MessageListModel::SizeText(0.4f), "0.4KB");
    EXPECT_EQ(MessageListModel::BayesText(0.5f), "0.50");
    EXPECT_EQ(MessageListModel::BayesText(1), "1.00");
}

TEST_F(MessageList, RowsCarryTheMessagesStateAndTheFilesPath) {
    const std::string unread = Put("Inbox", {.subject = "Fresh", .read = false, .received = "2025-12-09 08:00:00"});
    Put("Inbox", {.subject = "Flagged", .received = "2025-12-02 08:00:00", .high = true, .replied = true});
    Put("Inbox", {.subject = "Quoted", .received = "2025-12-03 08:00:00", .from = "\"Ann Smith\" <ann@example.org>"});
    Open();
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Flagged", "Quoted", "Fresh"}));   // by receive date
    const MessageListModel::Row& fresh = List().RowAt(2);
    EXPECT_TRUE(fresh.bold);
    EXPECT_EQ(IconOf(2), "unread");
    EXPECT_EQ(fresh.key, platform::FoldKey(unread));
    EXPECT_EQ(List().data(List().index(2, 0), MessageListModel::TagRole).toString().toStdString(), platform::FoldKey(unread));
    EXPECT_EQ(fresh.colour, frmMailer::kGreen);
    EXPECT_FALSE(List().RowAt(0).bold);
    EXPECT_EQ(IconOf(0), "exclaimreply");
    EXPECT_EQ(Cell(1, MessageListModel::ColFrom), "Ann Smith");
    EXPECT_EQ(Cell(2, MessageListModel::ColSize), "1KB");
    EXPECT_EQ(Cell(2, MessageListModel::ColReceived), "2025-12-09 08:00:00");
    EXPECT_EQ(Cell(2, MessageListModel::ColBayes), "0.00");
    QFont boldFont = List().data(List().index(2, 1), Qt::FontRole).value<QFont>();
    EXPECT_TRUE(boldFont.bold());
    EXPECT_FALSE(List().data(List().index(2, 0), Qt::FontRole).isValid());   // column 0 is never bold

    // After a listing the newest row is selected and previewed.
    EXPECT_EQ(w->SelectedRows(), std::vector<int>{2});
    ASSERT_TRUE(w->cPreviewMessage);
    EXPECT_EQ(w->cPreviewMessage->Subject(), "Fresh");
    w->SelectAndPreviewSpecificMsg(9);
    EXPECT_EQ(w->SelectedRows(), std::vector<int>{2});
    w->SelectAndPreviewSpecificMsg(1);
    EXPECT_EQ(w->SelectedRows(), std::vector<int>{0});
}

TEST_F(MessageList, RowsFromTheCacheFileShowSortAndSelectAsFromTheFilesMakingOnlyUsedRecords) {
    const std::string fresh =
        Put("Inbox", {.subject = "Fresh", .read = false, .received = "2025-12-09 08:00:00", .high = true});
    Put("Inbox", {.subject = "Quoted", .received = "2025-12-03 08:00:00", .from = "\"Ann Smith\" <ann@example.org>",
                  .tags = "work"});
    Put("Inbox", {.subject = "Big", .received = "2025-12-02 08:00:00", .from = "Bob <b@x.org>",
                  .body = std::string(5000, 'x') + "\r\n"});
    auto shown = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < Rows(); ++r) {
            const MessageListModel::Row& row = List().RowAt(r);
            for (int c = MessageListModel::ColSize; c < MessageListModel::ColumnCount; ++c) out.push_back(Cell(r, c));
            out.push_back(row.key + (row.bold ? " bold " : " ") + IconOf(r) + " " + std::to_string(row.colour));
        }
        return out;
    };
    Open();
    const std::vector<std::string> fromFiles = shown();
    ASSERT_EQ(Rows(), 3);
    w->UnloadNowPlease();
    w.reset();
    ASSERT_TRUE(Exists(modSubs::InboxPath + "/cache.xml"));
    // The folder last changed long ago, so an index of its names could be kept.
    timespec t[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, modSubs::InboxPath.c_str(), t, 0), 0);

    Open();   // listed from cache.xml
    EXPECT_EQ(shown(), fromFiles);
    // The newest row is previewed: its record alone is made.
    ASSERT_EQ(w->SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(w->cPreviewMessage->Subject(), "Fresh");
    for (int r = 0; r < Rows(); ++r) EXPECT_EQ(List().RowAt(r).msg.IsMade(), r == 2) << r;
    // The program's own files were looked up without indexing the folder's names.
    EXPECT_EQ(platform::IndexedNameCount(modSubs::InboxPath), 0u);

    w->ListView1_ColumnClick(MessageListModel::ColFrom);   // the first click sorts descending
    EXPECT_EQ(Column(MessageListModel::ColFrom), (std::vector<std::string>{"Bob", "Ann Smith", "Ann"}));
    w->ListView1_ColumnClick(MessageListModel::ColSize);   // toggle off: the larger first
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Big", "Quoted", "Fresh"}));
    EXPECT_FALSE(List().RowAt(RowOf("Quoted")).msg.IsMade());

    w->SelectAndPreviewSpecificMsg(RowOf("Quoted") + 1);
    EXPECT_EQ(w->cPreviewMessage->Subject(), "Quoted");
    EXPECT_TRUE(List().RowAt(RowOf("Quoted")).msg.IsMade());
    EXPECT_FALSE(List().RowAt(RowOf("Big")).msg.IsMade());

    // Marking reaches the file, the row and the cache's record, which the row shares.
    Select({RowOf("Fresh")});
    w->MarkSelectedReadUnread(true);
    EXPECT_FALSE(Exists(fresh));
    EXPECT_FALSE(List().RowAt(RowOf("Fresh")).bold);
    EXPECT_EQ(IconOf(RowOf("Fresh")), "blank");
    EXPECT_TRUE(List().RowAt(RowOf("Fresh")).msg.Read());
    w->UnloadNowPlease();
    w.reset();
    Open();
    EXPECT_FALSE(List().RowAt(RowOf("Fresh")).bold);
}

TEST_F(MessageList, HeaderClicksToggleTheDirectionAndSizeSortsTheOtherWay) {
    Put("Inbox", {.subject = "b-small", .from = "Carl <c@x.org>"});
    Put("Inbox", {.subject = "a-big", .from = "alice <a@x.org>", .body = std::string(5000, 'x') + "\r\n"});
    Put("Inbox", {.subject = "C-mid", .from = "Bob <b@x.org>", .body = std::string(2500, 'y') + "\r\n"});
    Open();
    w->ListView1_ColumnClick(MessageListModel::ColSubject);   // the first click sorts descending
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"C-mid", "b-small", "a-big"}));
    Click("Sent Items");
    Click("Inbox");   // a new listing keeps the toggle
    w->ListView1_ColumnClick(MessageListModel::ColFrom);
    EXPECT_EQ(Column(MessageListModel::ColFrom), (std::vector<std::string>{"alice", "Bob", "Carl"}));
    w->ListView1_ColumnClick(MessageListModel::ColSize);   // toggle on: smallest first
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"b-small", "C-mid", "a-big"}));
    EXPECT_EQ(w->MessageList()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // After a size sort a new message goes to the end; after a text sort to its place.
    auto msg = modLoadSaveMsg::ReadMessageHeaders(Put("Inbox", {.subject = "B-new", .read = false, .from = "Ann <n@x.org>"}));
    w->AddNewMessage(msg->Filename(), modSubs::InboxPath + "/", msg);
    EXPECT_EQ(Subjects().back(), "B-new");
    w->ListView1_ColumnClick(MessageListModel::ColSubject);   // toggle off: ascending
    auto msg2 = modLoadSaveMsg::ReadMessageHeaders(Put("Inbox", {.subject = "Bb-newer", .read = false}));
    w->AddNewMessage(msg2->Filename(), modSubs::InboxPath, msg2);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"a-big", "B-new", "b-small", "Bb-newer", "C-mid"}));
}

// Weekday names sort Fri, Mon, Sat, Sun and sizes 10KB, 1KB, 2KB, 9KB as text; clicks on the date
// and size headers put them in time and size order, and a new message joins the Sent order by time.
TEST_F(MessageList, DateAndSizeHeadersSortByValue) {
    auto body = [](int kb) { return std::string(size_t(kb) * 1024, 'x') + "\r\n"; };
    Put("Inbox", {.subject = "fri", .received = "2026-12-14 08:00:01", .sent = "Fri, 11 Dec 2026 09:00:00 +0000", .body = body(10)});
    Put("Inbox", {.subject = "mon", .received = "2026-12-14 08:00:00", .sent = "Mon, 14 Dec 2026 01:00:00 +0000", .body = body(9)});
    Put("Inbox", {.subject = "sat", .received = "2026-12-14 08:00:03", .sent = "Sat, 12 Dec 2026 09:00:00 +0000", .body = body(2)});
    // Late on Sunday in New York is Monday morning in London.
    Put("Inbox", {.subject = "sun-ny", .received = "2026-12-14 08:00:02", .sent = "Sun, 13 Dec 2026 23:30:00 -0500", .body = body(1)});
    Open();
    frmMailer::SortToggle = false;
    QHeaderView* header = w->MessageList()->header();
    const struct {
        int section;
        std::vector<std::string> order;
    } clicks[] = {
        {MessageListModel::ColSent, {"sun-ny", "mon", "sat", "fri"}},       // first click: latest first
        {MessageListModel::ColSent, {"fri", "sat", "mon", "sun-ny"}},
        {MessageListModel::ColSize, {"sun-ny", "sat", "mon", "fri"}},       // the size runs the other way
        {MessageListModel::ColReceived, {"mon", "fri", "sun-ny", "sat"}},
        {MessageListModel::ColSent, {"sun-ny", "mon", "sat", "fri"}},
        {MessageListModel::ColSent, {"fri", "sat", "mon", "sun-ny"}},
    };
    for (const auto& c : clicks) {
        testing_support::ClickHeader(header, c.section);
        EXPECT_EQ(Subjects(), c.order) << "after a click on column " << c.section;
    }
    auto fresh = modLoadSaveMsg::ReadMessageHeaders(
        Put("Inbox", {.subject = "sun", .read = false, .sent = "Sun, 13 Dec 2026 10:00:00 +0000"}));
    w->AddNewMessage(fresh->Filename(), modSubs::InboxPath, fresh);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"fri", "sat", "sun", "mon", "sun-ny"}));
}

// Small messages all show "1KB"; the Size header still orders them by their bytes, whether the
// rows came from the messages' files or from the folder's cache (which keeps whole kilobytes).
TEST_F(MessageList, SizeHeaderOrdersMessagesWithinAKilobyteByTheirBytes) {
    // Listed by arrival: the middle one, the biggest, the smallest.
    Put("Inbox", {.subject = "mid", .received = "2025-12-01 09:00:00", .body = std::string(180, 'm') + "\r\n"});
    Put("Inbox", {.subject = "big", .received = "2025-12-02 09:00:00", .body = std::string(260, 'b') + "\r\n"});
    Put("Inbox", {.subject = "small", .received = "2025-12-03 09:00:00", .body = std::string(120, 's') + "\r\n"});
    for (bool fromCache : {false, true}) {
        SCOPED_TRACE(fromCache ? "listed from the cache" : "listed from the files");
        Open();
        if (fromCache) Click("Inbox");   // the first listing wrote the cache; this one reads it
        ASSERT_EQ(Subjects(), (std::vector<std::string>{"mid", "big", "small"}));
        EXPECT_EQ(Column(MessageListModel::ColSize), (std::vector<std::string>{"1KB", "1KB", "1KB"}));
        frmMailer::SortToggle = false;
        QHeaderView* header = w->MessageList()->header();
        testing_support::ClickHeader(header, MessageListModel::ColSize);
        EXPECT_EQ(Subjects(), (std::vector<std::string>{"small", "mid", "big"}));
        testing_support::ClickHeader(header, MessageListModel::ColSize);
        EXPECT_EQ(Subjects(), (std::vector<std::string>{"big", "mid", "small"}));
        w->UnloadNowPlease();
        w.reset();
    }
}

TEST_F(MessageList, AMouseClickOnAColumnHeaderSortsItBothWays) {
    Put("Inbox", {.subject = "banana", .received = "2025-12-01 09:00:00"});
    Put("Inbox", {.subject = "Apple", .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "cherry", .received = "2025-12-03 09:00:00"});
    Open();
    frmMailer::SortToggle = false;
    QHeaderView* header = w->MessageList()->header();
    // A press and release where the section shows, delivered to whatever is under the mouse there.
    auto click = [&](int section) {
        const QPoint inHeader(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                              header->height() / 2);
        const QPoint at = header->viewport()->mapTo(w.get(), inHeader);
        QWidget* under = w->childAt(at);
        ASSERT_EQ(under, header->viewport()) << (under ? under->objectName().toStdString() : "nothing");
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(w.get(), at));
    };
    click(MessageListModel::ColSubject);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"cherry", "banana", "Apple"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(MessageListModel::ColSubject);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Apple", "banana", "cherry"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(header->sortIndicatorSection(), int(MessageListModel::ColSubject));
}

TEST_F(MessageList, TagAndSearchFiltersRefillOnlyWhenTheTextChanged) {
    Put("Inbox", {.subject = "work-one", .tags = "work"});
    Put("Inbox", {.subject = "home-one", .tags = "home,family"});
    Put("Inbox", {.subject = "untagged", .read = false});
    Open();
    auto* tags = w->findChild<QComboBox*>("cmbTags");
    ASSERT_TRUE(tags);
    std::vector<std::string> offered;
    for (int i = 0; i < tags->count(); ++i) offered.push_back(tags->itemText(i).toStdString());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"", "family", "home", "work"}));

    int resets = 0;
    QObject::connect(&List(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    tags->setEditText("work");
    w->ApplyTagFilter();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"work-one"});
    EXPECT_EQ(w->TagFilter, "work");
    EXPECT_EQ(tags->currentText(), "work");   // the refill keeps the filter in the box
    const int after = resets;
    w->ApplyTagFilter();   // the same text: no refill
    EXPECT_EQ(resets, after);
    // A filtered view leaves the folder's unread count alone.
    EXPECT_EQ(UnreadTag("Inbox"), "1");

    tags->setEditText("");
    w->ApplyTagFilter();
    EXPECT_EQ(Rows(), 3);

    w->findChild<QLineEdit*>("txtSearchString")->setText("home-one");
    w->ApplySearchString();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"home-one"});
    EXPECT_EQ(w->SearchString, "home-one");
}

TEST_F(MessageList, QuickFilterFindsAPhraseWithABlankAsSoonAsItIsTyped) {
    // The subject as the list shows it, sent as an encoded word; another folded over two lines.
    Put("Inbox", {.subject = "=?iso-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=", .received = "2025-12-01 09:00:00"});
    Put("Inbox", {.subject = "Post aus\r\n  Mainz", .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "Haus Nord", .received = "2025-12-03 09:00:00", .from = "Max Mustermann <m@x.org>"});
    Open();
    ASSERT_EQ(Rows(), 3);
    auto* box = w->findChild<QLineEdit*>("txtSearchString");
    // Typed as a user types: each key goes where the keyboard is, and the listing each key starts
    // leaves it in the box.
    QApplication::setActiveWindow(w.get());
    box->setFocus();
    for (char c : std::string("aus M")) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, box) << "the keyboard left the box for " << (focus ? focus->objectName().toStdString() : "nothing") << " before '" << c << "'";
        QTest::keyClick(focus, c);
        QCoreApplication::processEvents();
    }
    // The typed text is in force once the events of the typing are through, with no wait.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->SearchString, "aus M");
    std::vector<std::string> shown = Subjects();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Grüße aus München", "Post aus Mainz"}));

    QTest::keyClick(box, Qt::Key_A, Qt::NoModifier);   // "aus Ma": one left
    QCoreApplication::processEvents();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Post aus Mainz"});
    box->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), 3);
}

TEST_F(MessageList, NewMailIsListedLiveInTheShownFolderAndCountedElsewhere) {
    MakeFolders({"Work"});
    Put("Inbox", {.subject = "before"});
    Put("Work", {.subject = "work-before"});
    Open();
    frmMailer::SetUnreadOnlyMarker(w->Node(NodeOf("Inbox")).key, false);
    Click("Inbox");
    EXPECT_EQ(Rows(), 0);

    // Into the shown folder: a row at once, even with the unread-only view; no receive date yet.
    auto arrived = std::make_shared<clsMessage>();
    arrived->CreateFromText("From: Zed <z@example.org>\r\nSubject: arrived\r\n\r\nHi\r\n", false);
    const std::string file = modSubs::InboxPath + "/ARRIVED.EML";
    arrived->setFilename(file);
    ASSERT_TRUE(modLoadSaveMsg::SaveMessage(*arrived));
    arrived->setReceiveDate("");
    w->AddNewMessage(file, modSubs::InboxPath + "/", arrived);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"arrived"});
    EXPECT_EQ(arrived->ReceiveDate(), "2025-12-09 12:00:00");
    EXPECT_EQ(UnreadTag("Inbox"), "1");
    EXPECT_EQ(Caption("Inbox"), "Inbox (1)");
    EXPECT_EQ(w->Node(NodeOf("Inbox")).colour, frmMailer::kGreen);

    // Into a folder not shown, not listed yet: counted and coloured, listed from disk later.
    auto other = modLoadSaveMsg::ReadMessageHeaders(Put("Work", {.subject = "work-new", .read = false}));
    w->AddNewMessage(other->Filename(), modSubs::MessageStorePath + "/Work", other);
    EXPECT_EQ(UnreadTag("Work"), "1");
    EXPECT_EQ(Caption("Work"), "Work (1)");
    EXPECT_EQ(Rows(), 1);
    EXPECT_NE(log.Text().find("Unknown cache '"), std::string::npos);
    Click("Work");
    EXPECT_EQ(Rows(), 2);

    // Into a folder listed before: from its cache when shown again.
    Click("Inbox");
    frmMailer::ClearUnreadOnlyMarkers(w->Node(NodeOf("Inbox")).key);
    auto later = modLoadSaveMsg::ReadMessageHeaders(Put("Work", {.subject = "work-later", .read = false}));
    w->AddNewMessage(later->Filename(), modSubs::MessageStorePath + "/Work", later);
    EXPECT_EQ(w->CacheFor(modSubs::MessageStorePath + "/Work")->Count(), 3);
    Click("Work");
    EXPECT_EQ(Rows(), 3);
}

TEST_F(MessageList, MarkingReadWritesTheFileFirstAndTheCountsFollow) {
    const std::string a = Put("Inbox", {.subject = "first", .read = false, .received = "2025-12-01 09:00:00"});
    Put("Inbox", {.subject = "second", .read = false, .received = "2025-12-02 09:00:00", .tags = "x"});
    Put("Inbox", {.subject = "third", .read = false, .received = "2025-12-03 09:00:00", .tags = "x"});
    Open();
    EXPECT_EQ(UnreadTag("Inbox"), "3") << log.Text();

    // A failed save changes nothing: the row stays unread, the cache too.
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, "/Inbox/", EACCES);
        faults.fail(platform::FileOp::Rename, "/Inbox/", EACCES);
        Select({RowOf("first")});
        w->MarkSelectedReadUnread(true);
    }
    EXPECT_TRUE(List().RowAt(RowOf("first")).bold);
    EXPECT_TRUE(Exists(a));
    EXPECT_EQ(UnreadTag("Inbox"), "3");

    Select({RowOf("first")});
    w->MarkSelectedReadUnread(true);
    EXPECT_FALSE(Exists(a));
    const std::string lower = modSubs::InboxPath + "/first.eml";
    ASSERT_TRUE(Exists(lower));
    EXPECT_NE(ReadFile(lower).find("X-Message-Read: 1"), std::string::npos);
    EXPECT_FALSE(List().RowAt(RowOf("first")).bold);
    EXPECT_EQ(IconOf(RowOf("first")), "blank");
    EXPECT_EQ(UnreadTag("Inbox"), "2");
    EXPECT_EQ(Caption("Inbox"), "Inbox (2)");

    // With a tag filter showing only two rows, the count is still the folder's own.
    w->findChild<QComboBox*>("cmbTags")->setEditText("x");
    w->ApplyTagFilter();
    ASSERT_EQ(Rows(), 2);
    Select({RowOf("second")});
    w->MarkSelectedReadUnread(true);
    EXPECT_EQ(UnreadTag("Inbox"), "1");
    Select({RowOf("second")});
    w->MarkSelectedReadUnread(false);
    EXPECT_EQ(UnreadTag("Inbox"), "2");
    EXPECT_TRUE(List().RowAt(RowOf("second")).bold);
}

TEST_F(MessageList, PriorityAndReplyMarksReachFileCacheAndIcon) {
    Put("Inbox", {.subject = "plain", .read = false});
    Open();
    Select({0});
    w->MarkSelectedHighPriority();
    const std::string file = modSubs::InboxPath + "/PLAIN.EML";
    EXPECT_NE(ReadFile(file).find("X-Message-HighPriority: 1"), std::string::npos);
    EXPECT_EQ(IconOf(0), "exclaimunread");
    clsCache* cache = w->CacheFor(modSubs::InboxPath);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->MailCol.Find("PLAIN.EML")->HighPriority);

    // The message window reports a sent reply: the file says so, the cache and the icon follow.
    auto rec = modLoadSaveMsg::ReadFullMessage(file);
    rec->Replied = true;
    ASSERT_TRUE(modLoadSaveMsg::SaveMessage(*rec));
    w->fEmail_MarkReplied(file);
    EXPECT_EQ(IconOf(0), "exclaimunreadreply");
    EXPECT_TRUE(cache->MailCol.Find("PLAIN.EML")->Replied);

    Select({0});
    w->MarkSelectedNormalPriority();
    EXPECT_EQ(ReadFile(file).find("X-Message-HighPriority"), std::string::npos);
    EXPECT_EQ(IconOf(0), "unreadreply");
}

TEST_F(MessageList, WithoutCachesListingsReadTheFilesAndLogNoUnknownCache) {
    store_settings::SetNoCache(true);
    Put("Inbox", {.subject = "direct", .read = false});
    Open();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"direct"});
    EXPECT_EQ(w->CacheCount(), 0);
    auto other = modLoadSaveMsg::ReadMessageHeaders(Put("Outbox", {.subject = "queued"}));
    w->AddNewMessage(other->Filename(), modSubs::OutboxPath, other);
    w->RescanAllCaches();   // does nothing at all
    EXPECT_EQ(log.Text().find("Unknown cache"), std::string::npos) << log.Text();
    EXPECT_EQ(UnreadTag("Inbox"), "1");
}

TEST_F(MessageList, WithoutCachesMarkingAndDeletingCountTheFolderAgain) {
    store_settings::SetNoCache(true);
    Put("Inbox", {.subject = "a", .read = false});
    Put("Inbox", {.subject = "b", .read = false});
    Put("Inbox", {.subject = "c", .read = false});
    Open();
    ASSERT_EQ(UnreadTag("Inbox"), "3");
    Select({RowOf("a"), RowOf("b")});
    w->MarkSelectedReadUnread(true);
    EXPECT_EQ(UnreadTag("Inbox"), "1");
    EXPECT_EQ(Caption("Inbox"), "Inbox (1)");
    Select({RowOf("c")});
    w->DeleteSelectedMessages();
    EXPECT_EQ(UnreadTag("Inbox"), "");
    EXPECT_EQ(Caption("Inbox"), "Inbox");
}

TEST_F(MessageList, UnloadWritesOnlyTheCachesThatChanged) {
    MakeFolders({"Work"});
    Put("Inbox", {.subject = "kept"});
    Put("Work", {.subject = "w"});
    Open();
    Click("Work");
    w->UnloadNowPlease();   // both caches were new: both are written
    const std::string inboxCache = modSubs::InboxPath + "/cache.xml", workCache = modSubs::MessageStorePath + "/Work/cache.xml";
    EXPECT_TRUE(Exists(inboxCache));
    EXPECT_TRUE(Exists(workCache));
    EXPECT_FALSE(w->Loaded);
    EXPECT_NE(log.Text().find("Unloading mailer"), std::string::npos);

    Open();
    Click("Work");
    QFile::remove(QString::fromStdString(inboxCache));
    QFile::remove(QString::fromStdString(workCache));
    auto msg = modLoadSaveMsg::ReadMessageHeaders(Put("Work", {.subject = "w2", .read = false}));
    w->AddNewMessage(msg->Filename(), modSubs::MessageStorePath + "/Work", msg);
    w->UnloadNowPlease();
    EXPECT_TRUE(Exists(workCache));
    EXPECT_FALSE(Exists(inboxCache));
    w.reset();
}

// A program killed while it replaced a message file or a folder's tag file leaves the half-written
// copy under its own temporary name. The next listing of that folder removes such copies once they
// are older than a minute, with or without caches; anything not of that making stays.
TEST_F(MessageList, ListingRemovesTemporaryFilesLeftByAKilledSave) {
    for (const bool noCache : {true, false}) {
        SCOPED_TRACE(noCache ? "without caches" : "with caches");
        store_settings::SetNoCache(noCache);
        MakeFolders({"Inbox"});
        const std::string inbox = modSubs::MessageStorePath + "/Inbox";
        const std::string kept = Put("Inbox", {.subject = "kept"});
        const pid_t child = ::fork();
        if (child == 0) {
            auto message = platform::FileHandle::CreateReplacement(kept);
            auto tag = platform::FileHandle::CreateReplacement(inbox + "/Unread.tag");
            if (message) (void)message.value().Write("half a mess");
            if (tag) (void)tag.value().Write("4");
            ::raise(SIGKILL);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QDir box(QString::fromStdString(inbox));
        const QStringList temps = box.entryList({QStringLiteral(".*.corvex-new-*")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(temps.size(), 2) << temps.join(' ').toStdString();
        for (const QString& t : temps) SetMtime(inbox + "/" + t.toStdString(), QDateTime::currentDateTime().addSecs(-120));
        store_testing::WriteFile(inbox + "/.Fresh.EML.corvex-new-Ab12Cd", "being written now");
        store_testing::WriteFile(inbox + "/.notes.new-x", "someone else's");
        SetMtime(inbox + "/.notes.new-x", QDateTime::currentDateTime().addSecs(-120));

        Open();
        EXPECT_EQ(Subjects(), std::vector<std::string>{"kept"});
        const QStringList after = box.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(after, (QStringList{QStringLiteral(".Fresh.EML.corvex-new-Ab12Cd"), QStringLiteral(".notes.new-x")}));
        w->UnloadNowPlease();
        w.reset();
        QDir(QString::fromStdString(inbox)).removeRecursively();
    }
}
