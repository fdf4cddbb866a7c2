/*
 * Edits the ticket store's settings: three one-line values kept in modCMS's settings store, and
 * three response texts kept as separate files. The constructor builds the form and then fills each
 * box from those sources. OK runs SaveFields and closes as accepted; Exit closes as rejected,
 * leaves Cancelled true and writes nothing.
 */
#include "mail/editor/frmCMSSettings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "mail/editor/EditorText.h"
#include "mail/editor/modCMS.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/PasteOnce.h"

using editor_text::Q;
using editor_text::OneLine;
using editor_text::S;

namespace {
// Matched by position to the three text boxes, both when loading and in SaveFields: index 0 is the
// first response, 1 the progress response and 2 the closed response.
constexpr const char* kResponseFiles[3] = {"ResponseInitial.txt", "ResponseProgress.txt", "ResponseClosed.txt"};
}  // namespace

frmCMSSettings::frmCMSSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCMSSettings"));
    setWindowTitle(QStringLiteral("CMS Settings"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto named = [this](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    form->addRow(QStringLiteral("Return Email:"), txtReturnEmail = named(new QLineEdit(this), "txtReturnEmail"));
    form->addRow(QStringLiteral("Sender Name:"), txtSenderName = named(new QLineEdit(this), "txtSenderName"));
    // This default path stays only while no Webpath is stored; the loading step replaces it with
    // any stored value that is not empty.
    form->addRow(QStringLiteral("Web path:"), txtWebPath = named(new QLineEdit(QStringLiteral("W:\\Cms"), this), "txtWebPath"));
    form->addRow(QStringLiteral("First Response:"), txtInitialResponse = named(new PasteOnceTextEdit(this), "txtInitialResponse"));
    form->addRow(QStringLiteral("Progress Response:"), txtProgress = named(new PasteOnceTextEdit(this), "txtProgress"));
    form->addRow(QStringLiteral("Closed Response:"), txtClosed = named(new PasteOnceTextEdit(this), "txtClosed"));
    outer->addLayout(form);
    outer->addWidget(new QLabel(QStringLiteral("Keywords: [ticket] [version] [quotedorig]"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK"));
    buttons->addWidget(cmdExit = named(new QPushButton(QStringLiteral("Exit"), this), "cmdExit"));
    outer->addLayout(buttons);
    // Plain text only, so formatting pasted into a response never reaches the file; only
    // toPlainText is saved.
    for (QTextEdit* box : {txtInitialResponse, txtProgress, txtClosed}) box->setAcceptRichText(false);
    resize(560, 520);

    // Loading.
    cSHAREDSettings& store = modCMS::CMSSettings();
    txtReturnEmail->setText(Q(modCMS::ReturnEmail()));
    txtSenderName->setText(Q(modCMS::SenderName()));
    QTextEdit* responses[3] = {txtInitialResponse, txtProgress, txtClosed};
    for (int i = 0; i < 3; ++i) {
        std::string text;
        // The load result is not checked, so the box shows whatever text holds afterwards.
        cSharedFileSubs().LoadTextFile(modCMS::StoreFile(kResponseFiles[i]), text);
        responses[i]->setPlainText(Q(text));
    }
    const std::string web = store.RetrieveSetting("Webpath", std::string()).toString();
    if (!web.empty()) txtWebPath->setText(Q(web));

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        SaveFields();
        Cancelled = false;
        hide();
        done(QDialog::Accepted);
    });
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        hide();
        done(QDialog::Rejected);
    });
}

// Each value is forced onto one line before it is stored. A failure is reported through the trap,
// and the remaining steps still run.
void frmCMSSettings::SaveFields() {
    const ErrorTrap trap("SaveFields", "frmCMSSettings");
    cSHAREDSettings& store = modCMS::CMSSettings();
    store.StoreSetting("ReturnEmail", Variant(OneLine(S(txtReturnEmail->text()))));
    store.StoreSetting("SenderName", Variant(OneLine(S(txtSenderName->text()))));
    store.StoreSetting("Webpath", Variant(OneLine(S(txtWebPath->text()))));
    // The folders first: a store whose folder went away gets it back before its files are written.
    if (!modCMS::SaveCMSSettings()) trap(MakeError(errs::PathFileAccess));
    QTextEdit* responses[3] = {txtInitialResponse, txtProgress, txtClosed};
    cSharedFileSubs files;
    for (int i = 0; i < 3; ++i)
        if (!files.WriteTextFile(modCMS::StoreFile(kResponseFiles[i]), editor_text::ToCRLF(S(responses[i]->toPlainText()))))
            trap(files.LastError());
}
