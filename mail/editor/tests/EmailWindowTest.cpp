// The message window: reading, new messages, replies and forwards, the close prompt, the picker,
// sending to the outbox and marking the answered message replied, and the body's commands.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QTextCursor>
#include <QUrl>
#include <utility>

#include "EditorTestSupport.h"
#include "mail/editor/BodyBox.h"
#include "mail/editor/clsContacts.h"
#include "mail/editor/frmContacts.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modLinks.h"
#include "mail/editor/frmResponseTemplate.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modMime.h"
#include "mail/model/TextBits.h"
#include "mail/editor/EditorText.h"
#include "mail/transport/SmtpText.h"
#include "testing/ModalSteps.h"
#include "platform/ProgramFolder.h"
#include "testing/TextLayout.h"

using editor_testing::Program;
using testing_support::TempFolder;

namespace {

const char* const kMessage =
    "From: \"Ann Smith\" <ann@example.com>\r\n"
    "To: me@home.example, bob@x.example\r\n"
    "Cc: carol@y.example\r\n"
    "Reply-To: replies@example.com\r\n"
    "Subject: Quarterly report\r\n"
    "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
    "Message-ID: <abc123@example.com>\r\n"
    "X-Receive-Date: 2026-12-07 10:05:00\r\n"
    "X-Message-Read: 1\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n"
    "\r\n"
    "--XX\r\n"
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "\r\n"
    "Hello,\r\nsee www.example.com and write to Sales@Example.com.\r\n"
    "--XX\r\n"
    "Content-Type: application/octet-stream; name=\"one.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"one.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEC\r\n"
    "--XX\r\n"
    "Content-Type: text/plain; name=\"two.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"two.txt\"\r\n"
    "\r\n"
    "second\r\n"
    "--XX\r\n"
    "Content-Type: application/pdf; name=\"three.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"three.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0=\r\n"
    "--XX--\r\n";

class EmailWindow : public ::testing::Test {
protected:
    void SetUp() override {
        p.ReplyAddress(0, "me@home.example");
        p.ReplyAddress(5, "work@home.example");
        p.folder.write("Messages/sig.txt", "  Default Sig  ");
        p.folder.write("Messages/Inbox/sig.txt", "Inbox Sig");
        file = p.folder.write("Messages/Inbox/quarterly report (100500-261207).eml", kMessage);
    }
    void TearDown() override {
        std::vector<QPointer<frmEmail>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<frmEmail*>(w)) open.emplace_back(e);
        for (auto& e : open) delete e.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class T>
    static T* Child(frmEmail* w, const char* name) {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    static QString Body(frmEmail* w) { return Child<QTextEdit>(w, "TB1")->toPlainText(); }
    static void SetCaret(frmEmail* w, int pos) {
        QTextEdit* tb = Child<QTextEdit>(w, "TB1");
        QTextCursor c = tb->textCursor();
        c.setPosition(pos);
        tb->setTextCursor(c);
    }
    static void Key(frmEmail* w, int key, Qt::KeyboardModifiers mods) {
        QTextEdit* tb = Child<QTextEdit>(w, "TB1");
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(tb, &press);
    }
    static bool Visible(frmEmail* w, const char* name) { return !Child<QWidget>(w, name)->isHidden(); }
    // The message windows on screen besides w, as a click in w opened them.
    static std::vector<frmEmail*> OtherWindows(frmEmail* w) {
        std::vector<frmEmail*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<frmEmail*>(t); e && e != w && e->isVisible()) out.push_back(e);
        return out;
    }
    static bool ButtonVisible(frmEmail* w, const char* key) { return Child<QAction>(w, key)->isVisible(); }
    // The files a double click on a row of the shown window's attachment list hands to the desktop,
    // the warning answered with Open.
    static std::vector<std::string> OpenedByDoubleClick(frmEmail* w, int row) {
        std::vector<std::string> opened;
        modAttachments::SetDocumentOpener([&](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        auto* list = Child<QTreeWidget>(w, "lstAttach");
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        testing_support::WhenTopLevelShown(QStringLiteral("frmAttachWarning"), [](QWidget* warning) {
            warning->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
            warning->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        list->scrollToItem(list->topLevelItem(row));
        const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        modAttachments::SetDocumentOpener(nullptr);
        return opened;
    }

    Program p;
    std::string file;
};

std::vector<std::string> UnderlinedRuns(QTextEdit* box) {
    std::vector<std::string> runs;
    const QString text = box->toPlainText();
    std::string run;
    for (int i = 0; i <= int(text.size()); ++i) {
        QTextCursor c(box->document());
        c.setPosition(std::min(i + 1, int(text.size())));
        const bool on = i < int(text.size()) && c.charFormat().fontUnderline();
        if (on) run += text[i].toLatin1();
        else if (!run.empty()) runs.push_back(std::exchange(run, {}));
    }
    return runs;
}

}  // namespace

TEST_F(EmailWindow, ReadShowsHeadersAttachmentsInPartOrderAndLinks) {
    frmEmail* w = modEmail::OpenMessageFile(file);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->WritingMode());
    EXPECT_EQ(Child<QLabel>(w, "lblFrom")->text(), "Ann Smith <ann@example.com>");
    EXPECT_EQ(Child<QLabel>(w, "lblTo")->text(), "me@home.example, bob@x.example");
    EXPECT_EQ(Child<QLabel>(w, "lblDateLab")->text(), "Date:");
    EXPECT_FALSE(w->windowIcon().isNull());
    // A window that reads is titled with the subject as it is, not the answer's "Re: " form.
    EXPECT_EQ(w->windowTitle(), "Quarterly report");
    // The In-Reply-To label is emptied after filling set it.
    EXPECT_EQ(Child<QLabel>(w, "lblInReplyTo")->text(), "");
    const auto rows = w->AttachmentRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"one.bin", "2"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"two.txt", "3"}));
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"three.pdf", "4"}));
    EXPECT_TRUE(Visible(w, "lstAttach"));
    // The caption beside the list is not cut in the desktop's font, nor does it reach into the list.
    const QLabel* caption = Child<QLabel>(w, "lblAttach");
    EXPECT_GE(caption->width(), caption->sizeHint().width());
    EXPECT_LT(caption->geometry().right(), Child<QWidget>(w, "lstAttach")->x());
    for (const char* hidden : {"cmbFrom", "txtTo", "txtCC", "txtSubject", "chkBCC"}) EXPECT_FALSE(Visible(w, hidden)) << hidden;
    EXPECT_TRUE(ButtonVisible(w, "reply"));
    EXPECT_FALSE(ButtonVisible(w, "send"));
    EXPECT_FALSE(ButtonVisible(w, "attach"));
    EXPECT_TRUE(Child<QTextEdit>(w, "TB1")->isReadOnly());
    EXPECT_TRUE(Body(w).contains("Hello,\nsee www.example.com"));
    // Links are marked by the routine the mailer's preview uses: the same text, the same runs (an
    // address keeps the sentence's full stop, as the preview marks it).
    QTextEdit preview;
    preview.setPlainText(Body(w));
    modLinks::UnderlineLinks(&preview);
    EXPECT_EQ(UnderlinedRuns(Child<QTextEdit>(w, "TB1")), UnderlinedRuns(&preview));
    EXPECT_EQ(UnderlinedRuns(&preview), (std::vector<std::string>{"www.example.com", "Sales@Example.com."}));
    // Ctrl and Alt keys change nothing in a read window.
    const QString before = Body(w);
    SetCaret(w, 0);
    Key(w, Qt::Key_1, Qt::AltModifier);
    Key(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Body(w), before);
    // A read window closes without a question.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(p.dialogs.prompts().empty());
}

// A page whose picture came with a Content-ID and no file name: the list shows the picture under a
// made-up name, and a double click on it opens that picture.
TEST_F(EmailWindow, APictureWithoutANameIsListedAndOpens) {
    const std::string offer = p.folder.write(
        "Messages/Inbox/offer (100500-261207).eml",
        "From: shop@example.org\r\nTo: me@home.example\r\nSubject: Offer\r\nX-Message-Read: 1\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
        "--R\r\nContent-Type: text/html\r\n\r\n<p>Lower your mortgage payments</p><img src=\"cid:pic@x\">\r\n"
        "--R\r\nContent-Type: image/gif\r\nContent-ID: <pic@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray("GIF89a").toBase64().toStdString() + "\r\n--R--\r\n");
    frmEmail* w = modEmail::OpenMessageFile(offer);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Body(w).contains("Lower your mortgage payments"));
    const auto rows = w->AttachmentRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"View email as web page.html", "1"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"image1.gif", "2"}));

    const std::vector<std::string> opened = OpenedByDoubleClick(w, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(opened[0])).fileName(), "image1.gif");
    QFile gif(QString::fromStdString(opened[0]));
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    EXPECT_EQ(gif.readAll(), QByteArray("GIF89a"));
}

// A message that is one forwarded message, beside nothing else, shows none of the inner header
// lines as its text; the list holds it, and a double click opens it with its own text. Parts that
// came without a name and are not text are listed as well.
TEST_F(EmailWindow, AForwardedMessageAsTheWholeBodyIsListedAndOpens) {
    const std::string whole = p.folder.write(
        "Messages/Inbox/forwarded (100500-261207).eml",
        "From: relay@example.org\r\nTo: me@home.example\r\nSubject: Fwd: the original\r\nX-Message-Read: 1\r\n"
        "MIME-Version: 1.0\r\nContent-Type: message/rfc822\r\n\r\n"
        "From: inner@example.org\r\nSubject: the original\r\n\r\nThe original words.\r\n");
    frmEmail* w = modEmail::OpenMessageFile(whole);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Body(w).contains("inner@example.org")) << Body(w).toStdString();
    EXPECT_EQ(w->AttachmentRows(), (std::vector<std::pair<std::string, std::string>>{{"Attached_Msg 1.eml", "1"}}));
    EXPECT_TRUE(Visible(w, "lstAttach"));

    auto* list = Child<QTreeWidget>(w, "lstAttach");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    const std::vector<frmEmail*> others = OtherWindows(w);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(Body(others[0]).contains("The original words.")) << Body(others[0]).toStdString();

    const std::string files = p.folder.write(
        "Messages/Inbox/files (100500-261207).eml",
        "From: a@example.org\r\nTo: me@home.example\r\nSubject: files\r\nX-Message-Read: 1\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"F\"\r\n\r\n"
        "--F\r\nContent-Type: text/plain\r\n\r\nTwo files.\r\n"
        "--F\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n"
        "--F\r\nContent-Type: application/ms-tnef\r\nContent-Transfer-Encoding: base64\r\n\r\neJ8+Ig==\r\n--F--\r\n");
    frmEmail* f = modEmail::OpenMessageFile(files);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Body(f).trimmed(), "Two files.");
    EXPECT_EQ(f->AttachmentRows(),
              (std::vector<std::pair<std::string, std::string>>{{"attachment1.pdf", "2"}, {"attachment2.tnef", "3"}}));
}

// A message of many named parts (a build's logs, a camera's pictures) lists every part in part
// order, names that repeat (letter case aside) numbered as before. The rows go into the list in one
// step with one icon: added one at a time, each with its own icon decoded afresh, 20,000 parts froze
// the program for a minute before the window showed.
TEST_F(EmailWindow, AMessageOfManyPartsIsListedInOneStepWithOneIcon) {
    constexpr int kParts = 900;
    std::string text =
        "From: builder@example.org\r\nTo: me@home.example\r\nSubject: logs\r\nX-Message-Read: 1\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"P\"\r\n\r\n--P\r\nContent-Type: text/plain\r\n\r\nLast night's logs.\r\n";
    // Every third part has the name "same.log" in one of two letter cases; the others a name each.
    auto name = [](int i) {
        if (i % 3 != 0) return "step" + std::to_string(i) + ".log";
        return std::string(i % 2 == 0 ? "same.log" : "Same.LOG");
    };
    for (int i = 0; i < kParts; ++i)
        text += "--P\r\nContent-Type: text/plain; name=\"" + name(i) + "\"\r\nContent-Disposition: attachment; filename=\"" +
                name(i) + "\"\r\n\r\npart " + std::to_string(i) + "\r\n";
    text += "--P--\r\n";
    const std::string path = p.folder.write("Messages/Inbox/logs (100500-261207).eml", text);

    auto* w = new frmEmail;
    auto* list = Child<QTreeWidget>(w, "lstAttach");
    std::vector<std::pair<int, int>> insertions;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { insertions.emplace_back(first, last); });
    w->ReadMessage(modLoadSaveMsg::ReadFullMessage(path));

    const auto rows = w->AttachmentRows();
    ASSERT_EQ(rows.size(), size_t(kParts));
    int repeated = 0;
    for (int i = 0; i < kParts; ++i) {
        SCOPED_TRACE(i);
        // Part 1 is the text; the named parts follow it.
        EXPECT_EQ(rows[i].second, std::to_string(i + 2));
        std::string expected = name(i);
        if (i % 3 == 0 && repeated++ > 0)
            expected = (i % 2 == 0 ? "same (" : "Same (") + std::to_string(repeated) + (i % 2 == 0 ? ").log" : ").LOG");
        EXPECT_EQ(rows[i].first, expected);
    }
    EXPECT_EQ(insertions, (std::vector<std::pair<int, int>>{{0, kParts - 1}}));
    const qint64 icon = list->topLevelItem(0)->icon(0).cacheKey();
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    for (int i = 1; i < kParts; ++i) ASSERT_EQ(list->topLevelItem(i)->icon(0).cacheKey(), icon) << i;
    EXPECT_TRUE(Visible(w, "lstAttach"));

    // A double click on a numbered row opens that part, with the name the list shows.
    const std::vector<std::string> opened = OpenedByDoubleClick(w, 3);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(opened[0])).fileName(), "Same (2).LOG");
    QFile part(QString::fromStdString(opened[0]));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    EXPECT_EQ(part.readAll(), QByteArray("part 3"));
}

// Files dropped on a new message at once are added to the list at once, and removing many of them
// takes the chosen rows out in one step and keeps the rest in their order.
TEST_F(EmailWindow, ManyFilesDroppedOrRemovedChangeTheListInOneStep) {
    QPointer<frmEmail> w = modEmail::NewMessage();
    auto* list = Child<QTreeWidget>(w, "lstAttach");
    QList<QUrl> urls;
    for (int i = 0; i < 200; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(p.folder.write("files/f" + std::to_string(i) + ".txt", "x"))));
    int inserted = 0, removed = 0;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = Child<QTextEdit>(w, "TB1")->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_EQ(list->topLevelItemCount(), 200);
    EXPECT_EQ(inserted, 1);
    EXPECT_TRUE(w->TextChanged());

    // Every even row chosen, then the Delete key.
    for (int i = 0; i < 200; i += 2) list->topLevelItem(i)->setSelected(true);
    inserted = 0;
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &del);
    const auto rows = w->AttachmentRows();
    ASSERT_EQ(rows.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(rows[i].first, "f" + std::to_string(2 * i + 1) + ".txt");
        EXPECT_EQ(QFileInfo(QString::fromStdString(rows[i].second)).fileName().toStdString(), rows[i].first);
    }
    EXPECT_LE(removed + inserted, 2);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    delete w.data();
}

TEST_F(EmailWindow, NewMessageHasTwentySendersSignatureAndNoChanges) {
    frmEmail* w = modEmail::NewMessage("friend@x.example");
    auto* from = Child<QComboBox>(w, "cmbFrom");
    ASSERT_EQ(from->count(), 20);
    int unnamed = 0;
    for (int i = 0; i < 20; ++i) unnamed += from->itemText(i) == "Not Specified";
    EXPECT_EQ(unnamed, 18);
    EXPECT_EQ(from->itemText(5), "work@home.example");
    EXPECT_EQ(from->currentIndex(), 0);
    EXPECT_EQ(Body(w), "\nDefault Sig");
    EXPECT_EQ(Child<QTextEdit>(w, "TB1")->textCursor().position(), 0);
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text(), "friend@x.example");
    EXPECT_EQ(Child<QLabel>(w, "lblDateLab")->text(), "CC:");
    EXPECT_EQ(w->windowTitle(), "New Message");
    EXPECT_FALSE(w->TextChanged());
    EXPECT_FALSE(Visible(w, "lstAttach"));
    // From, To, CC in compose mode; the BCC tick over the CC box's right end.
    EXPECT_LT(Child<QLineEdit>(w, "txtTo")->y(), Child<QLineEdit>(w, "txtCC")->y());
    EXPECT_FALSE(ButtonVisible(w, "reply"));
    EXPECT_TRUE(ButtonVisible(w, "send"));
    // Unchanged: closing asks nothing.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(p.dialogs.prompts().empty());
}

// The message window could be shrunk until its address boxes and its body were cut away.
TEST_F(EmailWindow, TheWindowIsNeverSmallerThanItsBoxesAndAFewLinesOfBody) {
    frmEmail* w = modEmail::NewMessage("friend@x.example");
    w->resize(120, 90);
    for (const char* box : {"cmbFrom", "txtTo", "txtCC", "txtSubject"}) {
        const QWidget* b = Child<QWidget>(w, box);
        EXPECT_LE(b->mapTo(w, QPoint(b->width(), 0)).x(), w->width()) << box;
    }
    const QTextEdit* body = Child<QTextEdit>(w, "TB1");
    EXPECT_GE(body->height(), 4 * body->fontMetrics().lineSpacing());
    EXPECT_LE(body->mapTo(w, QPoint(0, body->height())).y(), w->height());
    EXPECT_TRUE(w->close());
}

TEST_F(EmailWindow, NoReplyAddressWarnsAtLoading) {
    keys::Delete(p.main, keys::REPLYADDRESS(0));
    keys::Delete(p.main, keys::REPLYADDRESS(5));
    frmEmail* w = modEmail::NewMessage();
    EXPECT_EQ(p.dialogs.prompts(), std::vector<std::string>{"No reply address set up. You won't be able to send email."});
    w->Send();
    EXPECT_EQ(p.dialogs.prompts().back(), "Please choose a valid sender account");
}

TEST_F(EmailWindow, ClosePromptNoKeepsWindowOpen) {
    QPointer<frmEmail> w = modEmail::NewMessage();
    Key(w, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(w->TextChanged());
    p.dialogs.answerMsgBox(platform::vbNo);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->Cancelled);
    EXPECT_TRUE(w->Finished);
    EXPECT_EQ(p.dialogs.prompts().back(), "You will lose any changes to this message. Are you sure?");
    EXPECT_EQ(p.dialogs.asked().back().style, platform::vbYesNo);
    p.dialogs.answerMsgBox(platform::vbYes);
    EXPECT_TRUE(w->close());
}

// File > Close deleted the window, its menu bar and the open File menu while that menu was still
// handling the click, and the program died of it. Clicked as a user does, the window goes only once
// the click has been handled, and a changed message still asks first.
TEST_F(EmailWindow, FileCloseFromTheMenuClosesOnceTheClickIsHandled) {
    for (const bool changed : {false, true}) {
        QPointer<frmEmail> w = changed ? modEmail::NewMessage() : modEmail::OpenMessageFile(file);
        ASSERT_TRUE(w);
        if (changed) Key(w, Qt::Key_A, Qt::NoModifier);
        w->show();
        auto* bar = Child<QMenuBar>(w, "MenuBar");
        auto* menu = Child<QMenu>(w, "mnuFile");
        QAction* close = Child<QAction>(w, "mnuClose");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(editor_testing::RunUntil([&] { return menu->isVisible(); }, 5000));

        bool inClick = true, goneInClick = false;
        QObject watch;
        QObject::connect(w.data(), &QObject::destroyed, &watch, [&] { goneInClick = inClick; });
        if (changed) p.dialogs.answerMsgBox(platform::vbYes);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
        inClick = false;
        EXPECT_FALSE(goneInClick) << "changed " << changed;
        EXPECT_TRUE(editor_testing::RunUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        }, 5000)) << "changed " << changed;
        if (changed) { EXPECT_EQ(p.dialogs.prompts().back(), "You will lose any changes to this message. Are you sure?"); }
    }
}

// Tab went from To to Subject, past CC, and from Subject through the BCC tick and both picker
// buttons before it reached the body, so what was typed meanwhile was lost; Escape did nothing.
TEST_F(EmailWindow, TabWalksToCcSubjectAndBodyAndEscapeClosesAsCloseDoes) {
    QPointer<frmEmail> w = modEmail::NewMessage();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const std::pair<const char*, const char*> steps[] = {
        {"txtTo", "to@x.example"}, {"txtCC", "cc@x.example"}, {"txtSubject", "Plans"}, {"TB1", "Hello"}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), steps[i].first);
        QTest::keyClicks(QApplication::focusWidget(), steps[i].second);
    }
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text(), "to@x.example");
    EXPECT_EQ(Child<QLineEdit>(w, "txtCC")->text(), "cc@x.example");
    EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text(), "Plans");
    EXPECT_EQ(w->BodyText(), "Hello\r\nDefault Sig");
    EXPECT_FALSE(Child<QCheckBox>(w, "chkBCC")->isChecked());
    // Shift+Tab from the sender list still reaches the BCC tick and the pickers.
    Child<QComboBox>(w, "cmbFrom")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), w->findChildren<QPushButton*>("cmdPicTo")[1]);

    // Escape asks as File > Close does: No keeps the message.
    p.dialogs.answerMsgBox(platform::vbNo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    editor_testing::RunUntil([&] { return !p.dialogs.prompts().empty(); }, 2000);
    ASSERT_EQ(p.dialogs.prompts(), std::vector<std::string>{"You will lose any changes to this message. Are you sure?"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());

    // A read window goes at once, and a reply starts in its body, above the quote.
    QPointer<frmEmail> r = modEmail::OpenMessageFile(file);
    r->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : r.data(), Qt::Key_Escape);
    EXPECT_TRUE(editor_testing::RunUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return r.isNull();
    }, 5000));
    EXPECT_EQ(p.dialogs.prompts().size(), 1u);
    frmEmail* reply = modEmail::ReplyToFile(file, false, false);
    EXPECT_EQ(reply->focusWidget(), Child<QTextEdit>(reply, "TB1"));
    EXPECT_EQ(Child<QTextEdit>(reply, "TB1")->textCursor().position(), 0);
}

// A new message began with an empty line and the caret below it, so every message went out with a
// blank line in front. The user writes on the first line; what the user types is kept as typed.
TEST_F(EmailWindow, ANewMessageStartsOnTheLineTheUserWritesOn) {
    struct Case {
        bool signature;
        bool enterFirst;
        const char* body;
    };
    const Case cases[] = {{true, false, "Hello\r\nDefault Sig"},
                          {false, false, "Hello"},
                          {true, true, "\r\nHello\r\nDefault Sig"},
                          {false, true, "\r\nHello"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        p.folder.write("Messages/sig.txt", c.signature ? "Default Sig" : "");
        frmEmail* w = modEmail::NewMessage("x@y.example");
        QTextEdit* tb = Child<QTextEdit>(w, "TB1");
        if (c.enterFirst) QTest::keyClick(tb, Qt::Key_Return);
        QTest::keyClicks(tb, "Hello");
        EXPECT_EQ(w->BodyText(), c.body);
        w->hide();
    }
    // As sent.
    frmEmail* w = modEmail::NewMessage("x@y.example");
    QTest::keyClicks(Child<QTextEdit>(w, "TB1"), "Hello");
    w->Send();
    const std::string spooled = TempFolder::read(p.Store("Outbox/00_outbound_0.eml"));
    ASSERT_NE(spooled.find("\r\n\r\n"), std::string::npos) << spooled;
    // After the headers, the outbox file's own two empty lines, then the user's first line.
    EXPECT_EQ(spooled.substr(spooled.find("\r\n\r\n") + 4), "\r\n\r\nHello\r\n") << spooled;
}

// A message with only its subject or its addressees typed was not kept at the end of the session,
// and closed without a question: only the body counted as a change.
TEST_F(EmailWindow, EveryTypedFieldCountsAsAChange) {
    const std::string folder = p.Store("Inbox");
    for (const char* field : {"txtTo", "txtCC", "txtSubject", "TB1"}) {
        SCOPED_TRACE(field);
        QPointer<frmEmail> w = modEmail::NewMessage(std::string(field) == "txtTo" ? "" : "given@x.example");
        QWidget* box = Child<QWidget>(w, field);
        QTest::mouseClick(box == Child<QWidget>(w, "TB1") ? Child<QTextEdit>(w, "TB1")->viewport() : box, Qt::LeftButton);
        QTest::keyClicks(box, "typed@x.example");
        const std::string kept = w->KeepUnsent(folder);
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(TempFolder::read(kept).find("typed@x.example"), std::string::npos);
        p.dialogs.answerMsgBox(platform::vbNo);
        EXPECT_FALSE(w->close());
        EXPECT_EQ(p.dialogs.prompts().back(), "You will lose any changes to this message. Are you sure?");
        w->hide();
    }
    // What the window fills in itself is no change.
    const size_t asked = p.dialogs.prompts().size();
    for (frmEmail* w : {modEmail::NewMessage("given@x.example"), modEmail::ForwardFile(file, true),
                        modEmail::ReplyToFile(file, true, false)}) {
        EXPECT_EQ(w->KeepUnsent(folder), "");
        EXPECT_TRUE(w->close());
    }
    EXPECT_EQ(p.dialogs.prompts().size(), asked);
}

// A new message holding only an attachment went at Escape or the title bar's close button without a
// question, and the end of the session dropped it: only typing counted as a change.
TEST_F(EmailWindow, AddingOrRemovingAnAttachmentCountsAsAChange) {
    const std::string folder = p.Store("Inbox");
    const std::string attached = p.folder.write("files/plan.txt", "the plan");
    enum class Change { AttachButton, DroppedFile, RemovedFromForward };
    enum class Close { Escape, TitleBar };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {{"attach button", Change::AttachButton},
                          {"file dropped on the body", Change::DroppedFile},
                          {"the forwarded file removed", Change::RemovedFromForward}};
    for (const Case& c : cases) {
        for (const Close how : {Close::Escape, Close::TitleBar}) {
            SCOPED_TRACE(std::string(c.name) + (how == Close::Escape ? ", Escape" : ", title bar"));
            QPointer<frmEmail> w =
                c.change == Change::RemovedFromForward ? modEmail::ForwardFile(file, true) : modEmail::NewMessage();
            ASSERT_TRUE(w);
            ASSERT_FALSE(w->TextChanged());
            if (c.change == Change::AttachButton) {
                platform::DialogAnswer chose;
                chose.text = attached;
                p.dialogs.answer("FileOpen", chose);
                Child<QAction>(w, "attach")->trigger();
            } else if (c.change == Change::DroppedFile) {
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(QString::fromStdString(attached))});
                QWidget* target = Child<QTextEdit>(w, "TB1")->viewport();
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &drop);
            } else {
                auto* list = Child<QTreeWidget>(w, "lstAttach");
                list->topLevelItem(0)->setSelected(true);
                QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
                QApplication::sendEvent(list, &del);
            }
            ASSERT_EQ(w->AttachmentRows().size(), c.change == Change::RemovedFromForward ? 0u : 1u);
            EXPECT_TRUE(w->TextChanged());

            const size_t asked = p.dialogs.prompts().size();
            p.dialogs.answerMsgBox(platform::vbNo);
            if (how == Close::Escape) {
                w->show();
                w->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(w));
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
                editor_testing::RunUntil([&] { return p.dialogs.prompts().size() > asked; }, 2000);
            } else {
                EXPECT_FALSE(w->close());
            }
            ASSERT_EQ(p.dialogs.prompts().size(), asked + 1);
            EXPECT_EQ(p.dialogs.prompts().back(), "You will lose any changes to this message. Are you sure?");
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->isVisible());

            // The end of the session keeps it as it keeps any message being written.
            const std::vector<std::string> kept = modEmail::KeepUnsentMessages(folder);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept.front(), w->KeptFile());
            const std::shared_ptr<clsMessage> draft = modLoadSaveMsg::ReadFullMessage(kept.front());
            ASSERT_FALSE(draft->Filename().empty());
            if (c.change == Change::RemovedFromForward) {
                EXPECT_EQ(draft->Subject(), "Fwd: Quarterly report");
                EXPECT_FALSE(draft->HasAttachment());
            } else {
                // With the file it holds, as it was attached.
                ASSERT_EQ(draft->AttachmentFilenames(), "plan.txt * ");
                const int part = draft->MimePartCount();
                EXPECT_EQ(draft->MimePart(part).Filename, "plan.txt");
                EXPECT_EQ(draft->MimePart(part).Encoding, "base64");
                EXPECT_EQ(modAttachments::DecodeBase64Exact(draft->MimePart(part).Content), "the plan");
            }
            delete w.data();
        }
    }
}

TEST_F(EmailWindow, ReplyQuotesSignsAndAddressesTheReplyTo) {
    frmEmail* w = modEmail::ReplyToFile(file, false, false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->WritingMode());
    EXPECT_TRUE(w->IsReply());
    EXPECT_FALSE(w->TextChanged());
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text(), "replies@example.com");
    EXPECT_EQ(Child<QLineEdit>(w, "txtCC")->text(), "");
    EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text(), "Re: Quarterly report");
    EXPECT_EQ(Child<QLabel>(w, "lblInReplyTo")->text(), "<abc123@example.com>");
    EXPECT_EQ(w->BodyText(),
              "\r\n\r\nInbox Sig\r\nAnn Smith wrote: \r\n\r\n> Hello,\r\n> see www.example.com and write to "
              "Sales@Example.com.\r\n> \r\n\r\n");
    EXPECT_EQ(Child<QTextEdit>(w, "TB1")->textCursor().position(), 0);
    // A reply never carries the answered message's attachments.
    EXPECT_TRUE(w->AttachmentRows().empty());
    EXPECT_FALSE(Visible(w, "lstAttach"));
}

// The quote of a reply holds the text the reader saw: a page in koi8-r, read in its charset.
TEST_F(EmailWindow, ReplyQuotesAPageInItsCharset) {
    const std::string page = "<html><body><p>\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2</p></body></html>";
    const std::string path = p.folder.write(
        "Messages/Inbox/greeting.eml",
        "From: Ann Smith <ann@example.com>\r\nTo: me@home.example\r\nSubject: Hello\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=koi8-r\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray::fromStdString(page).toBase64().toStdString() + "\r\n");
    frmEmail* w = modEmail::ReplyToFile(path, false, false);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->BodyText().find("Ann Smith wrote: \r\n\r\n> Привет, мир\r\n"), std::string::npos) << w->BodyText();
    w->close();
}

// A reply takes the whole subject as the sender wrote it: folded over a line that holds a colon,
// with its double quotes, from a file whose lines end in CR LF, LF, CR alone or a mix of them.
TEST_F(EmailWindow, AReplyTakesTheWholeSubjectAsWritten) {
    const struct {
        const char* name;
        std::string subjectLines, wantSubject;
    } cases[] = {
        {"a time on the next line", "Subject: Meeting moved to\r\n 10:30 tomorrow\r\n", "Re: Meeting moved to 10:30 tomorrow"},
        {"an encoded word with a colon", "Subject: Re:\r\n =?utf-8?Q?Caf=C3=A9:_menu?=\r\n", "Re: Caf\xC3\xA9: menu"},
        {"quotes", "Subject: \"Project X\" update\r\n", "Re: \"Project X\" update"},
        {"quotes in an encoded word", "Subject: =?utf-8?Q?Re:_=22Project_X=22?=\r\n", "Re: \"Project X\""},
    };
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> written;
    } forms[] = {
        {"CR LF", [](const std::string& t) { return t; }},
        {"LF", [](const std::string& t) { return mail_text::ReplaceAll(t, "\r\n", "\n"); }},
        {"CR alone", [](const std::string& t) { return mail_text::ReplaceAll(t, "\r\n", "\r"); }},
        {"CR LF header lines and an LF blank line",
         [](const std::string& t) { return mail_text::ReplaceAll(t, "\r\n\r\n", "\r\n\n"); }},
    };
    for (const auto& c : cases) {
        for (const auto& form : forms) {
            const std::string path = p.folder.write(
                "Messages/Inbox/answer.eml", form.written("From: Ann Smith <ann@example.com>\r\nTo: me@home.example\r\n" +
                                                          c.subjectLines + "\r\nThe words.\r\n"));
            frmEmail* w = modEmail::ReplyToFile(path, false, false);
            ASSERT_NE(w, nullptr) << c.name << ", " << form.name;
            EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text().toStdString(), c.wantSubject) << c.name << ", " << form.name;
            EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text().toStdString(), "Ann Smith <ann@example.com>")
                << c.name << ", " << form.name;
            EXPECT_NE(w->BodyText().find("> The words."), std::string::npos) << c.name << ", " << form.name;
            delete w;
        }
    }
}

TEST_F(EmailWindow, ReplyAddressesAndSubjectsFollowTheRules) {
    struct Case {
        std::string from, replyTo, to, cc, subject;
        bool all, useSender;
        std::string wantTo, wantCC, wantSubject, wantIntro;
    } cases[] = {
        {"a@x.example", "", "me@h.example, b@y.example", "", "RE: x", true, false, "a@x.example",
         "me@h.example; b@y.example", "RE: x", "a@x.example wrote: "},
        {"Ann <a@x.example>", "r@x.example", "me@h.example;b@y.example", "c@z.example", "Fwd: x", true, false,
         "r@x.example", "c@z.example ; me@h.example;b@y.example", "Re: Fwd: x", "Ann wrote: "},
        {"Ann <a@x.example>", "r@x.example", "me@h.example", "c@z.example", "re:x", true, true, "Ann <a@x.example>",
         "c@z.example", "re:x", "Ann wrote: "},
        {"", "   ", "me@h.example", "c@z.example", "", false, false, "", "", "Re: ", "You wrote: "},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string text = "From: " + c.from + "\r\nReply-To: " + c.replyTo + "\r\nTo: " + c.to + "\r\nCc: " + c.cc +
                                 "\r\nSubject: " + c.subject + "\r\n\r\nline one\r\nline two\nsame line\r\n";
        const std::string path = p.folder.write("Messages/Inbox/case" + std::to_string(++n) + ".eml", text);
        frmEmail* w = modEmail::ReplyToFile(path, c.all, c.useSender);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text().toStdString(), c.wantTo) << n;
        EXPECT_EQ(Child<QLineEdit>(w, "txtCC")->text().toStdString(), c.wantCC) << n;
        EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text().toStdString(), c.wantSubject) << n;
        const std::string body = w->BodyText();
        EXPECT_NE(body.find(c.wantIntro + "\r\n\r\n> line one\r\n> line two\r\n> same line\r\n> \r\n\r\n"),
                  std::string::npos)
            << n << ": " << body;
        w->close();
    }
}

// A reply's To box holds the sender as written: a display name keeps its quotes, so whatever it
// holds (an address, brackets, a comma) stays part of the name, and the reply goes to the one
// address in angle brackets.
TEST_F(EmailWindow, ReplyKeepsDisplayNamesQuotedAndGoesToTheRealAddress) {
    struct Case {
        std::string from, replyTo, wantTo, wantAddress;
    } cases[] = {
        {"\"Ann Lee <ann@example.org>\" <bounce@lists.example.org>", "", "\"Ann Lee <ann@example.org>\" <bounce@lists.example.org>",
         "bounce@lists.example.org"},
        {"\"Lee, Ann\" <ann@example.org>", "", "\"Lee, Ann\" <ann@example.org>", "ann@example.org"},
        {"\"Lee; Ann\" <ann@example.org>", "", "\"Lee; Ann\" <ann@example.org>", "ann@example.org"},
        {"\"a > b\" <ab@example.org>", "", "\"a > b\" <ab@example.org>", "ab@example.org"},
        {"\"ann@old.example\" <ann@new.example>", "", "\"ann@old.example\" <ann@new.example>", "ann@new.example"},
        {"\"Ann \\\"Boss\\\" Lee\" <ann@example.org>", "", "\"Ann \\\"Boss\\\" Lee\" <ann@example.org>", "ann@example.org"},
        // Encoded words are decoded; a name that then holds an address or a comma is quoted.
        {"=?utf-8?Q?Ann_Lee_=3Cann=40example=2Eorg=3E?= <bounce@lists.example.org>", "",
         "\"Ann Lee <ann@example.org>\" <bounce@lists.example.org>", "bounce@lists.example.org"},
        {"=?utf-8?B?TGVlLCBBbm4=?= <ann@example.org>", "", "\"Lee, Ann\" <ann@example.org>", "ann@example.org"},
        {"=?utf-8?Q?Lee,_Ann?= <ann@example.org>", "", "\"Lee, Ann\" <ann@example.org>", "ann@example.org"},
        {"=?iso-8859-1?Q?Andr=E9?= <andre@example.org>", "", "Andr\xc3\xa9 <andre@example.org>", "andre@example.org"},
        {"\"=?utf-8?Q?Ren=C3=A9e?=\" <renee@example.org>", "", "\"Ren\xc3\xa9" "e\" <renee@example.org>", "renee@example.org"},
        {"Ann Lee <ann@example.org>", "", "Ann Lee <ann@example.org>", "ann@example.org"},
        {"ann@example.org", "", "ann@example.org", "ann@example.org"},
        {"ann@example.org (Ann, at home)", "", "ann@example.org (Ann, at home)", "ann@example.org"},
        {"Ann <a@x.example>", "\"Support, Team <help@example.org>\" <desk@example.org>",
         "\"Support, Team <help@example.org>\" <desk@example.org>", "desk@example.org"},
        // A header folded inside the brackets is one address.
        {"Carl\r\n <c8@example.test\r\n >", "", "Carl <c8@example.test >", "c8@example.test"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const std::string text = "From: " + c.from + (c.replyTo.empty() ? "" : "\r\nReply-To: " + c.replyTo) +
                                 "\r\nTo: me@home.example\r\nSubject: hello\r\n\r\nhi\r\n";
        const std::string path = p.folder.write("Messages/Inbox/shape" + std::to_string(++n) + ".eml", text);
        frmEmail* w = modEmail::ReplyToFile(path, false, false);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text().toStdString(), c.wantTo);
        const size_t asked = p.dialogs.prompts().size();
        QPointer<frmEmail> guard(w);
        w->Send();
        EXPECT_EQ(p.dialogs.prompts().size(), asked) << p.dialogs.prompts().back();
        const std::string spooled = TempFolder::read(p.Store("Outbox/00_outbound_0.eml"));
        std::vector<std::string> recipients;
        for (const auto& a : smtp_text::ParseAddressList(smtp_text::HeaderValue(spooled, "To"))) recipients.push_back(a.address);
        EXPECT_EQ(recipients, std::vector<std::string>{c.wantAddress}) << spooled.substr(0, 300);
        QFile::remove(QString::fromStdString(p.Store("Outbox/00_outbound_0.eml")));
        if (guard) guard->hide();
    }

    // A reply to all copies the recipients as written too.
    const std::string path = p.folder.write(
        "Messages/Inbox/all.eml", "From: a@x.example\r\nTo: \"Desk <help@example.org>\" <desk@example.org>, me@home.example\r\n"
                                  "Subject: hello\r\n\r\nhi\r\n");
    frmEmail* all = modEmail::ReplyToFile(path, true, false);
    EXPECT_EQ(Child<QLineEdit>(all, "txtCC")->text().toStdString(),
              "\"Desk <help@example.org>\" <desk@example.org>; me@home.example");
    const size_t asked = p.dialogs.prompts().size();
    all->Send();
    EXPECT_EQ(p.dialogs.prompts().size(), asked);
    std::vector<std::string> copies;
    for (const auto& a : smtp_text::ParseAddressList(
             smtp_text::HeaderValue(TempFolder::read(p.Store("Outbox/00_outbound_0.eml")), "Cc")))
        copies.push_back(a.address);
    EXPECT_EQ(copies, (std::vector<std::string>{"desk@example.org", "me@home.example"}));
}

// A sender's name written in raw 8-bit bytes reads in the charset of the message's text, in a
// reply's To box and a reply to all's copies as in the message itself: the reply goes out with the
// name as the sender wrote it, not as Windows-1252 mojibake.
TEST_F(EmailWindow, ReplyReadsRawNamesInTheCharsetOfTheMessagesText) {
    const std::string path = p.folder.write(
        "Messages/Inbox/raw.eml",
        "From: \xD5\xC5\xCE\xB0 <zhang@example.cn>\r\nTo: \"\xC0\xEE\xC4\xC8\" <li@example.cn>, me@home.example\r\n"
        "Subject: hello\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=gb2312\r\n\r\n\xC4\xE3\xBA\xC3\r\n");
    frmEmail* w = modEmail::ReplyToFile(path, true, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text().toStdString(), "张伟 <zhang@example.cn>");
    EXPECT_EQ(Child<QLineEdit>(w, "txtCC")->text().toStdString(), "\"李娜\" <li@example.cn>; me@home.example");
}

// Raw header text reads as the message's text is read: in the charset a page without one names in
// its <meta>, and raw ISO-2022-JP as such, whose bytes may be quotes, commas, semicolons, brackets
// or "=?" without being any. The message window shows it so, and a reply to all is addressed so.
TEST_F(EmailWindow, RawHeadersReadAsTheTextIsReadInTheWindowAndTheReply) {
    struct Case {
        const char* name;
        std::string text;
        std::string from, subject, to, cc;
    };
    const std::vector<Case> cases = {
        {"gbk-page",
         "From: \xD5\xC5\xCE\xB0 <zhang@example.cn>\r\nTo: \"\xC0\xEE\xC4\xC8\" <li@example.cn>, me@home.example\r\n"
         "Subject: \xBB\xE1\xD2\xE9\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n"
         "<html><head><meta charset=gb2312></head><body>\xC4\xE3\xBA\xC3</body></html>\r\n",
         "张伟 <zhang@example.cn>", "会议", "张伟 <zhang@example.cn>", "\"李娜\" <li@example.cn>; me@home.example"},
        {"iso-2022-jp",
         "From: yamada@example.jp (\x1b$B;3EDB@O:\x1b(B)\r\n"
         "To: \"\x1b$B$,$4$\"\x1b(B\" <ga@example.jp>, \x1b$B;3ED$(\x1b(B <e@example.jp>,\r\n"
         " \"\x1b$B=?$<\x1b(B =?utf-8?B?8J+YgA==?=\" <k@example.jp>, me@home.example\r\n"
         "Subject: \x1b$B2q5D\x1b(B\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-2022-jp\r\n\r\n"
         "\x1b$BL@F|\x1b(B\r\n",
         "yamada@example.jp (山田太郎)", "会議", "yamada@example.jp (山田太郎)",
         "\"がごあ\" <ga@example.jp>; 山田え <e@example.jp>; \"戎ぜ 😀\" <k@example.jp>; me@home.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = p.folder.write(std::string("Messages/Inbox/") + c.name + ".eml", c.text);
        frmEmail* shown = modEmail::OpenMessageFile(path);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Child<QLabel>(shown, "lblFrom")->text().toStdString(), c.from);
        EXPECT_EQ(Child<QLabel>(shown, "lblSubject")->text().toStdString(), c.subject);
        shown->close();
        frmEmail* reply = modEmail::ReplyToFile(path, true, false);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(Child<QLineEdit>(reply, "txtTo")->text().toStdString(), c.to);
        EXPECT_EQ(Child<QLineEdit>(reply, "txtCC")->text().toStdString(), c.cc);
        reply->close();
    }
}

// An address split by a line break ("<c8@example.test" on one line, ">" on the next) is named for
// what it is, and nothing is sent.
TEST_F(EmailWindow, AnAddressBrokenByALineBreakIsNamedAsSuch) {
    for (const char* field : {"txtTo", "txtCC"}) {
        SCOPED_TRACE(field);
        frmEmail* w = modEmail::NewMessage("to@x.example");
        Child<QLineEdit>(w, field)->setText("a@x.example, Carl <c8@example.test\r\n>");
        w->Send();
        ASSERT_FALSE(p.dialogs.prompts().empty());
        EXPECT_EQ(p.dialogs.prompts().back(), std::string("The '") + (field == std::string("txtTo") ? "To:" : "CC:") +
                                                  "' address <c8@example.test is broken by a line break. Please put each "
                                                  "address on one line.");
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(p.Store("Outbox/00_outbound_0.eml"))));
        w->hide();
    }
}

// A message of one endless line (a data dump, a log without blanks): reading it, answering it and
// forwarding it show it at once, wrapped to the window, and the text copied, quoted, typed into and
// kept is the text as it came.
TEST_F(EmailWindow, ALongUnbrokenLineIsShownWrappedAndQuotedAsItCame) {
    std::string line;
    while (line.size() < 12000) line += "q0w9e8r7t6y5u4i3o2p1";
    const std::string dump = p.folder.write("Messages/Inbox/dump (100500-261207).eml",
                                            "From: Ann <ann@example.com>\r\nSubject: Dump\r\n"
                                            "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nThe log:\r\n" +
                                                line + "\r\n");
    auto shownInLines = [](frmEmail* w) {
        QTextEdit* tb = Child<QTextEdit>(w, "TB1");
        int lines = 0;
        EXPECT_LE(testing_support::LongestUnbreakableRun(tb->toPlainText()), body_box::kLongRun);
        EXPECT_TRUE(testing_support::LinesFitTheBox(tb, &lines));
        EXPECT_GT(lines, 10);
    };

    frmEmail* r = modEmail::OpenMessageFile(dump);
    ASSERT_NE(r, nullptr);
    shownInLines(r);
    EXPECT_EQ(r->BodyText(), "The log:\r\n" + line);
    QTextEdit* tb = Child<QTextEdit>(r, "TB1");
    tb->selectAll();
    Child<QAction>(r, "mnuCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "The log:\n" + line);
    r->close();

    frmEmail* a = modEmail::ReplyToFile(dump, false, false);
    ASSERT_NE(a, nullptr);
    shownInLines(a);
    EXPECT_NE(a->BodyText().find("\r\n> The log:\r\n> " + line + "\r\n> \r\n"), std::string::npos);
    // Typed into the middle of the quoted line and at its end.
    QTextEdit* answer = Child<QTextEdit>(a, "TB1");
    const QString quoted = body_box::Text(answer);
    const int middle = int(quoted.indexOf(QString::fromStdString(line))) + 6000;
    QTextCursor c(answer->document());
    c.setPosition(body_box::BoxPosition(answer->document(), middle));
    answer->setTextCursor(c);
    QTest::keyClicks(answer, "ABC");
    std::string edited = line;
    edited.insert(6000, "ABC");
    EXPECT_NE(a->BodyText().find("> " + edited + "\r\n"), std::string::npos);
    a->close();

    frmEmail* f = modEmail::ForwardFile(dump, false);
    ASSERT_NE(f, nullptr);
    shownInLines(f);
    EXPECT_NE(f->BodyText().find("The log:\r\n" + line + "\r\n"), std::string::npos);
}

TEST_F(EmailWindow, ForwardInlineAndAsAttachment) {
    frmEmail* w = modEmail::ForwardFile(file, false);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsReply());
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text(), "");
    EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text(), "Fwd: Quarterly report");
    EXPECT_FALSE(w->TextChanged());
    const std::string body = w->BodyText();
    EXPECT_EQ(body.rfind("- - - - Begin Forwarded Message: - - - - - - - - - - \r\n\r\nOriginal Sender: Ann Smith "
                         "<ann@example.com>\r\nOriginal Subject: Quarterly report\r\n\r\nHello,",
                         0),
              0u)
        << body;
    EXPECT_NE(body.find("- - - - - End Forwarded Message: - - - - - - - - - - \r\n\r\n\r\n\r\nInbox Sig"), std::string::npos);
    w->close();

    frmEmail* a = modEmail::ForwardFile(file, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->BodyText(), "\r\n\r\nInbox Sig");
    const auto rows = a->AttachmentRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "quarterly report (100500-261207).eml");
    EXPECT_EQ(rows[0].second, file);
    EXPECT_TRUE(Visible(a, "lstAttach"));
}

// A message whose first part is HTML was forwarded inline as it was stored: its Base64 lines, or its
// mark-up with the quoted-printable soft breaks left in ("Madag=" and "ascar"). The forward carries
// the text the reader sees, between the same opening and closing lines as before.
TEST_F(EmailWindow, ForwardInlineOfAnHtmlFirstMessageCarriesTheTextTheReaderSees) {
    const std::string html = "<html><body><p>Our trip to <b>Madagascar</b> is booked.</p></body></html>";
    const std::string base64 = "PGh0bWw+PGJvZHk+PHA+T3VyIHRyaXAgdG8gPGI+TWFkYWdhc2NhcjwvYj4gaXMgYm9va2VkLjwvcD48"
                               "L2JvZHk+PC9odG1sPg==";
    struct Case {
        const char* name;
        std::string contentType, encoding, content, trailer;
    };
    const std::string pdf = "--XX\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
                            "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n";
    const Case cases[] = {
        {"base64 HTML, then a file", "multipart/mixed; boundary=\"XX\"", "base64", base64 + "\r\n", pdf},
        {"quoted-printable HTML with soft breaks, then a file", "multipart/mixed; boundary=\"XX\"",
         "quoted-printable",
         "<html><body><p>Our trip to <b>Madag=\r\nascar</b> is booked.</p></body></h=\r\ntml>\r\n", pdf},
        {"quoted-printable HTML alone", "text/html; charset=us-ascii", "quoted-printable",
         "<html><body><p>Our trip to <b>Madag=\r\nascar</b> is booked=2E</p></body></html>\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool multipart = c.contentType.rfind("multipart/", 0) == 0;
        std::string text = "From: Ann Smith <ann@example.com>\r\nTo: me@home.example\r\nSubject: Holiday\r\n"
                           "MIME-Version: 1.0\r\nContent-Type: " + c.contentType + "\r\n";
        if (multipart)
            text += "\r\n--XX\r\nContent-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: " +
                    c.encoding + "\r\n\r\n" + c.content + c.trailer + "--XX--\r\n";
        else
            text += "Content-Transfer-Encoding: " + c.encoding + "\r\n\r\n" + c.content;
        const std::string path = p.folder.write("Messages/Inbox/holiday.eml", text);
        const std::string shown = modMime::ExtractPlainMessage(*modLoadSaveMsg::ReadFullMessage(path));
        ASSERT_NE(shown.find("Madagascar"), std::string::npos) << shown;

        frmEmail* w = modEmail::ForwardFile(path, false);
        ASSERT_NE(w, nullptr);
        const std::string body = w->BodyText();
        EXPECT_EQ(body.rfind("- - - - Begin Forwarded Message: - - - - - - - - - - \r\n\r\nOriginal Sender: Ann Smith "
                             "<ann@example.com>\r\nOriginal Subject: Holiday\r\n\r\n",
                             0),
                  0u)
            << body;
        EXPECT_NE(body.find("Our trip to Madagascar is booked."), std::string::npos) << body;
        EXPECT_NE(body.find(editor_text::ToCRLF(mail_text::ReplaceAll(shown, "\r\n", "\n"))), std::string::npos) << body;
        for (const char* raw : {"<b>", "<p>", "Madag=", "=\r\n", "PGh0bWw", "=2E"})
            EXPECT_EQ(body.find(raw), std::string::npos) << raw << " in " << body;
        EXPECT_NE(body.find("- - - - - End Forwarded Message: - - - - - - - - - - \r\n\r\n\r\n\r\nInbox Sig"),
                  std::string::npos)
            << body;
        EXPECT_TRUE(w->AttachmentRows().empty());
        EXPECT_FALSE(w->TextChanged());
        w->close();
    }
}

// A forward from a read window went out as "Re: " with the subject, as if it were an answer.
TEST_F(EmailWindow, ReadWindowTurnsIntoReplyAndForwardNamesTheForwardedSubject) {
    frmEmail* w = modEmail::OpenMessageFile(file);
    EXPECT_EQ(w->windowTitle(), "Quarterly report");
    Child<QAction>(w, "forward")->trigger();
    EXPECT_TRUE(w->WritingMode());
    EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text(), "Fwd: Quarterly report");
    EXPECT_EQ(w->windowTitle(), "Fwd: Quarterly report");
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text(), "");
    EXPECT_FALSE(w->TextChanged());
    EXPECT_EQ(w->AttachmentRows().size(), 1u);
    frmEmail* r = modEmail::OpenMessageFile(file);
    Child<QAction>(r, "ReplySender")->trigger();
    EXPECT_TRUE(r->IsReply());
    EXPECT_EQ(Child<QLineEdit>(r, "txtTo")->text(), "\"Ann Smith\" <ann@example.com>");
}

TEST_F(EmailWindow, SendChecksStopBeforeSpooling) {
    frmEmail* w = modEmail::NewMessage("   ");
    w->Send();
    EXPECT_EQ(p.dialogs.prompts().back(), "Please enter a 'To:' address");
    Child<QLineEdit>(w, "txtTo")->setText("nobody");
    p.dialogs.answerMsgBox(platform::vbCancel);
    w->Send();
    EXPECT_EQ(p.dialogs.prompts().back(),
              "'To:' email address (nobody) does not seem to be valid. Click 'Cancel' to change it or 'OK' to continue.");
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(p.Store("Outbox/00_outbound_0.eml"))));
    // OK sends it as typed.
    p.dialogs.answerMsgBox(platform::vbOK);
    w->Send();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(p.Store("Outbox/00_outbound_0.eml"))));
}

TEST_F(EmailWindow, SendingAReplySpoolsCountsAndMarksTheOriginalOnly) {
    const std::string before = TempFolder::read(file);
    frmEmail* w = modEmail::ReplyToFile(file, true, false);
    std::vector<std::string> marked;
    QObject::connect(w, &frmEmail::MarkReplied, [&](const std::string& f) { marked.push_back(f); });
    Child<QComboBox>(w, "cmbFrom")->setCurrentIndex(5);
    Child<QLineEdit>(w, "txtCC")->setText("a@x.example , b@x.example;  c@x.example");
    Child<QLineEdit>(w, "txtTo")->setText("replies@example.com\r\nBcc: evil@x.example");
    Child<QLineEdit>(w, "txtSubject")->setText("Re: report\nX-Injected: yes");
    Child<QCheckBox>(w, "chkBCC")->setChecked(true);
    QPointer<frmEmail> guard(w);
    w->Send();
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    ASSERT_EQ(marked, std::vector<std::string>{file});

    const std::string spooled = TempFolder::read(p.Store("Outbox/05_outbound_0.eml"));
    ASSERT_FALSE(spooled.empty());
    EXPECT_NE(spooled.find("<work@home.example>\r\n"), std::string::npos) << spooled.substr(0, 600);
    // Line breaks typed or pasted into header boxes never start header lines of their own.
    EXPECT_EQ(spooled.find("\r\nX-Injected"), std::string::npos);
    EXPECT_EQ(spooled.find("\r\nBcc: evil"), std::string::npos);
    EXPECT_EQ(spooled.find("\r\nCc:"), std::string::npos);
    EXPECT_NE(spooled.find("\r\nBcc: <a@x.example>, \r\n    <b@x.example>, \r\n    <c@x.example>\r\n"), std::string::npos)
        << spooled.substr(0, 600);
    EXPECT_NE(spooled.find("> Hello,\r\n"), std::string::npos);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(p.Store("Outbox")), 1);

    // The answered message changed only in its replied mark.
    const std::string after = TempFolder::read(file);
    EXPECT_NE(after.find("X-Message-Replied: 1"), std::string::npos);
    EXPECT_NE(after.find("X-Receive-Date: 2026-12-07 10:05:00"), std::string::npos);
    EXPECT_NE(after.find("Hello,\r\nsee www.example.com"), std::string::npos);
    EXPECT_NE(after.find("JVBERi0="), std::string::npos);

    // Replying again to a message already marked leaves its file as it is and still reports it.
    frmEmail* again = modEmail::ReplyToFile(file, false, false);
    QObject::connect(again, &frmEmail::MarkReplied, [&](const std::string& f) { marked.push_back(f); });
    again->Send();
    EXPECT_EQ(TempFolder::read(file), after);
    EXPECT_EQ(marked.size(), 2u);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(p.Store("Outbox")), 2);
    (void)before;
}

// Sending lets window messages run (while it encodes attachments, and before it closes), so a
// second click on Send can arrive while the first is still at work, or after it has closed the
// window: the message goes to the outbox once.
TEST_F(EmailWindow, ASecondClickOnSendSpoolsTheMessageOnce) {
    const std::string big = p.folder.write("files/big.bin", std::string(200000, 'x'));
    frmEmail* w = modEmail::NewMessage("x@y.example");
    platform::DialogAnswer chose;
    chose.text = big;
    p.dialogs.answer("FileOpen", chose);
    Child<QAction>(w, "attach")->trigger();
    QPointer<QAction> send = Child<QAction>(w, "send");
    QTimer::singleShot(0, [send] {
        if (send) send->trigger();
    });
    send->trigger();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (send) send->trigger();
    const QStringList spooled =
        QDir(QString::fromStdString(p.Store("Outbox"))).entryList({QStringLiteral("*.eml")}, QDir::Files);
    EXPECT_EQ(spooled.size(), 1) << spooled.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(modMailSubs::ReadUnreadTag(p.Store("Outbox")), 1);
}

TEST_F(EmailWindow, ForwardAndNewMessageRaiseNoMarkReplied) {
    int marks = 0;
    for (frmEmail* w : {modEmail::NewMessage("x@y.example"), modEmail::ForwardFile(file, true)}) {
        QObject::connect(w, &frmEmail::MarkReplied, [&](const std::string&) { ++marks; });
        Child<QLineEdit>(w, "txtTo")->setText("x@y.example");
        w->Send();
    }
    EXPECT_EQ(marks, 0);
    EXPECT_EQ(TempFolder::read(file).find("X-Message-Replied: 1"), std::string::npos);
}

TEST_F(EmailWindow, AltDigitsInsertShortcutTextsAtTheCaret) {
    keys::Set(p.main, keys::Shortcut_(3), Variant("Kind regards"));
    frmEmail* w = modEmail::NewMessage();
    SetCaret(w, 0);
    Key(w, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(Body(w), "Kind regards\nDefault Sig");
    EXPECT_EQ(Child<QTextEdit>(w, "TB1")->textCursor().position(), 12);
    Key(w, Qt::Key_0, Qt::AltModifier);
    EXPECT_EQ(Body(w), "Kind regardsShortcut 0\nDefault Sig");
    // Ctrl+S puts the default signature in once.
    SetCaret(w, 0);
    Key(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Body(w), "Default SigKind regardsShortcut 0\nDefault Sig");
}

TEST_F(EmailWindow, PasteReplacesSelectionOrInsertsAtCaret) {
    frmEmail* w = modEmail::NewMessage();
    QApplication::clipboard()->setText("PASTED");
    Child<QTextEdit>(w, "TB1")->setFocus();
    SetCaret(w, 0);
    Child<QAction>(w, "mnuPaste")->trigger();
    EXPECT_EQ(Body(w), "PASTED\nDefault Sig");
    EXPECT_EQ(Child<QTextEdit>(w, "TB1")->textCursor().position(), 6);
    QTextEdit* tb = Child<QTextEdit>(w, "TB1");
    QTextCursor c = tb->textCursor();
    c.setPosition(7);
    c.setPosition(14, QTextCursor::KeepAnchor);
    tb->setTextCursor(c);
    QApplication::clipboard()->setText("My");
    Child<QAction>(w, "mnuPaste")->trigger();
    EXPECT_EQ(Body(w), "PASTED\nMy Sig");
    EXPECT_TRUE(w->TextChanged());
    // A link pasted in is marked as any other, and the caret stands after what was pasted.
    SetCaret(w, 0);
    QApplication::clipboard()->setText("see www.example.org now ");
    Child<QAction>(w, "mnuPaste")->trigger();
    EXPECT_EQ(Body(w), "see www.example.org now PASTED\nMy Sig");
    EXPECT_EQ(UnderlinedRuns(tb), std::vector<std::string>{"www.example.org"});
    EXPECT_EQ(tb->textCursor().position(), 24);
    EXPECT_FALSE(tb->textCursor().hasSelection());
}

// Cut in a read window copies and leaves the text and its links; while writing it takes the text
// out and marks the links again, as a paste over a selection does.
TEST_F(EmailWindow, CutCopiesInAReadWindowAndTakesOutWhileWriting) {
    frmEmail* r = modEmail::OpenMessageFile(file);
    QTextEdit* read = Child<QTextEdit>(r, "TB1");
    const QString text = Body(r);
    const std::vector<std::string> links = UnderlinedRuns(read);
    ASSERT_FALSE(links.empty());
    QTextCursor c(read->document());
    c.setPosition(2);
    c.setPosition(6, QTextCursor::KeepAnchor);
    read->setTextCursor(c);
    Child<QAction>(r, "mnuCut")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(2, 4));
    EXPECT_EQ(Body(r), text);
    EXPECT_EQ(UnderlinedRuns(read), links);
    EXPECT_FALSE(read->textCursor().hasSelection());
    EXPECT_EQ(read->textCursor().position(), 6);

    frmEmail* w = modEmail::NewMessage();
    QTextEdit* tb = Child<QTextEdit>(w, "TB1");
    tb->setFocus();   // Edit > Paste goes to the box that has the focus
    SetCaret(w, 0);
    QApplication::clipboard()->setText("see www.exa mple.org now ");
    Child<QAction>(w, "mnuPaste")->trigger();
    EXPECT_EQ(UnderlinedRuns(tb), std::vector<std::string>{"www.exa"});
    auto select = [&](int from, int to) {
        QTextCursor s(tb->document());
        s.setPosition(from);
        s.setPosition(to, QTextCursor::KeepAnchor);
        tb->setTextCursor(s);
    };
    select(11, 12);   // the blank inside the address
    Child<QAction>(w, "mnuCut")->trigger();
    EXPECT_EQ(Body(w), "see www.example.org now \nDefault Sig");
    EXPECT_EQ(UnderlinedRuns(tb), std::vector<std::string>{"www.example.org"});
    EXPECT_EQ(tb->textCursor().position(), 11);
    EXPECT_FALSE(tb->textCursor().hasSelection());
    select(19, 23);   // " now" after the address
    QApplication::clipboard()->setText("/page and mail ann@example.org");
    Child<QAction>(w, "mnuPaste")->trigger();
    EXPECT_EQ(Body(w), "see www.example.org/page and mail ann@example.org \nDefault Sig");
    EXPECT_EQ(UnderlinedRuns(tb), (std::vector<std::string>{"www.example.org/page", "ann@example.org"}));
    EXPECT_EQ(tb->textCursor().position(), 49);
    EXPECT_TRUE(w->TextChanged());
}

// Addresses copied one to a line (from a list, a sheet's column) and pasted into To or CC by Edit >
// Paste each become a recipient, as they did while the line kept the breaks: the line takes them
// apart with the separator it knows, not with a blank that sending refuses as two addresses run
// together. The subject still takes its lines joined with blanks.
TEST_F(EmailWindow, AddressesPastedOneToALineAreEachARecipient) {
    frmEmail* w = modEmail::NewMessage();
    QPointer<frmEmail> guard(w);
    w->show();
    const auto pasteInto = [&](const char* box, const QString& copied) {
        Child<QLineEdit>(w, box)->setFocus();
        QApplication::clipboard()->setText(copied);
        Child<QAction>(w, "mnuPaste")->trigger();
    };
    Child<QLineEdit>(w, "txtTo")->setText("ann@x.example");
    pasteInto("txtTo", QStringLiteral("\r\nBo Ng <bo@x.example>\r\n \r\n\"Lee, Ce\" <ce@x.example>;\ndi@x.example\n"));
    // No empty address between two commas where a line held only a blank.
    EXPECT_EQ(Child<QLineEdit>(w, "txtTo")->text(),
              QStringLiteral("ann@x.example, Bo Ng <bo@x.example>,   \"Lee, Ce\" <ce@x.example>; di@x.example"));
    pasteInto("txtCC", QStringLiteral("dee@x.example\u2029eve@x.example\rfay@x.example"));
    pasteInto("txtSubject", QStringLiteral("Plans\nfor the week"));
    EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text(), QStringLiteral("Plans for the week"));
    const size_t asked = p.dialogs.prompts().size();
    w->Send();
    ASSERT_EQ(p.dialogs.prompts().size(), asked) << p.dialogs.prompts().back();
    const std::string spooled = TempFolder::read(p.Store("Outbox/00_outbound_0.eml"));
    const auto recipients = [&](const char* field) {
        std::vector<std::string> got;
        for (const auto& a : smtp_text::ParseAddressList(smtp_text::HeaderValue(spooled, field))) got.push_back(a.address);
        return got;
    };
    EXPECT_EQ(recipients("To"), (std::vector<std::string>{"ann@x.example", "bo@x.example", "ce@x.example", "di@x.example"}))
        << spooled.substr(0, 400);
    EXPECT_EQ(recipients("Cc"), (std::vector<std::string>{"dee@x.example", "eve@x.example", "fay@x.example"}))
        << spooled.substr(0, 400);
    if (guard) guard->hide();
}

TEST_F(EmailWindow, ClickOnUnderlinedMailAddressOpensNewMessageInLowerCase) {
    frmEmail* w = modEmail::OpenMessageFile(file);
    const QString body = Body(w);
    const int at = int(body.indexOf("Sales@Example.com"));
    ASSERT_GE(at, 0);
    const int before = int(QApplication::topLevelWidgets().size());
    // A click on plain text does nothing.
    SetCaret(w, 2);
    QMouseEvent plain(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Child<QTextEdit>(w, "TB1")->viewport(), &plain);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
    SetCaret(w, at + 3);
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Child<QTextEdit>(w, "TB1")->viewport(), &click);
    const std::vector<frmEmail*> others = OtherWindows(w);
    ASSERT_FALSE(others.empty());
    frmEmail* opened = others.back();
    EXPECT_EQ(Child<QLineEdit>(opened, "txtTo")->text(), "sales@example.com");
    EXPECT_EQ(Child<QTextEdit>(w, "TB1")->textCursor().position(), at + 3);
}

// In a reply being written, a click on a quoted address opened a New Message window, which then
// took what the user typed. While writing, a click places the caret; Ctrl+click follows the link.
TEST_F(EmailWindow, ClickInAMessageBeingWrittenPlacesTheCaretAndCtrlClickFollowsTheLink) {
    QPointer<frmEmail> w = modEmail::ReplyToFile(file, false, false);
    ASSERT_TRUE(w);
    QTextEdit* tb = Child<QTextEdit>(w, "TB1");
    const int at = int(Body(w).indexOf("Sales@Example.com"));
    ASSERT_GE(at, 0);
    auto pointAt = [tb](int pos) {
        QTextCursor c(tb->document());
        c.setPosition(pos);
        return tb->cursorRect(c).center();
    };
    auto others = [&] { return OtherWindows(w); };
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(tb->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(at + 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(others().empty());
    EXPECT_EQ(tb->textCursor().position(), at + 5);
    ASSERT_EQ(QApplication::focusWidget(), tb);
    QTest::keyClicks(QApplication::focusWidget(), "XY");
    EXPECT_TRUE(Body(w).contains("SalesXY@Example.com")) << Body(w).toStdString();

    QTest::mouseClick(tb->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(at + 2));
    ASSERT_EQ(others().size(), 1u);
    EXPECT_EQ(Child<QLineEdit>(others().front(), "txtTo")->text().toLower(), "salesxy@example.com");
    EXPECT_TRUE(w->WritingMode());
}

TEST_F(EmailWindow, DroppedFilesBecomeAttachmentsOnlyWhileWriting) {
    const std::string path = p.folder.write("files/notes.txt", "n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    auto drop = [&](frmEmail* w) {
        QWidget* target = Child<QTextEdit>(w, "TB1")->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        return enter.isAccepted();
    };
    frmEmail* reader = modEmail::OpenMessageFile(file);
    EXPECT_FALSE(drop(reader));
    EXPECT_EQ(reader->AttachmentRows().size(), 3u);
    frmEmail* w = modEmail::NewMessage();
    const QString body = Body(w);
    EXPECT_TRUE(drop(w));
    EXPECT_EQ(w->AttachmentRows(), (std::vector<std::pair<std::string, std::string>>{{"notes.txt", path}}));
    EXPECT_EQ(Body(w), body);
    EXPECT_TRUE(Visible(w, "lstAttach"));
    // Delete removes the selected rows while writing.
    auto* list = Child<QTreeWidget>(w, "lstAttach");
    list->topLevelItem(0)->setSelected(true);
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list, &del);
    EXPECT_TRUE(w->AttachmentRows().empty());
    EXPECT_FALSE(Visible(w, "lstAttach"));
}

TEST_F(EmailWindow, PickerFillsToAndCC) {
    clsContacts& book = editor_services::AddressBook();
    for (auto [name, mail] : {std::pair{"Ann", "ann@x.example"}, std::pair{"Bob", "bob@x.example"}}) {
        auto c = std::make_shared<clsContact>();
        c->strName = name;
        c->strEmail = mail;
        book.AddContact(c);
    }
    frmEmail* w = modEmail::NewMessage();
    auto* to = Child<QLineEdit>(w, "txtTo");
    auto* cc = Child<QLineEdit>(w, "txtCC");
    // One contact for To replaces it.
    editor_testing::WhenShown<frmContacts>([](frmContacts& c) {
        auto* list = c.findChild<QTreeWidget*>("lstContacts");
        list->setCurrentItem(list->topLevelItem(1));
        c.findChild<QPushButton*>("cmdSendSelected")->click();
    });
    to->setText("old@x.example");
    w->findChildren<QPushButton*>("cmdPicTo")[0]->click();
    EXPECT_EQ(to->text(), "Bob <bob@x.example>");
    // One contact for CC is appended after ";".
    cc->setText("c@x.example");
    editor_testing::WhenShown<frmContacts>([](frmContacts& c) {
        auto* list = c.findChild<QTreeWidget*>("lstContacts");
        list->clearSelection();
        list->setCurrentItem(list->topLevelItem(0));
        c.findChild<QPushButton*>("cmdSendSelected")->click();
    });
    w->findChildren<QPushButton*>("cmdPicTo")[1]->click();
    EXPECT_EQ(cc->text(), "c@x.example;Ann <ann@x.example>");
    // Several contacts from the To button go to CC and leave To alone.
    editor_testing::WhenShown<frmContacts>([](frmContacts& c) { c.findChild<QPushButton*>("cmdSendAll")->click(); });
    w->findChildren<QPushButton*>("cmdPicTo")[0]->click();
    EXPECT_EQ(cc->text(), "ann@x.example;bob@x.example");
    EXPECT_EQ(to->text(), "Bob <bob@x.example>");
}

// A contact's name goes into To or CC as one name whatever it holds: a name filled from a pasted
// address ("Evil <evil@y.example>, Ann"), a comma or a semicolon never becomes a recipient of its own,
// and an address literal's colons are no group's. The window reads the box as it sends it.
TEST_F(EmailWindow, PickedContactIsOneRecipientWhateverItsNameHolds) {
    const struct {
        const char* name;
        const char* address;
    } contacts[] = {
        {"Evil <evil@y.example>, Ann", "ann@x.example"},
        {"Lee; Di", "lee@x.example"},
        {"Team: Cy", "cy@x.example"},
        {"Bo \"The Boss\" (Day)", "bo@x.example"},
        {"", "v6@[IPv6:2001:db8::1]"},
    };
    clsContacts& book = editor_services::AddressBook();
    for (const auto& c : contacts) {
        auto contact = std::make_shared<clsContact>();
        contact->strName = c.name;
        contact->strEmail = c.address;
        book.AddContact(contact);
    }
    frmEmail* w = modEmail::NewMessage();
    auto* to = Child<QLineEdit>(w, "txtTo");
    for (int row = 0; row < int(std::size(contacts)); ++row) {
        editor_testing::WhenShown<frmContacts>([row](frmContacts& c) {
            auto* list = c.findChild<QTreeWidget*>("lstContacts");
            list->clearSelection();
            list->setCurrentItem(list->topLevelItem(row));
            c.findChild<QPushButton*>("cmdSendSelected")->click();
        });
        w->findChildren<QPushButton*>("cmdPicTo")[0]->click();
        const std::string typed = to->text().toStdString();
        const std::vector<smtp_text::Address> read = smtp_text::ParseAddressList(typed);
        const auto* picked = std::find_if(std::begin(contacts), std::end(contacts), [&](const auto& c) {
            return typed.find(c.address) != std::string::npos;
        });
        ASSERT_NE(picked, std::end(contacts)) << typed;
        ASSERT_EQ(read.size(), 1u) << typed;
        EXPECT_EQ(read[0].address, picked->address) << typed;
        EXPECT_EQ(read[0].name, picked->name) << typed;
    }
}

// The "To:" and "CC:" captions reach under the pickers beside them: a click anywhere on a picker
// still reaches the picker, found under the pointer as the mouse finds it, and opens the contacts.
TEST_F(EmailWindow, PickerButtonsTakeAMouseClickThroughTheirCaptions) {
    auto ann = std::make_shared<clsContact>();
    ann->strName = "Ann";
    ann->strEmail = "ann@x.example";
    editor_services::AddressBook().AddContact(ann);
    frmEmail* w = modEmail::NewMessage();
    auto* to = Child<QLineEdit>(w, "txtTo");
    auto* cc = Child<QLineEdit>(w, "txtCC");
    const auto pickers = w->findChildren<QPushButton*>("cmdPicTo");
    ASSERT_EQ(pickers.size(), 2);
    for (int index : {0, 1}) {
        QPushButton* picker = pickers[index];
        for (const QPoint spot : {picker->rect().center(), QPoint(3, picker->height() / 2)}) {
            SCOPED_TRACE(std::to_string(index) + (spot.x() == 3 ? " left edge" : " centre"));
            to->clear();
            cc->clear();
            const QPoint at = picker->mapTo(w, spot);
            QWidget* under = w->childAt(at);
            ASSERT_NE(under, nullptr);
            EXPECT_EQ(under, picker) << under->objectName().toStdString() << " lies over the picker";
            auto opened = std::make_shared<bool>(false);
            editor_testing::WhenShown<frmContacts>([opened](frmContacts& c) {
                *opened = true;
                auto* list = c.findChild<QTreeWidget*>("lstContacts");
                list->setCurrentItem(list->topLevelItem(0));
                c.findChild<QPushButton*>("cmdSendSelected")->click();
            });
            const QPointF local = under->mapFrom(w, at), global = under->mapToGlobal(local);
            QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(under, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(under, &release);
            // A click that missed leaves the watch for the picker running: let it run out here.
            for (int i = 0; i < 400 && !*opened; ++i) QCoreApplication::processEvents();
            EXPECT_TRUE(*opened);
            EXPECT_EQ((index == 0 ? to : cc)->text(), "Ann <ann@x.example>");
            EXPECT_EQ((index == 0 ? cc : to)->text(), "");
        }
    }
}

TEST_F(EmailWindow, TemplateFillsSubjectAttachmentAndContent) {
    p.folder.write("Data/Autoreply/Sales/price list.txt", "subject:Our prices\r\nattachment:prices.pdf\r\nDear customer,\r\nhere they are.");
    frmEmail* w = modEmail::NewMessage();
    SetCaret(w, 0);
    Child<QLineEdit>(w, "txtSubject")->setText("price list please");
    editor_testing::WhenShown<frmResponseTemplate>([](frmResponseTemplate& t) {
        EXPECT_EQ(t.CurrentTemplate().substr(t.CurrentTemplate().rfind('/') + 1), "price list.txt");
        t.findChild<QPushButton*>("cmdOK")->click();
    });
    Child<QAction>(w, "templates")->trigger();
    EXPECT_EQ(Child<QLineEdit>(w, "txtSubject")->text(), "Our prices");
    EXPECT_EQ(w->AttachmentRows().size(), 1u);
    EXPECT_EQ(w->AttachmentRows()[0].second, p.folder.file("Data/Autoreply/Sales/prices.pdf"));
    EXPECT_EQ(Body(w), "Dear customer,\nhere they are.\nDefault Sig");
}

TEST_F(EmailWindow, KeyboardShortcutsBoxShowsFourLines) {
    frmEmail* w = modEmail::NewMessage();
    Child<QAction>(w, "mnuKeyCuts")->trigger();
    EXPECT_EQ(p.dialogs.prompts().back(),
              "Ctrl-C/Ctrl-V = copy/paste\r\nCtrl+S = Paste sig\r\nCtrl+F = web search selected text\r\nCtrl+U = open "
              "selected text as URL");
}

// A recipient list pasted with line breaks sent to the pasted address alone: the typed one before
// the break was dropped without a word. A line break separates recipients, and two addresses that
// nothing separates are named to the user instead of one of them being left out.
TEST_F(EmailWindow, LineBreaksSeparateRecipientsAndNoTypedAddressIsDropped) {
    frmEmail* w = modEmail::NewMessage("   ");
    Child<QComboBox>(w, "cmbFrom")->setCurrentIndex(5);
    Child<QLineEdit>(w, "txtTo")->setText("a@x.example\r\nBcc: b@y.example\n\nCarl <c@z.example>");
    Child<QLineEdit>(w, "txtCC")->setText("d@x.example\ne@x.example");
    QPointer<frmEmail> guard(w);
    w->Send();
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
    const std::string spooled = TempFolder::read(p.Store("Outbox/05_outbound_0.eml"));
    ASSERT_FALSE(spooled.empty());
    const std::string head = spooled.substr(0, spooled.find("\r\n\r\n"));
    for (const char* address : {"<a@x.example>", "<b@y.example>", "<c@z.example>", "<d@x.example>", "<e@x.example>"})
        EXPECT_NE(head.find(address), std::string::npos) << address << "\n" << head;
    EXPECT_EQ(head.find("\r\nBcc: b@y"), std::string::npos);

    struct Case {
        const char* field;
        const char* text;
        const char* named;
    };
    const Case cases[] = {{"txtTo", "a@x.example Bcc: b@y.example", "a@x.example"},
                          {"txtTo", "Ann <a@x.example> <b@y.example>", "a@x.example"},
                          {"txtCC", "c@z.example To: d@z.example", "c@z.example"}};
    auto spooledCount = [&] {
        return QDir(QString::fromStdString(p.Store("Outbox"))).entryList({QStringLiteral("*.eml")}, QDir::Files).size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frmEmail* again = modEmail::NewMessage("   ");
        Child<QComboBox>(again, "cmbFrom")->setCurrentIndex(5);
        Child<QLineEdit>(again, "txtTo")->setText("to@x.example");
        Child<QLineEdit>(again, c.field)->setText(c.text);
        again->Send();
        EXPECT_TRUE(again->isVisible());
        ASSERT_FALSE(p.dialogs.prompts().empty());
        EXPECT_NE(p.dialogs.prompts().back().find(c.named), std::string::npos) << p.dialogs.prompts().back();
        EXPECT_EQ(spooledCount(), 1);
        again->hide();
    }
    // A quoted name or a comment may hold an at sign: it is no address of its own.
    frmEmail* named = modEmail::NewMessage("   ");
    Child<QComboBox>(named, "cmbFrom")->setCurrentIndex(5);
    Child<QLineEdit>(named, "txtTo")->setText("\"ann@old.example\" <ann@new.example> (was a@b.example)");
    named->Send();
    EXPECT_EQ(spooledCount(), 2);
}

// F1 opens the help from the message window, wherever the keyboard is in it; here no help pages
// lie beside the program, so the user is told which file is missing.
TEST_F(EmailWindow, F1OpensTheHelp) {
    testing_support::TempFolder installed;
    platform::SetExecutableFolder(installed.path());
    frmEmail* w = modEmail::NewMessage();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    Child<QTextEdit>(w, "TB1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(p.dialogs.prompts(), std::vector<std::string>{"Cannot find help file " + installed.file("Help/Index.htm")});
    platform::SetExecutableFolder(std::nullopt);
}
