// The mailer window's folder tree: nodes from the populator, clicks, colours and counts, markers.
#include <QFile>

#include "platform/CaseBlindPath.h"

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "shared/cSharedDateSubs.h"

using namespace mailer_testing;

namespace {
// Adds nothing to MailerFixture: each test works through its MakeFolders, Put, Open, Click, NodeOf
// and Caption helpers and the window w.
struct FolderTree : MailerFixture {};

// Gives the day number of 2025-12-09 less daysBack days, as text, which is the form written into
// LastMsg.tag; the colour cases treat Today(0) as the current day, so Today(0) must show green.
std::string Today(int daysBack) { return std::to_string(DayNumber(QDate(2025, 12, 9).addDays(-daysBack))); }
}  // namespace

// Two folders both called Sub, under Inbox and under Work, must each get their own node, key,
// cache and listing, and must not be merged by name.
TEST_F(FolderTree, NestedAndSameNamedFoldersEachListTheirOwnMail) {
    MakeFolders({"Inbox/Sub", "Work/Sub/Deep"});
    Put("Inbox", {.subject = "hello", .read = false});
    Put("Inbox/Sub", {.subject = "inbox-sub-one"});
    Put("Work/Sub", {.subject = "work-sub-one", .received = "2025-12-02 09:00:00"});
    Put("Work/Sub", {.subject = "work-sub-two", .received = "2025-12-01 09:00:00"});
    Open();

    ASSERT_TRUE(w->Loaded);
    // Node 1 is always the root, tagged "Folders", and its key is the folded store path rather
    // than a folder below it.
    EXPECT_EQ(w->Node(1).tag, "Folders");
    EXPECT_EQ(w->Node(1).key, platform::FoldKey(modSubs::MessageStorePath));
    // NodeOf returns 0 for a folder that has no node, so each number is checked to be positive
    // before the tests rely on it.
    const int inboxSub = NodeOf("Inbox/Sub"), workSub = NodeOf("Work/Sub"), deep = NodeOf("Work/Sub/Deep");
    ASSERT_GT(inboxSub, 0);
    ASSERT_GT(workSub, 0);
    ASSERT_GT(deep, 0);
    EXPECT_NE(inboxSub, workSub);
    EXPECT_EQ(w->Node(inboxSub).tag, "Sub");
    EXPECT_EQ(w->Node(workSub).tag, "Sub");
    EXPECT_EQ(w->Node(inboxSub).parent, NodeOf("Inbox"));
    EXPECT_EQ(w->Node(deep).parent, workSub);   // the Sub added last
    EXPECT_EQ(w->Node(deep).key, platform::FoldKey(modSubs::MessageStorePath + "/Work/Sub/Deep"));
    // The Qt items nest the same way the parent numbers do, so Deep's item sits under Work/Sub's
    // item.
    EXPECT_EQ(w->Node(deep).item->parent(), w->Node(workSub).item);

    // The inbox is selected and listed first; its unread message makes its caption and bold state.
    EXPECT_EQ(w->SelectedNode(), NodeOf("Inbox"));
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"hello"});
    EXPECT_EQ(Caption("Inbox"), "Inbox (1)");
    EXPECT_TRUE(w->Node(NodeOf("Inbox")).bold);
    EXPECT_EQ(w->Node(NodeOf("Inbox")).item->text(0), "Inbox (1)");

    Click("Inbox/Sub");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"inbox-sub-one"});
    Click("Work/Sub");
    // Work/Sub lists work-sub-two (received 2025-12-01) before work-sub-one (received 2025-12-02).
    EXPECT_EQ(Column(MessageListModel::ColSubject), (std::vector<std::string>{"work-sub-two", "work-sub-one"}));
    Click("Inbox/Sub");   // from its own cache, not the other Sub's
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"inbox-sub-one"});
    // One cache for the inbox listed at opening and one for each Sub clicked: 3 in all, with a
    // separate cache for each Sub.
    EXPECT_EQ(w->CacheCount(), 3);
    EXPECT_NE(w->CacheFor(modSubs::MessageStorePath + "/Inbox/Sub"), w->CacheFor(modSubs::MessageStorePath + "/Work/Sub"));

    // The root stands for the store root and lists it (empty).
    w->NodeClick(1);
    // The store root holds folders but no message files of its own, so the list is empty and
    // status panel 1 says so, using the root's name.
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(w->StatusPanelText(1), "No messages in Folders");
}

TEST_F(FolderTree, AFolderNamedLikeTheRootLeavesTheOthersInPlace) {
    // The folder list names each folder's parent by its name only; "Folders" is also the root's.
    MakeFolders({"Folders/Inner", "Work"});
    Put("Inbox", {.subject = "hello", .read = false});
    Put("Work", {.subject = "job"});
    Put("Folders/Inner", {.subject = "deep"});
    Open();
    // Inbox, Work and the folder called Folders all hang from node 1; only Inner goes below the
    // folder called Folders, not below the root.
    EXPECT_EQ(w->Node(NodeOf("Inbox")).parent, 1);
    EXPECT_EQ(w->Node(NodeOf("Work")).parent, 1);
    EXPECT_EQ(w->Node(NodeOf("Folders")).parent, 1);
    EXPECT_EQ(w->Node(NodeOf("Folders/Inner")).parent, NodeOf("Folders"));
    EXPECT_EQ(w->SelectedNode(), NodeOf("Inbox"));
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"hello"});
    Click("Work");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"job"});
    Click("Folders/Inner");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"deep"});
}

// Unread.tag sets the bold state and the count in the caption; LastMsg.tag sets the colour only
// once the count is positive.
TEST_F(FolderTree, ColourCaptionAndBoldFollowTheTagFiles) {
    MakeFolders({"Work"});
    Open();
    const int work = NodeOf("Work");
    const std::string dir = modSubs::MessageStorePath + "/Work/";
    struct Case {
        const char* unread;
        std::string lastMsg;   // "" for no file
        bool bold;
        const char* caption;
        int32_t colour;
    };
    // Worked through: "0", "-3" or text that is not a number give the plain caption and
    // window-text colour whatever the date; a count of 1 with a last message 0 days old is green,
    // 1 to 13 days dark grey, 14 to 29 grey, and 30 days or no file light grey.
    const Case cases[] = {
        {"0", Today(0), false, "Work", frmMailer::kWindowTextColour},
        {"-3", Today(0), false, "Work", frmMailer::kWindowTextColour},
        {"none", Today(0), false, "Work", frmMailer::kWindowTextColour},
        {"2", "", true, "Work (2)", frmMailer::kLightGrey},
        {"1", Today(0), true, "Work (1)", frmMailer::kGreen},
        {"1", Today(1), true, "Work (1)", frmMailer::kDarkGrey},
        {"1", Today(13), true, "Work (1)", frmMailer::kDarkGrey},
        {"1", Today(14), true, "Work (1)", frmMailer::kGrey},
        {"1", Today(29), true, "Work (1)", frmMailer::kGrey},
        {"1", Today(30), true, "Work (1)", frmMailer::kLightGrey},
    };
    for (const Case& c : cases) {
        WriteFile(dir + "Unread.tag", c.unread);
        // Removed first, so a case with an empty lastMsg really has no file and does not reuse the
        // date from the case before it.
        QFile::remove(QString::fromStdString(dir + "LastMsg.tag"));
        if (!c.lastMsg.empty()) WriteFile(dir + "LastMsg.tag", c.lastMsg);
        // Reads both tag files again and updates the node's fields together with its item's text
        // and font, which the last two checks compare.
        w->SetNodeColour(work);
        const frmMailer::FolderNode& n = w->Node(work);
        EXPECT_EQ(n.bold, c.bold) << c.unread << " " << c.lastMsg;
        EXPECT_EQ(n.caption, c.caption) << c.unread << " " << c.lastMsg;
        EXPECT_EQ(n.colour, c.colour) << c.unread << " " << c.lastMsg;
        EXPECT_EQ(n.item->text(0).toStdString(), c.caption);
        EXPECT_EQ(n.item->font(0).bold(), c.bold);
    }
    // Nothing changed: no write, no change reported.
    EXPECT_FALSE(w->SetNodeColour(work));
}

// A child's colour spreads only to its direct parent, and only when it is fresher than the
// parent's own colour.
TEST_F(FolderTree, AParentTakesAFresherColourOfItsChildOnly) {
    MakeFolders({"Work/Sub"});
    Open();
    const int work = NodeOf("Work"), sub = NodeOf("Work/Sub");
    const std::string workDir = modSubs::MessageStorePath + "/Work/", subDir = workDir + "Sub/";
    WriteFile(workDir + "Unread.tag", "1");
    // Forty days old, so Work goes light grey; Work then passes light grey on to the root, which
    // still had the window-text colour.
    WriteFile(workDir + "LastMsg.tag", Today(40));
    w->SetNodeColour(work);
    EXPECT_EQ(w->Node(work).colour, frmMailer::kLightGrey);
    EXPECT_EQ(w->Node(1).colour, frmMailer::kLightGrey);   // the root showed the window-text colour

    WriteFile(subDir + "Unread.tag", "1");
    WriteFile(subDir + "LastMsg.tag", Today(0));
    w->SetNodeColour(sub);
    EXPECT_EQ(w->Node(sub).colour, frmMailer::kGreen);
    EXPECT_EQ(w->Node(work).colour, frmMailer::kGreen);     // light grey takes green
    EXPECT_EQ(w->Node(1).colour, frmMailer::kLightGrey);    // only the direct parent

    // Twenty days makes Sub grey, which is staler than the green Work already took, so Work keeps
    // green.
    WriteFile(subDir + "LastMsg.tag", Today(20));
    w->SetNodeColour(sub);
    EXPECT_EQ(w->Node(sub).colour, frmMailer::kGrey);
    EXPECT_EQ(w->Node(work).colour, frmMailer::kGreen);     // green stays green
}

// Both list files are written without the Inbox entry, so opening must find that the inbox is
// missing and rescan the disk for it.
TEST_F(FolderTree, AnInboxMissingFromTheListFilesIsFoundByOneRescan) {
    MakeFolders({"Work"});
    WriteFile(modSubs::FolderNamesFile, "Work\r\nFolders\r\n");
    WriteFile(modSubs::FolderListFile, "Work/\r\n");
    Put("Inbox", {.subject = "waiting"});
    Open();
    EXPECT_EQ(w->SelectedNode(), NodeOf("Inbox"));
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"waiting"});
    const std::string text = log.Text();
    size_t first = text.find("Inbox not found, rescanning");
    ASSERT_NE(first, std::string::npos);
    // Searching again after the first hit must find nothing, because the rescan runs exactly once.
    EXPECT_EQ(text.find("Inbox not found, rescanning", first + 1), std::string::npos);
}

// With the inbox directory deleted and left out of the lists, opening must create the directory,
// add a node for it, select it and still finish loading.
TEST_F(FolderTree, AnInboxGoneFromTheDiskIsCreatedAndTheListingEnds) {
    QDir(QString::fromStdString(modSubs::InboxPath)).removeRecursively();
    WriteFile(modSubs::FolderNamesFile, "Outbox\r\nFolders\r\n");
    WriteFile(modSubs::FolderListFile, "Outbox/\r\n");
    Open();
    EXPECT_TRUE(QDir(QString::fromStdString(modSubs::InboxPath)).exists());
    EXPECT_GT(NodeOf("Inbox"), 0);
    EXPECT_EQ(w->SelectedNode(), NodeOf("Inbox"));
    EXPECT_TRUE(w->Loaded);
}

// The outbox caption counts spooled files whether they are read or not, is never bold, and takes
// the button-text colour.
TEST_F(FolderTree, OutboxShowsItsFileCountAndListsSpooledMailAtOnce) {
    Put("Outbox", {.subject = "one", .to = "\"Bob Smith\" <bob@example.net>"});
    Put("Outbox", {.subject = "two", .to = "<carol@example.net>"});
    Put("Outbox", {.subject = "three"});
    Open();
    EXPECT_EQ(Caption("Outbox"), "Outbox (3)");
    EXPECT_FALSE(w->Node(NodeOf("Outbox")).bold);
    EXPECT_EQ(w->Node(NodeOf("Outbox")).colour, frmMailer::kButtonTextColour);

    Click("Outbox");
    // Column 2 is headed "To" while the outbox is listed and "From" for any other folder.
    EXPECT_EQ(w->MessageList()->model()->headerData(2, Qt::Horizontal).toString(), "To");
    std::vector<std::string> to = Column(MessageListModel::ColFrom);
    // Sorted because the row order is not what is being tested; the quoted display name shows as
    // "Bob Smith", and the bare angle address keeps its brackets.
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"<carol@example.net>", "Bob Smith", "bob@example.net"}));

    // Spooled by another window: the next count tick lists it.
    Put("Outbox", {.subject = "four"});
    // The count tick counts the outbox files again; because the outbox is the folder shown, it
    // also lists it again, which gives 4 rows.
    w->DisplaySpecialCounts();
    EXPECT_EQ(Caption("Outbox"), "Outbox (4)");
    EXPECT_EQ(Rows(), 4);

    Click("Inbox");
    EXPECT_EQ(w->MessageList()->model()->headerData(2, Qt::Horizontal).toString(), "From");
    // A right click on another folder selects and lists it, leaving the column caption alone.
    Click("Sent Items");
    // The right click records the menu it opens in menusShown, and because Outbox was not selected
    // it also selects and lists Outbox.
    w->NodeRightClick(NodeOf("Outbox"));
    EXPECT_EQ(menusShown, std::vector<std::string>{"mnuRightClickTree"});
    EXPECT_EQ(w->SelectedNode(), NodeOf("Outbox"));
    EXPECT_EQ(Rows(), 4);
    w->NodeRightClick(NodeOf("Outbox"));   // the selected folder: only the menu
    EXPECT_EQ(menusShown.size(), 2u);
    EXPECT_EQ(w->MessageList()->model()->headerData(2, Qt::Horizontal).toString(), "To");
}

// The markers are tag files in the folder itself; they only filter which rows are listed, and
// Unread.tag and the caption keep the true count.
TEST_F(FolderTree, ViewMarkersNarrowTheListButNeverTheFoldersCount) {
    Put("Inbox", {.subject = "old"});
    Put("Inbox", {.subject = "new", .read = false});
    Put("Inbox", {.subject = "urgent", .read = false, .high = true});
    Open();
    const std::string inboxKey = w->Node(NodeOf("Inbox")).key;
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(UnreadTag("Inbox"), "2");

    // false writes the unread-only marker and true writes the high-priority-unread marker, each
    // holding a fixed sentence.
    frmMailer::SetUnreadOnlyMarker(inboxKey, false);
    // The key is the folded path, so the marker file is found on disk through ResolvePath.
    EXPECT_EQ(ReadFile(platform::ResolvePath(inboxKey + "ShowUnreadOnly.tag")), "Only show unread messages");
    EXPECT_TRUE(frmMailer::IsUnreadOnlyFolder(inboxKey));
    Click("Inbox");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(w->StatusPanelText(1), "2 unread messages in Inbox");
    EXPECT_EQ(w->UnreadButtonImage(), "unread");

    // Cleared first so that only the high-priority marker is present; HasUnreadOnlyMarker is true
    // for either marker, but IsUnreadOnlyFolder only for the plain one.
    frmMailer::ClearUnreadOnlyMarkers(inboxKey);
    frmMailer::SetUnreadOnlyMarker(inboxKey, true);
    EXPECT_EQ(ReadFile(platform::ResolvePath(inboxKey + "ShowUnreadHighOnly.tag")), "Only show high priority unread messages");
    EXPECT_FALSE(frmMailer::IsUnreadOnlyFolder(inboxKey));
    EXPECT_TRUE(frmMailer::HasUnreadOnlyMarker(inboxKey));
    Click("Inbox");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"urgent"});
    // In high-priority mode the status says "1 message" rather than counting unread messages.
    EXPECT_EQ(w->StatusPanelText(1), "1 message in Inbox");
    EXPECT_EQ(w->UnreadButtonImage(), "unreadhigh");
    EXPECT_EQ(UnreadTag("Inbox"), "2");   // the folder still holds two unread messages
    EXPECT_EQ(Caption("Inbox"), "Inbox (2)");

    frmMailer::ClearUnreadOnlyMarkers(inboxKey);
    EXPECT_FALSE(frmMailer::HasUnreadOnlyMarker(inboxKey));
    Click("Inbox");
    EXPECT_EQ(w->UnreadButtonImage(), "readandunread");
}

// The archiving hint in status panel 2 starts one message above 1500: Exactly gets 1500 files (i <
// 1500) and Over gets 1501.
TEST_F(FolderTree, BigFoldersSuggestArchivingFrom1501Messages) {
    MakeFolders({"Exactly", "Over"});
    const std::string body = "x\r\n";
    for (int i = 0; i < 1501; ++i) {
        const std::string n = std::to_string(i);
        // Each message is written already read, so only the message count, and not an unread
        // count, matters here.
        const std::string text = "From: a@b.c\r\nSubject: m" + n + "\r\nX-Message-Read: 1\r\n\r\n" + body;
        if (i < 1500) WriteFile(modSubs::MessageStorePath + "/Exactly/m" + n + ".eml", text);
        WriteFile(modSubs::MessageStorePath + "/Over/m" + n + ".eml", text);
    }
    Open();
    Click("Exactly");
    EXPECT_EQ(Rows(), 1500);
    EXPECT_EQ(w->StatusPanelText(2), "");
    EXPECT_EQ(w->StatusPanelText(1), "1500 messages in Exactly");
    Click("Over");
    EXPECT_EQ(Rows(), 1501);
    EXPECT_EQ(w->StatusPanelText(2), "You can speed the program up by using 'Archive old mail'");
}
