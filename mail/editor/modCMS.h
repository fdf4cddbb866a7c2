#pragma once
// The support-ticket store: the folder CMS below the filter folder, its own settings file
// (settings.ini), the ticket list Tickets.txt and the folders of ticket, details and comment files.
#include <string>
#include <string_view>

#include "platform/Result.h"

class cSHAREDSettings;

namespace modCMS {

// The store's folder ("<filter folder>/CMS") and the paths inside it.
std::string CMSFolder();
std::string TicketsFolder();
std::string DescFolder();
std::string CommentsFolder();
std::string TicketListFile();
std::string SettingsFile();
std::string TicketFilePath(const std::string& N);
std::string DescFilePath(const std::string& N);
std::string CommentFilePath(const std::string& N);
// A text file of the store by its bare name (ResponseInitial.txt, webtemplate.txt, ...).
std::string StoreFile(const std::string& Name);

// On the first call creates the store's folders (the store and its Tickets, Desc and Comments) and
// its settings object; on every call points that object at settings.ini and loads it, replacing
// what it held.
void InitCMS();
// Writes the store's settings file and makes sure the ticket folders exist; does nothing before
// InitCMS. False when the settings file could not be written.
bool SaveCMSSettings();
// The store's settings (empty until InitCMS has run).
cSHAREDSettings& CMSSettings();
bool CMSInitialised();

// Appends the file name of TicketPath and CR LF to Tickets.txt. The list is replaced by a complete
// new file, so a failed write leaves the old list whole.
Result<void> AddToTicketList(const std::string& TicketPath);

// Appends Text to a file by writing a complete new one (the old text followed by Text); a file that
// exists but cannot be read is left alone and reported.
Result<void> AppendWhole(const std::string& Path, std::string_view Text);

// The acknowledgement sender: the store's ReturnEmail, or the reply address of the first account
// that has one; SenderName likewise with that account's display name.
std::string ReturnEmail();
std::string SenderName();

}  // namespace modCMS
