#include "mail/settings/modSetupWizard.h"

#include <QLineEdit>
#include <memory>

#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmAccountWizard.h"
#include "platform/CodePage.h"
#include "platform/CaseBlindPath.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"

namespace modSetupWizard {

Result<void> RunSetupWizard() {
    auto wizard = std::make_unique<frmAccountWizard>();
    wizard->exec();

    if (wizard->Cancelled) {
        platform::MsgBox("Before using this program you will have to set up a mail account. Click the "
                         "spanner icon on the main menu for the settings page.");
        return {};
    }

    auto typed = [](const QLineEdit* box) { return platform::ToSystemText(box->text()); };

    // The file does not exist yet, so loading it only empties the store. There is one main settings
    // file whatever case a name is written in, so the wizard writes the file every reader opens.
    cSHAREDSettings store;
    keys::LoadMainSettings(store);
    // No password is asked for here: the mail client asks when it first connects.
    keys::SetPassword(store, keys::PWD(0), std::string());
    keys::Set(store, keys::UNAME(0), typed(wizard->txtUsername));
    keys::Set(store, keys::SERVER(0), typed(wizard->txtPOP3));
    keys::Set(store, keys::TITLE(0), typed(wizard->txtAccountName));
    keys::Set(store, keys::CHECK(0), true);
    keys::Set(store, keys::SMTP(0), typed(wizard->txtSMTP));
    keys::Set(store, keys::REPLYADDRESS(0), typed(wizard->txtEmail));
    keys::Set(store, keys::DISPLAYNAME(0), typed(wizard->txtName));
    if (!keys::SaveMainSettings(store)) return MakeError(errs::PathFileAccess);
    return {};
}

}  // namespace modSetupWizard
