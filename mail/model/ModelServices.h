#pragma once
// The few foundation services the message model leans on, in one place.
#include <QDateTime>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace model_services {

// Buffers the log's action line "text in procedure of module module".
void AddAction(const std::string& text, const std::string& procedure, const std::string& module);
// The error convention's action line: "description (number) in procedure of module module".
void LogTrapped(const RunError& err, const std::string& procedure, const std::string& module);
// Writes an error line to the log at once.
void LogError(const RunError& err, const std::string& procedure, const std::string& module);

// HTML entities (named and numeric) turned into characters of the system code page.
void DecodeEntities(std::string& text);
// Mark-up removed.
void StripHtml(std::string& text);
// A text made usable as a file name.
void CleanString(std::string& text);
// The local date-time of a mail date with a numeric zone; nothing for other texts.
std::optional<QDateTime> ZoneDateToLocal(const std::string& dateText);
// Base64 decoded to exactly the bytes that were encoded.
std::string DecodeBase64Exact(const std::string& text);

}  // namespace model_services
