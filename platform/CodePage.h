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
// The case-blind key of a name that may be a file name (UTF-8 bytes on disk) or the system's 8-bit
// text: valid UTF-8 folds as Unicode, anything else as Windows-1252, ASCII the same either way.
std::string FoldKey(const std::string& key);
// A text file the user hands in (a data or address file). One that begins with the UTF-8
// byte-order mark is UTF-8: the mark is taken off and the text turned into Windows-1252. Any other
// is the system's 8-bit text already and comes back unchanged.
std::string UserTextFile(std::string text);
}  // namespace platform

// Case mapping of the Windows-1252 letters (A-Z, the accented letters, and the pairs S/s caron,
// OE/oe, Z/z caron, Y diaeresis); every other byte maps to itself. The one folding every case-blind
// lookup of 8-bit text uses.
namespace cp1252 {
char ToUpper(char c);
char ToLower(char c);
// Folds the whole text to lower case (the key form of case-blind lookups).
std::string Fold(const std::string& s);
// Case-blind equality of two byte strings.
bool EqualNoCase(const std::string& a, const std::string& b);
// Where `part` first occurs in `text` at or after `from`, case-blind (without making folded copies
// of either); std::string_view::npos when it does not. An empty part is found at `from`.
size_t FindNoCase(std::string_view text, std::string_view part, size_t from = 0);
bool ContainsNoCase(std::string_view text, std::string_view part);
}  // namespace cp1252
