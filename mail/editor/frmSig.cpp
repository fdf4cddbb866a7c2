/*
 * Edits one signature file in a modal dialog. exec first loads Filename into the box, or the
 * default signature when the file's text is blank. OK writes the box back and closes only if the
 * write succeeds. Read Default copies the default into the box, and Set as Default stores the box
 * as the default after a yes/no question. EditSignature points the dialog at a folder's sig.txt
 * and runs it.
 */
#include "mail/editor/frmSig.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/editor/EditorServices.h"
#include "mail/editor/EditorText.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/PasteOnce.h"

frmSig::frmSig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSig"));
    setWindowTitle(QStringLiteral("Edit Signature"));
    setWindowIcon(QApplication::windowIcon());
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Signature"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    outer->addWidget(heading);
    txtSignature = new PasteOncePlainTextEdit(this);
    txtSignature->setObjectName(QStringLiteral("txtSignature"));
    outer->addWidget(txtSignature, 1);
    auto* note = new QLabel(QStringLiteral("This text will be appended to your emails. Long, rambling signatures are the "
                                           "mark of internet amateurs, so a maximum of four lines is recommended."),
                            this);
    note->setWordWrap(true);
    outer->addWidget(note);
    auto* buttons = new QHBoxLayout;
    auto add = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Turned off for every button, so none of them becomes the default button that Enter
        // presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* setDefault = add("cmdSetAsDefault", "Set as Default");
    QPushButton* readDefault = add("cmdReadDefault", "Read Default");
    buttons->addStretch();
    QPushButton* ok = add("cmdOK", "Ok");
    QPushButton* cancel = add("cmdCancel", "Cancel");
    outer->addLayout(buttons);
    resize(480, 260);
    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Replaces the box text without asking; nothing reaches the file until OK.
    connect(readDefault, &QPushButton::clicked, this, [this] { SetBoxText(editor_services::DefaultSignature()); });
    connect(setDefault, &QPushButton::clicked, this, [this] { cmdSetAsDefault_Click(); });
}

// The box text in system text with CRLF line ends, the form both the file and the default
// signature receive.
std::string frmSig::BoxText() const { return editor_text::ToCRLF(platform::ToSystemText(txtSignature->toPlainText())); }

void frmSig::SetBoxText(const std::string& text) { txtSignature->setPlainText(platform::FromSystemText(text)); }

void frmSig::Form_Load() {
    // With no file set, the box keeps its text and OK writes nothing.
    if (Filename.empty()) return;
    std::string text;
    // The load's result is not checked: text that stays empty counts as blank below.
    SharedFiles().LoadTextFile(Filename, text);
    bool blank = true;
    // Only spaces, tabs, CR and LF count as blank, so a file of "\r\n \r\n" shows the default
    // signature.
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') blank = false;
    SetBoxText(blank ? editor_services::DefaultSignature() : text);
}

int frmSig::exec() {
    // Loading at each exec reads the Filename set after construction and discards edits left from
    // an earlier showing.
    Form_Load();
    return QDialog::exec();
}

void frmSig::cmdOK_Click() {
    // A failed write keeps the dialog open with the text intact, so the user can retry or cancel.
    if (!Filename.empty() && !SharedFiles().WriteTextFile(Filename, BoxText())) {
        platform::MsgBox("Unable to save the signature to " + Filename, platform::vbOKOnly, {}, this);
        return;
    }
    accept();
}

void frmSig::cmdSetAsDefault_Click() {
    if (platform::MsgBox("This will set the default sig to the displayed text. Are you sure?", platform::vbYesNo, {},
                         this) == platform::vbYes)
        editor_services::SaveDefaultSignature(BoxText());
}

namespace modSignatures {
void EditSignature(const std::string& folder) {
    frmSig w;
    // A slash is added when missing, so the folder "Inbox" gives "Inbox/sig.txt".
    w.Filename = cSharedFileSubs::AddForwardSlashIfMissing(folder) + "sig.txt";
    w.exec();
}
}  // namespace modSignatures
