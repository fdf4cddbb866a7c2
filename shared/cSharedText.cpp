/*
 * Byte-level text helpers on std::string. Most entry points first cut the text at its first NUL
 * byte and trim blanks. Case-blind search, folding and mapping are left to systext, and results
 * use 1-based positions with 0 for "not found". SharedText hands out one shared instance. The
 * class holds no state, so calls may come in any order.
 */
#include "shared/cSharedText.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>


namespace {
// Anything after an embedded NUL is dropped, so "ab\0x" is read as "ab".
std::string CutAtNul(const std::string& s) {
    const auto nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
}

// 0-based position of the first case-blind occurrence of child at or after from, npos when absent.
size_t FindNoCase(const std::string& parent, const std::string& child, size_t from) {
    // A start past the end is clamped to the end, so systext never gets an offset beyond the text.
    return systext::FindNoCase(parent, child, std::min(from, parent.size()));
}

// The first `count` bytes (all when count is not positive) mapped, never splitting a character.
template <typename Map>
std::string MapHead(const std::string& text, long count, Map map) {
    // With count 0 or negative the whole text is mapped; the unmapped tail is appended unchanged.
    const size_t n = count > 0 ? systext::CharBoundary(text, static_cast<size_t>(count)) : text.size();
    return map(std::string_view(text).substr(0, n)) + text.substr(n);
}

// An all-blank text becomes empty; only the ' ' character counts as a blank, not tabs.
void TrimSpaces(std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, first);
}

void ReplaceAll(std::string& s, const std::string& what, const std::string& with) {
    // An empty pattern would match at every position without advancing, so the text is left
    // unchanged.
    if (what.empty()) return;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    // Matches are found left to right and do not overlap: replacing "aa" in "aaa" touches only the
    // first two bytes.
    for (size_t hit; (hit = s.find(what, pos)) != std::string::npos; pos = hit + what.size()) {
        out.append(s, pos, hit - pos);
        out += with;
    }
    out.append(s, pos, std::string::npos);
    s.swap(out);
}
}  // namespace

std::string cSharedText::JoinStrings(const std::string& first, const std::string& second) const {
    // Each part is cut at its own NUL, so "ab\0x" joined with "cd" gives "abcd".
    return CutAtNul(first) + CutAtNul(second);
}

std::string cSharedText::ToUpper(std::string& text, long count) const {
    // The argument is changed in place as well as returned.
    text = CutAtNul(text);
    text = MapHead(text, count, systext::Upper);
    return text;
}

std::string cSharedText::ToLower(std::string& text, long count) const {
    text = CutAtNul(text);
    text = MapHead(text, count, systext::Lower);
    return text;
}

void cSharedText::CopyString(const std::string& source, std::string& destination, long count) const {
    const std::string src = CutAtNul(source);
    if (count <= 0) {
        destination = src;
        return;
    }
    // With a positive count, the destination is exactly count bytes long and keeps at most count-1
    // of the source, padded with NULs. Example: "abcdefg" with count 5 gives "abcd\0"; count 1
    // gives a single NUL.
    destination.assign(static_cast<size_t>(count), '\0');
    destination.replace(0, std::min(src.size(), static_cast<size_t>(count - 1)),
                        src.substr(0, static_cast<size_t>(count - 1)));
}

std::string cSharedText::AddQuotes(const std::string& text) const { return "\"" + text + "\""; }
std::string cSharedText::AddSingleQuotes(const std::string& text) const { return "'" + text + "'"; }

std::string cSharedText::RemoveQuotes(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '"') out += c;
    return out;
}

std::string cSharedText::StripDblQuotes(std::string text) const {
    // At most one quote is removed at each end; a lone "\"" becomes empty.
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    return text;
}

void cSharedText::HighlightText(QWidget* textBox) const {
    if (auto* line = qobject_cast<QLineEdit*>(textBox)) {
        line->setSelection(0, static_cast<int>(line->text().size()));
    } else if (auto* edit = qobject_cast<QTextEdit*>(textBox)) {
        edit->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(textBox)) {
        plain->selectAll();
    }
    // Skipped when no application object exists.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool cSharedText::StringsEqual(std::string first, std::string second) const {
    // Both sides are cut at NUL and trimmed of blanks before the case-blind compare, so " Abc\0x"
    // equals "abc".
    return systext::EqualNoCase(TrimcTrim(first), TrimcTrim(second));
}

namespace {
std::string LowerTrimmed(std::string s) {
    TrimSpaces(s);
    return systext::Fold(s);
}
// Character-code order: the bytes compare as unsigned values.
int CompareCodes(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

bool cSharedText::StringLower(const std::string& first, const std::string& second) const {
    // Both sides are trimmed and case-folded first, so " apple" is lower than "Banana".
    return CompareCodes(LowerTrimmed(first), LowerTrimmed(second)) < 0;
}

bool cSharedText::StringHigher(const std::string& first, const std::string& second) const {
    return CompareCodes(LowerTrimmed(first), LowerTrimmed(second)) > 0;
}

bool cSharedText::StringContains(const std::string& parent, const std::string& child) const {
    return MyInstr(parent, child) > 0;
}

long cSharedText::MyInstr(const std::string& parent, const std::string& child) const {
    return SubstringLocation(parent, child, 1);
}

long cSharedText::SubstringLocation(const std::string& parent, const std::string& child, long start) const {
    // Start is 1-based, and a start of 0 or below means 1. Example: "Hello" and "LL" give 3; a
    // start of 6 on "Hello" gives 0.
    if (start <= 0) start = 1;
    if (static_cast<size_t>(start) > parent.size()) return 0;  // also an empty parent
    const size_t hit = FindNoCase(parent, child, static_cast<size_t>(start - 1));
    return hit == std::string::npos ? 0 : static_cast<long>(hit) + 1;
}

long cSharedText::SubstringLocationRev(const std::string& parent, const std::string& child, long start) const {
    // Only matches ending at or before limit count. Example: "abcabc" and "bc" give 5 with no
    // start, and 2 with start 4, because the match at 5 would end at 6.
    const size_t limit =
        start < 1 ? parent.size() : std::min(parent.size(), static_cast<size_t>(start));
    // An empty child is found at the limit itself, or nowhere in an empty parent.
    if (child.empty()) return limit > 0 ? static_cast<long>(limit) : 0;
    if (child.size() > limit) return 0;
    long last = 0;
    // Hits come in ascending order, so the loop stops at the first one that crosses the limit.
    for (size_t pos = FindNoCase(parent, child, 0); pos != std::string::npos && pos + child.size() <= limit;
         pos = FindNoCase(parent, child, pos + 1))
        last = static_cast<long>(pos) + 1;
    return last;
}

long cSharedText::CountStringInString(const std::string& bigText, const std::string& sought) const {
    if (sought.empty()) return 0;
    long count = 0;
    // Each next search starts one byte after the last hit, so matches overlap: "aa" occurs 3 times
    // in "aaaa".
    for (size_t pos = FindNoCase(bigText, sought, 0); pos != std::string::npos;
         pos = FindNoCase(bigText, sought, pos + 1))
        ++count;
    return count;
}

std::string cSharedText::FirstLetterUpperCase(std::string text) const {
    return systext::Proper(text);
}

std::string cSharedText::SentenceCase(std::string text) const {
    text = FirstLetterUpperCase(std::move(text));
    std::string out;
    out.reserve(text.size());
    bool upper = false;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = systext::NextChar(text, i);
        systext::AppendChar(out, upper ? QChar::toUpper(c) : c);
        // The character after a blank or hyphen is uppercased; the first letter is left to
        // systext::Proper. Example: the "r" in "x-ray" becomes "R".
        upper = c == ' ' || c == '-';
    }
    return out;
}

void cSharedText::EatCrapFromEnd(std::string& text) const {
    auto crap = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '-'; };
    // Each pass drops one CR, LF, blank or hyphen; the loop runs until none is left, so "abc -
    // \r\n" becomes "abc".
    while (!text.empty() && crap(text.back())) {
        text.pop_back();
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
}

void cSharedText::EatCrapFromStart(std::string& text) const {
    size_t n = 0;
    while (n < text.size() && (text[n] == '\r' || text[n] == '\n' || text[n] == ' ' || text[n] == '-')) ++n;
    text.erase(0, n);
}

std::string cSharedText::TrimNull(const std::string& text) const {
    // Only trailing blanks are removed after the NUL cut; "ab  \0xyz" becomes "ab", but leading
    // blanks stay.
    std::string out = CutAtNul(text);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string cSharedText::TrimcTrim(std::string text) const {
    text = TrimNull(text);
    TrimSpaces(text);
    return text;
}

// Only complete CR LF pairs are removed, repeatedly: "ab\r\n\r\n" becomes "ab", while a lone "\n"
// stays.
void cSharedText::RemoveCRLFFromEnd(std::string& text) const {
    while (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n') text.resize(text.size() - 2);
}

void cSharedText::RemoveNonAlphaNumeric(std::string& text) const {
    std::string kept;
    kept.reserve(text.size());
    // Only ASCII letters, digits and blanks survive, so the bytes of a UTF-8 letter are dropped:
    // "Hi, José!" becomes "Hi Jos".
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') kept += c;
    kept = cTrim(kept);
    TrimSpaces(kept);
    text.swap(kept);
}

void cSharedText::RemoveDoubleSpaces(std::string& text) const {
    std::string out;
    out.reserve(text.size());
    // Each run of blanks shrinks to one; a leading run stays as a single blank.
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    text.swap(out);
}

void cSharedText::CRLFToSpaces(std::string& text) const {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
}

void cSharedText::CleanCRLF(std::string& text) const {
    // A CR LF pair becomes one blank before lone CRs and LFs are mapped, so "a\r\nb" gives "a b",
    // not "a  b".
    ReplaceAll(text, "\r\n", " ");
    CRLFToSpaces(text);
}

void cSharedText::RemovePunctuation(std::string& text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ',' && c != '!' && c != ':' && c != '.' && c != '?' && c != '-' && c != '\'') out += c;
    TrimSpaces(out);
    out = RemoveQuotes(out);
    TrimSpaces(out);
    text.swap(out);
}

cSharedText& SharedText() {
    // A function-local static, built on the first call.
    static cSharedText instance;
    return instance;
}
