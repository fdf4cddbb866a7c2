#include "shared/ui/PasteOnce.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>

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

template <class Box>
bool PasteOnce<Box>::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

template <class Box>
void PasteOnce<Box>::insertFromMimeData(const QMimeData* source) {
    if (!Editable()) return;
    const QString text = paste_guard::TextOf(source);
    if (!text.isEmpty()) InsertPasted(text);
}

template <class Box>
void PasteOnce<Box>::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton || !Editable() || !QGuiApplication::clipboard()->supportsSelection()) {
        Box::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QString text = paste_guard::TextToPaste(QClipboard::Selection);
    if (text.isEmpty()) return;
    this->setTextCursor(this->cursorForPosition(event->position().toPoint()));
    InsertPasted(text);
}

template class PasteOnce<QTextEdit>;
template class PasteOnce<QPlainTextEdit>;
