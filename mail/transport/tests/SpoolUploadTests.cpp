// Spooling to the outbox and uploading it to a real SMTP server (aiosmtpd, login required).
#include <set>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "mail/model/OwnHeaderLines.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Dialogs.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "testing/ScriptedServer.h"
#include "testing/SmtpPeer.h"
#include "TransportTestSupport.h"

using namespace testing_support;
using transport_testing::RunUntil;

namespace {

struct Upload {
    transport_testing::ProgramFolder folder;
    cSHAREDSettings settings;
    std::unique_ptr<frmSendMailWrapperNew> spooler;
    std::vector<std::string> progress, failed;
    bool finished = false, none = false;

    Upload() {
        spooler = std::make_unique<frmSendMailWrapperNew>(settings);
        spooler->setFolders(folder.file("Messages/Outbox"), folder.file("Messages/Sent Items"));
        QObject::connect(spooler.get(), &frmSendMailWrapperNew::Progress,
                         [this](const std::string& t) { progress.push_back(t); });
        QObject::connect(spooler.get(), &frmSendMailWrapperNew::Failed,
                         [this](const std::string& t) { failed.push_back(t); });
        QObject::connect(spooler.get(), &frmSendMailWrapperNew::SendingFinished, [this] { finished = true; });
        QObject::connect(spooler.get(), &frmSendMailWrapperNew::NoMailToSend, [this] { none = true; });
        platform::dialogs::Reset();
    }
    void Account(int n, const SmtpPeer& peer, const std::string& user, const std::string& password) {
        keys::Set(settings, keys::SMTP(n), Variant(peer.Address()));
        keys::Set(settings, keys::SMTPPORT(n), Variant(std::to_string(peer.Port())));
        keys::Set(settings, keys::REPLYADDRESS(n), Variant("acct" + std::to_string(n) + "@home.example"));
        keys::Set(settings, keys::DISPLAYNAME(n), Variant("Account " + std::to_string(n)));
        keys::Set(settings, keys::SMTPAuth(n), Variant(true));
        keys::Set(settings, keys::SMTPUNAME(n), Variant(user));
        keys::SetPassword(settings, keys::SMTPPWD(n), password);
    }
    // A server that asks for a login, with or without 8BITMIME, as account 0's.
    std::unique_ptr<SmtpPeer> Server(const char* address, bool offer8BitMime) {
        SmtpPeerOptions o{address, "alice", "pw", {}};
        o.offer8BitMime = offer8BitMime;
        auto peer = std::make_unique<SmtpPeer>(folder.path(), o);
        if (peer->Started()) Account(0, *peer, "alice", "pw");
        return peer;
    }
    std::vector<std::string> Files(const std::string& sub) const {
        std::vector<std::string> out;
        const QDir dir(QString::fromStdString(folder.file(sub)));
        for (const QString& f : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            out.push_back(f.toStdString());
        return out;
    }
    bool Run() {
        spooler->UploadSpooledMail();
        bool ok = RunUntil([&] { return finished || none || !spooler->Sending(); }, 30000);
        if (!ok)
            for (const std::string& p : progress) ADD_FAILURE() << p;
        return ok;
    }
};

clsMessage Message(int account, const std::string& to, const std::string& cc, const std::string& bcc,
                   const std::string& subject, const std::string& body, std::vector<std::string> attachments = {}) {
    clsMessage m;
    m.setFromAccount(account);
    m.setTo_Email(to);
    m.setCC(cc);
    m.setBCC(bcc);
    m.setSubject(subject);
    m.setMessageBody(body);
    for (const std::string& a : attachments) m.AddAttachment(a);
    return m;
}

// The bytes of the named attachment in a received message (Base64 undone).
std::string AttachmentBytes(const std::string& content, const std::string& name) {
    const size_t at = content.find("filename=\"" + name + "\"");
    if (at == std::string::npos) return "<missing>";
    const size_t start = content.find("\r\n\r\n", at) + 4;
    const size_t end = content.find("\r\n--", start);
    return QByteArray::fromBase64(QByteArray::fromStdString(content.substr(start, end - start))).toStdString();
}

std::string Binary(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

}  // namespace

TEST(SpoolUpload, TwoAccountsArriveWithExactEnvelopesAndContent) {
    Upload u;
    SmtpPeer peer0(u.folder.path(), {"127.0.0.41", "alice", "pw0", {}});
    ASSERT_TRUE(peer0.Started()) << peer0.StartError();
    SmtpPeer peer2(u.folder.path(), {"127.0.0.42", "bob", "pw2", {}});
    ASSERT_TRUE(peer2.Started()) << peer2.StartError();
    u.Account(0, peer0, "alice", "pw0");
    u.Account(2, peer2, "bob", "pw2");

    const std::string pdf = Binary(30000, 7);        // crosses the 11400-byte chunks
    const std::string small = Binary(11401, 9);
    const std::string pdfPath = u.folder.write("files/report.pdf", pdf);
    const std::string binPath = u.folder.write("files/data.bin", small);

    clsMessage a = Message(0, "\"Smith, John\" <john@x.example>, Ann <ann@y.example>", "cc1@y.example; cc2@z.example",
                           "hidden1@z.example, hidden2@z.example", "First",
                           "Hello John,\r\n.a line with a leading dot\r\n..and two\r\nBcc: body text stays\r\n",
                           {pdfPath, binPath});
    clsMessage b = Message(0, "solo@x.example", "", "", "Caf\xe9 second", "Caf\xe9 body\r\n");
    clsMessage c = Message(2, "to2@x.example", "cc3@y.example", "hidden3@z.example", "Third", "Third body\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(a));
    ASSERT_TRUE(u.spooler->SpoolMessage(b));
    ASSERT_TRUE(u.spooler->SpoolMessage(c));
    EXPECT_EQ(u.Files("Messages/Outbox"),
              (std::vector<std::string>{"00_outbound_0.eml", "00_outbound_1.eml", "02_outbound_0.eml"}));
    const std::string spooledA = TempFolder::read(u.folder.file("Messages/Outbox/00_outbound_0.eml"));
    // Stored unstuffed, with the Bcc header for the user's own record.
    EXPECT_NE(spooledA.find("\r\n.a line with a leading dot\r\n..and two\r\n"), std::string::npos);
    EXPECT_TRUE(smtp_text::HasHeader(spooledA, "Bcc"));

    ASSERT_TRUE(u.Run());
    EXPECT_TRUE(u.finished);
    EXPECT_TRUE(u.failed.empty()) << u.failed.front();

    auto got0 = peer0.Messages();
    auto got2 = peer2.Messages();
    ASSERT_EQ(got0.size(), 2u);
    ASSERT_EQ(got2.size(), 1u);
    std::sort(got0.begin(), got0.end(), [](auto& x, auto& y) { return x.rcptTos.size() > y.rcptTos.size(); });

    EXPECT_EQ(got0[0].mailFrom, "acct0@home.example");
    EXPECT_EQ(got0[0].rcptTos, (std::vector<std::string>{"john@x.example", "ann@y.example", "cc1@y.example",
                                                         "cc2@z.example", "hidden1@z.example", "hidden2@z.example"}));
    EXPECT_EQ(got0[1].rcptTos, (std::vector<std::string>{"solo@x.example"}));
    EXPECT_EQ(got2[0].mailFrom, "acct2@home.example");
    EXPECT_EQ(got2[0].rcptTos,
              (std::vector<std::string>{"to2@x.example", "cc3@y.example", "hidden3@z.example"}));

    const std::string& content = got0[0].content;
    // What arrives is the spooled message, less its Bcc header, the program's own header lines and
    // the outbox's empty lines before the text, with a Date in front.
    EXPECT_FALSE(smtp_text::HasHeader(content, "Bcc"));
    EXPECT_EQ(content.find("hidden"), std::string::npos);
    ASSERT_EQ(content.rfind("Date: ", 0), 0u);
    for (const auto& got : {got0[0], got0[1], got2[0]})
        for (std::string_view own : own_headers::kNames)
            EXPECT_FALSE(smtp_text::HasHeader(got.content, own)) << own << "\n" << got.content;
    const std::string afterDate = content.substr(content.find("\r\n") + 2);
    auto trimEnd = [](std::string t) {
        while (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
        return t;
    };
    std::string expected = smtp_text::RemoveHeader(spooledA, "Bcc");
    const std::string laidOut = "7bit\r\n\r\n\r\n\r\nHello John,";
    ASSERT_NE(expected.find(laidOut), std::string::npos) << expected;
    expected.replace(expected.find(laidOut), laidOut.size(), "7bit\r\n\r\nHello John,");
    EXPECT_EQ(trimEnd(afterDate), trimEnd(expected));
    EXPECT_NE(content.find("\r\n\r\nHello John,\r\n.a line with a leading dot\r\n..and two\r\nBcc: body text stays\r\n"),
              std::string::npos);
    // A message of one part: the text right after the header block.
    const std::string& single = got0[1].content;
    EXPECT_EQ(single.substr(smtp_text::HeaderBlockLength(single)).rfind("\r\nCaf\xe9 body\r\n", 0), 0u) << single;
    // Every message its own id, in the sender's domain; the sent copy keeps the id that went out.
    std::set<std::string> ids;
    for (const auto& got : {got0[0], got0[1], got2[0]}) {
        const std::string id = smtp_text::HeaderValue(got.content, "Message-ID");
        EXPECT_EQ(id.front(), '<') << id;
        EXPECT_TRUE(id.ends_with("@home.example>")) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(AttachmentBytes(content, "report.pdf"), pdf);
    EXPECT_EQ(AttachmentBytes(content, "data.bin"), small);
    EXPECT_NE(content.find("Content-Type: application/pdf;"), std::string::npos);
    EXPECT_NE(got0[1].content.find("Subject: =?iso-8859-1?Q?Caf=E9_second?="), std::string::npos);
    EXPECT_NE(got0[1].content.find("charset=\"iso-8859-1\""), std::string::npos);

    EXPECT_TRUE(u.Files("Messages/Outbox").empty());
    const auto sent = u.Files("Messages/Sent Items");
    ASSERT_EQ(sent.size(), 3u);
    for (const std::string& f : sent) {
        EXPECT_EQ(f, QString::fromStdString(f).toLower().toStdString());
        const std::string copy = TempFolder::read(u.folder.file("Messages/Sent Items/" + f));
        EXPECT_NE(copy.find("X-Message-Read: 1"), std::string::npos);
        EXPECT_TRUE(smtp_text::HasHeader(copy, "Date"));
        EXPECT_EQ(ids.count(smtp_text::HeaderValue(copy, "Message-ID")), 1u) << copy;
    }
}

TEST(SpoolUpload, WrongPasswordLeavesEveryOutboxFileInPlace) {
    Upload u;
    SmtpPeer peer(u.folder.path(), {"127.0.0.43", "alice", "right", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    u.Account(1, peer, "alice", "wrong");
    clsMessage a = Message(1, "a@x.example", "", "", "one", "one\r\n");
    clsMessage b = Message(1, "b@x.example", "", "", "two", "two\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(a));
    ASSERT_TRUE(u.spooler->SpoolMessage(b));
    const auto before = u.Files("Messages/Outbox");
    ASSERT_TRUE(u.Run());
    EXPECT_FALSE(u.finished);
    EXPECT_FALSE(u.failed.empty());
    EXPECT_EQ(peer.Messages().size(), 0u);
    EXPECT_GE(peer.FailedLogins(), 1);
    EXPECT_EQ(u.Files("Messages/Outbox"), before);
    EXPECT_TRUE(u.Files("Messages/Sent Items").empty());
}

// A server too busy to serve says so with 421 and hangs up: the upload is told its reply, code and
// text, and the message stays in the outbox.
TEST(SpoolUpload, AServerThatRefusesAtTheGreetingAndHangsUpIsToldByItsReply) {
    Upload u;
    ScriptedServer server("127.0.0.46");
    server.AddScript({Say("421 4.7.0 Too many connections, try later"), Drop()});
    keys::Set(u.settings, keys::SMTP(0), Variant(server.Address()));
    keys::Set(u.settings, keys::SMTPPORT(0), Variant(std::to_string(server.Port())));
    keys::Set(u.settings, keys::REPLYADDRESS(0), Variant("acct0@home.example"));
    clsMessage a = Message(0, "a@x.example", "", "", "busy", "b\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(a));
    const auto before = u.Files("Messages/Outbox");
    ASSERT_TRUE(u.Run());
    ASSERT_FALSE(u.failed.empty());
    EXPECT_EQ(u.failed.front(), "421 4.7.0 Too many connections, try later");
    EXPECT_EQ(u.Files("Messages/Outbox"), before);
}

TEST(SpoolUpload, RefusedMessageStaysAndTheRestGoOn) {
    Upload u;
    SmtpPeer peer(u.folder.path(), {"127.0.0.44", "alice", "pw", {"nobody@x.example"}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    u.Account(0, peer, "alice", "pw");
    clsMessage a = Message(0, "ok1@x.example, nobody@x.example", "", "", "refused", "r\r\n");
    clsMessage b = Message(0, "ok2@x.example", "", "", "fine", "f\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(a));
    ASSERT_TRUE(u.spooler->SpoolMessage(b));
    ASSERT_TRUE(u.Run());
    EXPECT_TRUE(u.finished);
    ASSERT_EQ(u.failed.size(), 1u);
    EXPECT_NE(u.failed[0].find("00_outbound_0.eml"), std::string::npos);
    ASSERT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(peer.Messages()[0].rcptTos, (std::vector<std::string>{"ok2@x.example"}));
    EXPECT_EQ(u.Files("Messages/Outbox"), (std::vector<std::string>{"00_outbound_0.eml"}));
    EXPECT_EQ(u.Files("Messages/Sent Items").size(), 1u);
}

// Cancelling (as the shut-down does) while the server has the whole message but has not yet
// answered: its answer still decides, so a message it accepted leaves the outbox and is never sent a
// second time by the next upload; nothing after it is started.
TEST(SpoolUpload, CancelWhileTheServerWeighsTheMessageKeepsItsAnswer) {
    Upload u;
    ScriptedServer server("127.0.51.2");
    server.AddScript({Say("220 hi"), Expect("EHLO home.example"), Say("250 ok"), Expect("MAIL FROM: <acct0@home.example>"),
                      Say("250 ok"), Expect("RCPT TO: <a@x.example>"), Say("250 ok"), Expect("DATA"), Say("354 go"),
                      ReadData(), Hold(), Say("250 queued"), Expect("QUIT"), Say("221 bye")});
    keys::Set(u.settings, keys::SMTP(0), Variant(server.Address()));
    keys::Set(u.settings, keys::SMTPPORT(0), Variant(std::to_string(server.Port())));
    keys::Set(u.settings, keys::REPLYADDRESS(0), Variant(std::string("acct0@home.example")));
    clsMessage first = Message(0, "a@x.example", "", "", "first", "1\r\n");
    clsMessage second = Message(0, "b@x.example", "", "", "second", "2\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(first));
    ASSERT_TRUE(u.spooler->SpoolMessage(second));

    u.spooler->UploadSpooledMail();
    ASSERT_TRUE(RunUntil([&] { return server.Holding(); }));
    u.spooler->CancelSend();
    RunUntil([] { return false; }, 200);
    server.Resume();
    ASSERT_TRUE(RunUntil([&] { return server.ClientClosed(); }));
    RunUntil([] { return false; }, 200);

    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    EXPECT_EQ(std::count(server.Received().begin(), server.Received().end(), std::string("QUIT")), 1);
    EXPECT_EQ(u.Files("Messages/Outbox"), (std::vector<std::string>{"00_outbound_1.eml"}));
    EXPECT_EQ(u.Files("Messages/Sent Items").size(), 1u);
    EXPECT_FALSE(u.spooler->Sending());
}

TEST(SpoolUpload, AccountWithoutServerIsSkippedAndOthersStillGo) {
    Upload u;
    SmtpPeer peer(u.folder.path(), {"127.0.0.45", "alice", "pw", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    u.Account(3, peer, "alice", "pw");
    clsMessage lost = Message(1, "a@x.example", "", "", "no server", "x\r\n");
    clsMessage fine = Message(3, "b@x.example", "", "", "has server", "y\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(lost));
    ASSERT_TRUE(u.spooler->SpoolMessage(fine));
    u.folder.write("Messages/Outbox/stray.eml", "To: c@x.example\r\n\r\nnot an account's file\r\n");
    ASSERT_TRUE(u.Run());
    EXPECT_TRUE(u.finished);
    EXPECT_EQ(u.failed, (std::vector<std::string>{"Please specify SMTP server #2 in the settings"}));
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(u.Files("Messages/Outbox"), (std::vector<std::string>{"01_outbound_0.eml", "stray.eml"}));
}

// An account without a reply address (a merge made before any was set up, a ticket's answer sent
// under the desk's own address) still greets the server with a name: the real server refuses
// "EHLO" alone ("501 Syntax: EHLO hostname") and the mail stayed in the outbox. Spooling a message
// that has no sender address says so in the log.
TEST(SpoolUpload, AnAccountWithoutAReplyAddressGreetsWithAValidNameAndItsMailGoes) {
    Upload u;
    SmtpPeer peer(u.folder.path(), {"127.0.215.1", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    keys::Set(u.settings, keys::SMTP(0), Variant(peer.Address()));
    keys::Set(u.settings, keys::SMTPPORT(0), Variant(std::to_string(peer.Port())));

    const std::string previousLog = SharedLog().CurrentLogFilename();
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(u.folder.file("log.txt"));
    clsMessage merged = Message(0, "t1@example.org", "", "", "no sender", "Hi Tina\r\n");
    clsMessage desk = Message(0, "t2@example.org", "", "", "desk", "Hi Tom\r\n");
    ASSERT_TRUE(u.spooler->SpoolMessage(merged));
    ASSERT_TRUE(u.spooler->SpoolMessage(desk, "desk@tickets.example"));
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(previousLog);
    const std::string log = TempFolder::read(u.folder.file("log.txt"));
    EXPECT_NE(log.find("Queued " + u.folder.file("Messages/Outbox/00_outbound_0.eml") +
                       " without a sender address: account #1 has no reply address"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("00_outbound_1.eml without"), std::string::npos) << log;

    ASSERT_TRUE(u.Run());
    EXPECT_TRUE(u.finished);
    EXPECT_TRUE(u.failed.empty()) << u.failed.front();
    const std::vector<ReceivedMail> got = peer.Messages();
    ASSERT_EQ(got.size(), 2u);
    for (const ReceivedMail& m : got)
        EXPECT_TRUE(smtp_text::IsDomainName(m.hello) || m.hello == "[127.0.215.1]") << m.hello;
    EXPECT_EQ(got[0].mailFrom, "<>");   // the null sender
    EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"t1@example.org"}));
    EXPECT_EQ(got[1].mailFrom, "desk@tickets.example");
    EXPECT_TRUE(u.Files("Messages/Outbox").empty());
}

TEST(SpoolUpload, OutboxFileKeepsItsAddressFoldsAndEmptyLines) {
    Upload u;
    keys::Set(u.settings, keys::REPLYADDRESS(1), Variant("me@home.example"));
    const std::string empty = u.folder.write("files/empty.txt", "");
    clsMessage m = Message(1, "a@x.example, Bee <b@y.example>", "", "", "s", "first\r\nlast", {empty});
    ASSERT_TRUE(u.spooler->SpoolMessage(m));
    const std::string text = TempFolder::read(u.folder.file("Messages/Outbox/01_outbound_0.eml"));
    // Further addresses go on continuation lines after ", ".
    EXPECT_NE(text.find("To: \"a@x.example\" <a@x.example>, \r\n    \"Bee\" <b@y.example>\r\n"), std::string::npos)
        << text;
    // Three empty lines before the text, which ends with its own line end.
    EXPECT_NE(text.find("Content-Transfer-Encoding: 7bit\r\n\r\n\r\n\r\nfirst\r\nlast\r\n------_=_NextPart_000_"),
              std::string::npos)
        << text;
    // An empty attachment: its headers, its empty line, no Base64 line, then two empty lines.
    EXPECT_NE(text.find("\tfilename=\"empty.txt\"\r\n\r\n\r\n\r\n------_=_NextPart_000_"), std::string::npos) << text;
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text.substr(text.size() - 6), "--\r\n\r\n");
}

TEST(SpoolUpload, SpooledHeaderTakesAddressesAsTypedAndBareNames) {
    Upload u;
    keys::Set(u.settings, keys::REPLYADDRESS(1), Variant("me@home.example"));
    clsMessage m = Message(1, "John@X.Example, \"O'Hara\" <Ann@Y.Example>", "Cc@Z.Example", "Hidden@Z.Example", "s",
                           "x");
    // A reply's In-Reply-To reaches the outbox file, after the addresses and before the subject.
    m.setInReplyTo("<earlier@x.example>");
    ASSERT_TRUE(u.spooler->SpoolMessage(m));
    // The message's own id stands among them too (checked where the mail arrives).
    const std::string text =
        smtp_text::RemoveHeader(TempFolder::read(u.folder.file("Messages/Outbox/01_outbound_0.eml")), "Message-ID");
    EXPECT_NE(text.find("\r\nTo: \"John@X.Example\" <John@X.Example>, \r\n    \"OHara\" <Ann@Y.Example>\r\n"
                        "Cc: \"Cc@Z.Example\" <Cc@Z.Example>\r\nBcc: <Hidden@Z.Example>\r\n"
                        "In-Reply-To: <earlier@x.example>\r\nSubject: s\r\n"),
              std::string::npos)
        << text;
}

TEST(SpoolUpload, SpoolingNamesAndChecks) {
    Upload u;
    clsMessage a = Message(1, "a@x.example", "", "", "s", "x");
    clsMessage b = Message(1, "b@x.example", "", "", "s", "x");
    ASSERT_TRUE(u.spooler->SpoolMessage(a));
    ASSERT_TRUE(u.spooler->SpoolMessage(b));
    EXPECT_EQ(u.Files("Messages/Outbox"), (std::vector<std::string>{"01_outbound_0.eml", "01_outbound_1.eml"}));
    QFile::remove(QString::fromStdString(u.folder.file("Messages/Outbox/01_outbound_0.eml")));
    clsMessage c = Message(1, "c@x.example", "", "", "s", "x");
    ASSERT_TRUE(u.spooler->SpoolMessage(c));
    EXPECT_EQ(u.Files("Messages/Outbox"), (std::vector<std::string>{"01_outbound_0.eml", "01_outbound_1.eml"}));

    // No recipient, or an attachment that is not there: nothing reaches the outbox.
    clsMessage none = Message(2, " ; ", "", "", "s", "x");
    EXPECT_FALSE(u.spooler->SpoolMessage(none));
    clsMessage missing = Message(2, "d@x.example", "", "", "s", "x", {u.folder.file("gone.pdf")});
    EXPECT_FALSE(u.spooler->SpoolMessage(missing));
    EXPECT_EQ(u.failed, (std::vector<std::string>{"No Recipient E-mail Address Specified",
                                                  "The file you tried to attach does not exist"}));
    EXPECT_EQ(u.Files("Messages/Outbox").size(), 2u);

    // A reply address set up with its name still gives a bare address to the header (and so to
    // MAIL FROM at upload).
    keys::Set(u.settings, keys::REPLYADDRESS(4), Variant(std::string("Alice Example <alice@home.example>")));
    clsMessage fromNamed = Message(4, "g@x.example", "", "", "s", "x");
    ASSERT_TRUE(u.spooler->SpoolMessage(fromNamed));
    EXPECT_EQ(smtp_text::HeaderValue(TempFolder::read(u.folder.file("Messages/Outbox/04_outbound_0.eml")), "From"),
              "\"alice@home.example\" <alice@home.example>");

    // A file name may itself hold the list's ";".
    const std::string odd = u.folder.write("files/report;v2.txt", "odd name");
    clsMessage named = Message(3, "f@x.example", "", "", "s", "x", {odd});
    ASSERT_TRUE(u.spooler->SpoolMessage(named));
    EXPECT_EQ(AttachmentBytes(TempFolder::read(u.folder.file("Messages/Outbox/03_outbound_0.eml")), "report;v2.txt"),
              "odd name");

    // A hostile subject cannot add a header.
    clsMessage hostile = Message(2, "e@x.example", "", "", "hi\r\nBcc: evil@y.example", "x");
    ASSERT_TRUE(u.spooler->SpoolMessage(hostile));
    const std::string text = TempFolder::read(u.folder.file("Messages/Outbox/02_outbound_0.eml"));
    EXPECT_FALSE(smtp_text::HasHeader(text, "Bcc"));

    // An empty outbox only says so.
    Upload empty;
    empty.spooler->UploadSpooledMail();
    EXPECT_TRUE(empty.none);
    EXPECT_FALSE(empty.spooler->Sending());
}

TEST(SpoolUpload, AServerThatOffersOneLoginMechanismAloneTakesTheMail) {
    for (const char* leftOut : {"LOGIN", "PLAIN"}) {
        SCOPED_TRACE(std::string("without ") + leftOut);
        Upload u;
        SmtpPeerOptions o{leftOut == std::string("LOGIN") ? "127.0.52.1" : "127.0.52.2", "alice", "pw", {}};
        o.leaveOutAuth = {leftOut};
        SmtpPeer peer(u.folder.path(), o);
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        u.Account(0, peer, "alice", "pw");
        clsMessage m = Message(0, "a@x.example", "", "", "one mechanism", "hello\r\n");
        ASSERT_TRUE(u.spooler->SpoolMessage(m));
        ASSERT_TRUE(u.Run());
        EXPECT_TRUE(u.finished);
        EXPECT_TRUE(u.failed.empty()) << u.failed.front();
        EXPECT_EQ(peer.Messages().size(), 1u);
        EXPECT_EQ(peer.AuthCommands(), 1);
        EXPECT_EQ(peer.FailedLogins(), 0);
    }
}

TEST(SpoolUpload, EightBitTextIsDeclaredWhereTheServerTakesItAndQuotedPrintableElsewhere) {
    // Greek as well, so the text goes as UTF-8.
    const std::string body = "Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln \r\n" + std::string(90, 'z') +
                             " \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1\r\n.dot\r\n";
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "8BITMIME offered" : "7-bit server");
        Upload u;
        const auto server = u.Server(offered ? "127.0.52.3" : "127.0.52.4", offered);
        SmtpPeer& peer = *server;
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        const std::string attachment = u.folder.write("files/a.bin", Binary(500, 3));
        clsMessage m = Message(0, "a@x.example", "", "", "Gr\xc3\xbc\xc3\x9f""e", body, {attachment});
        ASSERT_TRUE(u.spooler->SpoolMessage(m));
        ASSERT_TRUE(u.Run());
        EXPECT_TRUE(u.failed.empty()) << u.failed.front();
        const auto got = peer.Messages();
        ASSERT_EQ(got.size(), 1u);
        const std::string& content = got[0].content;
        const bool declared = std::find(got[0].mailOptions.begin(), got[0].mailOptions.end(), "BODY=8BITMIME") !=
                              got[0].mailOptions.end();
        EXPECT_EQ(declared, offered);
        // The text part, whatever its encoding, is the text as written; the attachment is untouched.
        const size_t part = content.find("Content-Transfer-Encoding: ");
        ASSERT_NE(part, std::string::npos) << content;
        const size_t text = content.find("\r\n\r\n", part) + 4;
        const std::string encoded = content.substr(text, content.find("\r\n------_=_NextPart", text) - text);
        if (offered) {
            EXPECT_EQ(content.compare(part, 31, "Content-Transfer-Encoding: 8bit"), 0);
            EXPECT_EQ(encoded, body);
        } else {
            EXPECT_EQ(content.compare(part, 43, "Content-Transfer-Encoding: quoted-printable"), 0);
            EXPECT_EQ(modAttachments::DecodeQuotedPrintableExact(encoded), body) << encoded;
            for (unsigned char c : content) ASSERT_LT(c, 128) << content;
        }
        EXPECT_EQ(AttachmentBytes(content, "a.bin"), Binary(500, 3));
        // The sent copy holds the text as written, readable as it was.
        const auto sent = u.Files("Messages/Sent Items");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(TempFolder::read(u.folder.file("Messages/Sent Items/" + sent[0])).find(body), std::string::npos);
    }
}

// Addresses at international domains, sent from one, to a server without SMTPUTF8 (which reads its
// commands in ASCII only): the domains go in their ASCII form, in MAIL FROM and in RCPT TO; a
// message to an address whose local part is beyond ASCII cannot go there, is kept in the outbox at
// every upload with its reason told, and the messages after it still go.
TEST(SpoolUpload, InternationalDomainsGoInTheirAsciiFormWhereTheServerTakesAsciiOnly) {
    Upload u;
    SmtpPeerOptions o{"127.0.52.7", "alice", "pw", {}};
    o.offerSmtpUtf8 = false;
    SmtpPeer peer(u.folder.path(), o);
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    u.Account(0, peer, "alice", "pw");
    keys::Set(u.settings, keys::REPLYADDRESS(0), Variant(std::string("ana@m\xC3\xBCnchen.example")));
    clsMessage a = Message(0, "J\xC3\xB6rg <jorg@b\xC3\xBC" "cher.example>",
                           "li@\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "bo@x.example",
                           "international", "a\r\n");
    clsMessage b = Message(0, "m\xC3\xBCller@x.example", "", "", "local part", "b\r\n");
    clsMessage c = Message(0, "ok@x.example", "", "", "plain", "c\r\n");
    for (clsMessage* m : {&a, &b, &c}) ASSERT_TRUE(u.spooler->SpoolMessage(*m));
    for (int upload = 1; upload <= 2; ++upload) {
        SCOPED_TRACE(upload);
        u.failed.clear();
        u.finished = false;
        ASSERT_TRUE(u.Run());
        EXPECT_TRUE(u.finished);
        ASSERT_EQ(u.failed.size(), 1u);
        EXPECT_NE(u.failed[0].find("Not sent, kept in the outbox: 00_outbound_1.eml"), std::string::npos) << u.failed[0];
        EXPECT_NE(u.failed[0].find("m\xC3\xBCller@x.example cannot go to 127.0.52.7: the part before the \"@\" holds "
                                   "letters beyond ASCII, and the server takes addresses in ASCII only"),
                  std::string::npos)
            << u.failed[0];
        EXPECT_EQ(u.Files("Messages/Outbox"), (std::vector<std::string>{"00_outbound_1.eml"}));
    }
    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mailFrom, "ana@xn--mnchen-3ya.example");
    EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"jorg@xn--bcher-kva.example", "li@xn--r8jz45g.xn--zckzah",
                                                         "bo@x.example"}));
    EXPECT_NE(got[0].content.find("\r\n\r\na\r\n"), std::string::npos) << got[0].content;
    // The header names the same addresses as the envelope, in ASCII too: mail without SMTPUTF8
    // carries no text beyond ASCII in its header.
    const std::string header = got[0].content.substr(0, got[0].content.find("\r\n\r\n"));
    EXPECT_TRUE(std::all_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << header;
    for (const char* ascii : {"To: =?iso-8859-1?Q?J=F6rg?= <jorg@xn--bcher-kva.example>\r\n",
                              " <li@xn--r8jz45g.xn--zckzah>\r\n", "From: \"Account 0\" <ana@xn--mnchen-3ya.example>\r\n",
                              "@xn--mnchen-3ya.example>\r\n"})
        EXPECT_NE(header.find(ascii), std::string::npos) << ascii << "\n" << header;
    EXPECT_EQ(got[1].mailFrom, "ana@xn--mnchen-3ya.example");
    EXPECT_EQ(got[1].rcptTos, (std::vector<std::string>{"ok@x.example"}));
    EXPECT_EQ(u.Files("Messages/Sent Items").size(), 2u);
}

// A server that offers SMTPUTF8 takes the addresses as written, the MAIL FROM saying SMTPUTF8 where
// an address of the envelope is beyond ASCII, and only there.
TEST(SpoolUpload, AServerThatOffersSmtpUtf8TakesAddressesAsWritten) {
    Upload u;
    SmtpPeer peer(u.folder.path(), {"127.0.52.8", "alice", "pw", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    u.Account(0, peer, "alice", "pw");
    clsMessage a = Message(0, "m\xC3\xBCller@b\xC3\xBC" "cher.example", "", "", "beyond", "a\r\n");
    clsMessage b = Message(0, "ok@x.example", "", "", "plain", "b\r\n");
    for (clsMessage* m : {&a, &b}) ASSERT_TRUE(u.spooler->SpoolMessage(*m));
    ASSERT_TRUE(u.Run());
    EXPECT_TRUE(u.failed.empty()) << u.failed.front();
    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"m\xC3\xBCller@b\xC3\xBC" "cher.example"}));
    EXPECT_EQ(std::count(got[0].mailOptions.begin(), got[0].mailOptions.end(), "SMTPUTF8"), 1);
    EXPECT_EQ(got[1].rcptTos, (std::vector<std::string>{"ok@x.example"}));
    EXPECT_EQ(std::count(got[1].mailOptions.begin(), got[1].mailOptions.end(), "SMTPUTF8"), 0);
    EXPECT_TRUE(u.Files("Messages/Outbox").empty());
}

// A line longer than mail carries (998 bytes) goes as quoted-printable, in the outbox and on the
// wire, to a server that takes 8-bit text and to one that does not: its soft breaks give the text
// back as written, where a hard break put in a line break the user never typed.
TEST(SpoolUpload, ALineTooLongForMailGoesQuotedPrintableAndReadsBackAsWritten) {
    std::string paragraph;
    for (int i = 0; paragraph.size() < 2500; ++i)
        paragraph += "word" + std::to_string(i) + " with \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 = ok, ";
    // (The reader in this tree takes a soft break for a line break unless the text's first encoded
    // lines are full ones, so the long line without letters beyond ASCII comes first.)
    const std::string body = std::string(1500, 'x') + "\r\n" + paragraph + "end\r\n.dot\r\nshort line";
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "8BITMIME offered" : "7-bit server");
        Upload u;
        const auto server = u.Server(offered ? "127.0.143.3" : "127.0.143.4", offered);
        SmtpPeer& peer = *server;
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        clsMessage m = Message(0, "a@x.example", "", "", "long", body);
        ASSERT_TRUE(u.spooler->SpoolMessage(m));

        auto readsAsWritten = [&](const std::string& file) {
            const std::string text = TempFolder::read(file);
            EXPECT_FALSE(smtp_text::HasLongLine(text)) << file;
            EXPECT_EQ(smtp_text::HeaderValue(text, "Content-Transfer-Encoding"), "quoted-printable") << text;
            const std::shared_ptr<clsMessage> record = modLoadSaveMsg::ReadFullMessage(file);
            ASSERT_TRUE(record);
            EXPECT_TRUE(modMime::ExtractPlainMessage(*record) == body);
        };
        const auto outbox = u.Files("Messages/Outbox");
        ASSERT_EQ(outbox.size(), 1u);
        {
            SCOPED_TRACE("the outbox file");
            readsAsWritten(u.folder.file("Messages/Outbox/" + outbox[0]));
        }

        ASSERT_TRUE(u.Run());
        EXPECT_TRUE(u.failed.empty()) << u.failed.front();
        const auto got = peer.Messages();
        ASSERT_EQ(got.size(), 1u);
        const std::string& content = got[0].content;
        EXPECT_FALSE(smtp_text::HasLongLine(content));
        for (unsigned char c : content) ASSERT_LT(c, 128) << content;
        const size_t text = smtp_text::BodyStart(content);
        EXPECT_EQ(smtp_text::HeaderValue(content, "Content-Transfer-Encoding"), "quoted-printable");
        const std::string decoded = modAttachments::DecodeQuotedPrintableExact(content.substr(text));
        EXPECT_TRUE(decoded.substr(0, body.size()) == body);
        EXPECT_EQ(decoded.find_first_not_of("\r\n", body.size()), std::string::npos);
        const auto sent = u.Files("Messages/Sent Items");
        ASSERT_EQ(sent.size(), 1u);
        SCOPED_TRACE("the sent copy");
        readsAsWritten(u.folder.file("Messages/Sent Items/" + sent[0]));
    }
}

TEST(SpoolUpload, EachAccountsMessagesGoInTheOrderTheyWereSpooled) {
    Upload u;
    SmtpPeer peer(u.folder.path(), {"127.0.52.5", "alice", "pw", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    u.Account(0, peer, "alice", "pw");
    // The original took number 1 after an earlier message with 0 was sent; the reply then took the
    // free 0. Two more written in the same instant go by their numbers, 9 before 10.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-600);
    struct File {
        const char* name;
        const char* subject;
        int secondsAfter;
    } files[] = {{"00_outbound_0.eml", "reply", 60}, {"00_outbound_1.eml", "original", 0},
                 {"00_outbound_10.eml", "later b", 120}, {"00_outbound_9.eml", "later a", 120}};
    for (const File& f : files) {
        const std::string path =
            u.folder.write(std::string("Messages/Outbox/") + f.name,
                           std::string("From: <acct0@home.example>\r\nTo: <a@x.example>\r\nSubject: ") + f.subject +
                               "\r\n\r\ntext\r\n");
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(f.secondsAfter), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(u.Run());
    EXPECT_TRUE(u.failed.empty()) << u.failed.front();
    std::vector<std::string> order;
    for (const auto& m : peer.Messages()) order.push_back(smtp_text::HeaderValue(m.content, "Subject"));
    EXPECT_EQ(order, (std::vector<std::string>{"original", "reply", "later a", "later b"}));
}
