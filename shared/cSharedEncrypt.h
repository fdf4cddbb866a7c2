#pragma once
// The reversible scrambler for the passwords kept in the settings files, so that none stands there
// as plain text. It uses no key: it only keeps a password from being read at a glance.
#include <string>

class cSharedEncrypt {
public:
    // The stored form of a password. Never fails: every byte has a stored form.
    std::string Encrypt(const std::string& stringToEnCrypt) const;
};

namespace scrambler {
// Added to each byte of the entity form; every stored byte lands at or above both thresholds.
inline constexpr unsigned kShift = 128;
// A stored text whose first byte is at or above this counts as scrambled.
inline constexpr unsigned kHighThreshold = 128;
// Bytes of a scrambled text below this are kept as they are when unscrambling.
inline constexpr unsigned kLowThreshold = 128;

// The password with every byte outside printable 7-bit text, the blank, the double quote, the angle
// brackets and the ampersand itself written as an entity, so the result is 7-bit only and reads back
// exactly through DecodeEntities.
std::string EncodeEntities(const std::string& text);
// Named entities (and, with numeric set, "&#n;" references) back to their bytes, in one pass from
// left to right, so an escaped "&amp;lt;" ends as "&lt;" and never as "<".
std::string DecodeEntities(const std::string& text, bool numeric);
}  // namespace scrambler
