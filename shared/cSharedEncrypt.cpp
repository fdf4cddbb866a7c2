/*
 * Converts text to and from entity form, and scrambles it by adding scrambler::kShift to each
 * byte. EncodeEntities replaces the blank, quote, ampersand, angle brackets and every byte from
 * 128 up with a named or numeric entity, and Encrypt then shifts each byte of the result.
 * DecodeEntities reverses the entity step: it tries exact-case names first, then names in any
 * case, and numeric references only when asked. The lookup tables are built once, on first use, by
 * T().
 */
#include "shared/cSharedEncrypt.h"
#include "text/Latin1Entities.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace scrambler {
namespace {


// Only ASCII letters are lowered; every other byte is copied unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

struct Tables {
    std::array<std::string, 256> encode;                 // "" where the byte stays as it is
    std::unordered_map<std::string, char> exact;         // names that match only in their own case
    std::unordered_map<std::string, char> caseBlind;     // names that match in any case (lower-cased)
    Tables() {
        encode['&'] = "&amp;";
        encode['"'] = "&quot;";
        encode[' '] = "&nbsp;";
        encode['<'] = "&lt;";
        encode['>'] = "&gt;";
        encode[150] = "&ndash;";
        encode[151] = "&mdash;";
        // The name table is indexed from 160. Bytes 162 and 223 are skipped here, so the loop
        // below gives them numeric entities, "&#162;" and "&#223;".
        for (int c = 161; c <= 255; ++c)
            if (c != 162 && c != 223) encode[static_cast<size_t>(c)] = std::string("&") + kLatin1EntityNames[c - 160] + ";";
        // What has no name is still written as 7-bit text, by number.
        for (int c = 128; c <= 255; ++c)
            if (encode[static_cast<size_t>(c)].empty()) encode[static_cast<size_t>(c)] = "&#" + std::to_string(c) + ";";

        // These names decode in any case, so "&AMP;" gives '&'. Several names give the same byte
        // (lsquo and rsquo both give the apostrophe), so for those, decoding does not give back
        // the original name.
        for (const auto& [name, byte] : std::initializer_list<std::pair<const char*, int>>{
                 {"lt", '<'}, {"gt", '>'}, {"lsquo", '\''}, {"rsquo", '\''}, {"ldquo", '"'}, {"rdquo", '"'},
                 {"nbsp", ' '}, {"quot", '"'}, {"amp", '&'}, {"ndash", 150}, {"mdash", 151},
                 {"times", 215}, {"szlig", 223}, {"divide", 247}})
            caseBlind[name] = static_cast<char>(byte);
        for (int c = 161; c <= 191; ++c)
            if (c != 162) caseBlind[kLatin1EntityNames[c - 160]] = static_cast<char>(c);
        // Names for these bytes are looked up in their exact case only, and that lookup runs
        // before the case-blind one.
        for (int c = 192; c <= 255; ++c)
            if (c != 215 && c != 223 && c != 247) exact[kLatin1EntityNames[c - 160]] = static_cast<char>(c);
        exact["apos"] = '\'';
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

}  // namespace

std::string EncodeEntities(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const std::string& entity = T().encode[static_cast<unsigned char>(c)];
        if (entity.empty()) out += c;
        else out += entity;
    }
    return out;
}

std::string DecodeEntities(const std::string& text, bool numeric) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            const size_t semi = text.find(';', i + 1);
            // The name may be at most 9 characters, with the ';' no more than 10 places after the
            // '&'; in "&divide;" it is 7 places after.
            if (semi != std::string::npos && semi - i <= 10) {
                const std::string_view name(text.data() + i + 1, semi - i - 1);
                const auto exact = T().exact.find(std::string(name));
                if (exact != T().exact.end()) {
                    out += exact->second;
                    i = semi + 1;
                    continue;
                }
                const auto blind = T().caseBlind.find(Lower(name));
                if (blind != T().caseBlind.end()) {
                    out += blind->second;
                    i = semi + 1;
                    continue;
                }
                // The numeric form is read only when numeric is set and has 1 to 3 digits: "&#65;"
                // gives 'A', while "&#300;" stays as text because 300 is over 255.
                if (numeric && name.size() >= 2 && name.size() <= 4 && name[0] == '#') {
                    int n = 0;
                    bool digits = true;
                    for (char d : name.substr(1)) {
                        digits = digits && d >= '0' && d <= '9';
                        // Non-digits still feed n, but the digits flag then rejects the reference.
                        n = n * 10 + (d - '0');
                    }
                    if (digits && n <= 255) {
                        out += static_cast<char>(n);
                        i = semi + 1;
                        continue;
                    }
                }
            }
        }
        // An '&' that starts no known entity is copied as it is, and the scan resumes at the next
        // character.
        out += text[i++];
    }
    return out;
}

}  // namespace scrambler

std::string cSharedEncrypt::Encrypt(const std::string& stringToEnCrypt) const {
    std::string out = scrambler::EncodeEntities(stringToEnCrypt);
    // The sum is cut back to a single byte when it is converted to char.
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) + scrambler::kShift);
    return out;
}
