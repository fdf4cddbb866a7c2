#pragma once
// Message files: one text file per message, read back into a record whole or as headers only, and
// written from a record so that the file's name carries its read state.
#include <memory>
#include <string>

#include "platform/CaseBlindPath.h"

class clsMessage;

namespace modLoadSaveMsg {

// Header-only reads look at no more than this many bytes of a file.
inline constexpr long kHeaderBytes = 10000;

// A new record built from the file; an empty record (no file name) for a missing or empty file.
std::shared_ptr<clsMessage> ReadMessage(const std::string& Filename, bool HeaderOnly);
std::shared_ptr<clsMessage> ReadMessageHeaders(const std::string& Filename);
std::shared_ptr<clsMessage> ReadFullMessage(const std::string& Filename);
// The same for a file whose facts a folder listing already gave, so nothing is looked up twice.
std::shared_ptr<clsMessage> ReadMessageWithFacts(const std::string& Filename, bool HeaderOnly,
                                                 const platform::FileFacts& facts);

// Writes the record's text to its Filename, the file name in the case of its read state. The old
// file stays whole until the new one is complete; a change of case leaves one file. False when the
// message could not be written (the log says why); the old file is then still there.
bool SaveMessage(clsMessage& Message);

}  // namespace modLoadSaveMsg
