// The message list answering the user: its context menu's captions and entries, the navigation
// keys, rows dragged out as files, and the preview's duplicate of a selected text.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTreeView>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>

#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"

using namespace mailer_testing;

namespace {
struct ListInput : MailerFixture {
    QAction* Entry(const char* name) { return w->ListMenu()->findChild<QAction*>(name); }
    std::string Text(const char* name) { return Entry(name)->text().toStdString(); }
    bool Shown(const char* name) { return Entry(name)->isVisible(); }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier), release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w->MessageList(), &press);
        QCoreApplication::sendEvent(w->MessageList(), &release);
    }
    std::string Previewed() { return w->cPreviewMessage ? w->cPreviewMessage->Subject() : std::string(); }
};
}  // namespace

TEST_F(ListInput, RightClickCaptionsFollowTheMessagesAddresses) {
    Put("Inbox", {.subject = "plain", .from = "Ann <ann@example.org>"});
    Put("Inbox", {.subject = "several", .received = "2025-12-02 09:00:00", .to = "bob@example.net, cy@example.net"});
    Put("Inbox", {.subject = "relayed", .received = "2025-12-03 09:00:00", .from = "Ann <ann@example.org>",
                  .body = "x\r\n"});
    // A distinct Sender header: a second entry of each kind.
    WriteFile(modSubs::InboxPath + "/relayed.eml",
              "Sender: List <list@lists.example>\r\n" + ReadFile(modSubs::InboxPath + "/relayed.eml"));
    Open();

    w->ListView1_RightClick(RowOf("plain"));
    ASSERT_EQ(menusShown.back(), "mnuRightClick");
    EXPECT_EQ(Previewed(), "plain");
    EXPECT_EQ(Text("mnuReplyToSender"), "Reply to ann@example.org");
    EXPECT_EQ(Text("mnuAddToContacts0"), "Add ann@example.org to Contacts");
    EXPECT_EQ(Text("mnuCopySender0"), "Copy ann@example.org to Clipboard");
    EXPECT_EQ(Text("mnuBounce"), "Bounce message to <ann@example.org>");
    for (const char* second : {"mnuReply", "mnuAddToContacts1", "mnuCopySender1"}) EXPECT_FALSE(Shown(second)) << second;
    EXPECT_FALSE(Shown("mnuReplyToAll"));
    EXPECT_FALSE(Shown("mnuSaveAllAttach"));

    w->ListView1_RightClick(RowOf("relayed"));
    EXPECT_EQ(Previewed(), "relayed");
    EXPECT_EQ(Text("mnuReply"), "Reply to list@lists.example");
    EXPECT_EQ(Text("mnuReplyToSender"), "Reply to ann@example.org");
    EXPECT_EQ(Text("mnuAddToContacts1"), "Add ann@example.org to Contacts");
    for (const char* second : {"mnuReply", "mnuAddToContacts1", "mnuCopySender1"}) EXPECT_TRUE(Shown(second)) << second;

    w->ListView1_RightClick(RowOf("several"));
    EXPECT_TRUE(Shown("mnuReplyToAll"));
    // The clicked row is the one the commands act on.
    EXPECT_EQ(w->SelectedRows(), std::vector<int>{RowOf("several")});
}

TEST_F(ListInput, NavigationKeysPreviewTheRowReachedAndStopAtTheEnds) {
    Put("Inbox", {.subject = "a", .received = "2025-12-01 09:00:00"});
    Put("Inbox", {.subject = "b", .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "c", .received = "2025-12-03 09:00:00"});
    Open();
    ASSERT_EQ(Previewed(), "c");   // the listing previews the newest
    Key(Qt::Key_Down);
    EXPECT_EQ(Previewed(), "c");
    Key(Qt::Key_Up);
    EXPECT_EQ(Previewed(), "b");
    Key(Qt::Key_Home);
    EXPECT_EQ(Previewed(), "a");
    EXPECT_EQ(w->SelectedRows(), std::vector<int>{0});
    Key(Qt::Key_End);
    EXPECT_EQ(Previewed(), "c");
}

// A letter typed in the list moved the highlight to the next row whose subject starts with it, but
// the preview stayed, and Ctrl+W answered the message previewed, not the one highlighted. The
// preview and the commands on the selected message follow the current row however it moves, and
// each move reads its message once.
TEST_F(ListInput, ALetterTypedInTheListMovesThePreviewAndTheReplyWithTheHighlight) {
    Put("Inbox", {.subject = "Book recommendation", .received = "2025-12-01 09:00:00", .from = "Bea <bea@example.org>"});
    Put("Inbox", {.subject = "Another thing", .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "Your weekly digest", .received = "2025-12-03 09:00:00", .from = "News <news@example.org>"});
    Open();
    ASSERT_EQ(Previewed(), "Your weekly digest");
    QTreeView* list = w->MessageList();
    int loads = 0;
    QObject::connect(w->PreviewText(), &QTextEdit::textChanged, [&loads] { ++loads; });
    w->MessagePreview();
    const int perLoad = loads;
    ASSERT_GT(perLoad, 0);

    // A click on a subject: the letters typed then look through the subjects.
    loads = 0;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(List().index(RowOf("Another thing"), MessageListModel::ColSubject)).center());
    EXPECT_EQ(Previewed(), "Another thing");
    EXPECT_EQ(loads, perLoad) << "the click read the message once";

    loads = 0;
    QTest::keyClick(list, Qt::Key_B);
    EXPECT_EQ(w->SelectedRows(), std::vector<int>{RowOf("Book recommendation")});
    EXPECT_EQ(Previewed(), "Book recommendation");
    EXPECT_EQ(loads, perLoad);

    emit w->findChild<QShortcut*>("keyReply")->activated();
    auto* reply = qobject_cast<frmEmail*>(w->LastMessageWindow());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->findChild<QLineEdit*>("txtSubject")->text().toStdString(), "Re: Book recommendation");
    EXPECT_NE(reply->findChild<QLineEdit*>("txtTo")->text().toStdString().find("bea@example.org"), std::string::npos);

    loads = 0;
    Key(Qt::Key_Down);
    EXPECT_EQ(Previewed(), "Another thing");
    EXPECT_EQ(loads, perLoad) << "the key read the message once";
    reply->close();
}

// Where the columns are wider than the list, a click on a row selects and previews it and leaves
// the columns where the user scrolled them, also once the view's delayed scroll after a click is
// due; so do the navigation keys. Only the user scrolls the list sideways.
TEST_F(ListInput, AClickOrAKeyOnARowLeavesTheColumnsWhereTheUserScrolledThem) {
    const std::string longSubject(120, 'w');
    Put("Inbox", {.subject = "a" + longSubject, .received = "2025-12-01 09:00:00"});
    Put("Inbox", {.subject = "b" + longSubject, .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "c" + longSubject, .received = "2025-12-03 09:00:00"});
    Open();
    QTreeView* list = w->MessageList();
    list->setColumnWidth(MessageListModel::ColSubject, list->viewport()->width() + 2000);
    QCoreApplication::processEvents();
    QScrollBar* across = list->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);

    for (const int scrolled : {0, across->maximum() / 3}) {
        SCOPED_TRACE("scrolled to " + std::to_string(scrolled));
        across->setValue(scrolled);
        // A click in the Subject column where it shows.
        const QRect cell = list->visualRect(List().index(RowOf("a" + longSubject), MessageListModel::ColSubject));
        const QPoint at(std::clamp(cell.left() + 20, 5, list->viewport()->width() - 5), cell.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        EXPECT_EQ(across->value(), scrolled);
        EXPECT_EQ(Previewed(), "a" + longSubject);
        Key(Qt::Key_Down);
        EXPECT_EQ(Previewed(), "b" + longSubject);
        EXPECT_EQ(across->value(), scrolled);
    }
}

TEST_F(ListInput, RowsLeaveAsFilePathsLastRowFirst) {
    Put("Inbox", {.subject = "a", .received = "2025-12-01 09:00:00"});
    Put("Inbox", {.subject = "b", .read = false, .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "c", .received = "2025-12-03 09:00:00"});
    Open();
    Select({"a", "b", "c"});
    std::unique_ptr<QMimeData> data(List().mimeData({List().index(0, 0), List().index(1, 0), List().index(2, 0)}));
    std::vector<std::string> files;
    for (const QUrl& u : data->urls()) files.push_back(QFileInfo(u.toLocalFile()).fileName().toStdString());
    EXPECT_EQ(files, (std::vector<std::string>{"c.eml", "B.EML", "a.eml"}));
    EXPECT_TRUE(data->hasFormat(frmMailer::kMessageDragType));
    EXPECT_EQ(List().supportedDragActions(), Qt::CopyAction);
}

TEST_F(ListInput, DuplicateOfSelectedTextIsANewMessageBesideTheShownOne) {
    Put("Inbox", {.subject = "source", .read = false, .body = "First line.\r\nSecond line.\r\n"});
    Put("Inbox", {.subject = "PART: done", .received = "2025-12-02 09:00:00"});
    Open();
    w->MessageList()->setCurrentIndex(List().index(RowOf("source"), 0));
    ASSERT_EQ(Previewed(), "source");
    QTextEdit* text = w->PreviewText();

    w->mnuDupeEmail_Click();   // nothing selected: nothing made
    EXPECT_EQ(Names(modSubs::InboxPath).size(), 3u);   // two messages and the tag file

    const int at = text->toPlainText().indexOf("Second");
    ASSERT_GE(at, 0);
    QTextCursor c(text->document());
    c.setPosition(at);
    c.setPosition(at + 11, QTextCursor::KeepAnchor);
    text->setTextCursor(c);
    const int unread = modMailSubs::ReadUnreadTag(modSubs::InboxPath);
    w->mnuDupeEmail_Click();
    w->mnuDupeEmail_Click();
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), unread + 2) << "the source is unread: so are its duplicates";

    std::vector<std::string> dupes;
    for (const std::string& n : Names(modSubs::InboxPath))
        if (n.rfind("DUPEMSG", 0) == 0) dupes.push_back(n);
    ASSERT_EQ(dupes.size(), 2u) << "two duplicates in one second get two names";
    const std::string saved = ReadFile(modSubs::InboxPath + "/" + dupes[0]);
    EXPECT_NE(saved.find("\r\nSubject: PART: source\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\n\r\nSecond line"), std::string::npos);
    EXPECT_EQ(saved.find("First line"), std::string::npos);
    EXPECT_EQ(Previewed(), "source") << "the message the text came from stays shown";
    const std::vector<std::string> subjects = Column(MessageListModel::ColSubject);
    EXPECT_EQ(std::count(subjects.begin(), subjects.end(), std::string("PART: source")), 2);
    EXPECT_EQ(w->CacheFor(modSubs::InboxPath)->Count(), 4);
    // A duplicate of a duplicate gets no second prefix.
    w->MessageList()->setCurrentIndex(List().index(RowOf("PART: done"), 0));
    ASSERT_EQ(Previewed(), "PART: done");
    text->selectAll();
    w->mnuDupeEmail_Click();
    const std::vector<std::string> names = Names(modSubs::InboxPath);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("dupemsg", 0) == 0; }), 1);
    // The subject is the file's own: the rows read from the disk again say which is the part.
    w->RescanSingleFolder();
    const std::vector<std::string> again = Column(MessageListModel::ColSubject);
    EXPECT_EQ(std::count(again.begin(), again.end(), std::string("PART: source")), 2);
    EXPECT_EQ(std::count(again.begin(), again.end(), std::string("PART: done")), 2);
    EXPECT_EQ(std::count(again.begin(), again.end(), std::string("source")), 1);
}

namespace {
// The header block of a stored message, and the unfolded value of its one field of that name
// ("" when none; a field given twice is a failure of its own).
std::string HeaderBlock(const std::string& file) { return file.substr(0, file.find("\r\n\r\n") + 2); }
std::string Field(const std::string& block, const std::string& name) {
    std::string value;
    int seen = 0;
    for (size_t at = 0; at < block.size();) {
        const size_t end = block.find("\r\n", at);
        const std::string line = block.substr(at, end - at);
        at = end + 2;
        if (line.size() <= name.size() || line[name.size()] != ':' ||
            QString::fromStdString(line.substr(0, name.size())).compare(QString::fromStdString(name), Qt::CaseInsensitive))
            continue;
        ++seen;
        value = line.substr(name.size() + 1);
        while (at < block.size() && (block[at] == ' ' || block[at] == '\t')) {
            const size_t next = block.find("\r\n", at);
            value += block.substr(at, next - at);
            at = next + 2;
        }
    }
    EXPECT_LE(seen, 1) << name << " given " << seen << " times in\n" << block;
    return QString::fromStdString(value).trimmed().toStdString();
}
}  // namespace

// The duplicate was written under the source's Content-Transfer-Encoding though its text was the
// decoded one: a base64 source's duplicate read as noise, a quoted-printable one lost what followed
// each "=". Its text now reads back as it was selected, whatever the source's encoding or parts,
// under a type and encoding of its own; the source's Message-ID is not carried over.
TEST_F(ListInput, DuplicateOfASelectionReadsBackAsSelectedWhateverTheSourcesEncoding) {
    const std::string longLine(1500, 'x');
    struct Case {
        std::string subject, contentHeaders, body;
        QString from, to;              // the selection: from the start of `from` to the end of `to`
        std::string encoding, charset;  // what the duplicate is stored as
    };
    const Case cases[] = {
        {"base64", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
         Base64("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 42 \xE2\x82\xAC pro Person\r\nZweite Zeile\r\nDritte\r\n"),
         QStringLiteral("K"), QStringLiteral("Zweite Zeile"), "quoted-printable", "windows-1252"},
        {"quoted", "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable\r\n",
         "<img width=3D41 height=3D3>\r\nhttps://example.org/?id=3D42&ref=3D7E\r\nLast=\r\n line\r\n",
         QStringLiteral("<img"), QStringLiteral("ref=7E"), "7bit", "iso-8859-1"},
        {"parts",
         "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n",
         "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             Base64("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text\r\nnext line\r\n") +
             "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>page</p>\r\n--b1--\r\n",
         QString::fromUtf8("\xE6\x97\xA5"), QStringLiteral("next"), "quoted-printable", "UTF-8"},
        {"long", "Content-Transfer-Encoding: 7bit\r\n", "start " + longLine + " end\r\n", QStringLiteral("start"),
         QStringLiteral("end"), "quoted-printable", "iso-8859-1"},
    };
    MakeFolders({"Inbox"});
    for (const Case& c : cases) PutAsSent(c.subject, c.contentHeaders, c.body);
    Open();
    QTextEdit* text = w->PreviewText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        w->MessageList()->setCurrentIndex(List().index(RowOf(c.subject), 0));
        ASSERT_EQ(Previewed(), c.subject);
        const QString shown = body_box::Text(text);
        const qsizetype from = shown.indexOf(c.from), to = shown.indexOf(c.to);
        ASSERT_TRUE(from >= 0 && to >= 0) << shown.toStdString();
        QTextCursor sel(text->document());
        sel.setPosition(body_box::BoxPosition(text->document(), int(from)));
        sel.setPosition(body_box::BoxPosition(text->document(), int(to + c.to.size())), QTextCursor::KeepAnchor);
        text->setTextCursor(sel);
        const QString selected = shown.mid(from, to + c.to.size() - from);
        w->mnuDupeEmail_Click();

        const int row = RowOf("PART: " + c.subject);
        ASSERT_GE(row, 0);
        const std::string saved = ReadFile(List().RowAt(row).msg->Filename());
        const std::string head = HeaderBlock(saved);
        EXPECT_EQ(Field(head, "Content-Transfer-Encoding"), c.encoding);
        EXPECT_EQ(Field(head, "Content-Type"), "text/plain; charset=\"" + c.charset + "\"");
        EXPECT_EQ(Field(head, "Subject"), "PART: " + c.subject);
        EXPECT_NE(Field(head, "Message-ID"), "<" + c.subject + "@example.org>");
        EXPECT_EQ(Field(head, "Message-ID").substr(0, 1), "<");
        EXPECT_EQ(saved.find("--b1"), std::string::npos);
        for (size_t at = 0, end; (end = saved.find("\r\n", at)) != std::string::npos; at = end + 2)
            EXPECT_LE(end - at, 998u) << "a line mail cannot carry";

        // Shown, the duplicate reads as the text selected.
        w->MessageList()->setCurrentIndex(List().index(row, 0));
        ASSERT_EQ(Previewed(), "PART: " + c.subject);
        EXPECT_EQ(body_box::Text(text).toStdString(), QString(selected).replace(QChar::ParagraphSeparator, '\n').toStdString());
    }
}
