/*
 * A modal yes/no dialog that confirms marking messages as junk or as good, with one question panel
 * for each, stacked so that only one shows. The caller sets MessageCount, calls one of the two
 * Display methods to pick the panel and fill the count into its text, then calls ShowModal and
 * reads ClickedYes. Answer records the choice and hides the dialog, which ends the modal run.
 */
#include "mail/filters/frmConfirmMarkAs.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "shared/cSHAREDDelay.h"

namespace {

// Builds one panel: a centred heading on a coloured background above a wrapping text label. The
// text label is handed back through `text` so the dialog can fill its @@@ placeholder later.
QFrame* QuestionPanel(const char* name, const QString& heading, const char* colour, QLabel*& text,
                      const char* textName, const QString& designed, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(frame);
    auto* title = new QLabel(heading, frame);
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    title->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-family: Arial; "
                                        "font-weight: bold; font-size: 14pt; padding: 6px; }")
                             .arg(QString::fromLatin1(colour)));
    text = new QLabel(designed, frame);
    text->setObjectName(QString::fromLatin1(textName));
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text, 1);
    return frame;
}

}  // namespace

frmConfirmMarkAs::frmConfirmMarkAs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConfirmMarkAs"));
    setWindowTitle(QStringLiteral("Confirm your selection"));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    // The stacked layout shows one panel at a time; the Display methods switch which one.
    auto* panels = panels_ = new QStackedLayout;
    FrameAsJunk = QuestionPanel(
        "FrameAsJunk", QStringLiteral("Mark as Junk?"), "red", lblBad, "lblBad",
        QStringLiteral("You are about to mark @@@ as Junk mail. If you proceed, future messages containing similar "
                       "parts (subject words, sender, addressee) have a higher probability of being recognised as "
                       "spam.  Are you certain you want to mark the selected message(s) as Junk?"),
        this);
    FrameAsGood = QuestionPanel("FrameAsGood", QStringLiteral("Mark as Good?"), "green", lblGood, "lblGood",
                                QStringLiteral("Do you want to mark the @@@ as 'Good' mail?"), this);
    panels->addWidget(FrameAsJunk);
    panels->addWidget(FrameAsGood);
    outer->addLayout(panels, 1);
    auto* buttons = new QHBoxLayout;
    auto* cmdYes = new QPushButton(QStringLiteral("Yes"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdYes->setDefault(true);
    auto* cmdNo = new QPushButton(QStringLiteral("No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    cmdNo->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    outer->addLayout(buttons);
    connect(cmdYes, &QPushButton::clicked, this, [this] { Answer(true); });
    // Esc and the close box reject: the answer stays No.
    connect(cmdNo, &QPushButton::clicked, this, [this] { Answer(false); });
    resize(440, 250);
}

// The label text is rewritten in place, so only the first call on a dialog finds the placeholder.
// Every "(s)" is replaced, including the one in "selected message(s)", so a count of 1 reads "1
// message … the selected message" and a count of 3 reads "3 messages … the selected messages".
void frmConfirmMarkAs::DisplayMarkAsJunkQuestion() {
    FrameAsJunk->setVisible(true);
    FrameAsGood->setVisible(false);
    panels_->setCurrentWidget(FrameAsJunk);
    QString text = lblBad->text();
    text.replace(QStringLiteral("@@@"), QString::number(MessageCount) + QStringLiteral(" message(s)"));
    text.replace(QStringLiteral("(s)"), MessageCount != 1 ? QStringLiteral("s") : QString());
    lblBad->setText(text);
}

void frmConfirmMarkAs::DisplayMarkAsNOTJunkQuestion() {
    FrameAsGood->setVisible(true);
    FrameAsJunk->setVisible(false);
    panels_->setCurrentWidget(FrameAsGood);
    QString text = lblGood->text();
    // A count of 1 gives "selected message"; a count of 4 gives "4 selected messages".
    text.replace(QStringLiteral("@@@"), MessageCount != 1
                                            ? QString::number(MessageCount) + QStringLiteral(" selected messages")
                                            : QStringLiteral("selected message"));
    lblGood->setText(text);
}

// Blocks until Answer hides the dialog or it is rejected.
void frmConfirmMarkAs::ShowModal() { exec(); }

// Hiding the dialog ends the modal run, so ShowModal returns with ClickedYes set.
void frmConfirmMarkAs::Answer(bool yes) {
    ClickedYes = yes;
    hide();
    SharedDelay().RegularDoEvents();
}
