// The POP3 client against a scripted server: replies cut at every byte or run together, silence,
// a connection dropped in the middle of a message, and an error reply at every step.
#include <QDir>
#include <algorithm>
#include <map>
#include <set>
#include <cerrno>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "mail/transport/Pop3Unconfirmed.h"
#include "mail/transport/tests/Pop3TestSupport.h"
#include "testing/FileFaults.h"
#include "testing/ScriptedDialogs.h"
#include "testing/ScriptedServer.h"
#include "shared/ui/mSHAREDPassword.h"

using namespace testing_support;
using pop3_test::Harness;

namespace {

constexpr const char* kAddress = "127.0.0.21";
using Script = std::vector<ScriptStep>;

Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A message as the server holds it; its body has lines that begin with a dot.
std::string Message(int i, const std::string& id = {}) {
    return "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i) +
           "@example.org>\r\nTo: me@example.net\r\nSubject: Test " + std::to_string(i) + "\r\nMessage-ID: <" +
           (id.empty() ? "m" + std::to_string(i) : id) +
           "@example.org>\r\n\r\nFirst line\r\n.starts with a dot\r\n..two dots\r\n.\r\x01\r\nlast line\r\n";
}

std::string Stuff(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find("\r\n", pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol + 2 - pos);
        if (!line.empty() && line[0] == '.') out += '.';
        out += line;
        pos = eol == std::string::npos ? text.size() : eol + 2;
    }
    return out;
}

std::string Headers(const std::string& msg) { return msg.substr(0, msg.find("\r\n\r\n") + 2); }

std::string TopReply(const std::string& msg) { return "+OK\r\n" + Headers(msg) + "\r\nFirst line\r\n."; }
std::string RetrReply(const std::string& msg) { return "+OK message follows\r\n" + Stuff(msg) + "."; }

// The greeting and a capability list that offers no encryption.
Script Greeting() {
    return {Say("+OK POP3 ready"), Expect("CAPA"), Say("+OK\r\nTOP\r\nUSER\r\nUIDL\r\n.")};
}

Script Login() {
    return Greeting() + Script{Expect("USER alice"), Say("+OK"), Expect("PASS secret"), Say("+OK Logged in.")};
}

// LIST and STAT for the messages.
Script Listing(const std::vector<std::string>& msgs) {
    std::string list = "+OK " + std::to_string(msgs.size()) + " messages:\r\n";
    size_t total = 0;
    for (size_t i = 0; i < msgs.size(); ++i) {
        list += std::to_string(i + 1) + " " + std::to_string(msgs[i].size()) + "\r\n";
        total += msgs[i].size();
    }
    list += ".";
    return {Expect("LIST"), Say(list), Expect("STAT"),
            Say("+OK " + std::to_string(msgs.size()) + " " + std::to_string(total))};
}

// The unique-id listing a download asks for after STAT; uid "u<n>" for message n.
Script Uidl(size_t count) {
    std::string reply = "+OK\r\n";
    for (size_t i = 1; i <= count; ++i) reply += std::to_string(i) + " u" + std::to_string(i) + "\r\n";
    return {Expect("UIDL"), Say(reply + ".")};
}

// LIST, STAT and UIDL, as a download session begins.
Script DownloadListing(const std::vector<std::string>& msgs) { return Listing(msgs) + Uidl(msgs.size()); }

Script Quit() { return {Expect("QUIT"), Say("+OK Logging out.")}; }

Script Scan(const std::vector<std::string>& msgs) {
    Script s = Login() + Listing(msgs);
    for (size_t i = 0; i < msgs.size(); ++i) {
        s.push_back(Expect("TOP " + std::to_string(i + 1) + " 1"));
        s.push_back(Say(TopReply(msgs[i])));
    }
    return s + Quit();
}

// `runs` downloads, one after the other, each through its own script of the server to the end.
::testing::AssertionResult DownloadsPlayEveryScript(Harness& h, const ScriptedServer& server, int runs) {
    for (int run = 0; run < runs; ++run) {
        h.client->GetMessages(0, false, false, false);
        if (!h.RunSession()) return ::testing::AssertionFailure() << "download " << run + 1 << " did not end";
    }
    if (!server.Mismatches().empty()) return ::testing::AssertionFailure() << server.Mismatches().front();
    if (!server.Finished()) return ::testing::AssertionFailure() << "a script was not played to its end";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const QString& f : QDir(QString::fromStdString(folder)).entryList(QDir::Files)) out.push_back(f.toStdString());
    return out;
}

}  // namespace

// ---------------------------------------------------------------- delivery of replies

enum class Delivery { Whole, EveryByte, RunTogether };

class ScanDelivery : public ::testing::TestWithParam<Delivery> {};

TEST_P(ScanDelivery, HeaderScanDrivesTheStatesHoweverRepliesArrive) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    ScriptedServer server(kAddress);
    if (GetParam() == Delivery::RunTogether) {
        // The greeting, the CAPA and the USER replies in one read, then LIST and STAT replies in one read.
        Script s = {Say("+OK POP3 ready\r\n-ERR no capabilities\r\n+OK"), Expect("CAPA"), Expect("USER alice"),
                    Expect("PASS secret"), Say("+OK Logged in."), Expect("LIST")};
        Script listing = Listing(msgs);
        s.push_back(Say(listing[1].text + "\r\n" + listing[3].text));
        s.push_back(Expect("STAT"));
        s.push_back(Expect("TOP 1 1"));
        s.push_back(Say(TopReply(msgs[0])));
        s.push_back(Expect("TOP 2 1"));
        s.push_back(Say(TopReply(msgs[1])));
        server.AddScript(s + Quit());
    } else {
        server.SplitEveryByte(GetParam() == Delivery::EveryByte);
        server.AddScript(Scan(msgs));
    }
    Harness h(kAddress, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());

    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_EQ(server.Received(),
              (std::vector<std::string>{"CAPA", "USER alice", "PASS secret", "LIST", "STAT", "TOP 1 1", "TOP 2 1", "QUIT"}));
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:2",
                                                    "HeaderReceived:1", "HeaderReceived:2", "Finished:Test:2"}));
    ASSERT_EQ(h.headers.size(), 2u);
    EXPECT_EQ(h.headers[0]->Subject(), "Test 1");
    EXPECT_EQ(h.headers[1]->Subject(), "Test 2");
    EXPECT_TRUE(h.headers[0]->HeaderOnly);
    EXPECT_FLOAT_EQ(h.headers[1]->Size(), float(std::round(msgs[1].size() / 1024.0 * 100) / 100));
    EXPECT_EQ(h.client->Caption(), "Checking mail");
}

INSTANTIATE_TEST_SUITE_P(Pop3, ScanDelivery,
                         ::testing::Values(Delivery::Whole, Delivery::EveryByte, Delivery::RunTogether));

TEST(Pop3Scan, ProgressTextsOfAScan) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    ScriptedServer server(kAddress);
    server.AddScript(Scan(msgs));
    Harness h(kAddress, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    const std::string kb = QString::number(std::round((msgs[0].size() + msgs[1].size()) / 1024.0 * 100) / 100, 'f', 2)
                               .remove(QRegularExpression("\\.?0+$"))
                               .toStdString();
    std::vector<std::string> progress;
    for (auto& e : h.events)
        if (e.rfind("Progress:", 0) == 0) progress.push_back(e.substr(9));
    EXPECT_EQ(progress, (std::vector<std::string>{"Checking mail on Test", "Connecting to Test ...",
                                                  "Not encrypted: " + std::string(kAddress) +
                                                      " offers no encryption, the password goes in clear",
                                                  "Authorising on Test ...", "Listing messages", "Getting Message Count",
                                                  "2 message(s) on Test   (" + kb + " kb)", "Passed message 1 of 2",
                                                  "Passed message 2 of 2", "Test scan complete"}));
}

TEST(Pop3Scan, WithoutStopAtLastTheErrorPastTheEndEndsTheScanQuietly) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + Listing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Say("-ERR no such message")} +
                     Quit());
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::STOPATLAST(0), false);
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty());
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:1",
                                                    "HeaderReceived:1", "Finished:Test:1"}));
}

TEST(Pop3Scan, EachHeaderTakesItsSizeFromItsListLine) {
    // Headers long enough that their own length would give a size of 3 kb.
    std::vector<std::string> msgs;
    for (int i = 1; i <= 4; ++i) {
        std::string m = Message(i);
        msgs.push_back(m.insert(0, "X-Pad: " + std::string(3000, 'p') + "\r\n"));
    }
    ScriptedServer server(kAddress);
    // LIST names message 1 only (1000 bytes), message 2 without a size; STAT counts five.
    Script s = Login() + Script{Expect("LIST"), Say("+OK\r\n1 1000\r\n2\r\n."), Expect("STAT"), Say("+OK 5 99999")};
    for (int i = 1; i <= 5; ++i) {
        s.push_back(Expect("TOP " + std::to_string(i) + " 1"));
        s.push_back(Say(TopReply(msgs[size_t(std::min(i, 4) - 1)])));
    }
    server.AddScript(s + Quit());
    Harness h(kAddress, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    ASSERT_EQ(h.headers.size(), 5u);
    // 1000 bytes in kb to two decimals; a line without a blank; the reply's closing "." and the empty
    // text after it; past those, the header's own size.
    const std::vector<float> want{0.98f, 1.0f, 1.0f, 1.0f, 3.0f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(h.headers[i]->Size(), want[i]) << "message " << i + 1;
}

// The scanner lists each header as the sender wrote it: a folded subject whole whatever its
// continuation holds, double quotes kept, from a server that hands a stored message on with its
// own line ends (LF alone, or CR LF header lines and an LF blank line).
TEST(Pop3Scan, HeadersAreListedWholeWhateverTheirFoldsQuotesAndLineEnds) {
    const struct {
        std::string header, subject, from;
    } shapes[] = {
        {"From: Ann <ann@example.org>\r\nSubject: Meeting moved to\r\n 10:30 tomorrow\r\n\r\n",
         "Meeting moved to 10:30 tomorrow", "Ann <ann@example.org>"},
        {"From: \"Lee, Ann\" <ann@example.org>\r\nSubject: Re: \"Project X\" update\r\n\r\n",
         "Re: \"Project X\" update", "Lee, Ann <ann@example.org>"},
        {"From: Bob <bob@example.org>\nSubject: Re:\n =?utf-8?Q?Caf=C3=A9:_menu?=\n\n", "Re: Caf\xC3\xA9: menu",
         "Bob <bob@example.org>"},
        {"From: Cy <cy@example.org>\r\nSubject: See the docs at\r\n http://example.com/page\r\n\n",
         "See the docs at http://example.com/page", "Cy <cy@example.org>"},
    };
    std::vector<std::string> msgs;
    for (const auto& s : shapes) msgs.push_back(s.header + "First line\r\n");
    constexpr const char* address = "127.0.212.1";
    ScriptedServer server(address);
    Script script = Login() + Listing(msgs);
    for (size_t i = 0; i < msgs.size(); ++i) {
        script.push_back(Expect("TOP " + std::to_string(i + 1) + " 1"));
        script.push_back(Say("+OK\r\n" + msgs[i] + "."));
    }
    server.AddScript(script + Quit());
    Harness h(address, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    ASSERT_EQ(h.headers.size(), std::size(shapes));
    for (size_t i = 0; i < std::size(shapes); ++i) {
        EXPECT_EQ(h.headers[i]->Subject(), shapes[i].subject) << "message " << i + 1;
        EXPECT_EQ(h.headers[i]->From(), shapes[i].from) << "message " << i + 1;
    }
}

// ---------------------------------------------------------------- every error reply is an error

TEST(Pop3Errors, AnErrorReplyAtAnyStepEndsTheSessionWithPopErrorAndFinished) {
    const std::string m1 = Message(1);
    const std::vector<std::string> one{m1};
    struct Case {
        const char* name;
        int mode;        // 1 scan, 2 download, 4 delete all
        bool condemn;    // the server set condemns every header
        bool deleteOnRetrieve;
        Script before;   // the script up to the command that draws the error
        long processed;  // the count Finished carries
    } cases[] = {
        {"greeting", 1, false, false, {}, 0},
        {"USER", 1, false, false, Greeting() + Script{Expect("USER alice")}, 0},
        {"PASS", 1, false, false, Greeting() + Script{Expect("USER alice"), Say("+OK"), Expect("PASS secret")}, 0},
        {"LIST", 1, false, false, Login() + Script{Expect("LIST")}, 0},
        {"STAT", 1, false, false, Login() + Script{Expect("LIST"), Say("+OK\r\n1 10\r\n."), Expect("STAT")}, 0},
        {"TOP", 1, false, false, Login() + Listing(one) + Script{Expect("TOP 1 1")}, 0},
        {"RETR", 2, false, false, Login() + DownloadListing(one) + Script{Expect("TOP 1 1"), Say(TopReply(m1)), Expect("RETR 1")}, 1},
        {"DELE of delete all", 4, false, false, Login() + Listing(one) + Script{Expect("DELE 1")}, 0},
        {"QUIT", 1, false, false, Login() + Listing({}) + Script{Expect("QUIT")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(kAddress);
        server.AddScript(c.before + Script{Say("-ERR boom"), Expect("QUIT")});
        Harness h(kAddress, server.Port());
        if (c.deleteOnRetrieve) keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        if (c.condemn)
            h.client->setJudges([](clsMessage& m, bool) { m.setDeleted(true); }, {});
        if (c.mode == 1) h.client->GetHeaders(0, c.condemn, false, false);
        else if (c.mode == 2) h.client->GetMessages(0, false, false, false);
        else h.client->DeleteAllMail(0);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(server.Received().back(), "QUIT");
        auto ev = h.Events();
        ASSERT_GE(ev.size(), 2u);
        // The owner gets the reply as the server sent it, line end and all.
        EXPECT_EQ(ev[ev.size() - 2], "POPError:Test:-ERR boom\r\n");
        EXPECT_TRUE(h.Logged("POP Error: -ERR boom")) << h.Log();
        EXPECT_EQ(ev.back(), "Finished:Test:" + std::to_string(c.processed));
        EXPECT_FALSE(h.Saw("DeletedSpam:1"));
        EXPECT_TRUE(FilesIn(modSubs::MessageStorePath).empty()) << "a temporary file was left";
    }
}

// A server that says why and hangs up is told by its own words: the hang-up that follows adds
// nothing that would take their place in the account's row.
TEST(Pop3Errors, AServerThatRefusesAndHangsUpIsToldByItsReason) {
    struct Case {
        const char* name;
        Script script;
    };
    const std::vector<Case> cases = {
        {"greeting", {Say("-ERR [SYS/TEMP] Too many connections from your address"), Drop()}},
        {"login", Greeting() + Script{Expect("USER alice"), Say("+OK"), Expect("PASS secret"),
                                      Say("-ERR [SYS/TEMP] Too many connections from your address"), Drop()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(kAddress);
        server.AddScript(c.script);
        Harness h(kAddress, server.Port());
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_EQ(h.Events(), (std::vector<std::string>{
                                  "DoingServer:Test",
                                  "POPError:Test:-ERR [SYS/TEMP] Too many connections from your address\r\n",
                                  "Finished:Test:0"}));
    }
}

// ---------------------------------------------------------------- download and deletion

TEST(Pop3Download, MessagesAreHandedOnExactlyAndOnlyStoredOnesAreDeleted) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "every byte" : "whole");
        ScriptedServer server(kAddress);
        server.SplitEveryByte(split);
        server.AddScript(Login() + DownloadListing(msgs) +
                         Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])),
                                Expect("DELE 1"), Say("+OK Marked to be deleted."), Expect("TOP 2 1"),
                                Say(TopReply(msgs[1])), Expect("RETR 2"), Say(RetrReply(msgs[1]))} +
                         Quit());
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        // The second message cannot be stored: it must stay on the server.
        auto save = h.store;
        h.store = [&](clsMessage& m) { return m.MessageNumThisAcc == 1 && save(m); };
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());

        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"CAPA", "USER alice", "PASS secret", "LIST", "STAT", "UIDL",
                                                               "TOP 1 1", "RETR 1", "DELE 1", "TOP 2 1", "RETR 2", "QUIT"}));
        EXPECT_EQ(h.Events(), (std::vector<std::string>{
                                  "DoingServer:Test", "NumberMessagesFound:Test:2", "MessageReceived:1", "MessageReceived:2",
                                  "POPError:Test:Message 2 on Test could not be stored; it stays on the server",
                                  "Finished:Test:4"}));
        EXPECT_FALSE(h.Saw("Progress:Downloaded Message 2 of 2 to Inbox"));
        ASSERT_EQ(h.storedFiles.size(), 1u);
        EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[0]);
        ASSERT_EQ(h.messages.size(), 2u);
        EXPECT_EQ(h.messages[1]->Subject(), "Test 2");
        EXPECT_FALSE(h.messages[1]->Read());
        EXPECT_TRUE(FilesIn(modSubs::MessageStorePath).empty());
    }
}

TEST(Pop3Download, WithoutDeleteOnRetrieveNothingIsDeleted) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0]))} +
                     Quit());
    Harness h(kAddress, server.Port());
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    ASSERT_EQ(h.storedFiles.size(), 1u);
    EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[0]);
    const std::string log = h.Log();
    size_t at = 0;
    for (const char* line : {"Sending RETR 1\r\n", "Checking message against server filters\r\n",
                             "Checking message against local filters\r\n",
                             "Raising event to pass downloaded message to calling routine\r\n"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << log;
    }
}

// A server that goes away is told as the lost connection to it, not as a network that is down: the
// run goes on with the next account.
TEST(Pop3Download, ConnectionDroppedInTheMiddleOfAMessageLosesAndDeletesNothing) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"),
                            Say("+OK message follows\r\n" + Headers(msgs[0]) + "\r\nFirst line"), Drop()});
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:1",
                                                    "POPError:Test:The connection to 127.0.0.21 was lost",
                                                    "Finished:Test:0"}));
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(FilesIn(modSubs::InboxPath).empty());
    EXPECT_TRUE(FilesIn(modSubs::MessageStorePath).empty()) << "a temporary file was left";
    for (const auto& line : server.Received()) EXPECT_NE(line.rfind("DELE", 0), 0u) << line;
}

// A message is taken from the received bytes: no file but the stored message is written, so a
// store root that takes no other file does not stop a download.
TEST(Pop3Download, AMessageNeedsNoFileButItsOwnOnTheWay) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0]))} +
                     Quit());
    Harness h(kAddress, server.Port());
    QDir().mkpath(QString::fromStdString(modSubs::InboxPath));
    // Any file opened in the store outside the inbox fails.
    std::vector<std::string> opened;
    platform::SetFileFaultHook([&](platform::FileOp op, const std::string& path) {
        if (op != platform::FileOp::Open || path.find("/Messages/") == std::string::npos ||
            path.find("/Inbox/") != std::string::npos)
            return 0;
        opened.push_back(path);
        return EACCES;
    });
    struct Unhook {
        ~Unhook() { platform::SetFileFaultHook({}); }
    } unhook;
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_TRUE(opened.empty()) << opened.front();
    ASSERT_EQ(h.storedFiles.size(), 1u);
    EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[0]);
}

TEST(Pop3Download, ARefusedDeleteLeavesThatMessageAndTheSessionGoesOn) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    struct Case {
        const char* name;
        bool condemn;   // the header is condemned and deleted unread; else downloaded, then deleted
    };
    for (const Case& c : {Case{"stored message", false}, Case{"condemned header", true}}) {
        SCOPED_TRACE(c.name);
        Script s = Login() + DownloadListing(msgs);
        for (int i = 1; i <= 2; ++i) {
            const std::string n = std::to_string(i);
            s.push_back(Expect("TOP " + n + " 1"));
            s.push_back(Say(TopReply(msgs[size_t(i - 1)])));
            if (!c.condemn) {
                s.push_back(Expect("RETR " + n));
                s.push_back(Say(RetrReply(msgs[size_t(i - 1)])));
            }
            s.push_back(Expect("DELE " + n));
            s.push_back(Say(i == 1 ? "-ERR [SYS/TEMP] Mailbox is locked" : "+OK Marked to be deleted."));
        }
        ScriptedServer server(kAddress);
        server.AddScript(s + Quit());
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        if (c.condemn) h.client->setJudges([](clsMessage& m, bool) { m.setDeleted(true); }, {});
        h.client->GetMessages(0, c.condemn, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(server.Received().back(), "QUIT");
        EXPECT_TRUE(h.Saw("POPError:Test:-ERR [SYS/TEMP] Mailbox is locked\r\n"));
        EXPECT_TRUE(h.Logged("Message 1 was not deleted; it stays on Test")) << h.Log();
        EXPECT_EQ(h.storedFiles.size(), c.condemn ? 0u : 2u);
        // Only the deletion that happened is counted as one.
        EXPECT_EQ(std::count(h.events.begin(), h.events.end(), "DeletedSpam:1"), c.condemn ? 1 : 0);
        EXPECT_EQ(h.events.back(), c.condemn ? "Finished:Test:2" : "Finished:Test:4");
    }
}

TEST(Pop3Download, AMessageOverTheSizeBoundStaysOnTheServerAndTheSessionGoesOn) {
    // One line of 300 kB in the first message, announced as small; MaxMailSize 100 kB.
    const std::string big = "From: a@example.org\r\nSubject: Big\r\n\r\n" + std::string(300000, 'x') + "\r\n";
    const std::vector<std::string> msgs{big, Message(2)};
    Script s = Login() + Script{Expect("LIST"), Say("+OK\r\n1 900\r\n2 " + std::to_string(msgs[1].size()) + "\r\n."),
                                Expect("STAT"), Say("+OK 2 1000")} + Uidl(2);
    s = s + Script{Expect("TOP 1 1"), Say(TopReply(big)), Expect("RETR 1"), Say(RetrReply(big)),
                   Expect("TOP 2 1"), Say(TopReply(msgs[1])), Expect("RETR 2"), Say(RetrReply(msgs[1])),
                   Expect("DELE 2"), Say("+OK")} +
        Quit();
    ScriptedServer server(kAddress);
    server.AddScript(s);
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    h.main.sSet("MaxMailSize", Variant(100));
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    const std::string report = "Message 1 on Test is larger than 102400 bytes; it stays on the server";
    EXPECT_TRUE(h.Saw("POPError:Test:" + report));
    EXPECT_TRUE(h.Logged(report)) << h.Log();
    ASSERT_EQ(h.storedFiles.size(), 1u);
    EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[1]);
    EXPECT_TRUE(FilesIn(modSubs::MessageStorePath).empty()) << "a temporary file was left";
}

// ---------------------------------------------------------------- a session cut short after storing

// The server goes away after the second RETR: message 1 was deleted and message 2 stored, but no
// QUIT made either deletion happen. The next session must neither store them again nor lose any.
TEST(Pop3Resume, MessagesStoredBeforeADroppedConnectionAreNotStoredAgain) {
    const std::vector<std::string> msgs{Message(1), Message(2), Message(3)};
    struct Case {
        const char* name;
        bool uidl;             // the server offers unique ids; else Message-ID and size tell
        bool deleteNextTime;   // the next run deletes what it downloads
    };
    for (const Case& c : {Case{"by unique id", true, true}, Case{"by Message-ID and size", false, true},
                          Case{"next run keeps mail on the server", true, false}}) {
        SCOPED_TRACE(c.name);
        const Script ids = c.uidl ? Uidl(msgs.size()) : Script{Expect("UIDL"), Say("-ERR unknown command")};
        Script first = Login() + Listing(msgs) + ids +
                       Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])),
                              Expect("DELE 1"), Say("+OK"), Expect("TOP 2 1"), Say(TopReply(msgs[1])),
                              Expect("RETR 2"), Say(RetrReply(msgs[1])), Drop()};
        // All three are still there: the dropped session deleted nothing.
        Script second = Login() + Listing(msgs) + ids;
        for (int i = 1; i <= 2; ++i) {
            const std::string n = std::to_string(i);
            second = second + Script{Expect("TOP " + n + " 1"), Say(TopReply(msgs[size_t(i - 1)]))};
            if (c.deleteNextTime) second = second + Script{Expect("DELE " + n), Say("+OK")};
        }
        second = second + Script{Expect("TOP 3 1"), Say(TopReply(msgs[2])), Expect("RETR 3"), Say(RetrReply(msgs[2]))};
        if (c.deleteNextTime) second = second + Script{Expect("DELE 3"), Say("+OK")};
        second = second + Quit();
        ScriptedServer server(kAddress);
        server.AddScript(first);
        server.AddScript(second);
        // A mailbox emptied meanwhile (by another program): nothing is left to remember.
        server.AddScript(Login() + Listing({}) + Quit());

        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(h.Saw("POPError:Test:The connection to 127.0.0.21 was lost"));
        ASSERT_EQ(h.storedFiles.size(), 2u);
        const std::string memory = Pop3Unconfirmed::FileFor(0);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(memory)));

        if (!c.deleteNextTime) keys::Set(h.main, keys::DELETEONRETRIEVE, 0L);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(server.Received().back(), "QUIT");
        // Every message stored exactly once.
        ASSERT_EQ(h.storedFiles.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[i])), msgs[i]);
        EXPECT_EQ(FilesIn(modSubs::InboxPath).size(), 3u);
        EXPECT_TRUE(h.Saw(std::string("Progress:") + (c.deleteNextTime ? "Deleting" : "Skipping") +
                          " message 2 of 3 (already stored)"));
        // Confirmed deletions are forgotten; messages still on the server stay remembered.
        EXPECT_EQ(QFile::exists(QString::fromStdString(memory)), !c.deleteNextTime);

        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(memory)));
        EXPECT_TRUE(server.Finished());
    }
}

// The server sends a whole message and at once goes away (a restart, a network drop). The owner lets
// events run after storing it, as the mailer window's list does, or while it shows the progress text
// that follows, as the progress bar does: the lost connection is handled there, before the client
// has gone on. The message was stored all the same, so it is remembered, the next download stores
// it no second time, and it was never deleted before it was stored.
TEST(Pop3Resume, AMessageStoredAsTheConnectionDropsIsNotStoredAgain) {
    std::string large = Headers(Message(1, "large")) + "\r\n";
    while (large.size() < (2u << 20)) large += std::string(998, 'x') + "\r\n";
    struct Case {
        std::string name, message;
        bool deletes;
        bool pumpsInProgress;   // the owner lets events run while it shows progress, else after storing
    };
    std::vector<Case> cases;
    for (const auto& [size, text] : {std::pair<std::string, std::string>{"2 MB", large}, {"small", Message(1)}})
        for (bool deletes : {true, false})
            for (bool inProgress : {false, true})
                cases.push_back({size + (deletes ? ", delete on retrieve" : ", mail left on the server") +
                                     (inProgress ? ", events run in the progress text" : ", events run after storing"),
                                 text, deletes, inProgress});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> msgs{c.message};
        ScriptedServer server(kAddress);
        server.AddScript(Login() + DownloadListing(msgs) +
                         Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])),
                                Drop()});
        Script again = Login() + DownloadListing(msgs) + Script{Expect("TOP 1 1"), Say(TopReply(msgs[0]))};
        if (c.deletes) again = again + Script{Expect("DELE 1"), Say("+OK")};
        server.AddScript(again + Quit());

        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, c.deletes ? 1L : 0L);
        auto letEventsRun = [&h] {
            QElapsedTimer guard;
            guard.start();
            while (h.client->SessionRunning() && guard.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        };
        auto store = h.store;
        h.store = [&](clsMessage& m) {
            const bool ok = store(m);
            if (!c.pumpsInProgress) letEventsRun();
            return ok;
        };
        QObject::connect(h.client.get(), &frmGetMail::Progress, [&](const std::string& text) {
            if (c.pumpsInProgress && text.rfind("Downloaded Message", 0) == 0) letEventsRun();
        });
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(h.Saw("POPError:Test:The connection to 127.0.0.21 was lost"));
        ASSERT_EQ(h.storedFiles.size(), 1u);
        // Nothing was deleted: the connection went before the message was known to be stored.
        for (const auto& line : server.Received()) EXPECT_NE(line.rfind("DELE", 0), 0u) << line;

        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_TRUE(server.Finished());
        EXPECT_EQ(server.Received().back(), "QUIT");
        ASSERT_EQ(h.storedFiles.size(), 1u);
        EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[0]);
        EXPECT_EQ(FilesIn(modSubs::InboxPath).size(), 1u);
    }
}

// Without unique ids a message is known by its Message-ID and size; two messages on the server that
// share both are still two messages, and the second must be stored before it is deleted.
TEST(Pop3Resume, TwoMessagesWithOneMessageIdAndSizeAreEachStoredBeforeTheirDelete) {
    const std::string head = Headers(Message(1, "twin"));
    const std::vector<std::string> msgs{head + "\r\nfirst text\r\n", head + "\r\nother text\r\n"};
    ASSERT_EQ(msgs[0].size(), msgs[1].size());
    ScriptedServer server(kAddress);
    server.AddScript(Login() + Listing(msgs) +
                     Script{Expect("UIDL"), Say("-ERR unknown command"), Expect("TOP 1 1"), Say(TopReply(msgs[0])),
                            Expect("RETR 1"), Say(RetrReply(msgs[0])), Expect("DELE 1"), Say("+OK"),
                            Expect("TOP 2 1"), Say(TopReply(msgs[1])), Expect("RETR 2"), Say(RetrReply(msgs[1])),
                            Expect("DELE 2"), Say("+OK")} +
                     Quit());
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    ASSERT_EQ(h.storedFiles.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[i])), msgs[i]);
}

// Mail left on the server: a message downloaded once is not stored again while the server lists it
// under its unique id, and an id the server no longer lists is forgotten. A server without unique
// ids gets every message downloaded again, as it always did.
TEST(Pop3Resume, MailLeftOnTheServerIsStoredOnceWhereTheServerNamesItsMessages) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    for (bool uidl : {true, false}) {
        SCOPED_TRACE(uidl ? "unique ids" : "no unique ids");
        auto ids = [uidl](const std::string& listing) {
            return uidl ? Script{Expect("UIDL"), Say("+OK\r\n" + listing + ".")}
                        : Script{Expect("UIDL"), Say("-ERR unknown command")};
        };
        auto session = [&](const std::vector<std::string>& box, const std::string& listing, bool fetch) {
            Script s = Login() + Listing(box) + ids(listing);
            for (size_t i = 0; i < box.size(); ++i) {
                const std::string n = std::to_string(i + 1);
                s = s + Script{Expect("TOP " + n + " 1"), Say(TopReply(box[i]))};
                if (fetch) s = s + Script{Expect("RETR " + n), Say(RetrReply(box[i]))};
            }
            return s + Quit();
        };
        ScriptedServer server(kAddress);
        server.AddScript(session(msgs, "1 u1\r\n2 u2\r\n", true));
        server.AddScript(session(msgs, "1 u1\r\n2 u2\r\n", !uidl));
        // Message 1 was taken off the server meanwhile.
        server.AddScript(session({msgs[1]}, "1 u2\r\n", !uidl));
        Harness h(kAddress, server.Port());
        ASSERT_TRUE(DownloadsPlayEveryScript(h, server, 3)) << h.Log();
        EXPECT_EQ(h.storedFiles.size(), uidl ? 2u : 5u);
        Pop3Unconfirmed memory;
        memory.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
        EXPECT_EQ(memory.Ids(), uidl ? std::set<std::string>{"u:u2"} : std::set<std::string>{});
    }
}

// A server that lists one unique id for two messages, mail left on the server, three downloads: two
// messages are told apart by their headers and first lines, whatever their sizes, and each stored
// once; two whose header and first line are alike cannot be told apart and are taken as one, which
// the log says, and the second is never fetched. Before, the second message of the pair was stored
// again at every download, or never where the two had one size.
TEST(Pop3Resume, AServerListingOneUniqueIdTwiceHasEachMessageStoredOnceOverDownloads) {
    struct Case {
        const char* name;
        std::vector<std::string> msgs;
        bool secondFetched;
    };
    const Case cases[] = {
        {"sizes differ", {Message(1), Message(12), Message(3)}, true},
        {"sizes alike", {Message(1), Message(2), Message(3)}, true},
        {"header and first line alike", {Message(1), Headers(Message(1)) + "\r\nFirst line\r\nother text\r\n", Message(3)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string listing = "+OK\r\n1 twice\r\n2 twice\r\n3 once\r\n.";
        auto session = [&](bool first) {
            Script s = Login() + Listing(c.msgs) + Script{Expect("UIDL"), Say(listing)};
            for (size_t i = 0; i < c.msgs.size(); ++i) {
                const std::string n = std::to_string(i + 1);
                s = s + Script{Expect("TOP " + n + " 1"), Say(TopReply(c.msgs[i]))};
                if (first && (i != 1 || c.secondFetched)) s = s + Script{Expect("RETR " + n), Say(RetrReply(c.msgs[i]))};
            }
            return s + Quit();
        };
        ScriptedServer server(kAddress);
        server.AddScript(session(true));
        server.AddScript(session(false));
        server.AddScript(session(false));
        Harness h(kAddress, server.Port());
        ASSERT_TRUE(DownloadsPlayEveryScript(h, server, 3)) << h.Log();
        std::multiset<std::string> stored;
        for (const std::string& file : h.storedFiles) stored.insert(pop3_test::WithoutOwnHeaders(TempFolder::read(file)));
        std::multiset<std::string> expected{c.msgs[0], c.msgs[2]};
        if (c.secondFetched) expected.insert(c.msgs[1]);
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(h.Logged("Message 2 on Test has the unique id and header of message 1; it is taken as that message "
                           "and stays on the server"),
                  !c.secondFetched);
    }
}

// Mail left on the server, and the memory of what was stored cannot be written (a full disk): the
// message just stored stays stored, nothing is deleted, and no further message is fetched, so that
// what the next check stores again is at most that one.
TEST(Pop3Resume, AStoredMessageThatCannotBeRememberedEndsADownloadThatLeavesMailOnTheServer) {
    const std::vector<std::string> msgs{Message(1), Message(2), Message(3)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])),
                            Expect("QUIT"), Say("+OK")});
    Harness h(kAddress, server.Port());
    FileFaults faults;
    auto store = h.store;
    h.store = [&](clsMessage& m) {
        faults.fail(platform::FileOp::Open, "Pop3Unconfirmed0.txt", ENOSPC);
        return store(m);
    };
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    faults.clear();
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    const std::string why = "Could not write " + Pop3Unconfirmed::JournalFor(Pop3Unconfirmed::FileFor(0)) +
                            ": Disk full. The download from Test stops here, so that no message is stored twice";
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:3",
                                                    "MessageReceived:1", "POPError:Test:" + why, "Finished:Test:2"}));
    ASSERT_EQ(h.storedFiles.size(), 1u);
    EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[0]);
}

TEST(Pop3Resume, TheMemoryBelongsToOneMailbox) {
    Pop3Unconfirmed memory;
    TempFolder dir{true};
    const std::string file = dir.file("memory.txt");
    memory.Load(file, "pop.example.org", "alice");
    memory.Add(Pop3Unconfirmed::ByUidl("abc"));
    memory.Add(Pop3Unconfirmed::ByMessageId("<x@y>\r\n", 120));
    ASSERT_TRUE(memory.Save());

    Pop3Unconfirmed again;
    again.Load(file, "pop.example.org", "alice");
    EXPECT_TRUE(again.Contains("u:abc"));
    EXPECT_TRUE(again.Contains("m:<x@y>  :120"));   // a line break cannot split an entry
    EXPECT_FALSE(again.Contains(""));
    // Another user or server on the same account number: nothing of it applies.
    again.Load(file, "pop.example.org", "bob");
    EXPECT_TRUE(again.Empty());
    // A file that cannot be written keeps the old one whole and says so.
    Pop3Unconfirmed third;
    third.Load(file, "pop.example.org", "alice");
    third.Add("u:def");
    FileFaults faults;
    faults.fail(platform::FileOp::Write, "memory", EIO);
    EXPECT_FALSE(third.Save());
    faults.clear();
    Pop3Unconfirmed fourth;
    fourth.Load(file, "pop.example.org", "alice");
    EXPECT_EQ(fourth.Ids().size(), 2u);
    EXPECT_FALSE(fourth.Contains("u:def"));
}

// The memory is the mailbox's, however the server field names the host: in other letters, with the
// default port written out, or with another port of the same host (995 when TLS is turned on). A
// file written when the memory was keyed on the field's literal text is still honoured.
TEST(Pop3Resume, TheSameMailboxNamedAnotherWayKeepsItsMemory) {
    TempFolder dir{true};
    const std::string file = dir.file("memory.txt");
    {
        Pop3Unconfirmed memory;
        memory.Load(file, "pop.example.org", "alice");
        memory.Add("u:abc");
        ASSERT_TRUE(memory.Save());
    }
    struct Case {
        const char* server;
        const char* user;
        bool same;
    } cases[] = {
        {"POP.Example.Org", "alice", true},     {"pop.example.org:110", "alice", true},
        {"pop.example.org:995", "alice", true}, {" pop.example.org : 995 ", "alice", true},
        {"pop.example.net", "alice", false},    {"pop.example.org:995", "bob", false},
        {"pop.example.org", "Alice", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.user);
        Pop3Unconfirmed again;
        again.Load(file, c.server, c.user);
        EXPECT_EQ(again.Contains("u:abc"), c.same);
    }
    // Written by an earlier version under the field's text as it then was.
    for (const char* written : {"pop.example.org:995", "POP.example.org", "pop.example.org:110"}) {
        SCOPED_TRACE(written);
        dir.write("memory.txt", std::string(written) + "\talice\nu:old\n");
        Pop3Unconfirmed old;
        old.Load(file, "pop.example.org:995", "alice");
        EXPECT_TRUE(old.Contains("u:old"));
    }
}

// Writing the default port out leaves the mailbox what it was: nothing stored before is stored again.
TEST(Pop3Resume, ThePortWrittenOutDownloadsNothingAgain) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])),
                            Expect("TOP 2 1"), Say(TopReply(msgs[1])), Expect("RETR 2"), Say(RetrReply(msgs[1]))} +
                     Quit());
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Say(TopReply(msgs[1]))} +
                     Quit());
    Harness h(kAddress, server.Port());
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    keys::Set(h.main, keys::SERVER(0), std::string(kAddress) + ":" + std::to_string(server.Port()));
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_TRUE(server.Finished());
    EXPECT_EQ(h.storedFiles.size(), 2u);
    EXPECT_TRUE(h.Logged("2 message(s) on Test were downloaded before and stay on the server")) << h.Log();
}

// A run killed before it saved its memory left a journal of what it stored. The next run takes a
// message from it only when its file is there in full (under any case of its name): a line that
// outlived its message lets the message be downloaded again rather than deleted unstored.
TEST(Pop3Resume, AJournalCountsOnlyMessagesWhoseFilesAreThereInFull) {
    TempFolder dir{true};
    const std::string file = dir.file("memory.txt");
    const std::string whole = dir.write("Inbox/whole.eml", "0123456789");
    const std::string cut = dir.write("Inbox/cut.eml", "01234");
    {
        Pop3Unconfirmed killed;
        killed.Load(file, "pop.example.org", "alice");
        killed.AddStored("u:whole", whole, 10);
        killed.AddStored("u:cut", cut, 10);
        killed.AddStored("u:gone", dir.file("Inbox/gone.eml"), 10);
    }
    ASSERT_FALSE(QFile::exists(QString::fromStdString(file)));
    ASSERT_TRUE(QFile::rename(QString::fromStdString(whole), QString::fromStdString(dir.file("Inbox/WHOLE.eml"))));
    Pop3Unconfirmed next;
    next.Load(file, "pop.example.org", "alice");
    EXPECT_EQ(next.Ids(), std::set<std::string>{"u:whole"});
    // Saved at once, and the journal is gone.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pop3Unconfirmed::JournalFor(file))));
}

// Once a message's file bore its name, its note holds whatever the user did with the file before a
// stop (read it, which renames it; moved, deleted or tagged it, which rewrites it); a note made just
// before the naming still counts only while the file is there in full, and a withdrawn one not at all.
TEST(Pop3Resume, AMessageNotedOnceItsFileBoreItsNameIsKnownWhateverBecameOfTheFile) {
    TempFolder dir{true};
    const std::string file = dir.file("memory.txt");
    std::map<std::string, std::string> files;
    for (const char* name : {"read", "moved", "tagged", "withdrawn", "unnamed", "whole"})
        files[name] = dir.write(std::string("Inbox/") + name + ".EML", "0123456789");
    // A folder's name may hold a tab: the note still names its message.
    files["tabbed"] = dir.write("Work\tStuff/tabbed.EML", "0123456789");
    {
        Pop3Unconfirmed killed;
        killed.Load(file, "pop.example.org", "alice");
        for (const auto& [name, path] : files) {
            ASSERT_TRUE(killed.AddStored("u:" + name, path, 10).ok());
            if (name != "unnamed" && name != "whole") {
                ASSERT_TRUE(killed.ConfirmStored("u:" + name, path, 10).ok());
            }
        }
        killed.Withdraw("u:withdrawn");
    }
    ASSERT_FALSE(QFile::exists(QString::fromStdString(file)));
    auto q = [](const std::string& path) { return QString::fromStdString(path); };
    ASSERT_TRUE(QFile::rename(q(files["read"]), q(dir.file("Inbox/read.eml"))));
    ASSERT_TRUE(QFile::remove(q(files["moved"])));
    dir.write("Inbox/tagged.EML", "X-Message-Tags: work\r\n0123456789");
    ASSERT_TRUE(QFile::remove(q(files["unnamed"])));
    ASSERT_TRUE(QFile::rename(q(files["tabbed"]), q(dir.file("Work\tStuff/tabbed.eml"))));
    Pop3Unconfirmed next;
    next.Load(file, "pop.example.org", "alice");
    EXPECT_EQ(next.Ids(), (std::set<std::string>{"u:read", "u:moved", "u:tagged", "u:tabbed", "u:whole"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pop3Unconfirmed::JournalFor(file))));
}

TEST(Pop3Watchdog, ASilentServerTimesOutAndTheNextSessionStartsClean) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    // Half a LIST reply, then silence.
    server.AddScript(Login() + Script{Expect("LIST"), Say("+OK 1 messages:\r\n1 12"), Stall()});
    server.AddScript(Scan(msgs));
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::MailTimeout, 2L);
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    std::vector<std::string> tail(h.events.end() - 4, h.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Progress:Mail retrieval cancelled", "Cancelled:Test", "Finished:Test:0",
                                              "TimedOut:Test:2"}));

    h.events.clear();
    keys::Set(h.main, keys::MailTimeout, 20L);
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:1",
                                                    "HeaderReceived:1", "Finished:Test:1"}));
    ASSERT_EQ(h.headers.size(), 1u);
    EXPECT_EQ(h.headers[0]->Subject(), "Test 1");
}

// While the owner keeps a message (here longer than the time limit, as a box waiting for the user
// would), the server is not silent but waiting: the session goes on and deletes what was stored.
TEST(Pop3Watchdog, AnOwnerTakingItsTimeOverAMessageIsNoSilenceOfTheServer) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])),
                            Expect("DELE 1"), Say("+OK")} +
                     Quit());
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::MailTimeout, 2L);
    keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
    auto save = h.store;
    h.store = [&](clsMessage& m) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return save(m);
    };
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:1",
                                                    "MessageReceived:1", "Finished:Test:2"}));
    EXPECT_EQ(h.storedFiles.size(), 1u);
    EXPECT_TRUE(server.Finished());
}

TEST(Pop3Watchdog, CountdownFromTheSixthSilentSecond) {
    ScriptedServer server(kAddress);
    server.AddScript({Stall()});
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::MailTimeout, 7L);
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    std::vector<std::string> countdown;
    for (auto& e : h.events)
        if (e.find("Trying to connect") != std::string::npos) countdown.push_back(e);
    EXPECT_EQ(countdown, (std::vector<std::string>{"Progress:Test - Trying to connect: 1",
                                                   "Progress:Test - Trying to connect: 0"}));
    EXPECT_EQ(h.events.back(), "TimedOut:Test:7");
}

TEST(Pop3Watchdog, TheTimeLimitIsHeldFullWidth) {
    for (long limit : {30L, 40000L, 70000L}) {
        SCOPED_TRACE(limit);
        ScriptedServer server(kAddress);
        server.AddScript(Login() + Listing({}) + Quit());
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::MailTimeout, limit);
        h.client->GetHeaders(0, false, false, false);
        // A limit that wrapped round in 16 bits would be negative or short.
        EXPECT_EQ(h.client->MailTimeout(), limit);
        ASSERT_TRUE(h.RunSession());
        EXPECT_FALSE(h.Saw("TimedOut:Test:" + std::to_string(limit)));
    }
}

// ---------------------------------------------------------------- judgement of headers

TEST(Pop3Judgement, CondemnedHeadersAreDeletedOrSkipped) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    auto condemnFirst = [](clsMessage& m, bool bayes) {
        EXPECT_TRUE(bayes);
        if (m.Subject() == "Test 1") {
            m.setDeleted(true);
            m.FilterReason = "Blocked sender";
        }
    };
    {
        SCOPED_TRACE("deleted on the server");
        ScriptedServer server(kAddress);
        server.AddScript(Login() + Listing(msgs) +
                         Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("DELE 1"), Say("+OK"),
                                Expect("TOP 2 1"), Say(TopReply(msgs[1]))} +
                         Quit());
        Harness h(kAddress, server.Port());
        h.client->setJudges(condemnFirst, {});
        h.client->GetHeaders(0, true, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:2",
                                                        "DeletedSpam:1", "HeaderReceived:2", "Finished:Test:2"}));
        EXPECT_TRUE(h.Saw("Progress:Deleting message 1 of 2"));
    }
    {
        SCOPED_TRACE("skipped in a download");
        ScriptedServer server(kAddress);
        server.AddScript(Login() + DownloadListing(msgs) +
                         Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Say(TopReply(msgs[1])),
                                Expect("RETR 2"), Say(RetrReply(msgs[1]))} +
                         Quit());
        Harness h(kAddress, server.Port());
        bool localAsked = false;
        h.client->setJudges(condemnFirst, [&](clsMessage& m, bool bayes) {
            localAsked = true;
            EXPECT_FALSE(bayes);
            EXPECT_EQ(m.Subject(), "Test 2");
        });
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:2",
                                                        "HeaderReceived:1", "MessageReceived:2", "Finished:Test:3"}));
        EXPECT_TRUE(h.Saw("Progress:Skipping message 1 of 2 (Blocked sender)"));
        EXPECT_TRUE(h.Saw("Progress:Downloaded Message 2 of 2 to Inbox"));
        EXPECT_TRUE(localAsked);
    }
}

// ---------------------------------------------------------------- commands ahead of replies

namespace {
// A server that takes commands ahead of its replies, and says so.
Script PipeliningLogin() {
    return {Say("+OK POP3 ready"), Expect("CAPA"), Say("+OK\r\nTOP\r\nUSER\r\nUIDL\r\nPIPELINING\r\n."),
            Expect("USER alice"), Say("+OK"), Expect("PASS secret"), Say("+OK Logged in.")};
}
}  // namespace

TEST(Pop3Pipelining, EachMessageIsAskedForBeforeTheOneBeforeItIsHandledAndHandedOnInOrder) {
    const std::vector<std::string> msgs{Message(1), Message(2), Message(3)};
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "every byte" : "whole");
        ScriptedServer server(kAddress);
        server.SplitEveryByte(split);
        // The server answers message 1 only once message 2 has been asked for: a client that waits
        // for each message before it asks for the next never gets it.
        server.AddScript(PipeliningLogin() + DownloadListing(msgs) +
                         Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"),
                                Say(TopReply(msgs[1])), Expect("TOP 3 1"), Expect("RETR 2"), Say(RetrReply(msgs[0])),
                                Say(TopReply(msgs[2])), Expect("RETR 3"), Say(RetrReply(msgs[1])),
                                Say(RetrReply(msgs[2]))} +
                         Quit());
        Harness h(kAddress, server.Port());
        std::vector<std::string> judged;
        h.client->setJudges([&](clsMessage& m, bool) { judged.push_back(m.Subject()); }, {});
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:3",
                                                        "MessageReceived:1", "MessageReceived:2", "MessageReceived:3",
                                                        "Finished:Test:6"}));
        // Every header and every message judged once by the server set.
        EXPECT_EQ(judged, (std::vector<std::string>{"Test 1", "Test 2", "Test 1", "Test 3", "Test 2", "Test 3"}));
        ASSERT_EQ(h.storedFiles.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[i])), msgs[i]);
        EXPECT_EQ(h.events[h.events.size() - 3], "Progress:Downloaded Message 3 of 3 to Inbox");
    }
}

TEST(Pop3Pipelining, AHeaderJudgedAheadIsActedOnOnlyAfterTheMessageBeforeIt) {
    const std::vector<std::string> msgs{Message(1), Message(2), Message(3)};
    auto condemnSecond = [](clsMessage& m, bool) {
        if (m.Subject() == "Test 2") {
            m.setDeleted(true);
            m.FilterReason = "Blocked sender";
        }
    };
    for (bool deleteSpam : {true, false}) {
        SCOPED_TRACE(deleteSpam ? "deleted on the server" : "skipped");
        ScriptedServer server(kAddress);
        // Message 2 is not asked for ahead: its verdict keeps it off this side.
        Script s = PipeliningLogin() + DownloadListing(msgs) +
                   Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"),
                          Say(TopReply(msgs[1])), Say(RetrReply(msgs[0]))};
        if (deleteSpam)
            s = s + Script{Expect("DELE 2"), Expect("TOP 3 1"), Say("+OK"), Say(TopReply(msgs[2]))};
        else
            s = s + Script{Expect("TOP 3 1"), Say(TopReply(msgs[2]))};
        server.AddScript(s + Script{Expect("RETR 3"), Say(RetrReply(msgs[2]))} + Quit());
        Harness h(kAddress, server.Port());
        h.client->setJudges(condemnSecond, {});
        h.client->GetMessages(0, deleteSpam, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        const std::string second = deleteSpam ? "DeletedSpam:1" : "HeaderReceived:2";
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:3",
                                                        "MessageReceived:1", second, "MessageReceived:3",
                                                        "Finished:Test:5"}));
        const auto first = std::find(h.events.begin(), h.events.end(), "Progress:Downloaded Message 1 of 3 to Inbox");
        const auto verdict =
            std::find(h.events.begin(), h.events.end(),
                      deleteSpam ? "Progress:Deleting message 2 of 3" : "Progress:Skipping message 2 of 3 (Blocked sender)");
        ASSERT_NE(verdict, h.events.end());
        EXPECT_LT(first, verdict);
        EXPECT_EQ(h.storedFiles.size(), 2u);
    }
}

TEST(Pop3Pipelining, DeletionsStillFollowTheStoringOfEachMessage) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    enum First { Stored, NotStored, DeleteRefused };
    for (First first : {Stored, NotStored, DeleteRefused}) {
        SCOPED_TRACE(first == Stored ? "both stored" : first == NotStored ? "the first cannot be stored" : "its DELE refused");
        ScriptedServer server(kAddress);
        Script s = PipeliningLogin() + DownloadListing(msgs) +
                   Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"),
                          Say(TopReply(msgs[1])), Say(RetrReply(msgs[0]))};
        // The DELE of message 1 goes out only once it is stored, with message 2 asked for behind it.
        if (first == NotStored)
            s = s + Script{Expect("RETR 2"), Say(RetrReply(msgs[1]))};
        else
            s = s + Script{Expect("DELE 1"), Expect("RETR 2"), Say(first == Stored ? "+OK" : "-ERR refused"),
                           Say(RetrReply(msgs[1]))};
        server.AddScript(s + Script{Expect("DELE 2"), Say("+OK")} + Quit());
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        auto save = h.store;
        h.store = [&](clsMessage& m) { return (first != NotStored || m.MessageNumThisAcc != 1) && save(m); };
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.storedFiles.size(), first == NotStored ? 1u : 2u);
        std::vector<std::string> expected{"DoingServer:Test", "NumberMessagesFound:Test:2", "MessageReceived:1"};
        if (first == NotStored)
            expected.push_back("POPError:Test:Message 1 on Test could not be stored; it stays on the server");
        if (first == DeleteRefused) expected.push_back("POPError:Test:-ERR refused\r\n");
        expected.insert(expected.end(), {"MessageReceived:2", "Finished:Test:4"});
        EXPECT_EQ(h.Events(), expected);
    }
}

TEST(Pop3Pipelining, AHeaderRefusedAheadEndsTheSessionOnlyAfterTheMessageBeforeItIsStored) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    ScriptedServer server(kAddress);
    server.AddScript(PipeliningLogin() + DownloadListing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"),
                            Say("-ERR Message gone"), Say(RetrReply(msgs[0])), Expect("QUIT")});
    Harness h(kAddress, server.Port());
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:2",
                                                    "MessageReceived:1", "POPError:Test:-ERR Message gone\r\n",
                                                    "Finished:Test:2"}));
    ASSERT_EQ(h.storedFiles.size(), 1u);
    EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[0])), msgs[0]);
}

TEST(Pop3Pipelining, AHeaderTooLargeAheadIsToldAfterTheMessageBeforeItAndTheDownloadGoesOn) {
    // Message 2's header block is far larger than the size the listing gave it, and than MaxMailSize.
    std::string big = Message(2);
    big.insert(big.find("\r\n\r\n") + 2, "X-Padding: " + std::string(3000, 'x') + "\r\n");
    const std::vector<std::string> msgs{Message(1), big, Message(3)};
    ScriptedServer server(kAddress);
    server.AddScript(PipeliningLogin() +
                     Script{Expect("LIST"), Say("+OK 3 messages:\r\n1 300\r\n2 300\r\n3 300\r\n."), Expect("STAT"),
                            Say("+OK 3 900")} +
                     Uidl(3) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"),
                            Say(TopReply(msgs[1])), Say(RetrReply(msgs[0])), Expect("TOP 3 1"), Say(TopReply(msgs[2])),
                            Expect("RETR 3"), Say(RetrReply(msgs[2]))} +
                     Quit());
    Harness h(kAddress, server.Port());
    h.main.sSet("MaxMailSize", Variant(1));
    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_EQ(h.Events(), (std::vector<std::string>{
                              "DoingServer:Test", "NumberMessagesFound:Test:3", "MessageReceived:1",
                              "POPError:Test:Message 2 on Test is larger than 1024 bytes; it stays on the server",
                              "MessageReceived:3", "Finished:Test:4"}));
    EXPECT_EQ(h.storedFiles.size(), 2u);
}

// A server that answers RETR with a properly ended text far shorter than the size it announced (in
// LIST and in the RETR reply itself) has cut the message off: it is not stored, not deleted and not
// remembered, the user is told, and the download goes on. With mail left on the server the next
// check fetches it again.
TEST(Pop3Download, AMessageSentCutShortStaysOnTheServerAndIsFetchedAgain) {
    std::string second = Message(2);
    for (int i = 0; i < 60; ++i) second += "Body line " + std::to_string(i) + " of a long second message\r\n";
    const std::vector<std::string> msgs{Message(1), second, Message(3)};
    // About a third of message 2, cut at a line end.
    const std::string cut = second.substr(0, second.find("\r\n", second.size() / 3) + 2);
    const std::string shortReply = "+OK " + std::to_string(second.size()) + " octets\r\n" + Stuff(cut) + ".";
    const std::string report = "Message 2 on Test arrived cut short (" + std::to_string(cut.size()) + " of " +
                               std::to_string(second.size()) + " bytes); it stays on the server";
    struct Case {
        const char* name;
        bool pipelining, deletes;
        Script exchange;   // from the first TOP to the last reply before QUIT
    };
    const std::vector<Case> cases = {
        {"one command at a time, mail left on the server", false, false,
         {Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])), Expect("TOP 2 1"),
          Say(TopReply(msgs[1])), Expect("RETR 2"), Say(shortReply), Expect("TOP 3 1"), Say(TopReply(msgs[2])),
          Expect("RETR 3"), Say(RetrReply(msgs[2]))}},
        {"one command at a time, delete on retrieve", false, true,
         {Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"), Say(RetrReply(msgs[0])), Expect("DELE 1"),
          Say("+OK"), Expect("TOP 2 1"), Say(TopReply(msgs[1])), Expect("RETR 2"), Say(shortReply), Expect("TOP 3 1"),
          Say(TopReply(msgs[2])), Expect("RETR 3"), Say(RetrReply(msgs[2])), Expect("DELE 3"), Say("+OK")}},
        {"pipelining, mail left on the server", true, false,
         {Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"), Say(TopReply(msgs[1])),
          Expect("TOP 3 1"), Expect("RETR 2"), Say(RetrReply(msgs[0])), Say(TopReply(msgs[2])), Expect("RETR 3"),
          Say(shortReply), Say(RetrReply(msgs[2]))}},
        {"pipelining, delete on retrieve", true, true,
         {Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Expect("RETR 1"), Say(TopReply(msgs[1])),
          Say(RetrReply(msgs[0])), Expect("DELE 1"), Expect("TOP 3 1"), Expect("RETR 2"), Say("+OK"),
          Say(TopReply(msgs[2])), Say(shortReply), Expect("RETR 3"), Say(RetrReply(msgs[2])), Expect("DELE 3"),
          Say("+OK")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(kAddress);
        server.AddScript((c.pipelining ? PipeliningLogin() : Login()) + DownloadListing(msgs) + c.exchange + Quit());
        // The next check: messages 1 and 3 are known, message 2 is fetched, whole this time.
        if (!c.deletes)
            server.AddScript(Login() + DownloadListing(msgs) +
                             Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("TOP 2 1"), Say(TopReply(msgs[1])),
                                    Expect("RETR 2"), Say(RetrReply(msgs[1])), Expect("TOP 3 1"),
                                    Say(TopReply(msgs[2]))} +
                             Quit());
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, c.deletes ? 1L : 0L);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:3",
                                                        "MessageReceived:1", "POPError:Test:" + report,
                                                        "MessageReceived:3", "Finished:Test:5"}));
        EXPECT_TRUE(h.Logged(report)) << h.Log();
        ASSERT_EQ(h.storedFiles.size(), 2u);
        EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[1])), msgs[2]);
        Pop3Unconfirmed memory;
        memory.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
        EXPECT_FALSE(memory.Contains("u:u2"));
        if (c.deletes) continue;

        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        ASSERT_EQ(h.storedFiles.size(), 3u);
        EXPECT_EQ(pop3_test::WithoutOwnHeaders(TempFolder::read(h.storedFiles[2])), second);
    }
}

// A message with an attached file, as mail programs write one: the file in Base64 lines, the parts
// closed by the final delimiter.
std::string WithAttachment() {
    std::string data;
    for (int line = 0; line < 600; ++line) data += std::string(76, char('A' + line % 26)) + "\r\n";
    return "From: Sender <s@example.org>\r\nTo: me@example.net\r\nSubject: Scan\r\nMessage-ID: <att@example.org>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"==b1==\"\r\n\r\nThis is a multipart "
           "message.\r\n--==b1==\r\nContent-Type: text/plain\r\n\r\nThe scan is attached.\r\n--==b1==\r\n"
           "Content-Type: application/pdf; name=\"scan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           data + "--==b1==--\r\n";
}

// A message announced at its size that arrives with 60 % of it, its attachment ending in the middle
// of a Base64 line: within the margin kept for servers whose sizes vary, but its last part never
// closed. It is neither stored nor deleted, and the user is told.
TEST(Pop3Download, AMultipartMessageEndingInsideAPartIsCutShortWhateverTheMargin) {
    const std::string whole = WithAttachment();
    const std::string cut = whole.substr(0, whole.size() * 6 / 10) + "\r\n";
    ASSERT_GT(cut.size() * 2, whole.size());
    const std::vector<std::string> msgs{whole};
    const std::string report = "Message 1 on Test arrived cut short (" + std::to_string(cut.size()) + " of " +
                               std::to_string(whole.size()) + " bytes); it stays on the server";
    for (bool deletes : {true, false}) {
        SCOPED_TRACE(deletes ? "delete on retrieve" : "mail left on the server");
        ScriptedServer server(kAddress);
        server.AddScript(Login() + DownloadListing(msgs) +
                         Script{Expect("TOP 1 1"), Say(TopReply(whole)), Expect("RETR 1"),
                                Say("+OK " + std::to_string(whole.size()) + " octets\r\n" + Stuff(cut) + ".")} +
                         Quit());
        Harness h(kAddress, server.Port());
        keys::Set(h.main, keys::DELETEONRETRIEVE, deletes ? 1L : 0L);
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NumberMessagesFound:Test:1",
                                                        "POPError:Test:" + report, "Finished:Test:1"}));
        EXPECT_TRUE(h.storedFiles.empty());
        EXPECT_TRUE(h.Logged(report)) << h.Log();
    }
}

// A server that counts each line end as two bytes while it sends one, or that estimates its sizes,
// still gets its messages stored.
TEST(Pop3Download, AMessageWithinHalfItsAnnouncedSizeIsStored) {
    std::string lf;
    for (int i = 0; i < 40; ++i) lf += "\n";   // empty lines: their line ends are all of the size
    const std::string bare = "From: a@example.org\nSubject: Bare\n\n" + lf;
    const std::vector<std::string> msgs{Message(1)};
    struct Case {
        const char* name;
        std::string sent;
        size_t announced;
    } cases[] = {
        {"line ends sent as LF, counted as CR LF", bare, bare.size() * 2},
        {"an estimate a little above the size", msgs[0], msgs[0].size() * 3 / 2},
        {"a whole message with parts, under an estimate", WithAttachment(), WithAttachment().size() * 3 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(kAddress);
        server.AddScript(Login() +
                         Script{Expect("LIST"), Say("+OK\r\n1 " + std::to_string(c.announced) + "\r\n."),
                                Expect("STAT"), Say("+OK 1 " + std::to_string(c.announced))} +
                         Uidl(1) +
                         Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("RETR 1"),
                                Say("+OK " + std::to_string(c.announced) + " octets\r\n" + c.sent + ".")} +
                         Quit());
        Harness h(kAddress, server.Port());
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(h.storedFiles.size(), 1u);
        EXPECT_FALSE(h.Logged("cut short"));
    }
}

// ---------------------------------------------------------------- fetch by number

TEST(Pop3Fetch, AMessageIsFetchedByNumberOnlyWhileTheNumberStillNamesIt) {
    const std::vector<std::string> msgs{Message(1), Message(2)};
    const std::vector<std::string> changed{Message(1), Message(9, "other")};
    ScriptedServer server(kAddress);
    server.AddScript(Scan(msgs));
    // Unchanged: the headers of message 2 are those the scan saw.
    server.AddScript(Login() + Listing(msgs) +
                     Script{Expect("TOP 2 1"), Say(TopReply(msgs[1])), Expect("UIDL 2"),
                            Say("+OK 2 uid-2"), Expect("RETR 2"), Say(RetrReply(msgs[1]))} +
                     Quit());
    // Changed: message 2 is another message now.
    server.AddScript(Login() + Listing(changed) +
                     Script{Expect("TOP 2 1"), Say(TopReply(changed[1]))} + Quit());
    // Beyond the count.
    server.AddScript(Login() + Listing({msgs[0]}) + Quit());
    Harness h(kAddress, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());

    h.events.clear();
    h.client->GetSpecificMessage(0, 2);
    ASSERT_TRUE(h.RunSession());
    // A fetch by number walks no messages: the record carries the number the greeting left, 0.
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"NumberMessagesFound:Test:2", "SpecificMessage:0", "Finished:Test:2"}));
    ASSERT_EQ(h.specific.size(), 1u);
    EXPECT_EQ(h.specific[0]->Subject(), "Test 2");

    h.events.clear();
    h.client->GetSpecificMessage(0, 2);
    ASSERT_TRUE(h.RunSession());
    // A fetch keeps the counts of the scan before it.
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"NumberMessagesFound:Test:2", "Finished:Test:2"}));
    EXPECT_TRUE(h.Saw("Progress:Message 2 on Test is no longer the message the scan listed"));

    h.events.clear();
    h.client->GetSpecificMessage(0, 2);
    ASSERT_TRUE(h.RunSession());
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"NumberMessagesFound:Test:1", "Finished:Test:2"}));
    EXPECT_TRUE(h.Saw("Progress:Message 2 on Test is no longer on the server"));
    EXPECT_EQ(h.specific.size(), 1u);
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

// A message fetched by number and saved to the inbox while the connection goes away: the owner let
// the lost connection be handled before it saved the message, and it is still remembered, so the
// next download does not store it a second time.
TEST(Pop3Fetch, AMessageSavedAsTheConnectionDropsIsNotDownloadedAgain) {
    const std::vector<std::string> msgs{Message(1)};
    ScriptedServer server(kAddress);
    server.AddScript(Scan(msgs));
    server.AddScript(Login() + Listing(msgs) +
                     Script{Expect("TOP 1 1"), Say(TopReply(msgs[0])), Expect("UIDL 1"),
                            Say("+OK 1 u1"), Expect("RETR 1"), Say(RetrReply(msgs[0])), Drop()});
    server.AddScript(Login() + DownloadListing(msgs) + Script{Expect("TOP 1 1"), Say(TopReply(msgs[0]))} + Quit());
    Harness h(kAddress, server.Port());
    Result<void> remembered = RunError{0, "not asked"};
    QObject::connect(h.client.get(), &frmGetMail::SpecificMessage, [&](std::shared_ptr<clsMessage> m) {
        QElapsedTimer guard;
        guard.start();
        while (h.client->SessionRunning() && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ASSERT_TRUE(h.store(*m));
        remembered = h.client->SpecificMessageStored(*m);
    });
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    h.client->GetSpecificMessage(0, 1);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(h.Saw("POPError:Test:The connection to 127.0.0.21 was lost"));
    EXPECT_TRUE(remembered.ok()) << remembered.error().description;
    ASSERT_EQ(h.storedFiles.size(), 1u);

    h.client->GetMessages(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_TRUE(server.Finished());
    EXPECT_EQ(h.storedFiles.size(), 1u);
}

// Without a Message-ID a message is known by its header block, which ends at the first empty line:
// for a message without headers, its very first line. A server without unique ids refuses the UIDL
// asked before the fetch, and the fetch goes on.
TEST(Pop3Fetch, AMessageWithoutHeadersCanBeFetchedByNumber) {
    const std::string msg = "\r\nA body without headers\r\nsecond line\r\n";
    ScriptedServer server(kAddress);
    server.AddScript(Login() + Listing({msg}) +
                     Script{Expect("TOP 1 1"), Say("+OK\r\n\r\nA body without headers\r\n.")} + Quit());
    server.AddScript(Login() + Listing({msg}) +
                     Script{Expect("TOP 1 1"), Say("+OK\r\n\r\nA body without headers\r\n."), Expect("UIDL 1"), Say("-ERR no unique ids"),
                            Expect("RETR 1"), Say(RetrReply(msg))} +
                         Quit());
    Harness h(kAddress, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    h.client->GetSpecificMessage(0, 1);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    ASSERT_EQ(h.specific.size(), 1u);
    EXPECT_EQ(h.specific[0]->RawMessage(), msg);
}

// ---------------------------------------------------------------- STAT, lines, delete all

TEST(Pop3Stat, TheCountIsReadFullWidth) {
    struct Case {
        std::string reply;
        long count;
        bool scans;
    } cases[] = {
        {"+OK 3 4567", 3, true},
        {"+OK 40000 123456789", 40000, true},
        {"+OK 3", 0, false},   // one blank: the text before it is the count, and it is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedServer server(kAddress);
        Script s = Login() + Script{Expect("LIST"), Say("+OK\r\n."), Expect("STAT"), Say(c.reply)};
        if (c.scans) s = s + Script{Expect("TOP 1 1"), Say("-ERR gone"), Expect("QUIT")};
        else s = s + Quit();
        server.AddScript(s);
        Harness h(kAddress, server.Port());
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_TRUE(h.Saw("NumberMessagesFound:Test:" + std::to_string(c.count)));
        EXPECT_EQ(h.Saw("NoMail:Test"), !c.scans);
        // A count that is no number is a logged type mismatch, naming the reply and the state.
        EXPECT_EQ(h.Logged("Error 13 (Type mismatch (" + c.reply + ") & STATE: 4) in DataArrival of frmGetMail"),
                  !c.scans)
            << h.Log();
        EXPECT_TRUE(h.Logged("intMessages = '" + std::to_string(c.count) + "'")) << h.Log();
    }
}

TEST(Pop3Lines, AServerLineWithoutEndCannotExhaustMemory) {
    ScriptedServer server(kAddress);
    server.AddScript({Say("+OK " + std::string(Pop3ReplyReader::kMaxLine + 100, 'x')), Expect("QUIT")});
    Harness h(kAddress, server.Port());
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    auto ev = h.Events();
    EXPECT_EQ(ev, (std::vector<std::string>{"DoingServer:Test", "POPError:Test:Server line longer than 1048576 bytes",
                                            "Finished:Test:0"}));
}

TEST(Pop3DeleteAll, EveryMessageIsDeletedInTurn) {
    const std::vector<std::string> msgs{Message(1), Message(2), Message(3)};
    ScriptedServer server(kAddress);
    server.AddScript(Login() + Listing(msgs) +
                     Script{Expect("DELE 1"), Say("+OK"), Expect("DELE 2"), Say("+OK"), Expect("DELE 3"), Say("+OK")} +
                     Quit());
    Harness h(kAddress, server.Port());
    keys::Set(h.main, keys::CHECK(0), false);   // delete all is always forced
    // Messages remembered as stored before: an emptied mailbox holds none of them any more.
    Pop3Unconfirmed memory;
    memory.Load(Pop3Unconfirmed::FileFor(0), kAddress, "alice");
    memory.Add(Pop3Unconfirmed::ByUidl("u1"));
    ASSERT_TRUE(memory.Save());
    h.client->DeleteAllMail(0);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    std::vector<std::string> deleted;
    for (auto& e : h.events)
        if (e.rfind("Progress:Deleted", 0) == 0) deleted.push_back(e.substr(9));
    EXPECT_EQ(deleted, (std::vector<std::string>{"Deleted 1 of 3", "Deleted 2 of 3", "Deleted 3 of 3"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pop3Unconfirmed::FileFor(0))));
}

// ---------------------------------------------------------------- accounts and password

TEST(Pop3Accounts, AccountsWithoutServerOrNotCheckedDoNotConnect) {
    ScriptedServer server(kAddress);
    server.AddScript(Login() + Listing({}) + Quit());
    Harness h(kAddress, server.Port());

    keys::Set(h.main, keys::CHECK(3), true);
    h.client->GetHeaders(3, false, false, false);
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"NoMailServer"}));
    EXPECT_EQ(keys::GetBool(h.main, keys::CHECK(3)).value_or(true), false);

    h.events.clear();
    keys::Set(h.main, keys::CHECK(0), false);
    h.client->GetHeaders(0, false, false, false);
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"NoMailServer"}));
    EXPECT_EQ(server.Connections(), 0);

    // The table's spare last slot has no server and is not checked; past it there is no account.
    h.events.clear();
    h.client->GetHeaders(20, false, false, true);
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"NoMailServer"}));
    EXPECT_FALSE(keys::IsPresent(h.main, keys::CHECK(20)));
    h.events.clear();
    for (int bad : {21, -1}) {
        h.client->GetHeaders(bad, false, false, true);
        EXPECT_TRUE(h.events.empty());
        EXPECT_EQ(h.client->Caption(), "Error while checking mail");
        EXPECT_EQ(h.client->CurrentAccount(), -1);
    }
    EXPECT_TRUE(h.Logged("Error 9 (Subscript out of range) in Begintransfer of frmGetMail")) << h.Log();
    EXPECT_EQ(server.Connections(), 0);

    // Forced, it connects; without a title the account is "Account 1".
    h.events.clear();
    keys::Delete(h.main, keys::TITLE(0));
    h.client->GetHeaders(0, false, false, true);
    ASSERT_TRUE(h.RunSession());
    EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Account 1", "NumberMessagesFound:Account 1:0",
                                                    "NoMail:Account 1", "Finished:Account 1:0"}));
    EXPECT_TRUE(h.Saw("Progress:No mail on Account 1"));
}

TEST(Pop3Password, APromptedPasswordIsUsedAndRememberedInTheMainSettingsFile) {
    ScriptedServer server(kAddress);
    server.AddScript(Greeting() + Script{Expect("USER alice"), Say("+OK"), Expect("PASS typed secret"), Say("+OK")} +
                     Listing({}) + Quit());
    Harness h(kAddress, server.Port(), "alice", "");
    ScriptedDialogs dialogs;
    platform::DialogAnswer typed;
    typed.text = "typed secret";
    typed.fields["remember"] = "1";
    dialogs.answer(mSHAREDPassword::kDialogKind, typed);
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_EQ(dialogs.prompts(mSHAREDPassword::kDialogKind),
              (std::vector<std::string>{"Enter password for 'alice' on account 'Test'"}));
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();

    // One main settings file, with the password scrambled (beside the test's own log).
    auto files = FilesIn(h.dir.path());
    files.erase(std::remove(files.begin(), files.end(), "log.txt"), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Corvex.ini"}));
    const std::string ini = TempFolder::read(h.dir.file("Corvex.ini"));
    EXPECT_EQ(ini.find("typed secret"), std::string::npos);
    cSHAREDSettings reread;
    keys::LoadMainSettings(reread);
    EXPECT_EQ(keys::GetPassword(reread, keys::PWD(0)).value_or(""), "typed secret");
}

// A cancelled prompt (Cancel, Esc, the close box, or nobody there to answer) ends the account's turn
// without a word to the server: a login with an empty password only counted as a failed one there.
// The account is told it was cancelled, and the next account of the run is checked as usual.
TEST(Pop3Password, ACancelledPromptSendsNothingToTheServerAndTheNextAccountGoesOn) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "cancelled by the user" : "nobody there to answer");
        ScriptedServer server(kAddress);
        server.AddScript(Login() + Listing({}) + Quit());
        Harness h(kAddress, server.Port(), "alice", "");
        keys::Set(h.main, keys::SERVER(1), std::string(kAddress));
        keys::Set(h.main, keys::UNAME(1), std::string("alice"));
        keys::SetPassword(h.main, keys::PWD(1), "secret");
        keys::Set(h.main, keys::TITLE(1), std::string("Second"));
        ScriptedDialogs dialogs;
        if (answered) dialogs.cancel(mSHAREDPassword::kDialogKind);
        // The owner goes on with the next account from its Finished handler, as a run does.
        QObject::connect(h.client.get(), &frmGetMail::Finished, [&h](const std::string& title, long) {
            if (title == "Test") h.client->GetHeaders(1, false, false, false);
        });
        // Over when the call returns; the next account has started.
        h.client->GetHeaders(0, false, false, false);
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "POPError:Test:Password entry cancelled",
                                                        "Finished:Test:0", "DoingServer:Second"}));
        EXPECT_TRUE(h.Saw("Progress:Password entry cancelled"));
        EXPECT_TRUE(h.Logged("Password entry cancelled for Test")) << h.Log();
        EXPECT_EQ(dialogs.prompts(mSHAREDPassword::kDialogKind),
                  (std::vector<std::string>{"Enter password for 'alice' on account 'Test'"}));

        // The only connection is the next account's, which logs in with its own password.
        ASSERT_TRUE(h.RunSession());
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_TRUE(server.Finished());
        EXPECT_EQ(h.Events().back(), "Finished:Second:0");
        EXPECT_EQ(std::count(server.Received().begin(), server.Received().end(), "PASS secret"), 1);
        EXPECT_EQ(keys::GetPassword(h.main, keys::PWD(0)).value_or("?"), "");
    }
}

// ---------------------------------------------------------------- socket errors

TEST(Pop3Socket, ARefusedConnectionAsksTheUserOrEndsAnAutomaticCheckAtOnce) {
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress(kAddress), 0);
        closedPort = probe.serverPort();
    }
    {
        SCOPED_TRACE("attended");
        Harness h(kAddress, closedPort);
        ScriptedDialogs dialogs;
        dialogs.answerMsgBox(platform::vbOK);
        keys::Set(h.main, keys::MailTimeout, 1L);
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        auto prompts = dialogs.prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].rfind("Error while connecting to server:\r\n[10061] ", 0), 0u) << prompts[0];
        EXPECT_EQ(h.events.back(), "TimedOut:Test:1");
    }
    {
        SCOPED_TRACE("automatic check");
        Harness h(kAddress, closedPort);
        ScriptedDialogs dialogs;
        h.client->setUnattended(true);
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(dialogs.asked().empty());
        EXPECT_EQ(h.Events(), (std::vector<std::string>{"DoingServer:Test", "NoConnection", "Finished:Test:0"}));
    }
}
