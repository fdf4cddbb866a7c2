#pragma once
// The system's 8-bit text is UTF-8. Mail without a charset and files written by older versions hold
// Windows-1252, so a byte that does not start a valid UTF-8 sequence is read as that page's
// character: old text keeps showing right without being converted on disk. Windows convert at their
// edge through one pair (FromSystemText / ToSystemText); everything else carries the bytes.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
// The system's bytes as window text: UTF-8 sequences as such, any other byte as Windows-1252.
QString FromSystemText(std::string_view bytes);
// Window text as the system's bytes (UTF-8): every character survives.
std::string ToSystemText(const QString& text);
// Bytes from outside (a header value without a charset, a file an older version wrote) as the
// system's text: unchanged when valid UTF-8, otherwise each stray byte becomes the UTF-8 of its
// Windows-1252 character.
std::string SystemText(std::string_view bytes);
// Bytes known to be Windows-1252 (or Latin-1) as the system's text.
std::string Cp1252ToSystem(std::string_view bytes);
// True when the bytes are valid UTF-8 (ASCII included).
bool IsUtf8(std::string_view bytes);
// The text as Windows-1252 bytes when that page holds every character of it; nothing otherwise.
std::optional<std::string> ToCp1252IfHeld(std::string_view systemText);
// The case-blind key of a name, whether a file name (UTF-8 on disk) or the system's text.
std::string FoldKey(const std::string& key);
// A text file the user hands in (a data or address file) as the system's text: a leading UTF-8
// byte-order mark is taken off, and a file in Windows-1252 is read as such.
std::string UserTextFile(std::string text);
}  // namespace platform

// Case mapping of the system's text by Unicode letters. Sizes and positions stay byte counts; a
// byte that is not UTF-8 counts as its Windows-1252 character, so text in either form compares equal.
namespace systext {
// Folds the whole text to its case-blind key form (lower case, UTF-8).
std::string Fold(std::string_view s);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// Only the first letter upper case, the rest lower (as a name is written).
std::string Proper(std::string_view s);
// Case-blind equality of two texts.
bool EqualNoCase(std::string_view a, std::string_view b);
// Byte position where `part` first occurs in `text` at or after byte `from`, case-blind (without
// making folded copies of either); std::string_view::npos when it does not. An empty part is found
// at `from`.
size_t FindNoCase(std::string_view text, std::string_view part, size_t from = 0);
// The same, also giving where the match ends in `text` (its length there may differ from the
// part's when one is older Windows-1252 text and the other UTF-8).
size_t FindNoCase(std::string_view text, std::string_view part, size_t from, size_t& end);
bool ContainsNoCase(std::string_view text, std::string_view part);
// The largest byte count not above `limit` that ends on a character boundary, so cutting there never
// splits a character.
size_t CharBoundary(std::string_view s, size_t limit);
// The text cut to at most `limit` bytes, never inside a character.
inline std::string_view CutBytes(std::string_view s, size_t limit) {
    return s.substr(0, CharBoundary(s, limit));
}
// Counts characters (not bytes).
size_t CharCount(std::string_view s);
// Byte position of the character with the 0-based index `chars` (the size when the text is shorter).
size_t BytePosOfChar(std::string_view s, size_t chars);
// The character that starts at byte `i` (a stray byte read as Windows-1252); `i` moves past it.
char32_t NextChar(std::string_view s, size_t& i);
// The character a Windows-1252 byte stands for.
char32_t Cp1252Char(unsigned char b);
// Appends the UTF-8 form of one character.
void AppendChar(std::string& out, char32_t c);
}  // namespace systext
