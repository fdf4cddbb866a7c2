#include "shared/ui/PasteOnce.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextDocument>
#include <algorithm>
#include <climits>

#include "shared/ui/PasteGuard.h"

template <class Box>
PasteOnce<Box>::PasteOnce(QWidget* parent) : Box(parent) {
    paste_guard::MarkPastingOnce(this);
}

template <class Box>
void PasteOnce<Box>::InsertPasted(const QString& text) {
    QTextCursor cursor = this->textCursor();
    cursor.insertText(text);
    this->setTextCursor(cursor);
    this->ensureCursorVisible();
}

QString FirstCharacters(const QString& text, int characters) {
    if (characters <= 0) return {};
    if (text.size() <= characters) return text;
    qsizetype end = characters;
    if (text[end - 1].isHighSurrogate()) --end;
    return text.left(end);
}

template <class Box>
int PasteOnce<Box>::Room() const {
    if (maxLength_ <= 0) return INT_MAX;
    const QTextCursor cursor = this->textCursor();
    // The document counts a line break as one character, as the text it gives does, and one more.
    const int held = this->document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    return std::max(0, maxLength_ - held);
}

template <class Box>
QString PasteOnce<Box>::Fitting(const QString& text) const {
    return maxLength_ <= 0 ? text : FirstCharacters(text, Room());
}

template <class Box>
void PasteOnce<Box>::PasteText(const QString& text) {
    if (!Editable()) return;
    const QString fitting = Fitting(text);
    if (fitting.isEmpty()) return;
    // A paste is undone on its own, as the boxes undo theirs, not with the typing before it.
    QTextCursor step = this->textCursor();
    step.beginEditBlock();
    InsertPasted(fitting);
    step.endEditBlock();
}

namespace {

// Whether the box puts a key's text in, as the text boxes decide it: not only printable characters
// but a character beyond the first plane (two units), a joiner or a mark of direction, and one of
// private use; never the text of a key held with Ctrl alone (a shortcut, Ctrl+Z among them).
bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

}  // namespace

template <class Box>
void PasteOnce<Box>::keyPressEvent(QKeyEvent* event) {
    if (maxLength_ > 0 && Editable()) {
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        int adds = 0;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) adds = 1;
        else if (tab) adds = this->tabChangesFocus() ? 0 : 1;
        else if (TypesText(event)) adds = int(event->text().size());
        if (adds > 0 && adds > Room()) {
            event->accept();
            return;
        }
    }
    Box::keyPressEvent(event);
}

template <class Box>
void PasteOnce<Box>::inputMethodEvent(QInputMethodEvent* event) {
    if (maxLength_ <= 0 || event->commitString().isEmpty()) {
        Box::inputMethodEvent(event);
        return;
    }
    const QString fitting = Fitting(event->commitString());
    if (fitting.size() == event->commitString().size()) {
        Box::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent fitted(event->preeditString(), event->attributes());
    fitted.setCommitString(fitting, event->replacementStart(), event->replacementLength());
    Box::inputMethodEvent(&fitted);
    event->setAccepted(fitted.isAccepted());
}

template <class Box>
bool PasteOnce<Box>::canInsertFromMimeData(const QMimeData* source) const {
    if (!source) return false;
    // The clipboard's own data is not asked: its holder may have hung.
    if (source == QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))
        return paste_guard::HasSomethingToPaste(QClipboard::Clipboard);
    return source->hasText();
}

template <class Box>
void PasteOnce<Box>::insertFromMimeData(const QMimeData* source) {
    if (Editable()) PasteText(paste_guard::TextOf(source, this));
}

template <class Box>
void PasteOnce<Box>::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton || !Editable() || !QGuiApplication::clipboard()->supportsSelection()) {
        Box::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QString text = paste_guard::TextToPaste(QClipboard::Selection, this);
    if (text.isEmpty()) return;
    this->setTextCursor(this->cursorForPosition(event->position().toPoint()));
    PasteText(text);
}

template class PasteOnce<QTextEdit>;
template class PasteOnce<QPlainTextEdit>;
