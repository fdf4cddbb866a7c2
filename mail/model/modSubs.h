#pragma once
// Taking addresses and names out of address text ("Name" <user@host>, user@host (comment), ...).
#include <string>

namespace modSubs {

// The bare address of one entry in lower case; empty for a blank entry.
std::string ExtractEmail(std::string entry);
// The display name of one entry, quotes and apostrophes removed.
std::string ExtractName(std::string entry);
// The domain of the entry's address, or the entry itself when it holds no address.
std::string ExtractDomain(std::string entry);
// Splits a ";"-separated list into parallel ";"-separated address and name lists, one item each
// per item of the input, in order. A name that is empty is replaced by the item's address.
void SplitAddresses(std::string list, std::string& addresses, std::string& names);

}  // namespace modSubs
