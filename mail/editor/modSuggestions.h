#pragma once
// The suggestion database: one text file per product or topic in the data folder's DB folder, each
// collecting the header block and text of the messages filed under it; their attachments go to
// DB/Attachments. Filing a message can queue a thank-you reply in the outbox.
#include <string>
#include <utility>
#include <vector>

class clsMessage;

namespace modSuggestions {

std::string DatabaseFolder();      // <data folder>/DB
std::string AttachmentsFolder();   // <data folder>/DB/Attachments
// The thank-you text: one fixed file below the program folder, AutoReply/Good Suggestion.txt.
std::string ReplyTextFile();

// The databases as (name, file), sorted by name: every .TXT file of the database folder.
std::vector<std::pair<std::string, std::string>> ListDatabases();

// Appends the message's entry (its header block, two CR, PreviewText, CR LF "." CR LF) to the
// database file unless the file already holds its Message-ID, then saves its attachments. Gives
// true when it was appended. A message without a Message-ID is always filed.
bool FileMessage(clsMessage& Message, const std::string& PreviewText, const std::string& DatabaseFile);

// Queues the thank-you reply for a filed message when the reply text is not empty. Its sender is
// one of the user's own account addresses. True when a reply was queued.
bool QueueReply(const clsMessage& Message, const std::string& PreviewText, const std::string& DatabaseName);

// The address the reply goes to: Sender, else Reply-To, else From, else Return-Path.
std::string ReplyAddress(const clsMessage& Message);
// "RE: " and the subject without "Unverified " and "Verified ".
std::string ReplySubject(const std::string& Subject);

}  // namespace modSuggestions
