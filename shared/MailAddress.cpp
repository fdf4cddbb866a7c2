#include "shared/MailAddress.h"

#include <QUrl>
#include <algorithm>

#include "platform/CodePage.h"

namespace mail_address {

namespace {

// What mail's own limits allow (RFC 5321 4.5.3.1): longer is no address a server takes.
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMaxAddress = 254;
constexpr size_t kMaxLabel = 63;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// The characters of an atom (RFC 5322 3.2.3), and every byte beyond ASCII (RFC 6532).
bool IsAtext(unsigned char c) {
    if (c >= 0x80 || IsAsciiLetterOrDigit(c)) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(char(c)) != std::string_view::npos;
}
// A letter, digit or hyphen of a host name, or a byte of a name beyond ASCII (written in ASCII
// where it goes out).
bool IsLabelByte(unsigned char c) { return c >= 0x80 || IsAsciiLetterOrDigit(c) || c == '-'; }
// What an address literal holds: an IPv4 address, or a tag and its address ("IPv6:2001:db8::1").
// Mail would allow more, but a comma, quote or bracket in it is read as the end of the address by
// whoever splits an address list.
bool IsLiteralByte(unsigned char c) { return IsAsciiLetterOrDigit(c) || c == '.' || c == ':' || c == '-'; }
// No control character stands anywhere in an address, a name or a comment (a tab is a blank).
bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }
// A character beyond ASCII that shows as a blank or not at all: a control, a space of any width, a
// line or paragraph separator, a zero-width or direction mark, a soft hyphen, a byte-order mark.
// Copied in with an address from a page or a file, it makes another address that looks the same.
bool IsBlankOrInvisible(char32_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
}
bool HoldsBlankOrInvisible(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (IsBlankOrInvisible(systext::NextChar(text, i))) return true;
    }
    return false;
}

class Parser {
public:
    explicit Parser(std::string_view text) : t_(text) {}

    std::optional<Mailbox> Run() {
        Mailbox box;
        if (!SkipBlanksAndComments()) return std::nullopt;
        if (AtEnd()) return std::nullopt;
        if (t_[at_] != '<') {
            // Words up to the angle bracket are the display name; an atom that runs on into "@" is
            // the address itself, and must then be the first thing there.
            bool gap = false;
            bool first = true;
            while (!AtEnd() && t_[at_] != '<') {
                const unsigned char c = static_cast<unsigned char>(t_[at_]);
                if (IsBlank(char(c)) || c == '(') {
                    if (!SkipBlanksAndComments()) return std::nullopt;
                    gap = true;
                    continue;
                }
                if (gap && !box.name.empty()) box.name += ' ';
                gap = false;
                if (c == '"') {
                    if (!QuotedString(box.name)) return std::nullopt;
                    // "john"@x.test: a quoted local part
                    if (!AtEnd() && t_[at_] == '@') return std::nullopt;
                } else if (IsAtext(c) || c == '.') {
                    const size_t start = at_;
                    while (!AtEnd() && (IsAtext(static_cast<unsigned char>(t_[at_])) || t_[at_] == '.')) ++at_;
                    if (!AtEnd() && t_[at_] == '@') {
                        if (!first) return std::nullopt;
                        at_ = start;
                        if (!AddrSpec(box.address)) return std::nullopt;
                        return Finish(box);
                    }
                    box.name.append(t_.substr(start, at_ - start));
                } else if (c == ',') {
                    // A name whose quotes were lost ("Lee, Cy <cy@x.test>"): the comma is part of
                    // it, since only the brackets that follow can hold the one address.
                    box.name += ',';
                    ++at_;
                } else {
                    // A group's colon, a list's semicolon, a stray bracket, backslash or "@".
                    return std::nullopt;
                }
                first = false;
            }
            if (AtEnd()) return std::nullopt;   // words and no address
        }
        // The address in angle brackets: blanks may pad it, nothing else (a route's "@a,@b:" is
        // refused with the rest).
        ++at_;
        while (!AtEnd() && IsBlank(t_[at_])) ++at_;
        if (!AddrSpec(box.address)) return std::nullopt;
        while (!AtEnd() && IsBlank(t_[at_])) ++at_;
        if (AtEnd() || t_[at_] != '>') return std::nullopt;
        ++at_;
        return Finish(box);
    }

private:
    bool AtEnd() const { return at_ >= t_.size(); }

    // After the address only blanks and comments may follow; the first comment names an address
    // that has no name of its own.
    std::optional<Mailbox> Finish(Mailbox& box) {
        if (!SkipBlanksAndComments()) return std::nullopt;
        if (!AtEnd()) return std::nullopt;
        if (box.name.empty()) box.name = std::move(comment_);
        return std::move(box);
    }

    // Blanks and comments; false when a comment is not closed or holds a control character. The
    // first comment's text is kept.
    bool SkipBlanksAndComments() {
        while (!AtEnd()) {
            const char c = t_[at_];
            if (IsBlank(c)) {
                ++at_;
                continue;
            }
            if (c != '(') return true;
            std::string text;
            int depth = 0;
            do {
                const char d = t_[at_++];
                if (IsControl(static_cast<unsigned char>(d))) return false;
                if (d == '\\') {
                    if (AtEnd() || IsControl(static_cast<unsigned char>(t_[at_]))) return false;
                    text += t_[at_++];
                    continue;
                }
                if (d == '(' && depth++ == 0) continue;
                if (d == ')' && --depth == 0) break;
                text += d;
            } while (!AtEnd());
            if (depth != 0) return false;
            if (!sawComment_) {
                sawComment_ = true;
                size_t a = 0, b = text.size();
                while (a < b && IsBlank(text[a])) ++a;
                while (b > a && IsBlank(text[b - 1])) --b;
                comment_ = text.substr(a, b - a);
            }
        }
        return true;
    }

    // A quoted string at `at_`, its content added to `out`.
    bool QuotedString(std::string& out) {
        ++at_;
        while (!AtEnd()) {
            const char c = t_[at_++];
            if (IsControl(static_cast<unsigned char>(c))) return false;
            if (c == '"') return true;
            if (c == '\\') {
                if (AtEnd() || IsControl(static_cast<unsigned char>(t_[at_]))) return false;
                out += t_[at_++];
                continue;
            }
            out += c;
        }
        return false;
    }

    // local-part "@" domain at `at_`, with nothing between its pieces: a dot-atom, then a host name
    // or an address literal.
    bool AddrSpec(std::string& address) {
        const size_t start = at_;
        // The local part: atoms joined by single dots.
        bool dotAllowed = false;
        while (!AtEnd() && t_[at_] != '@') {
            const unsigned char c = static_cast<unsigned char>(t_[at_]);
            if (c == '.') {
                if (!dotAllowed) return false;
                dotAllowed = false;
            } else if (IsAtext(c)) {
                dotAllowed = true;
            } else {
                return false;
            }
            ++at_;
        }
        if (AtEnd() || at_ == start || !dotAllowed || at_ - start > kMaxLocalPart) return false;
        ++at_;   // the "@"
        const size_t domain = at_;
        if (!Domain()) return false;
        if (at_ - start > kMaxAddress) return false;
        if (!AsciiDomain(t_.substr(domain, at_ - domain))) return false;
        if (HoldsBlankOrInvisible(t_.substr(start, at_ - start))) return false;
        address.assign(t_.substr(start, at_ - start));
        return true;
    }

    // A host name (labels of letters, digits and hyphens, or of text beyond ASCII, joined by single
    // dots, none beginning or ending with a hyphen) or an address literal in square brackets.
    bool Domain() {
        if (AtEnd()) return false;
        if (t_[at_] == '[') {
            const size_t open = ++at_;
            while (!AtEnd() && IsLiteralByte(static_cast<unsigned char>(t_[at_]))) ++at_;
            if (AtEnd() || t_[at_] != ']' || at_ == open) return false;
            ++at_;
            return true;
        }
        while (true) {
            const size_t label = at_;
            bool ascii = true;
            while (!AtEnd() && IsLabelByte(static_cast<unsigned char>(t_[at_]))) {
                if (static_cast<unsigned char>(t_[at_]) >= 0x80) ascii = false;
                ++at_;
            }
            const size_t length = at_ - label;
            if (length == 0 || t_[label] == '-' || t_[at_ - 1] == '-' || (ascii && length > kMaxLabel)) return false;
            if (AtEnd() || t_[at_] != '.') return true;
            ++at_;
        }
    }

    std::string_view t_;
    size_t at_ = 0;
    bool sawComment_ = false;
    std::string comment_;
};

bool StartsWithMailto(std::string_view text) {
    constexpr std::string_view kMailto = "mailto:";
    if (text.size() < kMailto.size()) return false;
    for (size_t i = 0; i < kMailto.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kMailto[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<Mailbox> OneMailbox(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    if (!StartsWithMailto(text)) return Parser(text).Run();
    // A link writes its address percent-encoded ("mailto:ann%2Bnews@x.test" is ann+news@x.test):
    // read as it stands, it would name another mailbox. Decoded, it is held to one address as any
    // text is, so an encoded comma, bracket or line break never makes a second one.
    text.remove_prefix(7);
    // A "?" a link does not encode begins its header fields ("mailto:?to=...", "...?cc=..."): what
    // it holds is no one address.
    if (text.find('?') != std::string_view::npos) return std::nullopt;
    const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size())));
    return Parser(std::string_view(decoded.constData(), size_t(decoded.size()))).Run();
}

std::optional<std::string> AsciiDomain(std::string_view domain) {
    const auto beyondAscii = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    if (!beyondAscii(domain)) return std::string(domain);
    const QByteArray ace = QUrl::toAce(platform::FromSystemText(domain));
    const std::string_view ascii(ace.constData(), size_t(ace.size()));
    if (ascii.empty() || beyondAscii(ascii)) return std::nullopt;
    return std::string(ascii);
}

std::string QuotedString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string RefusedText(std::string_view text) {
    constexpr size_t kLongest = 80;
    if (text.size() <= kLongest) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(systext::CutBytes(text, kLongest)) + "...\" (" + std::to_string(systext::CharCount(text)) +
           " characters)";
}

std::string EntryText(const Mailbox& mailbox) {
    if (mailbox.name.empty())
        return mailbox.address.find(':') == std::string::npos ? mailbox.address : "<" + mailbox.address + ">";
    // Words alone stand as they are typed ("Ann Lee <ann@x.test>"); a character an address list
    // reads as more than a name puts the name in quotes.
    const bool plain = mailbox.name.find_first_of("\"<>,;:@()[]\\") == std::string::npos;
    return (plain ? mailbox.name : QuotedString(mailbox.name)) + " <" + mailbox.address + ">";
}

}  // namespace mail_address
