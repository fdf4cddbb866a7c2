#pragma once
// Writing a message's named parts to files: opening one for the user, saving them all, and putting
// them into the message store's root. A name from mail never leaves the folder it is written to,
// never replaces a file that is there and never becomes one of the store's own files. A part opened
// for viewing goes to a private folder of the user's temporary files (mode 0700), never into the
// store, and that folder goes when the program ends.
#include <functional>
#include <memory>
#include <string>

class QWidget;
class clsMessage;

namespace modAttachments {

// `owner`: the window the user opened it from, which the warning shows over (the active window
// when not given).
void OpenAttachment(clsMessage& Message, int Index, QWidget* owner = nullptr);
void SaveAllAttachments(clsMessage& Message, bool AskUser, const std::string& Folder);
void SaveAttachmentsToStore(clsMessage& Message);

// Where a message attachment (.eml) is shown: a new message window unless replaced (tests).
using MessageViewer = std::function<void(std::shared_ptr<clsMessage>)>;
void SetMessageViewer(MessageViewer viewer);
// How a written file is handed to the desktop; the desktop's opener unless replaced (tests). False
// when no program opens files of that kind.
using DocumentOpener = std::function<bool(const std::string& path)>;
void SetDocumentOpener(DocumentOpener opener);

// The private folder opened parts are written to, made on first use ("" when it cannot be made).
std::string ViewingFolder();
// Removes that folder and everything in it (done when the program ends).
void RemoveViewingFolder();

// A part's name reduced to a plain file name (the system's text, UTF-8): no folder part, no control
// characters or wildcards, no leading dot or blank, short enough for any file system; "attachment 1"
// when nothing is left.
std::string SafeAttachmentName(const std::string& Name);
// The path in Folder to write a part named Name to: its safe name, or "name (n).ext" with the first
// n that names no file there (in any letter case) when the name is taken or is one of the store's
// own files; "attachment n", the first n free, when the name cleans to nothing. Saving many parts
// into one folder reads the folder once for all of them.
std::string UnusedAttachmentPath(const std::string& Folder, const std::string& Name);
// True for the names of the files the program keeps in its store and program folders.
bool IsStoreFileName(const std::string& FileName);

}  // namespace modAttachments
