// What the message window sends is what the user wrote, as a real SMTP server receives it: a message
// forwarded as an attachment goes as itself, never encoded (RFC 2046 5.2.1), or as a file where the
// server cannot take it so; recipients keep the case they were typed in; a reply's quote keeps its
// no-break spaces.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTextEdit>

#include "EditorTestSupport.h"
#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/transport/SmtpText.h"
#include "testing/SmtpPeer.h"

using editor_testing::Program;
using testing_support::ReceivedMail;
using testing_support::SmtpPeer;

namespace {

const std::string kNbsp = "\xC2\xA0";

void UseServer(Program& p, const SmtpPeer& peer) {
    p.ReplyAddress(0, "alice@home.example");
    keys::Set(p.main, keys::SMTP(0), Variant(peer.Address()));
    keys::Set(p.main, keys::SMTPPORT(0), Variant(std::to_string(peer.Port())));
}

// Sends what the window holds and uploads the outbox: the one message the server received.
ReceivedMail SendAndReceive(Program& p, const SmtpPeer& peer, frmEmail* w) {
    w->findChild<QAction*>("send")->trigger();
    const std::vector<std::string> failed = editor_testing::UploadOutbox(p.main);
    EXPECT_TRUE(failed.empty()) << failed.front();
    const std::vector<ReceivedMail> got = peer.Messages();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? ReceivedMail{} : got.front();
}

// The parts of a multipart message exactly as they stand between its delimiter lines.
std::vector<std::string> Parts(const std::string& message) {
    const size_t body = smtp_text::BodyStart(message);
    const std::string delimiter = "\r\n--" + mime_header::ExtractBoundaryString(message.substr(0, body));
    std::vector<std::string> parts;
    size_t at = message.find(delimiter, body - 2);
    while (at != std::string::npos && message.compare(at + delimiter.size(), 2, "--") != 0) {
        const size_t start = message.find("\r\n", at + delimiter.size()) + 2;
        at = message.find(delimiter, start);
        parts.push_back(message.substr(start, at == std::string::npos ? std::string::npos : at - start));
    }
    return parts;
}

std::string PartHeaders(const std::string& type, const std::string& encoding, const std::string& name) {
    return "Content-Type: " + type + ";\r\n\tname=\"" + name + "\"\r\nContent-Transfer-Encoding: " + encoding +
           "\r\nContent-Disposition: attachment;\r\n\tfilename=\"" + name + "\"\r\n\r\n";
}

const std::string kHead =
    "From: Bob <bob@shop.example>\r\nTo: alice@home.example\r\nSubject: Budget: Q3/Q4\r\n"
    "Message-ID: <b1@shop.example>\r\nDate: Mon, 7 Dec 2026 09:00:00 +0000\r\nX-Message-Read: 1\r\n";

// A received message as the store keeps it: its own lines for the read mark, the receive date and
// the tags (empty) close the header block.
std::string StoredForm(const std::string& received) {
    const size_t blank = received.find("\r\n\r\n");
    return received.substr(0, blank + 2) + "X-Message-Read: 1\r\nX-Receive-Date: 2026-12-07 09:05:00\r\nX-Message-Tags: \r\n" +
           received.substr(blank + 2);
}

}  // namespace

// The forwarded message arrives as the recipient's reader must see it: the message as it was
// received, without the lines the store added to its file, its headers and body byte for byte (a line that starts with a dot too), 7bit when it is all 7-bit,
// 8bit where the server offers 8BITMIME, and otherwise (or with a NUL or a line mail cannot carry)
// a file of it in Base64, named after its subject.
TEST(SentAsWritten, AMessageForwardedAsAnAttachmentGoesAsItselfOrAsAFile) {
    enum Kind { SevenBit, EightBit, AsFile };
    struct Case {
        const char* what;
        std::string message;
        bool offer8BitMime;
        Kind kind;
    };
    const std::string received = smtp_text::RemoveHeader(kHead, "X-Message-Read");
    const std::string plain = received + "\r\n.A line that starts with a dot\r\nTotal: 5 EUR\r\n";
    const std::string utf8 = received + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                     "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n";
    const std::string longest = received + "\r\n" + std::string(998, 'x') + "\r\nend\r\n";
    const std::string tooLong = received + "\r\n" + std::string(999, 'x') + "\r\nend\r\n";
    const std::string withNul = received + "\r\nA" + std::string(1, '\0') + "B\r\n";
    const Case cases[] = {
        {"7-bit, server with 8BITMIME", plain, true, SevenBit},
        {"7-bit, server without 8BITMIME", plain, false, SevenBit},
        {"a line of 998 characters", longest, false, SevenBit},
        {"8-bit, server with 8BITMIME", utf8, true, EightBit},
        {"8-bit, server without 8BITMIME", utf8, false, AsFile},
        {"a line of 999 characters", tooLong, true, AsFile},
        {"a NUL", withNul, true, AsFile},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        testing_support::SmtpPeerOptions options;
        options.address = "127.0.218." + std::to_string(++n);
        options.offer8BitMime = c.offer8BitMime;
        SmtpPeer peer(p.folder.path(), options);
        ASSERT_TRUE(peer.Started()) << peer.StartError();
        UseServer(p, peer);
        // The store's file carries its own lines after those of the message as received.
        const std::string original = p.folder.write("Messages/Inbox/budget q3q4 (090000-261207).eml",
                                                    StoredForm(c.message));

        frmEmail* w = modEmail::ForwardFile(original, true);
        ASSERT_NE(w, nullptr);
        w->findChild<QLineEdit*>("txtTo")->setText("carol@dest.test");
        const ReceivedMail got = SendAndReceive(p, peer, w);
        const std::vector<std::string> parts = Parts(got.content);
        ASSERT_EQ(parts.size(), 2u) << got.content;
        const std::string& part = parts[1];
        const bool asked8Bit =
            std::find(got.mailOptions.begin(), got.mailOptions.end(), "BODY=8BITMIME") != got.mailOptions.end();
        EXPECT_EQ(asked8Bit, c.kind == EightBit);
        if (c.kind != AsFile) {
            EXPECT_EQ(part, PartHeaders("message/rfc822", c.kind == SevenBit ? "7bit" : "8bit",
                                        "budget q3q4 (090000-261207).eml") +
                                c.message);
            continue;
        }
        const std::string headers = PartHeaders("application/octet-stream", "base64", "Budget Q3Q4.eml");
        EXPECT_EQ(part.substr(0, headers.size()), headers) << part.substr(0, 400);
        if (part.compare(0, headers.size(), headers) != 0) continue;
        const std::string body = part.substr(headers.size());
        EXPECT_EQ(modAttachments::DecodeBase64Exact(body), c.message);
        for (size_t at = 0; at < body.size();) {
            const size_t end = std::min(body.find("\r\n", at), body.size());
            EXPECT_LE(end - at, 76u);
            at = end + 2;
        }
    }
}

// An outbox written before attached messages went unencoded holds one in Base64: it is decoded on
// its way out, and since the message never asked the server for 8-bit text, only a 7-bit one goes
// as itself.
TEST(SentAsWritten, AnAttachedMessageTheOutboxHoldsInBase64GoesUnencodedOrAsAFile) {
    Program p;
    SmtpPeer peer(p.folder.path(), {"127.0.218.11", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    UseServer(p, peer);
    const std::string seven = kHead + "\r\n.Dotted\r\nplain\r\n";
    const std::string eight = kHead + "\r\nK\xC3\xB6ln\r\n";
    auto part = [](const std::string& name, const std::string& message) {
        std::string lines;
        const QByteArray coded = QByteArray::fromStdString(message).toBase64();
        for (qsizetype i = 0; i < coded.size(); i += 76) lines += coded.mid(i, 76).toStdString() + "\r\n";
        return "--B\r\n" + PartHeaders("message/rfc822", "base64", name) + lines + "\r\n\r\n";
    };
    p.folder.write("Messages/Outbox/00_outbound_0.eml",
                   "From: \"alice@home.example\" <alice@home.example>\r\nTo: \"carol@dest.test\" <carol@dest.test>\r\n"
                   "Message-ID: <o1@home.example>\r\nSubject: Fwd: Budget\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed;\r\n\tboundary=\"B\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n"
                   "--B\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n\r\n\r\n\r\n"
                   "See both.\r\n\r\n" +
                       part("seven.eml", seven) + part("eight.eml", eight) + "--B--\r\n\r\n");
    const std::vector<std::string> failed = editor_testing::UploadOutbox(p.main);
    ASSERT_TRUE(failed.empty()) << failed.front();
    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 1u);
    const std::vector<std::string> parts = Parts(got[0].content);
    ASSERT_EQ(parts.size(), 3u) << got[0].content;
    EXPECT_EQ(parts[1], PartHeaders("message/rfc822", "7bit", "seven.eml") + seven);
    const std::string headers = PartHeaders("application/octet-stream", "base64", "Budget Q3Q4.eml");
    ASSERT_EQ(parts[2].substr(0, headers.size()), headers) << parts[2];
    EXPECT_EQ(modAttachments::DecodeBase64Exact(parts[2].substr(headers.size())), eight);
}

// The part before the "@" may be told apart by its case where the mail is delivered: each address
// goes to the server and into the header as it was typed; one named twice in other capitals still
// goes to the server once.
TEST(SentAsWritten, RecipientsGoAsTheyWereTyped) {
    Program p;
    SmtpPeer peer(p.folder.path(), {"127.0.218.12", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    UseServer(p, peer);
    const std::string original = p.folder.write("Messages/Inbox/budget (090000-261207).eml",
                                                kHead + "\r\nTotal: 5 EUR\r\n");
    frmEmail* w = modEmail::ForwardFile(original, true);
    ASSERT_NE(w, nullptr);
    w->findChild<QLineEdit*>("txtTo")->setText("fwd-L2@dest.test");
    w->findChild<QLineEdit*>("txtCC")->setText("Kim O <Kim.O@Dest.Test>, FWD-l2@dest.test");
    const ReceivedMail got = SendAndReceive(p, peer, w);
    EXPECT_EQ(got.rcptTos, (std::vector<std::string>{"fwd-L2@dest.test", "Kim.O@Dest.Test"}));
    EXPECT_EQ(smtp_text::HeaderValue(got.content, "To"), "\"fwd-L2@dest.test\" <fwd-L2@dest.test>");
    EXPECT_EQ(smtp_text::HeaderValue(got.content, "Cc"),
              "\"Kim O\" <Kim.O@Dest.Test>,     \"FWD-l2@dest.test\" <FWD-l2@dest.test>");
}

// A no-break space keeps a number or a name together; a reply quotes it as such, the window's own
// copy gives it as such, and it goes out as such.
TEST(SentAsWritten, AReplyQuotesNoBreakSpacesAsTheyStand) {
    Program p;
    SmtpPeer peer(p.folder.path(), {"127.0.218.13", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    UseServer(p, peer);
    const std::string line = "Price:" + kNbsp + "10" + kNbsp + "000 EUR for Dr." + kNbsp + "Who";
    const std::string original = p.folder.write(
        "Messages/Inbox/prices (090000-261207).eml",
        kHead + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
            line + "\r\nSecond line\r\n");
    frmEmail* w = modEmail::ReplyToFile(original, false, false);
    ASSERT_NE(w, nullptr);
    auto* box = w->findChild<QTextEdit*>("TB1");
    const QString quoted = QString::fromStdString("> " + line + "\n> Second line");
    EXPECT_TRUE(body_box::Text(box).contains(quoted)) << body_box::Text(box).toStdString();
    EXPECT_NE(w->BodyText().find("> " + line + "\r\n> Second line"), std::string::npos) << w->BodyText();

    // The window's copy, from its menu and from the keyboard.
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    box->setTextCursor(all);
    QApplication::clipboard()->clear();
    w->findChild<QAction*>("mnuCopy")->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(quoted)) << QApplication::clipboard()->text().toStdString();
    QApplication::clipboard()->clear();
    box->copy();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(quoted)) << QApplication::clipboard()->text().toStdString();

    const ReceivedMail got = SendAndReceive(p, peer, w);
    clsMessage received;
    received.CreateFromText(got.content, false);
    ASSERT_GE(received.MimePartCount(), 1);
    const std::string text = received.MimePart(1).Content;
    EXPECT_NE(text.find("> " + line + "\r\n> Second line"), std::string::npos) << text;
}
