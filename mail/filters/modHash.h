#pragma once
// Turning one message into the tokens the spam classifier counts and scores: a field prefix
// ("SUB*", "FRM*", "URL*" ...) followed by a word, address, host or link taken from that field.
// Header fields always; the links of the body unless only the headers are wanted. Body words are
// never tokenised.
#include <array>
#include <cstddef>
#include <string>

class clsHashTable;
class clsMessage;

namespace modHash {

// Counts every token of the message into the table (a token met k times adds k): the header
// tokens first, then (unless headerOnly) the body's links.
void HashMessage(clsHashTable& table, const clsMessage& message, bool headerOnly);

// The message texts the header tokens are made from, in the order they are tokenised: subject,
// the name-and-address fields (to, sender, from, reply-to), envelope recipient, main content type,
// blind and carbon copies, Received, user agent, originating IP, mailer, the header block. Two
// messages whose texts are all equal have the same header tokens.
using HeaderTexts = std::array<const std::string*, 14>;
HeaderTexts HeaderSources(const clsMessage& message);
void HashHeader(clsHashTable& table, const HeaderTexts& texts);
// The body part: the links of the HTML text, or of the plain text when there is no HTML.
void HashBody(clsHashTable& table, const clsMessage& message);
// How much text HashMessage reads of the message (what a scratch table is sized for).
size_t TokenisedBytes(const clsMessage& message, bool headerOnly);
// Tokenises one field text under a prefix.
void BreakAndHash(clsHashTable& table, std::string text, const std::string& prefix);
// Adds the "URL*" tokens of a body text.
void HashUrls(clsHashTable& table, const std::string& body);

// position: 1-based, 0 for none. Moves position to the last character of the occurrence of find
// at or after start when that occurrence begins before position (or position is 0).
void GetLowest(long start, const std::string& text, const std::string& find, long& position);
std::string CleanThisWord(std::string word);
bool AllNumerics(const std::string& word);
std::string CleanNumbers(std::string text);
std::string ExtractIfUrl(std::string word);

}  // namespace modHash
