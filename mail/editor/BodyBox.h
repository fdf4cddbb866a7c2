#pragma once
// Message text in a text box. Qt wraps a run of text that offers no place to break a line (a data
// dump or a log pasted as one line, a spam of one endless "word") by searching the rest of the run
// again for every line it makes, so laying it out takes time that grows with the square of the run:
// a line of 1 MB kept the window busy for minutes. Text put into a box through these functions gets
// a zero-width break opportunity every few characters of such a run, for display only. Each one
// carries a mark in its character format, so it travels with the text through every edit and undo,
// and all that takes text out of the box (Text, SelectedText, copying and dragging from a BodyBox)
// leaves it out again: what the user copies, quotes, saves and sends is the text that was put in.
// Text without such a run goes into the box untouched.
#include <QString>
#include <QTextEdit>
#include <vector>

#include "shared/ui/PasteOnce.h"

class QTextCursor;
class QTextDocument;

namespace body_box {

// Where a run longer than this, with no place for the layout to break it, gets break opportunities;
// a run this long costs the layout a moment, and no ordinary word or web address comes near it.
constexpr int kLongRun = 2000;
// The characters between two added break opportunities, about: a wrapped line ends at most this
// much short of the box's edge.
constexpr int kStep = 16;

// Positions in the text before which a break opportunity is shown, in ascending order; none for text
// without an over-long run. Never inside a character (a surrogate pair). Between two letters or
// digits where a run has them, so the link marking finds the same runs as in the text itself; in a
// stretch of punctuation, never inside a web-address marker or combining sequence nor after a
// comma, unless it offers no other place at all (nothing but commas, marks or controls).
std::vector<qsizetype> BreakPositions(const QString& text);

// Fills the box as setPlainText does.
void SetText(QTextEdit* box, const QString& text);
// Inserts text at the cursor, in place of its selection, as insertText does.
void InsertText(QTextCursor& cursor, const QString& text);

// The box's text as toPlainText gives it, without the added break opportunities, and with its
// no-break spaces kept (toPlainText makes them plain blanks).
QString Text(const QTextDocument* document);
inline QString Text(const QTextEdit* box) { return Text(box->document()); }
// The cursor's selection as selectedText gives it, without them.
QString SelectedText(const QTextCursor& cursor);
// The selection as text for the clipboard: as SelectedText, its paragraph and line ends made line
// feeds as in Text; a no-break space stays one, in both.
QString CopiedText(const QTextCursor& cursor);
// A position in the box as the position in Text, and back.
int TextPosition(const QTextDocument* document, int boxPosition);
int BoxPosition(const QTextDocument* document, int textPosition);

}  // namespace body_box

// A text box for message text: what is copied or dragged out of it is its text without the added
// break opportunities, and text pasted into it, read once, gets them as SetText gives them.
class BodyBox : public PasteOnceTextEdit {
public:
    using PasteOnceTextEdit::PasteOnceTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void InsertPasted(const QString& text) override;
};
