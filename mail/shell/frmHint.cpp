/*
 * Builds two modal "don't show again" dialogs from shared helpers. Each display first reads its
 * flag in the settings store and returns at once when the flag is set. Otherwise the dialog is
 * centred on its owner and run through RunModal, and then Form_Unload stores true if the box ended
 * up ticked; nothing here ever writes false. RunModal first asks the dialog layer for a queued
 * answer, which sets the box from the field "chkDontShowAgain"; otherwise it runs exec() only when
 * the layer reports an interactive session.
 */
#include "mail/shell/frmHint.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/settings/SettingsAccess.h"
#include "mail/shell/ShellPictures.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/WindowPlacement.h"

namespace {

QCheckBox* DontShowBox(QWidget* parent) {
    auto* box = new QCheckBox(QStringLiteral("Don't show this again"), parent);
    // This object name is the field key RunModal reads from a queued answer; the two must stay
    // alike.
    box->setObjectName("chkDontShowAgain");
    return box;
}

QPushButton* OkButton(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    // OK only accepts. The dialog's result is never read; only the box decides what is stored.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

// Shows the window modally, or takes the answer a test queued. The box's tick decides the caller's
// store either way; a window nobody can answer (no screen) counts as closed without the tick.
void RunModal(QDialog& dialog, QCheckBox* box, const char* kind, const std::string& prompt) {
    platform::DialogRequest request;
    request.kind = kind;
    request.prompt = prompt;
    // Kind, prompt and title identify the window to the dialog layer when it looks for a queued
    // answer.
    request.title = platform::ToSystemText(dialog.windowTitle());
    platform::DialogAnswer answer;
    bool interactive = false;
    if (platform::dialogs::TakeAnswer(request, answer, interactive)) {
        auto tick = answer.fields.find("chkDontShowAgain");
        // A missing field or any value other than "1" leaves the box unticked, replacing whatever
        // it held.
        box->setChecked(tick != answer.fields.end() && tick->second == "1");
        return;
    }
    // Without a queued answer or a screen the box stays unticked, so Form_Unload stores nothing.
    if (interactive) dialog.exec();
}

}  // namespace

// Only builds the window; title and text arrive in DisplayForm. The settings store is held by
// reference and must outlive the dialog.
frmHint::frmHint(cSHAREDSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName("frmHint");
    setWindowTitle(QStringLiteral("Hint"));
    if (parent) setWindowIcon(parent->windowIcon());
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    lblWarning = new QLabel(frame);
    lblWarning->setObjectName("lblWarning");
    lblWarning->setWordWrap(true);
    // The minimum width stops the word-wrapped label from collapsing into a tall, narrow column.
    lblWarning->setMinimumWidth(360);
    inner->addWidget(lblWarning);
    layout->addWidget(frame);
    chkDontShowAgain = DontShowBox(this);
    layout->addWidget(chkDontShowAgain);
    cmdOK = OkButton(this);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);
}

void frmHint::DisplayForm(const std::string& FormTitle, const std::string& vSettingName, const std::string& LabelText) {
    setWindowTitle(platform::FromSystemText(FormTitle));
    // Kept for Form_Unload, which writes the flag under the same name.
    settingName_ = vSettingName;
    lblWarning->setText(platform::FromSystemText(LabelText));
    if (settingName_.empty()) {
        // Without a name the choice could not be kept: the window does not show.
        SharedLog().AddAction("Setting name not set when trying to display Hint form");
        return;
    }
    // A silenced hint returns before showing, so the store is not touched.
    if (keys::Get(settings_, keys::SKIPHINT_(settingName_)).toBool()) return;
    window_placement::CentreOnOwner(this);
    // The prompt is the label text as the caller passed it, before conversion for display.
    RunModal(*this, chkDontShowAgain, "frmHint", LabelText);
    Form_Unload();
}

void frmHint::Form_Unload() {
    // An unticked box writes nothing, so an earlier flag is never cleared here.
    if (chkDontShowAgain->isChecked()) keys::Set(settings_, keys::SKIPHINT_(settingName_), Variant(true));
}

// Built like frmHint, but with fixed text and one fixed flag, DontShowSystrayWarning.
frmSystrayNotice::frmSystrayNotice(cSHAREDSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName("frmSystrayNotice");
    setWindowTitle(QStringLiteral("Notice"));
    if (parent) setWindowIcon(parent->windowIcon());
    auto* layout = new QVBoxLayout(this);
    auto* first = new QLabel(
        QStringLiteral("Closing the Corvex window does not exit the program. Corvex will keep running in the system "
                       "tray (as per the image below), checking your email from time to time."),
        this);
    first->setObjectName("Label1");
    first->setWordWrap(true);
    first->setMinimumWidth(360);
    layout->addWidget(first);
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    // The same "largeS" picture the tray shows, at 32 px, so the text's reference to the image
    // matches the tray.
    image->setPixmap(ShellPictures::Picture("largeS", 32));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    auto* second = new QLabel(QStringLiteral("To close the program completely, right-click the Corvex icon in your "
                                             "system tray and choose 'Quit'"),
                              this);
    second->setObjectName("Label2");
    second->setWordWrap(true);
    layout->addWidget(second);
    chkDontShowAgain = DontShowBox(this);
    layout->addWidget(chkDontShowAgain);
    cmdOK = OkButton(this);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);
}

void frmSystrayNotice::Display() {
    if (keys::Get(settings_, keys::DontShowSystrayWarning).toBool()) return;
    window_placement::CentreOnOwner(this);
    // The request carries the notice's first sentence as its prompt.
    RunModal(*this, chkDontShowAgain, "frmSystrayNotice", "Closing the Corvex window does not exit the program.");
    Form_Unload();
}

void frmSystrayNotice::Form_Unload() {
    // Only a tick writes the flag; once set, Display returns early from then on.
    if (chkDontShowAgain->isChecked()) keys::Set(settings_, keys::DontShowSystrayWarning, Variant(true));
}
