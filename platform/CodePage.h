#pragma once
// The system's 8-bit text is Windows-1252. Windows, and names built from message text, convert at
// their edge through this one pair; everything else carries the bytes untouched.
#include <QString>
#include <string>
#include <string_view>

namespace platform {
QString FromCp1252(std::string_view bytes);
// Characters Windows-1252 cannot hold become '?'.
std::string ToCp1252(const QString& text);
}  // namespace platform
