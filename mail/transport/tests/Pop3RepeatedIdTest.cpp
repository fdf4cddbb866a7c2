// A server that lists one unique id for several messages, over several downloads, with the messages
// listed in another order each time, some of them gone, and a connection lost at QUIT. The mailbox
// here answers whatever the client asks, as a real server does, so the tests look only at what
// matters: no message is deleted that was not stored, and each is stored once.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/tests/Pop3TestSupport.h"
#include "platform/ProgramFolder.h"

using pop3_test::Harness;
using testing_support::TempFolder;

namespace {

constexpr const char* kAddress = "127.0.0.61";

struct Listed {
    std::string uid, text;
};

// A POP3 mailbox on a loopback address. DELE marks, QUIT deletes what is marked, unless the
// connection is to be lost at QUIT: then nothing is deleted and no reply comes.
class Mailbox {
public:
    // Told at each DELE the text of the message deleted; false: it was never stored.
    std::function<bool(const std::string&)> stored;
    std::vector<std::string> deletedUnstored;
    bool pipelining = false;

    Mailbox() {
        server_.listen(QHostAddress(QString::fromLatin1(kAddress)), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
    }
    quint16 Port() const { return server_.serverPort(); }
    void Hold(std::vector<Listed> box, bool loseQuit) {
        box_ = std::move(box);
        loseQuit_ = loseQuit;
    }
    const std::vector<Listed>& Box() const { return box_; }

private:
    void Accept() {
        QTcpSocket* s = server_.nextPendingConnection();
        if (!s) return;
        marked_.clear();
        in_.clear();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            in_ += s->readAll().toStdString();
            for (size_t eol; (eol = in_.find("\r\n")) != std::string::npos;) {
                const std::string line = in_.substr(0, eol);
                in_.erase(0, eol + 2);
                if (!Answer(*s, line)) return;
            }
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        Say(*s, "+OK ready");
    }
    static void Say(QTcpSocket& s, const std::string& text) {
        const std::string out = text + "\r\n";
        s.write(out.data(), qint64(out.size()));
        s.flush();
    }
    static std::string Stuffed(const std::string& text) {
        std::string out;
        for (size_t pos = 0; pos < text.size();) {
            const size_t eol = text.find("\r\n", pos);
            const size_t end = eol == std::string::npos ? text.size() : eol + 2;
            if (text[pos] == '.') out += '.';
            out.append(text, pos, end - pos);
            pos = end;
        }
        return out;
    }
    // The message a command names, or null.
    const Listed* Numbered(const std::string& arg) const {
        const long n = std::atol(arg.c_str());
        return n >= 1 && size_t(n) <= box_.size() && !marked_.count(size_t(n)) ? &box_[size_t(n - 1)] : nullptr;
    }
    bool Answer(QTcpSocket& s, const std::string& line) {
        const std::string verb = line.substr(0, line.find(' '));
        const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : std::string();
        if (verb == "CAPA") return Say(s, std::string("+OK\r\nTOP\r\nUSER\r\nUIDL\r\n") + (pipelining ? "PIPELINING\r\n" : "") + "."), true;
        if (verb == "USER" || verb == "PASS" || verb == "NOOP") return Say(s, "+OK"), true;
        if (verb == "RSET") return marked_.clear(), Say(s, "+OK"), true;
        if (verb == "STAT" || verb == "LIST" || (verb == "UIDL" && arg.empty())) {
            size_t total = 0;
            std::string lines;
            for (size_t i = 0; i < box_.size(); ++i) {
                total += box_[i].text.size();
                lines += std::to_string(i + 1) + " " + (verb == "UIDL" ? box_[i].uid : std::to_string(box_[i].text.size())) + "\r\n";
            }
            if (verb == "STAT") return Say(s, "+OK " + std::to_string(box_.size()) + " " + std::to_string(total)), true;
            return Say(s, "+OK\r\n" + lines + "."), true;
        }
        if (verb == "QUIT") {
            if (loseQuit_) {
                s.abort();
                return false;
            }
            std::vector<Listed> kept;
            for (size_t i = 0; i < box_.size(); ++i)
                if (!marked_.count(i + 1)) kept.push_back(box_[i]);
            box_ = std::move(kept);
            Say(s, "+OK bye");
            s.disconnectFromHost();
            return false;
        }
        const std::string first = arg.substr(0, arg.find(' '));
        const Listed* m = Numbered(first);
        if (!m) return Say(s, "-ERR no such message"), true;
        if (verb == "UIDL") return Say(s, "+OK " + first + " " + m->uid), true;
        if (verb == "RETR") return Say(s, "+OK\r\n" + Stuffed(m->text) + "."), true;
        if (verb == "TOP") {
            const size_t body = m->text.find("\r\n\r\n") + 4;
            const size_t firstLine = m->text.find("\r\n", body);
            return Say(s, "+OK\r\n" + Stuffed(m->text.substr(0, firstLine + 2)) + "."), true;
        }
        if (verb == "DELE") {
            if (stored && !stored(m->text)) deletedUnstored.push_back(m->text);
            marked_.insert(size_t(std::atol(first.c_str())));
            return Say(s, "+OK"), true;
        }
        return Say(s, "-ERR unknown command"), true;
    }

    QTcpServer server_;
    std::vector<Listed> box_;
    std::set<size_t> marked_;
    std::string in_;
    bool loseQuit_ = false;
};

// A message of `size` bytes; `first` is its first body line.
std::string Message(const std::string& subject, const std::string& first, size_t size) {
    std::string text = "From: a@example.org\r\nTo: me@example.net\r\nSubject: " + subject +
                       "\r\nMessage-ID: <same@example.org>\r\n\r\n" + first + "\r\n";
    if (text.size() + 2 <= size) text += std::string(size - text.size() - 2, 'x') + "\r\n";
    return text;
}

// The texts stored so far, each as often as it was stored.
std::multiset<std::string> Stored(const Harness& h) {
    std::multiset<std::string> out;
    for (const std::string& file : h.storedFiles) out.insert(pop3_test::WithoutOwnHeaders(TempFolder::read(file)));
    return out;
}

// Runs one download with the mailbox holding `box`; false when it did not end.
bool Download(Harness& h, Mailbox& server, std::vector<Listed> box, bool loseQuit) {
    server.Hold(std::move(box), loseQuit);
    h.client->GetMessages(0, false, false, false);
    return h.RunSession();
}

}  // namespace

// Messages A (142 bytes), B (165) and C (142, other text) share one unique id X; D has its own.
// Where downloads are deleted and the connection goes at QUIT, the next session meets what the last
// one stored in another order, or without A (taken off by another program): it deletes only what it
// stored, and stores nothing twice. Mail left on the server and listed in another order at every
// download is stored once.
TEST(Pop3RepeatedId, NoMessageIsDeletedUnstoredOrStoredTwiceWhateverOrderTheServerListsThemIn) {
    const std::string A = Message("Lunch", "See you at noon", 142);
    const std::string B = Message("Lunch", "See you at one", 165);
    const std::string C = Message("Lunch", "other text", 142);
    const std::string D = Message("Report", "Figures attached", 300);
    const std::string C2 = Message("Lunch moved", "See you at noon", 142);   // the header alone differs
    ASSERT_EQ(A.size(), 142u);
    ASSERT_EQ(B.size(), 165u);
    ASSERT_EQ(C.size(), 142u);
    ASSERT_EQ(C2.size(), 142u);
    struct Case {
        std::string name;
        bool deletes;
        std::vector<std::vector<Listed>> sessions;
        std::multiset<std::string> stored;
    };
    std::vector<Case> cases;
    for (const std::string& c : {C, C2}) {
        const std::string which = c == C ? "C differs in its text" : "C differs in its header";
        cases.push_back({which + "; A C D, C D, C D", true,
                         {{{"X", A}, {"X", c}, {"Y", D}}, {{"X", c}, {"Y", D}}, {{"X", c}, {"Y", D}}}, {A, c, D}});
        cases.push_back({which + "; A C D, C A D, C A D", true,
                         {{{"X", A}, {"X", c}, {"Y", D}}, {{"X", c}, {"X", A}, {"Y", D}}, {{"X", c}, {"X", A}, {"Y", D}}},
                         {A, c, D}});
    }
    cases.push_back({"left on the server; A B, B A, A B", false,
                     {{{"X", A}, {"X", B}}, {{"X", B}, {"X", A}}, {{"X", A}, {"X", B}}}, {A, B}});
    // Alike in header and first line: each is fetched, stored and deleted in the session that meets
    // them, never taken for the other.
    const std::string A2 = Message("Lunch", "See you at noon", 170);
    cases.push_back({"A and A2 alike but in their later text; A A2, A2, A2", true,
                     {{{"X", A}, {"X", A2}}, {{"X", A2}}, {{"X", A2}}}, {A, A2}});
    // A mailbox kept as one file marks what was read in the header, and the server lists it so.
    auto read = [](std::string text) { return text.insert(text.find("Message-ID:"), "Status: RO\r\nX-UID: 7\r\n"); };
    cases.push_back({"left on the server, then marked read; A B, B A, A B", false,
                     {{{"X", A}, {"X", B}}, {{"X", read(B)}, {"X", read(A)}}, {{"X", read(A)}, {"X", read(B)}}}, {A, B}});
    cases.push_back({"left on the server; A, B A C, C B", false,
                     {{{"X", A}}, {{"X", B}, {"X", A}, {"X", C}}, {{"X", C}, {"X", B}}}, {A, A, B, C}});
    for (bool pipelining : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (pipelining ? ", commands sent ahead" : ""));
            Mailbox server;
            server.pipelining = pipelining;
            Harness h(kAddress, server.Port());
            keys::Set(h.main, keys::DELETEONRETRIEVE, c.deletes ? 1L : 0L);
            server.stored = [&h](const std::string& text) { return Stored(h).count(text) != 0; };
            for (size_t i = 0; i < c.sessions.size(); ++i) {
                // Every session but the last loses its connection at QUIT where downloads are deleted.
                ASSERT_TRUE(Download(h, server, c.sessions[i], c.deletes && i + 1 < c.sessions.size())) << h.Log();
            }
            EXPECT_EQ(server.deletedUnstored, std::vector<std::string>{}) << h.Log();
            // Stored once each; where A was alone under its id when it was stored, it is stored once
            // more when the id comes to name several messages, and never again.
            EXPECT_EQ(Stored(h), c.stored) << h.Log();
            if (c.deletes) EXPECT_TRUE(server.Box().empty()) << h.Log();
            // And a fourth download stores nothing more.
            if (!c.deletes) {
                ASSERT_TRUE(Download(h, server, c.sessions.back(), false));
                EXPECT_EQ(Stored(h), c.stored) << h.Log();
            }
        }
}

// A memory written by an earlier version knew the later messages of a repeated id by the id and their
// size, and the first by the id alone. A message whose size still names one message of the id is
// known again where mail is left on the server; nothing is deleted on such a guess, and an id the
// server lists once is known by itself as before.
TEST(Pop3RepeatedId, AMemoryOfAnEarlierVersionIsKnownAgainWithoutDeletingOnAGuess) {
    const std::string A = Message("Lunch", "See you at noon", 142);
    const std::string B = Message("Lunch", "See you at one", 165);
    const std::string C = Message("Lunch", "other text", 142);
    const std::string D = Message("Report", "Figures attached", 300);
    const std::vector<Listed> box{{"X", C}, {"X", B}, {"X", A}, {"Y", D}};
    for (bool deletes : {false, true}) {
        SCOPED_TRACE(deletes ? "downloads deleted" : "mail left on the server");
        Mailbox server;
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, deletes ? 1L : 0L);
        {
            Pop3Unconfirmed old;
            old.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
            for (const char* id : {"u:X", "u:X 165", "u:Y"}) old.Add(id);
            ASSERT_TRUE(old.Save());
        }
        // B and D were stored by the earlier version, and one of A and C.
        server.stored = [&](const std::string& text) { return text == B || text == D || Stored(h).count(text) != 0; };
        ASSERT_TRUE(Download(h, server, box, false)) << h.Log();
        EXPECT_EQ(server.deletedUnstored, std::vector<std::string>{}) << h.Log();
        EXPECT_EQ(Stored(h), (deletes ? std::multiset<std::string>{A, B, C} : std::multiset<std::string>{A, C})) << h.Log();
        Pop3Unconfirmed memory;
        memory.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
        EXPECT_FALSE(memory.Contains("u:X"));
        EXPECT_FALSE(memory.Contains("u:X 165"));
        if (deletes) {
            EXPECT_TRUE(server.Box().empty());
            EXPECT_TRUE(memory.Empty());
            continue;
        }
        EXPECT_TRUE(memory.Contains("u:Y"));
        ASSERT_TRUE(Download(h, server, {{"X", A}, {"Y", D}, {"X", B}, {"X", C}}, false));
        EXPECT_EQ(Stored(h), (std::multiset<std::string>{A, C})) << h.Log();
    }
}

// A message fetched by number after a scan that asked for no unique ids is known by its header as well
// as its id: a download that finds its id on another message first does not take that one for it.
TEST(Pop3RepeatedId, AMessageFetchedByNumberIsNotTakenForAnotherOfItsId) {
    const std::string A = Message("Lunch", "See you at noon", 142);
    const std::string B = Message("Lunch", "See you at one", 165);
    for (bool deletes : {false, true}) {
        SCOPED_TRACE(deletes ? "downloads deleted" : "mail left on the server");
        Mailbox server;
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, deletes ? 1L : 0L);
        QObject::connect(h.client.get(), &frmGetMail::SpecificMessage, [&](std::shared_ptr<clsMessage> m) {
            ASSERT_TRUE(h.store(*m));
            EXPECT_TRUE(h.client->SpecificMessageStored(*m).ok());
        });
        server.stored = [&h](const std::string& text) { return Stored(h).count(text) != 0; };
        server.Hold({{"X", A}, {"X", B}}, false);
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        h.client->GetSpecificMessage(0, 2);
        ASSERT_TRUE(h.RunSession());
        ASSERT_EQ(Stored(h), std::multiset<std::string>{B});
        ASSERT_TRUE(Download(h, server, {{"X", A}, {"X", B}}, false)) << h.Log();
        EXPECT_EQ(server.deletedUnstored, std::vector<std::string>{}) << h.Log();
        EXPECT_EQ(Stored(h), (std::multiset<std::string>{A, B})) << h.Log();
        if (deletes) EXPECT_TRUE(server.Box().empty());
    }
}

// An id stored once as a message of its own, then listed for several, then once more for a message
// never stored: the memory of the first, kept by a connection lost at QUIT, does not stand for the
// last. Where the id has been seen repeated, a message listed alone under it is known by its header.
TEST(Pop3RepeatedId, AnIdOnceRepeatedIsNeverTakenAloneForAnotherMessage) {
    const std::string A = Message("Lunch", "See you at noon", 142);
    const std::string B = Message("Lunch", "See you at one", 165);
    const std::string C = Message("Dinner", "See you at eight", 180);
    for (bool deletes : {true, false}) {
        SCOPED_TRACE(deletes ? "downloads deleted" : "mail left on the server");
        Mailbox server;
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, deletes ? 1L : 0L);
        server.stored = [&h](const std::string& text) { return Stored(h).count(text) != 0; };
        ASSERT_TRUE(Download(h, server, {{"X", A}}, deletes)) << h.Log();
        ASSERT_TRUE(Download(h, server, {{"X", A}, {"X", B}}, deletes)) << h.Log();
        if (!deletes) {
            // What a kill before the end of the session leaves: the journal of the messages stored,
            // and the memory as the session found it.
            Pop3Unconfirmed memory;
            memory.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
            memory.Add("u:X");
            ASSERT_TRUE(memory.Save());
        }
        // A and B are gone (another program took them, or the server deleted them and lost its
        // reply); C comes under the same id.
        ASSERT_TRUE(Download(h, server, {{"X", C}}, false)) << h.Log();
        EXPECT_EQ(server.deletedUnstored, std::vector<std::string>{}) << h.Log();
        EXPECT_EQ(Stored(h).count(C), 1u) << h.Log();
    }
}

// The scan listed the messages of a repeated id in one order, the server lists them in another by
// the time one is fetched, and the one now at that number passes for the scan's (the same Message-ID
// and size): it is known by its own header, so a download never takes the other for it.
TEST(Pop3RepeatedId, AMessageFetchedByNumberIsKnownByItsOwnHeaderWhenTheServerReordersAfterTheScan) {
    const std::string A = Message("Lunch", "See you at noon", 142);
    const std::string C = Message("Lunch moved", "See you at noon", 142);
    ASSERT_EQ(C.size(), A.size());
    Mailbox server;
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    QObject::connect(h.client.get(), &frmGetMail::SpecificMessage, [&](std::shared_ptr<clsMessage> m) {
        ASSERT_TRUE(h.store(*m));
        EXPECT_TRUE(h.client->SpecificMessageStored(*m).ok());
    });
    server.stored = [&h](const std::string& text) { return Stored(h).count(text) != 0; };
    {
        // Something stored before, so that the scan asks for the unique ids.
        Pop3Unconfirmed memory;
        memory.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
        memory.Add("u:Y");
        ASSERT_TRUE(memory.Save());
    }
    server.Hold({{"X", A}, {"X", C}}, false);
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    server.Hold({{"X", C}, {"X", A}}, true);
    h.client->GetSpecificMessage(0, 2);
    ASSERT_TRUE(h.RunSession());
    // The message the list showed is no longer at that number: the other is not fetched in its place.
    EXPECT_EQ(Stored(h), std::multiset<std::string>{}) << h.Log();
    ASSERT_TRUE(Download(h, server, {{"X", C}, {"X", A}}, false)) << h.Log();
    EXPECT_EQ(server.deletedUnstored, std::vector<std::string>{}) << h.Log();
    EXPECT_EQ(Stored(h), (std::multiset<std::string>{A, C})) << h.Log();
    EXPECT_TRUE(server.Box().empty());
}
