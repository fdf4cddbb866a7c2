#include "shared/ui/PasteGuard.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace paste_guard {

bool HasSomethingToPaste(const QMimeData* data) { return data && !data->formats().isEmpty(); }

namespace {

bool NothingIn(QClipboard::Mode mode) { return !HasSomethingToPaste(QGuiApplication::clipboard()->mimeData(mode)); }

Qt::TextInteractionFlags InteractionOf(const QAbstractScrollArea* box) {
    if (const auto* rich = qobject_cast<const QTextEdit*>(box)) return rich->textInteractionFlags();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box)) return plain->textInteractionFlags();
    return {};
}

// The editable multi-line text box that `target` is, or whose viewport it is; else null. Keys go to
// the box itself, the mouse to its viewport, and its menu belongs to either.
QAbstractScrollArea* EditableBox(QObject* target) {
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget) return nullptr;
    auto* box = qobject_cast<QAbstractScrollArea*>(widget);
    if (!box) {
        box = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        if (!box || box->viewport() != widget) return nullptr;
    }
    return (InteractionOf(box) & Qt::TextEditable) ? box : nullptr;
}

// The clipboard a paste key takes from, as the text boxes choose it.
QClipboard::Mode SourceOf(const QKeyEvent* key) {
    const bool selection = key->key() == Qt::Key_Insert &&
                           key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                           QGuiApplication::clipboard()->supportsSelection();
    return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

class Guard : public QObject {
public:
    explicit Guard(QObject* parent) : QObject(parent) {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && NothingIn(mode)) OfferNoPasteInOpenMenus();
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->matches(QKeySequence::Paste) || !EditableBox(watched) || !NothingIn(SourceOf(key))) return false;
            key->accept();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection() ||
                !EditableBox(watched) || !NothingIn(QClipboard::Selection))
                return false;
            mouse->accept();
            return true;
        }
        default: return false;
        }
    }

private:
    // A box's own menu offers Paste only when there was something to paste as it opened; when the
    // program that had copied it quits while the menu is open, the entry is taken back.
    static void OfferNoPasteInOpenMenus() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(window);
            if (!menu || !menu->isVisible() || !EditableBox(menu->parentWidget())) continue;
            if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) paste->setEnabled(false);
        }
    }
};

}  // namespace

void GuardEveryTextBox() {
    static Guard* guard = nullptr;
    if (guard || !qApp) return;
    guard = new Guard(qApp);
    qApp->installEventFilter(guard);
}

}  // namespace paste_guard
