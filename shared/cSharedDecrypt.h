#pragma once
// Turns a stored password back into the password. A stored password that was never scrambled is
// read as it stands, with its entities converted.
#include <string>

class cSharedDecrypt {
public:
    std::string Decrypt(const std::string& stringToDecrypt) const;
};
