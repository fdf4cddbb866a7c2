#include "mail/editor/modContacts.h"

#include "mail/editor/frmContact.h"
#include "mail/editor/frmContacts.h"

namespace modContacts {

frmContacts& ContactsWindow() {
    static frmContacts* window = nullptr;
    if (!window) window = new frmContacts;
    return *window;
}

void ViewContacts() { ContactsWindow().ShowViewForm(); }

void SelectContact(std::string& email, std::string& name, std::string& key, std::string& list) {
    frmContacts& w = ContactsWindow();
    w.ShowSelectForm();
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

}  // namespace modContacts
