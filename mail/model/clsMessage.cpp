#include "mail/model/clsMessage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <new>
#include <unordered_set>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <QMimeDatabase>

#include "mail/model/ModelServices.h"
#include "platform/CodePage.h"
#include "mail/model/StringFinder.h"
#include "mail/model/TextBits.h"
#include "mail/model/modAttachments.h"
#include "platform/Clock.h"
#include "shared/HtmlText.h"
#include "shared/cSharedFileSubs.h"

using mail_text::Contains;
using mail_text::FindNoCase;
using mail_text::ReplaceAll;
using mail_text::TrimSpaces;

namespace {

constexpr std::string_view kModule = "clsMessage";
constexpr std::string_view kBlank = "\r\n\r\n";
// Real mail nests a handful of levels; anything deeper is hostile and only costs time.
constexpr int kMaxMimeDepth = 40;
constexpr int kAccountLines = 20;   // accounts 0 to 19

void Trap(const RunError& err, std::string_view procedure) {
    model_services::LogTrapped(err, std::string(procedure), std::string(kModule));
}

// Runs one step under the error convention: a failure is logged and the caller goes on.
void Guarded(std::string_view procedure, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        Trap(MakeError(errs::OutOfMemory), procedure);
    } catch (const std::out_of_range&) {
        Trap(MakeError(errs::SubscriptRange), procedure);
    } catch (const std::exception&) {
        Trap(MakeError(errs::InvalidCall), procedure);
    }
}

// The leading number of a text, read the way a general numeric parse does (blanks skipped, no
// number gives 0, "." is always the decimal point).
double LeadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
    size_t digitsStart = num.size();
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') num.push_back(s[i++]);
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') num.push_back(s[i++]);
    }
    if (num.size() == digitsStart || num == "." || num == "+." || num == "-.") return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::string exp = "e";
        size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) exp.push_back(s[k++]);
        size_t before = exp.size();
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') exp.push_back(s[k++]);
        if (exp.size() > before) num += exp;
    }
    if (!num.empty() && num[0] == '+') num.erase(0, 1);
    double v = 0;
    std::from_chars(num.data(), num.data() + num.size(), v);
    return v;
}

bool ReadsAsOne(std::string_view value) { return LeadingNumber(value) == 1.0; }

// The account a stored message came to, as its own line gives it: a number 0 to 19 and nothing
// else; -1 for any other value.
int AccountNumber(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    if (value.empty() || value.size() > 2) return -1;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n < kAccountLines ? n : -1;
}

std::string WithoutChar(std::string_view s, char c) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s)
        if (ch != c) out.push_back(ch);
    return out;
}

// "%" and two hexadecimal digits give that byte (an extended parameter's text); the rest stays.
std::string PercentDecoded(std::string_view v) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string bytes;
    bytes.reserve(v.size());
    for (size_t k = 0; k < v.size(); ++k) {
        if (v[k] == '%' && k + 2 < v.size() && hex(v[k + 1]) >= 0 && hex(v[k + 2]) >= 0) {
            bytes.push_back(char(hex(v[k + 1]) * 16 + hex(v[k + 2])));
            k += 2;
        } else {
            bytes.push_back(v[k]);
        }
    }
    return bytes;
}

std::string ToUpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// Past the blanks from k (up to end), and past the line break of a folded header line, which is
// a blank too: a value may stand after a colon or an "=" on the same line or on the next.
size_t SkipFoldingBlanks(std::string_view block, size_t k, size_t end) {
    while (k < end) {
        if (block[k] == ' ' || block[k] == '\t') {
            ++k;
        } else if (block.substr(k, 2) == "\r\n" && k + 2 < end && (block[k + 2] == ' ' || block[k + 2] == '\t')) {
            k += 3;
        } else {
            break;
        }
    }
    return k;
}

// Blanks at both ends of a header value: a tab after the colon separates like a space.
std::string_view TrimBlanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Value of a "name: value" header found at `at` inside a part's header block: from its first
// character, wherever the sender put it, to the end of that line.
std::string HeaderValueAt(std::string_view block, size_t at) {
    size_t colon = block.find(':', at);
    if (colon == std::string_view::npos) return {};
    const size_t from = SkipFoldingBlanks(block, colon + 1, block.size());
    size_t end = block.find("\r\n", from);
    std::string_view v = block.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    return mail_text::Lower(v);
}

// A field's own value (the type, the encoding, the disposition), before its first ";", with the
// comments the sender put around it left out: "quoted-printable (encoded)" is quoted-printable. A
// comment is in parentheses, may nest and may hold a "\"-quoted character; one left open runs to
// the end. Text in double quotes is no comment.
std::string ValueWithoutComments(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    int depth = 0;
    bool quoted = false;
    for (size_t k = 0; k < v.size(); ++k) {
        const char c = v[k];
        if (depth > 0) {
            if (c == '\\') ++k;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            continue;
        }
        if (!quoted && c == ';') break;
        if (!quoted && c == '(') {
            depth = 1;
            continue;
        }
        if (c == '"') quoted = !quoted;
        out.push_back(c);
    }
    return std::string(TrimBlanks(out));
}

// A Content-Type value with its ";"s left out. One that a parameter follows straight away
// ("text/plain;charset=x") leaves a blank, as the same value written with one does.
std::string TypeWithoutSemicolons(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t k = 0; k < v.size(); ++k) {
        if (v[k] != ';')
            out.push_back(v[k]);
        else if (k + 1 < v.size() && v[k + 1] != ' ' && v[k + 1] != '\t' && v[k + 1] != ';')
            out.push_back(' ');
    }
    return out;
}

// Calls `atLine(p)` with the start of each line of the header block up to `end`, until it returns
// true. Blanks before the first field of a block are passed over.
template <class AtLine>
void ForEachLineStart(std::string_view block, size_t end, AtLine&& atLine) {
    for (size_t p = std::min(block.find_first_not_of(" \t"), block.size()); p < end;) {
        if (atLine(p)) return;
        const size_t eol = block.find('\n', p);
        if (eol == std::string_view::npos) return;
        p = eol + 1;
    }
}

// Whether the block holds the field `name` (lower case, with its colon) at `p`, letters compared
// without regard to case. Blanks may stand between a field's name and its colon, as the obsolete
// syntax that older mailers still write allows ("Content-Transfer-Encoding : base64").
bool NameAt(std::string_view block, size_t p, std::string_view name) {
    const std::string_view word = name.substr(0, name.size() - 1);
    if (block.size() - p < name.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (mail_text::LowerAscii(block[p + k]) != word[k]) return false;
    size_t k = p + word.size();
    while (k < block.size() && (block[k] == ' ' || block[k] == '\t')) ++k;
    return k < block.size() && block[k] == ':';
}

// Where a header field `name` (lower case, with its colon) begins a line of the header block, up
// to `end`; npos when it does not. A name inside another header's name or value does not count: a
// subject that mentions a field is no field.
size_t FindHeaderLine(std::string_view block, std::string_view name, size_t end) {
    size_t found = std::string_view::npos;
    ForEachLineStart(block, end, [&](size_t p) {
        if (NameAt(block, p, name)) found = p;
        return found != std::string_view::npos;
    });
    return found;
}

// Where the field the part's type is read from begins: its Content-Type, or a Prev-Content-Type
// that a gateway wrote after it (or instead of it), which holds the type the sender gave. The type
// and its parameters (charset, boundary) are always read from this one field.
size_t FindTypeField(std::string_view block) {
    size_t ct = std::string_view::npos, prev = std::string_view::npos;
    ForEachLineStart(block, std::min(block.find(kBlank), block.size()), [&](size_t p) {
        if (ct == std::string_view::npos && NameAt(block, p, "content-type:")) ct = p;
        if (prev == std::string_view::npos && NameAt(block, p, "prev-content-type:")) prev = p;
        return ct != std::string_view::npos && prev != std::string_view::npos;
    });
    return prev != std::string_view::npos && (ct == std::string_view::npos || prev > ct) ? prev : ct;
}

// Where the header lines at the start of a part end (after the line break of the last one): lines
// of a field name and a colon, and the folded lines that continue them. 0 when the part does not
// begin with one.
size_t HeaderLinesEnd(std::string_view part) {
    size_t at = 0;
    while (at < part.size()) {
        size_t eol = part.find('\n', at);
        const size_t next = eol == std::string_view::npos ? part.size() : eol + 1;
        std::string_view line = part.substr(at, next - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty()) return at == 0 ? 0 : next;
        if (line[0] == ' ' || line[0] == '\t') {
            if (at == 0) return 0;
        } else if (!mail_text::IsFieldLine(line)) {
            return at;
        }
        at = next;
    }
    return at;
}

using mail_text::BeginsWithParameter;

// The value of the header field that begins at `p` in the header block, its folded lines joined
// into one (the line break before each continuation left out, its blanks kept). Some mailers put a
// parameter on the next line without the blank that folding needs ("text/plain;" and then
// "charset=iso-8859-1" at the start of a line): after a value that ends in ";", a line that begins
// with a parameter continues it too.
std::string UnfoldedValueAt(std::string_view block, size_t p) {
    const size_t end = std::min(block.find(kBlank), block.size());
    std::string value;
    // The value's last character that is no blank, kept as lines are added: trimming the whole
    // value again at every line would cost its length once for each line.
    char last = 0;
    for (size_t k = block.find(':', p) + 1; k < end;) {
        size_t lineEnd = k;
        while (lineEnd < end && block[lineEnd] != '\r' && block[lineEnd] != '\n') ++lineEnd;
        const std::string_view line = block.substr(k, lineEnd - k);
        value.append(line);
        if (const size_t at = line.find_last_not_of(" \t"); at != std::string_view::npos) last = line[at];
        if (lineEnd >= end) break;
        const size_t next = block[lineEnd] == '\r' && lineEnd + 1 < end && block[lineEnd + 1] == '\n' ? lineEnd + 2 : lineEnd + 1;
        if (next >= end) break;
        if (block[next] != ' ' && block[next] != '\t') {
            if (last != ';' || !BeginsWithParameter(block.substr(next, end - next))) break;
        }
        k = next;
    }
    return value;
}

// The value of the header field `name` (with its colon) that begins a line of the header block,
// unfolded. Nothing when the block has no such field.
std::optional<std::string> UnfoldedField(std::string_view block, std::string_view name) {
    const size_t p = FindHeaderLine(block, name, std::min(block.find(kBlank), block.size()));
    if (p == std::string_view::npos) return std::nullopt;
    return UnfoldedValueAt(block, p);
}

struct FieldParameter {
    std::string name;    // lower case
    std::string value;   // without its quotes and their backslashes
    bool quoted = false; // written as a quoted string, whose ";" and "=" are its own characters
};

// The parameters of a structured field's value ("attachment; filename=\"a b.pdf\"; size=3"), in
// the order written. A quoted value may hold ";" and "="; an unquoted one runs to the next ";", so a
// name written with blanks and no quotes stays whole. Words without an "=" are no parameters.
std::vector<FieldParameter> FieldParameters(std::string_view v) {
    std::vector<FieldParameter> params;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = v.find(';');
    while (i < v.size()) {
        while (i < v.size() && (blank(v[i]) || v[i] == ';')) ++i;
        const size_t nameStart = i;
        while (i < v.size() && v[i] != '=' && v[i] != ';') ++i;
        if (i >= v.size() || v[i] == ';') continue;
        FieldParameter param{mail_text::Lower(TrimBlanks(v.substr(nameStart, i - nameStart))), {}};
        for (++i; i < v.size() && blank(v[i]); ++i) {}
        if (i < v.size() && v[i] == '"') {
            param.quoted = true;
            for (++i; i < v.size() && v[i] != '"'; ++i) {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;
                param.value.push_back(v[i]);
            }
            while (i < v.size() && v[i] != ';') ++i;   // past the closing quote and anything after it
        } else {
            const size_t valueStart = i;
            while (i < v.size() && v[i] != ';') ++i;
            param.value = TrimBlanks(v.substr(valueStart, i - valueStart));
        }
        if (!param.name.empty()) params.push_back(std::move(param));
    }
    return params;
}

// The parameters of the header field `name` (with its colon); none when the block lacks the field.
std::vector<FieldParameter> ParametersOfField(std::string_view block, std::string_view name) {
    const std::optional<std::string> value = UnfoldedField(block, name);
    return value ? FieldParameters(*value) : std::vector<FieldParameter>{};
}

struct ExtendedValue {
    std::string charset;   // as the value names it; "" when it names none
    std::string bytes;     // the text, its sections joined and its %xx decoded
};

// The parameter `param` in its extended form (param*=charset'lang'%xx..., or split into sections
// param*0*= / param*1= ...), joined in section order. Nothing when the parameters hold no extended
// form of it.
std::optional<ExtendedValue> ExtendedParameterBytes(const std::vector<FieldParameter>& params, std::string_view param) {
    std::map<int, std::pair<bool, std::string>> sections;   // index -> (percent-encoded, value)
    for (const FieldParameter& p : params) {
        std::string_view n = p.name;
        if (n.size() <= param.size() || n.substr(0, param.size()) != param || n[param.size()] != '*') continue;
        n.remove_prefix(param.size() + 1);
        int index = 0;
        size_t digits = 0;
        while (digits < n.size() && n[digits] >= '0' && n[digits] <= '9' && index < 1000)
            index = index * 10 + (n[digits++] - '0');
        const bool numbered = digits > 0;
        n.remove_prefix(digits);
        if (!(n.empty() || (numbered && n == "*"))) continue;
        const bool encoded = !numbered || n == "*";
        sections.emplace(numbered ? index : 0, std::make_pair(encoded, p.value));
        if (!numbered) break;
    }
    if (sections.empty()) return std::nullopt;
    std::string charset, bytes;
    // Sections run on from the first one there is; a gap ends the value.
    int expected = sections.begin()->first;
    for (auto& [index, section] : sections) {
        if (index != expected) break;
        ++expected;
        const bool encoded = section.first;
        std::string_view v = section.second;
        if (encoded && index == sections.begin()->first) {
            // charset'language'text
            const size_t q1 = v.find('\'');
            const size_t q2 = q1 == std::string_view::npos ? std::string_view::npos : v.find('\'', q1 + 1);
            if (q2 != std::string_view::npos) {
                charset = std::string(v.substr(0, q1));
                v = v.substr(q2 + 1);
            }
        }
        if (!encoded) {
            bytes.append(v);
            continue;
        }
        bytes += PercentDecoded(v);
    }
    return ExtendedValue{std::move(charset), std::move(bytes)};
}

// The extended form of `param` converted from its charset to the system code page; one that names
// no charset is read as raw header text is, in rawCharset.
std::optional<std::string> ExtendedParameter(const std::vector<FieldParameter>& params, std::string_view param,
                                             std::string_view rawCharset = {}) {
    std::optional<ExtendedValue> v = ExtendedParameterBytes(params, param);
    if (!v) return std::nullopt;
    if (v->charset.empty()) return modAttachments::HeaderBytesToSystem(v->bytes, rawCharset);
    return modAttachments::CharsetToSystem(v->charset, v->bytes);
}

// The plain form of the parameter `param`; nothing when it has none.
const FieldParameter* FindPlainParameter(const std::vector<FieldParameter>& params, std::string_view param) {
    for (const FieldParameter& p : params)
        if (p.name == param) return &p;
    return nullptr;
}

// The plain value of the parameter `param` ("" when it has none).
std::string_view PlainParameter(const std::vector<FieldParameter>& params, std::string_view param) {
    const FieldParameter* p = FindPlainParameter(params, param);
    return p ? std::string_view(p->value) : std::string_view();
}

// A file name as a parameter gives it: encoded words decoded; a quoted name whole, its ";" and "="
// included ("Smith; CV.pdf"); an unquoted one without any "=" or quote, as such names were always
// read. "Attachment:" that some senders put before the name is no part of it. A name written in raw
// 8-bit bytes is read in rawCharset, the charset of the message's text.
std::string NameFromParameters(const std::vector<FieldParameter>& params, std::string_view param,
                               std::string_view rawCharset) {
    if (std::optional<std::string> extended = ExtendedParameter(params, param, rawCharset)) {
        std::string name(TrimSpaces(modAttachments::ISODecode(*extended)));
        if (!name.empty()) return name;
    }
    const FieldParameter* plain = FindPlainParameter(params, param);
    if (!plain) return {};
    const std::string_view value = plain->value;
    if (value.find("=?") != std::string_view::npos)
        return std::string(TrimSpaces(ReplaceAll(modAttachments::ISODecode(value, rawCharset), "Attachment:", "")));
    std::string clean;
    for (char c : value)
        if (c != '\r' && c != '\n' && (plain->quoted || (c != '"' && c != '='))) clean.push_back(c);
    clean = modAttachments::HeaderBytesToSystem(clean, rawCharset);
    return std::string(TrimSpaces(ReplaceAll(clean, "Attachment:", "")));
}

// The field a part's type is read from, found once, and what it gives: the type, and the charset
// and boundary that only its own parameters name.
class TypeField {
public:
    explicit TypeField(std::string_view block) : block_(block), at_(FindTypeField(block)) {}

    // Lower case, without its parameters; "" when the part has none, "text/plain" when its value is
    // no type/subtype.
    std::string Type() const {
        if (at_ == std::string_view::npos || block_.find(kBlank) == std::string_view::npos) return {};
        std::string type = ValueWithoutComments(HeaderValueAt(block_, at_));
        // A type that cannot be read as type/subtype ("text; charset=us-ascii", as old mailers wrote
        // it) is plain text, as mail standards say to read it; hidden as an unknown file, its text is
        // lost.
        const size_t slash = type.find('/');
        if (!type.empty() && (slash == 0 || slash == std::string::npos || slash + 1 == type.size())) type = "text/plain";
        return type;
    }

    // "charset=" in a subject or another field is text: read as the charset it would make the whole
    // body garbage.
    std::string Charset() const {
        const std::vector<FieldParameter>& params = Parameters();
        if (std::string_view plain = TrimBlanks(PlainParameter(params, "charset")); !plain.empty())
            return std::string(plain.substr(0, plain.find_first_of(" \t")));   // "us-ascii (Plain text)"
        std::optional<ExtendedValue> extended = ExtendedParameterBytes(params, "charset");
        if (!extended) return {};
        // charset'language'text: the text names the charset; senders also write the name where the
        // text's own charset stands and leave the text empty ("koi8-r''").
        std::string name(TrimBlanks(extended->bytes));
        return name.empty() ? extended->charset : name;
    }

    // A "boundary=" in a subject above the type would cut the body at delimiters that are not there.
    // A long boundary some programs split into sections (boundary*0="..."; boundary*1="...") is
    // joined.
    std::string Boundary() const {
        const std::vector<FieldParameter>& params = Parameters();
        if (std::string_view plain = PlainParameter(params, "boundary"); !TrimSpaces(plain).empty())
            return std::string(TrimSpaces(plain));
        return std::string(TrimSpaces(ExtendedParameter(params, "boundary").value_or(std::string())));
    }

private:
    const std::vector<FieldParameter>& Parameters() const {
        if (!params_)
            params_ = at_ == std::string_view::npos ? std::vector<FieldParameter>{}
                                                    : FieldParameters(UnfoldedValueAt(block_, at_));
        return *params_;
    }

    std::string_view block_;
    size_t at_;
    mutable std::optional<std::vector<FieldParameter>> params_;
};

}  // namespace

namespace mime_header {

std::string ExtractContentType(std::string_view block) { return TypeField(block).Type(); }

std::string ExtractContentEncoding(std::string_view block) {
    constexpr std::string_view name = "content-transfer-encoding:";
    const size_t end = block.find(kBlank);
    if (end == std::string_view::npos) return {};
    // Only the field itself: a subject that mentions it, or a signature that lists the fields it
    // covers, would otherwise decode plain text as Base64 or show quoted-printable raw. Of two such
    // fields the later one is read.
    size_t use = std::string_view::npos;
    ForEachLineStart(block, end, [&](size_t p) {
        if (NameAt(block, p, name)) use = p;
        return false;
    });
    if (use == std::string_view::npos) return {};
    return WithoutChar(ValueWithoutComments(HeaderValueAt(block, use)), '"');
}

std::string ExtractCharset(std::string_view block) { return TypeField(block).Charset(); }

std::string ExtractBoundaryString(std::string_view block) { return TypeField(block).Boundary(); }

std::string ExtractFilename(std::string_view block, std::string_view contentType, std::string_view rawCharset) {
    // Only the two parameters that name a file do, in any of their legal forms; a "name=" elsewhere
    // in the header (a subject, a cron job's environment, a description) is text, not a name. The
    // file name the sender gave the disposition wins over the type's name, as mail programs read it.
    std::string name = NameFromParameters(ParametersOfField(block, "content-disposition:"), "filename", rawCharset);
    if (name.empty()) name = NameFromParameters(ParametersOfField(block, "content-type:"), "name", rawCharset);
    if (name.empty() && contentType == "text/html") return std::string(kWebPageName);
    return name;
}

std::string AppendExtension(std::string name, std::string_view ct) {
    if (name.find('.') == std::string::npos) {
        if (ct == "text/msword" || ct == "application/msword")
            name += ".doc";
        else if (ct == "image/jpeg" || ct == "image/jpg" || ct == "image/pjpeg")
            name += ".jpg";
        else if (ct == "message/rfc822")
            name += ".eml";
    }
    model_services::CleanString(name);
    return name;
}

bool DispositionIsAttachment(std::string_view block) {
    const std::optional<std::string> value = UnfoldedField(block, "content-disposition:");
    if (!value) return false;
    // The whole first word: "attachments" or a made-up "attachment-ish" is not it.
    const std::string word = ValueWithoutComments(*value);
    return mail_text::Lower(std::string_view(word).substr(0, word.find_first_of(" \t"))) == "attachment";
}

std::string ExtractContentID(std::string_view block) {
    // The value with its folded lines, every blank left out.
    std::string v = WithoutChar(UnfoldedField(block, "content-id:").value_or(std::string()), ' ');
    v = WithoutChar(v, '\t');
    if (!v.empty() && v.front() == '<') v.erase(0, 1);
    if (!v.empty() && v.back() == '>') v.pop_back();
    return v;
}

namespace {

// The extension a file of this type is saved with. Where the type database's first choice is not
// the one mail programs write, the usual one wins; a type it does not know still says what it is by
// its subtype, when that is a plain word.
std::string ExtensionForType(std::string_view contentType) {
    static const std::pair<std::string_view, std::string_view> kUsual[] = {
        {"text/calendar", "ics"}, {"text/vcard", "vcf"}, {"text/x-vcard", "vcf"}, {"application/octet-stream", "bin"},
    };
    for (const auto& [type, extension] : kUsual)
        if (contentType == type) return std::string(extension);
    const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromLatin1(contentType.data(), qsizetype(contentType.size())));
    std::string extension = type.isValid() ? type.preferredSuffix().toStdString() : std::string();
    if (extension.empty()) {
        std::string_view sub = contentType.substr(std::min(contentType.find('/') + 1, contentType.size()));
        if (sub.rfind("x-", 0) == 0) sub.remove_prefix(2);
        if (!sub.empty() && sub.size() <= 8 &&
            std::all_of(sub.begin(), sub.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
            extension = sub;
    }
    return extension;
}

}  // namespace

std::string NameForUnnamedPart(std::string_view contentType, int& counter, bool attached) {
    // An attached message has a name of its own making ("Attached_Msg N.eml").
    if (contentType == "message/rfc822") return {};
    // Plain text and pages are the message's own text unless the sender attached them; every other
    // kind (a document, a sound, an invitation, a card) is reached only from the list.
    const bool shownText = contentType.empty() || contentType == "text/plain" || contentType == "text/html";
    if (shownText && !attached) return {};
    const bool picture = contentType.rfind("image/", 0) == 0;
    std::string name = (picture ? "image" : "attachment") + std::to_string(++counter);
    const std::string extension = ExtensionForType(contentType);
    return extension.empty() ? name : name + "." + extension;
}

}  // namespace mime_header

// ---------------------------------------------------------------- record

void clsMessage::setTags(std::string v) { m_Tags = CleanTags(std::move(v)); }

std::string clsMessage::CleanTags(std::string v) {
    std::string t(TrimSpaces(v));
    if (t == ",")
        t.clear();
    else if (t.size() > 1 && t[0] == ',')
        t.erase(0, 1);
    return t;
}

bool clsMessage::TagsPresent(const std::string& filter) const { return TagsPass(m_Tags, filter); }

bool clsMessage::TagsPass(const std::string& tags, const std::string& filter) {
    if (filter.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t comma = filter.find(',', start);
        std::string_view item =
            std::string_view(filter).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty() && systext::ContainsNoCase(tags, item)) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

std::string clsMessage::Filename() const { return FilenameInReadCase(m_Filename, m_Read); }

std::string clsMessage::FilenameInReadCase(const std::string& stored, bool read) {
    // Only the file's own name carries the read state. The folders above it keep the case they have
    // on disk: a case-sensitive file system may hold another folder whose name differs only in case.
    const size_t cut = stored.find_last_of("/\\");
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    std::string name = stored.substr(start);
    name = read ? mail_text::Lower(name) : ToUpperAscii(std::move(name));
    return stored.substr(0, start) + name;
}

std::optional<QDateTime> clsMessage::SendDateInLocalZone() const {
    return model_services::ZoneDateToLocal(m_SendDate);
}

const clsMimeType& clsMessage::MimePart(int index) const {
    static const clsMimeType empty;
    if (index < 1) throw std::out_of_range("MimePart index below 1");
    if (!m_MimeParts || size_t(index) > m_MimeParts->size()) return empty;
    return (*m_MimeParts)[size_t(index) - 1];
}

int clsMessage::MimePartCount() const { return m_MimeParts ? int(m_MimeParts->size()) : 0; }

std::string clsMessage::AttachmentFilenames() const {
    std::string out;
    if (!m_AttachmentNames) return out;
    for (const std::string& n : *m_AttachmentNames) {
        out += n;
        out += " * ";
    }
    return out;
}

void clsMessage::AddAttachment(std::string nameOrPath) {
    if (!m_AttachmentNames) m_AttachmentNames.emplace();
    m_AttachmentNames->push_back(std::move(nameOrPath));
}

void clsMessage::ClearAttachments() {
    if (!m_AttachmentNames) m_AttachmentNames.emplace();
    m_AttachmentNames->clear();
    m_HasAttachment = false;
}

void clsMessage::DeleteMimeParts() {
    if (!m_MimeParts) m_MimeParts.emplace();
    m_MimeParts->clear();
}

std::string clsMessage::RawText() const {
    if (!m_RawIsParts) return m_RawMessage;
    std::string t;
    t.reserve(m_Headers.size() + kBlank.size() + m_MessageBody.size());
    t += m_Headers;
    t += kBlank;
    t += m_MessageBody;
    return t;
}

std::string& clsMessage::RawForChange() {
    if (m_RawIsParts) {
        m_RawMessage = RawText();
        m_RawIsParts = false;
    }
    return m_RawMessage;
}

const std::string& clsMessage::Messagetext() const {
    if (m_TextIsParts) {
        m_Messagetext = m_Headers;
        m_Messagetext += kBlank;
        m_Messagetext += m_MessageBody;
        m_TextIsParts = false;
    }
    return m_Messagetext;
}

void clsMessage::KeepParsedTexts() {
    RawForChange();
    (void)Messagetext();
}

// ---------------------------------------------------------------- parsing

namespace {

// The file's name as a Mac resource fork's own header (AppleSingle or AppleDouble) records it, in
// its Real Name entry; "" when it holds none. Old Mac programs write the name in Mac Roman, newer
// ones in UTF-8.
std::string AppleRealName(std::string_view fork) {
    auto number = [&fork](size_t at, size_t bytes) {
        uint32_t v = 0;
        for (size_t k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(fork[at + k]);
        return v;
    };
    constexpr size_t kEntriesAt = 26, kEntrySize = 12;
    constexpr uint32_t kAppleSingle = 0x00051600, kAppleDouble = 0x00051607, kRealName = 3;
    if (fork.size() < kEntriesAt || (number(0, 4) != kAppleSingle && number(0, 4) != kAppleDouble)) return {};
    const size_t entries = number(24, 2);
    for (size_t i = 0; i < entries && kEntriesAt + (i + 1) * kEntrySize <= fork.size(); ++i) {
        const size_t at = kEntriesAt + i * kEntrySize;
        if (number(at, 4) != kRealName) continue;
        const size_t offset = number(at + 4, 4), length = number(at + 8, 4);
        if (offset > fork.size() || length > fork.size() - offset) return {};
        const std::string_view raw = fork.substr(offset, length);
        std::string name = platform::IsUtf8(raw) ? std::string(raw) : modAttachments::CharsetToSystem("macintosh", raw);
        std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        return std::string(TrimSpaces(name));
    }
    return {};
}

bool TakesWholeValue(const std::string& name) {
    static const char* const kNames[] = {"to", "return-path", "delivered-to", "from", "sender", "reply-to", "cc",
                                         "bcc", "message-id", "in-reply-to", "user-agent", "x-originating-ip",
                                         "references", "return-receipt-to", "keywords", "comments", "encrypted",
                                         "date", "x-receive-date", "x-mailer", "x-envelope-to",
                                         "x-spam-tests-failed"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Whether a line of the text declares a part sent as binary data, the only kind whose bytes may
// hold a CR or an LF that ends no line.
bool DeclaresBinaryPart(std::string_view text) {
    constexpr std::string_view name = "content-transfer-encoding";
    auto blank = [&](size_t k) { return k < text.size() && (text[k] == ' ' || text[k] == '\t'); };
    for (size_t at = FindNoCase(text, name); at != std::string_view::npos; at = FindNoCase(text, name, at + 1)) {
        if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
        size_t k = at + name.size();
        while (blank(k)) ++k;
        if (k >= text.size() || text[k] != ':') continue;
        for (++k; blank(k);) ++k;
        if (FindNoCase(text.substr(k, 6), "binary") == 0) return true;
    }
    return false;
}

// A message text in mail's CR LF form. CR LF, LF and a CR alone each end a line as they come, in
// the header and in the body, so a file whose line ends are mixed (a line a tool put in front of an
// LF file, a blank line in LF after CR LF header lines, CR alone) reads whole. The body of a
// message that declares a binary part keeps its bytes as they were always read: converted only
// when the text's first line ends in LF alone, its lone CRs kept.
std::string InCrLfForm(std::string_view text) {
    if (!DeclaresBinaryPart(text)) return mail_text::WithEveryLineEndCrLf(text);
    const std::optional<mail_text::HeaderBlockEnd> end = mail_text::FindHeaderBlockEnd(text);
    if (!end) return mail_text::EndsLinesInLf(text) ? mail_text::WithCrLfLineEnds(text) : std::string(text);
    std::string out = mail_text::WithEveryLineEndCrLf(text.substr(0, end->lines));
    out += kBlank;
    const std::string_view body = text.substr(end->body);
    if (mail_text::EndsLinesInLf(text))
        out += mail_text::WithCrLfLineEnds(body);
    else
        out.append(body);
    return out;
}

// A form of the message's text other than plain text and a page (a rich text, a page for a watch):
// an alternative of such a form says again what the message says, for other readers, and is nothing
// to list. Any other text (an invitation, a card, a table) is data the user opens.
bool IsOtherTextForm(std::string_view contentType) {
    return contentType == "text/enriched" || contentType == "text/richtext" || contentType == "text/watch-html" ||
           contentType == "text/x-watch-html";
}

// A CR LF text whose header lines no blank line follows (a message of header lines alone, or one
// whose body begins right after its last header line) with that blank line put in, so that it reads
// and is stored as any other; "" for a text that has its blank line there or begins with no field.
std::string WithBlankAfterHeaderLines(std::string_view text) {
    const std::optional<mail_text::HeaderBlockEnd> end = mail_text::FindHeaderBlockEnd(text);
    if (!end || text.substr(end->lines, end->body - end->lines) == kBlank) return {};
    std::string out;
    out.reserve(text.size() + kBlank.size());
    out.append(text.substr(0, end->lines));
    out += kBlank;
    out.append(text.substr(end->body));
    return out;
}

}  // namespace

void clsMessage::CreateFromText(const std::string& given, bool headerOnly, std::string_view textCharset) {
    // A text in CR LF throughout is read exactly as it is, so the bytes of its parts (binary ones
    // too) are never touched; any other is read in that form.
    std::string crlf;
    const bool converted = !mail_text::EndsEveryLineInCrLf(given);
    if (converted) crlf = InCrLfForm(given);
    std::string closedText = WithBlankAfterHeaderLines(converted ? crlf : given);
    const bool closed = !closedText.empty();
    const std::string& text = closed ? closedText : converted ? crlf : given;
    m_AttachedMsgCounter = 0;
    m_UnnamedPartCounter = 0;
    m_AlternativeCounter = 0;
    StrippedBody.clear();
    HtmlStrippedBody.clear();
    DeleteMimeParts();
    ClearAttachments();
    HeaderOnly = headerOnly;
    m_Received.clear();
    XSpamStatus.clear();
    XSpamReport.clear();
    DomainKey.clear();
    m_Tags.clear();
    ContentTypeMain.clear();
    m_Read = false;
    HighPriority = false;
    m_HasAttachment = false;

    // Kilobytes, halves to the even neighbour (nearbyint under the default rounding mode).
    double kb = std::nearbyint(double(given.size()) / 1024.0);
    m_Size = kb < 1 ? 1.0f : float(kb);

    // Raw 8-bit text in the header is read in the charset of the message's text.
    m_TextCharset = textCharset.empty() ? mime_header::TextCharset(text) : std::string(textCharset);

    size_t blank = text.find(kBlank);
    if (blank == std::string::npos) {
        // Headers, body and Messagetext keep what they held: the raw text must not be made from them.
        KeepParsedTexts();
        m_RawMessage = text;
        m_RawIsParts = false;
        model_services::AddAction("Invalid message format", "createfromtext", std::string(kModule));
        return;
    }
    // The text is held once, as its two parts: a folder of header-only records would otherwise keep
    // every header block three times.
    m_Headers = text.substr(0, blank);
    m_MessageBody = text.substr(blank + 4);
    std::string().swap(m_Messagetext);
    m_TextIsParts = true;
    // What is stored and sent stays the text as it came wherever its header block is in CR LF (where
    // the program's own lines find their place): a stray CR or LF in a downloaded body is stored as
    // the server sent it. A text whose header lines end otherwise is stored in its CR LF form.
    const size_t givenBlank = converted && !closed ? given.find(kBlank) : std::string::npos;
    if (givenBlank != std::string::npos && mail_text::EndsEveryLineInCrLf(std::string_view(given).substr(0, givenBlank + 4))) {
        m_RawMessage = given;
        m_RawIsParts = false;
    } else {
        std::string().swap(m_RawMessage);
        m_RawIsParts = true;
    }

    std::string previous;
    std::string rawSubject;
    bool sawSubject = false;
    bool sawDate = false;
    bool firstOfName = true;   // the Subject or Date lines being read are those of the first such field
    std::string_view headers = m_Headers;
    // A header whose value a later line would replace is read unfolded, its continuation lines
    // (those that begin with a blank) joined on: a recipient list written one address a line keeps
    // every address. Headers that gather their lines one by one are read line by line.
    auto lineAt = [&](size_t from, size_t& eol) {
        eol = headers.find("\r\n", from);
        return headers.substr(from, eol == std::string_view::npos ? std::string_view::npos : eol - from);
    };
    auto continues = [&](size_t eol) {
        return eol != std::string_view::npos && eol + 2 < headers.size() &&
               (headers[eol + 2] == ' ' || headers[eol + 2] == '\t');
    };
    // Blanks between a field's name and its colon are no part of the name ("Subject : Hi").
    auto fieldName = [](std::string_view line, size_t colon) {
        std::string_view n = line.substr(0, colon);
        while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
        return mail_text::Lower(n);
    };
    std::string unfolded;
    size_t start = 0;
    while (start <= headers.size()) {
        size_t eol;
        std::string_view line = lineAt(start, eol);
        // A line that begins with a blank or a tab continues the field above it, whatever it holds
        // ("Subject: Meeting moved to" and " 10:30 tomorrow"): it has no name of its own.
        const bool folded = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        size_t colon = folded ? std::string_view::npos : line.find(':');
        if (colon != std::string_view::npos && continues(eol) && TakesWholeValue(fieldName(line, colon))) {
            unfolded.assign(line);
            while (continues(eol)) {
                std::string_view more = lineAt(eol + 2, eol);
                while (!more.empty() && (more.front() == ' ' || more.front() == '\t')) more.remove_prefix(1);
                more = TrimSpaces(more);
                while (!unfolded.empty() && (unfolded.back() == ' ' || unfolded.back() == '\t')) unfolded.pop_back();
                unfolded += ' ';
                unfolded.append(more);
            }
            line = unfolded;
        }
        std::string name = colon == std::string_view::npos ? std::string() : fieldName(line, colon);
        std::string_view value = TrimSpaces(colon == std::string_view::npos ? line : line.substr(colon + 1));
        const bool ownLine = !name.empty() && TrimSpaces(name) != "h=received";
        if (!ownLine) name = previous;
        // The first Subject is the message's, as every mail reader shows it; a second one (a tool's
        // copy, a forged one further down) is no part of it. The same for the Date, which a letter's
        // own "Date:" line right below the header would otherwise replace.
        const bool firstOnly = name == "subject" || name == "date";
        if (ownLine && name == "subject") firstOfName = !sawSubject;
        if (ownLine && name == "date") firstOfName = !std::exchange(sawDate, true);
        if (!firstOnly || firstOfName)
            Guarded("createfromtext", [&] { ReadHeaderLine(name, value, previous, rawSubject, sawSubject); });
        previous = std::move(name);
        if (eol == std::string_view::npos) break;
        start = eol + 2;
    }
    // A folded subject is decoded as one value so encoded words that continue on the next line
    // join up (and a character split between two words survives).
    // It is shown as the sender wrote it, double quotes included.
    if (sawSubject) m_Subject = modAttachments::ISODecodeKeepingQuotes(rawSubject, m_TextCharset);

    if (!headerOnly) {
        Guarded("NewDecodePart", [&] { NewDecodePart(text, 0, {}); });
        std::unordered_set<std::string>().swap(m_ListedNames);
        std::unordered_map<std::string, long>().swap(m_NextNumbers);
        Guarded("CreateStrippedBody", [&] { CreateStrippedBody(); });
    }
}

void clsMessage::ReadHeaderLine(std::string_view name, std::string_view value, std::string_view previous,
                                std::string& rawSubject, bool& sawSubject) {
    auto ISODecode = [this](std::string_view v) { return modAttachments::ISODecode(v, m_TextCharset); };
    auto dateValue = [](std::string_view v) { return std::string(mail_text::EatCrapFromEnd(v)); };
    if (name.empty()) return;
    if (name == "to") m_To_Email = ISODecode(value);
    else if (name == "return-path") m_ReturnPath = value;
    else if (name == "delivered-to") m_DeliveredTo_Email = ISODecode(value);
    else if (name == "received") { m_Received += ' '; m_Received += value; }
    else if (name == "from") m_From = ISODecode(value);
    else if (name == "sender") m_Sender = ISODecode(value);
    else if (name == "reply-to") m_ReplyTo = ISODecode(value);
    else if (name == "cc") m_CC = value;
    else if (name == "bcc") m_BCC = value;
    else if (name == "domainkey-signature") DomainKey += value;
    else if (name == "message-id") m_MessageID = value;
    else if (name == "in-reply-to") m_InReplyTo = value;
    else if (name == "user-agent") m_UserAgent = value;
    else if (name == "x-originating-ip") m_OrigIP = value;
    else if (name == "references") m_References = value;
    else if (name == "return-receipt-to") ReturnReceiptTo = value;
    else if (name == "keywords") m_Keywords = value;
    else if (name == "subject") {
        if (previous == "subject" && sawSubject) {
            // A fold is one blank, whatever blanks and tabs stand around its line break.
            while (!rawSubject.empty() && (rawSubject.back() == ' ' || rawSubject.back() == '\t')) rawSubject.pop_back();
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            if (!rawSubject.empty()) rawSubject += ' ';
            rawSubject += value;
        } else {
            rawSubject = value;
        }
        sawSubject = true;
    }
    else if (name == "comments") m_Comments = value;
    else if (name == "encrypted") m_Encrypted = value;
    else if (name == "date") m_SendDate = dateValue(value);
    else if (name == "x-receive-date") m_ReceiveDate = dateValue(value);
    else if (name == "content-type") { if (ContentTypeMain.empty()) ContentTypeMain = TypeWithoutSemicolons(TrimBlanks(value)); }
    else if (name == "x-message-read") m_Read = ReadsAsOne(value);
    else if (name == "x-message-tags") m_Tags = WithoutChar(value, '\r');
    else if (name == "x-message-highpriority") HighPriority = ReadsAsOne(value);
    else if (name == "x-message-replied") Replied = ReadsAsOne(value);
    else if (name == "x-message-account") { if (const int n = AccountNumber(value); n >= 0) m_FromAccount = n; }
    else if (name == "x-mailer") XMailer = value;
    else if (name == "x-spam-status") XSpamStatus += value;
    else if (name == "x-spam-report") XSpamReport += value;
    else if (name == "x-envelope-to") m_XEnvelopeTo = value;
    else if (name == "x-spam-tests-failed") m_SpamTestsFailed = value;
}

void clsMessage::NewDecodePart(std::string_view part, int depth, std::string_view enclosingSubtype) {
    std::string_view header, body;
    // A header block made up for a part that has no blank line; the helpers read up to one.
    std::string closedHeader;
    size_t blank = part.find(kBlank);
    if (part.substr(0, 2) == "\r\n") {
        // A part without headers: its body starts right after the empty header block.
        body = part.substr(2);
    } else if (blank == std::string_view::npos) {
        // No blank line: the next delimiter came right after the headers (or the blank line after
        // them), so the part is its header lines and an empty body; text that does not read as a
        // header line is the body. None of it is ever cut in the middle of a line.
        const size_t headerEnd = HeaderLinesEnd(part);
        if (headerEnd > 0) {
            closedHeader.assign(part.substr(0, headerEnd));
            while (!closedHeader.empty() && (closedHeader.back() == '\r' || closedHeader.back() == '\n'))
                closedHeader.pop_back();
            closedHeader += kBlank;
            header = closedHeader;
        }
        body = part.substr(headerEnd);
    } else {
        header = part.substr(0, blank + 4);
        body = part.substr(blank + 4);
    }

    const TypeField typeField(header);
    std::string contentType = typeField.Type();
    std::string encoding = mime_header::ExtractContentEncoding(header);
    // A part of a multipart without a type (one without any header lines, whose body follows its
    // delimiter after an empty line) has its multipart's default: plain text, or a message in a
    // digest. Any text sent without a type but with a transfer encoding is plain text.
    const bool inMultipart = !enclosingSubtype.empty();
    if (contentType.empty()) {
        if (inMultipart)
            contentType = enclosingSubtype == "digest" ? "message/rfc822" : "text/plain";
        else if (!encoding.empty())
            contentType = "text/plain";
    }

    if (contentType.rfind("multipart/", 0) == 0) {
        if (depth >= kMaxMimeDepth) return;
        const std::string_view subtype = std::string_view(contentType).substr(10);
        // Only the resource fork of this pair names its data fork.
        if (subtype == "appledouble") m_DataForkName.clear();
        const std::string boundary = typeField.Boundary();
        Guarded("NewDecodePart", [&] { DecodeMultipart(body, boundary, subtype, depth + 1); });
        return;
    }

    // A Mac file sent as AppleDouble is its resource fork and its data fork, each under the file's
    // name. The resource fork is nothing a user here can open: listed, it would take the file's name
    // and leave the real file a numbered one. It stays among the parts, unnamed, and gives the file's
    // name to a data fork sent without one.
    const bool resourceFork = enclosingSubtype == "appledouble" && contentType == "application/applefile";
    std::string name = mime_header::ExtractFilename(header, contentType, m_TextCharset);
    if (resourceFork) {
        m_DataForkName = name.empty() ? AppleRealName(modAttachments::TransferDecoded(body, encoding)) : std::move(name);
        name.clear();
    } else if (enclosingSubtype == "appledouble" && name.empty()) {
        name = m_DataForkName;
    }
    std::string contentID = mime_header::ExtractContentID(header);
    // A page without a name is listed under a made-up one, but it is the message's text.
    const bool ownName = !name.empty() && !(contentType == "text/html" && name == mime_header::kWebPageName);
    // Whether a part of a multipart was sent as a file decides whether it is read as the message's
    // text; the one part of a message is its text either way.
    const bool sentAsFile = !ownName && inMultipart && mime_header::DispositionIsAttachment(header);
    const bool attached = ownName || sentAsFile;
    // A part sent without a file name that is not the message's text (a picture, a document, an
    // invitation), or that the sender marked as an attachment, is listed and saved like any other.
    if (name.empty() && !resourceFork && !(enclosingSubtype == "alternative" && !sentAsFile && IsOtherTextForm(contentType)))
        name = mime_header::NameForUnnamedPart(contentType, m_UnnamedPartCounter, sentAsFile);
    std::string decoded;
    bool exact = false;
    // Leading empty lines of a text body are layout; an attachment's bytes are all its own.
    const bool attachment = !name.empty() || contentType == "message/rfc822";
    if (!attachment && body.substr(0, 4) == kBlank) body.remove_prefix(4);
    if (!name.empty()) {
        name = mime_header::AppendExtension(std::move(name), contentType);
        // A name that cleans to nothing ("*") would leave an attachment that can be neither saved
        // nor opened: it is named by its place among the parts.
        if (name.empty()) name = "attachment " + std::to_string(m_MimeParts->size() + 1);
        ListAttachment(name);
        exact = true;
    } else if (contentType == "message/rfc822") {
        ++m_AttachedMsgCounter;
        name = "Attached_Msg " + std::to_string(m_AttachedMsgCounter) + ".eml";
        ListAttachment(name);
        exact = true;
    } else {
        if (encoding == "quoted-printable") {
            // Even without an "=" the blanks that end its lines are padding, not text; a text
            // with neither is read where it lies.
            if (!modAttachments::QuotedPrintableIsVerbatim(body)) {
                decoded = modAttachments::QuotedPrintableDecode(body);
                body = decoded;
            }
            encoding.clear();
        }
        if (encoding == "base64") {
            decoded = modAttachments::DecodeBase64Exact(body);
            body = decoded;
            encoding.clear();
        }
        // Text is kept as the system's text whatever charset it came in; plain ASCII is that
        // already, unless its charset writes letters in ASCII bytes of its own (ISO-2022-JP).
        const bool text = contentType.empty() || contentType.rfind("text/", 0) == 0;
        if (text) {
            std::string charset = typeField.Charset();
            // A page sent without any type reads in the charset it declares, as a typed one does:
            // the one the message's text was found to be in.
            if (charset.empty() && contentType.empty() && !inMultipart && mime_header::BeginsAsPage(body))
                charset = m_TextCharset;
            if (!modAttachments::SpellsAsciiAsItIs(charset) ||
                std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                decoded = modAttachments::CharsetToSystem(charset, body);
                body = decoded;
            }
        }
    }
    if (exact) {
        // Attachments keep every byte they were sent with.
        clsMimeType m;
        m.ContentType = std::move(contentType);
        m.Filename = std::move(name);
        m.Encoding = WithoutChar(encoding, '\r');
        m.Content = std::string(body);
        m.Size = int32_t(m.Content.size());
        m.ContentID = std::move(contentID);
        m.Attached = attached;
        // Only text is read in a charset; a picture's or a file's bytes are all it is.
        if (m.ContentType.rfind("text/", 0) == 0) m.Charset = typeField.Charset();
        m_MimeParts->push_back(std::move(m));
        return;
    }
    AddMimePart(std::move(contentType), body, std::move(name), std::string(), encoding);
}

void clsMessage::ListAttachment(std::string& name) {
    // Two entries of one name would be one file once saved, and the user could not tell them apart:
    // a later one gets a number before its extension ("page (2).html"), letter case aside as on
    // the disks where attachments are saved. Names are only ever added while a message is read, so
    // every number below the one a name last got stays taken: the next part of that name is
    // numbered from there on, and thousands of parts of one name take one pass, not one for each.
    long& next = m_NextNumbers.try_emplace(mail_text::Lower(name), 2).first->second;
    long tried = 0;
    name = cSharedFileSubs::FreeNumberedName(name, next, [this, &tried](const std::string& candidate) {
        ++tried;
        return m_ListedNames.count(mail_text::Lower(candidate)) != 0;
    });
    // The name itself is tried first, then the numbers from `next` on.
    if (tried > 1) next += tried - 1;
    m_ListedNames.insert(mail_text::Lower(name));
    AddAttachment(name);
    m_HasAttachment = true;
}

namespace {

// Hands each part of a multipart body, cut at its delimiters, to onPart in document order; an
// onPart that returns false ends the walk.
template <class OnPart>
void WalkMultipartBody(std::string_view body, std::string_view boundary, OnPart&& onPart) {
    auto goOn = [&onPart](std::string_view part) {
        if constexpr (std::is_void_v<std::invoke_result_t<OnPart&, std::string_view>>) {
            onPart(part);
            return true;
        } else {
            return bool(onPart(part));
        }
    };
    const std::string delimiter = "--" + std::string(boundary);
    // However long the boundary and whatever the body holds, the body is read once.
    const mail_text::StringFinder finder(delimiter);
    // The delimiter's text followed by anything but blanks up to the line end (or the closing
    // "--") is not a delimiter: an inner boundary that begins with this one's text
    // ("--outer" inside "--outerXYZ") must not cut this body.
    auto lineEnd = [&](size_t at) {
        size_t p = at + delimiter.size();
        while (p < body.size() && (body[p] == ' ' || body[p] == '\t')) ++p;
        return p;
    };
    auto findDelimiter = [&](size_t from) {
        return finder.Find(body, from, [&](size_t at) {
            if (body.substr(at + delimiter.size(), 2) == "--") return true;
            const size_t p = lineEnd(at);
            return p == body.size() || body[p] == '\r' || body[p] == '\n';
        });
    };
    size_t pos = findDelimiter(0);
    if (pos == std::string_view::npos) return;
    while (true) {
        // The closing delimiter ends the walk; text after it is never a part.
        if (body.substr(pos + delimiter.size(), 2) == "--") return;
        // The part starts on the line after the delimiter's.
        size_t start = lineEnd(pos);
        if (start < body.size() && body[start] == '\r') ++start;
        if (start < body.size() && body[start] == '\n') ++start;
        size_t next = findDelimiter(start);
        if (next == std::string_view::npos) {
            // No closing delimiter: the last part runs to the end of the enclosing body rather
            // than being lost (often the only HTML text or an attachment).
            if (start >= body.size()) return;
            std::string_view last = body.substr(start);
            if (last.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
            goOn(last);
            return;
        }
        // Two delimiter lines in a row (or with one line break between them) hold an empty part:
        // nothing to show, and the parts after it are read.
        std::string_view part = next > start ? body.substr(start, next - 1 - start) : std::string_view();
        // The line break before a delimiter belongs to the delimiter, not to the part's data.
        if (!part.empty() && part.back() == '\r' && body[next - 1] == '\n') part.remove_suffix(1);
        if (!part.empty() && !goOn(part)) return;
        pos = next;
    }
}

// The charset a page whose type names none declares in its <meta>, the one its text is read in;
// empty when it declares none. Only the page's start holds the declaration, so only that is decoded.
std::string PageCharset(std::string_view header, std::string_view body) {
    constexpr size_t kEncodedStart = 8192;   // at least the first 1024 bytes in any transfer encoding
    const std::string encoding = mime_header::ExtractContentEncoding(header);
    return htmltext::DeclaredCharset(modAttachments::TransferDecoded(body.substr(0, kEncodedStart), encoding));
}

}  // namespace

namespace mime_header {

bool BeginsAsPage(std::string_view body) {
    // A byte-order mark before the page is its encoding's mark, not text.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    const size_t start = body.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos) return false;
    for (const std::string_view tag : {std::string_view("<html"), std::string_view("<!doctype html")}) {
        if (body.size() - start < tag.size() || mail_text::Lower(body.substr(start, tag.size())) != tag) continue;
        const size_t after = start + tag.size();
        if (after == body.size() || std::string_view("> \t\r\n\f").find(body[after]) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string TextCharset(std::string_view message) {
    const size_t blank = message.find(kBlank);
    if (blank == std::string_view::npos || message.substr(0, 2) == "\r\n") return {};
    const TypeField top(message.substr(0, blank + 4));
    std::string charset = top.Charset();
    const std::string type = top.Type();
    // A body sent without any type that is a page reads as one, in the charset it declares.
    if (charset.empty() && (type == "text/html" || (type.empty() && BeginsAsPage(message.substr(blank + 4)))))
        return PageCharset(message.substr(0, blank + 4), message.substr(blank + 4));
    if (type.rfind("multipart/", 0) != 0) return charset;
    // The first text part, depth first in document order as the parts are read, names it; where the
    // text that was read holds none (a header read alone), the charset the message's own type names.
    // A forwarded message's text is not this message's. The walk ends at the first text part, so a
    // message of many files is not read through for it.
    bool sawText = false;
    auto visit = [&](auto&& self, std::string_view body, const TypeField& multipart, std::string_view type,
                     int depth) -> void {
        const std::string boundary = multipart.Boundary();
        if (boundary.empty()) return;
        // A part without a type is plain text, or a message in a digest.
        const bool untypedIsText = type != "multipart/digest";
        WalkMultipartBody(body, boundary, [&](std::string_view part) {
            if (part.substr(0, 2) == "\r\n") {
                sawText = untypedIsText;
                return !sawText;
            }
            // A part of header lines alone has no text to read.
            const size_t end = part.find(kBlank);
            if (end == std::string_view::npos) return true;
            const TypeField field(part.substr(0, end + 4));
            const std::string partType = field.Type();
            if (partType.rfind("text/", 0) == 0 || (partType.empty() && untypedIsText)) {
                sawText = true;
                std::string named = field.Charset();
                if (named.empty() && partType == "text/html") named = PageCharset(part.substr(0, end + 4), part.substr(end + 4));
                if (!named.empty()) charset = std::move(named);
            } else if (partType.rfind("multipart/", 0) == 0 && depth < kMaxMimeDepth) {
                self(self, part.substr(end + 4), field, partType, depth + 1);
            }
            return !sawText;
        });
    };
    visit(visit, message.substr(blank + 4), top, type, 1);
    return charset;
}

}  // namespace mime_header

void clsMessage::DecodeMultipart(std::string_view body, std::string_view boundary, std::string_view subtype,
                                 int depth) {
    // Without a boundary every "--" would cut the body; such a multipart has no parts.
    if (boundary.empty()) return;
    // The forms of an alternative say the same thing: where each form's leaves begin, so that one
    // of them is read once the walk of all of them is done.
    const bool alternative = subtype == "alternative";
    const int group = alternative ? ++m_AlternativeCounter : 0;
    const size_t firstLeaf = m_MimeParts->size();
    std::vector<size_t> formStarts;
    auto walkPart = [&](std::string_view part) {
        if (alternative) formStarts.push_back(m_MimeParts->size());
        NewDecodePart(part, depth, subtype);
    };
    try {
        WalkMultipartBody(body, boundary, walkPart);
    } catch (...) {
        // The parts found before a broken one stay, and are read like those of a whole alternative.
        if (alternative) MarkAlternativeForms(group, firstLeaf, formStarts);
        throw;
    }
    if (alternative) MarkAlternativeForms(group, firstLeaf, formStarts);
}

void clsMessage::MarkAlternativeForms(int group, size_t firstLeaf, const std::vector<size_t>& formStarts) {
    std::vector<clsMimeType>& parts = *m_MimeParts;
    // An inner alternative marked its own leaves first and keeps its number.
    for (size_t k = firstLeaf; k < parts.size(); ++k)
        if (parts[k].AlternativeGroup == 0) parts[k].AlternativeGroup = group;
    auto formEnd = [&](size_t f) { return f + 1 < formStarts.size() ? formStarts[f + 1] : parts.size(); };
    // The form to read: the first with plain text to show, else the first with a page; an empty
    // plain text (some programs send one beside the page) is no form to read.
    auto firstFormWith = [&](std::string_view type) -> size_t {
        for (size_t f = 0; f < formStarts.size(); ++f)
            for (size_t k = formStarts[f]; k < formEnd(f); ++k)
                if (IsShownText(parts[k]) && parts[k].ContentType == type &&
                    parts[k].Content.find_first_not_of(" \t\r\n") != std::string::npos)
                    return f;
        return formStarts.size();
    };
    size_t chosen = firstFormWith("text/plain");
    if (chosen == formStarts.size()) chosen = firstFormWith("text/html");
    if (chosen == formStarts.size()) return;
    for (size_t f = 0; f < formStarts.size(); ++f)
        if (f != chosen)
            for (size_t k = formStarts[f]; k < formEnd(f); ++k) parts[k].OtherForm = true;
}

void clsMessage::AddMimePart(std::string contentType, std::string_view body, std::string name,
                             std::string sectionName, std::string_view encoding) {
    try {
        clsMimeType m;
        m.ContentType = std::move(contentType);
        m.Filename = std::move(name);
        m.SectionName = std::move(sectionName);
        m.Encoding = WithoutChar(encoding, '\r');
        // The line breaks before the delimiter go; the text's own characters, dashes too, stay.
        m.Content = std::string(mail_text::TrimBlankEnd(body));
        m.Size = int32_t(m.Content.size());
        m_MimeParts->push_back(std::move(m));
    } catch (const std::bad_alloc&) {
        model_services::LogError(MakeError(errs::OutOfMemory), "AddMimePart", std::string(kModule));
    }
}

void clsMessage::CreateStrippedBody() {
    // The chosen text is read where it lies; a copy is made only when it has to be decoded.
    std::string decoded;
    const std::string* text = &decoded;
    std::string type;
    // The chosen part's transfer encoding: only a part that still carries its encoding (a named
    // one) is decoded here; "=" in any other text is the sender's own.
    std::string_view encoding;
    const std::vector<clsMimeType>& parts = *m_MimeParts;
    if (parts.empty()) {
        if (m_MessageBody.size() <= 50000) text = &m_MessageBody;
    } else {
        text = &parts[0].Content;
        type = parts[0].ContentType;
        encoding = parts[0].Encoding;
        if (TrimSpaces(*text).empty()) {
            for (size_t i = 1; i < parts.size(); ++i) {
                text = &parts[i].Content;
                type = parts[i].ContentType;
                encoding = parts[i].Encoding;
                if (!text->empty() && parts[i].Encoding == "base64") {
                    decoded = modAttachments::DecodeBase64Exact(*text);
                    text = &decoded;
                }
                if (!TrimSpaces(*text).empty()) break;
            }
        }
    }
    if (encoding == "quoted-printable") {
        std::string qp = modAttachments::QuotedPrintableDecode(*text);
        decoded = std::move(qp);
        text = &decoded;
    }

    // The two texts are made in one walk. The filters' text: every CR LF becomes one space, then
    // every other CR or LF a space. The shown text (for a text or HTML part only): CR, LF and NUL
    // are left out. A NUL counts as a line end, so the entity routines, which read up to a NUL,
    // never lose the words after it.
    StrippedBody.clear();
    HtmlStrippedBody.clear();
    if (text->empty()) return;
    const std::string lowType = mail_text::Lower(type);
    const bool shown = Contains(lowType, "text") || Contains(lowType, "html");
    const std::string& t = *text;
    std::string h;
    StrippedBody.reserve(t.size());
    if (shown) h.reserve(t.size());
    mail_text::NextOfAny<3> lineEnd(t, "\r\n\0");
    for (size_t r = 0; r < t.size();) {
        const size_t e = lineEnd(r);
        StrippedBody.append(t, r, e - r);
        if (shown) h.append(t, r, e - r);
        if (e == t.size()) break;
        StrippedBody += ' ';
        r = t[e] == '\r' && e + 1 < t.size() && t[e + 1] == '\n' ? e + 2 : e + 1;
    }
    model_services::DecodeEntities(StrippedBody);
    if (shown) {
        model_services::DecodeEntities(h);
        model_services::StripHtml(h);
        HtmlStrippedBody = std::move(h);
    }
}

// ---------------------------------------------------------------- writing

namespace {

// The program's own lines live in the header block only; a body that quotes them is left alone.
struct HeaderSplit {
    std::string head;  // the header lines, each with its CRLF (the whole text when there is no blank line)
    std::string rest;  // CRLF + body, or empty
    bool hasBlank = false;
};

// Where one of the program's own lines stands in a header block: a line that starts with the name.
// Another header's value may quote the name (a subject may say anything) and is not that line.
size_t FindOwnLine(std::string_view head, std::string_view name) {
    for (size_t p = head.find(name); p != std::string_view::npos; p = head.find(name, p + 1))
        if (p == 0 || head[p - 1] == '\n') return p;
    return std::string_view::npos;
}

HeaderSplit SplitRaw(const std::string& raw) {
    HeaderSplit s;
    size_t blank = raw.find(kBlank);
    if (blank == std::string::npos) {
        s.head = raw;
    } else {
        s.head = raw.substr(0, blank + 2);
        s.rest = raw.substr(blank + 2);
        s.hasBlank = true;
    }
    return s;
}

}  // namespace

std::string clsMessage::RawMessage() const {
    HeaderSplit s;
    try {
        s = SplitRaw(RawText());
    } catch (const std::bad_alloc&) {
        Trap(MakeError(errs::OutOfMemory), "RawMessage");
        return RawText();
    }
    auto insert = [&](const std::string& line) {
        if (!s.hasBlank) return;
        s.head += line;
        s.head += "\r\n";
    };
    auto mark = [&](const std::string& name, bool on) {
        const std::string line = name + ": 1";
        if (on) {
            if (FindOwnLine(s.head, line + "\r\n") == std::string::npos) insert(line);
        } else {
            for (const std::string& what : {line + "\r\n", line})
                for (size_t p; (p = FindOwnLine(s.head, what)) != std::string::npos;) s.head.erase(p, what.size());
        }
    };
    mark("X-Message-Read", m_Read);
    mark("X-Message-Replied", Replied);
    if (FindOwnLine(s.head, "X-Receive-Date") == std::string::npos)
        insert("X-Receive-Date: " + platform::NowToTheSecond().toString("yyyy-MM-dd HH:mm:ss").toStdString());
    mark("X-Message-HighPriority", HighPriority);
    const std::string tagsLine = "X-Message-Tags: " + m_Tags;
    if (size_t p = FindOwnLine(s.head, "X-Message-Tags"); p != std::string::npos) {
        size_t eol = s.head.find("\r\n", p);
        if (eol == std::string::npos)
            Trap(MakeError(errs::InvalidCall), "RawMessage");  // the old tags line stays
        else
            s.head.replace(p, eol - p, tagsLine);
    } else {
        insert(tagsLine);
    }
    // The account the message came to, so that an answer goes out from it again; the first
    // account, which every message without the line belongs to, needs none.
    // One line at most, in the place of the first one there was.
    const bool ownAccount = m_FromAccount > 0 && m_FromAccount < kAccountLines;
    const std::string accountLine = "X-Message-Account: " + std::to_string(m_FromAccount);
    // Every line of that name goes, however a sender spelt it (any case, a blank before the
    // colon, folded onto more lines): the reader takes them all, and a line the message came with
    // must never choose the sender of an answer.
    size_t firstAt = std::string::npos;
    for (size_t at = 0; at < s.head.size();) {
        size_t end = s.head.find("\r\n", at);
        if (end == std::string::npos) break;
        size_t colon = at;
        while (colon < end && s.head[colon] != ':') ++colon;
        std::string_view name = std::string_view(s.head).substr(at, colon - at);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (colon < end && name.size() == 17 && systext::Lower(std::string(name)) == "x-message-account") {
            // Its continuation lines go with it.
            while (end + 2 < s.head.size() && (s.head[end + 2] == ' ' || s.head[end + 2] == '\t')) {
                const size_t next = s.head.find("\r\n", end + 2);
                if (next == std::string::npos) break;
                end = next;
            }
            s.head.erase(at, end + 2 - at);
            if (firstAt == std::string::npos) firstAt = at;
            continue;
        }
        at = end + 2;
    }
    if (ownAccount) {
        if (firstAt != std::string::npos) s.head.insert(firstAt, accountLine + "\r\n");
        else insert(accountLine);
    }
    return s.head + s.rest;
}

void clsMessage::RemoveReceiveDate() {
    std::string& raw = RawForChange();
    size_t blank = raw.find(kBlank);
    size_t headEnd = blank == std::string::npos ? raw.size() : blank + 2;
    const size_t p = FindOwnLine(std::string_view(raw).substr(0, headEnd), "X-Receive-Date");
    if (p == std::string::npos) return;
    size_t eol = raw.find("\r\n", p);
    raw.erase(p, eol == std::string::npos ? std::string::npos : eol + 2 - p);
}

void clsMessage::TagAsSpam() {
    try {
        if (Contains(m_Headers, "Subject: SPAM:")) return;
        std::string& raw = RawForChange();
        size_t blank = raw.find(kBlank);
        size_t headEnd = blank == std::string::npos ? raw.size() : blank + 2;
        std::string head = ReplaceAll(std::string_view(raw).substr(0, headEnd), "Subject: ", "Subject: SPAM: ");
        raw = head + raw.substr(headEnd);
    } catch (const std::bad_alloc&) {
        Trap(MakeError(errs::OutOfMemory), "TagAsSpam");
    }
}
