/*
 * Turns a message into counted tokens in a clsHashTable, each token tagged with a prefix that
 * names the field it came from. HashMessage hashes the header texts that HeaderSources gathers, in
 * the fixed order that HashHeader indexes, and for a full message it also hashes the links in the
 * body. BreakAndHash handles each field: it splits the text at blanks and '>', cleans each word,
 * and lets PieceRule decide, per prefix, what a word adds through one reused Tokens buffer.
 * ForwardInStr spares the word scan and the link finder from searching the same text over again.
 */
#include "mail/filters/modHash.h"

#include <algorithm>
#include <string_view>

#include "mail/filters/clsHashTable.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "platform/CodePage.h"

namespace modHash {
namespace {

std::string Lower(const std::string& s) { return systext::Fold(s); }


// 1-based InStr from a 1-based start; 0 when absent.
long InStr(long start, const std::string& text, std::string_view find) {
    // Starting one past the end is allowed and finds nothing. InStr(3, "abcabc", "bc") returns 5.
    if (start < 1) start = 1;
    if (size_t(start - 1) > text.size()) return 0;
    size_t p = text.find(find, size_t(start - 1));
    return p == std::string::npos ? 0 : long(p) + 1;
}

// InStr for one marker over one text whose start positions only move forward: the occurrence found
// last is kept while it still lies ahead, so a marker that is rare or absent is not searched for
// again through the rest of the text at every step.
class ForwardInStr {
public:
    ForwardInStr(const std::string& text, std::string_view find) : text_(text), find_(find) {}
    long operator()(long start) {
        if (start < 1) start = 1;
        const size_t from = size_t(start - 1);
        if (from > text_.size()) return 0;
        // Searches again only on the first call, when start moves back, or when the kept hit lies
        // behind the new start. A marker found absent stays absent for every later start.
        if (!searched_ || from < from_ || (hit_ != std::string::npos && hit_ < from)) {
            hit_ = text_.find(find_, from);
            searched_ = true;
        }
        from_ = from;
        return hit_ == std::string::npos ? 0 : long(hit_) + 1;
    }
    // GetLowest through this finder.
    void Lowest(long start, long& position) {
        const long p = (*this)(start);
        if (p > 0 && (position == 0 || p < position)) position = p + long(find_.size()) - 1;
    }

private:
    // Held by reference, so the text must outlive the finder and stay unchanged while it is used.
    const std::string& text_;
    std::string_view find_;
    size_t hit_ = std::string::npos;
    size_t from_ = 0;
    bool searched_ = false;
};

std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

void TrimInPlace(std::string& s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    s.erase(e);
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    s.erase(0, b);
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (;;) {
        size_t p = s.find(from, pos);
        if (p == std::string::npos) break;
        out.append(s, pos, p - pos);
        out.append(to);
        pos = p + from.size();
    }
    out.append(s, pos, std::string::npos);
    s.swap(out);
}

void RemoveAll(std::string& s, std::string_view what) { ReplaceAll(s, what, ""); }

bool EqualsIgnoringCaseAndBlanks(const std::string& a, const std::string& b) {
    auto cut = [](const std::string& s) {
        size_t nul = s.find('\0');
        return Lower(Trim(nul == std::string::npos ? std::string_view(s) : std::string_view(s).substr(0, nul)));
    };
    return cut(a) == cut(b);
}

// The characters a word loses: control characters and the punctuation around addresses and links.
struct DroppedChars {
    // Bytes 1 to 30 are dropped, while NUL and byte 31 are kept.
    bool dropped[256] = {};
    DroppedChars() {
        for (int u = 1; u <= 30; ++u) dropped[u] = true;
        for (char c : std::string_view("<>`~^'\",(){}[]")) dropped[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return dropped[static_cast<unsigned char>(c)]; }
};
const DroppedChars kDropped;

void CleanWordInPlace(std::string& word) {
    word.erase(std::remove_if(word.begin(), word.end(), kDropped), word.end());
    TrimInPlace(word);
}

void ExtractIfUrlInPlace(std::string& word) {
    auto reduce = [&word](std::string_view marker, size_t slashFrom) {
        size_t p = systext::FindNoCase(word, marker);
        if (p == std::string::npos) return;
        word.erase(0, p);
        // slashFrom is 1-based: the first "/" at or after it ends the host.
        if (word.size() < slashFrom) return;
        size_t slash = word.find('/', slashFrom - 1);
        // With no '/' after the host, the word stays as it is from the marker onward, and the '@'
        // part is not removed either.
        if (slash == std::string::npos) return;
        word.erase(slash);
        size_t at = word.find('@');
        if (at != std::string::npos) word.erase(0, at + 1);
    };
    reduce("http://", 8);
    reduce("www.", 5);
}

// Whether a text upper-cased in ASCII reads `upper`.
bool UpperIs(std::string_view text, std::string_view upper) {
    // Only ASCII letters are raised to upper case.
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}

enum class Rule { Received, ContentType, Header, Subject, Address };

// Any prefix not listed here gets the address rule, including SB-LN*, SB-ND*, TO* and IP*.
Rule RuleOf(const std::string& prefix) {
    if (prefix == "RCT*") return Rule::Received;
    if (prefix == "CT*") return Rule::ContentType;
    if (prefix == "HDR*") return Rule::Header;
    if (prefix == "SUB*") return Rule::Subject;
    return Rule::Address;
}

// Counts the tokens of one field into the table, building each in one buffer kept for the field.
class Tokens {
public:
    Tokens(clsHashTable& table, const std::string& prefix) : table_(table), prefix_(prefix) {}
    void Add(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        // One buffer is reused for every token of a field. prefix_ refers to the caller's string,
        // which must outlive this object.
        token_.assign(a).append(b).append(c);
        table_.Insert(token_);
    }
    void Prefixed(std::string_view text, std::string_view more = {}) { Add(prefix_, text, more); }

private:
    clsHashTable& table_;
    const std::string& prefix_;
    std::string token_;
};

// What one word adds under its prefix; w is left as the rule leaves it.
void PieceRule(Tokens& add, Rule rule, std::string& w, const std::string& previous) {
    switch (rule) {
        case Rule::Received:
            // Received tokens carry no RCT* prefix. The word after HELO goes in alone, and the
            // word after FROM goes in joined to it with a blank, as in "from host".
            if (UpperIs(previous, "HELO"))
                add.Add(w);
            else if (UpperIs(previous, "FROM") && w != "network;")
                add.Add(previous, " ", w);
            return;
        case Rule::ContentType:
            // Only words holding '/' count here, with their semicolons removed: "text/html;" gives
            // "CT*text/html".
            if (w.find('/') != std::string::npos) {
                w.erase(std::remove(w.begin(), w.end(), ';'), w.end());
                add.Prefixed(w);
            }
            return;
        case Rule::Header:
            if (w.find(':') == std::string::npos && !systext::ContainsNoCase(w, "boundary") && !AllNumerics(w))
                add.Prefixed(w);
            return;
        case Rule::Subject:
            add.Prefixed(w);
            return;
        case Rule::Address:
            break;
    }
    // An empty word passes AllNumerics and so adds nothing.
    if (AllNumerics(w)) return;
    add.Prefixed(w);
    if (w.find('@') == std::string::npos) return;
    CleanWordInPlace(w);
    size_t at = w.find('@');
    if (at == std::string::npos || at + 1 >= w.size()) return;
    const std::string_view host = std::string_view(w).substr(at + 1);
    add.Prefixed(host);
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t dot = host.find('.', start);
        std::string_view part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (first)
            add.Prefixed(part);
        else
            add.Prefixed(".", part);
        first = false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

}  // namespace

void GetLowest(long start, const std::string& text, const std::string& find, long& position) {
    long p = InStr(start, text, find);
    // Compares the new start with the stored value and stores the end of the match, in the same
    // way as ForwardInStr::Lowest.
    if (p > 0 && (position == 0 || p < position)) position = p + long(find.size()) - 1;
}

std::string CleanThisWord(std::string word) {
    CleanWordInPlace(word);
    return word;
}

bool AllNumerics(const std::string& word) {
    // Holds true for an empty word and for a word such as "+1-2".
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; });
}

std::string CleanNumbers(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }), text.end());
    return text;
}

std::string ExtractIfUrl(std::string word) {
    ExtractIfUrlInPlace(word);
    return word;
}

void BreakAndHash(clsHashTable& table, std::string text, const std::string& prefix) {
    // A field that holds "boundary=" anywhere, in any case, is skipped entirely.
    if (text.empty() || systext::ContainsNoCase(text, "boundary=")) return;
    // A CR LF pair becomes one blank before lone CR, LF and TAB characters are turned into blanks.
    ReplaceAll(text, "\r\n", " ");
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');

    Tokens add(table, prefix);
    // The whole text as one token, blanks and all (the table still trims the key's outer ends).
    if (text.find(' ') != std::string::npos && text.size() <= 50) add.Prefixed(text);

    // Headers and the two subject-line forms keep '=', ',', '*', '-' and the parentheses inside
    // their words.
    if (prefix != "HDR*" && prefix != "SB-LN*" && prefix != "SB-ND*")
        std::replace_if(text.begin(), text.end(),
                        [](char c) { return c == '=' || c == ',' || c == '*' || c == '-' || c == '(' || c == ')'; },
                        ' ');

    const Rule rule = RuleOf(prefix);
    std::string previous, w;
    // Built only after the last change to text, because the finders hold references into it.
    ForwardInStr nextBlank(text, " "), nextGt(text, ">");
    long s = 1;
    for (;;) {
        // A piece runs from s through the next blank or '>' after s. For "Hello big world" the
        // pieces are "Hello ", " big " and, once no blank is left, " world".
        long e = nextBlank(s + 1);
        long gt = nextGt(s + 1);
        if (gt > 0 && (e == 0 || gt < e)) e = gt;
        std::string_view raw = e == 0 ? std::string_view(text).substr(size_t(s - 1))
                                      : std::string_view(text).substr(size_t(s - 1), size_t(e - s + 1));
        const std::string_view piece = TrimView(raw);
        // Pieces longer than 35 characters only become previous for the next word. Pieces shorter
        // than 3 are ignored and leave previous as it was.
        if (piece.size() > 35) {
            previous.assign(piece);
        } else if (piece.size() >= 3) {
            // This is checked before cleaning, which would remove the '<'.
            if (piece.substr(0, 2) == "<!") {
                w.assign("HTMLCOMMENT");
            } else {
                w.assign(piece);
                CleanWordInPlace(w);
            }
            // Only words holding '.' are cut down to a host.
            if (w.find('.') != std::string::npos) ExtractIfUrlInPlace(w);
            PieceRule(add, rule, w, previous);
            previous.assign(w);
        }
        if (e == 0) break;
        s = e;
    }
}

namespace {

// The links of a body already folded to lower case.
void HashFoldedUrls(clsHashTable& table, const std::string& body) {
    if (body.find("www.") == std::string::npos && body.find("http://") == std::string::npos &&
        body.find("https://") == std::string::npos)
        return;
    ForwardInStr http(body, "http://"), https(body, "https://"), www(body, "www."), slash(body, "/");
    // A link also ends at a line break or a TAB, so no token ever spans lines.
    ForwardInStr ends[] = {{body, "\""}, {body, " "},  {body, ".com"}, {body, ".biz"},
                           {body, ".info"}, {body, "\r"}, {body, "\n"},   {body, "\t"}};
    long q = 0;
    for (;;) {
        long s = q;
        q = http(s + 1);
        https.Lowest(s + 1, q);
        www.Lowest(s + 1, q);
        if (q == 0) break;
        long e = slash(q + 8);
        for (ForwardInStr& end : ends) end.Lowest(q + 8, e);
        // A link with no end is skipped, and the search for the next link starts just after this
        // one.
        if (e == 0) continue;
        std::string link = Trim(std::string_view(body).substr(size_t(q - 1), size_t(e - q + 1)));
        // Links shorter than 3 or longer than 50 characters are dropped.
        if (link.size() < 3 || link.size() > 50) continue;
        RemoveAll(link, "http://");
        RemoveAll(link, "https://");
        RemoveAll(link, "/");
        size_t at = link.find('@');
        if (at != std::string::npos) link.erase(0, at + 1);
        size_t quote = link.find('"');
        if (quote != std::string::npos) link.erase(quote);
        size_t gt = link.find('>');
        if (gt != std::string::npos) link.erase(gt);
        if (!link.empty() && link.back() == '.') link.pop_back();
        table.Insert("URL*" + link);
    }
}

// Whether a body may hold a link at all, found without folding it: "http://" and "https://" hold
// "://" in any case, "www." is a "." after three letters that fold to "w".
bool MayHoldLink(const std::string& body) {
    if (body.find("://") != std::string::npos) return true;
    const auto ToLower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    // The search starts at index 3 so that the three characters before the dot exist.
    for (size_t dot = body.find('.', 3); dot != std::string::npos; dot = body.find('.', dot + 1))
        if (ToLower(body[dot - 1]) == 'w' && ToLower(body[dot - 2]) == 'w' && ToLower(body[dot - 3]) == 'w') return true;
    return false;
}

}  // namespace

void HashUrls(clsHashTable& table, const std::string& body) {
    // Only a body that may hold a link is folded to lower case and scanned.
    if (MayHoldLink(body)) HashFoldedUrls(table, Lower(body));
}

size_t TokenisedBytes(const clsMessage& m, bool headerOnly) {
    // The subject is counted three times, to match the up to three passes HashHeader makes over
    // it.
    size_t n = 3 * m.Subject().size() + m.Headers().size() + m.Received().size();
    if (!headerOnly) n += m.HtmlStrippedBody.empty() ? m.StrippedBody.size() : m.HtmlStrippedBody.size();
    return n;
}

HeaderTexts HeaderSources(const clsMessage& m) {
    // The order must match the indexes in HashHeader. The entries point at texts that m's
    // accessors return by reference, so they are valid only while m is.
    return {&m.Subject(), &m.To_Email(), &m.Sender(),      &m.From(),     &m.ReplyTo(),
            &m.XEnvelopeTo(), &m.ContentTypeMain, &m.BCC(), &m.CC(),       &m.Received(),
            &m.UserAgent(), &m.OrigIP(),   &m.XMailer,      &m.Headers()};
}

void HashHeader(clsHashTable& table, const HeaderTexts& t) {
    const std::string& subject = *t[0];
    BreakAndHash(table, subject, "SUB*");
    // With its blanks turned to underscores, the subject is a single word for BreakAndHash, unless
    // it holds '>' or line-break characters.
    std::string line = subject;
    std::replace(line.begin(), line.end(), ' ', '_');
    BreakAndHash(table, line, "SB-LN*");
    const std::string noDigits = CleanNumbers(line);
    // The digit-free form is hashed only when it differs from the line beyond case and outer
    // blanks. "Re_order_42" gives "Re_order_".
    if (!EqualsIgnoringCaseAndBlanks(noDigits, line)) BreakAndHash(table, noDigits, "SB-ND*");
    auto nameAndAddress = [&table](const std::string& entry, const std::string& prefix) {
        BreakAndHash(table, modSubs::ExtractName(entry), prefix);
        BreakAndHash(table, modSubs::ExtractEmail(entry), prefix);
    };
    // Each address field goes in twice under the same prefix: once for the name part and once for
    // the address part.
    nameAndAddress(*t[1], "TO*");
    nameAndAddress(*t[2], "SNDR*");
    nameAndAddress(*t[3], "FRM*");
    nameAndAddress(*t[4], "RPLYTO*");
    static const char* const kPrefixes[] = {"XTO*", "CT*", "BCC*", "CC*", "RCT*", "UA*", "IP*", "XMLR*", "HDR*"};
    // kPrefixes pairs with t[5] to t[13] in order. For example, t[9], the Received text, is hashed
    // as "RCT*".
    for (size_t i = 0; i < std::size(kPrefixes); ++i) BreakAndHash(table, *t[5 + i], kPrefixes[i]);
}

void HashBody(clsHashTable& table, const clsMessage& m) {
    // The body is chosen by the same rule that TokenisedBytes uses.
    HashUrls(table, m.HtmlStrippedBody.empty() ? m.StrippedBody : m.HtmlStrippedBody);
}

void HashMessage(clsHashTable& table, const clsMessage& m, bool headerOnly) {
    HashHeader(table, HeaderSources(m));
    if (!headerOnly) HashBody(table, m);
}

}  // namespace modHash
