#include "shared/ui/PasteGuard.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QStatusBar>
#include <QStyleHints>
#include <QTextEdit>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

namespace paste_guard {

namespace {
constexpr char kPastesOnce[] = "pastesOnce";
constexpr char kPasteName[] = "edit-paste";
constexpr char kAddresses[] = "linesAreAddresses";
// Qt gives the holder of an X selection five seconds for each answer and then gives up with nothing;
// an empty answer that took this long was none.
constexpr qint64 kSilentAfterMs = 4500;
// How long the status bar says that the holder did not answer.
constexpr int kSayingMs = 10000;

bool IsLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Who holds the clipboard or the selection: this program (or a platform whose clipboard is not
// another program's, where every question is answered at once), nobody, or another X program.
struct Holder {
    enum { Local, Nobody, Other } kind = Local;
    xcb_window_t window = XCB_NONE;
};

xcb_connection_t* XConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Asks the X server, never the holder: its answer comes at once.
Holder HolderOf(QClipboard::Mode mode) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()) return {};
    xcb_connection_t* c = XConnection();
    if (!c) return {};
    static xcb_atom_t clipboardAtom = XCB_ATOM_NONE;
    if (mode == QClipboard::Clipboard && clipboardAtom == XCB_ATOM_NONE) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
        if (atom) clipboardAtom = atom->atom;
        std::free(atom);
    }
    const xcb_atom_t selection = mode == QClipboard::Clipboard ? clipboardAtom : xcb_atom_t(XCB_ATOM_PRIMARY);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (window == XCB_NONE) return {Holder::Nobody, XCB_NONE};
    return {Holder::Other, window};
}

// What the readings since the holders last took the clipboard and the selection told: the programs
// that did not answer (a program that hangs does so for all it holds), and whether each holder offers
// text. A holder that takes either again, or a new one, is asked afresh.
class Memory : public QObject {
public:
    QSet<xcb_window_t> silent;
    struct Offer {
        xcb_window_t holder = XCB_NONE;
        bool text = false;
    } offers[2];

    static Memory& Get() {
        static QPointer<Memory> memory;
        if (!memory) memory = new Memory(qApp);
        return *memory;
    }

private:
    explicit Memory(QObject* parent) : QObject(parent) {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) return;
            offers[mode] = {};
            const Holder now = HolderOf(mode);
            if (now.kind == Holder::Other) silent.remove(now.window);
        });
    }
};

// The text, by one question for the form a reading of Qt's own takes first. Qt's own asks for the
// UTF-8 form and then, with no answer, for the plain one: a holder that hangs on its text would be
// waited for twice.
QString AskText(const QMimeData* data, const QStringList& formats) {
    for (const QString& form : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")})
        if (formats.contains(form)) return QString::fromUtf8(data->data(form));
    return {};
}

// In the status bar of the box's window, where it has one of its own (not one of a window it opened).
void SayNoAnswer(QWidget* box) {
    QWidget* window = box ? box->window() : QApplication::activeWindow();
    if (!window) return;
    for (QStatusBar* bar : window->findChildren<QStatusBar*>())
        if (bar->window() == window) {
            bar->showMessage(QStringLiteral("The program holding the clipboard did not answer."), kSayingMs);
            return;
        }
}

Reading Unanswered(QWidget* box) {
    SayNoAnswer(box);
    return {QString(), true};
}

}  // namespace

Reading Read(QClipboard::Mode mode, QWidget* box) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data) return {};
    const Holder holder = HolderOf(mode);
    if (holder.kind == Holder::Local) return {data->text()};
    if (holder.kind == Holder::Nobody) return {};
    Memory& memory = Memory::Get();
    if (memory.silent.contains(holder.window)) return Unanswered(box);
    // Qt asks for the formats again at every question while it has none: they are asked for here,
    // once, and the text only when they offer it.
    QElapsedTimer waited;
    waited.start();
    const QString text = AskText(data, data->formats());
    if (text.isEmpty() && waited.elapsed() >= kSilentAfterMs) {
        memory.silent.insert(holder.window);
        return Unanswered(box);
    }
    memory.offers[mode] = {holder.window, !text.isEmpty()};
    return {text};
}

QString TextOf(const QMimeData* data, QWidget* box) {
    if (!data) return {};
    const QClipboard* clipboard = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection})
        if ((mode == QClipboard::Clipboard || clipboard->supportsSelection()) && clipboard->mimeData(mode) == data)
            return Read(mode, box).text;
    return data->text();
}

QString TextToPaste(QClipboard::Mode mode, QWidget* box) { return Read(mode, box).text; }

bool HasSomethingToPaste(QClipboard::Mode mode) {
    const Holder holder = HolderOf(mode);
    if (holder.kind == Holder::Nobody) return false;
    if (holder.kind == Holder::Local) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
        return data && data->hasText();
    }
    const Memory& memory = Memory::Get();
    if (memory.silent.contains(holder.window)) return false;
    const Memory::Offer& offer = memory.offers[mode];
    return offer.holder != holder.window || offer.text;
}

QString OneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype pending = 0;   // line ends not yet written: only those followed by more text are
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsLineEnd(c)) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            ++pending;
            continue;
        }
        out.append(QString(pending, QLatin1Char(' ')));
        pending = 0;
        out += c;
    }
    return out;
}

void MarkPastingOnce(QWidget* box) { box->setProperty(kPastesOnce, true); }

void TakeLinesAsAddresses(QLineEdit* line) { line->setProperty(kAddresses, true); }

namespace {

// A box the guard pastes into: an editable line, or an editable multi-line box of Qt's own.
struct Target {
    QLineEdit* line = nullptr;
    QAbstractScrollArea* box = nullptr;
    explicit operator bool() const { return line || box; }
    QWidget* widget() const { return line ? static_cast<QWidget*>(line) : box; }
};

bool Editable(const QAbstractScrollArea* box) {
    if (const auto* rich = qobject_cast<const QTextEdit*>(box)) return rich->textInteractionFlags() & Qt::TextEditable;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box)) return plain->textInteractionFlags() & Qt::TextEditable;
    return false;
}

// The target that `object` is: a line box; an editable combo box, whose line takes the keys it is
// sent; a multi-line box or its viewport (keys go to the box, the mouse to its viewport, and its
// menu belongs to either). Boxes that read their pastes once by themselves are not targets.
Target TargetOf(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return {};
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->isReadOnly() ? Target{} : Target{line, nullptr};
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QLineEdit* line = combo->isEditable() ? combo->lineEdit() : nullptr;
        return line && !line->isReadOnly() ? Target{line, nullptr} : Target{};
    }
    auto* box = qobject_cast<QAbstractScrollArea*>(widget);
    if (!box) {
        box = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        if (!box || box->viewport() != widget) return {};
    }
    if (!Editable(box) || box->property(kPastesOnce).toBool()) return {};
    return {nullptr, box};
}

// Ends the line's current undo step, as a move of the caret does (the line offers no other way in):
// a paste is undone on its own, not with the typing before or after it.
void EndUndoStep(QLineEdit* line) {
    if (line->hasSelectedText() || line->text().isEmpty()) return;
    const int at = line->cursorPosition();
    line->setCursorPosition(at > 0 ? at - 1 : at + 1);
    line->setCursorPosition(at);
}

// What a line of addresses takes of a pasted text: each run of line ends between two addresses
// becomes ", ", or a blank where a comma or a semicolon is already written (or nothing comes before,
// in `before`, the line's text ahead of the paste); line ends at the end are dropped.
QString OneList(const QString& text, const QString& before) {
    QChar last;   // the last character written that is not a blank
    for (qsizetype i = before.size(); i-- > 0;)
        if (!before[i].isSpace()) {
            last = before[i];
            break;
        }
    QString out;
    out.reserve(text.size() + text.size() / 8);
    bool broken = false;
    for (const QChar c : text) {
        if (IsLineEnd(c)) {
            broken = true;
            continue;
        }
        if (broken) {
            const bool separated = last.isNull() || last == QLatin1Char(',') || last == QLatin1Char(';');
            out += separated ? QStringLiteral(" ") : QStringLiteral(", ");
            if (!separated) last = QLatin1Char(',');
            broken = false;
        }
        out += c;
        if (!c.isSpace()) last = c;
    }
    return out;
}

// Puts text that was read once, never empty, in place of the selection at the caret.
void Insert(const Target& target, const QString& text) {
    if (target.line) {
        // A line never holds a line break: what the window shows of it, and what is sent, would
        // break there.
        QLineEdit* box = target.line;
        const int from = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
        const QString line = box->property(kAddresses).toBool() ? OneList(text, box->text().left(from)) : OneLine(text);
        if (line.isEmpty()) return;
        EndUndoStep(target.line);
        target.line->insert(line);
        EndUndoStep(target.line);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target.box)) {
        rich->insertPlainText(text);
        rich->ensureCursorVisible();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target.box)) {
        plain->insertPlainText(text);
        plain->ensureCursorVisible();
    }
}

void Paste(const Target& target, QClipboard::Mode mode) {
    if (const QString text = TextToPaste(mode, target.widget()); !text.isEmpty()) Insert(target, text);
}

// Places the caret where the middle button was released, as the boxes do before they paste.
void PlaceCaret(const Target& target, QPointF at) {
    if (target.line) {
        target.line->deselect();
        target.line->setCursorPosition(target.line->cursorPositionAt(at.toPoint()));
    } else if (auto* rich = qobject_cast<QTextEdit*>(target.box)) {
        rich->setTextCursor(rich->cursorForPosition(at.toPoint()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target.box)) {
        plain->setTextCursor(plain->cursorForPosition(at.toPoint()));
    }
}

// The clipboard a paste key takes from, as the boxes choose it.
QClipboard::Mode SourceOf(const QKeyEvent* key) {
    const bool selection = key->key() == Qt::Key_Insert &&
                           key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                           QGuiApplication::clipboard()->supportsSelection();
    return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

// The Paste of a box's own menu: the multi-line boxes name it, the line box's is known by its words,
// which it takes from the same translation.
bool IsPaste(const QAction* action) {
    return action->objectName() == QLatin1String(kPasteName) ||
           action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste");
}

// The box whose own menu this is, when it is one of any editable box; else null.
QWidget* MenuOwner(const QMenu* menu) {
    QWidget* owner = menu->parentWidget();
    if (!owner) return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(owner)) return line->isReadOnly() ? nullptr : line;
    auto* box = qobject_cast<QAbstractScrollArea*>(owner);
    if (!box) box = qobject_cast<QAbstractScrollArea*>(owner->parentWidget());
    return box && Editable(box) ? box : nullptr;
}

// A line box's own menu, as the line makes it, but for its Paste: the line's reads the clipboard's
// text as the menu opens, to offer Paste, which asks the program holding it, and waits for an answer
// that a program that has hung never gives. This one offers Paste as HasSomethingToPaste says, and
// its Paste reads the clipboard once.
QMenu* LineMenu(QLineEdit* line) {
    auto* menu = new QMenu(line);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [&](const QString& words, QKeySequence::StandardKey key, const char* icon, bool enabled,
                         const std::function<void()>& then) {
        QString text = words;
        const QKeySequence keys(key);
        if (!keys.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
            text += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(QIcon::fromTheme(QLatin1String(icon)), text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, line, then);
        return action;
    };
    const bool selected = line->hasSelectedText();
    const bool shown = line->echoMode() == QLineEdit::Normal;
    add(QLineEdit::tr("&Undo"), QKeySequence::Undo, "edit-undo", line->isUndoAvailable(), [line] { line->undo(); });
    add(QLineEdit::tr("&Redo"), QKeySequence::Redo, "edit-redo", line->isRedoAvailable(), [line] { line->redo(); });
    menu->addSeparator();
    add(QLineEdit::tr("Cu&t"), QKeySequence::Cut, "edit-cut", selected && shown, [line] { line->cut(); });
    add(QLineEdit::tr("&Copy"), QKeySequence::Copy, "edit-copy", selected && shown, [line] { line->copy(); });
    QAction* paste = add(QLineEdit::tr("&Paste"), QKeySequence::Paste, kPasteName, HasSomethingToPaste(),
                         [line] { Paste(Target{line, nullptr}, QClipboard::Clipboard); });
    paste->setObjectName(QLatin1String(kPasteName));
    paste->setProperty(kPastesOnce, true);
    add(QLineEdit::tr("Delete"), QKeySequence::UnknownKey, "edit-delete", selected, [line] {
        if (line->hasSelectedText()) line->del();
    });
    menu->addSeparator();
    add(QLineEdit::tr("Select All"), QKeySequence::SelectAll, "edit-select-all",
        !line->text().isEmpty() && line->selectedText() != line->text(), [line] { line->selectAll(); });
    return menu;
}

class Guard : public QObject {
public:
    explicit Guard(QObject* parent) : QObject(parent) {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) OfferNoPasteInOpenMenus();
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->matches(QKeySequence::Paste)) return false;
            const Target target = TargetOf(watched);
            if (!target) return false;
            Paste(target, SourceOf(key));
            key->accept();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) return false;
            const Target target = TargetOf(watched);
            if (!target) return false;
            // A line box moves its caret at the press; the release decides whether anything moves.
            if (event->type() == QEvent::MouseButtonRelease) {
                if (const QString text = TextToPaste(QClipboard::Selection, target.widget()); !text.isEmpty()) {
                    PlaceCaret(target, mouse->position());
                    Insert(target, text);
                }
            } else if (!target.line) {
                return false;
            }
            mouse->accept();
            return true;
        }
        case QEvent::ContextMenu: {
            const Target target = TargetOf(watched);
            if (!target.line || target.line->metaObject() != &QLineEdit::staticMetaObject ||
                target.line->contextMenuPolicy() != Qt::DefaultContextMenu)
                return false;
            QMenu* menu = LineMenu(target.line);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            event->accept();
            return true;
        }
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched)) TakeOverPaste(menu);
            return false;
        default: return false;
        }
    }

private:
    // The Paste of a guarded box's own menu pastes what one reading gives, and is offered when the
    // clipboard offers text as the menu opens.
    static void TakeOverPaste(QMenu* menu) {
        const Target target = TargetOf(menu->parentWidget());
        if (!target) return;
        QAction* theirs = nullptr;
        for (QAction* action : menu->actions())
            if (IsPaste(action) && !action->property(kPastesOnce).toBool()) theirs = action;
        if (!theirs) return;
        auto* ours = new QAction(theirs->icon(), theirs->text(), menu);
        ours->setShortcut(theirs->shortcut());
        ours->setObjectName(QLatin1String(kPasteName));
        ours->setProperty(kPastesOnce, true);
        ours->setEnabled(HasSomethingToPaste());
        QPointer<QLineEdit> line = target.line;
        QPointer<QAbstractScrollArea> box = target.box;
        connect(ours, &QAction::triggered, menu, [line, box] {
            if (line || box) Paste(Target{line.data(), box.data()}, QClipboard::Clipboard);
        });
        menu->insertAction(theirs, ours);
        menu->removeAction(theirs);
        theirs->setObjectName(QString());
    }

    // A box's own menu offers Paste only when there was something to paste as it opened; when the
    // program that had copied it quits while the menu is open, the entry is taken back.
    static void OfferNoPasteInOpenMenus() {
        std::vector<QAction*> offered;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(window);
            if (!menu || !menu->isVisible() || !MenuOwner(menu)) continue;
            for (QAction* action : menu->actions())
                if (IsPaste(action) && action->isEnabled()) offered.push_back(action);
        }
        if (offered.empty() || HasSomethingToPaste()) return;
        for (QAction* paste : offered) paste->setEnabled(false);
    }
};

}  // namespace

bool PasteInto(QWidget* box) {
    const Target target = TargetOf(box);
    if (!target) return false;
    Paste(target, QClipboard::Clipboard);
    return true;
}

void GuardEveryTextBox() {
    static Guard* guard = nullptr;
    if (guard || !qApp) return;
    guard = new Guard(qApp);
    qApp->installEventFilter(guard);
}

}  // namespace paste_guard
