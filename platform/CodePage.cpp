/*
 * Decodes and encodes the system's 8-bit text, where bytes that form a valid UTF-8 sequence read
 * as that character and any other byte reads as its Windows-1252 character. SequenceLength is the
 * one validator: IsUtf8, NextChar and CharBoundary all rest on it. NextChar is the one decoder and
 * AppendChar the one encoder, so conversion, case mapping, folding and case-blind search all walk
 * text through them, and positions stay byte offsets into the text as given. The only shared data
 * are two constant tables, kHigh1252 and kLower, built at compile time.
 */
#include "platform/CodePage.h"

#include <QChar>
#include <cstdint>
#include <cstring>

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes the page leaves undefined read as the control
// characters of the same number, so every byte has a character and comes back from it.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F go through the table; ASCII and 0xA0 to 0xFF are the same number in Unicode.
// For example, 0x80 gives U+20AC and 0xE9 gives U+00E9.
char32_t FromCp1252Byte(unsigned char b) {
    return b >= 0x80 && b <= 0x9F ? char32_t(kHigh1252[b - 0x80]) : char32_t(b);
}

// A continuation byte has the form 10xxxxxx.
inline bool Cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at i (1 for ASCII), 0 when the byte there starts none.
inline size_t SequenceLength(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    const size_t left = s.size() - i;
    // Lead bytes 0xC0 and 0xC1 fall through to 0, since they could only encode ASCII overlong.
    if (b >= 0xC2 && b <= 0xDF) return left >= 2 && Cont(at(i + 1)) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !Cont(at(i + 1)) || !Cont(at(i + 2))) return 0;
        const unsigned char b1 = at(i + 1);
        // E0 followed by a byte below A0 would encode a code point below 0x800, which fits in two
        // bytes.
        if (b == 0xE0 && b1 < 0xA0) return 0;  // overlong
        // ED followed by A0 to BF would encode U+D800 to U+DFFF.
        if (b == 0xED && b1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !Cont(at(i + 1)) || !Cont(at(i + 2)) || !Cont(at(i + 3))) return 0;
        const unsigned char b1 = at(i + 1);
        if (b == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b == 0xF4 && b1 > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    // Lead bytes F5 to FF, and a continuation byte standing where a lead byte should be, start no
    // sequence.
    return 0;
}

bool AllAscii(std::string_view s) {
    // Eight bytes at a time: whole message files pass through here.
    size_t i = 0;
    // The loop stops while eight whole bytes remain, so it never reads past the end. memcpy avoids
    // unaligned loads, and the mask tests every byte's top bit whatever the byte order.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) & 0x80) return false;
    return true;
}

struct AsciiLower {
    unsigned char t[128];
    constexpr AsciiLower() : t() {
        // Only ASCII is covered: 'A' to 'Z' gain 0x20, and every other index maps to itself.
        for (int i = 0; i < 128; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    }
};
constexpr AsciiLower kLower;

inline char32_t FoldChar(char32_t c) {
    return c < 0x80 ? char32_t(kLower.t[c]) : QChar::toCaseFolded(c);
}

// Next character folded, with ASCII read straight off the table (bodies are mostly ASCII).
inline char32_t NextFolded(std::string_view s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return kLower.t[b];
    }
    // A stray byte is folded as its Windows-1252 character.
    return QChar::toCaseFolded(systext::NextChar(s, i));
}

template <typename Map>
std::string MapChars(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    // Every character is re-encoded, so a stray byte comes out as UTF-8. The result is valid UTF-8
    // and can be longer than the input.
    for (size_t i = 0; i < s.size();) systext::AppendChar(out, map(systext::NextChar(s, i)));
    return out;
}

}  // namespace

namespace platform {

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // Stops at the first byte that starts no sequence; an empty text counts as UTF-8.
        const size_t n = SequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string SystemText(std::string_view bytes) {
    if (IsUtf8(bytes)) return std::string(bytes);
    std::string out;
    // An extra eighth is reserved because each stray byte grows to two or three bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    // For example, "caf\xE9": E9 lacks its two continuation bytes, so it reads as U+00E9 and is
    // written as C3 A9.
    for (size_t i = 0; i < bytes.size();) systext::AppendChar(out, systext::NextChar(bytes, i));
    return out;
}

std::string Cp1252ToSystem(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Every byte is converted, including bytes that would also be valid UTF-8: 0xC3 0xA9 gives two
    // characters here, and 0x81 gives U+0081, written as C2 81.
    for (unsigned char b : bytes) systext::AppendChar(out, FromCp1252Byte(b));
    return out;
}

QString FromSystemText(std::string_view bytes) {
    if (IsUtf8(bytes)) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const std::string text = SystemText(bytes);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string ToSystemText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

std::optional<std::string> ToCp1252IfHeld(std::string_view systemText) {
    std::string out;
    out.reserve(systemText.size());
    for (size_t i = 0; i < systemText.size();) {
        const char32_t c = systext::NextChar(systemText, i);
        // ASCII and U+00A0 to U+00FF have the same byte in Windows-1252, and char(c) keeps that
        // low byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        int found = -1;
        // The 32 table values are distinct, so at most one index matches, and the byte is 0x80
        // plus that index; for example, U+20AC gives 0x80.
        for (int k = 0; k < 32; ++k)
            if (char32_t(kHigh1252[k]) == c) found = k;
        // One character the page lacks makes the whole result empty.
        if (found < 0) return std::nullopt;
        out += char(0x80 + found);
    }
    return out;
}

std::string FoldKey(const std::string& key) { return systext::Fold(key); }

std::string UserTextFile(std::string text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // Only a mark at the very start is taken off, and only once.
    if (std::string_view(text).substr(0, kMark.size()) == kMark) text.erase(0, kMark.size());
    return IsUtf8(text) ? text : SystemText(text);
}

}  // namespace platform

namespace systext {

char32_t NextChar(std::string_view s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // A length of 0 means the byte starts no valid sequence and is read on its own.
    const size_t n = SequenceLength(s, i);
    const auto at = [&](size_t k) { return char32_t(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    char32_t c;
    switch (n) {
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        case 2: c = (char32_t(b & 0x1F) << 6) | at(1); break;
        case 3: c = (char32_t(b & 0x0F) << 12) | (at(1) << 6) | at(2); break;
        case 4: c = (char32_t(b & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3); break;
        // A stray byte consumes one byte only, so the byte after it is checked afresh.
        default: ++i; return FromCp1252Byte(b);
    }
    i += n;
    return c;
}

char32_t Cp1252Char(unsigned char b) { return FromCp1252Byte(b); }

// The form is chosen by range alone. For example, U+20AC is below 0x10000 and becomes E2 82 AC.
void AppendChar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string Fold(std::string_view s) {
    if (AllAscii(s)) {
        // Whole message files pass through here: eight bytes at a time, each byte from 'A' to 'Z'
        // found by two additions whose top bits differ for it alone, and given its 0x20.
        std::string out(s);
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        size_t i = 0;
        for (; i + 8 <= out.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, out.data() + i, 8);
            // All bytes are below 0x80 here, so each per-byte sum stays below 0x100 and carries
            // nothing into the next byte. Adding 0x3F sets a byte's top bit when it is at least
            // 'A'; adding 0x25 sets it when it is above 'Z'. For example, 'M' (0x4D) gives 0x8C
            // and 0x72, top bits that differ, so it gains 0x20 and becomes 'm'.
            const std::uint64_t capital = ((w + ones * (0x80 - 'A')) ^ (w + ones * (0x80 - 'Z' - 1))) & (ones * 0x80);
            w |= capital >> 2;
            std::memcpy(out.data() + i, &w, 8);
        }
        // The last bytes, fewer than eight, go through the table.
        for (; i < out.size(); ++i) out[i] = char(kLower.t[static_cast<unsigned char>(out[i])]);
        return out;
    }
    // Runs of ASCII go through the table in bulk; only the other letters are decoded one by one.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t run = i;
        while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
        if (run > i) {
            const size_t at = out.size();
            out.append(s.data() + i, run - i);
            for (size_t k = at; k < out.size(); ++k) out[k] = char(kLower.t[static_cast<unsigned char>(out[k])]);
            i = run;
            if (i == s.size()) break;
        }
        // One non-ASCII character is folded; a stray byte leaves as UTF-8, so the key can be
        // longer than the input.
        systext::AppendChar(out, FoldChar(systext::NextChar(s, i)));
    }
    return out;
}

std::string Upper(std::string_view s) {
    return MapChars(s, [](char32_t c) { return QChar::toUpper(c); });
}

std::string Lower(std::string_view s) {
    return MapChars(s, [](char32_t c) { return QChar::toLower(c); });
}

std::string Proper(std::string_view s) {
    bool first = true;
    return MapChars(s, [&first](char32_t c) {
        // Only the first character of the whole text is upper-cased; every later one, including
        // the first letter of later words, goes lower case.
        const char32_t out = first ? QChar::toUpper(c) : QChar::toLower(c);
        first = false;
        return out;
    });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, k = 0;
    // Both sides advance by their own byte counts, so a stray E9 in one text equals C3 A9 in the
    // other.
    while (i < a.size() && k < b.size())
        if (NextFolded(a, i) != NextFolded(b, k)) return false;
    // Both texts must end together, so a text is not equal to its prefix.
    return i == a.size() && k == b.size();
}

size_t FindNoCase(std::string_view text, std::string_view part, size_t from, size_t& end) {
    // A start beyond the text gives npos and leaves end untouched.
    if (from > text.size()) return std::string_view::npos;
    end = from;
    if (part.empty()) return from;
    size_t second = 0;
    const char32_t first = NextFolded(part, second);
    for (size_t start = from; start < text.size();) {
        // The filters look for a word in every word of a message: an ASCII byte that cannot begin
        // the part is passed over without a call per byte.
        const unsigned char b = static_cast<unsigned char>(text[start]);
        // Only an ASCII byte can be skipped here. If the part begins with a non-ASCII character,
        // every ASCII byte is skipped and every non-ASCII start gets the full comparison.
        if (b < 0x80 && kLower.t[b] != first) {
            ++start;
            continue;
        }
        size_t i = start, k = 0;
        bool same = true;
        while (same && k < part.size()) same = i < text.size() && NextFolded(text, i) == NextFolded(part, k);
        if (same) {
            end = i;
            return start;
        }
        // The next start is found by whole characters, so every match starts on a character
        // boundary.
        NextChar(text, start);
    }
    return std::string_view::npos;
}

size_t FindNoCase(std::string_view text, std::string_view part, size_t from) {
    size_t end = 0;
    return FindNoCase(text, part, from, end);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return FindNoCase(text, part) != std::string_view::npos;
}

size_t CharBoundary(std::string_view s, size_t limit) {
    if (limit >= s.size()) return s.size();
    size_t start = limit;
    while (start > 0 && limit - start < 3 && Cont(static_cast<unsigned char>(s[start]))) --start;
    // Step back only into a valid sequence the limit cuts; a stray byte is a character of its own.
    if (start < limit && SequenceLength(s, start) > limit - start) return start;
    return limit;
}

size_t CharCount(std::string_view s) {
    size_t n = 0;
    // A stray byte counts as one character.
    for (size_t i = 0; i < s.size(); ++n) NextChar(s, i);
    return n;
}

size_t BytePosOfChar(std::string_view s, size_t chars) {
    size_t i = 0;
    for (size_t n = 0; n < chars && i < s.size(); ++n) NextChar(s, i);
    return i;
}

}  // namespace systext
