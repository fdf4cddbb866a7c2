#include "shared/cSharedDecrypt.h"

#include "shared/cSharedEncrypt.h"

std::string cSharedDecrypt::Decrypt(const std::string& stringToDecrypt) const {
    if (stringToDecrypt.empty()) return "";
    if (static_cast<unsigned char>(stringToDecrypt[0]) < scrambler::kHighThreshold) {
        // Written by hand, not scrambled: its entities still count, but a text that would come out as
        // nothing but blanks is kept as it was.
        const std::string converted = scrambler::DecodeEntities(stringToDecrypt, false);
        return converted.find_first_not_of(' ') == std::string::npos ? stringToDecrypt : converted;
    }
    std::string plain = stringToDecrypt;
    for (char& c : plain) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= scrambler::kLowThreshold) c = static_cast<char>(code - scrambler::kShift);
    }
    // A scrambled password comes back exactly, a blank one included.
    return scrambler::DecodeEntities(plain, true);
}
