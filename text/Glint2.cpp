// The native text library: byte loops over caller-owned, NUL-terminated 8-bit buffers.
// Nothing here allocates; the only state is the base64 tables, built on first use.
#define GLINT_BUILDING 1
#include "text/Glint2.h"
#include "text/Latin1Entities.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

inline unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Only the ASCII letters fold; bytes 128-255 match only themselves.
inline bool CaseBlindEqual(unsigned char a, unsigned char b) { return a == b || upperAscii(a) == upperAscii(b); }

inline bool matchesAt(const unsigned char* s, const unsigned char* find, size_t findLen, bool caseBlind) {
    for (size_t k = 0; k < findLen; ++k) {
        // A NUL in the source never equals a find byte (find holds none), so the match stops at the end.
        if (caseBlind ? !CaseBlindEqual(s[k], find[k]) : s[k] != find[k]) return false;
    }
    return true;
}

constexpr size_t kNone = static_cast<size_t>(-1);

// A find text with what a scan needs to know about it.
struct Needle {
    Needle(const char* find, bool blind)
        : bytes(reinterpret_cast<const unsigned char*>(find)), length(std::strlen(find)), caseBlind(blind) {
        if (length) {
            first = bytes[0];
            const unsigned char up = upperAscii(first);
            foldsFirst = caseBlind && up >= 'A' && up <= 'Z';
        }
    }
    const unsigned char* bytes;
    size_t length;
    bool caseBlind;
    unsigned char first = 0;
    bool foldsFirst = false;  // the first byte is a letter that also matches its other case
};

// The leftmost match at or after `from` in a text of `len` bytes, kNone when there is none.
// The library's texts are mail bodies: most passes find nothing, so the scan leans on memchr/memmem
// and only compares where the first byte already fits.
size_t findFrom(const unsigned char* s, size_t len, const Needle& n, size_t from) {
    if (n.length == 0 || from >= len || len - from < n.length) return kNone;
    const size_t last = len - n.length;  // the last position a whole match fits
    if (!n.caseBlind) {
        const void* hit = memmem(s + from, len - from, n.bytes, n.length);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - s) : kNone;
    }
    if (n.foldsFirst) {
        for (size_t i = from; i <= last; ++i)
            if (matchesAt(s + i, n.bytes, n.length, true)) return i;
        return kNone;
    }
    for (size_t i = from; i <= last;) {
        const void* hit = std::memchr(s + i, n.first, last + 1 - i);
        if (!hit) return kNone;
        i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - s);
        if (matchesAt(s + i, n.bytes, n.length, true)) return i;
        ++i;
    }
    return kNone;
}

// Writes the source with every match replaced, given its first match; returns the result's length.
// The runs between matches move as blocks (memmove: a caller may hand one buffer as both).
size_t replaceFrom(const unsigned char* s, size_t len, char* destination, const Needle& n, const char* replacement,
                   size_t replLen, size_t hit) {
    size_t read = 0, out = 0;
    while (hit != kNone) {
        std::memmove(destination + out, s + read, hit - read);
        out += hit - read;
        std::memcpy(destination + out, replacement, replLen);
        out += replLen;
        read = hit + n.length;
        hit = findFrom(s, len, n, read);
    }
    std::memmove(destination + out, s + read, len - read);
    out += len - read;
    destination[out] = '\0';
    return out;
}

// Left to right, non-overlapping; the replacement is never rescanned and an empty find matches nothing.
void replaceAll(const char* source, char* destination, const char* find, const char* replacement, bool caseBlind) {
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const size_t len = std::strlen(source);
    const Needle n(find, caseBlind);
    replaceFrom(s, len, destination, n, replacement, std::strlen(replacement), findFrom(s, len, n, 0));
}

// A chain of replace passes: each pass reads the text buffer and writes the work buffer, which is
// copied back before the next pass. So the work buffer ends with the result and the text buffer with
// every pass but the last applied. No pass lengthens the text, so both buffers stay within its size.
//
// A pass that finds nothing rewrites both buffers with the bytes they already hold, so it is skipped;
// only the first pass (which fills the work buffer) and the text buffer's last copy are made up for.
// That leaves every byte of both buffers, behind the NUL too, as the full chain leaves it.
class Chain {
public:
    Chain(char* text, char* work) : text_(text), work_(work), len_(std::strlen(text)) {}
    ~Chain() {
        if (ranAny_ && !ranLast_) std::memcpy(text_, work_, len_ + 1);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Whether the pass replaced anything.
    bool pass(const char* find, const char* replacement, bool caseBlind) {
        const Needle n(find, caseBlind);
        const size_t hit = locate(n);
        if (hit == kNone) {
            if (!started_) std::memcpy(work_, text_, len_ + 1);
            started_ = true;
            ranLast_ = false;
            return false;
        }
        if (started_) std::memcpy(text_, work_, len_ + 1);
        len_ = replaceFrom(reinterpret_cast<const unsigned char*>(text_), len_, work_, n, replacement,
                           std::strlen(replacement), hit);
        started_ = ranAny_ = ranLast_ = true;
        std::memset(absent_, 0, sizeof absent_);
        return true;
    }
    bool cs(const char* find, const char* replacement) { return pass(find, replacement, false); }
    bool cb(const char* find, const char* replacement) { return pass(find, replacement, true); }

private:
    // The first match in the current text. Most passes of a chain share a first byte ("&"), so a
    // byte found missing stays known missing until a pass changes the text.
    size_t locate(const Needle& n) {
        const auto* cur = reinterpret_cast<const unsigned char*>(started_ ? work_ : text_);
        if (n.length == 0 || n.foldsFirst) return findFrom(cur, len_, n, 0);
        if (absent_[n.first]) return kNone;
        const void* first = std::memchr(cur, n.first, len_);
        if (!first) {
            absent_[n.first] = true;
            return kNone;
        }
        return findFrom(cur, len_, n, static_cast<size_t>(static_cast<const unsigned char*>(first) - cur));
    }

    char* text_;
    char* work_;
    size_t len_;             // of the current text: the text buffer's before the first pass, then the work buffer's
    bool started_ = false;   // the work buffer holds the current text
    bool ranAny_ = false;    // some pass replaced something
    bool ranLast_ = false;   // the latest pass replaced something (so the text buffer is one step behind)
    bool absent_[256] = {};  // bytes known not to occur in the current text
};


struct Entity {
    const char* name;  // without "&" and ";"
    unsigned char byte;
};

// The names the single-entity converter knows besides the Latin-1 ones.
const Entity kOtherEntities[] = {{"lt", 60},     {"gt", 62},     {"amp", 38},    {"quot", 34},   {"lsquo", 145},
                                 {"rsquo", 146}, {"ldquo", 147}, {"rdquo", 148}, {"ndash", 150}, {"mdash", 151}};

constexpr int kEntityCount = 96 - 2 + 10;  // Latin-1 without the cent sign and "thorn", plus the others

// Candidate names grouped by their first letter, so a lookup compares against a few names only.
struct EntityIndex {
    Entity entries[kEntityCount];
    int start[257];

    EntityIndex() {
        Entity all[kEntityCount];
        int n = 0;
        for (int code = 160; code <= 255; ++code) {
            if (code == 162 || code == 254) continue;
            all[n++] = Entity{kLatin1EntityNames[code - 160], static_cast<unsigned char>(code == 160 ? 32 : code)};
        }
        for (const Entity& e : kOtherEntities) all[n++] = e;
        int pos = 0;
        for (int c = 0; c < 256; ++c) {
            start[c] = pos;
            for (int i = 0; i < n; ++i)
                if (static_cast<unsigned char>(all[i].name[0]) == c) entries[pos++] = all[i];
        }
        start[256] = pos;
    }
};

const EntityIndex& entityIndex() {
    static const EntityIndex index;
    return index;
}

// The entity chain of cHtmlToChar as a table: pass p replaces "&" + name + ";" by one byte.
//
// Every find text is "&", letters or digits, ";", and every replacement one byte that is none of
// those, except the "&" that "&amp;" leaves. So two matches never overlap, a replacement never
// makes a match of its own, and the one way a pass sees what an earlier pass made is an "&"
// from "&amp;" followed by a later pass's name and ";" (so "&amp;eacute;" ends as one byte and
// "&amp;lt;" as "&lt;"). A walk that decodes each entity by the first pass that names it, and
// after "&amp;" looks on for a later pass's name, gives what the passes give one after another.
struct EntityPass {
    char name[8];
    size_t nameLength;
    bool caseBlind;
    unsigned char byte;
};

constexpr int kEntityPassCount = 106;
constexpr int kAmpPass = 8;
constexpr size_t kMaxEntityName = 6;

struct EntityPasses {
    EntityPass at[kEntityPassCount];
    // Pass numbers grouped by the upper-case first letter of their name, in pass order.
    int order[kEntityPassCount];
    int start[27];

    EntityPasses() {
        int n = 0;
        auto add = [&](const char* name, int byte, bool blind) {
            EntityPass& e = at[n++];
            e.nameLength = std::strlen(name);
            std::memcpy(e.name, name, e.nameLength + 1);
            e.caseBlind = blind;
            e.byte = static_cast<unsigned char>(byte);
        };
        add("lt", '<', true);
        add("gt", '>', true);
        add("lsquo", '\'', true);
        add("rsquo", '\'', true);
        add("ldquo", '"', true);
        add("rdquo", '"', true);
        add("nbsp", ' ', true);
        add("quot", '"', true);
        add("amp", '&', true);
        add("yuml", 255, false);
        add("ndash", 150, true);
        add("mdash", 151, true);
        // Symbols: 161, then 163 to 191 (the cent sign is left alone).
        for (int code = 161; code <= 191; ++code)
            if (code != 162) add(kLatin1EntityNames[code - 160], code, true);
        // Letters 192 to 254, exact except times, szlig and divide; Oslash runs before times.
        for (int i = 192; i <= 254; ++i) {
            const int code = i == 215 ? 216 : i == 216 ? 215 : i;
            add(kLatin1EntityNames[code - 160], code, code == 215 || code == 223 || code == 247);
        }
        add("apos", '\'', false);
        int pos = 0;
        for (int letter = 0; letter < 26; ++letter) {
            start[letter] = pos;
            for (int p = 0; p < kEntityPassCount; ++p)
                if (upperAscii(static_cast<unsigned char>(at[p].name[0])) == 'A' + letter) order[pos++] = p;
        }
        start[26] = pos;
    }

    // The first pass from `from` on whose name this is, -1 when none is.
    int find(const unsigned char* name, size_t length, int from) const {
        const unsigned char up = upperAscii(name[0]);
        if (up < 'A' || up > 'Z') return -1;
        for (int i = start[up - 'A']; i < start[up - 'A' + 1]; ++i) {
            const EntityPass& e = at[order[i]];
            if (order[i] < from || e.nameLength != length) continue;
            if (matchesAt(name, reinterpret_cast<const unsigned char*>(e.name), length, e.caseBlind)) return order[i];
        }
        return -1;
    }
};

const EntityPasses& entityPasses() {
    static const EntityPasses passes;
    return passes;
}

// The pass that names the text from `at` up to the first ";" (at most kMaxEntityName bytes
// before it) when it is `from` or later, -1 otherwise; *length gets the name's length.
int entityNameAt(const unsigned char* s, size_t len, size_t at, int from, size_t* length) {
    for (size_t k = 1; k <= kMaxEntityName && at + k < len; ++k) {
        if (s[at + k] != ';') continue;
        *length = k;
        return entityPasses().find(s + at, k, from);
    }
    return -1;
}

// Writes the text as the passes before `limit` leave it (out may be s itself: it never gets ahead
// of the reading); returns its length and adds each pass's replacements to counts (when given).
size_t decodeEntities(const unsigned char* s, size_t len, int limit, unsigned char* out, int* counts) {
    const EntityPasses& passes = entityPasses();
    size_t r = 0, w = 0;
    while (r < len) {
        const void* hit = std::memchr(s + r, '&', len - r);
        const size_t amp = hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - s) : len;
        if (amp > r) {
            std::memmove(out + w, s + r, amp - r);
            w += amp - r;
            r = amp;
            if (r == len) break;
        }
        size_t nameLength = 0;
        const int p = entityNameAt(s, len, r + 1, 0, &nameLength);
        if (p < 0 || p >= limit) {
            out[w++] = '&';
            ++r;
            continue;
        }
        r += nameLength + 2;
        if (counts) ++counts[p];
        if (p == kAmpPass) {
            size_t joinedLength = 0;
            const int q = entityNameAt(s, len, r, kAmpPass + 1, &joinedLength);
            if (q >= 0 && q < limit) {
                r += joinedLength + 1;
                if (counts) ++counts[q];
                out[w++] = passes.at[q].byte;
                continue;
            }
        }
        out[w++] = passes.at[p].byte;
    }
    out[w] = '\0';
    return w;
}

// Writes the last `count` bytes of the text as the passes before `limit` leave it, ending just
// before `end`; reads the text from its end backwards, so the work grows with `count` only.
void decodeTail(const unsigned char* s, size_t len, int limit, unsigned char* end, size_t count) {
    const EntityPasses& passes = entityPasses();
    size_t i = len;
    while (count > 0) {
        const unsigned char c = s[--i];
        *--end = c;
        --count;
        if (c != ';') continue;
        size_t from = i;
        while (from > 0 && i - from <= kMaxEntityName && s[from - 1] != '&' && s[from - 1] != ';') --from;
        const size_t nameLength = i - from;
        if (from == 0 || nameLength == 0 || nameLength > kMaxEntityName) continue;
        if (s[from - 1] == '&') {
            const int p = passes.find(s + from, nameLength, 0);
            if (p >= 0 && p < limit) {
                *end = passes.at[p].byte;
                i = from - 1;
            }
        } else if (from >= 5 && s[from - 5] == '&' && matchesAt(s + from - 4, reinterpret_cast<const unsigned char*>("amp"), 3, true) &&
                   kAmpPass < limit) {
            const int q = passes.find(s + from, nameLength, kAmpPass + 1);
            if (q >= 0 && q < limit) {
                *end = passes.at[q].byte;
                i = from - 5;
            }
        }
    }
}

// Base64 tables, built once on first use; the flag is set last.
char gAlphabet[65];
unsigned char gDecode[256];
std::atomic<bool> gTablesBuilt{false};

void BuildBase64Tables() {
    std::memset(gDecode, 0, sizeof gDecode);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    for (int i = 0; i < 65; ++i) gAlphabet[i] = alphabet[i];
    for (int i = 0; i < 64; ++i) gDecode[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    gTablesBuilt.store(true, std::memory_order_release);
}

inline void ensureTables() {
    if (!gTablesBuilt.load(std::memory_order_acquire)) BuildBase64Tables();
}

inline void decodeGroup(const unsigned char* g, unsigned char* out, int bytes) {
    unsigned a = gDecode[g[0]], b = gDecode[g[1]], c = gDecode[g[2]], d = gDecode[g[3]];
    out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
    if (bytes > 1) out[1] = static_cast<unsigned char>(((b & 15) << 4) | (c >> 2));
    if (bytes > 2) out[2] = static_cast<unsigned char>(((c & 3) << 6) | d);
}

}  // namespace

extern "C" {

int32_t cReplace(char* text, int32_t from, int32_t to) {
    // The end is fixed on entry, so a NUL replacement does not shorten the scan.
    const size_t len = std::strlen(text);
    const char f = static_cast<char>(from & 0xFF), t = static_cast<char>(to & 0xFF);
    for (size_t i = 0; i < len; ++i)
        if (text[i] == f) text[i] = t;
    return 0;
}

void cReplaceMulti(const char* source, char* destination, const char* find, const char* replacement) {
    replaceAll(source, destination, find, replacement, false);
}

void cReplaceMultiIgnoreCaps(const char* source, char* destination, const char* find, const char* replacement) {
    replaceAll(source, destination, find, replacement, true);
}

void cStripHTML(char* text) {
    bool inTag = false;
    size_t w = 0;
    for (size_t r = 0; text[r]; ++r) {
        const char c = text[r];
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) text[w++] = c;
    }
    text[w] = '\0';
}

void cHtmlToChar(char* text, char* work) {
    // The chain of replace passes, in one walk: see EntityPasses for why that gives the same text.
    auto* src = reinterpret_cast<unsigned char*>(text);
    auto* dst = reinterpret_cast<unsigned char*>(work);
    const size_t len = std::strlen(text);
    int counts[kEntityPassCount] = {};
    decodeEntities(src, len, kEntityPassCount, dst, counts);

    // Both buffers end as the chain leaves them behind the NUL too. The chain writes every
    // intermediate text over the previous, shorter each time a pass replaced something, so behind
    // the final NUL each buffer holds the end of each earlier text in turn. Those ends are made
    // from the text's own end, backwards, before the text buffer is overwritten.
    int matched[kEntityPassCount];
    size_t lengths[kEntityPassCount + 1];  // the text's length after each pass that replaced something
    int stages = 0;
    lengths[0] = len;
    for (int p = 0; p < kEntityPassCount; ++p) {
        if (!counts[p]) continue;
        matched[stages] = p;
        lengths[stages + 1] = lengths[stages] - static_cast<size_t>(counts[p]) * (entityPasses().at[p].nameLength + 1);
        ++stages;
    }
    // Stage j is the text after the passes up to matched[j - 1] (stage 0 the text as given); it
    // fills the positions (lengths[j + 1], lengths[j]] of the work buffer, except stage 0 when the
    // first pass replaced something: no pass wrote the unchanged text there.
    for (int j = 0; j < stages; ++j) {
        if (j == 0 && matched[0] == 0) continue;
        const int limit = j == 0 ? 0 : matched[j - 1] + 1;
        dst[lengths[j]] = '\0';
        decodeTail(src, len, limit, dst + lengths[j], lengths[j] - lengths[j + 1] - 1);
    }
    // The text buffer holds every pass but the last: the stages up to the last pass that replaced
    // something before it, the given text behind them.
    const int textStages = stages > 0 && matched[stages - 1] == kEntityPassCount - 1 ? stages - 1 : stages;
    if (textStages == 0) return;
    if (textStages == stages) {
        std::memcpy(src, dst, lengths[1] + 1);
    } else {
        decodeEntities(src, len, kEntityPassCount - 1, src, nullptr);
        const size_t at = lengths[textStages] + 1;
        std::memcpy(src + at, dst + at, lengths[1] + 1 - at);
    }
}

void cConvertKnownFormatting(char* text, char* work) {
    Chain ch(text, work);
    ch.cb("<b>", "\x80");
    ch.cb("</b>", "\x81");
    ch.cb("<i>", "\x82");
    ch.cb("</i>", "\x83");
    ch.cb("<u>", "\x87");
    ch.cb("</u>", "\x88");
    ch.cb("[pb]", "\x86");
    ch.cb("<P ALIGN=\"CENTER\">", "\x84");
    ch.cb("<P ALIGN='CENTER'>", "\x84");
    ch.cb("<P ALIGN=CENTER>", "\x84");
    ch.cb("<P ALIGN=\"CENTER\" ", "\x84<");
    ch.cb("<P ALIGN=CENTER ", "\x84<");
    ch.cb("\n<P>\n\n", " \n ");
    ch.cb("\n</P>\n\n", " \n ");
    ch.cb("</p>", " \n ");
    ch.cb("</br>", " \n ");
    ch.cb("<title>", "\x84\x80");
    ch.cb("</title>", "\x81");
    ch.cb("<c>", "\x84");
    ch.cb("<center>", "\x84");
    ch.cs("\n\n\n", "\n");
}

void cRemoveExtraSpaces(char* text, char* work) {
    Chain ch(text, work);
    // A fixed count: each pass halves every run of spaces. Once a pass finds no two spaces, the
    // rest of the count would find none either.
    for (int i = 0; i < 38; ++i)
        if (!ch.cs("  ", " ")) break;
    ch.cs("\" \"", "\"\n\"");
    ch.cs("&dummy&", "&More&");
}

int32_t cWordCount(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (!*s) return 0;
    int32_t count = 0;
    bool prevSpace = false;
    for (; *s; ++s) {
        unsigned char c = *s;
        if (c == 13 || c == 10 || c == 45 || c == 150 || c == 151) c = 32;
        const bool space = c == 32;
        if (space && !prevSpace) ++count;
        prevSpace = space;
    }
    return count + 1;
}

int32_t cStringCount(const char* text, const char* find) {
    const size_t findLen = std::strlen(find);
    if (findLen == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const auto* f = reinterpret_cast<const unsigned char*>(find);
    int32_t count = 0;
    while (*s) {
        if (matchesAt(s, f, findLen, true)) {
            ++count;
            s += findLen;
        } else {
            ++s;
        }
    }
    return count;
}

int32_t cRemoveChar(char* text, int32_t ch) {
    const char c = static_cast<char>(ch & 0xFF);
    size_t r = 0, w = 0;
    for (; text[r]; ++r)
        if (text[r] != c) text[w++] = text[r];
    if (w != r) text[w] = '\0';
    return static_cast<int32_t>(r);
}

int32_t cRotateThenSum(int32_t a, int32_t b, int32_t n) {
    const uint32_t shifted = (static_cast<uint32_t>(a) & 0xFFu) << (static_cast<uint32_t>(n) & 31u);
    return static_cast<int32_t>(shifted + (static_cast<uint32_t>(b) & 0xFFu));
}

int32_t cShiftRight(int32_t value, int32_t n) {
    const int32_t v = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    return v >> (static_cast<uint32_t>(n) & 31u);
}

int32_t cShiftLeft(int32_t value, int32_t n) {
    const int32_t v = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    return static_cast<int32_t>(static_cast<uint32_t>(v) << (static_cast<uint32_t>(n) & 31u));
}

void _cConvertEncodingToChar(char* buffer) {
    const size_t len = std::strlen(buffer);
    if (len < 3 || buffer[0] != '&' || buffer[len - 1] != ';') return;
    const size_t nameLen = len - 2;
    const EntityIndex& idx = entityIndex();
    const unsigned char first = static_cast<unsigned char>(buffer[1]);
    for (int i = idx.start[first]; i < idx.start[first + 1]; ++i) {
        const Entity& e = idx.entries[i];
        if (std::strlen(e.name) == nameLen && std::memcmp(e.name, buffer + 1, nameLen) == 0) {
            buffer[0] = static_cast<char>(e.byte);
            buffer[1] = '\0';
            return;
        }
    }
}

void cNewHtmlToChar(const char* source, char* destination) {
    constexpr size_t kMaxRun = 25;
    size_t r = 0, w = 0;
    while (source[r]) {
        if (source[r] != '&') {
            destination[w++] = source[r++];
            continue;
        }
        char run[kMaxRun + 1];
        size_t n = 0;
        run[n++] = '&';
        size_t i = r + 1;
        bool complete = false;
        while (n < kMaxRun) {
            const char c = source[i];
            if (c == '\0' || c == '&') break;
            run[n++] = c;
            ++i;
            if (c == ';') {
                complete = true;
                break;
            }
        }
        run[n] = '\0';
        if (complete) _cConvertEncodingToChar(run);
        for (size_t k = 0; run[k]; ++k) destination[w++] = run[k];
        // A cut-short run was copied whole (it holds no NUL); scanning resumes where it stopped.
        r = i;
    }
    destination[w] = '\0';
}

int32_t cInstrIgnoreCase(const char* text, const char* find) {
    const size_t findLen = std::strlen(find);
    if (findLen == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const auto* f = reinterpret_cast<const unsigned char*>(find);
    for (size_t i = 0; s[i]; ++i)
        if (matchesAt(s + i, f, findLen, true)) return static_cast<int32_t>(i);
    return 0;
}

int32_t cEncode64(const unsigned char* source, char* destination, int32_t length) {
    ensureTables();
    if (length <= 0) return length + 1;
    const int32_t r = length % 3;
    int32_t o = 0;
    int32_t i = 0;
    for (; i < length - r; i += 3) {
        const unsigned b0 = source[i], b1 = source[i + 1], b2 = source[i + 2];
        destination[o++] = gAlphabet[b0 >> 2];
        destination[o++] = gAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        destination[o++] = gAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        destination[o++] = gAlphabet[b2 & 63];
    }
    if (r == 1) {
        const unsigned b0 = source[i];
        destination[o++] = gAlphabet[b0 >> 2];
        destination[o++] = gAlphabet[(b0 & 3) << 4];
        destination[o++] = '=';
        destination[o++] = '=';
    } else if (r == 2) {
        const unsigned b0 = source[i], b1 = source[i + 1];
        destination[o++] = gAlphabet[b0 >> 2];
        destination[o++] = gAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        destination[o++] = gAlphabet[(b1 & 15) << 2];
        destination[o++] = '=';
    }
    return length + 1;
}

int32_t cDecode64(const char* source, unsigned char* destination, int32_t last) {
    ensureTables();
    if (last < 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    int32_t wholeGroups;
    int32_t finalBytes = 0;
    if (s[last] == '=') {
        // A padded text shorter than one group holds no whole byte; nothing is read before its start.
        if (last < 3) return 0;
        finalBytes = s[last - 1] == '=' ? 1 : 2;
        wholeGroups = (last - 3) / 4;
    } else {
        wholeGroups = (last + 1) / 4;
    }
    int32_t o = 0;
    for (int32_t g = 0; g < wholeGroups; ++g) {
        decodeGroup(s + 4 * g, destination + o, 3);
        o += 3;
    }
    if (finalBytes) {
        decodeGroup(s + last - 3, destination + o, finalBytes);
        o += finalBytes;
    }
    return o;
}

int32_t cEncode64String(const unsigned char* source, char* destination, int32_t length) {
    if (length == 0) return 0;
    return cEncode64(source, destination, length);
}

int32_t cDecode64String(const char* source, unsigned char* destination, int32_t last) {
    if (last == 0) return 0;
    return cDecode64(source, destination, last);
}

int32_t cByteArrayToString(const unsigned char* source, int32_t length, char* destination) {
    if (length <= 0) return 0;
    std::memcpy(destination, source, static_cast<size_t>(length));
    return length;
}

uint8_t _cEquals(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        if (a[i] != b[i]) return 0;
        if (a[i] == '\0') return 1;
    }
}

}  // extern "C"
