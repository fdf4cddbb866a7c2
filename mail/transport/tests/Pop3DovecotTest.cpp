// The POP3 client against Dovecot on loopback: what it downloads is stored byte for byte as the
// server holds it, and only stored messages are deleted.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mail/transport/tests/Pop3TestSupport.h"
#include "mail/filters/frmFilters.h"
#include "mail/model/modMailSubs.h"
#include "mail/transport/Pop3Unconfirmed.h"
#include "platform/ProgramFolder.h"
#include "testing/FileFaults.h"
#include "testing/Pop3Peer.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestCertificates.h"
#include "testing/TestChild.h"

using namespace testing_support;
using pop3_test::Harness;

namespace {

std::string Message(int i) {
    std::string body;
    for (int line = 0; line < 40 + i * 7; ++line)
        body += (line % 9 == 3 ? "." : "") + std::string("Line ") + std::to_string(line) + " of message " +
                std::to_string(i) + " with some words to make it longer\r\n";
    body += ".\r\n..\r\nend\r\n";
    return "Return-Path: <sender" + std::to_string(i) + "@example.org>\r\nFrom: Sender <sender" + std::to_string(i) +
           "@example.org>\r\nTo: alice@example.net\r\nSubject: Dovecot " + std::to_string(i) +
           "\r\nMessage-ID: <d" + std::to_string(i) + "@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\n" +
           body;
}

std::vector<std::string> Messages(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(Message(i));
    return out;
}

// One server per test, each on its own address.
struct Peer {
    Pop3Peer peer;
    Peer(Harness& h, const char* address, int messages)
        : peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"}) {
        peer.Seed(Messages(messages));
        started = peer.Start();
    }
    bool started = false;
};

std::vector<std::string> StoredTexts(const Harness& h) {
    std::vector<std::string> out;
    for (const auto& f : h.storedFiles) out.push_back(pop3_test::WithoutOwnHeaders(TempFolder::read(f)));
    return out;
}

// Runs this test program again, as a child that plays the current test's part told by `variable`
// (set to `value` in its environment).
void StartChild(QProcess& child, const Harness& h, const char* variable, const std::string& value) {
    // The child's own temporary folder is never removed by the child: it lies in this test's.
    StartTestAsChild(child, variable, value, h.dir.file("child-tmp"));
}

}  // namespace

TEST(Pop3Dovecot, ScanListsEveryHeaderAndDeletesNothing) {
    Harness h("127.0.0.22", Pop3Peer::Port());
    Peer p(h, "127.0.0.22", 3);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << p.peer.Log();
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:3",
                                                    "HeaderReceived:1", "HeaderReceived:2", "HeaderReceived:3",
                                                    "Finished:Test:3"}));
    ASSERT_EQ(h.headers.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.headers[i]->Subject(), "Dovecot " + std::to_string(i + 1));
    EXPECT_EQ(p.peer.Remaining(), Messages(3));
}

TEST(Pop3Dovecot, DownloadStoresEveryMessageByteForByteAndKeepsThemWithoutDelete) {
    Harness h("127.0.0.23", Pop3Peer::Port());
    Peer p(h, "127.0.0.23", 4);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << p.peer.Log();
    EXPECT_EQ(StoredTexts(h), Messages(4));
    EXPECT_EQ(h.events.back(), "Finished:Test:8");
    EXPECT_EQ(p.peer.Remaining(), Messages(4));
}

TEST(Pop3Dovecot, DownloadWithDeleteRemovesOnlyWhatWasStored) {
    Harness h("127.0.0.24", Pop3Peer::Port());
    Peer p(h, "127.0.0.24", 3);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << p.peer.Log();
    EXPECT_EQ(StoredTexts(h), Messages(3));
    EXPECT_TRUE(p.peer.Remaining().empty());
    EXPECT_EQ(h.events.back(), "Finished:Test:6");
}

TEST(Pop3Dovecot, AMessageThatCannotBeStoredStaysOnTheServer) {
    Harness h("127.0.0.25", Pop3Peer::Port());
    Peer p(h, "127.0.0.25", 2);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    // A read-only inbox (the file layer refuses it too, since tests may run as root).
    ::chmod(modSubs::InboxPath.c_str(), 0555);
    FileFaults faults;
    faults.fail(platform::FileOp::Open, "/Inbox/", EACCES);
    faults.fail(platform::FileOp::Rename, "/Inbox/", EACCES);
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << p.peer.Log();
    ::chmod(modSubs::InboxPath.c_str(), 0755);
    EXPECT_TRUE(h.storedFiles.empty());
    EXPECT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(p.peer.Remaining(), Messages(2));
    EXPECT_EQ(h.events.back(), "Finished:Test:4");
}

TEST(Pop3Dovecot, AWrongPasswordEndsTheSessionWithTheServersReply) {
    Harness h("127.0.0.26", Pop3Peer::Port(), "alice", "wrong");
    Peer p(h, "127.0.0.26", 1);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << p.peer.Log();
    auto ev = h.Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0], "DoingServer:Test");
    EXPECT_EQ(ev[1].rfind("POPError:Test:-ERR", 0), 0u) << ev[1];
    EXPECT_EQ(ev[1].substr(ev[1].size() - 2), "\r\n") << "the reply as the server sent it";
    EXPECT_EQ(ev[2], "Finished:Test:0");
    EXPECT_EQ(p.peer.Remaining(), Messages(1));
}

TEST(Pop3Dovecot, AServerThatSaysNothingTimesOut) {
    Harness h("127.0.0.27", Pop3Peer::Port());
    Peer p(h, "127.0.0.27", 1);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    keys::Set(h.main, keys::MailTimeout, 2L);
    p.peer.Freeze();
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    p.peer.Thaw();
    std::vector<std::string> tail(h.events.end() - 4, h.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Progress:Mail retrieval cancelled", "Cancelled:Test", "Finished:Test:0",
                                              "TimedOut:Test:2"}));
    EXPECT_EQ(p.peer.Remaining(), Messages(1));
}

TEST(Pop3Dovecot, AHeaderOfABlockedSenderIsDeletedOnTheServer) {
    Harness h("127.0.0.28", Pop3Peer::Port());
    Peer p(h, "127.0.0.28", 3);
    ASSERT_TRUE(p.started) << p.peer.StartError();
    frmFilters serverSet(h.dir.path() + "/"), localSet(h.dir.path() + "/");
    serverSet.setSpamScorer([](clsMessage&, bool) { return 0.0f; });
    serverSet.ReloadFilters(false);
    serverSet.BlockSender("sender2@example.org");
    h.client->setFilterSets(&serverSet, &localSet);
    h.client->GetHeaders(0, true, false, false);
    ASSERT_TRUE(h.RunSession()) << p.peer.Log();
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:3",
                                                    "HeaderReceived:1", "DeletedSpam:1", "HeaderReceived:3",
                                                    "Finished:Test:3"}));
    auto all = Messages(3);
    EXPECT_EQ(p.peer.Remaining(), (std::vector<std::string>{all[0], all[2]}));
}

TEST(Pop3Dovecot, AMessageWithALineLongerThanAnyReplyLineStillArrivesWhole) {
    Harness h("127.0.119.1", Pop3Peer::Port());
    Pop3Peer peer(h.dir.path(), Pop3PeerOptions{"127.0.119.1", "alice", "secret"});
    // A 3 MB line (an HTML mail without line breaks), then an ordinary message.
    std::vector<std::string> msgs{"From: a@example.org\r\nSubject: Wide\r\n\r\n<p>" + std::string(3 << 20, 'w') + "</p>\r\n",
                                  Message(2)};
    peer.Seed(msgs);
    ASSERT_TRUE(peer.Start()) << peer.StartError();
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << peer.Log();
    EXPECT_EQ(StoredTexts(h), msgs);
    EXPECT_TRUE(peer.Remaining().empty());
    EXPECT_EQ(h.events.back(), "Finished:Test:4");
}

// Downloaded files are flushed to disk once, before QUIT lets the server delete. When that flush
// fails the deletions are withdrawn with RSET: every message stays on the server.
TEST(Pop3Dovecot, DeletionsWaitForTheSessionsFlushAndAFailedFlushKeepsEveryMessage) {
    for (bool flushFails : {false, true}) {
        SCOPED_TRACE(flushFails ? "flush fails" : "flush succeeds");
        const char* address = flushFails ? "127.0.119.3" : "127.0.119.2";
        Harness h(address, Pop3Peer::Port());
        Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"});
        peer.Seed(Messages(3));
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        // The owner stores as the scanner window does, tag files and all, and sees the batch.
        bool batched = true;
        auto save = h.store;
        h.store = [&](clsMessage& m) {
            batched = batched && modLoadSaveMsg::InDurableBatch();
            const bool ok = save(m);
            modMailSubs::AddToUnreadTag(modSubs::InboxPath, 0);
            return ok;
        };
        FileFaults faults;
        if (flushFails) faults.fail(platform::FileOp::Sync, "/Inbox", EIO);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        EXPECT_TRUE(batched);
        EXPECT_FALSE(modLoadSaveMsg::InDurableBatch());   // the session's end closed the batch
        EXPECT_EQ(StoredTexts(h), Messages(3));
        EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 3);
        if (flushFails) {
            EXPECT_EQ(peer.Remaining(), Messages(3));
            EXPECT_TRUE(h.Logged("Stored messages could not be flushed to disk; nothing is deleted on Test")) << h.Log();
            EXPECT_TRUE(h.Logged("in SyncPending of module modLoadSaveMsg")) << h.Log();
        } else {
            EXPECT_TRUE(peer.Remaining().empty());
        }
        EXPECT_EQ(h.events.back(), "Finished:Test:6");
    }
}

// ---------------------------------------------------------------- downloading the same mailbox again

namespace {
// Takes one message off the server, as another program reading the mailbox would.
bool RemoveFromServer(const std::string& workFolder, const std::string& address, const std::string& text) {
    const QString box = QString::fromStdString(workFolder + "/pop3-peer-" + address + "/mail/alice");
    for (const char* sub : {"/new", "/cur"}) {
        QDir dir(box + sub);
        for (const QString& f : dir.entryList(QDir::Files))
            if (TempFolder::read(QFile::encodeName(dir.filePath(f)).toStdString()) == text)
                return QFile::remove(dir.filePath(f));
    }
    return false;
}
}  // namespace

// Mail left on the server is stored once: every later check downloads only what is new, and a
// message taken off the server is no longer remembered.
TEST(Pop3Dovecot, MailLeftOnTheServerIsStoredOnceOverManyChecks) {
    const char* address = "127.0.119.71";
    Harness h(address, Pop3Peer::Port());
    Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"});
    peer.Seed(Messages(3));
    ASSERT_TRUE(peer.Start()) << peer.StartError();
    for (int run = 1; run <= 2; ++run) {
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
    }
    EXPECT_EQ(StoredTexts(h), Messages(3));
    EXPECT_EQ(peer.Remaining(), Messages(3));
    EXPECT_TRUE(h.Logged("3 message(s) on Test were downloaded before and stay on the server")) << h.Log();

    peer.Seed({Message(4)});
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << peer.Log();
    EXPECT_EQ(StoredTexts(h), Messages(4));

    ASSERT_TRUE(RemoveFromServer(h.dir.path(), address, Message(1)));
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << peer.Log();
    EXPECT_EQ(StoredTexts(h), Messages(4));
    Pop3Unconfirmed memory;
    memory.Load(Pop3Unconfirmed::FileFor(0), address, "alice");
    EXPECT_EQ(memory.Ids().size(), 3u);
}

// A maildir file whose name claims three times its size: Dovecot announces the claimed size in LIST
// and in the RETR reply, then sends the real, shorter text, properly ended. The message is neither
// stored nor deleted, the user is told, the rest is downloaded, and the next check tries it again.
TEST(Pop3Dovecot, AMessageSentShorterThanAnnouncedStaysOnTheServer) {
    for (bool deletes : {true, false}) {
        SCOPED_TRACE(deletes ? "delete on retrieve" : "mail left on the server");
        const std::string address = deletes ? "127.0.119.82" : "127.0.119.83";
        Harness h(address, Pop3Peer::Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, deletes ? 1L : 0L);
        Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"});
        peer.Seed(Messages(3));
        const QString fresh = QString::fromStdString(h.dir.path() + "/pop3-peer-" + address + "/mail/alice/new/");
        const QString second = QDir(fresh).entryList(QDir::Files).at(1);
        const qint64 size = QFileInfo(fresh + second).size();
        const std::string claimed = std::to_string(size * 3);
        ASSERT_TRUE(QFile::rename(fresh + second, fresh + second + QString::fromStdString(",S=" + claimed + ",W=" + claimed)));
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        for (int run = 1; run <= 2; ++run) {
            h.events.clear();
            h.client->GetMessages(0, false, false, false);
            ASSERT_TRUE(h.RunSession()) << peer.Log();
            // Once the others are deleted, it is message 1.
            const int n = deletes && run == 2 ? 1 : 2;
            EXPECT_TRUE(h.Saw("POPError:Test:Message " + std::to_string(n) + " on Test arrived cut short (" +
                              std::to_string(size) + " of " + claimed + " bytes); it stays on the server"))
                << run << h.Log();
        }
        EXPECT_EQ(StoredTexts(h), (std::vector<std::string>{Message(1), Message(3)}));
        EXPECT_EQ(peer.Remaining(), deletes ? std::vector<std::string>{Message(2)} : Messages(3));
    }
}

// Mail left on the server: turning TLS on by naming port 995, or writing the plain port out, names
// the same mailbox, and nothing stored before is stored again.
TEST(Pop3Dovecot, TheSameMailboxNamedAnotherWayIsNotDownloadedAgain) {
    const std::string address = "127.0.119.81";
    Harness h(address, Pop3Peer::Port());
    TestCertificates certs;
    std::string error;
    ASSERT_TRUE(MakeCertificates(h.dir.file("certs"), {address}, certs, error)) << error;
    h.client->setSslConfiguration(certs.Trusting());
    Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret", certs.certFile, certs.keyFile});
    peer.Seed(Messages(3));
    ASSERT_TRUE(peer.Start()) << peer.StartError();
    for (const std::string& server : {address, address + ":995", address + ":110"}) {
        SCOPED_TRACE(server);
        keys::Set(h.main, keys::SERVER(0), server);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        ASSERT_EQ(h.storedFiles.size(), 3u);
    }
    EXPECT_EQ(StoredTexts(h), Messages(3));
    EXPECT_TRUE(h.Logged("Encrypted connection to " + address)) << h.Log();
    EXPECT_EQ(peer.Remaining(), Messages(3));
}

// A download killed before QUIT (with delete on retrieve) deleted nothing on the server; the next
// one must still store every message exactly once. The download runs in a child process (this test
// program again, told so by the environment) that is killed outright part-way.
TEST(Pop3Dovecot, ADownloadKilledPartWayStoresNothingTwiceNextTime) {
    const char* address = "127.0.119.72";
    constexpr int kCount = 300;
    if (const char* folder = std::getenv("CORVEX_KILLED_DOWNLOAD")) {
        Harness child(address, Pop3Peer::Port());
        platform::SetProgramFolder(folder);
        SharedLog().OverrideLogFilename(std::string(folder) + "/child-log.txt");
        modSubs::SetMessageFolder(std::string(folder) + "/Messages");
        keys::Set(child.main, keys::DELETEONRETRIEVE, 1L);
        // Paced, so that the parent finds it part-way whatever else the machine is doing.
        auto store = child.store;
        child.store = [store](clsMessage& m) {
            QThread::msleep(2);
            return store(m);
        };
        child.client->GetMessages(0, false, false, false);
        child.RunSession(600000);
        std::_Exit(3);   // not reached when all goes as planned: the parent kills this process
    }
    Harness h(address, Pop3Peer::Port());
    Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"});
    std::vector<std::string> msgs;
    for (int i = 1; i <= kCount; ++i)
        msgs.push_back("From: <s" + std::to_string(i) + "@example.org>\r\nSubject: Killed " + std::to_string(i) +
                       "\r\nMessage-ID: <k" + std::to_string(i) + "@example.org>\r\n\r\nText " + std::to_string(i) +
                       "\r\n");
    peer.Seed(msgs);
    ASSERT_TRUE(peer.Start()) << peer.StartError();
    QDir().mkpath(QString::fromStdString(modSubs::InboxPath));

    QProcess child;
    StartChild(child, h, "CORVEX_KILLED_DOWNLOAD", h.dir.path());
    ASSERT_TRUE(child.waitForStarted(10000));
    // Killed once a third of the mailbox is stored.
    const QDir inbox(QString::fromStdString(modSubs::InboxPath));
    while (child.state() == QProcess::Running && inbox.entryList(QDir::Files).size() < kCount / 3)
        QThread::msleep(5);
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended by itself";
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    const qsizetype before = inbox.entryList(QDir::Files).size();
    ASSERT_LT(before, kCount);
    EXPECT_EQ(peer.Remaining(), msgs);   // no QUIT, no deletion

    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << peer.Log();
    EXPECT_EQ(h.storedFiles.size(), size_t(kCount - before));
    std::vector<std::string> stored;
    for (const QString& f : inbox.entryList(QDir::Files))
        stored.push_back(pop3_test::WithoutOwnHeaders(TempFolder::read(QFile::encodeName(inbox.filePath(f)).toStdString())));
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> expected = msgs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(peer.Remaining().empty());
}

// The run is killed (kill -9, the OOM killer, a crash) while the owner stores a downloaded message:
// before it writes the message's file, or right after the file is whole, while it would still list,
// tag and file the message. The message's file without its memory was stored a second time by the
// next download. The download runs in a child process (this test program again, told so by the
// environment) that kills itself there; the next download must leave every message stored exactly
// once, with delete on retrieve and without.
TEST(Pop3Dovecot, ARunKilledRightAfterAMessagesFileIsWholeDoesNotStoreItAgain) {
    constexpr int kCount = 12, kKilledAt = 5;
    const char* const kChild = "CORVEX_KILLED_WHILE_STORING";
    if (const char* how = std::getenv(kChild)) {
        // "<folder>|<address>|<deletes 0/1>|<after 0/1>"
        const QStringList part = QString::fromLocal8Bit(how).split('|');
        const std::string folder = part[0].toStdString();
        Harness child(part[1].toStdString(), Pop3Peer::Port());
        platform::SetProgramFolder(folder);
        SharedLog().OverrideLogFilename(folder + "/child-log.txt");
        modSubs::SetMessageFolder(folder + "/Messages");
        keys::Set(child.main, keys::DELETEONRETRIEVE, part[2] == "1" ? 1L : 0L);
        const bool afterFile = part[3] == "1";
        auto store = child.store;
        child.store = [store, afterFile](clsMessage& m) {
            const bool killed = m.Subject() == "Kill " + std::to_string(kKilledAt);
            if (killed && !afterFile) ::raise(SIGKILL);
            if (!store(m)) return false;   // the message's file, named and saved
            if (killed) ::raise(SIGKILL);   // the list, the tags and the rest of the storing never run
            modMailSubs::AddToUnreadTag(modSubs::InboxPath, 0);
            modMailSubs::AddToLastMessageTag(modSubs::InboxPath, m);
            return true;
        };
        child.client->GetMessages(0, false, false, false);
        child.RunSession(120000);
        std::_Exit(3);   // not reached: the child kills itself on the way
    }

    std::vector<std::string> msgs, ids;
    for (int i = 1; i <= kCount; ++i) {
        ids.push_back("<w" + std::to_string(i) + "@example.org>");
        msgs.push_back("From: <s" + std::to_string(i) + "@example.org>\r\nSubject: Kill " + std::to_string(i) +
                       "\r\nMessage-ID: " + ids.back() + "\r\n\r\nText " + std::to_string(i) + "\r\n");
    }
    struct Case {
        const char* address;
        bool deletes, afterFile;
    };
    for (const Case& c : {Case{"127.0.165.30", true, true}, Case{"127.0.165.31", false, true},
                          Case{"127.0.165.32", true, false}, Case{"127.0.165.33", false, false}}) {
        SCOPED_TRACE(std::string(c.deletes ? "delete on retrieve, " : "mail left on the server, ") +
                     (c.afterFile ? "killed once the file is whole" : "killed before the file is written"));
        Harness h(c.address, Pop3Peer::Port());
        Pop3Peer peer(h.dir.path(), Pop3PeerOptions{c.address, "alice", "secret"});
        peer.Seed(msgs);
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        QDir().mkpath(QString::fromStdString(modSubs::InboxPath));

        QProcess child;
        StartChild(child, h, kChild,
                   h.dir.path() + "|" + c.address + "|" + (c.deletes ? "1" : "0") + "|" + (c.afterFile ? "1" : "0"));
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the child did not kill itself (exit " << child.exitCode() << ")\n" << TempFolder::read(h.dir.file("child-log.txt"));
        const QDir inbox(QString::fromStdString(modSubs::InboxPath));
        ASSERT_EQ(inbox.entryList(QDir::Files).size(), c.afterFile ? kKilledAt : kKilledAt - 1);
        EXPECT_EQ(peer.Remaining(), msgs);   // no QUIT, no deletion

        keys::Set(h.main, keys::DELETEONRETRIEVE, c.deletes ? 1L : 0L);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        std::vector<std::string> stored;
        for (const QString& f : inbox.entryList(QDir::Files)) {
            clsMessage m;
            m.CreateFromText(TempFolder::read(QFile::encodeName(inbox.filePath(f)).toStdString()), false);
            stored.push_back(m.MessageID());
        }
        std::sort(stored.begin(), stored.end());
        std::vector<std::string> expected = ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored, expected) << "each message stored exactly once";
        EXPECT_EQ(peer.Remaining(), c.deletes ? std::vector<std::string>{} : msgs);
    }
}

// The server's process for the mailbox dies (a crash, a restart) just as a 2 MB message has arrived
// whole, in the middle of a long download; the owner lets events run after storing it, so the lost
// connection is handled before the client goes on. The message was stored, so it is remembered: the
// next download stores every message exactly once, and none is lost.
TEST(Pop3Dovecot, AMessageStoredAsTheServerDiesIsStoredOnceAndNothingIsLost) {
    constexpr int kCount = 300, kLarge = 150;
    std::vector<std::string> msgs;
    for (int i = 1; i <= kCount; ++i) {
        std::string text = "From: <s" + std::to_string(i) + "@example.org>\r\nSubject: " +
                           (i == kLarge ? std::string("Large") : "Small " + std::to_string(i)) +
                           "\r\nMessage-ID: <v" + std::to_string(i) + "@example.org>\r\n\r\nText " +
                           std::to_string(i) + "\r\n";
        if (i == kLarge)
            while (text.size() < (2u << 20)) text += std::string(998, 'x') + "\r\n";
        msgs.push_back(std::move(text));
    }
    for (bool deletes : {true, false}) {
        SCOPED_TRACE(deletes ? "delete on retrieve" : "mail left on the server");
        const char* address = deletes ? "127.0.93.1" : "127.0.93.2";
        Harness h(address, Pop3Peer::Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, deletes ? 1L : 0L);
        Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"});
        peer.Seed(msgs);
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        int killed = 0;
        auto store = h.store;
        h.store = [&](clsMessage& m) {
            const bool ok = store(m);
            if (m.Subject() == "Large" && killed == 0) {
                killed = peer.KillMailProcesses();
                QElapsedTimer guard;
                guard.start();
                while (h.client->SessionRunning() && guard.elapsed() < 20000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            }
            return ok;
        };
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession(600000)) << peer.Log();
        ASSERT_EQ(killed, 1) << peer.Log();
        EXPECT_TRUE(h.Saw(std::string("POPError:Test:The connection to ") + address + " was lost"));
        ASSERT_EQ(h.storedFiles.size(), size_t(kLarge));
        EXPECT_TRUE(peer.Remaining() == msgs);   // no QUIT, no deletion

        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession(600000)) << peer.Log();
        std::vector<std::string> stored = StoredTexts(h), expected = msgs;
        std::sort(stored.begin(), stored.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored.size(), expected.size());
        EXPECT_TRUE(stored == expected) << "a message was stored twice or lost";
        EXPECT_TRUE(peer.Remaining() == (deletes ? std::vector<std::string>{} : msgs));
    }
}

// A memory of mail left on the server that is there but cannot be read must not count as empty: that
// stored every message again at every check, and rewrote the memory so it could never be read again.
// The download is refused with the file and the reason, the file is left exactly as it is, and once
// it can be read again nothing is stored twice. (Tests may run as root, whom mode 000 does not stop:
// the file layer refuses such a file as well.)
TEST(Pop3Dovecot, AnUnreadableMemoryOfMailLeftOnTheServerRefusesTheDownloadAndIsNeverRewritten) {
    struct Case {
        const char* name;
        const char* address;
        bool journal;   // the journal beside the memory is the damaged file
        platform::FileOp op;
        int err;         // 0: a folder stands in the file's place
        const char* why;
    };
    const Case cases[] = {
        {"no permission (mode 000)", "127.0.132.1", false, platform::FileOp::Open, EACCES, "Permission denied"},
        {"a folder in its place", "127.0.132.2", false, platform::FileOp::Open, 0, "Path/File access error"},
        {"a disk error", "127.0.132.3", false, platform::FileOp::Read, EIO, "Device I/O error"},
        {"its journal a folder", "127.0.132.4", true, platform::FileOp::Open, 0, "Path/File access error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.address, Pop3Peer::Port());
        Pop3Peer peer(h.dir.path(), Pop3PeerOptions{c.address, "alice", "secret"});
        peer.Seed(Messages(3));
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        ASSERT_EQ(h.storedFiles.size(), 3u);

        const std::string memory = Pop3Unconfirmed::FileFor(0);
        const std::string damaged = c.journal ? Pop3Unconfirmed::JournalFor(memory) : memory;
        const std::string kept = TempFolder::read(memory);
        const QString name = QString::fromStdString(damaged);
        FileFaults faults;
        if (c.err == 0) {
            if (!c.journal) {
                ASSERT_TRUE(QFile::rename(name, name + ".saved"));
            }
            ASSERT_TRUE(QDir().mkdir(name));
        } else {
            ::chmod(damaged.c_str(), 0);
            faults.fail(c.op, "Pop3Unconfirmed0.txt", c.err);
        }
        const std::string refusal = "Could not read " + damaged + ": " + c.why +
                                    ". It lists the messages downloaded from Test before, so nothing is downloaded "
                                    "from there until it can be read again.";
        for (bool unattended : {false, true}) {
            ScriptedDialogs dialogs;
            h.client->setUnattended(unattended);
            h.events.clear();
            const int finished = h.finishedCount;
            h.client->GetMessages(0, false, false, false);
            // Refused before any connection: the session has ended when the call returns.
            ASSERT_EQ(h.finishedCount, finished + 1);
            EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "POPError:Test:" + refusal,
                                                            "Finished:Test:0"}));
            // A box only for the user who started the check.
            const auto prompts = dialogs.prompts();
            EXPECT_EQ(std::count(prompts.begin(), prompts.end(), refusal), unattended ? 0 : 1);
            EXPECT_EQ(h.storedFiles.size(), 3u);
        }
        EXPECT_TRUE(h.Logged(refusal)) << h.Log();

        // Left as it was: the same folder, or the same bytes under the same mode.
        faults.clear();
        if (c.err == 0) {
            EXPECT_TRUE(QFileInfo(name).isDir());
            ASSERT_TRUE(QDir().rmdir(name));
            if (!c.journal) {
                ASSERT_TRUE(QFile::rename(name + ".saved", name));
            }
        } else {
            struct stat st {};
            ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0u);
            ::chmod(damaged.c_str(), 0600);
        }
        EXPECT_EQ(TempFolder::read(memory), kept);
        h.client->setUnattended(false);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        EXPECT_EQ(StoredTexts(h), Messages(3));
        EXPECT_EQ(peer.Remaining(), Messages(3));
    }
}

// With delete on retrieve the memory only guards a session whose QUIT went unconfirmed: an unreadable
// one does not keep the mail away, and is neither rewritten nor removed by the download.
TEST(Pop3Dovecot, AnUnreadableMemoryDoesNotStopADownloadThatDeletesAndIsLeftAlone) {
    const char* address = "127.0.132.7";
    Harness h(address, Pop3Peer::Port());
    Pop3Peer peer(h.dir.path(), Pop3PeerOptions{address, "alice", "secret"});
    peer.Seed(Messages(3));
    ASSERT_TRUE(peer.Start()) << peer.StartError();
    const QString memory = QString::fromStdString(Pop3Unconfirmed::FileFor(0));
    ASSERT_TRUE(QDir().mkdir(memory));
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    ScriptedDialogs dialogs;
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession()) << peer.Log();
    EXPECT_EQ(StoredTexts(h), Messages(3));
    EXPECT_TRUE(peer.Remaining().empty());
    for (const std::string& prompt : dialogs.prompts()) EXPECT_EQ(prompt.find("Could not read"), std::string::npos);
    EXPECT_TRUE(QFileInfo(memory).isDir());
    EXPECT_FALSE(QFileInfo::exists(memory + ".journal"));
    EXPECT_TRUE(h.Logged("Could not read " + memory.toStdString() + ": Path/File access error")) << h.Log();
}
