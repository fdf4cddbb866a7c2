#pragma once
// A paste into a multi-line text box with nothing to paste does nothing. Under X, with nothing
// copied (after a log-in, or once the program that copied has quit), the clipboard hands Qt data
// that holds no format at all, and Qt's text boxes (QTextEdit, QPlainTextEdit and every box built
// on them) read the first of its formats without looking: the program ended there, and the message
// being written with it. A line box (QLineEdit) takes the clipboard's text and is not at risk.

class QMimeData;

namespace paste_guard {

// Whether the clipboard's data (null when there is none) holds anything a text box can read.
bool HasSomethingToPaste(const QMimeData* data);

// From now on, in every editable multi-line text box of the program, the paste keys (Ctrl+V,
// Shift+Insert, Ctrl+Shift+Insert), the middle click (the selection) and the Paste of the box's
// own menu paste only when there is something to paste, exactly as before; otherwise they do
// nothing and the box keeps its text. Installed once, at the start, for every window.
void GuardEveryTextBox();

}  // namespace paste_guard
