// Encrypted connections for both clients: real servers with a throwaway authority, and scripted
// servers for what real ones do not do on demand (stalling mid-handshake, refusing STLS).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mail/transport/MailConnection.h"
#include "mail/transport/frmSendMailNew.h"
#include "mail/transport/tests/Pop3TestSupport.h"
#include "mail/transport/tests/TransportTestSupport.h"
#include "platform/Dialogs.h"
#include "testing/FileFaults.h"
#include "testing/Pop3Peer.h"
#include "testing/ScriptedDialogs.h"
#include "testing/ScriptedServer.h"
#include "testing/SmtpPeer.h"
#include "testing/TestCertificates.h"

using namespace testing_support;
using pop3_test::Harness;

namespace {

// Each index gives a message with its own sender, subject, Message-ID and body, so Message(1) and
// Message(2) never compare equal. The last line starts with a dot, which POP3 byte-stuffs on the
// wire, so a stored text equal to the seeded one shows that the stuffing was undone exactly.
std::string Message(int i) {
    return "From: Sender <s" + std::to_string(i) + "@example.org>\r\nTo: alice@example.net\r\nSubject: Secret " +
           std::to_string(i) + "\r\nMessage-ID: <t" + std::to_string(i) + "@example.org>\r\n\r\nBody " +
           std::to_string(i) + "\r\n.dotted line\r\n";
}

// Reads every stored file in the order the harness recorded them and passes each through
// WithoutOwnHeaders, so the result can be compared element by element with the Message texts that
// were seeded on the server.
std::vector<std::string> StoredTexts(const Harness& h) {
    std::vector<std::string> out;
    for (const auto& f : h.storedFiles) out.push_back(pop3_test::WithoutOwnHeaders(TempFolder::read(f)));
    return out;
}

// The certificates a server shows: for its own address, or for a name the client does not ask for.
TestCertificates Certificates(const TempFolder& dir, const std::string& name) {
    // A failure to make the certificates is a non-fatal EXPECT: the test goes on with whatever c
    // holds, and the printed error explains the later failures.
    TestCertificates c;
    std::string error;
    EXPECT_TRUE(MakeCertificates(dir.file("certs"), {name}, c, error)) << error;
    return c;
}

// rfind(start, 0) can only match at position 0, so this counts the prompts that begin with start.
// The tests use it to check that a refusal was put to the user exactly once, and not repeated or
// skipped.
int MsgBoxesSaying(const ScriptedDialogs& dialogs, const std::string& start) {
    int n = 0;
    for (const std::string& p : dialogs.prompts())
        if (p.rfind(start, 0) == 0) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- where the server is

TEST(ServerAddress, HostAndOptionalPortAreSplit) {
    // Each row is one written server string and what SplitServer must make of it. Spaces around
    // the host and port are dropped. A bracketed IPv6 address takes the port after the bracket, or
    // the default. A bare IPv6 address is taken whole as the host rather than split at its last
    // colon. An empty port, port 0, 65536, trailing letters, a missing host and a bracket not
    // followed by a colon are all rejected.
    struct Case {
        const char* written;
        bool ok;
        const char* host;
        quint16 port;
    } cases[] = {
        {"pop.example.org", true, "pop.example.org", 110},
        {" pop.example.org:995 ", true, "pop.example.org", 995},
        {"127.0.0.5 : 1100", true, "127.0.0.5", 1100},
        {"[2001:db8::1]:995", true, "2001:db8::1", 995},
        {"[2001:db8::1]", true, "2001:db8::1", 110},
        {"2001:db8::1", true, "2001:db8::1", 110},
        {"pop.example.org:", false, "", 0},
        {"pop.example.org:0", false, "", 0},
        {"pop.example.org:65536", false, "", 0},
        {"pop.example.org:99x", false, "", 0},
        {":995", false, "", 0},
        {"[2001:db8::1]995", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // 110 is the default given to rows that name no port, which is why "pop.example.org" and
        // both IPv6 rows without a port expect 110.
        const auto r = mail_connection::SplitServer(c.written, 110);
        ASSERT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            // A rejected string must be quoted in the error description, so the user sees exactly
            // what was written.
            EXPECT_NE(r.error().description.find(c.written), std::string::npos) << r.error().description;
            continue;
        }
        EXPECT_EQ(r.value().host, c.host);
        EXPECT_EQ(r.value().port, c.port);
    }
}

TEST(Pop3Tls, AServerWithItsOwnPortIsReachedThereAndABadPortIsReported) {
    // CAPA is answered with -ERR, so no STLS is offered and the script expects the plain USER/PASS
    // login next.
    ScriptedServer server("127.0.42.1");
    server.AddScript({Say("+OK ready"), Expect("CAPA"), Say("-ERR"), Expect("USER alice"), Say("+OK"),
                      Expect("PASS secret"), Say("+OK"), Expect("LIST"), Say("+OK\r\n."), Expect("STAT"),
                      Say("+OK 0 0"), Expect("QUIT"), Say("+OK")});
    // The default port leads nowhere; the port written with the server is the one used.
    Harness h("127.0.42.1:" + std::to_string(server.Port()), 1);
    // The empty LIST and "+OK 0 0" to STAT leave nothing to fetch, which is what makes the harness
    // see NoMail.
    h.client->GetHeaders(0, false, false, false);
    ASSERT_TRUE(h.RunSession());
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_TRUE(h.Saw("NoMail:Test"));
    EXPECT_TRUE(h.Logged("The connection to 127.0.42.1 is not encrypted")) << h.Log();

    // 99999 is beyond the 16-bit port range, so SplitServer rejects it; the default 110 passed
    // here is never used. The three events show the error raised and the session closed with a
    // count of 0.
    Harness bad("127.0.42.1:99999", 110);
    bad.client->GetHeaders(0, false, false, false);   // ends before it returns: nothing to connect to
    EXPECT_EQ(bad.Events(), (std::vector<std::string>{
                                "DoingServer:Test",
                                "POPError:Test:The server '127.0.42.1:99999' is not a host name with an optional :port",
                                "Finished:Test:0"}));
}

// ---------------------------------------------------------------- POP3 against Dovecot

TEST(Pop3Tls, DownloadsOverImplicitTlsAndOverStlsAndPlainWhereNoTlsIsOffered) {
    // The three rows cover the three ways a POP3 session can start: TLS from the first byte, an
    // upgrade with STLS, and a server with no certificate that stays plain.
    struct Case {
        const char* name;
        const char* address;
        bool tls;          // the server has a certificate
        bool implicit;     // the account names port 995
        const char* note;  // what the log says about the connection
    } cases[] = {
        {"port 995", "127.0.42.2", true, true, "Encrypted connection to 127.0.42.2 (TLS 1."},
        {"STLS on port 110", "127.0.42.3", true, false, "Encrypted connection to 127.0.42.3 (TLS 1."},
        {"no TLS", "127.0.42.4", false, false, "The connection to 127.0.42.4 is not encrypted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the implicit row the server string carries ":995", which overrides the harness port,
        // as the first POP3 test shows.
        const std::string server = c.implicit ? std::string(c.address) + ":995" : std::string(c.address);
        Harness h(server, Pop3Peer::Port());
        // With delete-on-retrieve set, an empty Remaining() afterwards proves both messages were
        // fetched and then deleted on the server.
        keys::Set(h.main, keys::DELETEONRETRIEVE, 1L);
        Pop3PeerOptions o{c.address, "alice", "secret"};
        TestCertificates certs;
        // Only a server given a certificate offers TLS, and only then is the client told to trust
        // the throwaway authority that signed it.
        if (c.tls) {
            certs = Certificates(h.dir, c.address);
            o.tlsCert = certs.certFile;
            o.tlsKey = certs.keyFile;
            h.client->setSslConfiguration(certs.Trusting());
        }
        Pop3Peer peer(h.dir.path(), o);
        peer.Seed({Message(1), Message(2)});
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        EXPECT_EQ(StoredTexts(h), (std::vector<std::string>{Message(1), Message(2)})) << h.Log();
        EXPECT_TRUE(peer.Remaining().empty());
        const std::string log = h.Log();
        // The encryption note must come before the USER command in the log, so the decision on
        // encryption is made before any credential goes out.
        const size_t note = log.find(c.note), user = log.find("Sending USER command");
        ASSERT_NE(note, std::string::npos) << log;
        EXPECT_LT(note, user) << "the user name went out before the connection was settled";
        // The opposite note must never appear, so a session is not reported as both encrypted and
        // plain.
        EXPECT_EQ(log.find(c.tls ? "is not encrypted" : "Encrypted connection"), std::string::npos);
    }
}

// Each row breaks one check of the certificate. Either it names another host while its authority
// is trusted, or it names the right host while the authority is left untrusted. Each break is
// tried both over port 995 and over STLS.
TEST(Pop3Tls, ACertificateForAnotherNameOrFromAnUnknownAuthorityEndsTheSessionBeforeTheLogin) {
    struct Case {
        const char* name;
        const char* address;
        const char* certifiedName;
        bool trustAuthority;
        bool implicit;
        const char* reason;
    } cases[] = {
        {"other name, port 995", "127.0.42.5", "other.example.org", true, true, "host name did not match"},
        {"other name, STLS", "127.0.42.6", "other.example.org", true, false, "host name did not match"},
        {"unknown authority, port 995", "127.0.42.7", "127.0.42.7", false, true, "issuer certificate"},
        {"unknown authority, STLS", "127.0.42.8", "127.0.42.8", false, false, "issuer certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.implicit ? std::string(c.address) + ":995" : std::string(c.address), Pop3Peer::Port());
        // The certificate is made for certifiedName, which differs from the address only in the
        // "other name" rows.
        const TestCertificates certs = Certificates(h.dir, c.certifiedName);
        if (c.trustAuthority) h.client->setSslConfiguration(certs.Trusting());
        Pop3Peer peer(h.dir.path(), {c.address, "alice", "secret", certs.certFile, certs.keyFile});
        peer.Seed({Message(1)});
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        // Created before the session, so the prompts it reads back afterwards are the message
        // boxes raised during this session.
        ScriptedDialogs dialogs;
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();

        const std::string start = "Could not open an encrypted connection to " + std::string(c.address) + ": ";
        const auto ev = h.Events();
        // The error must be the second-last event and Finished the last, so at least the start,
        // the error and the end are required.
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev[ev.size() - 2].rfind("POPError:Test:" + start, 0), 0u) << ev[ev.size() - 2];
        EXPECT_NE(ev[ev.size() - 2].find(c.reason), std::string::npos) << ev[ev.size() - 2];
        EXPECT_EQ(ev.back(), "Finished:Test:0");
        // substr(14) drops the 14 characters of "POPError:Test:", so the status shown to the user
        // must carry the same text as the error.
        EXPECT_TRUE(h.Saw("Progress:" + ev[ev.size() - 2].substr(14)));   // the status text
        EXPECT_EQ(MsgBoxesSaying(dialogs, start), 1);
        EXPECT_TRUE(h.Logged("POP Error: " + start)) << h.Log();
        EXPECT_FALSE(h.Logged("Sending USER command"));
        EXPECT_FALSE(peer.SawUser(2)) << peer.Log();
        EXPECT_TRUE(h.storedFiles.empty());
        // The seeded message stays on the server because the session ended before any login.
        EXPECT_EQ(peer.Remaining().size(), 1u);
    }
}

// ---------------------------------------------------------------- POP3 against a scripted server

TEST(Pop3Tls, StlsRefusedOrAHandshakeThatStallsEndsTheSessionWithoutTheLogin) {
    {
        SCOPED_TRACE("STLS offered, then refused");
        ScriptedServer server("127.0.42.9");
        // CAPA offers STLS and the server then refuses it. The client must send QUIT and no USER,
        // as the Received check shows.
        server.AddScript({Say("+OK ready"), Expect("CAPA"), Say("+OK\r\nUSER\r\nSTLS\r\n."), Expect("STLS"),
                          Say("-ERR not today"), Expect("QUIT")});
        Harness h("127.0.42.9", server.Port());
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"CAPA", "STLS", "QUIT"}));
        EXPECT_TRUE(h.Saw("POPError:Test:The server 127.0.42.9 offered encryption and then refused it: -ERR not today"));
    }
    {
        SCOPED_TRACE("handshake stalls");
        ScriptedServer server("127.0.42.10");
        // The client's handshake arrives and is never answered.
        server.AddScript({Say("+OK ready"), Expect("CAPA"), Say("+OK\r\nSTLS\r\n."), Expect("STLS"),
                          Say("+OK Begin TLS negotiation"), Stall()});
        Harness h("127.0.42.10", server.Port());
        // A two-second mail timeout ends the stalled handshake quickly; the final event reports
        // the same value.
        keys::Set(h.main, keys::MailTimeout, 2L);
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"CAPA", "STLS"}));
        const auto ev = h.Events();
        // Cancelled and Finished arrive before TimedOut, and no USER is ever logged.
        EXPECT_EQ(ev, (std::vector<std::string>{"DoingServer:Test", "Cancelled:Test", "Finished:Test:0",
                                                "TimedOut:Test:2"}));
        EXPECT_FALSE(h.Logged("Sending USER command"));
    }
}

// ---------------------------------------------------------------- a server that stops offering TLS

TEST(Pop3Tls, AServerOnceEncryptedThatNoLongerOffersStlsGetsNoLogin) {
    const char* address = "127.0.42.17";
    // One harness serves all three sessions, so what the first session stored about encrypted
    // servers in its folder is still there for the second and third.
    Harness h(address, Pop3Peer::Port());
    {
        SCOPED_TRACE("first session: STLS offered and taken");
        const TestCertificates certs = Certificates(h.dir, address);
        h.client->setSslConfiguration(certs.Trusting());
        Pop3Peer peer(h.dir.path(), {address, "alice", "secret", certs.certFile, certs.keyFile});
        peer.Seed({Message(1)});
        ASSERT_TRUE(peer.Start()) << peer.StartError();
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << peer.Log();
        ASSERT_EQ(h.storedFiles.size(), 1u) << h.Log();
    }
    const std::string refusal =
        "The server 127.0.42.17 offered encryption before and does not now, so the password was not sent";
    {
        SCOPED_TRACE("second session: the offer taken out on the way");
        ScriptedServer server(address);
        // The capability list offers USER and UIDL but no STLS, and then stalls. The client must
        // stop after CAPA instead of falling back to a plain login.
        server.AddScript({Say("+OK ready"), Expect("CAPA"), Say("+OK\r\nUSER\r\nUIDL\r\n."), Stall()});
        h.client->setServerPort(server.Port());
        ScriptedDialogs dialogs;
        // Clearing the events leaves exactly this session's three: start, error, end.
        h.events.clear();
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"CAPA"}));
        const auto ev = h.Events();
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[1].rfind("POPError:Test:" + refusal, 0), 0u) << ev[1];
        // What to do is part of the message.
        EXPECT_NE(ev[1].find("remove the line \"POP3 0 127.0.42.17\" from " + h.dir.file("EncryptedServers.txt")),
                  std::string::npos)
            << ev[1];
        EXPECT_EQ(ev[2], "Finished:Test:0");
        EXPECT_EQ(MsgBoxesSaying(dialogs, refusal), 1);
        // The refusal happened before any login, so nothing is recorded as sent in clear.
        EXPECT_FALSE(h.client->LoggedInInClear());
    }
    {
        SCOPED_TRACE("the account moved to a server that never offered TLS");
        ScriptedServer server("127.0.42.18");
        server.AddScript({Say("+OK ready"), Expect("CAPA"), Say("+OK\r\nUSER\r\n."), Expect("USER alice"), Say("+OK"),
                          Expect("PASS secret"), Say("+OK"), Expect("LIST"), Say("+OK\r\n."), Expect("STAT"),
                          Say("+OK 0 0"), Expect("QUIT"), Say("+OK")});
        // A new address has no remembered entry, so a plain login is allowed here, but it is
        // reported both in the status and through LoggedInInClear.
        keys::Set(h.main, keys::SERVER(0), std::string("127.0.42.18"));
        h.client->setServerPort(server.Port());
        h.events.clear();
        h.client->GetHeaders(0, false, false, false);
        ASSERT_TRUE(h.RunSession());
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_TRUE(h.Saw("NoMail:Test"));
        // The user is told in the status, not only in the log.
        EXPECT_TRUE(h.Saw("Progress:Not encrypted: 127.0.42.18 offers no encryption, the password goes in clear"));
        EXPECT_TRUE(h.client->LoggedInInClear());
    }
}

// The memory of encrypted servers there but unreadable is no "never encrypted": a server that offers
// no TLS gets no password, the user learns which file could not be read, and a session that is
// encrypted does not rewrite the file from nothing (losing every other server's line). Tests may run
// as root, whom mode 000 does not stop: the file layer refuses such a file as well.
TEST(Pop3Tls, AnUnreadableMemoryOfEncryptedServersSendsNoPasswordInClear) {
    const char* plainAddress = "127.0.132.5";
    const char* tlsAddress = "127.0.132.6";
    struct Case {
        const char* name;
        platform::FileOp op;
        int err;   // 0: a folder stands in the file's place
        const char* why;
    } cases[] = {
        {"no permission (mode 000)", platform::FileOp::Open, EACCES, "Permission denied"},
        {"a folder in its place", platform::FileOp::Open, 0, "Path/File access error"},
        {"a disk error", platform::FileOp::Read, EIO, "Device I/O error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, so each fault meets an otherwise empty folder.
        Harness h(plainAddress, Pop3Peer::Port());
        const std::string file = h.dir.file("EncryptedServers.txt");
        // Lines for other servers. After the encrypted session they must still be there unchanged,
        // proving the file was not rewritten from nothing.
        const std::string lines = "SMTP 3 mail.example.org\r\nPOP3 5 pop.example.org\r\n";
        FileFaults faults;
        if (c.err == 0) {
            // For the folder case a directory takes the file's path, so opening it fails without
            // any injected fault.
            ASSERT_TRUE(QDir().mkdir(QString::fromStdString(file)));
        } else {
            h.dir.write("EncryptedServers.txt", lines);
            ::chmod(file.c_str(), 0);
            faults.fail(c.op, "EncryptedServers.txt", c.err);
        }
        // Two servers share the folder: the plain one refuses nothing and the TLS one has a
        // trusted certificate. The account is pointed first at the plain one, then at the TLS one.
        const TestCertificates certs = Certificates(h.dir, tlsAddress);
        h.client->setSslConfiguration(certs.Trusting());
        Pop3Peer plain(h.dir.path(), {plainAddress, "alice", "secret"});
        Pop3Peer tls(h.dir.path(), {tlsAddress, "alice", "secret", certs.certFile, certs.keyFile});
        plain.Seed({Message(1)});
        tls.Seed({Message(2)});
        ASSERT_TRUE(plain.Start()) << plain.StartError();
        ASSERT_TRUE(tls.Start()) << tls.StartError();

        ScriptedDialogs dialogs;
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << plain.Log();
        // The refusal names the server, the file that could not be read and the reason, so the
        // user knows which file to repair.
        const std::string refusal = "The server " + std::string(plainAddress) +
                                    " offers no encryption, so the password was not sent: Could not read " + file +
                                    ": " + c.why;
        const auto ev = h.Events();
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[1].rfind("POPError:Test:" + refusal, 0), 0u) << ev[1];
        EXPECT_EQ(MsgBoxesSaying(dialogs, refusal), 1);
        EXPECT_FALSE(plain.SawUser(2));   // the start-up probe and this session
        EXPECT_FALSE(h.client->LoggedInInClear());
        EXPECT_TRUE(h.storedFiles.empty());

        // Pointing the account at the TLS server shows that an unreadable memory does not block an
        // encrypted session.
        keys::Set(h.main, keys::SERVER(0), std::string(tlsAddress));
        h.client->GetMessages(0, false, false, false);
        ASSERT_TRUE(h.RunSession()) << tls.Log();
        EXPECT_EQ(StoredTexts(h), std::vector<std::string>{Message(2)}) << h.Log();
        // The injected fault is lifted first, so the checks below can stat and read the file
        // themselves.
        faults.clear();
        if (c.err == 0) {
            EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isDir());
        } else {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            // Masking with 07777 keeps the permission bits, including the special bits. Zero means
            // the session neither re-created the file nor reset its mode.
            EXPECT_EQ(st.st_mode & 07777, 0u);
            EXPECT_EQ(TempFolder::read(file), lines);
        }
    }
}

// ---------------------------------------------------------------- SMTP against aiosmtpd

namespace {

// One SMTP client with its own settings and temporary folder. Its log is redirected there, so
// Log() returns only this run's lines.
struct SmtpRun {
    TempFolder dir{true};
    cSHAREDSettings settings;
    frmSendMailNew client{settings};
    std::vector<std::string> events;
    bool done = false;

    SmtpRun() {
        App();
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        // Copies a library from the build's binary folder into the temporary folder that the
        // client works in.
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(dir.file("libGlint2.so")));
        client.Initialise(0);
        client.setFrom("me@home.example");
        client.setUseAuthentication(true);
        client.setUsername("alice");
        client.setPassword("pw");
        client.setMessageTimeout(20);
        // Either outcome sets done, which is what SendOne waits for.
        QObject::connect(&client, &frmSendMailNew::SendSuccessful, [this] {
            events.push_back("SendSuccessful");
            done = true;
        });
        QObject::connect(&client, &frmSendMailNew::SendFailed, [this](const std::string& why) {
            events.push_back("SendFailed:" + why);
            done = true;
        });
        // Sending starts from the Connected handler, so one Connect call drives the whole session,
        // and "Connected" is always logged before the result.
        QObject::connect(&client, &frmSendMailNew::Connected, [this] {
            events.push_back("Connected");
            client.Send();
        });
    }
    // Connects and sends one message; false when nothing ended the session in time.
    bool SendOne(const std::string& host, long port) {
        client.setSMTPHost(host);
        client.setSMTPPort(port);
        client.setRecipient("bob@example.net");
        client.setSubject("Over TLS");
        client.setMessage("Subject: Over TLS\r\n\r\nHello in secret\r\n");
        client.Connect();
        QElapsedTimer guard;
        guard.start();
        while (!done && guard.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done;
    }
    std::string Log() const {
        // The shared log is flushed first, so the file read holds every line written so far.
        SharedLog().WriteActionsToLog();
        return TempFolder::read(dir.file("log.txt"));
    }
};

// An SMTP server that asks for a login and shows these certificates.
SmtpPeerOptions TlsPeer(const char* address, const TestCertificates& certs, SmtpPeerOptions::Tls tls, int port) {
    // The server asks for the same user and password the client is set with. Port 0 is used for
    // the STARTTLS rows and 465 for the implicit row.
    SmtpPeerOptions o{address, "alice", "pw", {}, port};
    o.tls = tls;
    o.tlsCert = certs.certFile;
    o.tlsKey = certs.keyFile;
    return o;
}

}  // namespace

TEST(SmtpTls, MailGoesOverStartTlsAndOverImplicitTlsWithTheLoginOnlyAfterTheHandshake) {
    struct Case {
        const char* name;
        const char* address;
        SmtpPeerOptions::Tls tls;
        int port;
    } cases[] = {
        {"STARTTLS", "127.0.42.11", SmtpPeerOptions::Tls::StartTls, 0},
        {"port 465", "127.0.42.12", SmtpPeerOptions::Tls::Implicit, 465},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpRun run;
        const TestCertificates certs = Certificates(run.dir, c.address);
        SmtpPeer peer(run.dir.path(), TlsPeer(c.address, certs, c.tls, c.port));
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        run.client.setSslConfiguration(certs.Trusting());
        // The client is given peer.Port() explicitly, not the 465 in the table row.
        ASSERT_TRUE(run.SendOne(c.address, peer.Port()));
        EXPECT_EQ(run.events, (std::vector<std::string>{"Connected", "SendSuccessful"})) << run.Log();
        const auto got = peer.Messages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].content.find("Hello in secret"), std::string::npos);
        // The server takes no login in clear: one AUTH, and it succeeded.
        EXPECT_EQ(peer.AuthCommands(), 1);
        EXPECT_EQ(peer.FailedLogins(), 0);
        const std::string log = run.Log();
        const size_t note = log.find("Encrypted connection to " + std::string(c.address));
        ASSERT_NE(note, std::string::npos) << log;
        // The encryption note must be logged before authentication starts.
        EXPECT_LT(note, log.find("Authenticating ..."));
    }
}

TEST(SmtpTls, ACertificateForAnotherNameOrFromAnUnknownAuthorityEndsTheSessionBeforeAuth) {
    struct Case {
        const char* name;
        const char* address;
        const char* certifiedName;
        bool trustAuthority;
        SmtpPeerOptions::Tls tls;
        int port;
        const char* reason;
    } cases[] = {
        {"other name, STARTTLS", "127.0.42.13", "other.example.org", true, SmtpPeerOptions::Tls::StartTls, 0,
         "host name did not match"},
        {"unknown authority, port 465", "127.0.42.14", "127.0.42.14", false, SmtpPeerOptions::Tls::Implicit, 465,
         "issuer certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpRun run;
        const TestCertificates certs = Certificates(run.dir, c.certifiedName);
        SmtpPeer peer(run.dir.path(), TlsPeer(c.address, certs, c.tls, c.port));
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        if (c.trustAuthority) run.client.setSslConfiguration(certs.Trusting());
        ScriptedDialogs dialogs;
        ASSERT_TRUE(run.SendOne(c.address, peer.Port()));
        // start.substr(11) drops the 11 characters of "SendFailed:", so the message box must show
        // the same text as the failure.
        const std::string start = "SendFailed:Could not open an encrypted connection to " + std::string(c.address) + ": ";
        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.events[0].rfind(start, 0), 0u) << run.events[0];
        EXPECT_NE(run.events[0].find(c.reason), std::string::npos) << run.events[0];
        EXPECT_EQ(MsgBoxesSaying(dialogs, start.substr(11)), 1);
        // No AUTH command and no stored message: the session ended at the certificate check.
        EXPECT_EQ(peer.AuthCommands(), 0);
        EXPECT_TRUE(peer.Messages().empty());
        EXPECT_EQ(run.Log().find("Sending Username"), std::string::npos);
    }
}

TEST(SmtpTls, StartTlsRefusedOrAHandshakeThatStallsEndsTheSessionBeforeAuth) {
    struct Case {
        const char* name;
        const char* address;
        ScriptStep answer;   // to STARTTLS
        const char* failure;
    } cases[] = {
        {"refused", "127.0.42.15", Say("454 4.7.0 TLS not available"),
         "The server 127.0.42.15 offered encryption and then refused it: 4.7.0 TLS not available"},
        {"stalls", "127.0.42.16", Say("220 go ahead"), "Timeout occurred: The SMTP Host did not respond to the request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpRun run;
        ScriptedServer server(c.address);
        server.AddScript({Say("220 ready"), Expect("EHLO home.example"),
                          Say("250-mail.example\r\n250-STARTTLS\r\n250 AUTH LOGIN"), Expect("STARTTLS"), c.answer,
                          Stall()});
        // Short timeout so the stalled case fails within a couple of seconds.
        run.client.setMessageTimeout(2);
        ASSERT_TRUE(run.SendOne(c.address, server.Port()));
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        // Only EHLO and STARTTLS reach the server in both cases, so nothing of the login goes out.
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"EHLO home.example", "STARTTLS"}));
        EXPECT_EQ(run.events, (std::vector<std::string>{"SendFailed:" + std::string(c.failure)}));
    }
}

TEST(SmtpTls, AServerOnceEncryptedThatNoLongerOffersStartTlsGetsNoLogin) {
    const char* address = "127.0.42.19";
    // One run and one client for all three sessions, so the memory of the first STARTTLS session
    // carries over.
    SmtpRun run;
    std::vector<std::string> statuses;
    QObject::connect(&run.client, &frmSendMailNew::Status, [&](const std::string& t) { statuses.push_back(t); });
    {
        SCOPED_TRACE("first session: STARTTLS offered and taken");
        const TestCertificates certs = Certificates(run.dir, address);
        SmtpPeer peer(run.dir.path(), TlsPeer(address, certs, SmtpPeerOptions::Tls::StartTls, 0));
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        run.client.setSslConfiguration(certs.Trusting());
        ASSERT_TRUE(run.SendOne(address, peer.Port()));
        ASSERT_EQ(run.events, (std::vector<std::string>{"Connected", "SendSuccessful"})) << run.Log();
        // Waiting until the client reports itself disconnected makes the next SendOne open a new
        // connection instead of reusing this one.
        run.client.Disconnect();
        ASSERT_TRUE(transport_testing::RunUntil([&] { return !run.client.IsConnected(); }));
    }
    const std::string refusal =
        "SendFailed:The server 127.0.42.19 offered encryption before and does not now, so the password was not sent";
    {
        SCOPED_TRACE("second session: the offer taken out on the way");
        ScriptedServer server(address);
        // The EHLO reply lists AUTH but no STARTTLS, and then stalls. The client must stop after
        // EHLO.
        server.AddScript({Say("220 ready"), Expect("EHLO home.example"), Say("250-mail.example\r\n250 AUTH LOGIN PLAIN"),
                          Stall()});
        run.events.clear();
        // done is reset, or SendOne would return at once on the earlier result.
        run.done = false;
        ScriptedDialogs dialogs;
        ASSERT_TRUE(run.SendOne(address, server.Port()));
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"EHLO home.example"}));
        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.events[0].rfind(refusal, 0), 0u) << run.events[0];
        // The failure names the line to remove from the memory of encrypted servers.
        EXPECT_NE(run.events[0].find("\"SMTP 0 127.0.42.19\""), std::string::npos) << run.events[0];
        EXPECT_EQ(MsgBoxesSaying(dialogs, refusal.substr(11)), 1);
    }
    {
        SCOPED_TRACE("the account moved to a server that never offered TLS");
        ScriptedServer server("127.0.42.20");
        // A full plain-text session: AUTH LOGIN with both challenges, then envelope, DATA and the
        // message. The "*" patterns accept any sender and recipient.
        server.AddScript({Say("220 ready"), Expect("EHLO home.example"), Say("250-mail.example\r\n250 AUTH LOGIN"),
                          Expect("AUTH LOGIN"), Say("334 VXNlcm5hbWU6"), Expect("YWxpY2U="), Say("334 UGFzc3dvcmQ6"),
                          Expect("cHc="), Say("235 ok"), Expect("MAIL FROM:*"), Say("250 ok"), Expect("RCPT TO:*"),
                          Say("250 ok"), Expect("DATA"), Say("354 go"), ReadData(), Say("250 queued")});
        run.events.clear();
        run.done = false;
        statuses.clear();
        ASSERT_TRUE(run.SendOne("127.0.42.20", server.Port()));
        EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
        EXPECT_EQ(run.events, (std::vector<std::string>{"Connected", "SendSuccessful"}));
        EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                            "Not encrypted: 127.0.42.20 offers no encryption, the password goes in clear"),
                  statuses.end());
        // The login went unencrypted, so the client reports the session as sent in clear.
        EXPECT_TRUE(run.client.SentInClear());
    }
}

// An account without a login: its mail goes over STARTTLS wherever the server offers it, with the
// certificate checked as for a login. Where no encryption is offered the mail still goes, and the
// status says so without speaking of a password; a server that offered it before is noted, not
// refused, since no password is at stake.
TEST(SmtpTls, MailWithoutALoginTakesStartTlsAndIsToldWhenItGoesInClear) {
    const char* address = "127.0.143.1";
    SmtpRun run;
    // Without authentication the checks below must never mention a password.
    run.client.setUseAuthentication(false);
    run.client.setUsername("");
    run.client.setPassword("");
    std::vector<std::string> statuses;
    QObject::connect(&run.client, &frmSendMailNew::Status, [&](const std::string& t) { statuses.push_back(t); });
    auto said = [&](const std::string& text) { return std::find(statuses.begin(), statuses.end(), text) != statuses.end(); };
    auto again = [&] {
        run.events.clear();
        run.done = false;
        statuses.clear();
    };
    // One certificate serves the trusted and untrusted sessions alike; only the client's trust
    // setting differs between them.
    const TestCertificates certs = Certificates(run.dir, address);
    {
        SCOPED_TRACE("STARTTLS offered: taken before the mail");
        SmtpPeerOptions o{address};
        o.tls = SmtpPeerOptions::Tls::StartTls;
        o.tlsCert = certs.certFile;
        o.tlsKey = certs.keyFile;
        SmtpPeer peer(run.dir.path(), o);
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        run.client.setSslConfiguration(certs.Trusting());
        ASSERT_TRUE(run.SendOne(address, peer.Port()));
        EXPECT_EQ(run.events, (std::vector<std::string>{"Connected", "SendSuccessful"})) << run.Log();
        const auto got = peer.Messages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].encrypted);
        EXPECT_FALSE(run.client.SentInClear());
        EXPECT_NE(run.Log().find("Encrypted connection to " + std::string(address)), std::string::npos);
        run.client.Disconnect();
        ASSERT_TRUE(transport_testing::RunUntil([&] { return !run.client.IsConnected(); }));
    }
    {
        SCOPED_TRACE("a certificate that does not hold: nothing of the mail is sent");
        again();
        SmtpPeerOptions o{address};
        o.tls = SmtpPeerOptions::Tls::StartTls;
        o.tlsCert = certs.certFile;
        o.tlsKey = certs.keyFile;
        // A separate folder gives this peer its own state. DefaultConfiguration below does not
        // trust the throwaway authority, so the handshake must fail before any mail goes out.
        SmtpPeer peer(run.dir.path() + "/untrusted", o);
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        run.client.setSslConfiguration(mail_connection::DefaultConfiguration());
        ScriptedDialogs dialogs;
        ASSERT_TRUE(run.SendOne(address, peer.Port()));
        ASSERT_EQ(run.events.size(), 1u);
        EXPECT_EQ(run.events[0].rfind("SendFailed:Could not open an encrypted connection to 127.0.143.1: ", 0), 0u)
            << run.events[0];
        EXPECT_TRUE(peer.Messages().empty());
        // Trust is restored for the sessions that follow.
        run.client.setSslConfiguration(certs.Trusting());
    }
    {
        SCOPED_TRACE("the same server without STARTTLS now: the mail goes, and the user is told");
        again();
        // No TLS options, so this peer on the same address offers no STARTTLS. Without a login the
        // mail still goes and the earlier encryption is only noted.
        SmtpPeer peer(run.dir.path() + "/plain", SmtpPeerOptions{address});
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        ASSERT_TRUE(run.SendOne(address, peer.Port()));
        EXPECT_EQ(run.events, (std::vector<std::string>{"Connected", "SendSuccessful"})) << run.Log();
        ASSERT_EQ(peer.Messages().size(), 1u);
        EXPECT_TRUE(run.client.SentInClear());
        EXPECT_TRUE(said("Not encrypted: 127.0.143.1 offered encryption before and does not now, the mail goes "
                         "unencrypted"))
            << ::testing::PrintToString(statuses);
        run.client.Disconnect();
        ASSERT_TRUE(transport_testing::RunUntil([&] { return !run.client.IsConnected(); }));
    }
    {
        SCOPED_TRACE("a server that never offered encryption");
        again();
        // A fresh address never seen encrypted. Its status text differs from the "offered before"
        // case.
        SmtpPeer peer(run.dir.path(), SmtpPeerOptions{"127.0.143.2"});
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        ASSERT_TRUE(run.SendOne("127.0.143.2", peer.Port()));
        EXPECT_EQ(run.events, (std::vector<std::string>{"Connected", "SendSuccessful"})) << run.Log();
        EXPECT_TRUE(said("Not encrypted: 127.0.143.2 offers no encryption, the mail goes unencrypted"))
            << ::testing::PrintToString(statuses);
        // No status of a session without a login may speak of a password.
        for (const std::string& s : statuses) EXPECT_EQ(s.find("password"), std::string::npos) << s;
        EXPECT_TRUE(run.client.SentInClear());
    }
}
