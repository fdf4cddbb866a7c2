#pragma once
// The question asked before selected messages train the spam classifier as junk or as good mail.
// A fresh window for each question: the Display operations edit the designed text in place.
#include <QDialog>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QStackedLayout;

class frmConfirmMarkAs : public QDialog {
    Q_OBJECT
public:
    explicit frmConfirmMarkAs(QWidget* parent = nullptr);

    bool ClickedYes = false;      // the answer, read after the window closes
    int32_t MessageCount = 0;     // set before a Display operation

    void DisplayMarkAsJunkQuestion();
    void DisplayMarkAsNOTJunkQuestion();
    // Shows the window modally; returns when it is answered or closed.
    void ShowModal();

private:
    void Answer(bool yes);

    QFrame* FrameAsJunk = nullptr;
    QFrame* FrameAsGood = nullptr;
    QLabel* lblBad = nullptr;
    QLabel* lblGood = nullptr;
    QStackedLayout* panels_ = nullptr;
};
