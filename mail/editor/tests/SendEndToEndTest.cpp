// A user reads a message, replies with a template and a signature, attaches a file and sends it; an
// upload delivers it to a real SMTP server, where it arrives with its attachments byte for byte, the
// reply lands in Sent Items and the original is marked replied.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "EditorTestSupport.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/frmResponseTemplate.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "mail/transport/SmtpText.h"
#include "testing/SmtpPeer.h"

using editor_testing::Program;
using testing_support::SmtpPeer;
using testing_support::TempFolder;

namespace {

// Fills n bytes from a linear congruential step, keeping bits 16 to 23 of each new state. The same
// seed always gives the same bytes, so the test can compare what arrives with what it wrote. The
// bytes include NULs and high values, so an attachment only matches if its encoding keeps every
// byte.
std::string Binary(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

// Lists only the .eml files directly inside folder, as full paths; QDir::Files leaves out
// subfolders, and a missing folder gives an empty list.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    for (const QString& f : QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.eml")}, QDir::Files))
        out.push_back(folder + "/" + f.toStdString());
    return out;
}

}  // namespace

TEST(SendEndToEnd, ReplyWithTemplateAndAttachmentsArrivesWholeAndMarksTheOriginal) {
    Program p;
    // The peer takes the login alice / s3cret, so the account keys below switch authentication on
    // with the same name and password, or the upload would be refused.
    SmtpPeer peer(p.folder.path(), {"127.0.26.1", "alice", "s3cret", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    p.ReplyAddress(0, "alice@home.example");
    keys::Set(p.main, keys::SMTP(0), Variant(peer.Address()));
    keys::Set(p.main, keys::SMTPPORT(0), Variant(std::to_string(peer.Port())));
    keys::Set(p.main, keys::SMTPAuth(0), Variant(true));
    keys::Set(p.main, keys::SMTPUNAME(0), Variant(std::string("alice")));
    keys::SetPassword(p.main, keys::SMTPPWD(0), "s3cret");
    // The reply is composed from an Inbox message, so this Inbox signature is the one the text
    // must carry after the template's words (checked at the end).
    p.folder.write("Messages/Inbox/sig.txt", "Alice\r\nSales desk");

    // The original already has a References line, so the reply's References must keep <q0@...> and
    // then add this Message-ID; its receive date and body are checked again after the file is
    // marked replied.
    const std::string original = p.folder.write(
        "Messages/Inbox/order question (101010-261207).eml",
        "From: Bob Buyer <bob@shop.example>\r\nTo: alice@home.example\r\nSubject: Order question\r\n"
        "Date: Mon, 7 Dec 2026 09:00:00 +0000\r\nMessage-ID: <q1@shop.example>\r\nReferences: <q0@shop.example>\r\n"
        "X-Receive-Date: 2026-12-07 09:01:00\r\nX-Message-Read: 1\r\n\r\nWhere is my order?\r\n");
    const std::string brochure = Binary(40000, 3);
    // The template's attachment line names brochure.pdf, which is written beside it, so picking
    // the template attaches these 40000 bytes.
    p.folder.write("Data/Autoreply/order status.txt",
                   "subject:Your order\r\nattachment:brochure.pdf\r\nYour order left us today.\r\n");
    p.folder.write("Data/Autoreply/brochure.pdf", brochure);
    const std::string invoice = Binary(11401, 5);
    const std::string invoicePath = p.folder.write("files/invoice.bin", invoice);

    frmEmail* w = modEmail::OpenMessageFile(original);
    ASSERT_NE(w, nullptr);
    std::vector<std::string> marked;
    // Every MarkReplied signal is recorded; sending must emit it exactly once, for this file.
    QObject::connect(w, &frmEmail::MarkReplied, [&](const std::string& f) { marked.push_back(f); });
    w->findChild<QAction*>("reply")->trigger();
    ASSERT_TRUE(w->IsReply());

    // The handler is registered before the templates action opens the dialog; OK then picks
    // whatever template the dialog preselected for the subject set next.
    editor_testing::WhenShown<frmResponseTemplate>(
        [](frmResponseTemplate& t) { t.findChild<QPushButton*>("cmdOK")->click(); });
    w->findChild<QLineEdit*>("txtSubject")->setText("order status");
    w->findChild<QAction*>("templates")->trigger();
    platform::DialogAnswer chose;
    chose.text = invoicePath;
    // The file-open answer must be queued before attach is triggered, because the attach action
    // asks for the file when it runs.
    p.dialogs.answer("FileOpen", chose);
    w->findChild<QAction*>("attach")->trigger();
    // Two rows: the brochure from the template and the invoice picked by hand.
    ASSERT_EQ(w->AttachmentRows().size(), 2u);
    w->findChild<QAction*>("send")->trigger();
    ASSERT_EQ(marked.size(), 1u);
    // Send only writes the message into the Outbox; nothing reaches the server until UploadOutbox.
    ASSERT_EQ(Files(p.Store("Outbox")).size(), 1u);

    const std::vector<std::string> failed = editor_testing::UploadOutbox(p.main);
    // The streamed failed.front() is evaluated only when the assertion fails, so the list is never
    // empty there.
    ASSERT_TRUE(failed.empty()) << failed.front();

    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mailFrom, "alice@home.example");
    EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"bob@shop.example"});
    clsMessage received;
    received.CreateFromText(got[0].content, false);
    EXPECT_EQ(received.Subject(), "Your order");
    std::map<std::string, std::string> parts;
    std::string text;
    // MIME parts are numbered from 1. Parts without a file name are text and are joined; the
    // others are decoded so they can be compared byte for byte.
    for (int i = 1; i <= received.MimePartCount(); ++i) {
        const clsMimeType& part = received.MimePart(i);
        if (part.Filename.empty()) text += part.Content;
        else parts[part.Filename] = modAttachments::DecodeBase64Exact(part.Content);
    }
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts["brochure.pdf"], brochure);
    EXPECT_EQ(parts["invoice.bin"], invoice);
    // The thread goes on, and the text starts with what the user wrote.
    EXPECT_EQ(smtp_text::HeaderValue(got[0].content, "In-Reply-To"), "<q1@shop.example>");
    EXPECT_EQ(smtp_text::HeaderValue(got[0].content, "References"), "<q0@shop.example> <q1@shop.example>");
    EXPECT_TRUE(smtp_text::HeaderValue(got[0].content, "Message-ID").ends_with("@home.example>"));
    // rfind with position 0 can only match at the start, so 0 means the text begins with the
    // template's words.
    EXPECT_EQ(text.rfind("Your order left us today.", 0), 0u) << text;
    // Expected order: template text, blank lines, the Inbox signature, the attribution line, then
    // the quoted original.
    EXPECT_NE(text.find("Your order left us today.\r\n\r\n\r\nAlice\r\nSales desk\r\nBob Buyer wrote: \r\n\r\n> Where is my order?"),
              std::string::npos)
        << text;

    // A successful upload moves the message out of the Outbox into Sent Items, and the original's
    // file gains the replied mark while keeping its own header lines and body.
    EXPECT_TRUE(Files(p.Store("Outbox")).empty());
    EXPECT_EQ(Files(p.Store("Sent Items")).size(), 1u);
    const std::string after = TempFolder::read(original);
    EXPECT_NE(after.find("X-Message-Replied: 1"), std::string::npos);
    EXPECT_NE(after.find("X-Receive-Date: 2026-12-07 09:01:00"), std::string::npos);
    EXPECT_NE(after.find("\r\n\r\nWhere is my order?\r\n"), std::string::npos);
}

// Display names reach the window decoded and without their quotes, so a comma inside one stands
// bare ("Smith, John <john@x.example>"); the server must still hear of each person once, by address
// only, and the header must pair each name with its own address.
TEST(SendEndToEnd, ReplyToAllNamesEachPersonOnceWhateverTheirNamesHold) {
    Program p;
    // Empty name and password: no authentication keys are set for this peer.
    SmtpPeer peer(p.folder.path(), {"127.0.51.1", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    p.ReplyAddress(0, "alice@home.example");
    keys::Set(p.main, keys::SMTP(0), Variant(peer.Address()));
    keys::Set(p.main, keys::SMTPPORT(0), Variant(std::to_string(peer.Port())));
    const std::string original = p.folder.write(
        "Messages/Inbox/plan (101010-261207).eml",
        "From: \"Smith, John\" <john@x.example>\r\n"
        "To: alice@home.example, =?utf-8?Q?M=C3=BCller,_Hans?= <hans@y.example>\r\n"
        "Cc: \"Doe, Jane\" <jane@z.example>, John@x.example\r\nSubject: Plan\r\nMessage-ID: <p1@x.example>\r\n"
        "Date: Mon, 7 Dec 2026 09:00:00 +0000\r\n\r\nLet us meet.\r\n");

    // Called with these arguments, the window replies to everyone on the original, as the
    // recipient list below expects.
    frmEmail* w = modEmail::ReplyToFile(original, true, false);
    ASSERT_NE(w, nullptr);
    w->findChild<QAction*>("send")->trigger();
    const std::vector<std::string> failed = editor_testing::UploadOutbox(p.main);
    ASSERT_TRUE(failed.empty()) << failed.front();

    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 1u);
    // John is listed in From and, with other capitals, in Cc, yet the server gets his address
    // once; the sender comes first and the user's own To address is kept.
    EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"john@x.example", "jane@z.example", "alice@home.example",
                                                        "hans@y.example"}));
    const std::string& content = got[0].content;
    EXPECT_NE(content.find("To: \"Smith, John\" <john@x.example>\r\n"), std::string::npos) << content;
    EXPECT_NE(content.find("Cc: \"Doe,Jane\" <jane@z.example>, \r\n"), std::string::npos) << content;
    // The decoded name is expected back in ISO-8859-1 Q-encoding, with its comma written as =2C.
    EXPECT_NE(content.find("=?iso-8859-1?Q?M=FCller=2CHans?= <hans@y.example>"), std::string::npos) << content;
    EXPECT_NE(content.find("In-Reply-To: <p1@x.example>\r\n"), std::string::npos) << content;
}
