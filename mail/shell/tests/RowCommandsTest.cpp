// The server-mail list's row commands against a real POP3 server: block and ignore edits reach their
// list files and the rebuilt list shows the new verdicts, training takes exactly the chosen records,
// single-message fetches are refused while the client is busy and never fetch another message than
// the one listed, and bounces land in the outbox as delivery-failure reports.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <sys/stat.h>

#include "mail/mailer/frmMailer.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmConfirmMarkAs.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/frmFiltersEditor.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/frmGetMail.h"
#include "shared/cSHAREDSettings.h"
#include "testing/FileFaults.h"
#include "testing/ModalSteps.h"
#include "platform/CaseBlindPath.h"
#include "testing/Pop3Peer.h"
#include "testing/TestChild.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;
using testing_support::Pop3Peer;
using testing_support::Pop3PeerOptions;

namespace {

std::string Mail(const std::string& from, const std::string& to, const std::string& subject, const std::string& id) {
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
           ">\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\nLine 0 of " + subject + "\r\nLine 1 of " + subject + "\r\n";
}

const std::string kSpammer = "Bulk Sender <bulk@spam.example>";
const std::vector<std::string> kMail = {
    Mail("Ann <ann@example.org>", "me@example.test", "Lunch", "a1@example.org"),
    Mail(kSpammer, "me@example.test", "Cheap offer", "s1@spam.example"),
    Mail("Bob <bob@example.org>", "Team List <team@lists.example>", "Notes", "b1@example.org"),
    Mail("Carol <carol@work.example>", "me@example.test", "Report", "c1@work.example"),
    Mail(kSpammer, "undisclosed-recipients:;", "Second offer", "s2@spam.example"),
    Mail("Dave <dave@example.net>", "me@example.test", "Later", "d1@example.net"),
};

const std::multiset<std::string> kEveryId = {"a1@example.org",  "b1@example.org",  "c1@work.example",
                                              "d1@example.net",  "s1@spam.example", "s2@spam.example"};

// An account on its own server, with its settings, and the mail the server holds after a download.
struct AccountCase {
    const char* address;
    std::vector<std::string> settings;
    std::vector<std::string> remaining;
};
// One account that leaves downloaded mail on the server, one that deletes it.
std::vector<AccountCase> LeavesOrDeletes(const char* leaves, const char* deletes) {
    return {{leaves, {}, kMail}, {deletes, {"DELETEONRETRIEVE,1"}, {}}};
}

// A scanner window with one account on its own Dovecot, scanned once.
struct Scanned {
    ShellFolder f;
    Pop3Peer pop;
    bool ready = false;

    // `start`: the scanner window starts and scans at once; otherwise only the server does.
    explicit Scanned(const char* address, std::vector<std::string> extra = {}, bool start = true)
        : pop(Opened(f.dir.path()) + "/pop", Pop3PeerOptions{address, "alice", "secret"}) {
        std::vector<std::string> settings = {"SERVER0," + std::string(address), "UNAME0,alice", "PWD0,secret",
                                             "TITLE0,Home", "REPLYADDRESS0,me@example.test", "MailTimeout,20"};
        settings.insert(settings.end(), extra.begin(), extra.end());
        f.Settings("Corvex.ini", settings);
        pop.Seed(kMail);
        if (!pop.Start()) return;
        ready = !start || StartAndScan();
    }
    // In a child of this test program: the scanner window of the parent's program folder, on the
    // parent's server, scanned once.
    struct ParentsFolder {
        std::string path;
    };
    explicit Scanned(const ParentsFolder& parent) : pop(Opened(f.dir.path()) + "/pop") {
        f.WorkInParentsFolder(parent.path);
        ready = StartAndScan();
    }
    bool StartAndScan() {
        f.Start();
        return Main().StartupComplete() && Scan(false);
    }
    static std::string Opened(const std::string& folder) {
        ::chmod(folder.c_str(), 0755);
        return folder;
    }
    frmMain& Main() { return *f.main; }
    bool Scan(bool clean) {
        Main().LastRunEndText.clear();
        Main().ProcessMail(clean, false, 0, false, false);
        return RunUntil([&] { return !Main().Checking && !Main().LastRunEndText.empty(); });
    }
    QTreeWidgetItem* Row(const std::string& subject) {
        QTreeWidget* list = Main().ListServerMail;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(frmMain::colSubject).toStdString() == subject) return list->topLevelItem(i);
        return nullptr;
    }
    std::string Status(const std::string& subject) {
        QTreeWidgetItem* r = Row(subject);
        return r ? r->text(frmMain::colStatus).toStdString() : "(no row)";
    }
    // Selects the rows, the last one clicked last (the row the single-row commands act on).
    void Select(const std::vector<std::string>& subjects) {
        QTreeWidget* list = Main().ListServerMail;
        list->clearSelection();
        QTreeWidgetItem* last = nullptr;
        for (const std::string& s : subjects) {
            last = s == "Home" ? list->topLevelItem(0) : Row(s);
            ASSERT_NE(last, nullptr) << s;
            last->setSelected(true);
        }
        list->setCurrentItem(last, 0, QItemSelectionModel::NoUpdate);
        Main().ListServerMail_MouseUp(Qt::LeftButton);
    }
    QAction* Entry(const char* name, int index = -1) {
        for (QAction* a : Main().mnuServerList->actions())
            if (a->objectName() == name && (index < 0 || a->property("Index").toInt() == index)) return a;
        ADD_FAILURE() << "no entry " << name;
        return nullptr;
    }
    // A download of every account, to its end.
    bool Download() {
        Main().LastRunEndText.clear();
        Main().ProcessMail(false, false, 0, true, false);
        return RunUntil([&] { return !Main().Checking && !Main().LastRunEndText.empty(); });
    }
    // The Message-IDs of the inbox's messages, one for each file.
    std::multiset<std::string> InboxIds() {
        std::multiset<std::string> ids;
        for (const std::string& file : Files(modSubs::InboxPath)) {
            const std::string text = testing_support::TempFolder::read(file);
            const size_t at = text.find("Message-ID: <");
            ids.insert(at == std::string::npos ? file : text.substr(at + 13, text.find('>', at) - at - 13));
        }
        return ids;
    }
    // The message files of a folder (not its tag files).
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> out;
        for (const QString& e : QDir(QString::fromStdString(folder)).entryList({"*.eml", "*.EML"}, QDir::Files))
            out.push_back(folder + "/" + e.toStdString());
        return out;
    }
};

// The rename that gives the message "Report", fetched to the inbox, its name there.
bool TheReportTakesItsName(platform::FileOp op, const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return op == platform::FileOp::Rename && path.find("/Inbox/") != std::string::npos && name.rfind("REPORT (", 0) == 0 &&
           name.size() > 4 && name.substr(name.size() - 4) == ".EML";
}

// Runs the current test's child (told by `variable`) on this test's program folder and server; it
// is to kill itself on the way.
::testing::AssertionResult ChildKilledItself(Scanned& s, const char* variable) {
    QProcess child;
    testing_support::StartTestAsChild(child, variable, s.f.dir.path(), s.f.dir.file("child-tmp"));
    if (!child.waitForFinished(120000)) return ::testing::AssertionFailure() << "the child did not end";
    if (child.exitStatus() != QProcess::CrashExit)
        return ::testing::AssertionFailure() << "the child did not kill itself (exit " << child.exitCode() << ")\n"
                                             << s.f.File("child-log.txt");
    return ::testing::AssertionSuccess();
}

// Answers the next training questions with Yes.
void ConfirmTraining(int times = 1) {
    testing_support::WhenWindowShown<frmConfirmMarkAs>(
        [times](frmConfirmMarkAs& w) {
            w.findChild<QPushButton*>("cmdYes")->click();
            if (times > 1) ConfirmTraining(times - 1);
        },
        500);
}

}  // namespace

TEST(RowCommands, BlockCommandsEditTheirListAndTheRebuiltListShowsTheVerdict) {
    Scanned s("127.0.27.1");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();
    frmFilters& set = *main.ServerFilterSet();
    using K = frmFilters::ListKind;

    struct Case {
        const char* entry;
        std::vector<std::string> rows;     // selected, the last one clicked
        K list;
        std::vector<std::string> entries;  // the list afterwards
        std::vector<std::pair<std::string, std::string>> statuses;
    };
    const std::vector<Case> cases = {
        // Only the bare address, in lower case, whatever the display name.
        {"mnublockSender", {"Cheap offer"}, K::BlockedSenders, {"bulk@spam.example"},
         {{"Cheap offer", "BLOCK"}, {"Second offer", "BLOCK"}, {"Lunch", "PASS"}}},
        {"mnublockSenderDomain", {"Notes"}, K::BlockedDomains, {"example.org"},
         {{"Notes", "BLOCK"}, {"Lunch", "BLOCK"}, {"Report", "PASS"}}},
        {"mnuBlockRecipDomain", {"Notes"}, K::BlockedRecipDomains, {"lists.example"},
         {{"Notes", "BLOCK"}, {"Lunch", "PASS"}}},
        {"mnuBlockRecip", {"Notes"}, K::BlockedRecipients, {"team@lists.example"}, {{"Notes", "BLOCK"}}},
        // A recipient without an "@" adds nothing; account rows are passed over.
        {"mnuBlockRecip", {"Home", "Second offer"}, K::BlockedRecipients, {}, {{"Second offer", "PASS"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + std::string(" on ") + c.rows.back());
        s.Select(c.rows);
        s.Entry(c.entry, 0)->trigger();
        EXPECT_EQ(set.ListEntries(c.list), c.entries);
        const std::string file = testing_support::TempFolder::read(set.ListPath(c.list));
        for (const std::string& e : c.entries) EXPECT_NE(file.find(e), std::string::npos) << file;
        for (const auto& [subject, status] : c.statuses) EXPECT_EQ(s.Status(subject), status) << subject;
        // The rebuild counts from 1 again in arrival order.
        EXPECT_EQ(s.Row("Second offer")->text(frmMain::colMsgNum).toStdString(), "5");

        s.Select(c.rows);
        s.Entry(c.entry, 1)->trigger();
        EXPECT_TRUE(set.ListEntries(c.list).empty());
        for (const auto& [subject, status] : c.statuses) EXPECT_EQ(s.Status(subject), "PASS") << subject;
    }
    // Blocking and unblocking only judged the held headers again: the server kept everything.
    EXPECT_EQ(s.pop.Remaining(), kMail);
}

TEST(RowCommands, IgnoreActsOnlyOnTheRowClickedLast) {
    Scanned s("127.0.27.2");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmFilters& set = *s.Main().ServerFilterSet();

    s.Select({"Lunch", "Report", "Notes"});
    s.Entry("mnuIgnoreRecipient", 0)->trigger();
    EXPECT_EQ(set.ListEntries(frmFilters::ListKind::Ignored), std::vector<std::string>{"team@lists.example"});
    EXPECT_EQ(s.Status("N/A"), "IGNORE");   // the ignored row's subject is hidden
    EXPECT_EQ(s.Status("Lunch"), "PASS");
    EXPECT_EQ(s.Status("Report"), "PASS");

    s.Main().SelectedRowKey = s.Main().HeldHeaders()[2]->MessageID();
    s.Entry("mnuIgnoreRecipient", 1)->trigger();
    EXPECT_TRUE(set.ListEntries(frmFilters::ListKind::Ignored).empty());
    EXPECT_EQ(s.Row("N/A")->text(frmMain::colStatus).toStdString(), "PASS");
}

TEST(RowCommands, TrainingTakesExactlyTheChosenRecordsThenRebuilds) {
    Scanned s("127.0.27.3");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();
    frmBayesFilter& words = *main.Classifier();
    const long bad0 = words.BadHash().NumberMails;

    // Three message rows and an account row: the account row has no record to train.
    s.Select({"Home", "Cheap offer", "Second offer", "Report"});
    ConfirmTraining();
    s.Entry("mnuMarkJunk", 0)->trigger();
    EXPECT_EQ(words.BadHash().NumberMails, bad0 + 3);
    EXPECT_EQ(main.RunHeaderCount, 6);   // rebuilt

    // The mailer's request names rows by key (in any case): exactly that record is trained as good.
    const long good0 = words.GoodHash().NumberMails;
    ConfirmTraining();
    main.fMailer_MarkServerMail(false, {QString::fromStdString(main.HeldHeaders()[0]->MessageID()).toUpper().toStdString()});
    EXPECT_EQ(words.GoodHash().NumberMails, good0 + 1);

    // Reinforcing trains red, orange and purple rows as junk and every other row as good.
    const int32_t colours[] = {0x0000FF, 0x0080FF, 0x008000, 0x800080, 0x008000, 0x0000FE};
    ASSERT_EQ(main.HeldHeaders().size(), 6u);
    for (size_t i = 0; i < main.HeldHeaders().size(); ++i) main.HeldHeaders()[i]->setColour(colours[i]);
    const long bad1 = words.BadHash().NumberMails, good1 = words.GoodHash().NumberMails;
    ConfirmTraining(2);
    main.ReinforceUsingVisible();
    EXPECT_EQ(words.BadHash().NumberMails, bad1 + 3);
    EXPECT_EQ(words.GoodHash().NumberMails, good1 + 3);
}

TEST(RowCommands, FetchesAreRefusedWhileBusyAndNeverFetchAnotherMessage) {
    Scanned s("127.0.27.4");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();
    const auto inbox = [&] { return s.Files(modSubs::InboxPath); };

    // While a run goes the one client is not asked again: read says so, the others stay silent.
    s.Select({"Report"});
    main.Checking = true;
    main.SetPanelText(1, "");
    s.Entry("mnuDownloadSelectedMessage")->trigger();
    EXPECT_EQ(main.PanelText(1), "");
    main.ListServerMail_DblClick();
    EXPECT_EQ(main.PanelText(1), "BUSY: Cannot open message");
    main.SetPanelText(1, "");
    main.ReadMessageFromServer();
    EXPECT_EQ(main.PanelText(1), "BUSY: Cannot open message");
    EXPECT_FALSE(main.fGetMail->SessionRunning());
    main.Checking = false;

    // The double-click reads only when the row's account has a reply address.
    main.MainSettings().sSet("REPLYADDRESS0", "");
    main.ListServerMail_DblClick();
    EXPECT_EQ(s.f.dialogs.prompts(),
              std::vector<std::string>{"Before sending mail you must specify a Reply-To email address in the settings."});
    EXPECT_FALSE(main.fGetMail->SessionRunning());
    // The mailer's copy of the list reads through the very same gates; an account's heading row
    // carries no key, so a read on it does nothing and says nothing.
    ASSERT_TRUE(main.fMailer);
    const std::string report = s.Row("Report")->data(0, Qt::UserRole).toString().toStdString();
    ASSERT_FALSE(report.empty());
    emit main.fMailer->ReadServerMessage(report);
    EXPECT_EQ(s.f.dialogs.prompts().size(), 2u);
    EXPECT_FALSE(main.fGetMail->SessionRunning());
    EXPECT_TRUE(main.ListServerMail->topLevelItem(0)->data(0, Qt::UserRole).toString().isEmpty());
    EXPECT_EQ(main.ListServerMail->topLevelItem(0)->text(frmMain::colFrom).toStdString(), "Home");
    main.MainSettings().sSet("REPLYADDRESS0", "me@example.test");
    main.SetPanelText(1, "");
    main.ReadServerRow("");
    EXPECT_EQ(main.PanelText(1), "");
    main.MainSettings().sSet("DisableReadOnServer", "True");
    main.ListServerMail_DblClick();
    emit main.fMailer->ReadServerMessage(report);
    EXPECT_FALSE(main.fGetMail->SessionRunning());
    EXPECT_EQ(main.PanelText(1), "");
    EXPECT_EQ(s.f.dialogs.prompts().size(), 2u);

    // Saved to the inbox: the very message of the row, left on the server.
    ASSERT_TRUE(inbox().empty());
    s.Entry("mnuDownloadSelectedMessage")->trigger();
    ASSERT_TRUE(RunUntil([&] { return inbox().size() == 1 && !main.fGetMail->SessionRunning(); }));
    EXPECT_NE(testing_support::TempFolder::read(inbox()[0]).find("Line 0 of Report"), std::string::npos);
    EXPECT_EQ(s.pop.Remaining(), kMail);

    // A cleaning scan deletes the blocked offers, so the server numbers the rest anew; "Report" was
    // message 4 and number 4 now names "Later": the fetch is refused, nothing saved.
    main.ServerFilterSet()->BlockSender("bulk@spam.example");
    ASSERT_TRUE(s.Scan(true));
    ASSERT_EQ(s.pop.Remaining().size(), 4u);
    ASSERT_NE(s.Row("Report"), nullptr);
    s.Select({"Report"});
    s.Entry("mnuDownloadSelectedMessage")->trigger();
    ASSERT_TRUE(RunUntil([&] { return !main.fGetMail->SessionRunning(); }));
    EXPECT_EQ(inbox().size(), 1u);
    EXPECT_EQ(main.PanelText(1), "Message 4 on Home is no longer the message the scan listed");
    // "Later" was message 6 and the server now holds four: refused too, and the user is told.
    s.Select({"Later"});
    main.ReadMessageFromServer();
    ASSERT_TRUE(RunUntil([&] { return !main.fGetMail->SessionRunning(); }));
    EXPECT_EQ(main.PanelText(1), "Message 6 on Home is no longer on the server");
    EXPECT_EQ(inbox().size(), 1u);
}

// A message downloaded before and left on the server, saved to the inbox again from its row: named by
// its subject as a download names it (not "DOWNLOAD (...)"), counted in the inbox at once, and the
// status says that it was stored already.
TEST(RowCommands, SavingToTheInboxAMessageStoredBeforeNamesItBySubjectCountsItAndSaysSo) {
    Scanned s("127.0.132.9");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();
    ASSERT_TRUE(s.Download());
    const std::vector<std::string> before = s.Files(modSubs::InboxPath);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(s.pop.Remaining(), kMail);
    const int unread = modMailSubs::ReadUnreadTag(modSubs::InboxPath);
    ASSERT_TRUE(s.Scan(false));

    s.Select({"Report"});
    s.Entry("mnuDownloadSelectedMessage")->trigger();
    ASSERT_TRUE(RunUntil([&] {
        return s.Files(modSubs::InboxPath).size() == before.size() + 1 && !main.fGetMail->SessionRunning();
    }));
    std::string added;
    for (const std::string& f : s.Files(modSubs::InboxPath))
        if (std::find(before.begin(), before.end(), f) == before.end()) added = f;
    const std::string name = added.substr(added.rfind('/') + 1);
    EXPECT_EQ(name.rfind("REPORT (", 0), 0u) << name;
    EXPECT_NE(testing_support::TempFolder::read(added).find("Line 0 of Report"), std::string::npos);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), unread + 1);
    EXPECT_EQ(main.PanelText(1), "Saved a second copy to Inbox (already stored)");

    // One never stored is saved the same way, without that remark.
    s.pop.Seed({Mail("Eve <eve@example.org>", "me@example.test", "Fresh news", "f1@example.org")});
    ASSERT_TRUE(s.Scan(false));
    s.Select({"Fresh news"});
    s.Entry("mnuDownloadSelectedMessage")->trigger();
    ASSERT_TRUE(RunUntil([&] {
        return s.Files(modSubs::InboxPath).size() == before.size() + 2 && !main.fGetMail->SessionRunning();
    }));
    EXPECT_EQ(main.PanelText(1), "Selected message saved to Inbox");
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), unread + 2);
}

// A message saved to the inbox from its row is one the next download knows it stored: on an account
// that leaves mail on the server the download skips it, on one that deletes downloaded mail it deletes
// it; either way it is stored once, and the others are downloaded.
TEST(RowCommands, AMessageSavedToTheInboxIsNotStoredAgainByTheNextDownload) {
    for (const AccountCase& c : LeavesOrDeletes("127.0.40.1", "127.0.40.2")) {
        SCOPED_TRACE(c.address);
        Scanned s(c.address, c.settings);
        ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
        frmMain& main = s.Main();
        s.Select({"Report"});
        s.Entry("mnuDownloadSelectedMessage")->trigger();
        ASSERT_TRUE(RunUntil(
            [&] { return s.Files(modSubs::InboxPath).size() == 1 && !main.fGetMail->SessionRunning(); }));
        EXPECT_EQ(main.PanelText(1), "Selected message saved to Inbox");

        ASSERT_TRUE(s.Download());
        EXPECT_EQ(s.InboxIds(), kEveryId);
        EXPECT_EQ(s.pop.Remaining(), c.remaining);
    }
}

// "Download selected message to inbox" stopped outright (kill -9, a crash) the moment the message's
// file took its name in the inbox, before anything else ran: the message is remembered all the same,
// and the next download stores it no second time, whether the account leaves mail on the server or
// deletes it. The fetch runs in a child (this test program again, told so by the environment) that
// kills itself at its first file operation after that name was taken.
TEST(RowCommands, ASaveToTheInboxKilledOnceTheFileIsWholeIsNotStoredAgainByTheNextDownload) {
    const char* const kChild = "CORVEX_KILLED_SAVING_TO_INBOX";
    if (const char* folder = std::getenv(kChild)) {
        Scanned s(Scanned::ParentsFolder{folder});
        if (!s.ready) std::_Exit(4);
        s.Select({"Report"});
        static bool named = false;
        platform::SetFileFaultHook([](platform::FileOp op, const std::string& path) {
            if (named) ::raise(SIGKILL);
            named = TheReportTakesItsName(op, path);
            return 0;
        });
        s.Entry("mnuDownloadSelectedMessage")->trigger();
        RunUntil([&] { return !s.Main().fGetMail->SessionRunning(); }, 60000);
        if (named) ::raise(SIGKILL);   // the file is whole, and nothing of the store came after it
        std::_Exit(3);                 // not reached when all goes as planned
    }

    for (const AccountCase& c : LeavesOrDeletes("127.0.40.5", "127.0.40.6")) {
        SCOPED_TRACE(c.address);
        Scanned s(c.address, c.settings, /*start=*/false);
        ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
        ASSERT_TRUE(ChildKilledItself(s, kChild));
        ASSERT_EQ(s.Files(s.f.dir.file("Messages/Inbox")).size(), 1u);
        EXPECT_EQ(s.pop.Remaining(), kMail);

        ASSERT_TRUE(s.StartAndScan());
        ASSERT_TRUE(s.Download());
        EXPECT_EQ(s.InboxIds(), kEveryId);
        EXPECT_EQ(s.pop.Remaining(), c.remaining);
    }
}

// "Download selected message to inbox" killed when the message's file is whole on the disk but has not
// taken its name yet (a whole temporary file is all there is). The next start scans or downloads at
// once: the file is put in place and the journal read before that run, so the message is stored once,
// whether the account leaves mail on the server or deletes it.
TEST(RowCommands, ASaveToTheInboxKilledBeforeItsFileTookItsNameIsStoredOnceByAStartThatRunsAtOnce) {
    const char* const kChild = "CORVEX_KILLED_BEFORE_THE_NAME";
    if (const char* folder = std::getenv(kChild)) {
        Scanned s(Scanned::ParentsFolder{folder});
        if (!s.ready) std::_Exit(4);
        s.Select({"Report"});
        platform::SetFileFaultHook([](platform::FileOp op, const std::string& path) {
            if (TheReportTakesItsName(op, path)) ::raise(SIGKILL);   // written in full and flushed
            return 0;
        });
        s.Entry("mnuDownloadSelectedMessage")->trigger();
        RunUntil([&] { return !s.Main().fGetMail->SessionRunning(); }, 60000);
        std::_Exit(3);   // not reached when all goes as planned
    }

    struct Case {
        const char* address;
        const char* atStart;
        const char* deletes;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {{"127.0.216.20", "ScanOnStart,1", "DELETEONRETRIEVE,0", kMail},
                          {"127.0.216.21", "RetrieveOnStart,1", "DELETEONRETRIEVE,1", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atStart);
        Scanned s(c.address, {c.deletes}, /*start=*/false);
        ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
        ASSERT_TRUE(ChildKilledItself(s, kChild));
        const std::string inbox = s.f.dir.file("Messages/Inbox");
        ASSERT_TRUE(s.Files(inbox).empty());
        ASSERT_EQ(QDir(QString::fromStdString(inbox)).entryList({".REPORT (*"}, QDir::Files | QDir::Hidden).size(), 1);

        s.f.Settings("Corvex.ini", {"SERVER0," + std::string(c.address), "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                                    "REPLYADDRESS0,me@example.test", "MailTimeout,20", c.deletes, c.atStart});
        frmMain& main = s.f.StartAsTheOnlyCopy();
        ASSERT_TRUE(main.StartupComplete());
        ASSERT_TRUE(RunUntil([&] { return !main.LastRunEndText.empty() && !main.Checking; })) << s.pop.Log();
        if (std::string(c.atStart) == "ScanOnStart,1") {
            ASSERT_TRUE(s.Download());
        }
        ASSERT_TRUE(RunUntil([&] { return main.LeftoversSwept(); }));
        EXPECT_EQ(s.InboxIds(), kEveryId);
        EXPECT_EQ(s.pop.Remaining(), c.remaining);
    }
}

// A save to the inbox that fails after the message was noted as stored (its file never took its name)
// takes the note back: the next download stores the message, and an account that deletes downloaded
// mail does not delete it unstored.
TEST(RowCommands, ASaveToTheInboxThatFailsLeavesTheMessageToTheNextDownload) {
    for (const AccountCase& c : LeavesOrDeletes("127.0.40.7", "127.0.40.8")) {
        SCOPED_TRACE(c.address);
        Scanned s(c.address, c.settings);
        ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
        frmMain& main = s.Main();
        s.Select({"Report"});
        {
            testing_support::FileFaults faults;
            faults.fail(platform::FileOp::Rename, "/Inbox/REPORT (", EIO);
            s.Entry("mnuDownloadSelectedMessage")->trigger();
            ASSERT_TRUE(RunUntil([&] { return !main.fGetMail->SessionRunning(); }));
            ASSERT_GT(faults.hits(), 0);
        }
        EXPECT_EQ(main.PanelText(1).rfind("Could not save the selected message to ", 0), 0u) << main.PanelText(1);
        EXPECT_TRUE(s.Files(modSubs::InboxPath).empty());

        ASSERT_TRUE(s.Download());
        EXPECT_EQ(s.InboxIds(), kEveryId);
        EXPECT_EQ(s.pop.Remaining(), c.remaining);
    }
}

// The memory of what was downloaded from the account cannot be read: the message is not saved from its
// row either, as a download that leaves mail on the server refuses, and the memory stays as it is.
TEST(RowCommands, AMessageIsNotSavedToTheInboxWhileTheServerMailMemoryCannotBeRead) {
    Scanned s("127.0.40.3");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();
    const std::string memory = Pop3Unconfirmed::FileFor(0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(memory)));
    s.Select({"Report"});
    s.Entry("mnuDownloadSelectedMessage")->trigger();
    ASSERT_TRUE(RunUntil([&] { return !main.fGetMail->SessionRunning(); }));
    EXPECT_TRUE(s.Files(modSubs::InboxPath).empty());
    const std::string panel = main.PanelText(1);
    EXPECT_EQ(panel.rfind("Could not read " + memory, 0), 0u) << panel;
    const std::string why = ". It lists the messages downloaded from Home before, so nothing is downloaded from there "
                            "until it can be read again.";
    EXPECT_NE(panel.find(why), std::string::npos) << panel;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(memory)).isDir());
    EXPECT_EQ(s.pop.Remaining(), kMail);
}

// A message whose headers are not followed by a blank line (a header-only message) is saved and
// shown as the server sent it.
TEST(RowCommands, AFetchedMessageWithoutABlankLineIsSavedAndShownWhole) {
    Scanned s("127.0.50.11");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();
    const std::string headerOnly = "From: Eve <eve@example.org>\r\nSubject: Only headers\r\nMessage-ID: <h1@example.org>\r\n";
    s.pop.Seed({headerOnly});
    ASSERT_TRUE(s.Scan(false));
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < main.ListServerMail->topLevelItemCount(); ++i)
        if (main.ListServerMail->topLevelItem(i)->text(frmMain::colMsg) == "7") row = main.ListServerMail->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    main.ListServerMail->clearSelection();
    row->setSelected(true);
    main.ListServerMail->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    main.ListServerMail_MouseUp(Qt::LeftButton);

    s.Entry("mnuDownloadSelectedMessage")->trigger();
    ASSERT_TRUE(RunUntil([&] { return s.Files(modSubs::InboxPath).size() == 1 && !main.fGetMail->SessionRunning(); }));
    // Read as a message of header lines alone: its text gains the blank line that ends them.
    const std::string closed = headerOnly + "\r\n";
    EXPECT_EQ(testing_support::TempFolder::read(s.Files(modSubs::InboxPath)[0]), closed);

    std::string shown;
    frmMain::SetTextViewer([&](const std::string& file) {
        shown = testing_support::TempFolder::read(file);
        return true;
    });
    s.Entry("mnuViewMsgSource")->trigger();
    const bool viewed = RunUntil([&] { return !shown.empty() && !main.fGetMail->SessionRunning(); }, 10000);
    frmMain::SetTextViewer(nullptr);
    ASSERT_TRUE(viewed) << main.PanelText(1);
    EXPECT_EQ(shown, closed);
}

TEST(RowCommands, FilterEntriesOpenTheServerEditorOnTheRow) {
    Scanned s("127.0.27.6");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    frmMain& main = s.Main();

    // A new filter starts from the row's subject.
    std::string name;
    s.Select({"Cheap offer"});
    testing_support::WhenWindowShown<frmFiltersEditor>(
        [&](frmFiltersEditor& w) {
            name = w.txtFilterName->text().toStdString();
            w.done(QDialog::Rejected);
        },
        500);
    s.Entry("mnuCreateFilter")->trigger();
    EXPECT_EQ(name, "Cheap offer");
    EXPECT_EQ(main.RunHeaderCount, 6);   // the list was drawn again

    // A row the lists or rules judged opens the editor at the filter its Filtered By column names.
    main.ServerFilterSet()->BlockSender("bulk@spam.example");
    main.RescanCachedMail();
    s.Select({"Cheap offer"});
    ASSERT_FALSE(s.Row("Cheap offer")->text(frmMain::colFilteredBy).isEmpty());
    bool shown = false;
    testing_support::WhenWindowShown<frmFiltersEditor>(
        [&](frmFiltersEditor& w) {
            shown = true;
            w.done(QDialog::Rejected);
        },
        500);
    s.Entry("mnuEditThisFilter")->trigger();
    EXPECT_TRUE(shown);
}

TEST(RowCommands, BounceQueuesAReportToEachSelectedSender) {
    Scanned s("127.0.27.5");
    ASSERT_TRUE(s.ready) << s.pop.StartError() << s.pop.Log();
    const std::string confirmation =
        "Selected messages have been bounced. If you change your mind, delete the outbound messages before you do "
        "another 'send/receive mail'";

    // Only an account row: nothing bounced, the message still shown.
    s.Select({"Home"});
    s.Entry("mnuBounce")->trigger();
    EXPECT_TRUE(s.Files(modSubs::OutboxPath).empty());
    EXPECT_EQ(s.f.dialogs.prompts(), std::vector<std::string>{confirmation});

    s.Select({"Home", "Lunch", "Notes"});
    s.Entry("mnuBounce")->trigger();
    const auto outbox = s.Files(modSubs::OutboxPath);
    ASSERT_EQ(outbox.size(), 2u);
    std::string all;
    for (const std::string& f : outbox) all += testing_support::TempFolder::read(f) + "\n=====\n";
    for (const char* part :
         {"To: \"ann@example.org\" <ann@example.org>", "To: \"bob@example.org\" <bob@example.org>", "Subject: Failure Notice", "MAILER-DAEMON@example.test",
          "MAILER-DAEMON@lists.example", "Hi. This is the qmail-send program at example.test\r\n",
          "I'm afraid I wasn't able to deliver your message to the following addresses.\r\n"
          "This is a permanent error; I've given up. Sorry it didn't work out.\r\n\r\nme@example.test\r\n"
          "Sorry, no mailbox here by that name. (#5.1.1)\r\n\r\n--- Below this line is a copy of the message.\r\n\r\n",
          "From: Ann <ann@example.org>",
          "\r\nteam@lists.example\r\n", "Subject: Lunch", "Subject: Notes"})
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
    EXPECT_EQ(all.find("Line 0 of"), std::string::npos);   // the body is not copied
    EXPECT_EQ(s.f.dialogs.prompts().size(), 2u);
}

TEST(BounceReport, RefusedAddressSenderAndCopiedHeaders) {
    struct Case {
        std::string envelope, to, reply, prefix;
        std::string refused, sender;
    };
    const std::vector<Case> cases = {
        {"", "Joe <joe@dest.example>", "", "", "joe@dest.example", "MAILER-DAEMON@dest.example"},
        // A display name of two words leaves the address, not the second word.
        {"", "Joe Bloggs <joe@dest.example>", "", "", "joe@dest.example", "MAILER-DAEMON@dest.example"},
        {"", "a@one.example,b@two.example", "", "", "a@one.example", "MAILER-DAEMON@one.example"},
        {"", "a@one.example, b@two.example", "", "", "b@two.example", "MAILER-DAEMON@two.example"},
        {" env@env.example ", "joe@dest.example", "", "", "env@env.example", "MAILER-DAEMON@env.example"},
        {"", "", "me@home.example", "", "me@home.example", "MAILER-DAEMON@home.example"},
        {"", "", "", "", "", "MAILER-DAEMON@"},
        {"", "joe@dest.example", "", "postmaster@", "joe@dest.example", "postmaster@dest.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to + "|" + c.envelope + "|" + c.reply);
        cSHAREDSettings main;
        if (!c.reply.empty()) main.sSet("ReplyAddress2", c.reply);
        if (!c.prefix.empty()) main.sSet("BOUNCEPREFIX", c.prefix);
        clsMessage m;
        m.setFromAccount(2);
        m.setXEnvelopeTo(c.envelope);
        m.setTo_Email(c.to);
        m.setFrom("Sender <Who@Example.COM>");
        const frmMain::BounceReport r = frmMain::ComposeBounceReport(m, main);
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(r.sender, c.sender);
        EXPECT_EQ(r.recipient, "who@example.com");
        EXPECT_EQ(r.subject, "Failure Notice");
    }

    // Every Delivered-To line goes (not one spelt in lower case), and the read mark's text.
    cSHAREDSettings main;
    clsMessage m;
    m.setTo_Email("joe@dest.example");
    m.setReturnPath("<back@ret.example>");
    m.setHeaders("Delivered-To: a@x\r\nX-One: 1\r\ndelivered-to: b@x\r\nDelivered-To: c@x\r\nX-Message-Read: 1\r\n"
                 "Subject: s\r\n");
    const frmMain::BounceReport r = frmMain::ComposeBounceReport(m, main);
    EXPECT_EQ(r.recipient, "back@ret.example");   // the last of the sender's fields
    EXPECT_EQ(r.body,
              "Hi. This is the qmail-send program at dest.example\r\n"
              "I'm afraid I wasn't able to deliver your message to the following addresses.\r\n"
              "This is a permanent error; I've given up. Sorry it didn't work out.\r\n\r\n"
              "joe@dest.example\r\n"
              "Sorry, no mailbox here by that name. (#5.1.1)\r\n\r\n"
              "--- Below this line is a copy of the message.\r\n\r\n"
              "X-One: 1\r\ndelivered-to: b@x\r\n\r\nSubject: s\r\n");
}

TEST(BounceReport, MessageWithoutAnySenderIsNotBounced) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    clsMessage m;
    m.setTo_Email("me@example.test");
    // No sender's field holds anything.
    main.SpoolBounceReport(m);
    EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{"Couldn't bounce message - can't determine the sender's email."});
    EXPECT_TRUE(QDir(QString::fromStdString(modSubs::OutboxPath)).entryList(QDir::Files).isEmpty());
}
