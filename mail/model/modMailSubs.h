#pragma once
// Per-folder tag files: Unread.tag holds the folder's unread count, LastMsg.tag the day number of
// the newest unread message it was given. The folder tree reads both without opening a message.
#include <QDate>
#include <cstdint>
#include <string>
#include <vector>

class clsMessage;

namespace modMailSubs {

// A count of 0 stands for one message. Counts are full 32-bit numbers: a big folder holds more
// than 32,767 unread messages.
void AddToUnreadTag(const std::string& Folder, int32_t Count);
void RemoveFromUnreadTag(const std::string& Folder, int32_t Count);
void CreateUnreadTag(const std::string& Folder, int32_t Count);
void DeleteUnreadTag(const std::string& Folder);
// Raises LastMsg.tag to the receive day of an unread message.
void AddToLastMessageTag(const std::string& Folder, const clsMessage& Message);

// The stored values as the folder tree reads them: 0 for a missing or unreadable file; a LastMsg.tag
// that holds no whole number reads as older than any message.
int32_t ReadUnreadTag(const std::string& Folder);
long ReadLastMessageTag(const std::string& Folder);

// The day of a stored "yyyy-MM-dd ..." date (its first ten characters); invalid when they are
// not a date. The usual form is read digit by digit: a download asks for every message it stores
// and a listing for every row.
QDate DayOf(const std::string& received);

// A folder caption without its " (n)" groups: "Folders/Inbox (3)/Sub (12)" gives "Folders/Inbox/Sub".
std::string RemoveCount(std::string Text);

// The lowest account number (0 to 19) whose reply address (main setting REPLYADDRESS with the
// number) is not empty; -1 when no account has one.
int FirstAccountWithReplyAddress();

// ---- folder lists and signatures ----
// Appends every non-blank line of folderlist.ini (made first when missing) to List, untrimmed.
void FillMailFolders(std::vector<std::string>& List);
// A folder's "sig.txt", blanks trimmed at both ends (empty when missing); GetSignature falls back on
// the default signature, the one in the message store's root.
std::string ReadSignature(const std::string& Folder);
std::string GetSignature(const std::string& Folder);
std::string DefaultSignature();
// Replaces the folder's "sig.txt" with Text as it stands; false when it could not be written.
bool SaveSignature(const std::string& Folder, const std::string& Text);
bool SaveDefaultSignature(const std::string& Text);
// The text without any CR, LF, tab or space.
std::string RemoveWhitespace(std::string Text);

}  // namespace modMailSubs
