/*
 * Holds the process-wide services that the editor windows reach through free functions. The
 * address book is either borrowed from the caller or made and owned here. The signature procedures
 * pass straight through to the mail store. An optional attachment opener, when set, is used in
 * place of the attachment procedures. Failures are logged through an ErrorTrap. The book and the
 * opener are file-level globals, so each set call affects every later caller.
 */
#include "mail/editor/EditorServices.h"
#include "mail/editor/EditorText.h"

#include <memory>

#include "mail/editor/clsContacts.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/ModelServices.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"

using namespace editor_text;

namespace editor_services {

namespace {
clsContacts* g_book = nullptr;
std::unique_ptr<clsContacts> g_ownBook;
AttachmentOpener g_opener;

}  // namespace

cSHAREDSettings& Settings() { return store_settings::MainStore(); }

void SetAddressBook(clsContacts* book) {
    // A book handed over replaces the one made on first use; null goes back to making one.
    g_book = book;
    // The owned book is destroyed on every call, so after null is passed the next AddressBook
    // makes and loads a fresh one.
    g_ownBook.reset();
}

clsContacts& AddressBook() {
    if (g_book) return *g_book;
    // The book is made and loaded once, on first use, and the same object is returned until
    // SetAddressBook is called.
    if (!g_ownBook) {
        g_ownBook = std::make_unique<clsContacts>(modSubs::DataFolderPath);
        g_ownBook->LoadContacts();
    }
    return *g_ownBook;
}

// The mail store keeps the signature files; these are its procedures under the window's names.
std::string ReadSignature(const std::string& folder) { return modMailSubs::ReadSignature(folder); }
std::string DefaultSignature() { return modMailSubs::DefaultSignature(); }
std::string GetSignature(const std::string& folder) { return modMailSubs::GetSignature(folder); }
bool SaveSignature(const std::string& folder, const std::string& text) {
    return modMailSubs::SaveSignature(folder, text);
}
bool SaveDefaultSignature(const std::string& text) { return modMailSubs::SaveDefaultSignature(text); }

void SetAttachmentOpener(AttachmentOpener opener) { g_opener = std::move(opener); }

void OpenAttachment(clsMessage& message, int part) {
    // An empty std::function tests false, so until a non-empty opener is set the attachment
    // procedures open the part.
    if (g_opener) {
        g_opener(message, part);
        return;
    }
    modAttachments::OpenAttachment(message, part);
}

void LogFailure(const std::string& what, const std::string& procedure, const std::string& module) {
    // A trap is made for this one call and given an InvalidCall error that carries the
    // description.
    ErrorTrap(procedure, module)(RunError{errs::InvalidCall, what});
}

}  // namespace editor_services
