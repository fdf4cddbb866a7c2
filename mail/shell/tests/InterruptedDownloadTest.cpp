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
#include <QPushButton>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeView>
#include <csignal>
#include <map>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "mail/mailer/MessageListModel.h"
#include "mail/filters/frmConfirmMarkAs.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/modSubs.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/frmGetMail.h"
#include "testing/PeerProcess.h"
#include "testing/ModalSteps.h"
#include "testing/Pop3Peer.h"
#include "testing/TestChild.h"
#include "platform/CaseBlindPath.h"
#include "shared/cSharedLogging.h"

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

    // Passes on what was held, and holds again at the first command that begins with `next` (none:
    // the session passes whole from here on).
    void Release(const std::string& next = {}) {
        holdAt_ = 0;
        holdCommand_ = next;
        holding = false;
        if (resume_) resume_();
    }

private:
    struct Session {
        QByteArray line;
        int retrs = 0;
        bool first = false, held = false;
    };
    bool HoldsAt(Session& session, const QByteArray& command) {
        if (!session.first) return false;
        const QByteArray upper = command.toUpper();
        if (upper.startsWith("RETR ") && ++session.retrs == holdAt_) return true;
        return !holdCommand_.empty() && upper.startsWith(QByteArray::fromStdString(holdCommand_));
    }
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
        auto pass = [this, upstream, session] {
            qsizetype eol;
            while (!session->held && (eol = session->line.indexOf("\r\n")) >= 0) {
                const QByteArray command = session->line.left(eol + 2);
                if (HoldsAt(*session, command)) {
                    session->held = holding = true;
                    return;
                }
                session->line.remove(0, eol + 2);
                upstream->write(command);
            }
        };
        if (session->first)
            resume_ = [session, pass] {
                session->held = false;
                pass();
            };
        connect(client, &QObject::destroyed, [this, first = session->first] {
            if (first) resume_ = nullptr;
        });
        connect(client, &QTcpSocket::readyRead, client, [client, session, pass] {
            session->line.append(client->readAll());
            pass();
        });
        upstream->connectToHost(QString::fromStdString(server_), frmGetMail::kPop3Port);
    }

    QTcpServer listener_;
    std::string server_;
    int holdAt_;
    std::string holdCommand_;
    std::function<void()> resume_;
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

// ---------------------------------------------------------------- a stop while the user works

// A download is under way and slow; the user meanwhile reads, deletes, moves, tags, archives and
// marks as junk six of the messages it stored, and leaves the seventh alone. Then the program is
// stopped: by a log-out (SIGTERM, taken as the program takes it: the session-end saves, then the end)
// or outright (SIGKILL), at one of four points. Every message must be known from the moment its file
// was whole: the next download stores none of them again, whatever became of its file, on an
// account that leaves mail on the server and on one that deletes it.
//
// The first run is a child of this test program (told so by the environment), running the
// program's main window, with the relay in it; the stop comes from within, at a point the child
// finds by the program's file operations, so that it falls exactly there.
namespace {

enum class StopPoint { WhileFetching, AfterTheFile, AfterTheNote, WhileDeleting };

struct StopCase {
    std::string name;
    int signal;
    bool deletes;
    std::string server, relay;
};

constexpr int kMailInTheBox = 9, kStoredWhenHeld = 7;
constexpr const char* kStopChild = "CORVEX_STOPPED_DOWNLOAD";

int gEndPipe[2] = {-1, -1};
void OnEnd(int) {
    const char byte = 1;
    (void)!::write(gEndPipe[1], &byte, 1);
}

// A log-out reaches the program as SIGTERM, which it takes at the next turn of its event loop:
// the saves of a session's end, then the end with status 0.
void EndOnLogOut(frmMain& main) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gEndPipe) != 0) std::_Exit(6);
    auto* notifier = new QSocketNotifier(gEndPipe[0], QSocketNotifier::Read, &main);
    QObject::connect(notifier, &QSocketNotifier::activated, &main, [&main] {
        main.SaveOnSessionEnd();
        SharedLog().WriteActionsToLog();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

// The user, with the download held at the eighth message: one thing done to each of the first six.
void WorkOnTheStoredMessages(frmMain& main) {
    main.SwitchToMailer();
    frmMailer& mailer = *main.fMailer;
    const int inboxNode = mailer.GetNodeIndexFromFolder(modSubs::InboxPath);
    const int workNode = mailer.GetNodeIndexFromFolder(modSubs::MessageStorePath + "/Work");
    const int archiveNode = mailer.GetNodeIndexFromFolder(modSubs::ArchivePath);
    if (inboxNode <= 0 || workNode <= 0 || archiveNode <= 0) std::_Exit(7);
    auto select = [&](int n) {
        const std::string subject = "Message " + std::to_string(n);
        mailer.NodeClick(inboxNode);
        MessageListModel& list = *mailer.ListModel();
        auto* selection = mailer.MessageList()->selectionModel();
        selection->clearSelection();
        for (int r = 0; r < list.Count(); ++r)
            if (list.CellText(r, MessageListModel::ColSubject) == subject) {
                selection->select(list.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                return list.RowAt(r).msg.Filename();
            }
        std::_Exit(8);
    };
    select(1);
    mailer.MarkSelectedReadUnread(true);
    select(2);
    mailer.DeleteSelectedMessages();
    select(3);
    if (mailer.MoveSelectedToFolder(workNode) != 1) std::_Exit(9);
    mailer.AddMessageTags(modSubs::InboxPath, select(4), "work");
    select(5);
    if (mailer.MoveSelectedToFolder(archiveNode) != 1) std::_Exit(10);
    select(6);
    testing_support::WhenWindowShown<frmConfirmMarkAs>(
        [](frmConfirmMarkAs& w) { w.findChild<QPushButton*>("cmdYes")->click(); }, 50);
    mailer.MarkSelectedAsJunkOrNot(true);
}

// Whether a file operation is the one that gives the eighth message its name in the inbox.
bool TheEighthTakesItsName(platform::FileOp op, const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return op == platform::FileOp::Rename && path.find("/Inbox/") != std::string::npos &&
           name.rfind("MESSAGE 8 (", 0) == 0;
}

// The child: the program's first run, stopped at `at` as the case says. Never returns.
[[noreturn]] void RunStoppedChild(const std::string& folder, StopPoint at, const StopCase& c) {
    ShellFolder f;
    f.WorkInParentsFolder(folder);
    HoldingRelay relay(c.relay, c.server, kStoredWhenHeld + 1);
    if (!relay.listening) std::_Exit(4);
    frmMain& main = f.StartAsTheOnlyCopy();
    if (!main.StartupComplete()) std::_Exit(4);
    if (c.signal == SIGTERM) EndOnLogOut(main);
    static int signal = c.signal;
    static int phase = 0;   // 1: the point is reached, 2: the stop was given
    auto stop = [] {
        phase = 2;
        ::raise(signal);
    };
    main.ProcessMail(false, false, 0, true, false);
    const std::string inbox = folder + "/Messages/Inbox";
    if (!RunUntil([&] { return relay.holding && MessageFiles(inbox) == kStoredWhenHeld; }, 60000)) std::_Exit(5);
    WorkOnTheStoredMessages(main);
    switch (at) {
        case StopPoint::WhileFetching:
            stop();
            break;
        case StopPoint::AfterTheFile:
            platform::SetFileFaultHook([stop](platform::FileOp op, const std::string& path) {
                if (phase == 1) stop();
                if (phase == 0 && TheEighthTakesItsName(op, path)) phase = 1;
                return 0;
            });
            relay.Release();
            break;
        case StopPoint::AfterTheNote:
            platform::SetFileFaultHook([stop](platform::FileOp op, const std::string& path) {
                static bool named = false;
                if (phase == 1) stop();
                named = named || TheEighthTakesItsName(op, path);
                // The note is written when the journal's write that follows the naming is through:
                // the stop comes at the next file operation.
                if (phase == 0 && named && op == platform::FileOp::Write &&
                    path.size() > 8 && path.substr(path.size() - 8) == ".journal")
                    phase = 1;
                return 0;
            });
            relay.Release();
            break;
        case StopPoint::WhileDeleting:
            relay.Release("DELE " + std::to_string(kStoredWhenHeld + 1));
            if (!RunUntil([&] { return relay.holding; }, 60000)) std::_Exit(11);
            stop();
            break;
    }
    // A point reached with no file operation after it is stopped at the next turn of the loop.
    RunUntil([&] {
        if (phase == 1) stop();
        return false;
    }, 60000);
    std::_Exit(3);   // not reached when all goes as planned
}

// The parent: a fresh program folder and server for each case, the stopped first run, then the
// program started again, downloading through a relay at the same address.
void StoppedDownloadsStoreNothingTwice(StopPoint at, const std::vector<StopCase>& cases) {
    const char* child = std::getenv(kStopChild);
    if (child) {
        const std::string value(child);
        const size_t bar = value.find('|');
        RunStoppedChild(value.substr(bar + 1), at, cases.at(std::stoul(value.substr(0, bar))));
    }
    std::vector<std::string> mail;
    std::multiset<std::string> everyId;
    for (int n = 1; n <= kMailInTheBox; ++n) {
        mail.push_back(Mail(n));
        everyId.insert("m" + std::to_string(n) + "@example.org");
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const StopCase& c = cases[i];
        SCOPED_TRACE(c.name);
        ShellFolder f;
        ::chmod(f.dir.path().c_str(), 0755);
        Pop3Peer pop(f.dir.path() + "/pop", Pop3PeerOptions{c.server, "alice", "secret"});
        pop.Seed(mail);
        ASSERT_TRUE(pop.Start()) << pop.StartError();
        f.Settings("Corvex.ini", {"SERVER0," + c.relay, "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                                  "REPLYADDRESS0,me@example.test", "MailTimeout,300",
                                  c.deletes ? "DELETEONRETRIEVE,1" : "DELETEONRETRIEVE,0"});
        QDir().mkpath(QString::fromStdString(f.dir.file("Messages/Work")));

        QProcess first;
        testing_support::StartTestAsChild(first, kStopChild, std::to_string(i) + "|" + f.dir.path(),
                                          f.dir.file("child-tmp"));
        ASSERT_TRUE(first.waitForFinished(120000)) << "the first run did not end";
        if (c.signal == SIGTERM) {
            ASSERT_EQ(first.exitStatus(), QProcess::NormalExit) << f.File("child-log.txt");
            ASSERT_EQ(first.exitCode(), 0) << f.File("child-log.txt");
        } else {
            ASSERT_EQ(first.exitStatus(), QProcess::CrashExit) << "exit " << first.exitCode() << "\n"
                                                                << f.File("child-log.txt");
        }
        EXPECT_EQ(pop.Remaining(), mail) << "nothing is deleted before QUIT";

        HoldingRelay relay(c.relay, c.server, 0);
        ASSERT_TRUE(relay.listening);
        frmMain& main = f.StartAsTheOnlyCopy();
        ASSERT_TRUE(main.StartupComplete());
        main.LastRunEndText.clear();
        main.ProcessMail(false, false, 0, true, false);
        ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); }, 60000)) << pop.Log();
        EXPECT_EQ(StoredIds(modSubs::MessageStorePath), everyId);
        EXPECT_EQ(pop.Remaining(), c.deletes ? std::vector<std::string>{} : mail);
        f.main.reset();
        modInstance::ReleaseInstanceLock();
    }
}

// The ways out and the two kinds of account, each case on addresses of its own from `first` on.
std::vector<StopCase> EveryWayOut(int first, bool onlyDeleting = false) {
    std::vector<StopCase> cases;
    for (int signal : {SIGTERM, SIGKILL})
        for (bool deletes : {false, true}) {
            if (onlyDeleting && !deletes) continue;
            const std::string way = signal == SIGTERM ? "log-out" : "kill";
            cases.push_back({way + (deletes ? ", mail deleted" : ", mail left"), signal, deletes,
                             "127.0.217." + std::to_string(first), "127.0.217." + std::to_string(first + 1)});
            first += 2;
        }
    return cases;
}

}  // namespace

TEST(InterruptedDownload, StoppedWhileAMessageIsFetchedNoMessageTheUserWorkedOnIsStoredAgain) {
    StoppedDownloadsStoreNothingTwice(StopPoint::WhileFetching, EveryWayOut(1));
}

TEST(InterruptedDownload, StoppedRightAfterAFileTookItsNameNoMessageIsStoredAgain) {
    StoppedDownloadsStoreNothingTwice(StopPoint::AfterTheFile, EveryWayOut(11));
}

TEST(InterruptedDownload, StoppedRightAfterAMessageWasNotedNoMessageIsStoredAgain) {
    StoppedDownloadsStoreNothingTwice(StopPoint::AfterTheNote, EveryWayOut(21));
}

// Only an account that deletes downloaded mail sends DELE.
TEST(InterruptedDownload, StoppedWhileAStoredMessageIsDeletedNoMessageIsStoredAgain) {
    StoppedDownloadsStoreNothingTwice(StopPoint::WhileDeleting, EveryWayOut(31, /*onlyDeleting=*/true));
}
