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

class QLineEdit;
class QMimeData;
class QWidget;

namespace paste_guard {

// What one reading of the clipboard (or the selection) gave: its text, empty when there is none;
// `unanswered` when the program holding it did not answer, now or at an earlier reading.
struct Reading {
    QString text;
    bool unanswered = false;
};

// Reads the clipboard once. Under X a program that holds the clipboard and has hung is asked at most
// once: a question it leaves unanswered costs one wait, and until it takes the clipboard again (or
// another program does) it is not asked again, by any paste or by any menu. When it did not answer,
// the status bar of `box`'s window (where the window has one) says so.
Reading Read(QClipboard::Mode mode, QWidget* box = nullptr);

// The text the data holds, read once; empty when there is none (nothing copied, no text among its
// formats, or its owner gone or silent). Data of the clipboard is read as Read reads it.
QString TextOf(const QMimeData* data, QWidget* box = nullptr);
// The text the clipboard (or the selection) holds, read once, as Read.
QString TextToPaste(QClipboard::Mode mode, QWidget* box = nullptr);
// Whether a menu offers Paste now. Never asks the program holding the clipboard: what it offers is
// known from the last reading since it took the clipboard, and offered while unknown. A paste itself
// never relies on this; it reads the text and pastes what it got.
bool HasSomethingToPaste(QClipboard::Mode mode = QClipboard::Clipboard);

// What a line box (a single line) takes of a pasted text: each line end, of any kind, becomes one
// blank, and line ends at the end of the text are dropped.
QString OneLine(const QString& text);

// Marks a line of addresses: the lines of a paste, one address to a line as a list or a column
// gives them, become addresses apart, with a comma between them where none is written.
void TakeLinesAsAddresses(QLineEdit* line);

// Pastes the clipboard into `box` as its paste keys do, from one reading: a line box, an editable
// combo box or a multi-line box of Qt's own. False when `box` is none of these (the program's own
// multi-line boxes paste by themselves).
bool PasteInto(QWidget* box);

// Marks a box that reads every paste once by itself; the guard leaves it alone.
void MarkPastingOnce(QWidget* box);

// Installs the guard once, at the start, for every window of the program.
void GuardEveryTextBox();

}  // namespace paste_guard
