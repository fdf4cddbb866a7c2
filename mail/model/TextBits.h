#pragma once
// Small byte-text helpers the message model uses in its inner loops. They work on views so the
// parser never copies a part of the message only to look at it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace mail_text {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// ASCII letters folded to lower case, every other byte as it is.
struct LowerTable {
    unsigned char at[256];
    constexpr LowerTable() : at() {
        for (int c = 0; c < 256; ++c) at[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
};
inline constexpr LowerTable kLower{};

// Case-blind (ASCII letters) search of an ASCII needle; npos when absent. The library's byte scan
// finds the candidates: one scan for a first byte that is not a letter, one for each case of a
// letter. The scans go a stretch at a time, each stretch twice the last, so a search reads about
// twice the text up to its match: a caller that searches again from just past each match (every
// link of a page) never reads on to the end for a case that is not there.
inline size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0) {
    if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
    if (from >= hay.size() || hay.size() - from < needle.size()) return std::string_view::npos;
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char f0 = kLower.at[n[0]];
    const unsigned char f1 = (f0 >= 'a' && f0 <= 'z') ? static_cast<unsigned char>(f0 - 32) : f0;
    const size_t end = hay.size() - needle.size() + 1;  // candidates start before this
    for (size_t at = from, stretch = 128; at < end; at += stretch, stretch *= 2) {
        stretch = std::min(stretch, end - at);
        const size_t stop = at + stretch;
        auto next = [&](unsigned char c, size_t p) {
            const void* q = p < stop ? std::memchr(h + p, c, stop - p) : nullptr;
            return q ? size_t(static_cast<const unsigned char*>(q) - h) : stop;
        };
        size_t lower = next(f0, at);
        size_t upper = f1 == f0 ? stop : next(f1, at);
        while (true) {
            const size_t i = std::min(lower, upper);
            if (i >= stop) break;
            size_t k = 1;
            while (k < needle.size() && kLower.at[h[i + k]] == kLower.at[n[k]]) ++k;
            if (k == needle.size()) return i;
            if (i == lower) lower = next(f0, i + 1);
            else upper = next(f1, i + 1);
        }
    }
    return std::string_view::npos;
}

// The next place at or after a given one that holds any of a few bytes (the text's size when none
// does). Each byte has its own scan with the library's byte search, going on from where it stopped
// once the walk has passed it, so a walk over a long text reads it about once per byte sought.
template <size_t N>
class NextOfAny {
public:
    NextOfAny(std::string_view text, const char (&bytes)[N + 1]) : text_(text) {
        for (size_t k = 0; k < N; ++k) {
            bytes_[k] = bytes[k];
            next_[k] = Scan(k, 0);
        }
    }
    size_t operator()(size_t from) {
        size_t best = text_.size();
        for (size_t k = 0; k < N; ++k) {
            if (next_[k] < from) next_[k] = Scan(k, from);
            best = std::min(best, next_[k]);
        }
        return best;
    }

private:
    size_t Scan(size_t k, size_t from) const {
        if (from >= text_.size()) return text_.size();
        const void* p = std::memchr(text_.data() + from, bytes_[k], text_.size() - from);
        return p ? size_t(static_cast<const char*>(p) - text_.data()) : text_.size();
    }

    std::string_view text_;
    char bytes_[N];
    size_t next_[N];
};

inline bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    return FindNoCase(hay, needle) != std::string_view::npos;
}

// Spaces only: a tab is content in header values.
inline std::string_view TrimSpaces(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

// Drops trailing CR, LF, space and '-' (the tail of a part before its delimiter).
inline std::string_view EatCrapFromEnd(std::string_view s) {
    size_t b = s.size();
    while (b > 0 && (s[b - 1] == '\r' || s[b - 1] == '\n' || s[b - 1] == ' ' || s[b - 1] == '-')) --b;
    return s.substr(0, b);
}

// Drops trailing CR, LF and space: the line breaks and padding at the end of a text. Its own
// characters (a signature's closing dashes) stay.
inline std::string_view TrimBlankEnd(std::string_view s) {
    size_t b = s.size();
    while (b > 0 && (s[b - 1] == '\r' || s[b - 1] == '\n' || s[b - 1] == ' ')) --b;
    return s.substr(0, b);
}

inline std::string_view CutAtNul(std::string_view s) {
    size_t p = s.find('\0');
    return p == std::string_view::npos ? s : s.substr(0, p);
}

// Every occurrence of `from` replaced by `to`, left to right, in one pass.
inline std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    size_t pos = 0;
    size_t hit = s.find(from);
    if (hit == std::string_view::npos) return std::string(s);
    out.reserve(s.size());
    while (hit != std::string_view::npos) {
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
        hit = s.find(from, pos);
    }
    out.append(s.substr(pos));
    return out;
}

inline bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// The length of the line end that begins at `at`: 2 for a CR LF, 1 for an LF or a CR alone, 0 where
// no line end begins. A CR right before a CR LF belongs to it (3): that is what a CR LF text becomes
// once it is converted to CR LF a second time, and it never stands for an empty line.
inline size_t LineEndLength(std::string_view s, size_t at) {
    if (at >= s.size()) return 0;
    if (s[at] == '\n') return 1;
    if (s[at] != '\r') return 0;
    if (at + 1 < s.size() && s[at + 1] == '\n') return 2;
    if (at + 2 < s.size() && s[at + 1] == '\r' && s[at + 2] == '\n') return 3;
    return 1;
}

// Whether every line of the text ends in CR LF, mail's own form: each CR is followed by an LF and
// no LF stands without one. Every text read is checked: the library's byte scans find the CRs and
// LFs, as they do for the walk that writes a text in that form.
inline bool EndsEveryLineInCrLf(std::string_view s) {
    NextOfAny<2> next(s, "\r\n");
    for (size_t at = next(0); at < s.size(); at = next(at + 2))
        if (s[at] != '\r' || at + 1 == s.size() || s[at + 1] != '\n') return false;
    return true;
}

// The text with every line end written as CR LF, in one pass: a CR LF, an LF and a CR alone each
// end a line, as they come.
inline std::string WithEveryLineEndCrLf(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 32);
    NextOfAny<2> next(s, "\r\n");
    size_t from = 0;
    for (size_t at = next(0); at < s.size(); at = next(from)) {
        out.append(s.substr(from, at - from));
        out += "\r\n";
        from = at + LineEndLength(s, at);
    }
    out.append(s.substr(from));
    return out;
}

// Whether a line (without its line end) is a header field: a name of printable characters other
// than the colon, then the colon. Blanks may stand between the name and its colon, as the obsolete
// syntax that older mailers still write allows ("Content-Transfer-Encoding : base64"); a line of
// words with a colon further on ("Dear Ann: thanks") is no field.
inline bool IsFieldLine(std::string_view line) {
    size_t k = 0;
    while (k < line.size() && static_cast<unsigned char>(line[k]) > ' ' && static_cast<unsigned char>(line[k]) <= '~' &&
           line[k] != ':')
        ++k;
    if (k == 0) return false;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    return k < line.size() && line[k] == ':';
}

// Whether `line` begins with a parameter ("charset=", "boundary*0=", "name = "): a word of the
// characters a parameter name may hold, then its "=". A field line ("X-Note: a=b") does not.
inline bool BeginsWithParameter(std::string_view line) {
    size_t k = 0;
    while (k < line.size() && static_cast<unsigned char>(line[k]) > ' ' && static_cast<unsigned char>(line[k]) < 0x7f &&
           std::string_view("()<>@,;:\\\"/[]?=").find(line[k]) == std::string_view::npos)
        ++k;
    if (k == 0) return false;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    return k < line.size() && line[k] == '=';
}

// Where the header block of a message text ends, every form of line end counted: `lines` is the
// end of its last line (before that line's end) and `body` where the text after the header begins.
struct HeaderBlockEnd {
    size_t lines, body;
};

// The first empty line of the text: `body` begins after it. Nothing when no line end follows another.
inline std::optional<HeaderBlockEnd> FindBlankLine(std::string_view s) {
    NextOfAny<2> next(s, "\r\n");
    for (size_t at = next(0); at < s.size(); at = next(at)) {
        const size_t after = at + LineEndLength(s, at);
        if (const size_t second = LineEndLength(s, after); second > 0) return HeaderBlockEnd{at, after + second};
        at = after;
    }
    return std::nullopt;
}

// The header lines a text begins with (fields and the lines that continue them). `end` says where
// they end: an empty line ends them, and the body begins after it; so does any other line that is
// neither, or the end of the text, and the body begins there; nothing when the text does not begin
// with a field. `stopped`: a line ended them (an empty line, or, when `stray` is set, another line
// that is neither), not the end of the text.
struct HeaderLinesScan {
    std::optional<HeaderBlockEnd> end;
    bool stopped = false, stray = false;
};

// A line continues a field when it begins with a blank, or, after a line that ends in ";", when it
// begins with a parameter (some mailers put one there without the blank that folding needs).
inline HeaderLinesScan ScanHeaderLines(std::string_view s) {
    NextOfAny<2> next(s, "\r\n");
    HeaderLinesScan scan;
    std::optional<HeaderBlockEnd>& end = scan.end;
    bool openParameters = false;
    for (size_t at = 0; at < s.size();) {
        const size_t eol = next(at);
        const std::string_view line = s.substr(at, eol - at);
        const bool continues = end && !line.empty() &&
                               (line[0] == ' ' || line[0] == '\t' || (openParameters && BeginsWithParameter(line)));
        if (!continues && !IsFieldLine(line)) {
            if (end) end->body = line.empty() ? eol + LineEndLength(s, eol) : at;
            scan.stopped = true;
            scan.stray = end && !line.empty();
            return scan;
        }
        const size_t last = line.find_last_not_of(" \t");
        openParameters = last != std::string_view::npos && line[last] == ';';
        end = HeaderBlockEnd{eol, eol + LineEndLength(s, eol)};
        at = end->body;
    }
    return scan;
}

// A field's name as a line gives it, in lower case, without the blanks before its colon.
inline std::string FieldNameOf(std::string_view line) {
    std::string_view name = line.substr(0, std::min(line.find(':'), line.size()));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return Lower(name);
}

// The fields a header holds once at most, each a bit; 0 for any other name.
inline unsigned OnceOnlyField(std::string_view lowerName) {
    static constexpr std::string_view kOnce[] = {"from",        "sender",     "reply-to", "to",      "cc",   "bcc",
                                                 "message-id",  "in-reply-to", "references", "subject", "date"};
    for (size_t k = 0; k < std::size(kOnce); ++k)
        if (lowerName == kOnce[k]) return 1u << k;
    return 0;
}

// Whether a field of this name (lower case) is one that mail headers carry: the fields of the mail
// standards, the trace and signature fields servers add, and the extension fields ("X-...") mailers
// write. Words with a colon in the text of a letter ("Time: 10am", "Note: ...", a link) are none.
inline bool IsMailHeaderName(std::string_view n) {
    if (OnceOnlyField(n) != 0) return true;
    for (std::string_view prefix : {"x-", "content-", "list-", "resent-", "arc-", "dkim-", "thread-", "accept-"})
        if (n.substr(0, prefix.size()) == prefix) return true;
    static constexpr std::string_view kNames[] = {
        "received",       "return-path",        "delivered-to",     "envelope-to",       "mime-version",
        "comments",       "keywords",           "encrypted",        "user-agent",        "organization",
        "importance",     "priority",           "precedence",       "sensitivity",       "auto-submitted",
        "errors-to",      "return-receipt-to",  "disposition-notification-to",           "received-spf",
        "authentication-results",               "domainkey-signature",                   "feedback-id",
        "newsgroups",     "followup-to",        "path",             "lines",             "status",
        "mail-followup-to", "mail-reply-to",    "original-recipient", "autocrypt",       "openpgp"};
    for (std::string_view name : kNames)
        if (n == name) return true;
    return false;
}

// Whether a field of this name (lower case) is one whose value machines write long and fold over
// many lines: trace and signature fields, thread references, recipient lists, extension fields.
inline bool WrittenLong(std::string_view n) {
    for (std::string_view prefix : {"x-", "arc-", "dkim-"})
        if (n.substr(0, prefix.size()) == prefix) return true;
    for (std::string_view name : {"received", "references", "in-reply-to", "to", "cc", "bcc", "dkim-signature",
                                  "domainkey-signature", "authentication-results", "received-spf"})
        if (n == name) return true;
    return false;
}

// Whether a field of this name (lower case) is one that only mail programs write, never a word of a
// letter: the long ones above, the MIME fields, the delivery's own.
inline bool MachineWritten(std::string_view n) {
    if (WrittenLong(n) || n == "mime-version" || n == "return-path" || n == "delivered-to") return true;
    for (std::string_view prefix : {"content-", "list-", "resent-"})
        if (n.substr(0, prefix.size()) == prefix) return true;
    return false;
}

// Where the header block of a text ends, when the text may be only the start of a longer one:
// `settled` says that no text after it could change the answer (with `whole`, the text is all there
// is, and it always is). Only whole lines count while more may follow.
struct HeaderBlockScan {
    std::optional<HeaderBlockEnd> end;
    bool settled = false;
};

// The whole lines a text begins with: up to its last line end. A CR at the end may be the first half
// of a CR LF, and waits for what follows it.
inline std::string_view WholeLines(std::string_view s) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == '\r') --end;
    const size_t last = s.substr(0, end).find_last_of("\r\n");
    return s.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// Where the header block of a message text ends: where the header lines it begins with end (at an
// empty line, at a line of its body that follows them without one, or at the end of a message of
// header lines alone). A text that begins otherwise (a line a tool put in front) ends it at its first
// empty line. Nothing when the text has neither.
//
// A line that is neither a field nor a fold begins the body, as mail readers read it, unless the
// header plainly goes on after it. Mail stored by older mailers holds such lines inside its header,
// one at a time, each followed by header fields (a fold that lost its blank, a mailbox line, a name
// with a blank in it), and reads as it always did: the header then ends at its empty line. What
// shows a body instead ends the header at that line: two such lines in a row (a paragraph, a quoted
// "-----Original Message-----" block), a fold after one, a boundary line, a field no mail header
// carries ("Time: 10am", a link), a field the header already holds and may hold once (the From and
// Subject of a quoted message), a Date right above it, or the end of the text before any empty line. Several such lines in
// a row are a fold that lost all its blanks only after a field that machines write long (a relay's
// Received, References, a recipient list, a signature, a spam report) and only where a field the
// header does not hold yet, and may hold once (the sender, the subject), or one that only mail
// programs write (another relay, the MIME fields), follows them before the empty line.
inline HeaderBlockScan ScanHeaderBlockEnd(std::string_view s, bool whole) {
    const std::string_view t = whole ? s : WholeLines(s);
    const HeaderLinesScan lines = ScanHeaderLines(t);
    if (!lines.end) {
        const std::optional<HeaderBlockEnd> blank = FindBlankLine(t);
        return {blank, whole || blank.has_value()};
    }
    if (!lines.stopped) return {lines.end, whole};
    const HeaderBlockScan body{lines.end, true};   // the body begins at the stray line
    if (!lines.stray || t.substr(lines.end->body, 2) == "--") return body;
    NextOfAny<2> next(t, "\r\n");
    // The once-only fields the header holds before the stray line, and the last field it holds.
    unsigned held = 0;
    std::string lastField;
    for (size_t at = 0; at < lines.end->body;) {
        const size_t eol = next(at);
        const std::string_view line = t.substr(at, eol - at);
        if (!line.empty() && line[0] != ' ' && line[0] != '\t' && IsFieldLine(line)) {
            lastField = FieldNameOf(line);
            held |= OnceOnlyField(lastField);
        }
        at = eol + LineEndLength(t, eol);
    }
    // A date is a few words that no mailer folds: a line below it that is neither is the letter's.
    if (lastField == "date") return body;
    bool afterStray = true;   // the line before is one that is neither a field nor a fold
    bool longFold = false;    // stray lines in a row wait for a once-only field the header lacks
    size_t at = lines.end->body;
    size_t eol = next(at);
    for (at = eol + LineEndLength(t, eol); at < t.size(); at = eol + LineEndLength(t, eol)) {
        const size_t lineEnd = eol;   // the end of the line before
        eol = next(at);
        const std::string_view line = t.substr(at, eol - at);
        if (line.empty()) {
            if (afterStray || longFold) return body;
            return {HeaderBlockEnd{lineEnd, eol + LineEndLength(t, eol)}, true};
        }
        if (line[0] == ' ' || line[0] == '\t') {
            if (afterStray) return body;
        } else if (IsFieldLine(line)) {
            std::string name = FieldNameOf(line);
            const unsigned once = OnceOnlyField(name);
            if (!IsMailHeaderName(name) || (held & once) != 0) return body;
            if (once != 0 || MachineWritten(name)) longFold = false;
            held |= once;
            afterStray = false;
            lastField = std::move(name);
        } else {
            if (line.substr(0, 2) == "--" || (afterStray ? !WrittenLong(lastField) : lastField == "date")) return body;
            longFold = longFold || afterStray;
            afterStray = true;
        }
    }
    return {lines.end, whole};
}

inline std::optional<HeaderBlockEnd> FindHeaderBlockEnd(std::string_view s) { return ScanHeaderBlockEnd(s, true).end; }

// Whether a message text ends its lines in LF alone, as Linux programs, maildir folders and most
// saved .eml files write them: its first line end decides. Mail's own form is CR LF.
inline bool EndsLinesInLf(std::string_view s) {
    const size_t lf = s.find('\n');
    return lf != std::string_view::npos && (lf == 0 || s[lf - 1] != '\r');
}

// The text with a CR put before every LF that has none, in one pass. A CR LF stays one line end
// and a lone CR stays as it is (it may be data).
inline std::string WithCrLfLineEnds(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 32);
    size_t from = 0;
    for (size_t lf = s.find('\n'); lf != std::string_view::npos; lf = s.find('\n', from)) {
        out.append(s.substr(from, lf - from));
        if (lf == 0 || s[lf - 1] != '\r') out += '\r';
        out += '\n';
        from = lf + 1;
    }
    out.append(s.substr(from));
    return out;
}

}  // namespace mail_text
