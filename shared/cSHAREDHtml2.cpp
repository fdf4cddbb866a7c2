#include "shared/cSHAREDHtml2.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedMath.h"
#include "shared/cSharedText.h"
#include "text/Glint2.h"
#include "text/Latin1Entities.h"

namespace {

// Where users are sent to get a complete installation again.
constexpr const char* kMakerWebAddress = "https://corvex.example.org";

bool IsBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string TrimSpaces(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Named entities for the codes 161 to 255; 162 and 223 have none here and stay as they are.
const char* EntityName(int code) {
    return code < 161 || code == 162 || code == 223 ? "" : kLatin1EntityNames[code - 160];
}

}  // namespace

std::string MissingGlint2Message() {
    return std::string("This program requires 'Glint2.dll' to operate correctly. Please reinstall from ") +
           kMakerWebAddress + " to fix this problem";
}

// ---- binding --------------------------------------------------------------------------------------

HtmlConversion::HtmlConversion(std::string libraryName, std::string module, bool firstUseCheck)
    : libraryName_(std::move(libraryName)), module_(std::move(module)), firstUseCheck_(firstUseCheck) {}

HtmlConversion::~HtmlConversion() = default;  // the library stays mapped for the process's life

std::string HtmlConversion::LibraryFileName() const { return "lib" + libraryName_ + ".so"; }

std::string HtmlConversion::LoadedFrom() const { return loadedFrom_; }

Result<void> HtmlConversion::Load() {
    if (library_ && library_->isLoaded()) return {};
    const std::string file = LibraryFileName();
    const std::string dir = platform::LibraryFolder();
    const std::string path = dir + "/" + file;
    if (dir.empty() || !QFileInfo::exists(QFile::decodeName(path.c_str())))
        return RunError{errs::FileNotFound, "File not found: " + file};
    auto lib = std::make_unique<QLibrary>(QFile::decodeName(path.c_str()));
    if (!lib->load()) return RunError{48, "Error in loading DLL " + file};
    library_ = std::move(lib);
    loadedFrom_ = path;
    exports_.clear();
    return {};
}

Result<void*> HtmlConversion::Resolve(const char* name) {
    auto it = exports_.find(name);
    if (it != exports_.end()) return it->second;
    Result<void> loaded = Load();
    if (!loaded.ok()) return loaded.error();
    void* p = reinterpret_cast<void*>(library_->resolve(name));
    if (!p) return RunError{453, std::string("Can't find DLL entry point ") + name + " in " + LibraryFileName()};
    exports_.emplace(name, p);
    return p;
}

void HtmlConversion::Initialise() {
    if (!firstUseCheck_ || done_) return;
    done_ = true;
    ErrorTrap trap("Initialise", module_);
    std::string sample = "<b>Glint</b>";
    Result<void> r = NativeInPlace("cStripHTML", sample);
    if (r.ok()) return;
    if (r.error().number == errs::FileNotFound || r.error().number == 48)
        platform::MsgBox(MissingGlint2Message(), platform::vbOKOnly);
    else
        trap(r.error());
}

Result<void> HtmlConversion::NativeInPlace(const char* exportName, std::string& text) {
    Result<GlintInPlaceFn> fn = Export<GlintInPlaceFn>(exportName);
    if (!fn.ok()) return fn.error();
    // std::string keeps a NUL behind its last byte, so the buffer is the text's length plus its NUL.
    fn.value()(text.data());
    return {};
}

Result<void> HtmlConversion::NativeRemoveChar(std::string& text, unsigned char ch) {
    Result<GlintRemoveCharFn> fn = Export<GlintRemoveCharFn>("cRemoveChar");
    if (!fn.ok()) return fn.error();
    fn.value()(text.data(), ch);
    return {};
}

Result<std::string> HtmlConversion::NativeTwoBuffer(const char* exportName, std::string& text) {
    Result<GlintTwoBufferFn> fn = Export<GlintTwoBufferFn>(exportName);
    if (!fn.ok()) return fn.error();
    // Every two-buffer export writes its whole text, NUL included, into the work buffer before it
    // reads any of it, so the buffer is left unfilled: filling twice the text's length cost more
    // than the call.
    const size_t size = 2 * text.size();
    std::unique_ptr<char[]> work(new char[size + 1]);
    work[size] = '\0';
    fn.value()(text.data(), work.get());
    return std::string(work.get(), strnlen(work.get(), size));
}

// ---- members --------------------------------------------------------------------------------------

void HtmlConversion::StripHtml(std::string& StringToAlter) {
    ErrorTrap trap("StripHtml", module_);
    Initialise();
    if (IsBlank(StringToAlter)) return;
    if (StringToAlter.find('<') != std::string::npos && StringToAlter.find('>') != std::string::npos) {
        // Each style block goes, the text around them gathered in one pass: erasing them one by one
        // moved the rest of the text once for each.
        std::string kept;
        size_t copied = 0;   // the text before this is in `kept`, style blocks left out
        while (true) {
            const size_t p = htmltags::FindNoCase(StringToAlter, "<style>", copied);
            if (p == std::string::npos) break;
            const size_t q = htmltags::FindNoCase(StringToAlter, "</style>", p + 1);
            if (q == std::string::npos) break;
            kept.append(StringToAlter, copied, p - copied);
            copied = q + 8;
        }
        if (copied > 0) StringToAlter = kept.append(StringToAlter, copied, std::string::npos);
        Result<void> r = NativeInPlace("cStripHTML", StringToAlter);
        if (!r.ok()) trap(r.error());
    }
    CutOffNull(StringToAlter);
}

void HtmlConversion::HtmlToChar(std::string& StringToStrip) {
    ErrorTrap trap("HtmlToChar", module_);
    Initialise();
    if (IsBlank(StringToStrip)) return;
    if (StringToStrip.find('&') == std::string::npos) {
        // Every entity the library decodes starts with "&", so without one it would hand the text back
        // cut at its NUL. The export is still bound, so a missing library is logged the same way.
        Result<GlintTwoBufferFn> fn = Export<GlintTwoBufferFn>("cHtmlToChar");
        if (!fn.ok()) {
            trap(fn.error());
            return;
        }
        CutOffNull(StringToStrip);
        return;
    }
    Result<std::string> r = NativeTwoBuffer("cHtmlToChar", StringToStrip);
    if (!r.ok()) {
        trap(r.error());  // the text keeps its entities rather than becoming the blank work text
        return;
    }
    StringToStrip = std::move(r).value();
}

void HtmlConversion::CharToHtml(std::string& StringToStrip) {
    Initialise();
    if (IsBlank(StringToStrip)) return;
    // Each character becomes an entity made of letters, digits, "&" and ";" only, none of which is
    // itself replaced later, so one pass gives what the replacements in turn would.
    std::string out;
    out.reserve(StringToStrip.size() + StringToStrip.size() / 4);
    // By character, not byte: a letter beyond Latin-1 stays as its UTF-8.
    for (size_t i = 0; i < StringToStrip.size();) {
        const size_t start = i;
        const char32_t c = systext::NextChar(StringToStrip, i);
        const char* name = nullptr;
        switch (c) {
            case '"': name = "quot"; break;
            case ' ': name = "nbsp"; break;
            case '<': name = "lt"; break;
            case '>': name = "gt"; break;
            case 0x2013: name = "ndash"; break;
            case 0x2014: name = "mdash"; break;
            default:
                if (c < 256 && *EntityName(static_cast<unsigned char>(c))) name = EntityName(static_cast<unsigned char>(c));
        }
        if (name) {
            out += '&';
            out += name;
            out += ';';
        } else if (c >= 0x80 && i - start == 1) {
            systext::AppendChar(out, c);  // an older Windows-1252 byte
        } else {
            out.append(StringToStrip, start, i - start);
        }
    }
    StringToStrip = std::move(out);
}

namespace {

// Numeric references whose text is replaced as written, before any number is read.
constexpr std::pair<std::string_view, std::string_view> kKnownNumeric[] = {
    {"&#8230;", "..."}, {"&#8220;", "\""}, {"&#8221;", "\""}, {"&#8243;", "\""}, {"&#8216;", "'"},
    {"&#8217;", "'"},   {"&#8242;", "'"},  {"&#8212;", "-"},  {"&#8211;", "-"},  {"&#8364;", "\xE2\x82\xAC"},
    {"&#8226;", "\xE2\x80\xA2"}};
// The walk below tries these only after "&#8".
static_assert([] {
    for (const auto& known : kKnownNumeric)
        if (known.first.substr(0, 3) != "&#8") return false;
    return true;
}());

// What the reference "&#" + number + ";" becomes (empty: it is removed).
std::string NumericReference(const std::string& number) {
    // Plain digits, as references are written, read the same as the general reading gives them.
    const bool digits = !number.empty() && number.size() <= 9 &&
                        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    const double n = digits ? double(std::stol(number)) : LeadingNumber(number);
    std::string with;
    const double code = std::nearbyint(n);
    if (code >= 128 && code < 160) {
        // Pages written for Windows use these numbers for the page's own punctuation.
        with = platform::SystemText(std::string(1, static_cast<char>(static_cast<int>(code))));
    } else if (n > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        systext::AppendChar(with, static_cast<char32_t>(code));
    }
    return with;
}

bool StartsWith(const std::string& s, size_t at, std::string_view with, bool matchCase) {
    if (s.size() - at < with.size()) return false;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };  // ASCII letters only
    for (size_t k = 0; k < with.size(); ++k) {
        const unsigned char a = s[at + k], b = with[k];
        if (a != b && (matchCase || lower(a) != lower(b))) return false;
    }
    return true;
}

// The references in one walk, each decoded where it stands. That is what the replacements in turn
// give unless a replacement or a removal can join its neighbours into a new reference, or a
// reference's number holds another "&": then nothing is returned and the caller replaces in turn.
std::optional<std::string> ConstRefsInOneWalk(const std::string& s) {
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"&hellip;", "..."}, {"&bull;", "\xE2\x80\xA2"}, {"&prime;", "'"}, {"&Prime;", "\""}};
    // The walk tries these only where h, b or p (either case) follows the "&".
    static_assert([] {
        for (const auto& named : kNamed)
            if (const char c = char(named.first[1] | 0x20); c != 'h' && c != 'b' && c != 'p') return false;
        return true;
    }());
    std::string out;
    out.reserve(s.size());
    size_t r = 0;
    while (r < s.size()) {
        const size_t amp = s.find('&', r);
        if (amp == std::string::npos) break;
        out.append(s, r, amp - r);
        r = amp;
        if (r + 1 < s.size() && s[r + 1] == '#') {
            bool known = false;
            // Every known reference's number starts with 8.
            if (r + 2 < s.size() && s[r + 2] == '8') {
                for (const auto& [ref, with] : kKnownNumeric) {
                    if (!StartsWith(s, r, ref, true)) continue;
                    out += with;
                    r += ref.size();
                    known = true;
                    break;
                }
            }
            if (known) continue;
            const size_t q = s.find(';', r);
            if (q == std::string::npos) break;  // the numeric pass stops; no entity follows without a ";"
            const std::string number = s.substr(r + 2, q - r - 2);
            if (number.find('&') != std::string::npos) return std::nullopt;
            const std::string with = NumericReference(number);
            if (with.find_first_of("&#") != std::string::npos) return std::nullopt;
            if (with.empty() && !out.empty() && out.back() == '&' && q + 1 < s.size() && s[q + 1] == '#')
                return std::nullopt;
            out += with;
            r = q + 1;
            continue;
        }
        bool named = false;
        // The names start with h, b or p in either case.
        const char first = r + 1 < s.size() ? char(s[r + 1] | 0x20) : '\0';
        if (first == 'h' || first == 'b' || first == 'p') {
            for (size_t k = 0; k < std::size(kNamed); ++k) {
                // "&hellip;" and "&bull;" in any case, the two primes exactly.
                if (!StartsWith(s, r, kNamed[k].first, k >= 2)) continue;
                out += kNamed[k].second;
                r += kNamed[k].first.size();
                named = true;
                break;
            }
        }
        if (named) continue;
        out += '&';
        ++r;
    }
    out.append(s, r, std::string::npos);
    return out;
}

}  // namespace

void HtmlConversion::HTMLConstToChar(std::string& StringToStrip) {
    if (IsBlank(StringToStrip)) return;
    std::string& s = StringToStrip;
    // Every reference below starts with "&", which only matches itself case-blind.
    if (s.find('&') == std::string::npos) return;
    if (std::optional<std::string> walked = ConstRefsInOneWalk(s)) {
        s = std::move(*walked);
        return;
    }
    s = htmltags::ReplaceAll(s, "&hellip;", "...", false);
    s = htmltags::ReplaceAll(s, "&bull;", "\xE2\x80\xA2", false);
    s = htmltags::ReplaceAll(s, "&prime;", "'", true);
    s = htmltags::ReplaceAll(s, "&Prime;", "\"", true);
    if (s.find("&#") == std::string::npos) return;
    for (const auto& [ref, ch] : kKnownNumeric) s = htmltags::ReplaceAll(s, std::string(ref), std::string(ch), false);
    // One reference at a time, every occurrence of it at once, then again from the first "&#": a
    // replaced character can join its neighbours into a new reference. Nothing before the reference
    // just found holds "&#", so the search and the replacement start there (one back for a join).
    size_t from = 0;
    while (true) {
        const size_t p = s.find("&#", from);
        if (p == std::string::npos) break;
        const size_t q = s.find(';', p);
        if (q == std::string::npos) break;
        const std::string number = s.substr(p + 2, q - p - 2);
        s = s.substr(0, p) + htmltags::ReplaceAll(s.substr(p), "&#" + number + ";", NumericReference(number), true);
        from = p == 0 ? 0 : p - 1;
    }
}

void HtmlConversion::MyReplace(std::string& StringToAlter, const std::string& LookFor, const std::string& ReplaceWith,
                               bool MatchCase) {
    StringToAlter = htmltags::ReplaceAll(StringToAlter, LookFor, ReplaceWith, MatchCase);
}

void HtmlConversion::MyReplaceNoCaps(std::string& StringToAlter, const std::string& LookFor,
                                     const std::string& ReplaceWith) {
    MyReplace(StringToAlter, LookFor, ReplaceWith, true);
}

void HtmlConversion::RemoveChar(std::string& Sentence, const std::string& CharToRemove) {
    ErrorTrap trap("RemoveChar", module_);
    Initialise();
    if (CharToRemove.empty()) return;
    Result<void> r = NativeRemoveChar(Sentence, static_cast<unsigned char>(CharToRemove[0]));
    if (!r.ok()) trap(r.error());
    CutOffNull(Sentence);
}

void HtmlConversion::CutOffNull(std::string& StringToCut) {
    const size_t z = StringToCut.find('\0');
    if (z != std::string::npos) StringToCut.resize(z);
}

void HtmlConversion::TrimHeadTags(std::string& LoadedString) {
    const size_t p = htmltags::FindNoCase(LoadedString, "</head>");
    if (p != std::string::npos) LoadedString = LoadedString.substr(p + 7);
}

void HtmlConversion::ConvertBR(std::string& LoadedString) {
    LoadedString = htmltags::ReplaceAll(LoadedString, "<BR>", "\r\n", false);
}

void HtmlConversion::ConvertToFolivoFormatting(std::string& LoadedString) {
    ErrorTrap trap("ConvertToFolivoFormatting", module_);
    Initialise();
    if (IsBlank(LoadedString)) return;
    LoadedString = htmltags::ReplaceAll(LoadedString, "[pb]", "[pb]\r\n", false);
    Result<std::string> r = NativeTwoBuffer("cConvertKnownFormatting", LoadedString);
    if (!r.ok()) {
        trap(r.error());
        return;
    }
    if (!IsBlank(r.value())) LoadedString = std::move(r).value();
}

std::string HtmlConversion::CleanWord(const std::string& Word) {
    if (Word.empty()) return "";
    std::string w = Word;
    for (const char* c : {".", ":", "^", "'", ","}) RemoveChar(w, c);
    MyReplace(w, "@", "a");
    MyReplace(w, "1", "i");
    MyReplace(w, "()", "o");
    MyReplace(w, "0", "o");
    MyReplace(w, "_", " ");
    for (const char* c : {"-", "~", "(", ")", "{", "}"}) RemoveChar(w, c);
    return TrimSpaces(w);
}

void HtmlConversion::RemoveExtraSpaces(std::string& StringToClean) {
    ErrorTrap trap("RemoveExtraSpaces", module_);
    Initialise();
    Result<std::string> r = NativeTwoBuffer("cRemoveExtraSpaces", StringToClean);
    if (!r.ok()) {
        trap(r.error());
        return;
    }
    StringToClean = std::move(r).value();
}

int32_t HtmlConversion::cInstr(const std::string& SearchIn, const std::string& LookFor) {
    const size_t p = htmltags::FindNoCase(SearchIn, LookFor);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
}

void HtmlConversion::HtmlToPlainText(std::string& StringToConvert) {
    Initialise();
    if (IsBlank(StringToConvert)) return;
    TrimHeadTags(StringToConvert);
    ConvertBR(StringToConvert);
    HtmlToChar(StringToConvert);
    HTMLConstToChar(StringToConvert);
    StripHtml(StringToConvert);
    MyReplace(StringToConvert, "\r\r", "\r\n", true);
    MyReplace(StringToConvert, "\n\n", "\r\n", true);
}

void HtmlConversion::HtmlToFolivoText(std::string& StringToConvert) {
    Initialise();
    if (IsBlank(StringToConvert)) return;
    TrimHeadTags(StringToConvert);
    ConvertBR(StringToConvert);
    HtmlToChar(StringToConvert);
    HTMLConstToChar(StringToConvert);
    ConvertToFolivoFormatting(StringToConvert);
    StripHtml(StringToConvert);
    MyReplace(StringToConvert, "\r\r", "\r\n", true);
    MyReplace(StringToConvert, "\n\n", "\r\n", true);
}

std::string HtmlConversion::ReplaceUsingC(const std::string& MainString, const std::string& LookFor,
                                          const std::string& ReplaceWith) {
    Initialise();
    if (MainString.empty()) return "";
    // Equal lengths are replaced the same way: the caller asked for every occurrence to change.
    std::string s = htmltags::ReplaceAll(MainString, LookFor, ReplaceWith, false);
    return SharedText().cTrim(s);
}

Result<int32_t> HtmlConversion::CalcWordCount(const std::string& TextString) {
    if (TextString.empty()) return 0;
    Result<GlintWordCountFn> fn = Export<GlintWordCountFn>("cWordCount");
    if (!fn.ok()) return fn.error();
    return fn.value()(TextString.c_str());
}

// ---- tagged values ------------------------------------------------------------------------------

void HtmlConversion::ExtractXMLArray(const std::string& XMLData, const std::string& XMLOpenTag,
                                     const std::string& XMLCloseTag, const std::string& ElementCloseTag,
                                     std::vector<std::string>& DataArray) {
    htmltags::ExtractXMLArray(XMLData, XMLOpenTag, XMLCloseTag, ElementCloseTag, DataArray);
}
std::string HtmlConversion::ExtractBetweenTags(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractBetweenTags(d, s, e);
}
double HtmlConversion::ExtractFloat(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractFloat(d, s, e);
}
Result<int32_t> HtmlConversion::ExtractInt(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractInt(d, s, e);
}
bool HtmlConversion::ExtractBool(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractBool(d, s, e);
}
QDateTime HtmlConversion::ExtractDate(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractDate(d, s, e);
}
std::string HtmlConversion::ExtractString(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractString(d, s, e);
}
std::string HtmlConversion::ExtractWithTags(const std::string& d, const std::string& s, const std::string& e) {
    return htmltags::ExtractWithTags(d, s, e);
}
std::string HtmlConversion::EncloseInt(int32_t n, const std::string& s, const std::string& e) {
    return htmltags::EncloseInt(n, s, e);
}
std::string HtmlConversion::EncloseFloat(double n, const std::string& s, const std::string& e) {
    return htmltags::EncloseFloat(n, s, e);
}
std::string HtmlConversion::EncloseString(const std::string& t, const std::string& s, const std::string& e) {
    return htmltags::EncloseString(t, s, e);
}
std::string HtmlConversion::EncloseDate(const QDateTime& d, const std::string& s, const std::string& e) {
    return htmltags::EncloseDate(d, s, e);
}
std::string HtmlConversion::EncloseBool(bool b, const std::string& s, const std::string& e) {
    return htmltags::EncloseBool(b, s, e);
}
std::string HtmlConversion::HtmlEncode(const std::string& t) { return htmltags::HtmlEncode(t); }
std::string HtmlConversion::HtmlDecode(const std::string& t) { return htmltags::HtmlDecode(t); }
std::string HtmlConversion::ReplaceBetweenTags(const std::string& t, const std::string& o, const std::string& c,
                                               const std::string& w) {
    return htmltags::ReplaceBetweenTags(t, o, c, w);
}

// ---- the Glint2 class -----------------------------------------------------------------------------

cSHAREDHtml2::cSHAREDHtml2() : HtmlConversion("Glint2", "cHtml2", true) {}

std::string cSHAREDHtml2::ByteArrayToString(const std::vector<unsigned char>& ByteArray, long LowerBound) {
    ErrorTrap trap("ByteArrayToString", module());
    Initialise();
    const long upper = LowerBound + static_cast<long>(ByteArray.size()) - 1;
    const long n = upper;
    if (n <= 0) return "";  // an empty array, or one indexed 0 to 0
    std::string text(static_cast<size_t>(n), ' ');
    // The copy starts at element 0 or element 1, whichever the array has as its first or second index.
    const long firstIndex = LowerBound == 0 ? 0 : 1;
    const long offset = firstIndex - LowerBound;
    if (offset < 0 || offset + n > static_cast<long>(ByteArray.size())) {
        trap(errs::SubscriptRange);
    } else {
        Result<GlintByteArrayToStringFn> fn = Export<GlintByteArrayToStringFn>("cByteArrayToString");
        if (fn.ok()) fn.value()(ByteArray.data() + offset, static_cast<int32_t>(n), text.data());
        else trap(fn.error());
    }
    return SharedText().cTrim(text);
}

std::string cSHAREDHtml2::DecodeMime64(const std::string& Content) {
    ErrorTrap trap("DecodeMime64", module());
    Initialise();
    std::string text = htmltags::ReplaceAll(Content, "\r\n", "", true);
    if (text.empty()) return "";
    const size_t n = text.size();
    text += '1';  // not a pad: every whole group is decoded, pads as zero bits
    std::string out(3 * ((n + 1) / 4), '\0');
    Result<GlintDecode64Fn> fn = Export<GlintDecode64Fn>("cDecode64String");
    if (!fn.ok()) {
        trap(fn.error());
        return "";
    }
    const int32_t got = fn.value()(text.c_str(), reinterpret_cast<unsigned char*>(out.data()), static_cast<int32_t>(n));
    out.resize(static_cast<size_t>(std::max(got, 0)));
    return out;
}

std::string cSHAREDHtml2::DecodeMime64Exact(const std::string& Content) {
    ErrorTrap trap("DecodeMime64", module());
    Initialise();
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Split into runs that each end at a padded group (or the end), keeping alphabet characters only.
    std::vector<std::string> runs(1);
    runs.back().reserve(Content.size());
    auto inAlphabet = [](char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; };
    // Once a padded group has ended the data, a following line goes on with it only when it holds
    // nothing but Base64 characters: a list footer or a signature after the data is not decoded
    // into the file.
    bool padded = false;
    bool lineStart = true;
    for (size_t at = 0; at < Content.size(); ++at) {
        const char c = Content[at];
        if (c == '\r' || c == '\n') {
            lineStart = true;
            continue;
        }
        if (lineStart && padded) {
            size_t end = Content.find_first_of("\r\n", at);
            if (end == std::string::npos) end = Content.size();
            size_t last = end;
            while (last > at && (Content[last - 1] == ' ' || Content[last - 1] == '\t')) --last;
            bool data = true;
            for (size_t k = at; k < last && data; ++k) data = Content[k] == '=' || inAlphabet(Content[k]);
            if (!data) break;
        }
        lineStart = false;
        std::string& run = runs.back();
        if (c == '=') {
            // A pad completes the current group; pads in excess (or with no data before them) add nothing.
            if (run.size() % 4 >= 2) {
                run += '=';
                if (run.size() % 4 == 0) runs.emplace_back();
                padded = true;
            }
        } else if (inAlphabet(c)) {
            if (!run.empty() && run.back() == '=') runs.emplace_back();
            runs.back() += c;
        }
    }
    Result<GlintDecode64Fn> fn = Export<GlintDecode64Fn>("cDecode64");
    if (!fn.ok()) {
        trap(fn.error());
        return "";
    }
    std::string out;
    for (std::string& run : runs) {
        // An unpadded last group of two or three characters still holds one or two whole bytes.
        if (run.size() % 4 == 1) run.pop_back();
        if (run.size() % 4 == 2) run += "==";
        if (run.size() % 4 == 3) run += '=';
        if (run.empty()) continue;
        const size_t at = out.size();
        out.resize(at + 3 * (run.size() / 4));
        const int32_t got = fn.value()(run.c_str(), reinterpret_cast<unsigned char*>(out.data() + at),
                                       static_cast<int32_t>(run.size()) - 1);
        out.resize(at + static_cast<size_t>(std::max(got, 0)));
    }
    return out;
}

std::string cSHAREDHtml2::EncodeMime64String(const std::string& Content) {
    ErrorTrap trap("EncodeMime64String", module());
    Initialise();
    if (Content.empty()) return "";
    std::string out(4 * ((Content.size() + 2) / 3), ' ');
    Result<GlintEncode64Fn> fn = Export<GlintEncode64Fn>("cEncode64String");
    if (!fn.ok()) {
        trap(fn.error());
        return "";
    }
    fn.value()(reinterpret_cast<const unsigned char*>(Content.data()), out.data(), static_cast<int32_t>(Content.size()));
    return SharedText().cTrim(out);
}

std::vector<unsigned char> cSHAREDHtml2::EncodeMime64Array(const std::vector<unsigned char>& InArr) {
    ErrorTrap trap("EncodeMime64Array", module());
    Initialise();
    if (InArr.empty()) return InArr;
    std::vector<unsigned char> out(4 * ((InArr.size() + 2) / 3));
    Result<GlintEncode64Fn> fn = Export<GlintEncode64Fn>("cEncode64");
    if (!fn.ok()) {
        trap(fn.error());
        return InArr;
    }
    fn.value()(InArr.data(), reinterpret_cast<char*>(out.data()), static_cast<int32_t>(InArr.size()));
    return out;
}

cSHAREDHtml2& SharedHtml2() {
    static cSHAREDHtml2 instance;
    return instance;
}
