// Runs of the scanner window against real servers on loopback: scans list what waits on two
// accounts with the filters' verdicts, downloads store every message once, cleaning deletes only in a
// cleaning run, a folder that cannot be written keeps the mail on the server, the automatic check
// counts down and starts a run, and an upload reports in the status bar.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

#include "mail/filters/clsFilterNew.h"
#include "mail/filters/clsHashTable.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/modHash.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmSettings.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "shared/cSHAREDSettings.h"
#include "shared/ui/mSHAREDPassword.h"
#include "testing/FileFaults.h"
#include "testing/ModalSteps.h"
#include "testing/Pop3Peer.h"
#include "testing/ScriptedServer.h"
#include "testing/SmtpPeer.h"
#include "testing/TestCertificates.h"

using shell_test::ShellFolder;
using testing_support::Pop3Peer;
using testing_support::Pop3PeerOptions;

namespace {

std::string Mail(const std::string& from, const std::string& subject, const std::string& id, int lines = 5) {
    std::string body;
    for (int i = 0; i < lines; ++i) body += "Line " + std::to_string(i) + " of " + subject + "\r\n";
    return "From: " + from + "\r\nTo: me@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
           ">\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\n" + body;
}

// The servers' unprivileged processes must reach their folders inside the test's folder.
std::string Opened(const std::string& folder) {
    ::chmod(folder.c_str(), 0755);
    return folder;
}

bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A scanner window with two accounts: 0 ("Home") and 3 ("Work"), each on its own Dovecot; the
// accounts between have no server and are passed over.
struct TwoAccounts {
    ShellFolder f;
    Pop3Peer home;
    Pop3Peer work;
    bool started = false;

    TwoAccounts(const char* homeAddress, const char* workAddress, const std::vector<std::string>& homeMail,
                const std::vector<std::string>& workMail, std::vector<std::string> extraSettings = {})
        : home(Opened(f.dir.path()) + "/home", Pop3PeerOptions{homeAddress, "alice", "secret"}),
          work(f.dir.path() + "/work", Pop3PeerOptions{workAddress, "alice", "secret"}) {
        std::vector<std::string> settings = {
            "SERVER0," + std::string(homeAddress), "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
            "REPLYADDRESS0,me@example.test",
            "SERVER3," + std::string(workAddress), "UNAME3,alice", "PWD3,secret", "TITLE3,Work",
            "MailTimeout,20"};
        settings.insert(settings.end(), extraSettings.begin(), extraSettings.end());
        f.Settings("Corvex.ini", settings);
        home.Seed(homeMail);
        work.Seed(workMail);
        started = home.Start() && work.Start();
    }
    frmMain& Main() { return *f.main; }
    // Starts a run and waits for its end.
    bool Run(bool clean, bool download) {
        Main().LastRunEndText.clear();
        Main().ProcessMail(clean, false, 0, download, false);
        return RunUntil([&] { return !Main().Checking && !Main().LastRunEndText.empty(); });
    }
    std::string Logs() { return home.Log() + "\n" + work.Log(); }
};

struct Row {
    std::string status, from, subject, accnt, msg, msgNum;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << "{" << r.status << "|" << r.from << "|" << r.subject << "|" << r.accnt << "|" << r.msg << "|" << r.msgNum
             << "}";
}

std::vector<Row> Rows(QTreeWidget* list) {
    std::vector<Row> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = list->topLevelItem(i);
        out.push_back({r->text(0).toStdString(), r->text(2).toStdString(), r->text(3).toStdString(),
                       r->text(6).toStdString(), r->text(7).toStdString(), r->text(8).toStdString()});
    }
    return out;
}

QTreeWidgetItem* RowWithSubject(QTreeWidget* list, const std::string& subject) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(3).toStdString() == subject) return list->topLevelItem(i);
    return nullptr;
}

std::vector<std::string> Eml(const std::string& folder) {
    std::vector<std::string> out;
    for (const QString& f : QDir(QString::fromStdString(folder)).entryList({"*.eml", "*.EML"}, QDir::Files))
        out.push_back(folder + "/" + f.toStdString());
    return out;
}

const std::string kSpammer = "Bulk Sender <bulk@spam.example>";

}  // namespace

TEST(MailRun, ScanListsBothAccountsWithVerdictsAndKeepsEverythingOnTheServers) {
    const std::vector<std::string> homeMail = {Mail("Ann <ann@example.org>", "Lunch", "a1@example.org"),
                                               Mail(kSpammer, "Cheap offer", "s1@spam.example"),
                                               Mail("Ann <ann@example.org>", "Again", "a1@example.org")};
    const std::vector<std::string> workMail = {Mail("Bob <bob@example.org>", "Report", "b1@example.org", 400)};
    TwoAccounts t("127.0.21.1", "127.0.21.2", homeMail, workMail);
    ASSERT_TRUE(t.started) << t.home.StartError() << t.work.StartError();
    frmMain& main = t.f.Start();
    ASSERT_TRUE(main.StartupComplete());
    main.ServerFilterSet()->BlockSender("bulk@spam.example");

    ASSERT_TRUE(t.Run(false, false)) << t.Logs();
    EXPECT_EQ(main.LastRunEndText, "Process complete");
    EXPECT_EQ(main.CurrentAccount, -1);
    // Account rows carry the count; the second header with a taken Message-ID is held under a new key.
    EXPECT_EQ(Rows(main.ListServerMail),
              (std::vector<Row>{{"", "Home", "3 messages", "", "", ""},
                                {"PASS", "Ann <ann@example.org>", "Lunch", "0", "1", "1"},
                                {"BLOCK", kSpammer, "Cheap offer", "0", "2", "2"},
                                {"PASS", "Ann <ann@example.org>", "Again", "0", "3", "3"},
                                {"", "Work", "1 message", "", "", ""},
                                {"PASS", "Bob <bob@example.org>", "Report", "3", "1", "4"}}));
    // Every message row shows a size that is not 0 and that the column shows whole.
    for (int i = 0; i < main.ListServerMail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = main.ListServerMail->topLevelItem(i);
        if (row->text(6).isEmpty()) continue;
        const QString size = row->text(1);
        EXPECT_TRUE(size.endsWith("kb") && size != "0kb") << size.toStdString();
        EXPECT_LT(main.ListServerMail->fontMetrics().horizontalAdvance(size), main.ListServerMail->columnWidth(1));
    }
    ASSERT_EQ(main.HeldHeaders().size(), 4u);
    EXPECT_EQ(main.HeldHeaders()[2]->MessageID(), main.HeldHeaders()[0]->MessageID() + "1");
    EXPECT_TRUE(main.HeaderHeld(main.HeldHeaders()[2]->MessageID()));
    EXPECT_TRUE(main.NewMail);
    EXPECT_EQ(main.RunHeaderCount, 4);
    EXPECT_EQ(main.GoodHeaderCount, 3);
    // The row takes the colour the filters gave the record, in every column.
    QTreeWidgetItem* blocked = RowWithSubject(main.ListServerMail, "Cheap offer");
    ASSERT_NE(blocked, nullptr);
    const auto held = main.HeldHeader(blocked->data(0, Qt::UserRole).toString().toStdString());
    ASSERT_NE(held, nullptr);
    const int32_t c = held->Colour();
    for (int col = 0; col < 9; ++col)
        EXPECT_EQ(blocked->foreground(col).color(), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    EXPECT_NE(blocked->text(4).toStdString(), "");   // Filtered By names the list
    EXPECT_EQ(RowWithSubject(main.ListServerMail, "Report")->text(1).toStdString().back(), 'b');
    EXPECT_EQ(main.PanelText(4), "Timer stopped");   // no automatic checks without ScanOnStart

    // A left click on a message row shows its headers; on an account row it clears the pane.
    main.ListServerMail->setCurrentItem(RowWithSubject(main.ListServerMail, "Lunch"));
    main.ListServerMail_MouseUp(Qt::LeftButton);
    EXPECT_EQ(main.SelectedRowKey, main.HeldHeaders()[0]->MessageID());
    EXPECT_NE(main.txtHeaders->toPlainText().toStdString().find("Subject: Lunch"), std::string::npos);
    EXPECT_EQ(main.lblMessageNumber->text().toStdString(), "Msg: " + main.SelectedRowKey + " on 127.0.21.1");
    main.ListServerMail->setCurrentItem(main.ListServerMail->topLevelItem(0));
    main.ListServerMail_MouseUp(Qt::LeftButton);
    EXPECT_EQ(main.SelectedRowKey, "");
    if (!main.Zorbel) { EXPECT_EQ(main.txtHeaders->toPlainText().toStdString(), ""); }

    // A right click names the row's message in the row menu; a Bayes verdict has no filter to edit.
    QTreeWidgetItem* spam = RowWithSubject(main.ListServerMail, "Cheap offer");
    main.ListServerMail->setCurrentItem(spam);
    main.ListServerMail_MouseUp(Qt::RightButton);
    EXPECT_EQ(main.mnuReadMessage->text().toStdString(), "Read Message 2 on 127.0.21.1");
    EXPECT_EQ(main.mnuViewMsgSource->text().toStdString(), "View Message 2 Source");
    EXPECT_EQ(main.mnuEditThisFilter->text(), "Edit Filter '" + spam->text(4) + "'");
    EXPECT_TRUE(main.mnuEditThisFilter->isVisible());
    main.mnuRightClick->hide();
    spam->setText(4, "Bayes 0.99");
    main.ListServerMail_MouseUp(Qt::RightButton);
    EXPECT_FALSE(main.mnuEditThisFilter->isVisible());
    main.mnuRightClick->hide();

    // Subject sorts descending, then ascending; Status brings back arrival order with account rows.
    main.ListServerMail_ColumnClick(3);
    EXPECT_EQ(Rows(main.ListServerMail)[0].subject, "Report");
    main.ListServerMail_ColumnClick(3);
    EXPECT_EQ(Rows(main.ListServerMail)[0].subject, "1 message");   // account rows sort by their status
    EXPECT_EQ(Rows(main.ListServerMail)[2].subject, "Again");
    main.ListServerMail_ColumnClick(0);
    EXPECT_EQ(Rows(main.ListServerMail)[0].from, "Home");
    EXPECT_EQ(Rows(main.ListServerMail)[2].status, "BLOCK");
    EXPECT_EQ(Rows(main.ListServerMail)[5].msgNum, "4");

    // Unblocking and judging the held records again turns the row into a PASS, counts renumbered.
    main.ServerFilterSet()->UnBlockSender("bulk@spam.example");
    main.RescanCachedMail();
    EXPECT_EQ(Rows(main.ListServerMail)[2], (Row{"PASS", kSpammer, "Cheap offer", "0", "2", "2"}));
    EXPECT_EQ(main.RunHeaderCount, 4);

    // Nothing was deleted: a scan only looks.
    EXPECT_EQ(t.home.Remaining(), homeMail);
    EXPECT_EQ(t.work.Remaining(), workMail);
}

TEST(MailRun, BlockedSenderIsDeletedOnlyByACleaningRun) {
    const std::vector<std::string> homeMail = {Mail("Ann <ann@example.org>", "Lunch", "a1@example.org"),
                                               Mail(kSpammer, "Cheap offer", "s1@spam.example")};
    TwoAccounts t("127.0.21.3", "127.0.21.4", homeMail, {Mail(kSpammer, "More offers", "s2@spam.example")});
    ASSERT_TRUE(t.started) << t.home.StartError() << t.work.StartError();
    frmMain& main = t.f.Start();
    main.ServerFilterSet()->BlockSender("bulk@spam.example");

    ASSERT_TRUE(t.Run(false, false)) << t.Logs();
    EXPECT_EQ(t.home.Remaining().size(), 2u);
    EXPECT_EQ(t.work.Remaining().size(), 1u);

    const double before = main.SpamCount();
    ASSERT_TRUE(t.Run(true, false)) << t.Logs();
    // The deleted headers are neither held nor listed; the deletions add to the spam total.
    EXPECT_EQ(t.home.Remaining(), std::vector<std::string>{homeMail[0]});
    EXPECT_TRUE(t.work.Remaining().empty());
    EXPECT_EQ(main.HeldHeaders().size(), 1u);
    EXPECT_EQ(RowWithSubject(main.ListServerMail, "Cheap offer"), nullptr);
    EXPECT_EQ(main.SpamCount(), before + 2);
    EXPECT_EQ(main.MainSettings().sGet("SpamCount").toDouble(), before + 2);
}

TEST(MailRun, DownloadStoresEveryMessageOnceAndCountsItInTheTagFiles) {
    const std::vector<std::string> homeMail = {Mail("Ann <ann@example.org>", "Lunch", "a1@example.org"),
                                               Mail("Ann <ann@example.org>", "../../etc/passwd", "a2@example.org"),
                                               Mail("Cy <cy@example.org>", std::string(51, 'x'), "c1@example.org")};
    const std::vector<std::string> workMail = {Mail("Bob <bob@example.org>", "Report", "b1@example.org", 300)};
    TwoAccounts t("127.0.21.5", "127.0.21.6", homeMail, workMail, {"DELETEONRETRIEVE,1"});
    ASSERT_TRUE(t.started) << t.home.StartError() << t.work.StartError();
    frmMain& main = t.f.Start();

    // Headers of a row an earlier scan listed are in the pane.
    main.txtHeaders->setPlainText("Subject: listed before");
    main.lblMessageNumber->setText("Msg: <a1@example.org> on 127.0.21.5");
    ASSERT_TRUE(t.Run(false, true)) << t.Logs();
    EXPECT_EQ(main.LastRunEndText, "Process complete");
    const auto files = Eml(modSubs::InboxPath);
    ASSERT_EQ(files.size(), 4u) << t.f.File("log.txt");
    // The status bar says what arrived, each account's row what was fetched from it, and the header
    // pane keeps nothing of rows the run replaced.
    // Neither server offers encryption.
    EXPECT_EQ(main.PanelText(1), "4 messages arrived; password sent unencrypted: Home, Work");
    std::vector<std::string> accounts;
    for (const Row& r : Rows(main.ListServerMail))
        if (r.accnt.empty()) accounts.push_back(r.subject);
    EXPECT_EQ(accounts, (std::vector<std::string>{"3 messages downloaded", "1 message downloaded"}));
    EXPECT_TRUE(main.txtHeaders->toPlainText().isEmpty());
    EXPECT_TRUE(main.lblMessageNumber->text().isEmpty());
    // Names made from subjects stay inside the folder; a long subject is cut to 35 characters.
    bool sawCut = false;
    for (const std::string& file : files) {
        const std::string name = file.substr(modSubs::InboxPath.size() + 1);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.rfind("..", 0), 0u);
        sawCut = sawCut || name.rfind(std::string(35, 'X') + " (", 0) == 0;
    }
    EXPECT_TRUE(sawCut);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 4);
    EXPECT_TRUE(t.home.Remaining().empty());
    EXPECT_TRUE(t.work.Remaining().empty());
}

// A filter names its folder with separators around it; a message it files there while the mailer
// window is loaded reaches that folder's list, as one left in the inbox reaches the inbox's.
TEST(MailRun, AMessageAFilterFilesElsewhereIsListedInThatFolderOfTheLoadedMailer) {
    ShellFolder f;
    Pop3Peer pop(Opened(f.dir.path()) + "/pop", Pop3PeerOptions{"127.0.50.12", "alice", "secret"});
    pop.Seed({Mail("Ann <ann@example.org>", "Lunch", "l1@example.org"),
              Mail("Club <news@club.example>", "Weekly newsletter", "n1@club.example")});
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.50.12", "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20"});
    frmMain& main = f.Start();
    auto filter = std::make_shared<clsFilterNew>();
    filter->FilterName = "Club";
    filter->setFields(1, "Subject:");
    ASSERT_TRUE(filter->setComparisons(1, "cnt").ok());
    ASSERT_TRUE(filter->setStrings(1, "newsletter").ok());
    filter->RuleCount = 1;
    filter->Action = "300";
    filter->DestFolder = "\\SpamBayes\\";
    main.LocalFilterSet()->Filters() = {filter};
    main.SwitchToMailer();
    frmMailer& mailer = *main.fMailer;
    const int junkNode = mailer.GetNodeIndexFromFolder(modSubs::MessageStorePath + "/SpamBayes");
    const int inboxNode = mailer.GetNodeIndexFromFolder(modSubs::InboxPath);
    ASSERT_GT(junkNode, 0);
    ASSERT_GT(inboxNode, 0);
    // Both folders shown once, so each has its list at hand when the messages arrive.
    mailer.NodeClick(junkNode);
    mailer.NodeClick(inboxNode);

    main.LastRunEndText.clear();
    main.ProcessMail(false, false, 0, true, false);
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); })) << pop.Log();
    auto listed = [&](int node) {
        mailer.NodeClick(node);
        std::vector<std::string> subjects;
        for (int r = 0; r < mailer.ListModel()->Count(); ++r)
            subjects.push_back(mailer.ListModel()->CellText(r, MessageListModel::ColSubject));
        return subjects;
    };
    EXPECT_EQ(listed(junkNode), std::vector<std::string>{"Weekly newsletter"});
    EXPECT_EQ(listed(inboxNode), std::vector<std::string>{"Lunch"});
    EXPECT_EQ(Eml(modSubs::MessageStorePath + "/SpamBayes").size(), 1u);
}

// Stands between the program and the POP3 server and can go away at a chosen moment: when the
// program sends its n-th DELE, that command never reaches the server and both connections close,
// so the server deletes nothing of the session.
class DroppingRelay : public QObject {
public:
    DroppingRelay(const char* address, const char* server) : server_(server) {
        listening = listener_.listen(QHostAddress(QString::fromLatin1(address)), frmGetMail::kPop3Port);
        connect(&listener_, &QTcpServer::newConnection, this, &DroppingRelay::Accept);
    }
    bool listening = false;
    int dropAtDele = 0;   // 0: pass everything on
    bool dropped = false;

private:
    void Accept() {
        QTcpSocket* client = listener_.nextPendingConnection();
        auto* upstream = new QTcpSocket(client);
        auto* line = new QByteArray;
        auto* deles = new int(0);
        connect(client, &QObject::destroyed, [line, deles] {
            delete line;
            delete deles;
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, line, deles] {
            line->append(client->readAll());
            qsizetype eol;
            while ((eol = line->indexOf("\r\n")) >= 0) {
                const QByteArray command = line->left(eol + 2);
                line->remove(0, eol + 2);
                if (command.startsWith("DELE ") && ++*deles == dropAtDele) {
                    dropped = true;
                    upstream->abort();
                    client->disconnectFromHost();
                    return;
                }
                upstream->write(command);
            }
        });
        upstream->connectToHost(QString::fromLatin1(server_), frmGetMail::kPop3Port);
    }

    QTcpServer listener_;
    const char* server_;
};

// The server goes away after the second message was stored: the first one's deletion was never
// committed and the second one's never sent. The next download stores only the third.
TEST(MailRun, ADroppedConnectionInADownloadNeitherLosesNorDoublesMail) {
    const std::vector<std::string> mail = {Mail("Ann <ann@example.org>", "One", "d1@example.org"),
                                           Mail("Bob <bob@example.org>", "Two", "d2@example.org"),
                                           Mail("Cy <cy@example.org>", "Three", "d3@example.org")};
    ShellFolder f;
    Pop3Peer server(Opened(f.dir.path()) + "/server", Pop3PeerOptions{"127.0.21.100", "alice", "secret"});
    server.Seed(mail);
    ASSERT_TRUE(server.Start()) << server.StartError();
    DroppingRelay relay("127.0.21.101", "127.0.21.100");
    ASSERT_TRUE(relay.listening);
    relay.dropAtDele = 2;
    f.Settings("Corvex.ini", {"SERVER0,127.0.21.101", "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20", "DELETEONRETRIEVE,1"});
    frmMain& main = f.Start();
    auto download = [&main] {
        main.LastRunEndText.clear();
        main.ProcessMail(false, false, 0, true, false);
        return RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); });
    };
    auto subjects = [] {
        std::multiset<std::string> out;
        for (const std::string& file : Eml(modSubs::InboxPath)) {
            const std::string text = testing_support::TempFolder::read(file);
            const size_t at = text.find("Subject: ");
            out.insert(at == std::string::npos ? std::string() : text.substr(at + 9, text.find("\r\n", at) - at - 9));
        }
        return out;
    };

    ASSERT_TRUE(download()) << server.Log();
    ASSERT_TRUE(relay.dropped);
    EXPECT_EQ(subjects(), (std::multiset<std::string>{"One", "Two"}));
    EXPECT_EQ(server.Remaining(), mail);
    // The account's row says that its server went away; nothing says the network is down.
    EXPECT_EQ(Rows(main.ListServerMail).front().subject, "The connection to 127.0.21.101 was lost");
    EXPECT_EQ(main.ListServerMail->topLevelItem(0)->toolTip(frmMain::colSubject), "The connection to 127.0.21.101 was lost");
    for (const Row& r : Rows(main.ListServerMail)) EXPECT_NE(r.from, "No internet connection");

    relay.dropAtDele = 0;
    ASSERT_TRUE(download()) << server.Log();
    EXPECT_EQ(main.LastRunEndText, "Process complete");
    EXPECT_EQ(subjects(), (std::multiset<std::string>{"One", "Three", "Two"}));
    EXPECT_TRUE(server.Remaining().empty());
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 3);
}

TEST(MailRun, AFolderThatCannotBeWrittenKeepsTheMailOnTheServer) {
    const std::vector<std::string> homeMail = {Mail("Ann <ann@example.org>", "Lunch", "a1@example.org"),
                                               Mail("Ann <ann@example.org>", "Dinner", "a2@example.org")};
    TwoAccounts t("127.0.21.7", "127.0.21.8", homeMail, {}, {"DELETEONRETRIEVE,1"});
    ASSERT_TRUE(t.started) << t.home.StartError() << t.work.StartError();
    t.f.Start();
    testing_support::FileFaults faults;
    faults.fail(platform::FileOp::Open, "/Inbox/", EACCES);
    faults.fail(platform::FileOp::Write, "/Inbox/", EACCES);

    ASSERT_TRUE(t.Run(false, true)) << t.Logs();
    faults.clear();
    EXPECT_EQ(t.home.Remaining(), homeMail);
    EXPECT_TRUE(Eml(modSubs::InboxPath).empty());
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 0);
    EXPECT_NE(t.f.File("log.txt").find("Could not save message"), std::string::npos);
    // The account's row says so after the run.
    const QTreeWidgetItem* home = t.Main().ListServerMail->topLevelItem(0);
    ASSERT_NE(home, nullptr);
    // Both messages, not only the last.
    EXPECT_EQ(home->text(frmMain::colSubject).toStdString(),
              "2 problems: Message 1 on Home could not be stored; it stays on the server | Message 2 on Home could "
              "not be stored; it stays on the server");
}

// Messages with an attachment that the server sends cut off inside it (60 % of the size it announces)
// stay on the server, and the account's row names every one of them, not only the last: counted in
// the row, one a line under the pointer, one a line in the log.
TEST(MailRun, EveryMessageCutShortIsNamedInTheAccountRow) {
    auto withAttachment = [](const std::string& subject, const std::string& id) {
        std::string data;
        for (int line = 0; line < 400; ++line) data += std::string(76, char('a' + line % 26)) + "\r\n";
        return "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
               ">\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b-" + id +
               "\"\r\n\r\n--b-" + id + "\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b-" + id +
               "\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               data + "--b-" + id + "--\r\n";
    };
    const std::vector<std::string> mail = {Mail("Ann <ann@example.org>", "One", "c1@example.org"),
                                           withAttachment("Two", "c2@example.org"),
                                           Mail("Bob <bob@example.org>", "Three", "c3@example.org"),
                                           withAttachment("Four", "c4@example.org")};
    ShellFolder f;
    const char* address = "127.0.132.8";
    Pop3Peer server(Opened(f.dir.path()) + "/server", Pop3PeerOptions{address, "alice", "secret"});
    // The server's files of messages 2 and 4 hold 60 % of the text and claim its whole size.
    std::vector<std::string> held;
    for (size_t i = 0; i < mail.size(); ++i) {
        const std::string& m = mail[i];
        held.push_back(i % 2 ? m.substr(0, m.size() * 6 / 10) : m);
        server.Seed({held.back()});
        if (i % 2 == 0) continue;
        const QDir fresh(QString::fromStdString(f.dir.path() + "/server/pop3-peer-" + address + "/mail/alice/new"));
        const QString file = fresh.entryList(QDir::Files).last();
        const QString size = QString::number(m.size());
        ASSERT_TRUE(QFile::rename(fresh.filePath(file), fresh.filePath(file + ",S=" + size + ",W=" + size)));
    }
    ASSERT_TRUE(server.Start()) << server.StartError();
    f.Settings("Corvex.ini", {"SERVER0," + std::string(address), "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20", "DELETEONRETRIEVE,1"});
    frmMain& main = f.Start();
    main.LastRunEndText.clear();
    main.ProcessMail(false, false, 0, true, false);
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); })) << server.Log();

    EXPECT_EQ(Eml(modSubs::InboxPath).size(), 2u);
    EXPECT_EQ(server.Remaining(), (std::vector<std::string>{held[1], held[3]}));
    const QTreeWidgetItem* home = main.ListServerMail->topLevelItem(0);
    ASSERT_NE(home, nullptr);
    const std::string row = home->text(frmMain::colSubject).toStdString();
    const std::string tip = home->toolTip(frmMain::colSubject).toStdString();
    SharedLog().WriteActionsToLog();
    const std::string log = f.File("log.txt");
    EXPECT_EQ(row.rfind("2 problems: Message 2 on Home arrived cut short (", 0), 0u) << row;
    EXPECT_NE(row.find(" | Message 4 on Home arrived cut short ("), std::string::npos) << row;
    const size_t lineBreak = tip.find('\n');
    ASSERT_NE(lineBreak, std::string::npos) << tip;
    for (const std::string& one : {tip.substr(0, lineBreak), tip.substr(lineBreak + 1)}) {
        EXPECT_NE(one.find("arrived cut short ("), std::string::npos) << one;
        EXPECT_NE(one.find("; it stays on the server"), std::string::npos) << one;
        EXPECT_NE(log.find(one), std::string::npos) << one;
    }
    EXPECT_EQ(tip.rfind("Message 2 on Home", 0), 0u) << tip;
    EXPECT_EQ(tip.substr(lineBreak + 1).rfind("Message 4 on Home", 0), 0u) << tip;
}

// An account without a stored password whose prompt the user cancels is not logged in to at all,
// its row says it was cancelled, and the run goes on with the next account.
TEST(MailRun, ACancelledPasswordPromptSkipsItsAccountAndTheRunGoesOn) {
    using namespace testing_support;
    ShellFolder f;
    ScriptedServer server("127.0.93.10");
    server.AddScript({Say("+OK POP3 ready"), Expect("CAPA"), Say("-ERR"), Expect("USER bob"), Say("+OK"),
                      Expect("PASS secret"), Say("+OK"), Expect("LIST"), Say("+OK\r\n."), Expect("STAT"),
                      Say("+OK 0 0"), Expect("QUIT"), Say("+OK")});
    const std::string at = "127.0.93.10:" + std::to_string(server.Port());
    f.Settings("Corvex.ini", {"SERVER0," + at, "UNAME0,alice", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SERVER3," + at, "UNAME3,bob", "PWD3,secret", "TITLE3,Work", "MailTimeout,20"});
    frmMain& main = f.Start();
    f.dialogs.cancel(mSHAREDPassword::kDialogKind);
    main.LastRunEndText.clear();
    main.ProcessMail(false, false, 0, false, false);
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); }));
    EXPECT_EQ(main.LastRunEndText, "Process complete");
    EXPECT_EQ(f.dialogs.prompts(mSHAREDPassword::kDialogKind),
              (std::vector<std::string>{"Enter password for 'alice' on account 'Home'"}));
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_TRUE(server.Finished());
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Row& r : Rows(main.ListServerMail)) rows.emplace_back(r.from, r.subject);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"Home", "Password entry cancelled"},
                                                                      {"Work", "No messages"}}));
}

// A message cut short and then a server that falls silent: the time-out is named beside the cut
// message in the account's row, not in its place.
TEST(MailRun, ATimeOutAfterAMessageCutShortKeepsItNamedInTheAccountRow) {
    using namespace testing_support;
    const std::string header = "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: One\r\n"
                               "Message-ID: <t1@example.org>\r\n";
    const std::string cut = header + "\r\nThe first lines of a long message\r\n";
    ShellFolder f;
    ScriptedServer server("127.0.40.10");
    server.AddScript({Say("+OK POP3 ready"), Expect("CAPA"), Say("-ERR"), Expect("USER alice"), Say("+OK"),
                      Expect("PASS secret"), Say("+OK"), Expect("LIST"), Say("+OK 2 messages\r\n1 4000\r\n2 300\r\n."),
                      Expect("STAT"), Say("+OK 2 4300"), Expect("UIDL"), Say("-ERR"), Expect("TOP 1 1"),
                      Say("+OK\r\n" + header + "\r\n."), Expect("RETR 1"), Say("+OK 4000 octets\r\n" + cut + "."),
                      Expect("TOP 2 1"), Stall()});
    f.Settings("Corvex.ini", {"SERVER0,127.0.40.10:" + std::to_string(server.Port()), "UNAME0,alice", "PWD0,secret",
                              "TITLE0,Home", "REPLYADDRESS0,me@example.test", "MailTimeout,2"});
    frmMain& main = f.Start();
    main.LastRunEndText.clear();
    main.ProcessMail(false, false, 0, true, false);
    const QTreeWidgetItem* home = nullptr;
    auto row = [&] {
        home = main.ListServerMail->topLevelItem(0);
        return home ? home->text(frmMain::colSubject).toStdString() : std::string();
    };
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && row().find("Timed out") != std::string::npos; })) << row();
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_TRUE(Eml(modSubs::InboxPath).empty());

    const std::string cutText = "Message 1 on Home arrived cut short (" + std::to_string(cut.size()) +
                                " of 4000 bytes); it stays on the server";
    EXPECT_EQ(row(), "2 problems: " + cutText + " | Timed out after 2 seconds.");
    EXPECT_EQ(home->toolTip(frmMain::colSubject).toStdString(), cutText + "\nTimed out after 2 seconds.");
}

TEST(MailRun, AutomaticCheckCountsDownAndStartsAnUnattendedRun) {
    struct Case {
        const char* delay;
        std::vector<std::string> panels;   // panel 4 at each tick
        bool runs;
    };
    const std::vector<Case> cases = {
        {"3", {"Next scan: 3", "Next scan: 2", "Next scan: 1", "Scanning"}, true},
        {"0", {"Auto scan Disabled", "Auto scan Disabled", "Auto scan Disabled"}, false},
        {"-5", {"Auto scan Disabled", "Auto scan Disabled"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        ShellFolder f;
        f.Settings("Corvex.ini", {"TITLE0,Home", "REPLYADDRESS0,me@example.test", "ScanOnStart,1",
                                  std::string("DELAY,") + c.delay, "AUTODELETE,1"});
        frmMain& main = f.Start();
        main.TimerAutoScan->stop();
        main.StartMailTimer();
        EXPECT_EQ(main.TimerAutoScan->interval(), 1000);
        for (const std::string& want : c.panels) {
            main.TimerAutoScan_Timer();
            if (c.runs && want == "Scanning") break;
            EXPECT_EQ(main.PanelText(4), want);
        }
        if (c.runs) {
            // The (D+1)-th tick starts the run; with no server anywhere it ends at once and counts down again.
            EXPECT_EQ(main.LastRunEndText, "Process complete");
            EXPECT_TRUE(main.fGetMail->Unattended());
            EXPECT_TRUE(main.JunkCleaning);
            EXPECT_EQ(main.PanelText(4), "Next scan: 3");
        } else {
            EXPECT_EQ(main.LastRunEndText, "");
            EXPECT_EQ(main.Countdown, 0);
        }
    }
}

TEST(MailRun, RunControlSkipsAccountsWithoutServerAndRefusesASecondRun) {
    ShellFolder f;
    f.Settings("Corvex.ini", {"TITLE0,Home"});   // no server and no reply address
    frmMain& main = f.Start();
    main.Checking = true;
    main.ProcessMail(false, false, 0, false, false);
    EXPECT_EQ(main.LastRunEndText, "");   // refused: a run is going
    main.Checking = false;

    // A run over all accounts without any server ends at once and asks for an account.
    f.dialogs.answerMsgBox(platform::vbNo);
    main.ProcessMail(false, false, 0, false, false);
    EXPECT_FALSE(main.Checking);
    EXPECT_EQ(main.CurrentAccount, -1);
    EXPECT_EQ(main.LastRunEndText, "");   // the question, not "Process complete"
    EXPECT_EQ(f.dialogs.prompts(), std::vector<std::string>{
                                       "You need to set up your email account(s). Would you like to open the settings screen?"});

    // A run for one account other than 19 ends with "Finished getting mail".
    main.ProcessMail(false, true, 5, false, false);
    EXPECT_EQ(main.LastRunEndText, "Finished getting mail");

    // "Yes" opens the settings, where the account can be set up.
    f.dialogs.answerMsgBox(platform::vbYes);
    bool settingsShown = false;
    testing_support::WhenWindowShown<frmSettings>(
        [&](frmSettings& w) {
            settingsShown = true;
            w.cmdCancel->click();
        },
        300);
    main.ProcessMail(false, false, 0, false, false);
    EXPECT_TRUE(settingsShown);
    EXPECT_FALSE(main.Checking);
}

// The viewer gets the file as one argument, however odd the store's path, and the file stays until
// shut-down: the viewer may read it long after it started.
TEST(MailRun, ViewSourceHandsTheViewerOneArgumentAndKeepsTheFileUntilShutDown) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    const std::string store = f.dir.path() + "/Mail store; $(touch gotcha) 'q'";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(store)));
    modSubs::MessageStorePath = store;
    // A desktop editor that writes down the arguments it was given.
    const std::string bin = f.dir.path() + "/bin";
    const std::string seen = f.dir.path() + "/arguments.txt";
    f.dir.write("bin/gnome-text-editor", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen + ".part'\nmv '" + seen +
                                             ".part' '" + seen + "'\n");
    ::chmod((bin + "/gnome-text-editor").c_str(), 0755);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);

    auto message = std::make_shared<clsMessage>();
    const std::string text = "From: a@example.org\r\nSubject: Source\r\n\r\nBody line\r\n";
    message->CreateFromText(text, false);
    main.FetchViewSource = true;
    main.fGetMail_SpecificMessage(message);
    main.FetchViewSource = false;
    qputenv("PATH", path);

    ASSERT_TRUE(RunUntil([&] { return QFile::exists(QString::fromStdString(seen)); }, 10000));
    const std::string args = testing_support::TempFolder::read(seen);
    ASSERT_EQ(args.substr(0, 2), "1\n") << args;
    const std::string file = args.substr(2, args.size() - 3);
    EXPECT_EQ(file.rfind(store + "/", 0), 0u) << file;
    EXPECT_FALSE(f.Exists("gotcha"));
    EXPECT_EQ(main.PanelText(1), "Viewing source");
    EXPECT_NE(testing_support::TempFolder::read(file).find("Body line"), std::string::npos);
    // Still there after the viewer started; gone once the program shuts down.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    main.EraseViewedSources();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

TEST(MailRun, UploadReportsInPanelTwo) {
    ShellFolder f;
    testing_support::SmtpPeer peer(f.dir.path(), {"127.0.21.9", "", "", {"nobody@example.test"}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.21.9", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SMTP0,127.0.21.9", "SMTPPORT0," + std::to_string(peer.Port())});
    frmMain& main = f.Start();

    main.Sending = true;
    main.fSendmail->UploadSpooledMail();
    ASSERT_TRUE(RunUntil([&] { return !main.Sending; }, 20000));
    EXPECT_EQ(main.PanelText(2), "No mail sent");

    auto spool = [&](const std::string& to) {
        clsMessage m;
        m.CreateFromText("From: me@example.test\r\nTo: " + to + "\r\nSubject: Hello " + to + "\r\n\r\nHi\r\n", false);
        ASSERT_TRUE(main.fSendmail->SpoolMessage(m, "me@example.test"));
    };
    spool("ann@example.org");
    main.Sending = true;
    main.fSendmail->UploadSpooledMail();
    ASSERT_TRUE(RunUntil([&] { return !main.Sending; }, 30000));
    // Mail without a login that went in clear is named too.
    EXPECT_EQ(main.PanelText(2), "Upload Complete; mail sent unencrypted: 127.0.21.9");
    EXPECT_FALSE(main.PanelHasPicture(2));
    EXPECT_EQ(peer.Messages().size(), 1u);

    // A refused message keeps its failure text and the error picture after the upload's end.
    spool("nobody@example.test");
    main.Sending = true;
    main.fSendmail->UploadSpooledMail();
    ASSERT_TRUE(RunUntil([&] { return !main.Sending; }, 30000));
    EXPECT_NE(main.PanelText(2), "Upload Complete");
    EXPECT_TRUE(main.PanelHasPicture(2));
    EXPECT_EQ(peer.Messages().size(), 1u);
}

// An upload that fails says why where the user looks (both windows, a box when the user asked for
// it), and ends: nothing stays "BUSY" and the shut-down has nothing to wait for.
TEST(MailRun, AFailedUploadSaysWhyInBothWindowsAndEnds) {
    ShellFolder f;
    testing_support::SmtpPeer peer(f.dir.path(), {"127.0.39.1", "jo", "s3cret", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.39.1", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SMTP0,127.0.39.1", "SMTPPORT0," + std::to_string(peer.Port())});
    frmMain& main = f.Start();
    main.SwitchToMailer();
    frmMailer& mailer = *main.fMailer;
    clsMessage m;
    m.CreateFromText("From: me@example.test\r\nTo: ann@example.org\r\nSubject: Figures\r\n\r\nHi\r\n", false);
    ASSERT_TRUE(main.fSendmail->SpoolMessage(m, "me@example.test"));
    const std::string outbox = main.fSendmail->OutboxFolder();
    auto upload = [&](bool byHand) {
        main.UploadMail(byHand);
        return RunUntil([&] { return !main.Sending; }, 30000);
    };

    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* reply;   // in both windows and the box
        bool hint;
    };
    const Case cases[] = {
        {"authorisation off", [] {}, "530", true},
        {"login refused",
         [&] {
             keys::Set(main.MainSettings(), keys::SMTPAuth(0), Variant(true));
             keys::Set(main.MainSettings(), keys::SMTPUNAME(0), Variant(std::string("jo")));
             keys::SetPassword(main.MainSettings(), keys::SMTPPWD(0), "wrong");
         },
         "535", false},
        {"connection refused",
         [&] { keys::Set(main.MainSettings(), keys::SMTPPORT(0), Variant(std::string("1"))); },
         "refused", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        testing_support::ScriptedDialogs dialogs;
        dialogs.answerMsgBox(platform::vbOK);
        ASSERT_TRUE(upload(true));
        EXPECT_FALSE(main.fSendmail->Sending());
        ASSERT_EQ(dialogs.prompts().size(), 1u);
        const std::string box = dialogs.prompts()[0];
        EXPECT_NE(box.find(c.reply), std::string::npos) << box;
        EXPECT_EQ(box.find("Authorisation Rqd") != std::string::npos, c.hint) << box;
        EXPECT_NE(main.PanelText(2).find(c.reply), std::string::npos) << main.PanelText(2);
        EXPECT_TRUE(main.PanelHasPicture(2));
        const std::string status = mailer.StatusPanelText(2);
        EXPECT_EQ(status.rfind("Upload Failed: ", 0), 0u) << status;
        EXPECT_NE(status.find(c.reply), std::string::npos) << status;
        EXPECT_TRUE(f.Exists(outbox.substr(f.dir.path().size() + 1) + "/00_outbound_0.eml"));
    }
    EXPECT_TRUE(peer.Messages().empty());

    // Nobody asked for a reminder's upload: no box, the windows still say it.
    testing_support::ScriptedDialogs dialogs;
    ASSERT_TRUE(upload(false));
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(mailer.StatusPanelText(2).rfind("Upload Failed: ", 0), 0u);
}

// A server whose certificate cannot be trusted stops the upload before any login. A reminder's mail
// goes up with nobody at the screen: the reason reaches the log and both status bars, never a box
// that would sit over whatever the user does. An upload the user asked for tells it in one box.
TEST(MailRun, ACertificateRefusedOnAnUploadNobodyStartedIsToldWithoutABox) {
    ShellFolder f;
    testing_support::TestCertificates certs;
    std::string error;
    ASSERT_TRUE(testing_support::MakeCertificates(f.dir.file("certs"), {"127.0.46.1"}, certs, error)) << error;
    testing_support::SmtpPeerOptions o{"127.0.46.1", "jo", "s3cret", {}, 465};
    o.tls = testing_support::SmtpPeerOptions::Tls::Implicit;
    o.tlsCert = certs.certFile;
    o.tlsKey = certs.keyFile;
    testing_support::SmtpPeer peer(f.dir.path(), o);
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.46.1", "TITLE0,Home", "REPLYADDRESS0,me@example.test",
                              "SMTP0,127.0.46.1", "SMTPPORT0,465"});
    frmMain& main = f.Start();
    keys::Set(main.MainSettings(), keys::SMTPAuth(0), Variant(true));
    keys::Set(main.MainSettings(), keys::SMTPUNAME(0), Variant(std::string("jo")));
    keys::SetPassword(main.MainSettings(), keys::SMTPPWD(0), "s3cret");
    main.SwitchToMailer();
    frmMailer& mailer = *main.fMailer;
    const std::string reason = "Could not open an encrypted connection to 127.0.46.1: ";

    {
        testing_support::ScriptedDialogs dialogs;
        main.Zorbel_MailEvent("ann@example.org", "Dentist at 10", "Bring the card");
        ASSERT_TRUE(RunUntil([&] { return !main.Sending; }, 30000));
        EXPECT_TRUE(dialogs.asked().empty()) << dialogs.asked().front().prompt;
        EXPECT_NE(main.PanelText(2).find(reason), std::string::npos) << main.PanelText(2);
        EXPECT_EQ(mailer.StatusPanelText(2).rfind("Upload Failed: " + reason, 0), 0u) << mailer.StatusPanelText(2);
        bool logged = false;
        for (const std::string& line : f.Log()) logged = logged || line.find(reason) != std::string::npos;
        EXPECT_TRUE(logged);
    }
    {
        testing_support::ScriptedDialogs dialogs;
        dialogs.answerMsgBox(platform::vbOK);
        main.UploadMail(true);
        ASSERT_TRUE(RunUntil([&] { return !main.Sending; }, 30000));
        const auto boxes = dialogs.prompts();
        ASSERT_EQ(boxes.size(), 1u) << boxes.back();
        EXPECT_NE(boxes[0].find(reason), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(peer.AuthCommands(), 0);
    EXPECT_TRUE(peer.Messages().empty());
    EXPECT_EQ(QDir(QString::fromStdString(main.fSendmail->OutboxFolder())).entryList({"*.eml"}, QDir::Files).size(), 1);
}

// A store that cannot be reached is replaced by the program folder's once: every later message of
// the run is saved there without asking again.
TEST(MailRun, AMissingMailFolderIsToldOnceARun) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    f.dir.write("blocked", "a file where the store should be");
    modSubs::MessageStorePath = f.dir.file("blocked/Messages");
    modSubs::InboxPath = modSubs::MessageStorePath + "/Inbox";
    testing_support::ScriptedDialogs dialogs;
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_shared<clsMessage>();
        m->CreateFromText("From: a@example.org\r\nSubject: Note " + std::to_string(i) + "\r\n\r\nBody\r\n", false);
        bool stored = false;
        main.fGetMail_MessageReceived(m, stored);
        EXPECT_TRUE(stored);
        EXPECT_EQ(m->Filename().rfind(f.dir.path() + "/Messages/Inbox/", 0), 0u) << m->Filename();
    }
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].rfind("Cannot find mail folder: ", 0), 0u);
}

// Marked spam alone (no good mail trained yet) is no evidence: a cleaning run deletes nothing on a
// score from such tables, only what the lists condemn, and its end says how much it deleted unread.
TEST(MailRun, SpamTrainedOnOneSideDeletesNothingAndTheRunCountsWhatItDeleted) {
    const std::vector<std::string> homeMail = {Mail("Ann Boss <boss@work.example>", "Figures for Monday", "b1@work.example"),
                                               Mail(kSpammer, "Cheap offer", "s1@spam.example"),
                                               Mail("Billing <billing@supplier.example>", "Invoice 1043", "i1@supplier.example")};
    TwoAccounts t("127.0.39.2", "127.0.39.3", homeMail, {});
    ASSERT_TRUE(t.started) << t.home.StartError() << t.work.StartError();
    frmMain& main = t.f.Start();
    main.ServerFilterSet()->BlockSender("bulk@spam.example");

    // Every word of every waiting message was seen in four spam messages and never in good mail.
    clsHashTable words, bad;
    words.InitSmall();
    bad.InitSmall();
    bad.NumberMails = 4;
    for (const std::string& text : homeMail) {
        clsMessage m;
        m.CreateFromText(text, true);
        clsHashTable tokens;
        tokens.InitSmall();
        modHash::HashMessage(tokens, m, false);
        for (int32_t i = 1; i <= tokens.HighWater; ++i) {
            words.InsertRecord(tokens.RecKey(i), 0.99f);
            bad.InsertRecord(tokens.RecKey(i), 4);
        }
    }
    const std::string folder = main.Classifier()->FilterFolder();
    ASSERT_TRUE(words.WriteHashTable(folder + "/HashTable.dat"));
    ASSERT_TRUE(bad.WriteHashTable(folder + "/HashBad.dat"));
    main.Classifier()->ForceRefresh();

    ASSERT_TRUE(t.Run(true, false)) << t.Logs();
    EXPECT_EQ(t.home.Remaining(), (std::vector<std::string>{homeMail[0], homeMail[2]}));
    EXPECT_EQ(main.LastRunEndText, "Process complete; 1 message deleted unread on the server");

    // A run that deletes nothing ends as before.
    ASSERT_TRUE(t.Run(true, false)) << t.Logs();
    EXPECT_EQ(main.LastRunEndText, "Process complete");
}

// A server that offers no encryption gets the password in clear; the user sees it after the run and
// after the upload, where the texts of the session are long gone.
TEST(MailRun, ALoginInClearIsShownAtTheEndOfTheRunAndOfTheUpload) {
    ShellFolder f;
    Pop3Peer pop(Opened(f.dir.path()) + "/pop", Pop3PeerOptions{"127.0.47.1", "alice", "secret"});
    pop.Seed({Mail("Ann <ann@example.org>", "Lunch", "c1@example.org")});
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    testing_support::SmtpPeer smtp(f.dir.path(), {"127.0.47.1", "jo", "s3cret", {}});
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();
    f.Settings("Corvex.ini", {"SERVER0,127.0.47.1", "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "SMTP0,127.0.47.1",
                              "SMTPPORT0," + std::to_string(smtp.Port()), "MailTimeout,20"});
    frmMain& main = f.Start();

    main.LastRunEndText.clear();
    main.ProcessMail(false, false, 0, false, false);
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); })) << pop.Log();
    EXPECT_EQ(main.PanelText(1), "Password sent unencrypted: Home");
    EXPECT_EQ(main.LastRunEndText, "Process complete");

    keys::Set(main.MainSettings(), keys::SMTPAuth(0), Variant(true));
    keys::Set(main.MainSettings(), keys::SMTPUNAME(0), Variant(std::string("jo")));
    keys::SetPassword(main.MainSettings(), keys::SMTPPWD(0), "s3cret");
    clsMessage m;
    m.CreateFromText("From: me@example.test\r\nTo: ann@example.org\r\nSubject: Hello\r\n\r\nHi\r\n", false);
    ASSERT_TRUE(main.fSendmail->SpoolMessage(m, "me@example.test"));
    main.Sending = true;
    main.fSendmail->UploadSpooledMail();
    ASSERT_TRUE(RunUntil([&] { return !main.Sending; }, 30000));
    EXPECT_EQ(main.PanelText(2), "Upload Complete; password sent unencrypted: 127.0.47.1");
    EXPECT_EQ(smtp.Messages().size(), 1u);
}

namespace {

// Messages whose header lines no blank line follows: header lines alone, a body right after the
// last header line, and one without a Message-ID, known by its header alone.
const std::vector<std::string> kHomeWithoutBlank = {
    "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: Header lines alone\r\n"
    "Message-ID: <n1@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n",
    "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: Body right after\r\n"
    "Message-ID: <n2@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\nHello Bob,\r\n\r\nsee you at 10:30.\r\n"};
const std::vector<std::string> kWorkWithoutBlank = {
    "From: Cy <cy@example.org>\r\nTo: me@example.test\r\nSubject: No id and no blank line\r\nSee you.\r\n"};

// A scan lists them, and a download stores each once, deleting it on the server or leaving it there
// as the settings say, where it once "could not be stored" at every check.
void ExpectMessagesWithoutABlankLineDownloaded(const char* homeAddress, const char* workAddress, bool deletes) {
    TwoAccounts t(homeAddress, workAddress, kHomeWithoutBlank, kWorkWithoutBlank,
                  deletes ? std::vector<std::string>{"DELETEONRETRIEVE,1"} : std::vector<std::string>{});
    ASSERT_TRUE(t.started) << t.home.StartError() << t.work.StartError();
    frmMain& main = t.f.Start();

    ASSERT_TRUE(t.Run(false, false)) << t.Logs();
    std::vector<std::string> listed;
    for (const Row& r : Rows(main.ListServerMail))
        if (!r.accnt.empty()) listed.push_back(r.from + " | " + r.subject);
    EXPECT_EQ(listed, (std::vector<std::string>{"Ann <ann@example.org> | Header lines alone",
                                                "Ann <ann@example.org> | Body right after",
                                                "Cy <cy@example.org> | No id and no blank line"}));

    for (int run = 0; run < (deletes ? 1 : 2); ++run) {
        SCOPED_TRACE("download " + std::to_string(run + 1));
        ASSERT_TRUE(t.Run(false, true)) << t.Logs();
        EXPECT_EQ(main.LastRunEndText, "Process complete");
        EXPECT_EQ(t.f.File("log.txt").find("could not be stored"), std::string::npos) << t.f.File("log.txt");
        std::map<std::string, std::string> stored;   // subject: shown text
        for (const std::string& file : Eml(modSubs::InboxPath)) {
            const auto m = modLoadSaveMsg::ReadFullMessage(file);
            stored[m->Subject()] = modMime::ExtractPlainMessage(*m);
            EXPECT_FALSE(m->ReceiveDate().empty()) << file;
        }
        EXPECT_EQ(stored, (std::map<std::string, std::string>{{"Header lines alone", ""},
                                                              {"Body right after", "Hello Bob,\r\n\r\nsee you at 10:30."},
                                                              {"No id and no blank line", "See you."}}));
    }
    EXPECT_EQ(t.home.Remaining(), deletes ? std::vector<std::string>{} : kHomeWithoutBlank);
    EXPECT_EQ(t.work.Remaining(), deletes ? std::vector<std::string>{} : kWorkWithoutBlank);
}

}  // namespace

TEST(MailRun, MessagesWithoutABlankLineAfterTheirHeaderAreStoredAndDeleted) {
    ExpectMessagesWithoutABlankLineDownloaded("127.0.74.51", "127.0.74.52", true);
}

TEST(MailRun, MessagesWithoutABlankLineAfterTheirHeaderAreStoredOnceAndKept) {
    ExpectMessagesWithoutABlankLineDownloaded("127.0.74.53", "127.0.74.54", false);
}
