#include "mail/transport/SmtpText.h"

#include <QByteArray>
#include <QHostAddress>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>
#include <atomic>
#include <cstdio>
#include <algorithm>

#include "mail/model/OwnHeaderLines.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "shared/MailAddress.h"

namespace smtp_text {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (IsBlank(s[a]) || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (IsBlank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return std::string(s.substr(a, b - a));
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A quoted string's content with its escapes undone.
std::string Unquote(std::string_view s) {
    std::string t = Trim(s);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i] == '\\' && i + 2 < t.size()) ++i;
            out += t[i];
        }
        return out;
    }
    return t;
}

Address ParseEntry(std::string_view entry) {
    Address a;
    // Where the angle-bracketed address and any top-level group colon lie.
    bool quoted = false;
    int comment = 0;
    size_t open = std::string_view::npos, close = std::string_view::npos, colon = std::string_view::npos;
    for (size_t i = 0; i < entry.size(); ++i) {
        char c = entry[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (comment > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++comment;
            else if (c == ')') --comment;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(') comment = 1;
        // The mailbox is the last bracketed address: a decoded name that lost its quotes may hold
        // brackets of its own ("Bob <bob@elsewhere> <bob@real>"), and a reply must not go there.
        else if (c == '<') {
            open = i;
            close = std::string_view::npos;
        } else if (c == '>' && open != std::string_view::npos && close == std::string_view::npos) close = i;
        else if (c == ':' && open == std::string_view::npos && colon == std::string_view::npos) colon = i;
    }
    if (colon != std::string_view::npos && (open == std::string_view::npos || colon < open)) {
        // "team: member": the group's name is not an address.
        return ParseEntry(entry.substr(colon + 1));
    }
    if (open != std::string_view::npos) {
        size_t end = close == std::string_view::npos ? entry.size() : close;
        a.address = CleanAddress(entry.substr(open + 1, end - open - 1));
        a.name = CleanHeaderValue(Unquote(entry.substr(0, open)));
        return a;
    }
    // addr (comment): the comment serves as the name.
    std::string bare, note;
    quoted = false;
    comment = 0;
    for (size_t i = 0; i < entry.size(); ++i) {
        char c = entry[i];
        if (comment > 0) {
            if (c == '(') ++comment;
            if (c == ')' && --comment == 0) continue;
            note += c;
            continue;
        }
        if (!quoted && c == '(') {
            comment = 1;
            continue;
        }
        if (c == '"') quoted = !quoted;
        bare += c;
    }
    a.address = CleanAddress(bare);
    a.name = CleanHeaderValue(Trim(note));
    return a;
}

const char* kHex = "0123456789ABCDEF";

// One character of an encoded word's text: the characters every position allows stay.
void AppendQ(std::string& out, unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
        c == '+' || c == '-' || c == '/') {
        out += char(c);
    } else if (c == ' ') {
        out += '_';
    } else {
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
}

bool NameIs(std::string_view line, std::string_view name) {
    if (line.size() <= name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char a = line[i], b = name[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    // "Name :" is seen in old mail too.
    size_t p = name.size();
    while (p < line.size() && IsBlank(line[p])) ++p;
    return p < line.size() && line[p] == ':';
}

// Calls fn(start, end-with-continuations, lineEnd) for every header field of the block.
template <class Fn>
void ForEachField(std::string_view text, Fn fn) {
    const size_t block = HeaderBlockLength(text);
    size_t pos = 0;
    while (pos < block) {
        size_t start = pos;
        size_t eol = text.find('\n', pos);
        size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
        while (next < block && IsBlank(text[next])) {
            size_t e = text.find('\n', next);
            next = e == std::string_view::npos ? text.size() : e + 1;
        }
        if (next > block) next = block;
        fn(start, next);
        pos = next;
    }
}

}  // namespace

std::vector<Address> ParseAddressList(std::string_view text) {
    std::vector<Address> out;
    bool quoted = false;
    int comment = 0, angle = 0;
    size_t start = 0;
    // Decoded headers lose the quotes around a display name, so "Smith, John <john@x.org>" reaches
    // us with the comma bare: a piece that is only words (no address, no angle, no group) is held,
    // and joins the name of the next piece when that one is "name <address>". Held pieces that no
    // such entry follows stand as entries of their own, as typed.
    std::vector<std::pair<size_t, size_t>> heldPieces;
    auto add = [&](std::string_view entry) {
        Address a = ParseEntry(entry);
        if (!a.address.empty()) out.push_back(std::move(a));
    };
    auto release = [&] {
        for (const auto& [b, e] : heldPieces) add(text.substr(b, e - b));
        heldPieces.clear();
    };
    auto flush = [&](size_t end) {
        const std::string_view piece = text.substr(start, end - start);
        const std::string trimmed = Trim(piece);
        const bool words = !trimmed.empty() && trimmed.find_first_of("@<>:\"()") == std::string::npos;
        if (words) {
            heldPieces.emplace_back(start, end);
        } else if (!trimmed.empty()) {
            const bool named = trimmed.front() != '<' && piece.find('<') != std::string_view::npos;
            if (named && !heldPieces.empty()) {
                const size_t from = heldPieces.front().first;
                heldPieces.clear();
                add(text.substr(from, end - from));
            } else {
                release();
                // "a@x.org b@y.org": addresses typed with blanks between them are one recipient
                // each, not one address run together.
                std::vector<std::string> tokens;
                for (size_t p = 0; p < trimmed.size();) {
                    const size_t b = trimmed.find_first_of(" \t", p);
                    if (b != p) tokens.push_back(trimmed.substr(p, b == std::string::npos ? b : b - p));
                    if (b == std::string::npos) break;
                    p = b + 1;
                }
                const bool several = tokens.size() > 1 && trimmed.find_first_of("<>\"()") == std::string::npos &&
                                     std::all_of(tokens.begin(), tokens.end(), [](const std::string& t) {
                                         const size_t at = t.find('@');
                                         return at != std::string::npos && at > 0 && at + 1 < t.size();
                                     });
                if (several)
                    for (const std::string& t : tokens) add(t);
                else
                    add(piece);
            }
        }
        start = end + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (comment > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++comment;
            else if (c == ')') --comment;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>') {
            if (angle > 0) --angle;
        } else if ((c == ',' || c == ';') && angle == 0) {
            flush(i);
        }
    }
    if (start <= text.size()) flush(text.size());
    release();
    return out;
}

std::string CleanHeaderValue(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c))) c = ' ';
    return out;
}

std::string CleanAddress(std::string_view address) {
    // "Name <address>" (a reply address set up with its name): the address is what the brackets hold.
    if (const size_t open = address.rfind('<'); open != std::string_view::npos) {
        const size_t close = address.find('>', open);
        if (close != std::string_view::npos && close > open + 1) address = address.substr(open + 1, close - open - 1);
    }
    std::string out;
    out.reserve(address.size());
    for (char c : address) {
        if (IsControl(static_cast<unsigned char>(c)) || c == ' ' || c == '<' || c == '>') continue;
        out += c;
    }
    return out;
}

Transmitted ForTransmission(std::string_view text) {
    std::string system = platform::SystemText(text);
    std::optional<std::string> page = platform::ToCp1252IfHeld(system);
    if (!page) return {std::move(system), "UTF-8"};
    // Bytes 0x80 to 0x9F are printable only in Windows-1252 itself.
    for (unsigned char c : *page)
        if (c >= 0x80 && c <= 0x9F) return {std::move(*page), "windows-1252"};
    return {std::move(*page), "iso-8859-1"};
}

bool NeedsEncoding(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x7F || c < 0x20) return true;
    return false;
}

std::string AsciiEnvelopeAddress(std::string_view address, std::string& why) {
    if (!NeedsEncoding(address)) return std::string(address);
    const size_t at = address.rfind('@');
    const std::string_view local = at == std::string_view::npos ? address : address.substr(0, at);
    if (NeedsEncoding(local)) {
        why = "the part before the \"@\" holds letters beyond ASCII";
        return {};
    }
    const std::optional<std::string> domain =
        at == std::string_view::npos ? std::nullopt : mail_address::AsciiDomain(address.substr(at + 1));
    if (!domain || NeedsEncoding(*domain)) {
        why = "its domain is no international domain name that can be written in ASCII";
        return {};
    }
    return std::string(local) + "@" + *domain;
}

namespace {

// The text as encoded words, folded between them: each line of the header stays short.
std::string EncodedWords(std::string_view text) {
    std::string clean(text);
    const Transmitted sent = ForTransmission(clean);
    const bool utf8 = sent.charset == "UTF-8";
    clean = sent.bytes;
    const std::string head = "=?" + sent.charset + "?Q?";
    const size_t room = 75 - head.size() - 2;
    std::string out, word, piece;
    // A word holds whole characters only: each word must decode on its own.
    for (size_t i = 0; i < clean.size();) {
        const size_t start = i;
        if (utf8)
            systext::NextChar(clean, i);
        else
            ++i;
        piece.clear();
        for (size_t k = start; k < i; ++k) AppendQ(piece, static_cast<unsigned char>(clean[k]));
        if (word.size() + piece.size() > room && !word.empty()) {
            if (!out.empty()) out += "\r\n ";
            out += head + word + "?=";
            word.clear();
        }
        word += piece;
    }
    if (!word.empty()) {
        if (!out.empty()) out += "\r\n ";
        out += head + word + "?=";
    }
    return out;
}

}  // namespace

std::string WithAsciiAddressDomains(std::string_view message) {
    static constexpr std::string_view kAddressFields[] = {"From",   "To",          "Cc",
                                                          "Bcc",    "Reply-To",    "Sender",
                                                          "Return-Path", "Disposition-Notification-To"};
    std::string out;
    out.reserve(message.size() + 64);
    size_t copied = 0;
    ForEachField(message, [&](size_t start, size_t end) {
        const std::string_view field = message.substr(start, end - start);
        if (!NeedsEncoding(std::string_view(field).substr(0, field.size() - std::min<size_t>(field.size(), 2))) ||
            std::none_of(std::begin(kAddressFields), std::end(kAddressFields),
                         [&](std::string_view name) { return NameIs(field, name); }))
            return;
        out.append(message.substr(copied, start - copied));
        // Each bracketed address: its domain in ASCII where it can be written so (a local part
        // beyond ASCII stays, and keeps the message from such a server before it gets here).
        size_t from = 0;
        for (size_t open = field.find('<'); open != std::string_view::npos; open = field.find('<', from)) {
            const size_t close = field.find('>', open);
            const size_t at = close == std::string_view::npos ? close : field.rfind('@', close);
            if (close == std::string_view::npos) break;
            const std::optional<std::string> ascii =
                at == std::string_view::npos || at < open ? std::nullopt
                                                          : mail_address::AsciiDomain(field.substr(at + 1, close - at - 1));
            if (!ascii || NeedsEncoding(*ascii)) {
                out.append(field.substr(from, close - from));
            } else {
                out.append(field.substr(from, at + 1 - from));
                out += *ascii;
            }
            from = close;
        }
        out.append(field.substr(from));
        copied = end;
    });
    out.append(message.substr(copied));
    return out;
}

std::string EncodeHeaderText(std::string_view text) {
    std::string clean = CleanHeaderValue(text);
    // A plain value stays as it is unless it would not fit on one line of mail (998 characters
    // with its name): cut later at any blank, it would lose the rest of the header block to the
    // body. Encoded words fold safely.
    if (!NeedsEncoding(clean) && clean.size() <= 900) return clean;
    return EncodedWords(clean);
}

std::string ParameterText(std::string_view name) {
    std::string clean = CleanHeaderValue(name);
    if (NeedsEncoding(clean)) return EncodeHeaderText(clean);
    std::string out;
    for (char c : clean) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string AttachmentHeaders(std::string_view type, std::string_view encoding, std::string_view parameterName) {
    const std::string name(parameterName);
    return "Content-Type: " + std::string(type) + ";\r\n\tname=\"" + name + "\"\r\nContent-Transfer-Encoding: " +
           std::string(encoding) + "\r\nContent-Disposition: attachment;\r\n\tfilename=\"" + name + "\"\r\n\r\n";
}

std::string QuotedString(std::string_view text) { return mail_address::QuotedString(text); }

std::string EncodePhrase(std::string_view name) {
    const std::string clean = CleanHeaderValue(name);
    if (NeedsEncoding(clean)) return EncodedWords(clean);
    // The name shares its line with its address (up to 254 characters) and the field's name. In
    // quotes past that line's 998 characters, it would be broken at a blank or mid-word, and the
    // rest would arrive as a header field of its own: such a name goes as encoded words, which fold.
    constexpr size_t kLongestQuotedName = kMaxLineLength - 254 - 24;
    std::string quoted = QuotedString(clean);
    return quoted.size() > kLongestQuotedName ? EncodedWords(clean) : quoted;
}

std::string XText(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 33 && c <= 126 && c != '+' && c != '=') {
            out += char(c);
        } else {
            out += '+';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string DateHeaderValue(const QDateTime& local, const std::string& zoneText) {
    return QLocale::c().toString(local, QStringLiteral("ddd, d MMM yyyy HH:mm:ss")).toStdString() + " " + zoneText;
}

std::string NormaliseLineEnds(std::string_view text) { return mail_text::WithEveryLineEndCrLf(text); }

std::string DotStuff(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

size_t HeaderBlockLength(std::string_view text) {
    if (text.empty()) return 0;
    // A message that starts with an empty line has no header block.
    if (text[0] == '\n' || (text.size() > 1 && text[0] == '\r' && text[1] == '\n')) return 0;
    size_t pos = 0;
    while (true) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) return text.size();
        size_t next = eol + 1;
        if (next < text.size() && text[next] == '\n') return next;
        if (next + 1 < text.size() && text[next] == '\r' && text[next + 1] == '\n') return next;
        if (next >= text.size()) return text.size();
        pos = next;
    }
}

std::string HeaderValue(std::string_view text, std::string_view name) {
    std::string value;
    bool found = false;
    ForEachField(text, [&](size_t start, size_t end) {
        if (found) return;
        std::string_view field = text.substr(start, end - start);
        if (!NameIs(field, name)) return;
        found = true;
        std::string_view rest = field.substr(field.find(':') + 1);
        for (char c : rest)
            if (c != '\r' && c != '\n') value += c;
    });
    return Trim(value);
}

bool HasHeader(std::string_view text, std::string_view name) {
    bool found = false;
    ForEachField(text, [&](size_t start, size_t end) {
        if (NameIs(text.substr(start, end - start), name)) found = true;
    });
    return found;
}

std::string RemoveHeader(std::string_view text, std::string_view name) {
    std::string out;
    out.reserve(text.size());
    size_t kept = 0;
    ForEachField(text, [&](size_t start, size_t end) {
        if (!NameIs(text.substr(start, end - start), name)) return;
        out.append(text.substr(kept, start - kept));
        kept = end;
    });
    out.append(text.substr(kept));
    return out;
}

std::string WithoutOwnHeaderLines(std::string_view text) {
    std::string out(text);
    for (std::string_view own : own_headers::kNames) out = RemoveHeader(out, own);
    return out;
}

bool IsDomainName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    bool allDigits = true;   // in the label being read
    size_t length = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (length == 0 || length > 63 || name[i - 1] == '-' || name[i - length] == '-') return false;
            if (i == name.size() && allDigits) return false;
            length = 0;
            allDigits = true;
            continue;
        }
        const char c = name[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
        allDigits = allDigits && digit;
        ++length;
    }
    return true;
}

std::string AddressLiteral(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) return "[" + QHostAddress(ip4).toString().toStdString() + "]";
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return {};
    QHostAddress bare(address);
    bare.setScopeId(QString());   // a link's scope means nothing to the server
    return "[IPv6:" + bare.toString().toStdString() + "]";
}

// A name fit to greet with: a domain name that names this machine alone. "localhost" names every
// machine and so none, whether it comes from the reply address or from the host.
namespace {
bool NamesThisMachine(const std::string& name) {
    const std::string lower = mail_text::Lower(name);
    return IsDomainName(name) && lower != "localhost" && lower.rfind("localhost.", 0) != 0;
}
}  // namespace

std::string HelloName(std::string_view senderAddress, std::string_view hostName, const QHostAddress& localEnd) {
    std::string_view domain = senderAddress;
    if (const size_t at = domain.find('@'); at != std::string_view::npos) domain = domain.substr(at + 1);
    if (std::string name = CleanAddress(domain); NamesThisMachine(name)) return name;
    // A host name is what RFC 5321 asks for.
    if (std::string host = CleanAddress(hostName); NamesThisMachine(host)) return host;
    if (std::string literal = AddressLiteral(localEnd); !literal.empty()) return literal;
    return "localhost";   // not connected: there is no local end to name
}

std::string NewMessageId(std::string_view senderAddress) {
    std::string domain;
    if (size_t at = senderAddress.rfind('@'); at != std::string_view::npos) domain = CleanAddress(senderAddress.substr(at + 1));
    // An id is ASCII whatever server carries it: an international domain in its ASCII form.
    if (NeedsEncoding(domain)) domain = mail_address::AsciiDomain(domain).value_or(std::string());
    if (NeedsEncoding(domain)) domain.clear();
    if (domain.empty()) domain = CleanAddress(QSysInfo::machineHostName().toStdString());
    if (domain.empty()) domain = "localhost";
    // Time and a random part: unique across runs and machines, without a counter kept anywhere.
    static std::atomic<unsigned> sequence{0};
    const quint64 random = QRandomGenerator::system()->generate64();
    char local[96];
    std::snprintf(local, sizeof local, "%llx.%llx.%x", (unsigned long long)QDateTime::currentMSecsSinceEpoch(),
                  (unsigned long long)random, sequence.fetch_add(1) & 0xffff);
    return "<" + std::string(local) + "@" + domain + ">";
}

size_t BodyStart(std::string_view text) {
    const size_t head = HeaderBlockLength(text);
    if (head >= text.size()) return text.size();
    return head + (text[head] == '\r' ? 2 : 1);
}

std::string ReferencesValue(std::string_view references, std::string_view messageId) {
    std::vector<std::string> ids;
    auto add = [&ids](std::string_view text) {
        for (size_t p = 0; (p = text.find('<', p)) != std::string_view::npos;) {
            const size_t end = text.find('>', p);
            if (end == std::string_view::npos) return;
            std::string id = "<" + CleanAddress(text.substr(p + 1, end - p - 1)) + ">";
            p = end + 1;
            if (id.size() > 2 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
        }
    };
    add(references);
    add(messageId);
    std::string out;
    for (const std::string& id : ids) {
        if (!out.empty()) out += "\r\n ";   // folded: a long thread never makes an overlong line
        out += id;
    }
    return out;
}

std::string WithoutLayoutLines(std::string_view message) {
    size_t text = BodyStart(message);
    std::string type = HeaderValue(message, "Content-Type");
    std::transform(type.begin(), type.end(), type.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    if (type.find("multipart/") != std::string::npos) {
        // The text is the first part: after the first delimiter line and that part's headers.
        const std::string boundary = mime_header::ExtractBoundaryString(message.substr(0, text));
        const std::string delimiter = "\r\n--" + boundary + "\r\n";
        const size_t d = message.find(delimiter, text >= 2 ? text - 2 : text);
        if (boundary.empty() || d == std::string_view::npos) return std::string(message);
        const size_t part = d + delimiter.size();
        text = part + BodyStart(message.substr(part));
    }
    std::string out(message.substr(0, text));
    for (int i = 0; i < 2 && message.compare(text, 2, "\r\n") == 0; ++i) text += 2;
    out.append(message.substr(text));
    return out;
}

namespace {

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The entity with the value of its first header of that name replaced (the header keeps its place)
// and any later header of that name left out: readers that take the first and readers that take the
// last then read the same value.
std::string WithHeaderValue(std::string_view entity, std::string_view name, std::string_view value) {
    std::string out;
    bool done = false;
    size_t kept = 0;
    ForEachField(entity, [&](size_t start, size_t end) {
        if (!NameIs(entity.substr(start, end - start), name)) return;
        out.append(entity.substr(kept, start - kept));
        kept = end;
        if (done) return;
        done = true;
        out.append(entity.substr(start, entity.find(':', start) + 1 - start));
        out += ' ';
        out.append(value);
        out += "\r\n";
    });
    out.append(entity.substr(kept));
    return out;
}

// The name a message goes under as a file: its subject with what a file name cannot hold left out.
std::string AttachedMessageFileName(std::string_view message) {
    const std::string subject =
        modAttachments::ISODecode(HeaderValue(message.substr(0, HeaderBlockLength(message)), "Subject"));
    std::string stem;
    for (char c : subject)
        if (!IsControl(static_cast<unsigned char>(c)) && std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos)
            stem += c;
    const size_t first = stem.find_first_not_of(" .");
    stem = first == std::string::npos ? std::string() : stem.substr(first, stem.find_last_not_of(" .") - first + 1);
    return platform::FitFileName(stem.empty() ? std::string("message") : stem, ".eml");
}

// An attached message as mail carries it. The outbox of an earlier version holds it in Base64: it
// is decoded, and since the message's 8-bit flag (which asked the server for 8BITMIME) never saw
// the bytes inside, it goes as 8bit text only where it stood unencoded.
std::string AttachedMessageAsMailCanCarry(std::string_view entity, size_t bodyAt, std::string_view encoding,
                                          bool sevenBitOnly) {
    const bool encoded = encoding == "base64" || encoding == "quoted-printable";
    std::string body(entity.substr(bodyAt));
    if (encoded)
        body = NormaliseLineEnds(encoding == "base64" ? modAttachments::DecodeBase64Exact(body)
                                                      : modAttachments::DecodeQuotedPrintableExact(body));
    const AttachedMessageForm form = FormForAttachedMessage(body, !sevenBitOnly && !encoded);
    if (form == AttachedMessageForm::AsFile) return AttachedMessageAsFile(body);
    const char* label = form == AttachedMessageForm::SevenBit ? "7bit" : "8bit";
    if (!encoded && encoding == label) return std::string(entity);
    return WithHeaderValue(entity.substr(0, bodyAt), "Content-Transfer-Encoding", label) + body;
}

std::string EntityAsMailCanCarry(std::string_view entity, bool sevenBitOnly, int depth) {
    const std::string type = LowerAscii(HeaderValue(entity, "Content-Type"));
    const size_t bodyAt = BodyStart(entity);
    if (type.find("multipart/") != std::string::npos) {
        const std::string boundary = mime_header::ExtractBoundaryString(entity.substr(0, bodyAt));
        if (boundary.empty() || depth > 8) return std::string(entity);
        // Each part lies between the line end of one delimiter line and the line break before the
        // next, which belongs to that delimiter.
        const std::string delimiter = "\r\n--" + boundary;
        size_t at = entity.find(delimiter, bodyAt >= 2 ? bodyAt - 2 : bodyAt);
        if (at == std::string_view::npos) return std::string(entity);
        std::string out(entity.substr(0, at));
        while (at != std::string_view::npos) {
            const size_t lineEnd = entity.find("\r\n", at + delimiter.size());
            const bool last = entity.compare(at + delimiter.size(), 2, "--") == 0;
            if (last || lineEnd == std::string_view::npos) {
                out.append(entity.substr(at));
                break;
            }
            out.append(entity.substr(at, lineEnd - at));
            const size_t next = entity.find(delimiter, lineEnd);
            at = next;
            if (next == lineEnd) continue;   // an empty part
            out += "\r\n";
            const size_t partEnd = next == std::string_view::npos ? entity.size() : next;
            out += EntityAsMailCanCarry(entity.substr(lineEnd + 2, partEnd - lineEnd - 2), sevenBitOnly, depth + 1);
        }
        return out;
    }
    // Read as the message reader reads it, so the part is re-encoded exactly when the reader would
    // take its text as sent.
    const std::string encoding = mime_header::ExtractContentEncoding(entity.substr(0, bodyAt));
    if (mime_header::ExtractContentType(entity.substr(0, bodyAt)) == "message/rfc822")
        return AttachedMessageAsMailCanCarry(entity, bodyAt, encoding, sevenBitOnly);
    if (!(type.empty() || type.rfind("text/", 0) == 0)) return std::string(entity);
    // A line too long for mail would be broken on the way, and the text changed with it; soft
    // breaks keep it as written.
    const bool asIs = encoding == "7bit" || encoding == "8bit" || encoding == "binary";
    if (!(sevenBitOnly && encoding == "8bit") && !(asIs && HasLongLine(entity.substr(bodyAt))))
        return std::string(entity);
    std::string out = WithHeaderValue(entity.substr(0, bodyAt), "Content-Transfer-Encoding", "quoted-printable");
    out += QuotedPrintable(entity.substr(bodyAt));
    return out;
}

}  // namespace

std::string QuotedPrintable(std::string_view text) {
    constexpr size_t kWidth = 76;
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    // Where a soft break would fall inside one character: between an encoded byte above 127 and an
    // encoded continuation byte. Readers that keep a line break at every soft break (this program's
    // own among them) still join those, so a break there is preferred.
    auto insideCharacter = [&](const std::string& line, size_t at) {
        if (at < 3 || at + 2 >= line.size() || line[at] != '=' || line[at - 3] != '=') return false;
        const int before = hex(line[at - 2]) * 16 + hex(line[at - 1]);
        const int after = hex(line[at + 1]) * 16 + hex(line[at + 2]);
        return before >= 0x80 && after >= 0x80 && after <= 0xBF;
    };
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t eol = text.find("\r\n", pos);
        const bool lastLine = eol == std::string_view::npos;
        if (lastLine) eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        std::string current;   // the encoded line being filled
        for (size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = (unsigned char)line[i];
            const bool atEnd = i + 1 == line.size();
            // Blanks survive only inside a line: transports may strip them at its end.
            const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atEnd);
            std::string unit = literal ? std::string(1, char(c)) : std::string{'=', kHex[c >> 4], kHex[c & 15]};
            // Room is kept for the "=" of a soft break, unless this is the line's last character.
            if (current.size() + unit.size() > (atEnd ? kWidth : kWidth - 1)) {
                size_t cut = current.size();
                current += unit;   // a break right before this unit counts as well
                for (size_t at = cut; at > 0; --at)
                    if (insideCharacter(current, at)) {
                        cut = at;
                        break;
                    }
                current.resize(current.size() - unit.size());
                out.append(current, 0, cut);
                out += "=\r\n";
                current.erase(0, cut);
                if (current.size() + unit.size() > (atEnd ? kWidth : kWidth - 1)) {
                    out += current + "=\r\n";
                    current.clear();
                }
            }
            current += unit;
        }
        out += current;
        if (lastLine) break;
        out += "\r\n";
        pos = eol + 2;
    }
    return out;
}

AttachedMessageForm FormForAttachedMessage(std::string_view message, bool eightBit) {
    bool high = false;
    size_t line = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c == '\r' || c == '\n') {
            line = 0;
            continue;
        }
        if (c == 0 || ++line > kMaxLineLength) return AttachedMessageForm::AsFile;
        high = high || c > 127;
    }
    if (!high) return AttachedMessageForm::SevenBit;
    return eightBit ? AttachedMessageForm::EightBit : AttachedMessageForm::AsFile;
}

std::string AttachedMessageAsFile(std::string_view message) {
    std::string out =
        AttachmentHeaders("application/octet-stream", "base64", ParameterText(AttachedMessageFileName(message)));
    const QByteArray encoded = QByteArray(message.data(), qsizetype(message.size())).toBase64();
    constexpr qsizetype kLine = 76;
    for (qsizetype at = 0; at < encoded.size(); at += kLine) {
        if (at) out += "\r\n";
        out.append(encoded.constData() + at, size_t(std::min(kLine, encoded.size() - at)));
    }
    return out;
}

std::string AsMailCanCarry(std::string_view message, bool sevenBitOnly) {
    return EntityAsMailCanCarry(message, sevenBitOnly, 0);
}

bool HasLongLine(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        size_t eol = text.find("\r\n", pos);
        if (eol == std::string_view::npos) eol = text.size();
        if (eol - pos > kMaxLineLength) return true;
        pos = eol + 2;
    }
    return false;
}

}  // namespace smtp_text
