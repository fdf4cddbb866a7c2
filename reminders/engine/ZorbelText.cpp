/*
 * Provides case-insensitive helpers for single-byte text, folding each character with
 * cp1252::ToLower. It also holds a percent encoding for stored text and a tag extractor that uses
 * FindNoCase to cut out the text between a start tag and the next end tag, then strips every copy
 * of both tags from that piece.
 */
#include "reminders/engine/ZorbelText.h"

#include "shared/cSharedText.h"

namespace zorbel {

char FoldCase(char c) { return cp1252::ToLower(c); }

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldCase(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from) {
    // An empty needle matches at from itself, as long as from lies within the text or at its end.
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size()) return std::string_view::npos;
    const char first = FoldCase(needle[0]);
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (FoldCase(hay[i]) != first) continue;
        size_t k = 1;
        while (k < needle.size() && FoldCase(hay[i + k]) == FoldCase(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

std::string HtmlEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Only letters, digits and : . , ? pass unchanged; everything else becomes %XX in
        // upper-case hex, so a space becomes %20.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ':' || u == '.' ||
            u == ',' || u == '?') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string HtmlDecode(std::string_view s) {
    if (s.find('%') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // i + 2 < size requires both hex digits to be present, so a trailing % or %X is copied as
        // written, as is a % followed by non-hex characters.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

namespace {
void RemoveAllNoCase(std::string& s, std::string_view tag) {
    if (tag.empty()) return;
    size_t pos = FindNoCase(s, tag);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    size_t from = 0;
    while (pos != std::string::npos) {
        // The search resumes after each removed tag, so overlapping copies are not matched twice.
        out.append(s, from, pos - from);
        from = pos + tag.size();
        pos = FindNoCase(s, tag, from);
    }
    out.append(s, from, std::string::npos);
    s.swap(out);
}
}  // namespace

std::string ExtractBetweenTags(std::string_view data, std::string_view startTag, std::string_view endTag) {
    const size_t start = FindNoCase(data, startTag);
    if (start == std::string_view::npos) return "";
    // The end tag is searched from the start tag's own position, so when both tags are equal the
    // piece is empty.
    const size_t end = FindNoCase(data, endTag, start);
    std::string piece(end == std::string_view::npos ? data.substr(start) : data.substr(start, end - start));
    // Inner copies of the start tag are dropped too: "<a>x<a>y</a>" with tags <a> and </a> gives
    // "xy".
    RemoveAllNoCase(piece, startTag);
    RemoveAllNoCase(piece, endTag);
    return piece;
}

}  // namespace zorbel
