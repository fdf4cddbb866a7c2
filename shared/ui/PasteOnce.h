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

    // Pastes text that was read once, as a paste key would: in place of the selection at the caret;
    // nothing when it is empty or the box is read-only.
    void PasteText(const QString& text);

    // At most `characters` characters, as a line box with a maximum length holds them: at the limit
    // typing inserts nothing and the caret stays, and a paste or a drop inserts what fits at the
    // caret. 0: no limit. Text set by the program is kept whole, as such a box keeps it: a longer
    // one takes nothing more until it is shorter than the limit.
    void SetMaxLength(int characters) { maxLength_ = characters; }
    int MaxLength() const { return maxLength_; }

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
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool Editable() const { return this->textInteractionFlags() & Qt::TextEditable; }
    // How many characters more the box takes in place of its selection; INT_MAX without a limit.
    int Room() const;
    // What of `text` fits in place of the selection.
    QString Fitting(const QString& text) const;

    int maxLength_ = 0;
};

// The first `characters` characters of `text`, never half of a character written as two units.
QString FirstCharacters(const QString& text, int characters);

extern template class PasteOnce<QTextEdit>;
extern template class PasteOnce<QPlainTextEdit>;

using PasteOnceTextEdit = PasteOnce<QTextEdit>;
using PasteOncePlainTextEdit = PasteOnce<QPlainTextEdit>;
