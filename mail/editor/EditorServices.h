#pragma once
// What the message window and the contact windows take from the rest of the program, in one place:
// the main settings store, the program-wide address book, the message store's signatures and the
// attachment opener. The shell hands over the address book at start-up; an attachment opener set
// here replaces the attachment procedures' own (tests).
#include <functional>
#include <string>

class clsContacts;
class clsMessage;
class cSHAREDSettings;

namespace editor_services {

cSHAREDSettings& Settings();

// The program's address book. Until one is handed over, a book on the data folder is made on first
// use (and loaded), so the windows always have one.
void SetAddressBook(clsContacts* book);
clsContacts& AddressBook();

// Signatures: a folder's sig.txt, trimmed; the default signature is the message-store root's.
std::string ReadSignature(const std::string& folder);
std::string GetSignature(const std::string& folder);
std::string DefaultSignature();
bool SaveSignature(const std::string& folder, const std::string& text);
bool SaveDefaultSignature(const std::string& text);

// Opens attachment part `part` (from 1) of the message.
using AttachmentOpener = std::function<void(clsMessage& message, int part)>;
void SetAttachmentOpener(AttachmentOpener opener);
void OpenAttachment(clsMessage& message, int part);

// Logs one trapped failure the program's way ("description (number) in procedure of module module").
void LogFailure(const std::string& what, const std::string& procedure, const std::string& module);

}  // namespace editor_services
