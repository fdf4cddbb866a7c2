#pragma once
// Byte-text helpers of the event files: case-blind search in Windows-1252 text, the percent coding of
// free text and the tolerant tag reader. The event files are not well-formed XML (each event is a
// document of its own and plain values are not escaped), so they are read by tag search, not parsed.
#include <string>
#include <string_view>

namespace zorbel {

char FoldCase(char c);  // Windows-1252 lower case
std::string LowerCase(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position of the first case-blind occurrence of needle at or after from; npos when none.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0);


// Letters, digits and ":" "." "," "?" stay; every other byte becomes "%" and two upper-case hex digits.
std::string HtmlEncode(std::string_view s);
// Every "%" with two hex digits after it becomes that byte; anything else is copied unchanged.
std::string HtmlDecode(std::string_view s);
// The text from the first start tag up to the following end tag (case-blind), with every further copy
// of either tag removed; the rest of the text when no end tag follows; "" when the start tag is absent.
std::string ExtractBetweenTags(std::string_view data, std::string_view startTag, std::string_view endTag);

}  // namespace zorbel
