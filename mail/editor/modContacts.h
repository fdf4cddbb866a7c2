#pragma once
// Entry points of the contact windows: the contact manager, the recipient picker and the contact
// dialog for a new or an existing entry.
#include <string>

class frmContacts;

namespace modContacts {

void ViewContacts();
// The picker. One contact chosen: e-mail, name and key receive it; several: list receives their
// addresses joined by ";". What is not chosen is left as it was.
void SelectContact(std::string& email, std::string& name, std::string& key, std::string& list);
void AddContact();
void EditContact(const std::string& Key);
// The mailer's "add sender to contacts": the contact dialog for the sender's entry. An entry that
// is already in the book opens as it stands (nothing of it is lost); otherwise a new entry with the
// sender's name and address is stored first.
void AddSenderToContacts(const std::string& fromText);

// The one contacts window of the run (created on first use).
frmContacts& ContactsWindow();

}  // namespace modContacts
