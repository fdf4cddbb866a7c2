#pragma once
// Text boxes that paste what one reading of the clipboard gave. Under X the clipboard's data is a
// view of another program's copy: each question put to it (its formats, its text) asks that program
// again, and the answers change as soon as it quits. Qt's own insertion asks several times and
// trusts the first answers to hold; told "text here" and then "no format at all", it ended the
// program, and the message being written with it. These boxes read the text once, on every road a
// paste takes (the paste keys, the middle click, the box's menu, a drop), and insert that text or,
// when it is empty, nothing: the box keeps its text and its selection. They take plain text only, as
// every text box of the program does.
#include <QPlainTextEdit>
#include <QTextEdit>

template <class Box>
class PasteOnce : public Box {
public:
    explicit PasteOnce(QWidget* parent = nullptr);

protected:
    // Puts the text read, never empty, in place of the selection at the caret. A box that shapes
    // what it takes in (the message text) does so here.
    virtual void InsertPasted(const QString& text);

    // Whether the data offers text; asks only for its formats, never for the text itself.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // The middle click pastes the selection where it is released, as the box does itself, but from
    // one reading, and leaves the caret and the selection alone when there is nothing to paste.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Editable() const { return this->textInteractionFlags() & Qt::TextEditable; }
};

extern template class PasteOnce<QTextEdit>;
extern template class PasteOnce<QPlainTextEdit>;

using PasteOnceTextEdit = PasteOnce<QTextEdit>;
using PasteOncePlainTextEdit = PasteOnce<QPlainTextEdit>;
