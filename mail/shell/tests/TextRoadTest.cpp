// Text in any language along the whole road: one message of each shape mail arrives in (UTF-8 and
// Latin-1 bodies, quoted-printable and Base64, encoded words and raw 8-bit headers, an RFC 2231 file
// name) scanned from a real POP3 server, downloaded, listed, previewed, opened, read from the server,
// answered with letters of several scripts, and sent through the outbox to a real SMTP server. At
// every step the text must show exactly as it was written, never as mojibake or "?".
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QDir>
#include <QUrl>
#include <map>
#include <set>
#include <sys/stat.h>

#include "mail/editor/frmEmail.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmSearch.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "mail/transport/frmGetMail.h"
#include "platform/CodePage.h"
#include "testing/Pop3Peer.h"
#include "testing/SmtpPeer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;
using shell_test::Trigger;

namespace {

// The POP3 peer and the SMTP peer each get their own loopback address; the settings written below
// point account 0 at both of them.
constexpr const char* kPop = "127.0.41.1";
constexpr const char* kSmtp = "127.0.41.2";

// Each script here takes a different UTF-8 length. The German letters take two bytes, Cyrillic
// two, the Japanese three, and the emoji four, since it lies outside the Basic Multilingual Plane.
// So every decoder on the road meets every byte length.
const std::string kWorld = "Grüße Привет 日本語 😀";

// QByteArray::toBase64 gives one unbroken line with no line breaks. The utf8-base64 body therefore
// arrives as a single encoded line.
std::string B64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }

// Every byte beyond printable ASCII as =XX, in lines of at most 76 with soft breaks.
std::string Qp(const std::string& text) {
    // Bytes from 0 to 126 other than '=' pass through raw, including '\r', so a CRLF in the input
    // stays a hard line break.
    static const char* hex = "0123456789ABCDEF";
    std::string out, line;
    for (unsigned char c : text) {
        // Each byte becomes one piece. For 'ü', the UTF-8 bytes 0xC3 0xBC become "=C3" and "=BC":
        // 0xC3 >> 4 is 12, giving 'C', and 0xC3 & 15 is 3.
        std::string piece = c == '=' || c > 126 ? std::string("=") + hex[c >> 4] + hex[c & 15] : std::string(1, char(c));
        // A newline ends the encoded line. The '\r' before it is already in the line, so the
        // output keeps CRLF, and the length count starts again at zero.
        if (c == '\n') {
            out += line + "\n";
            line.clear();
            continue;
        }
        // The break is decided before a piece is added, so a three-character =XX triplet is never
        // split. Take a line of 74 characters and the piece "=D0": 74 + 3 > 75, so the line ends
        // first. The bytes of one multi-byte letter can still land on both sides of a soft break.
        if (line.size() + piece.size() > 75) {
            out += line + "=\r\n";
            line.clear();
        }
        line += piece;
    }
    return out + line;
}

// Builds an RFC 2047 Q-encoded word. A space becomes '_', while '=', '?', '_' and non-ASCII bytes
// become =XX, so none of them can end the word or be read as a space. For example,
// Latin1("Jürgen") gives "=?ISO-8859-1?Q?J=FCrgen?=".
std::string QWord(const std::string& charset, const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "=?" + charset + "?Q?";
    for (unsigned char c : text) {
        if (c == ' ') out += '_';
        else if (c > 126 || c == '=' || c == '?' || c == '_') out += std::string("=") + hex[c >> 4] + hex[c & 15];
        else out += char(c);
    }
    return out + "?=";
}

// This is only applied to text whose letters all exist in Latin-1, so each letter becomes exactly
// one byte.
std::string Latin1(const std::string& utf8) { return QString::fromStdString(utf8).toLatin1().toStdString(); }

// Pairs the raw header and body bytes of one message with the text the windows must show. The id
// also becomes the local part of the Message-ID and the trace label. An empty attachment means no
// attachment is checked.
struct Shape {
    std::string id;
    std::string fromHeader, subjectHeader, rest;   // rest: MIME headers, the empty line and the body
    std::string from, subject, bodyLine, attachment;   // as every window must show them
};

// There are seven shapes, all with distinct subjects, so later maps keyed by subject never
// collide. latin1-bare has no MIME headers and carries raw Latin-1 bytes in both subject and body,
// so the reader must cope with no declared charset. rfc2231 percent-encodes the UTF-8 file name in
// both name* and a folded filename* parameter.
std::vector<Shape> Shapes() {
    const std::string body = "Text: " + kWorld;
    const std::string latin = "Grüße aus Köln, schön!";
    const std::string name = "Привет 日本語 😀.txt";
    return {
        {"utf8-8bit", "Ann <ann@example.org>", "=?UTF-8?B?" + B64(kWorld) + "?=",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
             body + "\r\nschön\r\n",
         "Ann <ann@example.org>", kWorld, body, ""},
        {"latin1-qp", QWord("ISO-8859-1", Latin1("Jürgen")) + " <jue@example.org>",
         QWord("ISO-8859-1", Latin1("Grüße aus Köln")),
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n\r\n" + Qp(Latin1(latin)) + "\r\n",
         "Jürgen <jue@example.org>", "Grüße aus Köln", latin, ""},
        {"latin1-bare", "Zoe <zoe@example.org>", Latin1("Köln ohne Zeichensatz"),
         "\r\n" + Latin1(latin) + "\r\n", "Zoe <zoe@example.org>", "Köln ohne Zeichensatz", latin, ""},
        // The last line is long enough to be wrapped with soft breaks, some of them inside letters.
        {"utf8-qp", "Bob <bob@example.org>", QWord("utf-8", "QP " + kWorld),
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n\r\n" + Qp("QP Grüße Привет\r\n日本語 😀\r\nПривет Привет Привет Привет Привет Привет") + "\r\n",
         "Bob <bob@example.org>", "QP " + kWorld, "QP Grüße Привет", ""},
        {"utf8-base64", "Cy <cy@example.org>", "=?utf-8?b?" + B64("B64 " + kWorld) + "?=",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n" + B64("B64 " + body + "\r\n") + "\r\n",
         "Cy <cy@example.org>", "B64 " + kWorld, "B64 " + body, ""},
        {"raw-8bit", "Zoë Ångström <zoe@example.net>", "Raw " + kWorld,
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nRaw " + body + "\r\n",
         "Zoë Ångström <zoe@example.net>", "Raw " + kWorld, "Raw " + body, ""},
        {"rfc2231", "Dee <dee@example.org>", "=?UTF-8?Q?Anhang_=F0=9F=98=80?=",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nAttached " + body +
             "\r\n--b1\r\nContent-Type: text/plain; name*=UTF-8''" +
             QUrl::toPercentEncoding(QString::fromStdString(name)).toStdString() +
             "\r\nContent-Disposition: attachment;\r\n filename*=UTF-8''" +
             QUrl::toPercentEncoding(QString::fromStdString(name)).toStdString() +
             "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + B64("x") + "\r\n--b1--\r\n",
         "Dee <dee@example.org>", "Anhang 😀", "Attached " + body, name},
    };
}

// Every shape gets the same To and Date headers, and the shape's rest follows directly. For
// latin1-bare, rest begins with the empty line, so the headers end right after Date.
std::string Raw(const Shape& s) {
    return "From: " + s.fromHeader + "\r\nTo: Me <me@example.test>\r\nSubject: " + s.subjectHeader +
           "\r\nMessage-ID: <" + s.id + "@example.org>\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n" + s.rest;
}

// Widget text is read through platform::ToSystemText so it can be compared as std::string with the
// expected values above.
std::string Text(const QLineEdit* box) { return platform::ToSystemText(box->text()); }
std::string Text(const QTextEdit* box) { return platform::ToSystemText(box->toPlainText()); }
std::string Text(const QTreeWidgetItem* row, int column) { return platform::ToSystemText(row->text(column)); }

// Returns the first top-level message window that is not in writing mode and whose current message
// has exactly this subject, or null. Callers poll it until the window appears.
frmEmail* OpenReadWindowOf(const std::string& subject) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmEmail*>(w); e && !e->WritingMode() && e->CurrentMessage() &&
                                                   e->CurrentMessage()->Subject() == subject)
            return e;
    return nullptr;
}

}  // namespace

TEST(TextRoad, EveryShapeShowsExactlyFromServerListToTheSmtpPeer) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    // The POP3 mailbox for alice/secret lives under the test folder.
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {kPop, "alice", "secret"});
    // The SMTP peer gets empty user and password; its port is read back below for the settings.
    testing_support::SmtpPeer smtp(f.dir.path(), {kSmtp, "", "", {}});
    const std::vector<Shape> shapes = Shapes();
    std::vector<std::string> serverMail;
    for (const Shape& s : shapes) serverMail.push_back(Raw(s));
    // The raw messages are seeded in shape order, one per shape.
    pop.Seed(serverMail);
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();
    // Both servers are configured as account 0, and SMTPPORT0 takes the SMTP peer's actual port.
    f.Settings("Corvex.ini", {"SERVER0," + std::string(kPop), "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20", "SMTP0," + std::string(kSmtp),
                              "SMTPPORT0," + std::to_string(smtp.Port())});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    // A run counts as ended only once Checking is false and LastRunEndText is non-empty. That is
    // why LastRunEndText is cleared before each run is started.
    auto runEnded = [&] { return !main.Checking && !main.LastRunEndText.empty(); };

    // The server list: every sender and subject as written.
    main.LastRunEndText.clear();
    main.ToolbarButton("scan")->click();
    ASSERT_TRUE(RunUntil(runEnded, 60000)) << pop.Log();
    std::map<std::string, QTreeWidgetItem*> serverRow;
    // Row 0 is skipped. The remaining rows are keyed by the text of column 3, which is compared to
    // the subject, while column 2 is checked against the sender.
    for (int i = 1; i < main.ListServerMail->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = main.ListServerMail->topLevelItem(i);
        serverRow[Text(row, 3)] = row;
    }
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.id);
        // On failure, every subject the list does show is printed in brackets, so mojibake is
        // visible in the log.
        ASSERT_TRUE(serverRow.count(s.subject)) << "no server row shows " << s.subject << " but " << [&] {
            std::string all;
            for (const auto& [subject, row] : serverRow) all += "[" + subject + "] ";
            return all;
        }();
        EXPECT_EQ(Text(serverRow[s.subject], 2), s.from);
    }

    // "Read Message" fetches one from the server into a message window that shows its text.
    for (const Shape& s : {shapes[0], shapes[1]}) {
        SCOPED_TRACE(s.id);
        // This leaves exactly this row selected and makes it current without touching the
        // selection. The simulated mouse-up then lets the form take the new selection before
        // ReadMessageFromServer runs.
        main.ListServerMail->clearSelection();
        serverRow[s.subject]->setSelected(true);
        main.ListServerMail->setCurrentItem(serverRow[s.subject], 0, QItemSelectionModel::NoUpdate);
        main.ListServerMail_MouseUp(Qt::LeftButton);
        main.ReadMessageFromServer();
        ASSERT_TRUE(RunUntil([&] { return OpenReadWindowOf(s.subject) != nullptr; }, 15000))
            << main.PanelText(1) << " / " << f.File("log.txt");
        // The read window's subject field already carries the "Re: " prefix.
        EXPECT_EQ(Text(OpenReadWindowOf(s.subject)->findChild<QLineEdit*>("txtSubject")), "Re: " + s.subject);
        QPointer<frmEmail> read = OpenReadWindowOf(s.subject);
        EXPECT_NE(read->BodyText().find(s.bodyLine), std::string::npos) << read->BodyText();
        read->close();
        // Waits for the fetch session to finish before the next message is selected; the result is
        // not asserted.
        RunUntil([&] { return !main.fGetMail->SessionRunning(); }, 20000);
    }

    // Download, then the mailer's list and preview.
    main.LastRunEndText.clear();
    main.DownloadMail(false);
    ASSERT_TRUE(RunUntil(runEnded, 60000)) << pop.Log();
    main.SwitchToMailer();
    frmMailer& m = *main.fMailer;
    MessageListModel& list = *m.ListModel();
    // Waits until all seven downloaded messages are listed.
    ASSERT_TRUE(RunUntil([&] { return list.Count() == int(shapes.size()); }, 10000)) << f.File("log.txt");
    std::map<std::string, int> rowOf;
    for (int r = 0; r < list.Count(); ++r) rowOf[list.CellText(r, MessageListModel::ColSubject)] = r;
    QTreeView* view = m.MessageList();
    // Sends a press and then a release at the centre of the row's subject cell, in viewport
    // coordinates. The press carries LeftButton in its buttons and the release carries none, as Qt
    // reports a real click.
    auto clickRow = [&](int row) {
        const QPoint at = view->visualRect(list.index(row, MessageListModel::ColSubject)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &click);
        }
    };
    const std::string typed = "Antwort: " + kWorld;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.id);
        ASSERT_TRUE(rowOf.count(s.subject)) << "no list row shows " << s.subject;
        const int row = rowOf[s.subject];
        // The From column shows only the display name that modSubs::ExtractName takes from the
        // sender.
        EXPECT_EQ(list.CellText(row, MessageListModel::ColFrom), modSubs::ExtractName(s.from));
        // The subject is checked through the model's data() as well as through CellText.
        EXPECT_EQ(platform::ToSystemText(list.data(list.index(row, MessageListModel::ColSubject)).toString()), s.subject);
        clickRow(row);
        ASSERT_TRUE(m.cPreviewMessage);
        EXPECT_EQ(m.cPreviewMessage->Subject(), s.subject);
        const std::string preview = Text(m.findChild<QTextEdit*>("txtMessage"));
        EXPECT_NE(preview.find(s.bodyLine), std::string::npos) << preview;
        // These are the byte patterns left when UTF-8 is shown as a single-byte charset: C3 lead
        // bytes show as "Ã", Cyrillic as "Ð" or "Ñ", E2 80 as "â€", and emoji as "ð" followed by
        // 0x9F. The "?" check means no preview may contain a question mark, and no body here does.
        for (const char* mojibake : {"Ã", "Ð", "Ñ", "â€", "ð\u009F", "?"}) EXPECT_EQ(preview.find(mojibake), std::string::npos) << preview;
        if (!s.attachment.empty()) {
            EXPECT_NE(m.cPreviewMessage->AttachmentFilenames().find(s.attachment), std::string::npos);
        }

        // The message window.
        m.OpenSelectedMessage();
        QPointer<frmEmail> open = qobject_cast<frmEmail*>(m.LastMessageWindow());
        ASSERT_FALSE(open.isNull());
        EXPECT_EQ(Text(open->findChild<QLineEdit*>("txtSubject")), "Re: " + s.subject);   // ready for an answer
        EXPECT_NE(open->BodyText().find(s.bodyLine), std::string::npos) << open->BodyText();
        if (!s.attachment.empty()) {
            bool listed = false;
            for (const auto& [text, tag] : open->AttachmentRows()) listed = listed || text.find(s.attachment) != std::string::npos;
            EXPECT_TRUE(listed) << s.attachment;
        }
        open->close();

        // The reply quotes the decoded text and carries what is typed in any script.
        Trigger(m, "reply");
        QPointer<frmEmail> reply = qobject_cast<frmEmail*>(m.LastMessageWindow());
        ASSERT_FALSE(reply.isNull());
        EXPECT_EQ(Text(reply->findChild<QLineEdit*>("txtSubject")), "Re: " + s.subject);
        EXPECT_NE(reply->BodyText().find("> " + s.bodyLine), std::string::npos) << reply->BodyText();
        // Types the multi-script answer at the cursor of the reply's body editor.
        reply->findChild<QTextEdit*>("TB1")->textCursor().insertText(QString::fromStdString(typed));
        // Counts the outbox's .eml files in either case; a successful send must add one within
        // five seconds.
        const auto outbox = [] {
            return QDir(QString::fromStdString(modSubs::OutboxPath)).entryList({"*.eml", "*.EML"}, QDir::Files).size();
        };
        const qsizetype before = outbox();
        Trigger(*reply, "send");
        EXPECT_TRUE(RunUntil([&] { return outbox() > before; }, 5000));
    }

    // Search finds words of the body in any case and script; the quick filter finds them in the list's fields.
    const std::map<std::string, std::set<std::string>> bodiesWith = {
        {"SCHÖN", {kWorld, "Grüße aus Köln", "Köln ohne Zeichensatz"}},
        {"привет", {kWorld, "QP " + kWorld, "B64 " + kWorld, "Raw " + kWorld, "Anhang 😀"}}};
    // Each search runs over the inbox with the word as its only non-empty criterion. "SCHÖN" must
    // match the lower-case "schön" in the UTF-8 body and in both Latin-1 bodies. "привет" must
    // match the capitalised "Привет" in the five bodies built from kWorld.
    for (const auto& [word, subjects] : bodiesWith) {
        SCOPED_TRACE(word);
        mail_search::Searcher search;
        search.criteria = mail_search::Criteria::Read("", "", "", word, "");
        std::set<std::string> found;
        search.OnMatch = [&found](const clsMessage& msg) { found.insert(msg.Subject()); };
        search.SearchFolder(modSubs::InboxPath);
        EXPECT_EQ(found, subjects);
    }
    auto* quickFilter = m.findChild<QLineEdit*>("txtSearchString");
    ASSERT_TRUE(quickFilter);
    // The quick filter matches only list fields. That is why "Anhang 😀" is missing from
    // withPrivet: its Привет is only in the body.
    quickFilter->setText(QString::fromStdString("ПРИВЕТ"));
    m.ApplySearchString();
    const std::set<std::string> withPrivet = {kWorld, "QP " + kWorld, "B64 " + kWorld, "Raw " + kWorld};
    ASSERT_TRUE(RunUntil([&] { return list.Count() == int(withPrivet.size()); }, 5000)) << list.Count();
    std::set<std::string> filtered;
    for (int r = 0; r < list.Count(); ++r) filtered.insert(list.CellText(r, MessageListModel::ColSubject));
    EXPECT_EQ(filtered, withPrivet);
    // Clearing and reapplying the filter restores the full list.
    quickFilter->clear();
    m.ApplySearchString();

    // Upload: every reply reaches the SMTP server and reads back exactly.
    Trigger(m, "keyUpload");
    // Waits until sending is over and the SMTP peer holds one reply per shape.
    ASSERT_TRUE(RunUntil([&] { return !main.Sending && smtp.Messages().size() == shapes.size(); }, 60000))
        << f.File("log.txt");
    std::map<std::string, clsMessage> arrived;
    for (const testing_support::ReceivedMail& mail : smtp.Messages()) {
        // Each reply must be valid UTF-8 or declare the ISO-8859-1 charset.
        EXPECT_TRUE(platform::IsUtf8(mail.content) || mail.content.find("charset=\"iso-8859-1\"") != std::string::npos);
        clsMessage parsed;
        parsed.CreateFromText(mail.content, false);
        // Replies are keyed by their parsed subject, which is the original subject with "Re: " in
        // front.
        arrived[parsed.Subject()] = parsed;
    }
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.id);
        ASSERT_TRUE(arrived.count("Re: " + s.subject)) << "no reply arrived for " << s.subject;
        const clsMessage& got = arrived["Re: " + s.subject];
        // Each reply must carry the typed text and the quoted body line, and it must contain no
        // '?' left by a failed conversion.
        EXPECT_NE(got.StrippedBody.find(typed), std::string::npos) << got.StrippedBody;
        EXPECT_NE(got.StrippedBody.find("> " + s.bodyLine), std::string::npos) << got.StrippedBody;
        EXPECT_EQ(got.StrippedBody.find('?'), std::string::npos) << got.StrippedBody;
    }
}
