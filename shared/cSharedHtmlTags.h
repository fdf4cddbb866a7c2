#pragma once
// Tagged values, percent coding and the text helpers behind them: single values between a start tag
// and an end tag ("<Filename>...</Filename>"), written and read back by the folder cache and the
// reminder stores. Pure text work, no native library; both HTML conversion classes forward here.
#include <QDateTime>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace htmltags {

// Case-blind search (Unicode letters; positions in bytes); std::string::npos when not found. An empty sought text
// is found at `from` unless the text is empty or `from` lies past its end.
size_t FindNoCase(const std::string& text, const std::string& sought, size_t from = 0);
// Every occurrence replaced, left to right, never rescanning the replacement; an empty look-for text
// changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& lookFor, const std::string& with, bool matchCase);

std::string ExtractBetweenTags(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
std::string ExtractWithTags(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
std::string ExtractString(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
// A value outside the 32-bit range is an overflow error for the caller.
Result<int32_t> ExtractInt(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
double ExtractFloat(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
bool ExtractBool(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
// The date without its time of day; the zero date (30 December 1899) when the value is no date.
QDateTime ExtractDate(const std::string& strData, const std::string& StartTag, const std::string& EndTag);
void ExtractXMLArray(const std::string& XMLData, const std::string& XMLOpenTag, const std::string& XMLCloseTag,
                     const std::string& ElementCloseTag, std::vector<std::string>& DataArray);

std::string EncloseInt(int32_t nNumber, const std::string& StartTag, const std::string& EndTag);
std::string EncloseFloat(double nNumber, const std::string& StartTag, const std::string& EndTag);
std::string EncloseString(const std::string& sText, const std::string& StartTag, const std::string& EndTag);
std::string EncloseDate(const QDateTime& dDate, const std::string& StartTag, const std::string& EndTag);
std::string EncloseBool(bool bBool, const std::string& StartTag, const std::string& EndTag);

// Letters, digits and ":.,?" stand for themselves; every other byte is "%" and two upper-case hex digits.
std::string HtmlEncode(const std::string& StringToEncode);
std::string HtmlDecode(const std::string& StringToDecode);

std::string ReplaceBetweenTags(const std::string& TextString, const std::string& OpenTag, const std::string& CloseTag,
                               const std::string& ReplaceBetweenWith = {});

// The zero date of the run time.
QDateTime ZeroDate();

}  // namespace htmltags
