// The SMTP client against a scripted server: replies cut at every byte, multi-line replies, the
// login exchange, refusals, a server that closes mid-session and one that falls silent.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

#include "mail/transport/frmSendMailNew.h"
#include "shared/cSHAREDSettings.h"
#include "testing/ScriptedServer.h"
#include "TransportTestSupport.h"

using namespace testing_support;
using transport_testing::RunUntil;

namespace {

// Test fixture that bundles a scratch program folder, the settings, a scripted server on its own
// loopback address and a client aimed at it. Every client signal is recorded as one string in
// events, so a test can compare the whole order of signals at the end. The client is declared
// after settings because members are built in declaration order and the client is built from
// settings.
struct Session {
    transport_testing::ProgramFolder folder;
    cSHAREDSettings settings;
    ScriptedServer server;
    frmSendMailNew client{settings};
    std::vector<std::string> events;

    // Each test or case passes a different loopback address, so no two servers share one. The
    // client's port is read back from the server rather than fixed.
    explicit Session(const char* address) : server(address) {
        // Initialise must come before Send; SendChecksComeBeforeAnyConnection shows Send on an
        // uninitialised client returns error 23000.
        client.Initialise(0);
        client.setSMTPHost(address);
        client.setSMTPPort(server.Port());
        // The scripts expect "EHLO home.example", which is the domain of this sender address.
        client.setFrom("me@home.example");
        QObject::connect(&client, &frmSendMailNew::Connected, [this] { events.push_back("Connected"); });
        QObject::connect(&client, &frmSendMailNew::ErrorConnecting, [this] { events.push_back("ErrorConnecting"); });
        QObject::connect(&client, &frmSendMailNew::Disconnected, [this] { events.push_back("Disconnected"); });
        QObject::connect(&client, &frmSendMailNew::SendSuccessful, [this] { events.push_back("SendSuccessful"); });
        // Reasons are appended after a colon, so a test can compare the exact text a failure
        // carries.
        QObject::connect(&client, &frmSendMailNew::SendFailed,
                         [this](const std::string& why) { events.push_back("SendFailed:" + why); });
        QObject::connect(&client, &frmSendMailNew::MessageRefused,
                         [this](const std::string& why) { events.push_back("MessageRefused:" + why); });
    }
    // Matches by prefix: rfind(prefix, 0) only finds a match that starts at position 0, so
    // Has("SendFailed") matches "SendFailed:<reason>" whatever the reason.
    bool Has(const std::string& prefix) const {
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

}  // namespace

// With every reply split into single bytes, the client must gather partial lines and the
// continuation lines of multi-line replies (code followed by "-") until the final line before
// acting. The 251 to the first RCPT still counts as an accepted recipient.
TEST(SmtpSession, LoginAndMessageWithRepliesCutAtEveryByte) {
    Session s("127.0.0.21");
    s.server.SplitEveryByte(true);
    s.server.AddScript({
        Say("220-mail.example ready\r\n220 second greeting line"),
        Expect("EHLO home.example"),
        Say("250-mail.example\r\n250-SIZE 1000000\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME"),
        Expect("AUTH LOGIN"),
        Say("334 VXNlcm5hbWU6"),
        Expect("dXNlcg=="),        // "user"
        Say("334 UGFzc3dvcmQ6"),
        Expect("czNjcjN0"),        // "s3cr3t"
        Say("235 2.7.0 Authentication successful"),
        Expect("MAIL FROM: <me@home.example> AUTH=me@home.example"),
        Say("250 ok"),
        Expect("RCPT TO: <to@x.example>"),
        Say("251 will forward"),
        Expect("RCPT TO: <cc@y.example>"),
        Say("250 ok"),
        Expect("RCPT TO: <hidden@z.example>"),
        Say("250 ok"),
        Expect("DATA"),
        Say("354 go ahead"),
        ReadData(),
        Say("250 queued"),
        Expect("QUIT"),
        Say("221 bye"),
    });
    s.client.setUseAuthentication(true);
    s.client.setUsername("user");
    s.client.setPassword("s3cr3t");
    // The empty entries from ";;" and the blanks around the Cc address must each be dropped,
    // leaving one RCPT TO per real address in To, Cc, Bcc order, as the script expects.
    s.client.setRecipient("to@x.example;;");
    s.client.setCcRecipient(" cc@y.example ");
    s.client.setBccRecipient("hidden@z.example");
    // Lines starting with a dot test transparency on the wire; see the check on the DATA block
    // below.
    s.client.setMessage("Subject: dots\r\n\r\n.leading dot\r\n..two\r\nplain\r\n");
    s.client.Connect();
    // Each wait also stops on SendFailed, so a failure ends the wait early and then shows up in
    // the events comparison.
    ASSERT_TRUE(RunUntil([&] { return s.Has("Connected") || s.Has("SendFailed"); }));
    ASSERT_TRUE(s.client.Send().ok());
    ASSERT_TRUE(RunUntil([&] { return s.Has("SendSuccessful") || s.Has("SendFailed"); }));
    s.client.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return s.Has("Disconnected") || s.Has("SendFailed"); }));

    // gtest streams the message only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(s.server.Mismatches().empty()) << s.server.Mismatches().front();
    EXPECT_EQ(s.events, (std::vector<std::string>{"Connected", "SendSuccessful", "Disconnected"}));
    ASSERT_EQ(s.server.DataBlocks().size(), 1u);
    const std::string& data = s.server.DataBlocks()[0];
    // Stuffed exactly once on the wire.
    EXPECT_NE(data.find("\r\n..leading dot\r\n...two\r\nplain\r\n"), std::string::npos) << data;
    // The client puts a Date header first in the data, ahead of the user's Subject.
    EXPECT_EQ(data.rfind("Date: ", 0), 0u);
    // The text is followed by one empty line before the closing dot.
    EXPECT_EQ(data.substr(data.size() - 11), "plain\r\n\r\n\r\n") << data;
}

// A 550 to one RCPT makes the client send RSET and report MessageRefused with the reply text after
// its code. The connection stays open, so the second Send starts again at MAIL FROM with no new
// EHLO.
TEST(SmtpSession, RefusedRecipientResetsAndKeepsTheSessionForTheNextMessage) {
    Session s("127.0.0.22");
    s.server.AddScript({
        Say("220 ready"), Expect("EHLO home.example"), Say("250 hi"),
        // No AUTH announced and no login: no AUTH= parameter.
        Expect("MAIL FROM: <me@home.example>"), Say("250 ok"),
        Expect("RCPT TO: <a@x.example>"), Say("250 ok"),
        Expect("RCPT TO: <nobody@x.example>"), Say("550 5.1.1 no such user"),
        Expect("RSET"), Say("250 reset"),
        Expect("MAIL FROM: <me@home.example>"), Say("250 ok"),
        Expect("RCPT TO: <a@x.example>"), Say("250 ok"),
        Expect("DATA"), Say("354 go"), ReadData(), Say("250 queued"),
        Expect("QUIT"), Say("221 bye"),
    });
    s.client.setMessage("Subject: x\r\n\r\nbody\r\n");
    s.client.Connect();
    ASSERT_TRUE(RunUntil([&] { return s.Has("Connected") || s.Has("SendFailed"); }));
    // Recipients are set after Connect, so Send takes the recipient list as it stands when it is
    // called.
    s.client.setRecipient("a@x.example;nobody@x.example");
    ASSERT_TRUE(s.client.Send().ok());
    ASSERT_TRUE(RunUntil([&] { return s.Has("MessageRefused") || s.Has("SendFailed"); }));
    s.client.setRecipient("a@x.example");
    ASSERT_TRUE(s.client.Send().ok());
    ASSERT_TRUE(RunUntil([&] { return s.Has("SendSuccessful") || s.Has("SendFailed"); }));
    s.client.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return s.Has("Disconnected") || s.Has("SendFailed"); }));
    EXPECT_TRUE(s.server.Mismatches().empty()) << s.server.Mismatches().front();
    EXPECT_EQ(s.events, (std::vector<std::string>{"Connected", "MessageRefused:5.1.1 no such user", "SendSuccessful",
                                                  "Disconnected"}));
}

TEST(SmtpSession, ConnectionLevelFailuresEndTheSessionWithTheirText) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> script;
        std::string explanation;
        bool errorConnecting;
    };
    const std::vector<Case> cases = {
        {"421 mid-session",
         {Say("220 ready"), Expect("EHLO *"), Say("250 hi"), Expect("MAIL FROM:*"), Say("250 ok"),
          Expect("RCPT TO:*"), Say("421 4.3.2 shutting down"), Stall()},
         "4.3.2 shutting down", false},
        // The greeting's code is not judged: the hello's answer is what fails the session.
        {"greeting refused",
         {Say("554 no service here"), Expect("EHLO home.example"), Say("503 5.5.1 no service, go away"),
          Expect("HELO home.example"), Say("503 5.5.1 no service, go away"), Stall()},
         "5.5.1 no service, go away", false},
        // A server that knows no EHLO is greeted with HELO; what it says to that decides.
        {"hello refused",
         {Say("220 ready"), Expect("EHLO *"), Say("500 unknown command"), Expect("HELO *"), Say("501 bad name"), Stall()},
         "bad name", false},
        {"silence after the greeting",
         {Say("220 ready"), Expect("EHLO *"), Stall()},
         "Timeout occurred: The SMTP Host did not respond to the request", false},
        {"dropped during the recipients",
         {Say("220 ready"), Expect("EHLO *"), Say("250 hi"), Expect("MAIL FROM:*"), Say("250 ok"), Drop()},
         "The connection to 127.0.0.34 was lost", false},
        // The server says why, then hangs up: its reason is told, not the hang-up.
        {"421 greeting, then hung up", {Say("421 4.7.0 Too many connections, try later"), Drop()},
         "4.7.0 Too many connections, try later", false},
        {"421 to the hello, then hung up",
         {Say("220 ready"), Expect("EHLO *"), Say("421 4.3.2 System shutting down"), Drop()},
         "4.3.2 System shutting down", false},
    };
    int n = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "127.0.0." + std::to_string(n++);
        Session s(address.c_str());
        // A short message time-out keeps the silent-server case from waiting long.
        s.client.setMessageTimeout(2);
        s.server.AddScript(c.script);
        s.client.setRecipient("a@x.example");
        s.client.setMessage("body");
        s.client.Connect();
        ASSERT_TRUE(RunUntil([&] { return s.Has("Connected") || s.Has("SendFailed"); }));
        // Only the cases whose hello succeeds reach Connected and need a Send; the others fail
        // during Connect.
        if (s.Has("Connected")) { ASSERT_TRUE(s.client.Send().ok()); }
        ASSERT_TRUE(RunUntil([&] { return s.Has("SendFailed"); }));
        // The failure must be the last event, with no success and no open connection. It is
        // reported through the signal only, leaving ErrorList empty.
        const std::string& last = s.events.back();
        EXPECT_EQ(last, "SendFailed:" + c.explanation);
        EXPECT_FALSE(s.Has("SendSuccessful"));
        EXPECT_FALSE(s.client.IsConnected());
        EXPECT_TRUE(s.client.ErrorList().empty());
    }
}

// A 535 after the password yields SendFailed with the server's reason, and only then
// ErrorConnecting. ExpectAny accepts whatever the client sends as username and password.
TEST(SmtpSession, WrongPasswordFailsAndReportsErrorConnecting) {
    Session s("127.0.0.23");
    s.server.AddScript({
        Say("220 ready"), Expect("EHLO home.example"), Say("250-hi\r\n250 AUTH LOGIN"),
        Expect("AUTH LOGIN"), Say("334 VXNlcm5hbWU6"), ExpectAny(), Say("334 UGFzc3dvcmQ6"), ExpectAny(),
        Say("535 5.7.8 Authentication credentials invalid"), Stall(),
    });
    s.client.setUseAuthentication(true);
    s.client.setUsername("user");
    s.client.setPassword("wrong");
    s.client.Connect();
    ASSERT_TRUE(RunUntil([&] { return s.Has("ErrorConnecting"); }));
    EXPECT_EQ(s.events, (std::vector<std::string>{"SendFailed:5.7.8 Authentication credentials invalid",
                                                  "ErrorConnecting"}));
}

TEST(SmtpSession, NoServerListeningFailsAtOnceWithTheSocketsError) {
    transport_testing::ProgramFolder folder;
    cSHAREDSettings settings;
    // A port that was free a moment ago, so nothing answers there.
    quint16 port;
    {
        // Listening on port 0 lets the system choose a free port. The probe is destroyed at the
        // end of the block, so nothing listens there when the client connects.
        QTcpServer probe;
        probe.listen(QHostAddress("127.0.0.24"), 0);
        port = probe.serverPort();
    }
    frmSendMailNew client(settings);
    client.Initialise(0);
    client.setSMTPHost("127.0.0.24");
    client.setSMTPPort(port);
    // Although three attempts are allowed, exactly one failure, no ErrorConnecting and a single
    // "Connecting to Server..." status are expected. A refused connection is therefore not
    // retried.
    client.setConnectRetry(3);
    QSignalSpy errorConnecting(&client, &frmSendMailNew::ErrorConnecting);
    QSignalSpy failed(&client, &frmSendMailNew::SendFailed);
    std::vector<std::string> statuses;
    QObject::connect(&client, &frmSendMailNew::Status, [&](const std::string& t) { statuses.push_back(t); });
    client.Connect();
    ASSERT_TRUE(RunUntil([&] { return failed.count() > 0; }));
    // A socket error is a failure of the session, not a used-up series of attempts.
    EXPECT_EQ(errorConnecting.count(), 0);
    EXPECT_EQ(failed.count(), 1);
    // The failure carries the socket's own error text, which must not be empty.
    EXPECT_NE(failed[0][0].value<std::string>(), "");
    EXPECT_EQ(statuses, (std::vector<std::string>{"Connecting to Server..."}));
}

TEST(SmtpSession, DisconnectWithoutAConnectionLeavesTheTimeOutToEndTheSession) {
    Session s("127.0.0.25");
    s.server.AddScript({Stall()});   // accepts the connection and never greets
    s.client.setMessageTimeout(2);
    s.client.Connect();
    // Disconnect during the connect sends nothing (Received stays empty) and raises no
    // Disconnected event. The session ends only through the message time-out, as a SendFailed.
    s.client.Disconnect();           // still connecting: nothing to send QUIT on
    EXPECT_EQ(s.client.SessionState(), 13);
    ASSERT_TRUE(RunUntil([&] { return s.Has("SendFailed") || s.Has("Disconnected"); }));
    EXPECT_EQ(s.events,
              (std::vector<std::string>{"SendFailed:Timeout occurred: The SMTP Host did not respond to the request"}));
    EXPECT_TRUE(s.server.Received().empty());
}

// The server drops the line instead of replying to QUIT. Two events are expected, Connected and
// then SendFailed, and no Disconnected.
TEST(SmtpSession, HangUpInsteadOfAnsweringQuitIsAFailure) {
    Session s("127.0.0.26");
    s.server.AddScript({Say("220 ready"), Expect("EHLO home.example"), Say("250 hi"), Expect("QUIT"), Drop()});
    s.client.Connect();
    ASSERT_TRUE(RunUntil([&] { return s.Has("Connected") || s.Has("SendFailed"); }));
    s.client.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return s.Has("SendFailed") || s.Has("Disconnected"); }));
    EXPECT_FALSE(s.Has("Disconnected"));
    EXPECT_EQ(s.events.size(), 2u);
}

TEST(SmtpSession, SendChecksComeBeforeAnyConnection) {
    transport_testing::ProgramFolder folder;
    cSHAREDSettings settings;
    frmSendMailNew client(settings);
    // Before Initialise, Send refuses synchronously with an error result and emits no signal.
    Result<void> r = client.Send();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 23000);
    EXPECT_EQ(r.error().description, "Sendmail not initialised");

    client.Initialise(0);
    std::vector<std::string> failures;
    QObject::connect(&client, &frmSendMailNew::SendFailed, [&](const std::string& t) { failures.push_back(t); });
    // After Initialise, Send returns ok and reports bad settings through SendFailed instead. Port
    // 0 with no recipient produces one failure whose two reasons are joined by CR LF.
    client.setSMTPPort(0);
    ASSERT_TRUE(client.Send().ok());
    std::string hundredOne;
    for (int i = 0; i < 101; ++i) hundredOne += "r" + std::to_string(i) + "@x.example;";
    client.setSMTPPort(25);
    client.setRecipient(hundredOne);
    ASSERT_TRUE(client.Send().ok());
    EXPECT_EQ(failures, (std::vector<std::string>{"Invalid Remote Port\r\nNo Recipient E-mail Address Specified",
                                                  "Too many recipients"}));
    EXPECT_FALSE(client.IsConnected());
}

TEST(SmtpSession, LoginTakesWhatTheHelloOffers) {
    struct Case {
        const char* name;
        const char* hello;
        std::vector<ScriptStep> login;   // after the hello reply
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"LOGIN among others", "250-hi\r\n250 AUTH CRAM-MD5 PLAIN LOGIN",
         {Expect("AUTH LOGIN"), Say("334 VXNlcm5hbWU6"), Expect("dXNlcg=="), Say("334 UGFzc3dvcmQ6"),
          Expect("czNjcjN0"), Say("235 ok"), Expect("QUIT"), Say("221 bye")},
         {"Connected", "Disconnected"}},
        // "\0user\0s3cr3t"
        {"PLAIN alone, in the older form", "250-hi\r\n250 AUTH=PLAIN",
         {Expect("AUTH PLAIN AHVzZXIAczNjcjN0"), Say("235 ok"), Expect("QUIT"), Say("221 bye")},
         {"Connected", "Disconnected"}},
        {"PLAIN refused", "250-hi\r\n250 AUTH PLAIN",
         {Expect("AUTH PLAIN AHVzZXIAczNjcjN0"), Say("535 5.7.8 bad credentials"), Stall()},
         {"SendFailed:5.7.8 bad credentials", "ErrorConnecting"}},
        {"neither", "250-hi\r\n250 AUTH CRAM-MD5 XOAUTH2",
         {Stall()},
         {"SendFailed:The server 127.0.0.52 offers no login this program can use (LOGIN or PLAIN); it offers "
          "CRAM-MD5 XOAUTH2",
          "ErrorConnecting"}},
        {"no AUTH at all", "250-hi\r\n250 8BITMIME",
         {Stall()},
         {"SendFailed:The server 127.0.0.53 offers no login this program can use (LOGIN or PLAIN); it offers "
          "no login at all",
          "ErrorConnecting"}},
    };
    int n = 49;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "127.0.0." + std::to_string(n++);
        Session s(address.c_str());
        // Every script starts with the greeting, the expected EHLO and this case's hello reply,
        // and the case's login steps are appended after them.
        std::vector<ScriptStep> script{Say("220 ready"), Expect("EHLO home.example"), Say(c.hello)};
        script.insert(script.end(), c.login.begin(), c.login.end());
        s.server.AddScript(script);
        s.client.setUseAuthentication(true);
        s.client.setUsername("user");
        s.client.setPassword("s3cr3t");
        s.client.Connect();
        // The wait ends on ErrorConnecting rather than SendFailed. In the failing cases SendFailed
        // comes first, so waiting for the later signal keeps both in events.
        ASSERT_TRUE(RunUntil([&] { return s.Has("Connected") || s.Has("ErrorConnecting"); }));
        // Successful logins are closed with QUIT, which the case's script answers with 221, giving
        // Disconnected.
        if (s.Has("Connected")) {
            s.client.Disconnect();
            ASSERT_TRUE(RunUntil([&] { return s.Has("Disconnected") || s.Has("SendFailed"); }));
        }
        EXPECT_TRUE(s.server.Mismatches().empty()) << s.server.Mismatches().front();
        EXPECT_EQ(s.events, c.events);
    }
}
