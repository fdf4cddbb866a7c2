// Folder commands of the mailer window: a new folder under the parent chosen in the dialog, one
// folder rescanned from the disk, and the local filter set run again over the mail a folder lists.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/filters/tests/FilterSetTestSupport.h"
#include "mail/mailer/frmNewFolder.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/clsMessage.h"
#include "platform/CodePage.h"
#include "testing/FileFaults.h"
#include "testing/ModalSteps.h"
#include "testing/ScriptedDialogs.h"

using namespace mailer_testing;

namespace {
struct FolderCommands : MailerFixture {
    testing_support::ScriptedDialogs dialogs;

    // Answers the new-folder dialog once it shows: the parent entry to pick (empty: keep the one
    // preselected) and the name typed; records what the parent box showed on opening.
    std::string preselected;
    void AnswerNewFolder(const std::string& parent, const std::string& name, bool ok = true) {
        testing_support::WhenWindowShown<frmNewFolder>(
            [this, parent, name, ok](frmNewFolder& d) {
                auto* box = d.findChild<QComboBox*>("cmbParents");
                preselected = box->currentText().toStdString();
                if (!parent.empty()) box->setCurrentIndex(box->findText(QString::fromStdString(parent)));
                d.findChild<QLineEdit*>("txtNewFolder")->setText(QString::fromStdString(name));
                d.findChild<QPushButton*>(ok ? "cmdOK" : "cmdCancel")->click();
                // A refused name leaves the dialog open: cancel it so the test goes on.
                if (d.isVisible()) d.findChild<QPushButton*>("cmdCancel")->click();
            },
            200);
    }
    static bool IsFolder(const std::string& relative) {
        return QFileInfo(QString::fromStdString(modSubs::MessageStorePath + "/" + relative)).isDir();
    }
};
}  // namespace

TEST_F(FolderCommands, NewFolderGoesUnderTheChosenParentAndTheTreeShowsIt) {
    MakeFolders({"Work/Clients/Big"});
    // The outbox is left out of the parent list: a parent is found by its path, never by position.
    Open();
    Click("Work/Clients");
    AnswerNewFolder("/Work/Clients/Big/", "Q3 re-view!");
    w->mnuNewFolder_Click();
    EXPECT_EQ(preselected, "/Work/Clients/");
    EXPECT_TRUE(IsFolder("Work/Clients/Big/Q3 review"));
    EXPECT_GT(NodeOf("Work/Clients/Big/Q3 review"), 0);
    EXPECT_EQ(w->Node(w->SelectedNode()).key, w->FolderKey(modSubs::InboxPath));
}

TEST_F(FolderCommands, NewFolderRefusesEmptyAndExistingNamesAndCancelMakesNothing) {
    MakeFolders({"Work/Reports"});
    Open();
    const int nodes = w->NodeCount();
    struct Case {
        const char* name;
        bool ok;
        const char* box;   // the message shown, if any
    } cases[] = {
        {"?!*", true, "Please enter a folder name"},
        {"reports", true, "There's already a folder called reports.  Please try again."},
        {"Fresh", false, nullptr},
    };
    for (const Case& c : cases) {
        dialogs.answerMsgBox(platform::vbOK);
        AnswerNewFolder("/Work/", c.name, c.ok);
        w->AddFolder("/Work/");
        const auto shown = dialogs.prompts();
        if (c.box) {
            ASSERT_FALSE(shown.empty()) << c.name;
            EXPECT_EQ(shown.back(), c.box);
        }
        platform::dialogs::Reset();
    }
    EXPECT_EQ(w->NodeCount(), nodes);
    EXPECT_FALSE(IsFolder("Work/Fresh"));
    EXPECT_EQ(Names(modSubs::MessageStorePath + "/Work"), std::vector<std::string>{"Reports"});
}

TEST_F(FolderCommands, NodeParentTextDropsCountsAndTheRootPreselectsTheInbox) {
    MakeFolders({"Work"});
    Put("Work", {.subject = "new", .read = false});
    Open();
    Click("Work");
    ASSERT_EQ(Caption("Work"), "Work (1)");
    EXPECT_EQ(w->NodeParentText(NodeOf("Work")), "/Work/");
    EXPECT_EQ(w->NodeParentText(NodeOf("")), "Folders/");
    AnswerNewFolder("", "Sub", false);
    w->AddFolder(w->NodeParentText(NodeOf("")));
    EXPECT_EQ(preselected, "/Inbox/");
}

TEST_F(FolderCommands, RescanFolderRefillsItsCacheAndCountFromTheDisk) {
    Put("Inbox", {.subject = "one"});
    Open();
    ASSERT_EQ(Rows(), 1);
    // Mail that arrived behind the window's back, and a count that went wrong.
    Put("Inbox", {.subject = "two", .read = false});
    WriteFile(modSubs::InboxPath + "/Unread.tag", "7");
    w->RescanSingleFolder();
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(w->CacheFor(modSubs::InboxPath)->Count(), 2);
    EXPECT_EQ(UnreadTag("Inbox"), "1");
}

namespace {
struct LocalFilters : MailerFixture {
    testing_support::TempFolder filterDir;
    frmFilters local{filterDir.path()};
    float score = 0;
    LocalFilters() {
        local.setSpamScorer([this](clsMessage&, bool) { return score; });
        modMailSubs::SetFilterServices(nullptr, &local, nullptr);
    }
    ~LocalFilters() override { modMailSubs::SetFilterServices(nullptr, nullptr, nullptr); }
    // The message files of a folder, without its tag files.
    static std::vector<std::string> Mail(const std::string& relative) {
        std::vector<std::string> out;
        for (const std::string& n : Names(modSubs::MessageStorePath + "/" + relative))
            if (n.size() > 4 && systext::Fold(n.substr(n.size() - 4)) == ".eml") out.push_back(n);
        return out;
    }
};
using filterset_testing::Filter;
}  // namespace

TEST_F(LocalFilters, RulesMoveAndTagStoredMailAndKeepOwnTags) {
    MakeFolders({"Lists", "Work"});
    Put("Work", {.subject = "digest", .read = false, .from = "list@lists.example"});
    Put("Work", {.subject = "weekly", .from = "list@lists.example", .tags = "keep"});
    Put("Work", {.subject = "invoice", .tags = "money"});
    Put("Work", {.subject = "hello", .tags = "mine"});
    Put("Work", {.subject = "here", .from = "boss@work.example"});
    local.Filters() = {
        Filter("to lists", {{"From:", "cnt", "list@"}}, "300", "\\Lists\\", true),
        Filter("tag", {{"Subject:", "cnt", "invoice"}}, "700", "bills", true),
        Filter("stay", {{"From:", "cnt", "boss@"}}, "300", "/work/", true),
    };
    Open();
    Click("Lists");
    Click("Work");
    ASSERT_EQ(UnreadTag("Work"), "1");
    w->ApplyLocalFilters();

    // Moved with their read state in the name's case; the unread count follows the file.
    const std::vector<std::string> lists = Mail("Lists");
    ASSERT_EQ(lists.size(), 2u) << testing::PrintToString(lists);
    EXPECT_EQ(lists[0].rfind("DIGEST", 0), 0u);
    EXPECT_EQ(lists[1].rfind("weekly", 0), 0u);
    EXPECT_NE(ReadFile(modSubs::MessageStorePath + "/Lists/" + lists[1]).find("X-Message-Tags: keep"), std::string::npos);
    EXPECT_EQ(UnreadTag("Lists"), "1");
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::MessageStorePath + "/Work"), 0);
    // A tag rule replaces the tags; a message no rule touches keeps its own, file unchanged.
    EXPECT_NE(ReadFile(modSubs::MessageStorePath + "/Work/invoice.eml").find("X-Message-Tags: bills"), std::string::npos);
    EXPECT_NE(ReadFile(modSubs::MessageStorePath + "/Work/hello.eml").find("X-Message-Tags: mine"), std::string::npos);
    // A rule naming the folder shown (in another case) leaves the message where it is.
    EXPECT_TRUE(Exists(modSubs::MessageStorePath + "/Work/here.eml"));
    // The tree is built again afterwards, so the inbox is shown; the folder keeps three messages.
    Click("Work");
    EXPECT_EQ(Rows(), 3);
}

TEST_F(LocalFilters, SpamScoreMovesToTheSpamFolderAndMissingFoldersAreMade) {
    Put("Inbox", {.subject = "pills", .read = false});
    score = 0.95f;
    Open();
    w->ApplyLocalFilters();
    const std::vector<std::string> spam = Mail("SpamBayes");
    ASSERT_EQ(spam.size(), 1u);
    EXPECT_EQ(spam[0].rfind("PILLS", 0), 0u);
    EXPECT_EQ(UnreadTag("SpamBayes"), "1");
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 0);
}

TEST_F(LocalFilters, AFolderClickedDuringTheRunLeavesItsRulesToTheFolderThatWasShown) {
    MakeFolders({"Lists", "Work"});
    Put("Work", {.subject = "first", .from = "list@lists.example"});
    Put("Work", {.subject = "second", .from = "list@lists.example"});
    local.Filters() = {Filter("to lists", {{"From:", "cnt", "list@"}}, "300", "/Lists/", true)};
    Open();
    Click("Work");
    // The run pumps after each move; Lists is clicked after the first one.
    platform::SetFixedNow(QDateTime(QDate(2025, 12, 9), QTime(12, 0, 5)));
    auto* timer = new QTimer(w.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, w.get(), [this, timer] {
        if (Mail("Lists").empty()) return;
        timer->stop();
        Click("Lists");
    });
    timer->start();
    w->ApplyLocalFilters();
    EXPECT_EQ(Mail("Lists").size(), 2u);
    EXPECT_TRUE(Mail("Work").empty());
}

TEST_F(LocalFilters, AFailedMoveKeepsFileAndCounts) {
    MakeFolders({"Lists"});
    Put("Inbox", {.subject = "digest", .read = false, .from = "list@lists.example"});
    local.Filters() = {Filter("to lists", {{"From:", "cnt", "list@"}}, "300", "/Lists/", true)};
    Open();
    Click("Inbox");
    ASSERT_EQ(UnreadTag("Inbox"), "1");
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Rename, "/Inbox/DIGEST", EACCES);
        w->ApplyLocalFilters();
    }
    EXPECT_TRUE(Exists(modSubs::InboxPath + "/DIGEST.EML"));
    EXPECT_TRUE(Mail("Lists").empty());
    EXPECT_EQ(UnreadTag("Inbox"), "1");
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::MessageStorePath + "/Lists"), 0);
    EXPECT_NE(log.Text().find("could not move"), std::string::npos);
}
