#include "shared/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "platform/CharsetLabels.h"
#include "platform/CodePage.h"
#include "shared/HtmlEntityTable.h"

namespace htmltext {

namespace {

constexpr std::string_view kNewLine = "\r\n";

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool StartsNoCase(std::string_view s, size_t at, std::string_view with) {
    if (s.size() - std::min(at, s.size()) < with.size()) return false;
    for (size_t i = 0; i < with.size(); ++i)
        if (Lower(s[at + i]) != with[i]) return false;
    return true;
}

size_t FindNoCase(std::string_view s, std::string_view what, size_t from) {
    for (size_t i = from; i + what.size() <= s.size(); ++i)
        if (StartsNoCase(s, i, what)) return i;
    return std::string_view::npos;
}

// Writes a character in UTF-8. A no-break space reads as a blank.
void AppendChar(std::string& out, char32_t cp) { systext::AppendChar(out, cp == 0xA0 ? U' ' : cp); }

void AppendEntityText(std::string& out, const char* text) {
    const std::string_view s(text);
    for (size_t i = 0; i < s.size();) AppendChar(out, systext::NextChar(s, i));
}

const NamedEntity* FindEntity(std::string_view name) {
    const auto* begin = std::begin(kNamedEntities);
    const auto* end = std::end(kNamedEntities);
    const auto* it = std::lower_bound(begin, end, name,
                                      [](const NamedEntity& e, std::string_view n) { return std::string_view(e.name) < n; });
    return it != end && std::string_view(it->name) == name ? it : nullptr;
}

// The reference at text[at] ("&..."): its length, or 0 when it is none; the character goes to out.
size_t DecodeReferenceAt(std::string_view text, size_t at, std::string& out) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const size_t digits = i;
        uint32_t cp = 0;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : IsAsciiDigit(text[i]))) {
            const char c = Lower(text[i]);
            if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
            ++i;
        }
        if (i == digits) return 0;
        if (i < text.size() && text[i] == ';') ++i;
        // Pages written for Windows number its code page's extra characters as 128 to 159.
        if (cp >= 0x80 && cp <= 0x9F) cp = systext::Cp1252Char((unsigned char)cp);
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        AppendChar(out, cp);
        return i - at;
    }
    size_t end = i;
    while (end < text.size() && (IsAsciiLetter(text[end]) || IsAsciiDigit(text[end]))) ++end;
    if (end == i) return 0;
    if (end < text.size() && text[end] == ';')
        if (const NamedEntity* e = FindEntity(text.substr(i, end - i))) {
            AppendEntityText(out, e->utf8);
            return end + 1 - at;
        }
    // Older pages leave the ";" off the commonest names: the longest such name that starts here.
    size_t best = 0;
    for (const char* legacy : kNamesWithoutSemicolon) {
        const size_t n = std::strlen(legacy);
        if (n > best && n <= end - i && text.compare(i, n, legacy) == 0) best = n;
    }
    if (best == 0) return 0;
    AppendEntityText(out, FindEntity(text.substr(i, best))->utf8);
    return best + 1;
}

bool OpensTagName(char c) { return IsAsciiLetter(c) || c == '!' || c == '?'; }
bool IsTagNameChar(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '!' || c == '?'; }

// Reads a tag's attributes from html[i] (just after its name) up to its ">", handing each name (in
// lower case) and value to onAttribute; returns where the ">" stands, the size when none does. A
// quoted value may hold ">" and line breaks; anywhere else a line break is a blank.
template <class OnAttribute>
size_t ReadAttributes(std::string_view in, size_t i, OnAttribute&& onAttribute) {
    while (i < in.size() && in[i] != '>') {
        if (IsHtmlSpace(in[i]) || in[i] == '/') {
            ++i;
            continue;
        }
        std::string attr;
        while (i < in.size() && !IsHtmlSpace(in[i]) && in[i] != '=' && in[i] != '>' && in[i] != '/')
            attr += Lower(in[i++]);
        while (i < in.size() && IsHtmlSpace(in[i])) ++i;
        if (i >= in.size() || in[i] != '=') continue;
        ++i;
        while (i < in.size() && IsHtmlSpace(in[i])) ++i;
        std::string_view value;
        if (i < in.size() && (in[i] == '"' || in[i] == '\'')) {
            const char quote = in[i++];
            const size_t end = in.find(quote, i);
            const size_t stop = end == std::string_view::npos ? in.size() : end;
            value = in.substr(i, stop - i);
            i = end == std::string_view::npos ? in.size() : end + 1;
        } else {
            const size_t start = i;
            while (i < in.size() && !IsHtmlSpace(in[i]) && in[i] != '>') ++i;
            value = in.substr(start, i - start);
        }
        onAttribute(std::string_view(attr), value);
    }
    return i;
}

// Tags whose start and end each end the line.
bool IsLineBlock(std::string_view tag) {
    static constexpr std::string_view kTags[] = {
        "div",     "li",     "tr",      "dt",     "dd",      "section", "article", "header",  "footer",
        "nav",     "aside",  "main",    "address", "center", "form",    "fieldset", "figure", "figcaption",
        "caption", "thead",  "tbody",   "tfoot",  "body",    "html",    "option",  "legend", "details",
        "summary", "menu"};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// Tags set off from their neighbours by a blank line.
bool IsParagraphBlock(std::string_view tag) {
    static constexpr std::string_view kTags[] = {"p",  "h1", "h2", "h3",    "h4",         "h5", "h6",
                                                 "ul", "ol", "dl", "table", "blockquote", "pre", "hr"};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

class Converter {
public:
    explicit Converter(std::string_view html) : in_(html) { out_.reserve(html.size()); }

    std::string Run() {
        size_t i = 0;
        while (i < in_.size()) {
            const char c = in_[i];
            if (c == '<') {
                i = Tag(i);
            } else if (c == '&') {
                std::string ch;
                const size_t n = DecodeReferenceAt(in_, i, ch);
                if (n) {
                    Text(ch);
                    i += n;
                } else {
                    Text("&");
                    ++i;
                }
            } else if (IsHtmlSpace(c) && pre_ == 0) {
                pendingSpace_ = true;
                ++i;
            } else if (pre_ > 0 && (c == '\r' || c == '\n')) {
                if (c == '\r' && i + 1 < in_.size() && in_[i + 1] == '\n') ++i;
                Break();
                ++i;
            } else {
                Text(std::string_view(&in_[i], 1));
                ++i;
            }
        }
        while (EndsWith(kNewLine)) out_.resize(out_.size() - kNewLine.size());
        return std::move(out_);
    }

private:
    bool EndsWith(std::string_view s) const {
        return out_.size() >= s.size() && std::string_view(out_).substr(out_.size() - s.size()) == s;
    }
    bool AtLineStart() const { return out_.empty() || EndsWith(kNewLine); }

    void Text(std::string_view s) {
        if (pendingSpace_ && !AtLineStart() && out_.back() != ' ' && out_.back() != '\t') out_ += ' ';
        pendingSpace_ = false;
        out_ += s;
    }

    // A line ends; blanks before the break are the last word's, not the line's.
    void Break() {
        while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t')) out_.pop_back();
        out_ += kNewLine;
        pendingSpace_ = false;
    }
    void EndLine() {
        if (!AtLineStart()) Break();
        pendingSpace_ = false;
    }
    void BlankLine() {
        if (out_.empty()) return;
        EndLine();
        if (!EndsWith("\r\n\r\n")) Break();
    }

    // Parses the tag at in_[at]; returns the position after it. A "<" that opens no tag is text.
    size_t Tag(size_t at) {
        if (in_.compare(at, 4, "<!--") == 0) {
            const size_t end = in_.find("-->", at + 4);
            return end == std::string_view::npos ? in_.size() : end + 3;
        }
        size_t i = at + 1;
        const bool closing = i < in_.size() && in_[i] == '/';
        if (closing) ++i;
        if (i >= in_.size() || !OpensTagName(in_[i])) {
            Text("<");
            return at + 1;
        }
        std::string name;
        while (i < in_.size() && IsTagNameChar(in_[i])) name += Lower(in_[i++]);
        std::string href;
        i = ReadAttributes(in_, i, [&href](std::string_view attr, std::string_view value) {
            if (attr == "href") href = DecodeReferences(value);
        });
        const size_t after = i < in_.size() ? i + 1 : in_.size();

        if (!closing && (name == "head" || name == "style" || name == "script" || name == "title")) {
            // What a page never shows; without its end tag the rest is shown rather than lost.
            const size_t end = NextEndTag(name, after);
            if (end == std::string_view::npos) return after;
            const size_t close = in_.find('>', end);
            return close == std::string_view::npos ? in_.size() : close + 1;
        }
        if (name == "br") {
            Break();
        } else if (IsParagraphBlock(name)) {
            BlankLine();
            if (name == "pre") pre_ = closing ? std::max(0, pre_ - 1) : pre_ + 1;
            if (name == "table") cells_ = 0;
        } else if (IsLineBlock(name)) {
            EndLine();
            if (name == "tr") cells_ = 0;
        } else if ((name == "td" || name == "th") && !closing) {
            // Cells of one row stay on its line, a tab apart.
            if (cells_++ > 0 && !AtLineStart()) {
                while (!out_.empty() && out_.back() == ' ') out_.pop_back();
                out_ += '\t';
                pendingSpace_ = false;
            }
        } else if (name == "a") {
            if (!closing && !href.empty() && href[0] != '#') {
                Text(href);
                pendingSpace_ = true;
            }
        }
        return after;
    }

    // Where the next end tag of `name` stands at or after `from` (npos when none does). The walk only
    // goes forward, so the place found is kept: a page of many "<style>"s and no end tag is read
    // through once, not once for each of them.
    size_t NextEndTag(const std::string& name, size_t from) {
        auto [it, fresh] = endTags_.try_emplace(name, std::string_view::npos);
        if (fresh || (it->second != std::string_view::npos && it->second < from))
            it->second = FindNoCase(in_, "</" + name, from);
        return it->second;
    }

    std::string_view in_;
    std::map<std::string, size_t> endTags_;
    std::string out_;
    bool pendingSpace_ = false;
    int pre_ = 0;
    int cells_ = 0;
};

}  // namespace

std::string DecodeReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&')
            if (const size_t n = DecodeReferenceAt(text, i, out)) {
                i += n;
                continue;
            }
        out += text[i++];
    }
    return out;
}

size_t TagEnd(std::string_view html, size_t at) {
    if (at >= html.size() || html[at] != '<') return std::string_view::npos;
    if (html.compare(at, 4, "<!--") == 0) {
        const size_t end = html.find("-->", at + 4);
        return end == std::string_view::npos ? html.size() : end + 3;
    }
    size_t i = at + 1;
    if (i < html.size() && html[i] == '/') ++i;
    if (i >= html.size() || !OpensTagName(html[i])) return std::string_view::npos;
    while (i < html.size() && IsTagNameChar(html[i])) ++i;
    i = ReadAttributes(html, i, [](std::string_view, std::string_view) {});
    return i < html.size() ? i + 1 : html.size();
}

namespace {

// The charset named in a Content-Type value ("text/html; charset=koi8-r"); empty when none is.
std::string_view CharsetInContentValue(std::string_view value) {
    for (size_t p = FindNoCase(value, "charset", 0); p != std::string_view::npos; p = FindNoCase(value, "charset", p + 1)) {
        size_t i = p + 7;
        while (i < value.size() && IsHtmlSpace(value[i])) ++i;
        if (i >= value.size() || value[i] != '=') continue;
        ++i;
        while (i < value.size() && IsHtmlSpace(value[i])) ++i;
        if (i < value.size() && (value[i] == '"' || value[i] == '\'')) {
            const size_t end = value.find(value[i], i + 1);
            if (end == std::string_view::npos) return {};
            return value.substr(i + 1, end - i - 1);
        }
        const size_t start = i;
        while (i < value.size() && !IsHtmlSpace(value[i]) && value[i] != ';') ++i;
        return value.substr(start, i - start);
    }
    return {};
}

}  // namespace

std::string DeclaredCharset(std::string_view page) {
    // Browsers read a page's declaration from its first 1024 bytes only, so that finding it never
    // costs a pass over the page.
    const std::string_view head = page.substr(0, std::min<size_t>(page.size(), 1024));
    for (size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
        if (head.compare(at, 4, "<!--") == 0) {
            const size_t end = head.find("-->", at + 4);
            if (end == std::string_view::npos) break;
            at = end + 2;
            continue;
        }
        if (!StartsNoCase(head, at + 1, "meta") || at + 5 >= head.size() ||
            !(IsHtmlSpace(head[at + 5]) || head[at + 5] == '/'))
            continue;
        std::string charset, content;
        bool contentType = false;
        const size_t end = ReadAttributes(head, at + 5, [&](std::string_view attr, std::string_view value) {
            if (attr == "charset" && charset.empty()) charset = value;
            else if (attr == "content" && content.empty()) content = value;
            else if (attr == "http-equiv") contentType = value.size() == 12 && StartsNoCase(value, 0, "content-type");
        });
        if (end >= head.size()) break;   // the tag runs past what is read
        if (charset.empty() && contentType) charset = CharsetInContentValue(content);
        std::string label(charset);
        while (!label.empty() && IsHtmlSpace(label.back())) label.pop_back();
        size_t lead = 0;
        while (lead < label.size() && IsHtmlSpace(label[lead])) ++lead;
        label.erase(0, lead);
        if (label.empty()) continue;
        for (char& c : label) c = Lower(c);
        // A page whose declaration could be read as ASCII is not in UTF-16, whatever it says or
        // under whichever of UTF-16's labels.
        if (platform::CharsetOfLabel(label).rfind("utf-16", 0) == 0) return "utf-8";
        if (label == "x-user-defined") return "windows-1252";
        return label;
    }
    return {};
}

std::string ToPlainText(std::string_view html) {
    const std::string text = platform::SystemText(html);
    return Converter(text).Run();
}

}  // namespace htmltext
