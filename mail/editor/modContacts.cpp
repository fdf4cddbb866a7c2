/*
 * Opens the contact windows and adds a mail sender to the address book. The list window is made
 * once and reused for viewing and for picking, and its selection fields are read after
 * ShowSelectForm returns. The single-contact dialog is a new local object on every call.
 */
#include "mail/editor/modContacts.h"

#include "mail/editor/frmContact.h"
#include "mail/editor/frmContacts.h"

#include <memory>

#include "mail/editor/EditorServices.h"
#include "mail/editor/clsContacts.h"
#include "mail/model/modSubs.h"

namespace modContacts {

frmContacts& ContactsWindow() {
    static frmContacts* window = nullptr;
    // Never deleted, so the same window and its last selection stay for the whole run.
    if (!window) window = new frmContacts;
    return *window;
}

void ViewContacts() { ContactsWindow().ShowViewForm(); }

void SelectContact(std::string& email, std::string& name, std::string& key, std::string& list) {
    frmContacts& w = ContactsWindow();
    w.ShowSelectForm();
    // With several contacts chosen, only list is written; email, name and key keep their old
    // values.
    if (w.MultipleSelected) {
        list = w.MultipleEmails;
    } else {
        email = w.SelectedEmail;
        name = w.SelectedName;
        key = w.SelectedKey;
    }
}

void AddContact() {
    frmContact dlg;
    dlg.exec();
}

void EditContact(const std::string& Key) {
    frmContact dlg;
    dlg.EditContact(Key);
}

void AddSenderToContacts(const std::string& fromText) {
    const std::string name = modSubs::ExtractName(fromText);
    const std::string email = modSubs::ExtractEmail(fromText);
    clsContacts& book = editor_services::AddressBook();
    if (!book.ContactExists(name, email)) {
        auto contact = std::make_shared<clsContact>();
        contact->strName = name;
        contact->strEmail = email;
        book.UpdateContact(contact);
        // The new entry is saved before the dialog opens, so the dialog finds it by its key.
        book.SaveContacts();
    }
    EditContact(name + email);
}

}  // namespace modContacts
