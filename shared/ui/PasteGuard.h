#pragma once
// Every paste in the program takes what one reading of the clipboard gave, and with nothing to
// paste changes nothing. Under X the clipboard's data is a view of another program's copy that
// answers each question afresh: with nothing copied it holds no format at all, and once the program
// that copied quits, what it said a moment ago (its formats) no longer holds. Qt's boxes ask more than
// once and trust the first answer: its multi-line boxes read the first format unchecked and ended the
// program, and a line box pasting empty text over a selection deleted the selection.
//
// The program's multi-line boxes are PasteOnce boxes and look after every road themselves. The
// guard installed here covers the rest, application-wide: line boxes (QLineEdit, an editable combo
// box's line) and any multi-line box of Qt's own. For those it takes the paste keys, the middle click
// and the Paste of the box's own menu, reads the text once and inserts it, or nothing.
#include <QClipboard>
#include <QString>

class QMimeData;
class QWidget;

namespace paste_guard {

// The text the data holds, read once; empty when there is none (nothing copied, no text among its
// formats, or its owner gone before it answered).
QString TextOf(const QMimeData* data);
// The text the clipboard (or the selection) holds, read once, as TextOf.
QString TextToPaste(QClipboard::Mode mode);
// Whether the clipboard offers text now, for a menu's Paste: asks only for its formats, never for the
// text. A paste itself never relies on this; it reads the text and pastes what it got.
bool HasSomethingToPaste(QClipboard::Mode mode = QClipboard::Clipboard);

// Marks a box that reads every paste once by itself; the guard leaves it alone.
void MarkPastingOnce(QWidget* box);

// Installs the guard once, at the start, for every window of the program.
void GuardEveryTextBox();

}  // namespace paste_guard
