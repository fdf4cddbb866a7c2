/*
 * Tag-delimited text helpers: FindNoCase and ReplaceAll give ASCII case-blind search and replace,
 * the Extract functions pull out the text between a start and an end tag and convert it, and the
 * Enclose functions write a value between tags. Tag search is case-blind throughout through
 * FindNoCase, whose fold table is built once on first use. Strings are written through HtmlEncode
 * and read through HtmlDecode, booleans are written as "-1" or "0" and read as true only for "-1",
 * and dates are written as yyyy-MM-dd, which the first pattern in ExtractDate accepts.
 */
#include "shared/cSharedHtmlTags.h"

#include <cmath>
#include <cstring>

#include "shared/cSharedDateSubs.h"
#include "shared/cSharedMath.h"
#include "shared/cSharedText.h"

namespace htmltags {

namespace {

// Bytes that HtmlEncode leaves unchanged: ASCII letters, digits and : . , ?; everything else,
// spaces and bytes above 127 included, is escaped.
bool IsPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '.' ||
           c == ',' || c == '?';
}

// Finds start case-blind, then end searching from the start tag's own position. Without keepTags
// every occurrence of both tags is removed from the piece, so "<a>5</a>" gives "5". A missing end
// takes the rest of data, and a missing start gives "".
std::string Piece(const std::string& data, const std::string& start, const std::string& end, bool keepTags) {
    const size_t p = FindNoCase(data, start);
    if (p == std::string::npos) return "";
    const size_t q = FindNoCase(data, end, p);
    std::string piece;
    if (q == std::string::npos) piece = data.substr(p);
    else if (keepTags) piece = data.substr(p, q + end.size() - p);
    else piece = data.substr(p, q - p);
    if (!keepTags) {
        piece = ReplaceAll(piece, start, "", false);
        piece = ReplaceAll(piece, end, "", false);
    }
    return piece;
}

}  // namespace

namespace {

// The ASCII lower-case table taken once (a sought text of ASCII only; UTF-8 never uses an ASCII byte
// inside a character, so bytes above 127 simply compare exactly), and for each lower-case form the bytes that fold to
// it, so a search can jump with memchr when only one byte can start a match ("<", "&" ...).
struct FoldTable {
    unsigned char lower[256];
    unsigned char members[256][3];
    // count keeps rising past three though only three members are stored; under this ASCII fold,
    // letters have 2 members and every other byte has 1.
    unsigned char count[256] = {};
    FoldTable() {
        for (int b = 0; b < 256; ++b) lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        for (int b = 0; b < 256; ++b) {
            unsigned char& n = count[lower[b]];
            if (n < 3) members[lower[b]][n] = static_cast<unsigned char>(b);
            ++n;
        }
    }
};

const FoldTable& Folds() {
    static const FoldTable t;
    return t;
}

}  // namespace

size_t FindNoCase(const std::string& text, const std::string& sought, size_t from) {
    // An empty sought matches at from when from lies inside text; a from at or past the end finds
    // nothing, even for an empty sought.
    if (text.empty() || from >= text.size()) return std::string::npos;
    if (sought.empty()) return from;
    if (sought.size() > text.size()) return std::string::npos;
    for (unsigned char c : sought)
        if (c >= 0x80) return systext::FindNoCase(text, sought, from);
    const FoldTable& f = Folds();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* w = reinterpret_cast<const unsigned char*>(sought.data());
    const unsigned char first = f.lower[w[0]];
    const size_t n = sought.size();
    if (from + n > text.size()) return std::string::npos;
    // last is the final index at which a match still fits.
    const size_t last = text.size() - n;
    auto restMatches = [&](size_t i) {
        size_t k = 1;
        while (k < n && f.lower[t[i + k]] == f.lower[w[k]]) ++k;
        return k == n;
    };
    // When only one byte folds to the first sought character, as for "<", memchr jumps to each
    // candidate, and after a failed check the loop steps one past it and searches again. Letters
    // have two members and take the plain scan below.
    if (f.count[first] == 1) {
        for (size_t i = from; i <= last; ++i) {
            // The length stops at last, so no candidate lies where the sought text would run off
            // the end.
            const void* hit = std::memchr(t + i, f.members[first][0], last + 1 - i);
            if (!hit) return std::string::npos;
            i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
            if (restMatches(i)) return i;
        }
        return std::string::npos;
    }
    for (size_t i = from; i <= last; ++i)
        if (f.lower[t[i]] == first && restMatches(i)) return i;
    return std::string::npos;
}

std::string ReplaceAll(const std::string& text, const std::string& lookFor, const std::string& with, bool matchCase) {
    // An empty lookFor or an empty text comes back unchanged.
    if (lookFor.empty() || text.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        // Matches are taken left to right without overlap: in "aaa", replacing "aa" with "b" gives
        // "ba".
        const size_t hit = matchCase ? text.find(lookFor, pos) : FindNoCase(text, lookFor, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + lookFor.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

QDateTime ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

std::string ExtractBetweenTags(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    return Piece(strData, StartTag, EndTag, false);
}

std::string ExtractWithTags(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    return Piece(strData, StartTag, EndTag, true);
}

std::string ExtractString(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    return HtmlDecode(ExtractBetweenTags(strData, StartTag, EndTag));
}

Result<int32_t> ExtractInt(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    // Rounds to the nearest integer; a value outside the int32 range, or NaN, which fails both
    // comparisons, gives Overflow.
    const double n = std::nearbyint(LeadingNumber(ExtractBetweenTags(strData, StartTag, EndTag)));
    if (!(n >= -2147483648.0 && n <= 2147483647.0)) return MakeError(errs::Overflow);
    return static_cast<int32_t>(n);
}

double ExtractFloat(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    return LeadingNumber(ExtractBetweenTags(strData, StartTag, EndTag));
}

bool ExtractBool(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    // Only the exact text "-1" is true, as EncloseBool writes it; "1" or "true" gives false.
    return ExtractBetweenTags(strData, StartTag, EndTag) == "-1";
}

QDateTime ExtractDate(const std::string& strData, const std::string& StartTag, const std::string& EndTag) {
    const QString text = QString::fromLatin1(ExtractBetweenTags(strData, StartTag, EndTag)).trimmed();
    // The pattern yyyy-M-d takes a month and day of one or two digits; failing that, an ISO
    // date-time is tried and only its date is kept. The result is always at midnight, or ZeroDate
    // when neither form parses.
    QDate d = QDate::fromString(text, "yyyy-M-d");
    if (!d.isValid()) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        if (dt.isValid()) d = dt.date();
    }
    if (!d.isValid()) return ZeroDate();
    return QDateTime(d, QTime(0, 0));
}

void ExtractXMLArray(const std::string& XMLData, const std::string& XMLOpenTag, const std::string& XMLCloseTag,
                     const std::string& ElementCloseTag, std::vector<std::string>& DataArray) {
    DataArray.clear();
    // The block keeps both outer tags, and the pieces are cut at each ElementCloseTag, which is
    // dropped: "<L><i>1</i><i>2</i></L>" split at "</i>" gives "<L><i>1", "<i>2" and "</L>". The
    // text after the last cut is always added, and with no ElementCloseTag the whole block is one
    // item.
    const std::string block = ExtractWithTags(XMLData, XMLOpenTag, XMLCloseTag);
    if (block.empty()) return;
    if (ElementCloseTag.empty()) {
        DataArray.push_back(block);
        return;
    }
    size_t pos = 0;
    while (true) {
        const size_t hit = FindNoCase(block, ElementCloseTag, pos);
        if (hit == std::string::npos) break;
        DataArray.push_back(block.substr(pos, hit - pos));
        pos = hit + ElementCloseTag.size();
    }
    DataArray.push_back(block.substr(pos));
}

std::string EncloseInt(int32_t nNumber, const std::string& StartTag, const std::string& EndTag) {
    return StartTag + std::to_string(nNumber) + EndTag;
}

// Always written with "." so a file written on one system reads back on any other. Where the
// decimal symbol is the comma, every comma of the joined text, tags included, becomes a point.
std::string EncloseFloat(double nNumber, const std::string& StartTag, const std::string& EndTag) {
    std::string out = StartTag + NumberText(nNumber, false, ".", true) + EndTag;
    if (SharedDates().CommaThousandSeparator())
        for (char& c : out)
            if (c == ',') c = '.';
    return out;
}

std::string EncloseString(const std::string& sText, const std::string& StartTag, const std::string& EndTag) {
    return StartTag + HtmlEncode(sText) + EndTag;
}

std::string EncloseDate(const QDateTime& dDate, const std::string& StartTag, const std::string& EndTag) {
    // Only the date part is written, which ExtractDate reads back at midnight.
    return StartTag + dDate.date().toString("yyyy-MM-dd").toStdString() + EndTag;
}

std::string EncloseBool(bool bBool, const std::string& StartTag, const std::string& EndTag) {
    return StartTag + (bBool ? "-1" : "0") + EndTag;
}

std::string HtmlEncode(const std::string& StringToEncode) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(StringToEncode.size() * 3);
    for (char ch : StringToEncode) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsPlain(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HtmlDecode(const std::string& StringToDecode) {
    // Text without any '%' is returned as it is.
    if (StringToDecode.find('%') == std::string::npos) return StringToDecode;
    std::string out;
    out.reserve(StringToDecode.size());
    size_t i = 0;
    while (i < StringToDecode.size()) {
        // A '%' needs at least two more characters after it, so a trailing "%4" is copied
        // literally.
        if (StringToDecode[i] == '%' && i + 2 < StringToDecode.size()) {
            // The two characters are handed to LeadingNumber with an "&H" prefix, and the low byte
            // of the result becomes the character; three characters are consumed whatever they
            // were.
            const double code = LeadingNumber("&H" + StringToDecode.substr(i + 1, 2));
            out += static_cast<char>(static_cast<int>(code) & 0xFF);
            i += 3;
        } else {
            out += StringToDecode[i++];
        }
    }
    return out;
}

std::string ReplaceBetweenTags(const std::string& TextString, const std::string& OpenTag, const std::string& CloseTag,
                               const std::string& ReplaceBetweenWith) {
    std::string text = TextString;
    size_t from = 0;
    while (true) {
        // Tags are found case-blind and kept, and only the text between them is replaced, for
        // every pair in turn; an open tag with no later close tag ends the loop.
        const size_t p = FindNoCase(text, OpenTag, from);
        if (p == std::string::npos) break;
        const size_t inner = p + OpenTag.size();
        const size_t q = FindNoCase(text, CloseTag, inner);
        if (q == std::string::npos) break;
        text = text.substr(0, inner) + ReplaceBetweenWith + text.substr(q);
        // Go on after what was put in, so a replacement holding the tags cannot feed the loop forever.
        from = inner + ReplaceBetweenWith.size();
        // With an empty OpenTag, FindNoCase matches at from itself, so only one replacement is
        // made.
        if (OpenTag.empty()) break;
    }
    return text;
}

}  // namespace htmltags
