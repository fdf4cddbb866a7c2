/*
 * Runs a six-page setup dialog whose pages are group boxes that share one rectangle, with only one
 * of them visible at a time. currentPage_ indexes frames_, and ShowPage clamps that index, shows
 * the matching frame and relabels the buttons. Next first validates the current page through
 * PageIsValid and then advances; on the last page it clears Cancelled and accepts the dialog.
 * Cancel and the close box set Cancelled and reject, while Escape is swallowed. The typed values
 * stay in the txt line edits after the dialog closes.
 */
#include "mail/settings/frmAccountWizard.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "mail/settings/SettingsKeys.h"
#include "mail/settings/modSetupWizard.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ui/cSharedGraphicsAPI.h"

namespace {

// Window geometry is designed in twips; the one conversion to pixels is the window helpers'.
int Px(int twips) { return int(cSharedGraphicsAPI::TwipsToPixels(twips)); }

// Every page is placed in this one rectangle (in twips), so switching pages only toggles
// visibility; the button row and the fixed window size are derived from these numbers.
constexpr int kFrameLeft = 135;
constexpr int kFrameTop = 135;
constexpr int kFrameWidth = 6600;
constexpr int kFrameHeight = 3900;
// The buttons are laid out right to left from the frame's right edge, 120 twips apart.
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;

// Used both in page 2's hint and in the invalid-address message, so the two always show the same
// example.
const char* const kExampleAddress = "joe.bloggs@example.com";

// Wrapping keeps long texts inside the frame's width; the layout takes ownership of the label.
QLabel* AddText(QVBoxLayout* layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

// The 2200-twip minimum caption width lines up the boxes of a page, and stretch factor 1 gives
// each box the rest of the row; the object name lets the box be found by name.
QLineEdit* AddField(QVBoxLayout* layout, const QString& caption, const char* name) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption);
    label->setMinimumWidth(Px(2200));
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    return edit;
}

// Blanks around the text do not count when a box is tested for emptiness.
bool IsBlank(const QLineEdit* box) {
    // Only spaces are skipped, so a tab or any other character makes the box non-blank; an empty
    // box counts as blank.
    const QString t = box->text();
    for (QChar c : t)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

}  // namespace

frmAccountWizard::frmAccountWizard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAccountWizard"));
    setWindowTitle(QStringLiteral("Welcome to the Corvex setup wizard"));
    // The scanner window's icon is the application's.
    setWindowIcon(QApplication::windowIcon());

    // Six captions cover five input pages plus the closing page, which has an empty caption; "of
    // 5" counts only the pages before it.
    static const char* const kCaptions[] = {"Page 1 of 5", "Page 2 of 5", "Page 3 of 5",
                                            "Page 4 of 5", "Page 5 of 5", ""};
    // Every frame gets the same object name and an Index property equal to its position, so a
    // lookup by name finds them as one indexed group.
    for (int i = 0; i < 6; ++i) {
        auto* frame = new QGroupBox(QString::fromLatin1(kCaptions[i]), this);
        frame->setObjectName(QStringLiteral("Frame1"));
        frame->setProperty("Index", i);
        frame->setGeometry(Px(kFrameLeft), Px(kFrameTop), Px(kFrameWidth), Px(kFrameHeight));
        frames_.push_back(frame);
    }

    {
        // The introduction page has no fields, so PageIsValid has no case for it and it always
        // passes.
        auto* l = new QVBoxLayout(frames_[0]);
        AddText(l, QStringLiteral("This wizard will help you configure Corvex so you can scan, retrieve and "
                                  "send emails. Click Next to begin, or Cancel if you'd rather edit the "
                                  "settings manually."));
        l->addStretch();
    }
    {
        // Page 1 (name and email) is checked by case 1 of PageIsValid.
        auto* l = new QVBoxLayout(frames_[1]);
        AddText(l, QStringLiteral("Please enter your name and email address:"));
        txtName = AddField(l, QStringLiteral("Name:"), "txtName");
        AddText(l, QStringLiteral("This will appear in the FROM: field of your outbound messages"));
        txtEmail = AddField(l, QStringLiteral("Email:"), "txtEmail");
        AddText(l, QStringLiteral("This should be something like %1. Make sure it's correct, because "
                                  "replies to your emails will be sent here.")
                       .arg(QLatin1String(kExampleAddress)));
        l->addStretch();
    }
    {
        auto* l = new QVBoxLayout(frames_[2]);
        AddText(l, QStringLiteral("Next, enter the name of your mail servers:"));
        txtPOP3 = AddField(l, QStringLiteral("Incoming Mail Server:"), "txtPOP3");
        AddText(l, QStringLiteral("This is usually something like pop.example.com or mail.example.com. "
                                  "If you don't know this setting, ask your Internet Provider."));
        txtSMTP = AddField(l, QStringLiteral("Outgoing Mail Server:"), "txtSMTP");
        AddText(l, QStringLiteral("This is usually something like smtp.example.com or mail.example.com. "
                                  "If you don't know this setting, ask your Internet Provider."));
        l->addStretch();
    }
    {
        auto* l = new QVBoxLayout(frames_[3]);
        AddText(l, QStringLiteral("Now enter your username:"));
        txtUsername = AddField(l, QStringLiteral("Username:"), "txtUsername");
        AddText(l, QStringLiteral("This is the name you log into your internet account with."));
        l->addStretch();
    }
    {
        auto* l = new QVBoxLayout(frames_[4]);
        AddText(l, QStringLiteral("Finally, enter a descriptive name for this email account:"));
        txtAccountName = AddField(l, QStringLiteral("Account Name:"), "txtAccountName");
        // Prefilled so that this page passes validation unless the user clears the box.
        txtAccountName->setText(QStringLiteral("Account 1"));
        AddText(l, QStringLiteral("E.g. 'Home Account', 'Work Mail', etc."));
        l->addStretch();
    }
    {
        // The closing page has no fields; ShowPage turns Next into Finish here.
        auto* l = new QVBoxLayout(frames_[5]);
        AddText(l, QStringLiteral("Congratulations, Corvex is now configured!"));
        auto* row = new QHBoxLayout;
        auto* scanIcon = new QLabel;
        scanIcon->setObjectName(QStringLiteral("imgScan"));
        // The style's reload icon is shown as the scan icon that the hint text refers to.
        scanIcon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
        row->addWidget(scanIcon, 0, Qt::AlignTop);
        auto* hint = new QLabel(QStringLiteral(
            "When you close this wizard the Scanner window will appear. The first thing you should do "
            "is click the scan icon (as shown to the left)."));
        hint->setWordWrap(true);
        row->addWidget(hint, 1);
        l->addLayout(row);
        AddText(l, QStringLiteral("After entering your email account password you will see any messages "
                                  "waiting to be downloaded in a list. Read the help file for instructions "
                                  "on tagging and deleting spam."));
        l->addStretch();
    }

    // Worked numbers: buttonTop = 135+3900+135 = 4170 and right = 6735, so Cancel starts at 5520,
    // Next at 6735−2430−120 = 4185 and Back at 6735−3645−240 = 2850 twips; the window becomes 6870
    // by 5060 twips.
    const int buttonTop = kFrameTop + kFrameHeight + 135;
    const int right = kFrameLeft + kFrameWidth;
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(Px(right - kButtonWidth), Px(buttonTop), Px(kButtonWidth), Px(kButtonHeight));
    cmdNext = new QPushButton(QStringLiteral("Next >>"), this);
    cmdNext->setObjectName(QStringLiteral("cmdNext"));
    cmdNext->setGeometry(Px(right - 2 * kButtonWidth - 120), Px(buttonTop), Px(kButtonWidth),
                         Px(kButtonHeight));
    cmdBack = new QPushButton(QStringLiteral("<< Back"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setGeometry(Px(right - 3 * kButtonWidth - 240), Px(buttonTop), Px(kButtonWidth),
                         Px(kButtonHeight));
    // With auto-default off, Enter in a line edit triggers only cmdNext, so pressing Enter always
    // goes through page validation.
    for (QPushButton* b : {cmdBack, cmdNext, cmdCancel}) b->setAutoDefault(false);
    cmdNext->setDefault(true);

    connect(cmdNext, &QPushButton::clicked, this, &frmAccountWizard::cmdNext_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmAccountWizard::cmdBack_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAccountWizard::cmdCancel_Click);

    // Starting at page 0 also disables Back through ShowPage.
    currentPage_ = 0;
    ShowPage();
    // The pages set the window's size, with room for the buttons below them.
    setFixedSize(Px(kFrameWidth + 270), Px(kFrameHeight + kFrameTop + kButtonHeight + 650));
}

// Clamping keeps currentPage_ within 0 to count−1, so Back on the first page or Next past the end
// cannot index outside frames_.
void frmAccountWizard::ShowPage() {
    const int count = static_cast<int>(frames_.size());
    if (currentPage_ < 0) currentPage_ = 0;
    if (currentPage_ >= count) currentPage_ = count - 1;

    // All frames are hidden first so exactly one is visible, and the current frame is moved back
    // to the shared origin.
    for (QGroupBox* f : frames_) f->setVisible(false);
    QGroupBox* current = frames_[currentPage_];
    current->move(Px(kFrameLeft), Px(kFrameTop));
    current->setVisible(true);

    // The text is reset on every call so that Back from the last page restores "Next >>". On the
    // last page Back keeps the enabled state it had on page 4.
    cmdNext->setText(QStringLiteral("Next >>"));
    if (currentPage_ == 0) {
        cmdBack->setEnabled(false);
    } else if (currentPage_ == count - 1) {
        cmdNext->setText(QStringLiteral("Finish"));
    } else {
        cmdBack->setEnabled(true);
    }
    // Lets pending events such as repaints run, so the page change shows at once.
    QCoreApplication::processEvents();
}

// Only the fields of the current page are checked. refuse shows the message, focuses the offending
// box and returns false, which keeps the user on that page; pages 0 and 5 always pass.
bool frmAccountWizard::PageIsValid() {
    auto refuse = [this](const std::string& message, QLineEdit* box) {
        platform::MsgBox(message, platform::vbOKOnly, {}, this);
        box->setFocus();
        return false;
    };
    switch (currentPage_) {
    case 1:
        if (IsBlank(txtName)) return refuse("Please specify a user name", txtName);
        // The only address test is a non-blank box containing '@': "joe" fails, while "a@" passes.
        if (IsBlank(txtEmail) || !txtEmail->text().contains(QLatin1Char('@')))
            return refuse(std::string("Please specify a valid email address, e.g. ") + kExampleAddress,
                          txtEmail);
        break;
    case 2:
        if (IsBlank(txtPOP3)) return refuse("Please specify an Inbound Mail Server", txtPOP3);
        if (IsBlank(txtSMTP)) return refuse("Please specify an Outbound Mail Server", txtSMTP);
        break;
    case 3:
        if (IsBlank(txtUsername))
            return refuse("Please specify the username you log into your mail server with", txtUsername);
        break;
    case 4:
        if (IsBlank(txtAccountName))
            return refuse("Please specify a title for this mail account", txtAccountName);
        break;
    default: break;
    }
    return true;
}

// On the last page Next ends the dialog as Accepted; on any other page it moves forward exactly
// one page, and only after validation.
void frmAccountWizard::cmdNext_Click() {
    if (!PageIsValid()) return;
    if (currentPage_ == static_cast<int>(frames_.size()) - 1) {
        Cancelled = false;
        done(QDialog::Accepted);
        return;
    }
    ++currentPage_;
    ShowPage();
}

// Going back skips validation; ShowPage clamps the index at 0.
void frmAccountWizard::cmdBack_Click() {
    --currentPage_;
    ShowPage();
}

// The main settings file's name is converted from Qt's file-name encoding to system text for the
// message box.
void frmAccountWizard::cmdCancel_Click() {
    // The wizard runs whenever the settings file is missing, so deleting it is how to see it again.
    // The advice names the one main settings file the wizard writes.
    const std::string file = platform::ToSystemText(QFile::decodeName(QByteArray::fromStdString(keys::MainSettingsFile())));
    // The "\r" characters split the message into lines.
    platform::MsgBox("If you want the wizard to run again you should exit Corvex,\r"
                     "delete the configuration file " + file + "\r"
                     "and restart Corvex.",
                     platform::vbOKOnly, {}, this);
    // Cancel calls done directly rather than reject, but it sets the same Cancelled flag.
    Cancelled = true;
    done(QDialog::Rejected);
}

// Escape is accepted and dropped; every other key goes to QDialog's own handling.
void frmAccountWizard::keyPressEvent(QKeyEvent* event) {
    // Only Cancel and the close box leave the wizard; Escape is not a way out.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box comes through here, so the caller sees Cancelled set just as after Cancel, but
// without the advice message.
void frmAccountWizard::reject() {
    Cancelled = true;
    QDialog::reject();
}
