// Commands on stored messages: replied marks, delete, and moving rows between folders by a drop.
// Each command changes the files first; rows, caches and tag files follow only a change that took.
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "platform/CaseBlindPath.h"
#include "shared/cSharedFileSubs.h"
#include "testing/FileFaults.h"

using namespace mailer_testing;

namespace {
struct MessageCommands : MailerFixture {
    int RowOf(const std::string& subject) {
        for (int r = 0; r < Rows(); ++r)
            if (Cell(r, MessageListModel::ColSubject) == subject) return r;
        return -1;
    }
    void Select(std::initializer_list<const char*> subjects) {
        auto* sel = w->MessageList()->selectionModel();
        sel->clearSelection();
        for (const char* s : subjects) {
            const int r = RowOf(s);
            ASSERT_GE(r, 0) << s;
            sel->select(List().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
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
        QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        delete data;
    }
    QMimeData* OwnDrag() { return List().mimeData({List().index(0, 0)}); }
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
