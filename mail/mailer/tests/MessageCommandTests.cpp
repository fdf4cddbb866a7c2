// Commands on stored messages: replied marks, delete, and moving rows between folders by a drop.
// Each command changes the files first; rows, caches and tag files follow only a change that took.
#include <QDropEvent>
#include <QKeyEvent>
#include <algorithm>
#include <functional>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/clsMessage.h"
#include "platform/CaseBlindPath.h"
#include "platform/FolderReads.h"
#include "shared/cSharedFileSubs.h"
#include "testing/FileFaults.h"
#include "testing/ScriptedDialogs.h"
#include "mail/model/modLoadSaveMsg.h"
#include "shared/ui/mSHAREDPrinters.h"
#include <QApplication>
#include <QClipboard>

using namespace mailer_testing;

namespace {
struct MessageCommands : MailerFixture {
    // The cached record of a file (by its name, case-blind) in a folder's cache, or null.
    std::shared_ptr<clsMessage> Cached(const std::string& relative, const std::string& name) {
        clsCache* c = w->CacheFor(modSubs::MessageStorePath + "/" + relative);
        if (!c) return nullptr;
        for (int i = 1; i <= c->Count(); ++i) {
            auto m = c->Item(i);
            if (platform::FoldKey(cSharedFileSubs::FileOnly(m->Filename())) == platform::FoldKey(name)) return m;
        }
        return nullptr;
    }
    static std::vector<std::string> Files(const std::string& relative) {
        std::vector<std::string> out;
        for (const QString& f : QDir(QString::fromStdString(modSubs::MessageStorePath + "/" + relative))
                                    .entryList({"*.eml", "*.EML"}, QDir::Files, QDir::Name))
            out.push_back(f.toStdString());
        return out;
    }
    // Sends a drop of the given data onto a folder node of the tree, as the platform would.
    void DropOn(const std::string& relative, QMimeData* data) {
        auto* tree = w->findChild<QTreeWidget*>("TreeView1");
        ASSERT_TRUE(tree);
        QTreeWidgetItem* item = w->Node(NodeOf(relative)).item;
        tree->scrollToItem(item);
        const QPointF at = tree->visualItemRect(item).center();
        // The platform delivers a drop only where the drag entered first.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        delete data;
    }
    QMimeData* OwnDrag() { return List().mimeData({List().index(0, 0)}); }
    // Clicks a folder from inside a command, once `started` says its first message is done; the
    // clock moves on at every look so that the command's throttled pumps run.
    void ClickWhen(std::function<bool()> started, const std::string& folder) {
        clock_ = clock_.addSecs(1);
        platform::SetFixedNow(clock_);
        auto* timer = new QTimer(w.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, w.get(), [this, timer, started, folder] {
            clock_ = clock_.addSecs(1);
            platform::SetFixedNow(clock_);
            if (!started()) return;
            timer->stop();
            timer->deleteLater();
            Click(folder);
        });
        timer->start();
    }
    QDateTime clock_{QDate(2025, 12, 9), QTime(12, 0)};
};
}  // namespace

TEST_F(MessageCommands, RepliedMarkSavesTheFileBeforeIconAndCache) {
    Put("Inbox", {.subject = "asked"});
    Open();
    Select({"asked"});
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, "/Inbox/", EACCES);
        faults.fail(platform::FileOp::Rename, "/Inbox/", EACCES);
        w->MarkSelectedRepliedOrNot(true);
    }
    EXPECT_EQ(MessageListModel::IconKey(List().RowAt(RowOf("asked")).icon), std::string("blank"));
    ASSERT_TRUE(Cached("Inbox", "asked.eml"));
    EXPECT_FALSE(Cached("Inbox", "asked.eml")->Replied);

    w->MarkSelectedRepliedOrNot(true);
    EXPECT_NE(ReadFile(modSubs::InboxPath + "/asked.eml").find("X-Message-Replied: 1"), std::string::npos);
    EXPECT_EQ(MessageListModel::IconKey(List().RowAt(RowOf("asked")).icon), std::string("reply"));
    EXPECT_TRUE(Cached("Inbox", "asked.eml")->Replied);

    w->MarkSelectedRepliedOrNot(false);
    EXPECT_EQ(ReadFile(modSubs::InboxPath + "/asked.eml").find("X-Message-Replied: 1"), std::string::npos);
    EXPECT_FALSE(Cached("Inbox", "asked.eml")->Replied);
}

TEST_F(MessageCommands, ForeignDropsAndRefusedTargetsMoveNothing) {
    MakeFolders({"Work"});
    Put("Inbox", {.subject = "mine"});
    Open();
    Select({"mine"});
    auto* text = new QMimeData;
    text->setText(modSubs::InboxPath.c_str() + QString("/mine.eml"));
    DropOn("Work", text);
    EXPECT_TRUE(Files("Work").empty());
    EXPECT_EQ(RowOf("mine"), 0);

    // The root, the sent items and the folder shown refuse even the list's own rows; the outbox
    // takes them only from the sent items.
    for (const std::string& target : {std::string(), std::string("Sent Items"), std::string("Inbox"), std::string("Outbox")})
        EXPECT_FALSE(w->CanDropOnNode(NodeOf(target))) << target;
    EXPECT_TRUE(w->CanDropOnNode(NodeOf("Work")));
    DropOn("Sent Items", OwnDrag());
    EXPECT_TRUE(Files("Sent Items").empty());
    EXPECT_EQ(RowOf("mine"), 0);
}

TEST_F(MessageCommands, DeleteMovesToTheDeletedFolderWithSharedCountersAndReadState) {
    MakeFolders({"Deleted", "Work"});
    // Names that clash in the deleted-items folder take the one counter of this key press.
    Put("Deleted", {.subject = "twin"});
    WriteFile(modSubs::DeletedPath + "/twin_1.eml", ReadFile(modSubs::DeletedPath + "/twin.eml"));
    Put("Inbox", {.subject = "twin"});
    Put("Inbox", {.subject = "news", .read = false});
    Put("Inbox", {.subject = "stays"});
    Open();
    Click("Deleted");   // the deleted folder's cache exists, so moved mail is listed there at once
    Click("Inbox");
    ASSERT_EQ(UnreadTag("Inbox"), "1");
    Select({"twin", "news"});
    auto* list = w->MessageList();
    QKeyEvent shiftDel(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QCoreApplication::sendEvent(list, &shiftDel);
    EXPECT_EQ(Rows(), 3) << "Shift+Delete deletes nothing";
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &del);

    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"stays.eml"});
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(RowOf("stays"), 0);
    // The unread one is stored read; the clash took counter 2 after 1 was already taken.
    EXPECT_EQ(Files("Deleted"), (std::vector<std::string>{"news.eml", "twin.eml", "twin_1.eml", "twin_1_2.eml"}));
    EXPECT_NE(ReadFile(modSubs::DeletedPath + "/news.eml").find("X-Message-Read: 1"), std::string::npos);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::MessageStorePath + "/Inbox"), 0);
    EXPECT_FALSE(Cached("Inbox", "twin.eml"));
    EXPECT_FALSE(Cached("Inbox", "news.eml"));
    ASSERT_TRUE(Cached("Deleted", "news.eml"));
    EXPECT_TRUE(Cached("Deleted", "news.eml")->Read());
    EXPECT_TRUE(Cached("Deleted", "twin_1_2.eml"));
}

TEST_F(MessageCommands, DeleteErasesOnlyInsideTheDeletedItemsFolderItself) {
    // A folder of the same name elsewhere keeps its mail: its messages move to the real one.
    MakeFolders({"Deleted", "Work/deleted"});
    Put("Deleted", {.subject = "gone"});
    Put("Work/deleted", {.subject = "kept"});
    Open();
    Click("Work/deleted");
    Select({"kept"});
    w->DeleteSelectedMessages();
    EXPECT_TRUE(Files("Work/deleted").empty());
    EXPECT_EQ(Files("Deleted"), (std::vector<std::string>{"gone.eml", "kept.eml"}));

    Click("Deleted");
    Select({"gone"});
    w->DeleteSelectedMessages();
    EXPECT_EQ(Files("Deleted"), std::vector<std::string>{"kept.eml"});
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(Cached("Deleted", "gone.eml"));
}

TEST_F(MessageCommands, DropOfOwnRowsMovesFilesThenCachesTagsAndRows) {
    MakeFolders({"Work"});
    Put("Inbox", {.subject = "fresh", .read = false});
    Put("Inbox", {.subject = "old"});
    Put("Inbox", {.subject = "left"});
    Put("Work", {.subject = "there"});
    Open();
    Click("Work");    // the target's cache exists: moved mail is listed there at once
    Click("Inbox");
    ASSERT_EQ(UnreadTag("Inbox"), "1");
    Select({"fresh", "old"});
    DropOn("Work", OwnDrag());

    const std::vector<std::string> work = Files("Work");
    ASSERT_EQ(work.size(), 3u);
    // An unread message keeps its upper-case name; a read one stays lower case.
    EXPECT_EQ(std::count_if(work.begin(), work.end(), [](const std::string& f) { return f.rfind("FRESH", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(work.begin(), work.end(), [](const std::string& f) { return f.rfind("old", 0) == 0; }), 1);
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"left.eml"});
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::MessageStorePath + "/Inbox"), 0);
    EXPECT_EQ(UnreadTag("Work"), "1");
    EXPECT_FALSE(Cached("Inbox", "FRESH.EML"));
    clsCache* target = w->CacheFor(modSubs::MessageStorePath + "/Work");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Count(), 3);
    Click("Work");
    EXPECT_EQ(Rows(), 3);
}

TEST_F(MessageCommands, FoldersWhoseNamesDifferOnlyInCaseKeepTheirOwnMail) {
    // "Deleted" is the deleted-items folder; "deleted" beside it is a folder of the user's own.
    MakeFolders({"Deleted", "deleted", "Work", "work"});
    Put("Work", {.subject = "upper"});
    Put("work", {.subject = "lower", .read = false});
    Put("deleted", {.subject = "mine"});
    Put("Inbox", {.subject = "mover", .read = false});
    Open();
    ASSERT_NE(NodeOf("Work"), NodeOf("work"));
    EXPECT_EQ(w->Node(NodeOf("work")).tag, "work");
    Click("Work");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"upper"});
    Click("work");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"lower"});
    EXPECT_NE(w->CacheFor(modSubs::MessageStorePath + "/Work"), w->CacheFor(modSubs::MessageStorePath + "/work"));

    Click("Inbox");
    Select({"mover"});
    EXPECT_EQ(w->MoveSelectedToFolder(NodeOf("work")), 1);
    EXPECT_EQ(Files("work").size(), 2u);
    EXPECT_EQ(Files("Work"), std::vector<std::string>{"upper.eml"});
    EXPECT_EQ(UnreadTag("work"), "2");
    EXPECT_EQ(w->CacheFor(modSubs::MessageStorePath + "/work")->Count(), 2);
    EXPECT_EQ(w->CacheFor(modSubs::MessageStorePath + "/Work")->Count(), 1);
    Click("work");
    EXPECT_EQ(Rows(), 2);
    Click("Work");
    EXPECT_EQ(Rows(), 1);

    // Deleting in the user's "deleted" moves the mail to the deleted-items folder, never erases it.
    Click("deleted");
    Select({"mine"});
    w->DeleteSelectedMessages();
    EXPECT_TRUE(Files("deleted").empty());
    EXPECT_EQ(Files("Deleted"), std::vector<std::string>{"mine.eml"});

    w->UnloadNowPlease();
    w.reset();
    EXPECT_EQ(ReadFile(modSubs::MessageStorePath + "/Work/cache.xml").find("MOVER"), std::string::npos);
    EXPECT_NE(ReadFile(modSubs::MessageStorePath + "/work/cache.xml").find("MOVER"), std::string::npos);
}

TEST_F(MessageCommands, DeleteTakesANewNameWhenTheDeletedFolderHoldsItInAnotherCase) {
    MakeFolders({"Deleted"});
    Put("Deleted", {.subject = "news"});               // news.eml, read
    Put("Inbox", {.subject = "news", .read = false});  // NEWS.EML
    Put("Inbox", {.subject = "keep"});
    Open();
    Select({"news"});
    w->DeleteSelectedMessages();
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"keep.eml"});
    EXPECT_EQ(Files("Deleted"), (std::vector<std::string>{"news.eml", "news_1.eml"}));
    EXPECT_EQ(RowOf("news"), -1);
}

TEST_F(MessageCommands, TwinsInOneFolderBothLeaveTheListWhenMovedOrDeleted) {
    // note.eml and NOTE.EML in one folder are two messages with two rows; each leaves the list with
    // its file, the second twin too (its row holds no key of its own).
    MakeFolders({"Work"});
    Put("Inbox", {.subject = "note"});
    Put("Inbox", {.subject = "note", .read = false});
    Put("Inbox", {.subject = "keep"});
    Open();
    Click("Inbox");
    ASSERT_EQ(Rows(), 3);
    auto* sel = w->MessageList()->selectionModel();
    auto selectNotes = [&] {
        sel->clearSelection();
        for (int r = 0; r < Rows(); ++r)
            if (Cell(r, MessageListModel::ColSubject) == "note")
                sel->select(List().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    selectNotes();
    EXPECT_EQ(w->MoveSelectedToFolder(NodeOf("Work")), 2);
    EXPECT_EQ(Files("Work").size(), 2u);
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"keep.eml"});
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"keep"});

    Click("Work");
    ASSERT_EQ(Rows(), 2);
    selectNotes();
    w->DeleteSelectedMessages();
    EXPECT_TRUE(Files("Work").empty());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(MessageCommands, AFolderClickedDuringAMoveOrDeleteKeepsItsOwnMail) {
    // Long moves and deletes let the window run between messages; a click on another folder lists it
    // meanwhile. The command still acts on the messages that were selected, and only on them.
    MakeFolders({"Work", "Other"});
    Put("Inbox", {.subject = "one"});
    Put("Inbox", {.subject = "two"});
    Put("Inbox", {.subject = "three"});
    for (const char* s : {"mine1", "mine2", "mine3", "mine4"}) Put("Other", {.subject = s});
    Open();
    Click("Inbox");
    Select({"one", "two"});
    ClickWhen([] { return !Files("Work").empty(); }, "Other");
    EXPECT_EQ(w->MoveSelectedToFolder(NodeOf("Work")), 2);
    EXPECT_EQ(Files("Other").size(), 4u);
    EXPECT_EQ(Files("Work").size(), 2u);
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"three.eml"});
    EXPECT_EQ(Rows(), 4) << "the folder clicked keeps its rows";

    Select({"mine1", "mine2", "mine3"});
    ClickWhen([] { return !Files("Deleted").empty(); }, "Inbox");
    w->DeleteSelectedMessages();
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"three.eml"});
    EXPECT_EQ(Files("Other"), std::vector<std::string>{"mine4.eml"});
    EXPECT_EQ(Files("Deleted").size(), 3u);
    EXPECT_EQ(RowOf("three"), 0) << "the folder clicked keeps its rows";
}

// The source folder itself, listed from its cache while its mail moves out, never shows a message
// that has already left, and each row leaves with its message.
TEST_F(MessageCommands, TheSourceListedDuringAMoveShowsOnlyWhatIsStillThere) {
    MakeFolders({"Work"});
    for (const char* s : {"one", "two", "three", "stays"}) Put("Inbox", {.subject = s});
    Open();
    Click("Inbox");
    Select({"one", "two", "three"});
    ClickWhen([] { return !Files("Work").empty(); }, "Inbox");
    EXPECT_EQ(w->MoveSelectedToFolder(NodeOf("Work")), 3);
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"stays.eml"});
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"stays"});
    EXPECT_EQ(w->CacheFor(modSubs::InboxPath)->Count(), 1);
}

TEST_F(MessageCommands, FailedMoveChangesNothingAndIsLogged) {
    MakeFolders({"Work"});
    Put("Inbox", {.subject = "stuck", .read = false});
    Open();
    Click("Work");
    Click("Inbox");
    Select({"stuck"});
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Rename, "/Inbox/", EACCES);
        DropOn("Work", OwnDrag());
    }
    EXPECT_EQ(Files("Inbox"), std::vector<std::string>{"STUCK.EML"});
    EXPECT_TRUE(Files("Work").empty());
    EXPECT_EQ(RowOf("stuck"), 0);
    EXPECT_TRUE(Cached("Inbox", "STUCK.EML"));
    EXPECT_EQ(w->CacheFor(modSubs::MessageStorePath + "/Work")->Count(), 0);
    EXPECT_EQ(UnreadTag("Inbox"), "1");
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::MessageStorePath + "/Work"), 0);
    EXPECT_NE(log.Text().find("could not move"), std::string::npos);
}

TEST_F(MessageCommands, SetTagsWritesFileThenCacheAndCancelKeepsThem) {
    Put("Inbox", {.subject = "tagged", .tags = "work"});
    Open();
    Select({"tagged"});
    testing_support::ScriptedDialogs dialogs;
    const std::string path = modSubs::InboxPath + "/tagged.eml";
    const std::string before = ReadFile(path);

    dialogs.cancel(platform::kInputBox);
    w->ChangeSelectedMsgTags();
    dialogs.answerInputBox("work");   // the same text: no write
    w->ChangeSelectedMsgTags();
    EXPECT_EQ(ReadFile(path), before);
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].prompt, "Specify tags (comma separated)");
    EXPECT_EQ(dialogs.asked()[0].title, "Edit message tags");
    EXPECT_EQ(dialogs.asked()[0].defaultText, "work");

    dialogs.answerInputBox("home,urgent");
    w->ChangeSelectedMsgTags();
    EXPECT_NE(ReadFile(path).find("X-Message-Tags: home,urgent"), std::string::npos);
    EXPECT_EQ(Cached("Inbox", "tagged.eml")->Tags(), "home,urgent");

    dialogs.answerInputBox("");   // an empty answer clears them
    w->ChangeSelectedMsgTags();
    EXPECT_EQ(modLoadSaveMsg::ReadMessageHeaders(path)->Tags(), "");
    EXPECT_EQ(Cached("Inbox", "tagged.eml")->Tags(), "");
}

TEST_F(MessageCommands, AddTagsSkipsMessagesHoldingAnyOfThem) {
    Put("Inbox", {.subject = "bare"});
    Put("Inbox", {.subject = "homely", .tags = "homework"});
    Put("Inbox", {.subject = "alpha", .tags = "alpha"});
    Open();
    testing_support::ScriptedDialogs dialogs;
    struct Case {
        const char* subject;
        const char* added;
        const char* expected;
    } cases[] = {
        {"bare", "urgent", "urgent"},           // no leading comma
        {"homely", "work", "homework"},         // "work" occurs inside "homework"
        {"alpha", "alpha,beta", "alpha"},       // one item present: nothing added
        {"bare", "later", "urgent,later"},
    };
    for (const Case& c : cases) {
        Select({c.subject});
        dialogs.answerInputBox(c.added);
        w->AddTagsToSelectedMsgs();
        const auto rec = modLoadSaveMsg::ReadMessageHeaders(modSubs::InboxPath + "/" + c.subject + ".eml");
        EXPECT_EQ(rec->Tags(), c.expected) << c.subject << " + " << c.added;
        EXPECT_EQ(Cached("Inbox", std::string(c.subject) + ".eml")->Tags(), c.expected) << c.subject;
    }
    const std::string untouched = ReadFile(modSubs::InboxPath + "/bare.eml");
    Select({"bare"});
    dialogs.cancel(platform::kInputBox);
    w->AddTagsToSelectedMsgs();
    EXPECT_EQ(ReadFile(modSubs::InboxPath + "/bare.eml"), untouched);
}

TEST_F(MessageCommands, JunkMarkingTrainsOnHeaderRecordsAndChangesNoFile) {
    Put("Inbox", {.subject = "spam1"});
    Put("Inbox", {.subject = "spam2", .read = false, .received = "2025-12-02 09:00:00"});
    Open();
    Select({"spam1", "spam2"});
    std::vector<std::string> trained;
    bool asJunk = false;
    w->JunkTrainer = [&](std::vector<std::shared_ptr<clsMessage>>& records, bool junk) {
        for (auto& r : records) trained.push_back(r->Subject());
        asJunk = junk;
    };
    const std::vector<std::string> before = Files("Inbox");
    w->MarkSelectedAsJunkOrNot(true);
    EXPECT_EQ(trained, (std::vector<std::string>{"spam1", "spam2"}));
    EXPECT_TRUE(asJunk);
    EXPECT_EQ(Files("Inbox"), before);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(MessageCommands, ViewSourceHandsTheFileAsOneArgument) {
    // A name a shell would read as two words and a command.
    Put("Inbox", {.subject = "a; rm -rf x"});
    Open();
    Select({"a; rm -rf x"});
    w->MessageList()->setCurrentIndex(List().index(RowOf("a; rm -rf x"), 0));
    std::vector<std::string> shown;
    w->ShowInTextEditor = [&](const std::string& file) {
        shown.push_back(file);
        return true;
    };
    w->mnuViewSource_Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(cSharedFileSubs::FileOnly(shown[0]), "a; rm -rf x.eml");
}

TEST_F(MessageCommands, CopyAddressTakesSenderOrFrom) {
    Put("Inbox", {.subject = "one", .from = "Ann <Ann@Example.org>"});
    Open();
    w->PreviewSender = "";
    w->PreviewFrom = "Ann <Ann@Example.org>";
    w->mnuCopySender_Click(0);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "ann@example.org");
    w->PreviewSender = "List <list@lists.example>";
    w->mnuCopySender_Click(0);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "list@lists.example");
    w->mnuCopySender_Click(1);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "ann@example.org");
}

// A file gone since the list was filled is not printed as an empty page: the failure is logged and
// the other messages are printed.
TEST_F(MessageCommands, PrintingPassesOverAMessageWhoseFileIsGone) {
    MakeFolders({"Inbox"});
    Put("Inbox", {.subject = "kept"});
    const std::string gone = Put("Inbox", {.subject = "gone"});
    Open();
    Click("Inbox");
    Select({"kept", "gone"});
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));

    mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{"Office Laser"});
    const std::string pdf = ProgramDir() + "/printed.pdf";
    testing_support::ScriptedDialogs script;
    platform::DialogAnswer printer;
    printer.fields = {{"printer", "Office Laser"}, {"printToFile", "1"}, {"outputFile", pdf}};
    script.answer("Printer", printer);
    w->PrintSelected();
    mSHAREDPrinters::SetPrintersForTests(std::nullopt);

    const std::string text = log.Text();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(pdf))) << text;
    EXPECT_NE(text.find("PrintSelected"), std::string::npos) << text;
}

// The status bar counts the shown folder's rows as mail arrives, is moved, dropped and deleted after
// the listing, and a folder not shown leaves it alone.
TEST_F(MessageCommands, TheStatusCountFollowsMailThatComesAndGoes) {
    MakeFolders({"Work", "Deleted"});
    for (const char* s : {"one", "two", "three"}) Put("Inbox", {.subject = s});
    Put("Work", {.subject = "there"});
    Open();
    Click("Work");
    Click("Inbox");
    EXPECT_EQ(w->StatusPanelText(1), "3 messages in Inbox");
    auto arrive = [&](const std::string& folder, const char* subject) {
        auto m = modLoadSaveMsg::ReadMessageHeaders(Put(folder, {.subject = subject, .read = false}));
        w->AddNewMessage(m->Filename(), modSubs::MessageStorePath + "/" + folder, m);
    };
    const struct {
        const char* step;
        std::function<void()> act;
        const char* count;
    } steps[] = {
        {"two downloaded", [&] { arrive("Inbox", "new1"), arrive("Inbox", "new2"); }, "5 messages in Inbox"},
        {"one filed elsewhere", [&] { arrive("Work", "aside"); }, "5 messages in Inbox"},
        {"moved", [&] { Select({"one", "two"}), w->MoveSelectedToFolder(NodeOf("Work")); }, "3 messages in Inbox"},
        {"dropped", [&] { Select({"three"}), DropOn("Work", OwnDrag()); }, "2 messages in Inbox"},
        {"deleted", [&] { Select({"new1"}), w->DeleteSelectedMessages(); }, "1 message in Inbox"},
        {"listed again", [&] { Click("Work"); }, "5 messages in Work"},
        {"the last deleted", [&] { Click("Inbox"), Select({"new2"}), w->DeleteSelectedMessages(); }, "No messages in Inbox"},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(w->StatusPanelText(1), s.count) << s.step;
    }
}

// A move costs in proportion to the messages moved. Each unread message moved adds to the target's
// unread count and takes one from the source's: the tag files are found by their names, not by reading
// every name in the folder once per message, so three times as many messages read the folders no more
// often. The rows leave the list without the current row following them from row to row (each step
// would lay out the whole list again).
TEST_F(MessageCommands, MovingManyUnreadMessagesDoesNoWholeFolderOrListWorkPerMessage) {
    MakeFolders({"Work"});
    std::vector<std::uint64_t> reads;
    for (const int n : {20, 60}) {
        for (int i = 0; i < n; ++i) Put("Inbox", {.subject = "unread " + std::to_string(n) + "-" + std::to_string(i), .read = false});
        Open();
        Click("Inbox");
        w->MessageList()->selectAll();
        w->MessageList()->setCurrentIndex(List().index(n - 1, 0));
        w->MessageList()->selectAll();
        int currentChanges = 0;
        QObject::connect(w->MessageList()->selectionModel(), &QItemSelectionModel::currentChanged,
                         [&currentChanges] { ++currentChanges; });
        const std::uint64_t before = platform::FolderReads();
        EXPECT_EQ(w->MoveSelectedToFolder(NodeOf("Work")), n);
        reads.push_back(platform::FolderReads() - before);
        EXPECT_LE(currentChanges, 2);
        w->UnloadNowPlease();
        w.reset();
    }
    EXPECT_EQ(UnreadTag("Work"), "80");
    EXPECT_EQ(Files("Work").size(), 80u);
    EXPECT_LE(reads[0], 2u);
    EXPECT_LE(reads[1], reads[0]);
}
