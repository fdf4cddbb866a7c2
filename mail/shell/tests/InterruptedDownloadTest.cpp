// A download the desktop ends part-way (a log-out's SIGTERM) or that is killed outright leaves the
// messages it stored noted in a journal only. The real program downloads from a real POP3 server
// until a relay in between holds its request for the seventh message, and is ended there; the next
// start takes the journal in before anything can touch the messages, so that marking one read,
// deleting, tagging or moving it before the next download never has it stored a second time, on an
// account that leaves mail on the server and on one that deletes it.
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeView>
#include <csignal>
#include <map>
#include <set>
#include <sys/stat.h>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/modSubs.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/frmGetMail.h"
#include "testing/PeerProcess.h"
#include "testing/Pop3Peer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;
using testing_support::Pop3Peer;
using testing_support::Pop3PeerOptions;

namespace {

std::string Mail(int n) {
    const std::string subject = "Message " + std::to_string(n);
    return "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <m" +
           std::to_string(n) + "@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\nThe text of " + subject +
           ".\r\n";
}

// Stands between the program and the POP3 server and passes everything on until the program asks
// for the text of message `holdAtRetr` in its first session: from that command on nothing of that
// session reaches the server, so the program has stored exactly the messages before it and waits
// for the rest. Later sessions pass whole.
class HoldingRelay : public QObject {
public:
    HoldingRelay(const std::string& address, const std::string& server, int holdAtRetr)
        : server_(server), holdAt_(holdAtRetr) {
        listening = listener_.listen(QHostAddress(QString::fromStdString(address)), frmGetMail::kPop3Port);
        connect(&listener_, &QTcpServer::newConnection, this, &HoldingRelay::Accept);
    }
    bool listening = false;
    bool holding = false;

private:
    struct Session {
        QByteArray line;
        int retrs = 0;
        bool first = false, held = false;
    };
    void Accept() {
        QTcpSocket* client = listener_.nextPendingConnection();
        auto* upstream = new QTcpSocket(client);
        auto* session = new Session;
        session->first = ++connections_ == 1;
        connect(client, &QObject::destroyed, [session] { delete session; });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
            upstream->disconnectFromHost();
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, session] {
            session->line.append(client->readAll());
            qsizetype eol;
            while (!session->held && (eol = session->line.indexOf("\r\n")) >= 0) {
                const QByteArray command = session->line.left(eol + 2);
                session->line.remove(0, eol + 2);
                if (session->first && command.toUpper().startsWith("RETR ") && ++session->retrs == holdAt_) {
                    session->held = holding = true;
                    return;
                }
                upstream->write(command);
            }
        });
        upstream->connectToHost(QString::fromStdString(server_), frmGetMail::kPop3Port);
    }

    QTcpServer listener_;
    std::string server_;
    int holdAt_;
    int connections_ = 0;
};

// The Message-IDs of every message file in the store, each as often as it is stored.
std::multiset<std::string> StoredIds(const std::string& root) {
    std::multiset<std::string> ids;
    std::vector<QString> folders{QString::fromStdString(root)};
    while (!folders.empty()) {
        const QDir dir(folders.back());
        folders.pop_back();
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) folders.push_back(dir.filePath(sub));
        for (const QString& name : dir.entryList({"*.eml", "*.EML"}, QDir::Files)) {
            const std::string text = testing_support::TempFolder::read(dir.filePath(name).toStdString());
            const size_t at = text.find("Message-ID: <");
            ids.insert(at == std::string::npos ? name.toStdString() : text.substr(at + 13, text.find('>', at) - at - 13));
        }
    }
    return ids;
}

int MessageFiles(const std::string& folder) {
    return int(QDir(QString::fromStdString(folder)).entryList({"*.eml", "*.EML"}, QDir::Files).size());
}

}  // namespace

TEST(InterruptedDownload, MessagesTouchedAfterADownloadEndedPartWayAreNotStoredAgain) {
    constexpr int kSeeded = 12, kStoredBeforeTheEnd = 6;
    struct Case {
        const char* name;
        int signal;
        bool deletes;       // the account deletes downloaded mail on the server
        const char* server;
        const char* relay;
    };
    const Case cases[] = {
        {"log-out, mail left on the server", SIGTERM, false, "127.0.216.1", "127.0.216.2"},
        {"log-out, mail deleted on the server", SIGTERM, true, "127.0.216.3", "127.0.216.4"},
        {"kill, mail left on the server", SIGKILL, false, "127.0.216.5", "127.0.216.6"},
        {"kill, mail deleted on the server", SIGKILL, true, "127.0.216.7", "127.0.216.8"},
    };
    std::vector<std::string> mail;
    std::multiset<std::string> everyId;
    for (int n = 1; n <= kSeeded; ++n) {
        mail.push_back(Mail(n));
        everyId.insert("m" + std::to_string(n) + "@example.org");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFolder f;
        ::chmod(f.dir.path().c_str(), 0755);
        Pop3Peer pop(f.dir.path() + "/pop", Pop3PeerOptions{c.server, "alice", "secret"});
        pop.Seed(mail);
        ASSERT_TRUE(pop.Start()) << pop.StartError();
        HoldingRelay relay(c.relay, c.server, kStoredBeforeTheEnd + 1);
        ASSERT_TRUE(relay.listening);

        // The real program, downloading as it starts, in a program folder of its own.
        const std::string data = f.dir.path() + "/data";
        const std::string folder = data + "/corvex";
        QDir().mkpath(QString::fromStdString(folder + "/Messages/Work"));
        {
            QFile ini(QString::fromStdString(folder + "/Corvex.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(("SERVER0," + std::string(c.relay) + "\r\nUNAME0,alice\r\nPWD0,secret\r\nTITLE0,Home\r\n"
                       "REPLYADDRESS0,me@example.test\r\nMailTimeout,300\r\nScanOnStart,0\r\nRetrieveOnStart,1\r\n" +
                       std::string(c.deletes ? "DELETEONRETRIEVE,1\r\n" : "DELETEONRETRIEVE,0\r\n"))
                          .c_str());
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", QString::fromStdString(data));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(f.dir.path() + "/run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(QString::fromStdString(f.dir.path() + "/run"));
        ::chmod((f.dir.path() + "/run").c_str(), 0700);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        testing_peers::EndWithTestProgram(program);
        program.start(QString(CORVEX_BIN_DIR) + "/Corvex", {});
        ASSERT_TRUE(program.waitForStarted(10000));
        const std::string inbox = folder + "/Messages/Inbox";
        ASSERT_TRUE(RunUntil([&] { return relay.holding && MessageFiles(inbox) == kStoredBeforeTheEnd; }, 120000))
            << MessageFiles(inbox) << " stored\n" << pop.Log();
        ::kill(pid_t(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(30000));
        if (c.signal == SIGTERM) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
        EXPECT_EQ(pop.Remaining(), mail) << "nothing is deleted before QUIT";

        // The next start, without a scan at start; the user reads, deletes, tags and moves four of
        // the messages stored, then downloads.
        f.WorkInParentsFolder(folder);
        platform::SetLibraryFolder(CORVEX_BIN_DIR);
        frmMain& main = f.StartAsTheOnlyCopy();
        ASSERT_TRUE(main.StartupComplete());
        main.SwitchToMailer();
        frmMailer& mailer = *main.fMailer;
        const int inboxNode = mailer.GetNodeIndexFromFolder(modSubs::InboxPath);
        const int workNode = mailer.GetNodeIndexFromFolder(modSubs::MessageStorePath + "/Work");
        ASSERT_GT(inboxNode, 0);
        ASSERT_GT(workNode, 0);
        auto select = [&](const std::string& subject) {
            mailer.NodeClick(inboxNode);
            MessageListModel& list = *mailer.ListModel();
            auto* selection = mailer.MessageList()->selectionModel();
            selection->clearSelection();
            for (int r = 0; r < list.Count(); ++r)
                if (list.CellText(r, MessageListModel::ColSubject) == subject) {
                    selection->select(list.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    return list.RowAt(r).msg.Filename();
                }
            ADD_FAILURE() << "no row " << subject;
            return std::string();
        };
        ASSERT_FALSE(select("Message 1").empty());
        mailer.MarkSelectedReadUnread(true);
        ASSERT_FALSE(select("Message 2").empty());
        mailer.DeleteSelectedMessages();
        const std::string tagged = select("Message 3");
        ASSERT_FALSE(tagged.empty());
        mailer.AddMessageTags(modSubs::InboxPath, tagged, "work");
        ASSERT_FALSE(select("Message 4").empty());
        ASSERT_EQ(mailer.MoveSelectedToFolder(workNode), 1);
        ASSERT_EQ(MessageFiles(inbox), kStoredBeforeTheEnd - 2);

        main.LastRunEndText.clear();
        main.ProcessMail(false, false, 0, true, false);
        ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); })) << pop.Log();
        EXPECT_EQ(StoredIds(modSubs::MessageStorePath), everyId);
        EXPECT_EQ(pop.Remaining(), c.deletes ? std::vector<std::string>{} : mail);
    }
}
