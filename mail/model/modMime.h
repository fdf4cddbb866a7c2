#pragma once
// The plain text of a message as the user reads and prints it: its text parts one after the other
// (HTML turned into text, one form of an alternative), else its body, cleaned up.
#include <string>

class clsMessage;

namespace modMime {

std::string ExtractPlainMessage(const clsMessage& Message);
// Part Index (from 1) decoded, with its mark-up turned into text.
std::string PartAsText(const clsMessage& Message, int Index);
// Part Index (from 1) decoded only.
std::string DecodedPartBody(const clsMessage& Message, int Index);

}  // namespace modMime
