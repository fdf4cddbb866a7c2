// The mailer window on a desktop with a window manager, driven by real mouse clicks and key strokes
// through the X server: links clicked in the preview, a letter typed in the message list and the
// reply that follows it, and a duplicate of text selected with the mouse and made from the
// preview's own menu. Each check runs in a child of the test program on that display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "mail/editor/BodyBox.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsMessage.h"
#include "platform/Dialogs.h"
#include "testing/WindowManagerDisplay.h"

using namespace mailer_testing;
using testing_support::FramedAndActive;
using testing_support::RealClick;
using testing_support::RunFor;
using testing_support::RunUntil;
using testing_support::XTool;

namespace {

// What reaches the desktop's opener of web addresses.
class Opened : public QObject {
    Q_OBJECT
public:
    QStringList urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url.toString(QUrl::FullyEncoded); }
};

struct MailerDesktopChild : MailerFixture {
    // A box on this desktop would wait for a user ("No reply address set up" when a reply opens):
    // each gives its cancel answer instead.
    platform::dialogs::NobodyAnswers noBoxes{[](const platform::DialogRequest&) {}};
    // The mailer as the program shows it (its menus pop up for real), framed and in front.
    void OpenInFront() {
        Open();
        w->PopupMenu = [](QMenu* menu) { menu->exec(QCursor::pos()); };
        ASSERT_TRUE(FramedAndActive(*w)) << "the mailer is not framed and in front";
    }
    std::string Previewed() { return w->cPreviewMessage ? w->cPreviewMessage->Subject() : std::string(); }
    // A real click on a row's subject, which selects the row; the next click waits so that the two
    // do not make a double click.
    void ClickRow(const std::string& subject) {
        QTreeView* list = w->MessageList();
        const QModelIndex cell = List().index(RowOf(subject), MessageListModel::ColSubject);
        list->scrollTo(cell);
        RealClick(list->viewport(), list->visualRect(cell).center());
        RunFor(QApplication::doubleClickInterval() + 100);
    }
    // Where a position of the preview's text lies in its viewport, brought into view first.
    QPoint InView(int textPosition) {
        QTextEdit* pane = w->PreviewText();
        QTextCursor c(pane->document());
        c.setPosition(body_box::BoxPosition(pane->document(), textPosition));
        pane->setTextCursor(c);
        pane->ensureCursorVisible();
        RunFor(50);
        return pane->cursorRect(c).center();
    }
};

void RunOnADesktop(const char* child) {
    testing_support::RunChildTest(QStringLiteral("MailerDesktopChild.") + QLatin1String(child));
}

}  // namespace

TEST_F(MailerDesktopChild, DISABLED_LinksOpenWithAClickOnAnyLine) {
    std::string longPath;
    while (longPath.size() < 2400) longPath += "a1b2c3d4e5";
    const std::vector<std::string> links = {"https://example.org/first?id=42", "http://example.org/second",
                                            "https://example.org/" + longPath, "https://example.org/inline"};
    Put("Inbox", {.subject = "Links", .body = "The pages:\r\n" + links[0] + "\r\n" + links[1] + "\r\n" + links[2] +
                                              "\r\nand see " + links[3] + " too\r\n"});
    Opened opened;
    for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    ASSERT_NO_FATAL_FAILURE(OpenInFront());
    ASSERT_EQ(Previewed(), "Links");
    const QString body = body_box::Text(w->PreviewText());
    for (const std::string& link : links) {
        SCOPED_TRACE(link.substr(0, 40));
        const qsizetype at = body.indexOf(QString::fromStdString(link));
        ASSERT_GE(at, 0);
        const qsizetype before = opened.urls.size();
        RealClick(w->PreviewText()->viewport(), InView(int(at + qsizetype(link.size()) / 2)));
        ASSERT_TRUE(RunUntil([&] { return opened.urls.size() > before; }, 10000)) << "the link did not open";
        EXPECT_EQ(opened.urls.back().toStdString(), link);
        RunFor(QApplication::doubleClickInterval() + 100);
    }
    EXPECT_EQ(opened.urls.size(), qsizetype(links.size()));
    for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(MailerDesktop, ALinkOnALineOfItsOwnOpensWithAClickInThePreview) { RunOnADesktop("DISABLED_LinksOpenWithAClickOnAnyLine"); }

TEST_F(MailerDesktopChild, DISABLED_ALetterTypedThenCtrlWAnswersTheHighlightedMessage) {
    Put("Inbox", {.subject = "Book recommendation", .received = "2025-12-01 09:00:00", .from = "Bea <bea@example.org>"});
    Put("Inbox", {.subject = "Another thing", .received = "2025-12-02 09:00:00"});
    Put("Inbox", {.subject = "Your weekly digest", .received = "2025-12-03 09:00:00", .from = "News <news@example.org>"});
    ASSERT_NO_FATAL_FAILURE(OpenInFront());
    ClickRow("Your weekly digest");
    ASSERT_EQ(Previewed(), "Your weekly digest");

    XTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("b")});
    ASSERT_TRUE(RunUntil([&] { return w->SelectedRows() == std::vector<int>{RowOf("Book recommendation")}; }, 10000))
        << "the letter moves the highlight";
    EXPECT_TRUE(RunUntil([&] { return Previewed() == "Book recommendation"; }, 10000)) << Previewed();

    XTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
    ASSERT_TRUE(RunUntil([&] { return w->LastMessageWindow() != nullptr; }, 10000)) << "no reply opened";
    QWidget* reply = w->LastMessageWindow();
    EXPECT_EQ(reply->findChild<QLineEdit*>("txtSubject")->text().toStdString(), "Re: Book recommendation");
    EXPECT_NE(reply->findChild<QLineEdit*>("txtTo")->text().toStdString().find("bea@example.org"), std::string::npos);
    reply->close();
}

TEST(MailerDesktop, ALetterTypedInTheListThenCtrlWAnswersTheHighlightedMessage) {
    RunOnADesktop("DISABLED_ALetterTypedThenCtrlWAnswersTheHighlightedMessage");
}

TEST_F(MailerDesktopChild, DISABLED_DuplicatesOfSelectionsReadBack) {
    struct Case {
        std::string subject, contentHeaders, body;
        QString selected;   // the preview's first two lines
    };
    const Case cases[] = {
        {"In base64", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
         Base64("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 42 \xE2\x82\xAC pro Person\r\nZweite Zeile\r\nDritte\r\n"),
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 42 \xE2\x82\xAC pro Person\nZweite Zeile")},
        {"Quoted printable", "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable\r\n",
         "<img width=3D41 height=3D3>\r\nhttps://example.org/?id=3D42&ref=3D7E\r\nLast=\r\n line\r\n",
         QStringLiteral("<img width=41 height=3>\nhttps://example.org/?id=42&ref=7E")},
    };
    MakeFolders({"Inbox"});
    for (const Case& c : cases) PutAsSent(c.subject, c.contentHeaders, c.body);
    ASSERT_NO_FATAL_FAILURE(OpenInFront());
    QTextEdit* pane = w->PreviewText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        ClickRow(c.subject);
        ASSERT_EQ(Previewed(), c.subject);
        // The first two lines, selected with the mouse: pressed before the first character, let go
        // after the last.
        const QPoint from = pane->viewport()->mapToGlobal(InView(0) + QPoint(1, 0));
        const QPoint to = pane->viewport()->mapToGlobal(InView(int(c.selected.size())) - QPoint(1, 0));
        pane->setTextCursor(QTextCursor(pane->document()));
        XTool(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()), QString::number(from.y()),
               QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("--sync"),
               QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(RunUntil([&] { return pane->textCursor().hasSelection(); }, 10000)) << "nothing selected";
        RunFor(200);
        ASSERT_EQ(body_box::SelectedText(pane->textCursor()).replace(QChar::ParagraphSeparator, '\n').toStdString(),
                  c.selected.toStdString());

        // The preview's menu, opened on the selection with the right button; its entry chosen with a
        // click once the menu is up.
        QTimer choose;
        QObject::connect(&choose, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* dupe = menu ? menu->findChild<QAction*>("mnuDupeEmail") : nullptr;
            if (!dupe || !menu->actions().contains(dupe) || menu->actionGeometry(dupe).isEmpty()) return;
            choose.stop();
            RealClick(menu, menu->actionGeometry(dupe).center());
        });
        choose.start(50);
        const QPoint middle = pane->cursorRect(pane->textCursor()).center() - QPoint(4, 0);
        RealClick(pane->viewport(), middle, 3);
        ASSERT_TRUE(RunUntil([&] { return RowOf("PART: " + c.subject) >= 0; }, 20000)) << "no duplicate listed";
        choose.stop();

        ClickRow("PART: " + c.subject);
        ASSERT_EQ(Previewed(), "PART: " + c.subject);
        EXPECT_EQ(body_box::Text(pane).toStdString(), c.selected.toStdString());
    }
}

TEST(MailerDesktop, DuplicatesOfABase64AndAQuotedPrintableSelectionReadBack) {
    RunOnADesktop("DISABLED_DuplicatesOfSelectionsReadBack");
}

#include "MailerDesktopTests.moc"
