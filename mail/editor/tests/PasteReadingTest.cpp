// Every paste road of every kind of text box takes what one reading of the clipboard gave, and with
// nothing to paste leaves the text and its selection as they were. The clipboard's data here is
// made to behave as another program's copy under X does: each question is answered afresh, and a
// copy whose owner quits answers the question for its formats once and then has none and no text.
// Qt's own insertion asked again and read the first of no formats. (The middle click needs a real
// X selection: see the desktop tests.)
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/tests/EditorTestSupport.h"
#include "shared/ui/PasteGuard.h"
#include "shared/ui/PasteOnce.h"
#include "testing/QtApp.h"

namespace {

const QString kTyped = QStringLiteral("Hello world");
const QString kSelected = QStringLiteral("world");

// A copy held by another program. It answers the question for its formats with plain text while its
// owner is there; with `vanishing`, the owner quits right after that first answer. Every reading of
// the text is counted.
class OthersCopy : public QMimeData {
public:
    OthersCopy(QString text, bool vanishing) : text_(std::move(text)), vanishing_(vanishing) {}
    mutable int textReadings = 0;

    QStringList formats() const override {
        if (gone_) return {};
        if (vanishing_) gone_ = true;
        return {QStringLiteral("text/plain")};
    }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        if (format != QLatin1String("text/plain")) return {};
        ++textReadings;
        if (gone_ || vanishing_) return {};
        return text_;
    }

private:
    QString text_;
    bool vanishing_;
    mutable bool gone_ = false;
};

// A box of one kind, holding kTyped with kSelected selected.
struct Box {
    std::unique_ptr<QWidget> widget;
    std::function<QString()> text;
    std::function<QString()> selected;
};

template <class Multi>
Box MultiLine(Multi* box) {
    box->setPlainText(kTyped);
    QTextCursor c = box->textCursor();
    c.setPosition(int(kTyped.size() - kSelected.size()));
    c.setPosition(int(kTyped.size()), QTextCursor::KeepAnchor);
    box->setTextCursor(c);
    return {std::unique_ptr<QWidget>(box), [box] { return box->toPlainText(); },
            [box] { return box->textCursor().selectedText(); }};
}

Box Line() {
    auto* line = new QLineEdit(kTyped);
    line->setSelection(int(kTyped.size() - kSelected.size()), int(kSelected.size()));
    return {std::unique_ptr<QWidget>(line), [line] { return line->text(); }, [line] { return line->selectedText(); }};
}

struct Kind {
    const char* name;
    std::function<Box()> make;
    // Takes drops through its own insertion. (Data dropped from another program under X keeps the
    // formats it was offered in, so Qt's boxes and lines are not at risk there.)
    bool takesDrops;
};

// The program's own boxes, and Qt's own under the application-wide guard.
const Kind kKinds[] = {
    {"message text", [] { return MultiLine(new BodyBox); }, true},
    {"program's rich box", [] { return MultiLine(new PasteOnceTextEdit); }, true},
    {"program's plain box", [] { return MultiLine(new PasteOncePlainTextEdit); }, true},
    {"Qt's rich box", [] { return MultiLine(new QTextEdit); }, false},
    {"Qt's plain box", [] { return MultiLine(new QPlainTextEdit); }, false},
    {"line", [] { return Line(); }, false},
};

enum class Road { CtrlV, ShiftInsert, Menu, Drop };
const char* Name(Road road) {
    switch (road) {
    case Road::CtrlV: return "Ctrl+V";
    case Road::ShiftInsert: return "Shift+Insert";
    case Road::Menu: return "the box's menu";
    case Road::Drop: return "a drop";
    }
    return "";
}

QMenu* ContextMenuOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->createStandardContextMenu();
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) return rich->createStandardContextMenu();
    return static_cast<QPlainTextEdit*>(widget)->createStandardContextMenu();
}

// Pastes `copy` by the road given; the readings counted are those of the paste itself (a line box's
// menu reads the text once more as it opens, to offer Paste).
void PasteBy(Road road, QWidget* widget, OthersCopy* copy) {
    switch (road) {
    case Road::CtrlV: QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier); break;
    case Road::ShiftInsert: QTest::keyClick(widget, Qt::Key_Insert, Qt::ShiftModifier); break;
    case Road::Menu: {
        std::unique_ptr<QMenu> menu(ContextMenuOf(widget));
        menu->popup(widget->mapToGlobal(QPoint(2, 2)));
        const int before = copy->textReadings;
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("edit-paste")) action->trigger();
        copy->textReadings -= before;
        menu->hide();
        break;
    }
    case Road::Drop: {
        QWidget* viewport = static_cast<QAbstractScrollArea*>(widget)->viewport();
        viewport->setAcceptDrops(true);   // as the message window's text has it
        const QPoint at(viewport->width() - 2, viewport->height() - 2);
        QDragEnterEvent enter(at, Qt::CopyAction, copy, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, copy, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent drop(at, Qt::CopyAction, copy, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
        break;
    }
    }
}

struct Case {
    const Kind& kind;
    Road road;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Kind& kind : kKinds)
        for (Road road : {Road::CtrlV, Road::ShiftInsert, Road::Menu, Road::Drop})
            if (road != Road::Drop || kind.takesDrops) cases.push_back({kind, road});
    return cases;
}

class PasteReading : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::App();
        paste_guard::GuardEveryTextBox();
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

}  // namespace

// The owner answers for its formats and quits: every road pastes nothing, the program goes on, and
// the text and its selection stay. A drop puts the caret where it lands, so only its text is checked.
TEST_F(PasteReading, ACopyWhoseOwnerQuitsAfterNamingItsFormatsPastesNothing) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.kind.name) + " by " + Name(c.road));
        Box box = c.kind.make();
        box.widget->show();
        auto* copy = new OthersCopy(QStringLiteral("never read"), true);
        if (c.road == Road::Drop) {
            PasteBy(c.road, box.widget.get(), copy);
            delete copy;
        } else {
            QGuiApplication::clipboard()->setMimeData(copy);
            PasteBy(c.road, box.widget.get(), copy);
        }
        EXPECT_EQ(box.text(), kTyped);
        if (c.road != Road::Drop) EXPECT_EQ(box.selected(), kSelected);
    }
}

// Nothing copied at all: no data, or data without text (a picture). The selection stays.
TEST_F(PasteReading, NothingToPasteKeepsTheTextAndItsSelection) {
    for (const Case& c : Cases()) {
        if (c.road == Road::Drop) continue;
        for (bool picture : {false, true}) {
            SCOPED_TRACE(std::string(c.kind.name) + " by " + Name(c.road) + (picture ? ", a picture copied" : ", nothing copied"));
            Box box = c.kind.make();
            box.widget->show();
            auto* copy = new OthersCopy(QString(), false);
            if (picture) {
                auto* image = new QMimeData;
                image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
                QGuiApplication::clipboard()->setMimeData(image);
            } else {
                QGuiApplication::clipboard()->clear();
            }
            PasteBy(c.road, box.widget.get(), copy);
            delete copy;
            EXPECT_EQ(box.text(), kTyped);
            EXPECT_EQ(box.selected(), kSelected);
        }
    }
}

// A copy that stays: every road puts its text in place of the selection, read exactly once, and as
// plain text even where the box would take rich text.
TEST_F(PasteReading, EveryRoadPastesWhatOneReadingGave) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.kind.name) + " by " + Name(c.road));
        Box box = c.kind.make();
        box.widget->show();
        auto* copy = new OthersCopy(QStringLiteral("<b>there</b>"), false);
        if (c.road == Road::Drop) {
            PasteBy(c.road, box.widget.get(), copy);
            EXPECT_EQ(box.text(), kTyped + QStringLiteral("<b>there</b>"));
            EXPECT_EQ(copy->textReadings, 1);
            delete copy;
            continue;
        }
        QGuiApplication::clipboard()->setMimeData(copy);
        PasteBy(c.road, box.widget.get(), copy);
        EXPECT_EQ(box.text(), QStringLiteral("Hello <b>there</b>"));
        EXPECT_EQ(copy->textReadings, 1);
    }
}

// A paste into a line box is one step to undo, apart from the typing before and after it.
TEST_F(PasteReading, APasteIntoALineIsUndoneOnItsOwn) {
    QLineEdit line;
    line.show();
    QGuiApplication::clipboard()->setText(QStringLiteral(" pasted"));
    QTest::keyClicks(&line, QStringLiteral("typed"));
    QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(&line, QStringLiteral(" more"));
    EXPECT_EQ(line.text(), QStringLiteral("typed pasted more"));
    line.undo();
    EXPECT_EQ(line.text(), QStringLiteral("typed pasted"));
    line.undo();
    EXPECT_EQ(line.text(), QStringLiteral("typed"));
}

// The message window's Edit menu (also its menu on a right click in the text) offers Paste only when
// the clipboard offers text, and its Paste reads the clipboard once: a copy whose owner has quit
// pastes nothing and the selection stays.
TEST_F(PasteReading, TheMessageWindowsPasteOffersAndPastesOnlyWhatThereIs) {
    editor_testing::Program program;
    std::unique_ptr<frmEmail> window(modEmail::NewMessage());
    auto* body = window->findChild<QTextEdit*>(QStringLiteral("TB1"));
    auto* edit = window->findChild<QMenu*>(QStringLiteral("mnuEdit"));
    auto* paste = window->findChild<QAction*>(QStringLiteral("mnuPaste"));
    ASSERT_TRUE(body && edit && paste);
    const auto selectWorld = [&] {
        body_box::SetText(body, kTyped);
        QTextCursor c = body->textCursor();
        c.setPosition(int(kTyped.size() - kSelected.size()));
        c.setPosition(int(kTyped.size()), QTextCursor::KeepAnchor);
        body->setTextCursor(c);
        body->setFocus();
    };
    // Opens the menu, says whether it offers Paste, chooses Paste when it does.
    const auto choosePaste = [&] {
        edit->popup(body->mapToGlobal(QPoint(4, 4)));
        const bool offered = paste->isEnabled();
        if (offered) paste->trigger();
        edit->hide();
        return offered;
    };

    selectWorld();
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(choosePaste());

    auto* vanishing = new OthersCopy(QStringLiteral("never read"), true);
    QGuiApplication::clipboard()->setMimeData(vanishing);
    EXPECT_TRUE(choosePaste());
    EXPECT_EQ(body_box::Text(body), kTyped);
    EXPECT_EQ(body->textCursor().selectedText(), kSelected);

    auto* copy = new OthersCopy(QStringLiteral("there"), false);
    QGuiApplication::clipboard()->setMimeData(copy);
    EXPECT_TRUE(choosePaste());
    EXPECT_EQ(body_box::Text(body), QStringLiteral("Hello there"));
    EXPECT_EQ(copy->textReadings, 1);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
}

// The message window's Edit > Paste pastes into the box that has the focus, as the paste keys do: the
// subject or an address line, not the text. A line never holds a line break: each one pasted there
// becomes a blank, and between addresses a comma (line ends at the end are dropped), so the window's
// title shows no boxes for it;
// a paste of line ends alone leaves a selection as it is.
TEST_F(PasteReading, TheMessageWindowsPasteGoesToTheFocusedBox) {
    editor_testing::Program program;
    std::unique_ptr<frmEmail> window(modEmail::NewMessage());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* body = window->findChild<QTextEdit*>(QStringLiteral("TB1"));
    auto* edit = window->findChild<QMenu*>(QStringLiteral("mnuEdit"));
    auto* paste = window->findChild<QAction*>(QStringLiteral("mnuPaste"));
    ASSERT_TRUE(body && edit && paste);
    const QString text = body->toPlainText();
    struct LineCase {
        const char* box;
        const char* typed;
        const char* copied;
        const char* expected;
        bool selectAll;
    };
    const LineCase cases[] = {
        {"txtSubject", "Plans", " for\r\nthe\nweek\rahead\r\n", "Plans for the week ahead", false},
        {"txtSubject", "Plans", "one\n\ntwo", "Plansone  two", false},
        {"txtSubject", "Plans", "\r\n\n", "Plans", true},
        {"txtTo", "ann@x.test", "; bo@x.test\nce@x.test\n", "ann@x.test; bo@x.test, ce@x.test", false},
        {"txtCC", "", "dee@x.test\u2029eve@x.test", "dee@x.test, eve@x.test", false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " given \"" + c.copied + "\"");
        auto* line = window->findChild<QLineEdit*>(QLatin1String(c.box));
        ASSERT_TRUE(line);
        line->setText(QString::fromUtf8(c.typed));
        if (c.selectAll) line->selectAll();
        line->setFocus();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.copied));
        edit->popup(line->mapToGlobal(QPoint(4, 4)));
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
        edit->hide();
        EXPECT_EQ(line->text(), QString::fromUtf8(c.expected));
        EXPECT_EQ(line->hasSelectedText(), c.selectAll);
        EXPECT_EQ(body->toPlainText(), text);
        EXPECT_FALSE(window->windowTitle().contains(QLatin1Char('\n')) || window->windowTitle().contains(QLatin1Char('\r')));
    }
    // With the focus back in the text, the text takes it, at its caret, line breaks and all.
    body->setFocus();
    body->moveCursor(QTextCursor::Start);
    QGuiApplication::clipboard()->setText(QStringLiteral("Hi\nthere\n"));
    paste->trigger();
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Hi\nthere\n") + text);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("txtSubject"))->text(), QStringLiteral("Plans"));
}

// A line box's own menu, opened as a right click opens it: the line's entries, each doing what the
// line's own does, and a Paste that pastes one reading as one line.
TEST_F(PasteReading, ALinesOwnMenuPastesOneLine) {
    QLineEdit line(kTyped);
    line.show();
    line.setSelection(int(kTyped.size() - kSelected.size()), int(kSelected.size()));
    QGuiApplication::clipboard()->setText(QStringLiteral("there\nand\r\nback\n"));
    const auto open = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), line.mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(&line, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const auto choose = [](QMenu* menu, const QString& words) {
        for (QAction* action : menu->actions())
            if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == words) {
                EXPECT_TRUE(action->isEnabled()) << words.toStdString();
                action->trigger();
            }
        menu->close();
    };
    QMenu* menu = open();
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    EXPECT_EQ(entries, (QStringList{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}));
    choose(menu, QStringLiteral("Paste"));
    EXPECT_EQ(line.text(), QStringLiteral("Hello there and back"));
    choose(open(), QStringLiteral("Undo"));
    EXPECT_EQ(line.text(), kTyped);
    choose(open(), QStringLiteral("Select All"));
    choose(open(), QStringLiteral("Delete"));
    EXPECT_EQ(line.text(), QString());
    QGuiApplication::clipboard()->clear();
    menu = open();
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste")) EXPECT_FALSE(action->isEnabled());
    menu->close();
}

// A line box with a maximum length takes what fits of a paste at the caret, on every road, and at
// its limit nothing; typing there inserts nothing either.
TEST_F(PasteReading, ALineWithAMaximumLengthTakesWhatFits) {
    QLineEdit line;
    line.setMaxLength(8);
    line.show();
    QTest::keyClicks(&line, QStringLiteral("abcde"));
    line.setCursorPosition(2);
    QGuiApplication::clipboard()->setText(QStringLiteral("XYZW"));
    QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line.text(), QStringLiteral("abXYZcde"));
    EXPECT_EQ(line.cursorPosition(), 5);
    QTest::keyClick(&line, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClicks(&line, QStringLiteral("q"));
    EXPECT_EQ(line.text(), QStringLiteral("abXYZcde"));
    EXPECT_EQ(line.cursorPosition(), 5);
}
