#include "mail/model/modAttachments.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <cstring>
#include <iterator>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "mail/model/TextBits.h"
#include "platform/CaseBlindPath.h"
#include "platform/CharsetLabels.h"
#include "platform/CodePage.h"
#include "mail/model/ModelServices.h"

namespace modAttachments {

namespace {

int HexValue(char c) {
    static constexpr auto kValues = [] {
        std::array<signed char, 256> v{};
        for (int b = 0; b < 256; ++b)
            v[b] = b >= '0' && b <= '9' ? b - '0' : b >= 'A' && b <= 'F' ? b - 'A' + 10 : b >= 'a' && b <= 'f' ? b - 'a' + 10 : -1;
        return v;
    }();
    return kValues[static_cast<unsigned char>(c)];
}

// Labels whose bytes are read as the system reads text without a charset: UTF-8 as it is, any
// other byte as Windows-1252.
bool SystemBytes(const std::string& cs) { return cs.empty() || cs == "utf-8" || cs == "us-ascii"; }

// The charset a label names: without an RFC 2231 language suffix, looked up in the one table of
// labels, so a label reads the same in a body, a page, an encoded word and a file name.
std::string CharsetName(std::string_view label) {
    if (size_t star = label.find('*'); star != std::string_view::npos) label = label.substr(0, star);
    return platform::CharsetOfLabel(label);
}

// Bytes in a charset that Qt's converters lack (ISO-8859-16 among them) through the C library's
// converters; nothing when those lack it too. A byte that is no character of the charset gives the
// replacement character, as Qt's converters do, and the rest is read on.
std::optional<std::string> IconvToSystem(const std::string& charset, std::string_view bytes) {
    const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == iconv_t(-1)) return std::nullopt;
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t written = 0;
    // Converts what there is (or, with no input, ends the charset's shift state) into the buffer,
    // growing it as needed.
    auto run = [&](bool flush) {
        while (true) {
            char* to = out.data() + written;
            size_t toLeft = out.size() - written;
            const size_t r = flush ? ::iconv(cd, nullptr, nullptr, &to, &toLeft) : ::iconv(cd, &in, &inLeft, &to, &toLeft);
            written = out.size() - toLeft;
            if (r != size_t(-1)) return;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else if (!flush && inLeft > 0) {
                // EILSEQ, or EINVAL for a character cut off at the end.
                if (out.size() - written < 3) out.resize(out.size() * 2);
                out.replace(written, 3, "\xEF\xBF\xBD");
                written += 3;
                ++in;
                --inLeft;
                if (inLeft == 0) return;
            } else {
                return;
            }
        }
    };
    run(false);
    run(true);
    ::iconv_close(cd);
    out.resize(written);
    return out;
}

// The line ends that close a body in transit (the last line of an 8-bit or quoted-printable body)
// are ASCII bytes, not text of a body in UTF-16, whose own line ends are two-byte characters: read
// as UTF-16 they would be a stray letter after the text.
std::string_view WithoutClosingLineEnds16(std::string_view bytes) {
    while (bytes.ends_with("\r\n")) bytes.remove_suffix(2);
    return bytes;
}

}  // namespace

std::string DecodeBase64Exact(std::string_view text) {
    return model_services::DecodeBase64Exact(std::string(text));
}

size_t DecodedSize(std::string_view body, std::string_view encoding) {
    if (encoding == "base64") return DecodeBase64Exact(body).size();
    if (encoding == "quoted-printable") return DecodeQuotedPrintableExact(body).size();
    return body.size();
}

std::string DecodeQuotedPrintableExact(std::string_view t) {
    // Every byte of the text gives at most one byte, so the result is written in place into a
    // buffer of the text's size.
    std::string out(t.size(), '\0');
    char* const start = out.data();
    char* w = start;
    // Blanks written literally at the end of an encoded line are transport padding, not data; an
    // encoded blank (=20) is data and stays.
    size_t padding = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto hex = [&t](size_t at) { return at < t.size() ? HexValue(t[at]) : -1; };
    mail_text::NextOfAny<3> stop(t, "\r\n=");
    size_t r = 0;
    while (r < t.size()) {
        const size_t e = stop(r);
        if (e > r) {
            // The run that stands for itself, in one copy. Every byte before it was a line end or
            // an "=", so its own trailing blanks are all the padding there is.
            std::memcpy(w, t.data() + r, e - r);
            w += e - r;
            size_t b = e;
            while (b > r && blank(t[b - 1])) --b;
            padding = e - b;
            r = e;
        }
        // Line ends and "=" sequences, one after another, until a byte that stands for itself.
        while (r < t.size()) {
            const char c = t[r];
            if (c == '\r' || c == '\n') {
                w -= padding;
                padding = 0;
                *w++ = c;
                ++r;
                continue;
            }
            if (c != '=') break;
            const int hi = hex(r + 1), lo = hi < 0 ? -1 : hex(r + 2);
            if (lo >= 0) {
                *w++ = char(hi * 16 + lo);
                padding = 0;
                r += 3;
                continue;
            }
            // A soft line break: "=" with optional padding blanks, then the end of the line or text.
            size_t k = r + 1;
            while (k < t.size() && blank(t[k])) ++k;
            if (k == t.size()) {
                r = k;
            } else if (t[k] == '\r' && k + 1 < t.size() && t[k + 1] == '\n') {
                r = k + 2;
            } else if (t[k] == '\n' || t[k] == '\r') {
                r = k + 1;
            } else {
                *w++ = '=';  // a stray "=" stands for itself
                ++r;
            }
            padding = 0;  // blanks before a soft break are data: the line goes on
        }
    }
    w -= padding;
    out.resize(size_t(w - start));
    return out;
}

bool QuotedPrintableIsVerbatim(std::string_view t) {
    if (t.find('=') != std::string_view::npos) return false;
    if (!t.empty() && (t.back() == ' ' || t.back() == '\t')) return false;
    // No blank just before a line end: there is no padding to drop.
    mail_text::NextOfAny<2> end(t, "\r\n");
    for (size_t at = end(0); at < t.size(); at = end(at + 1))
        if (at > 0 && (t[at - 1] == ' ' || t[at - 1] == '\t')) return false;
    return true;
}

bool SpellsAsciiAsItIs(std::string_view charset) {
    const std::string cs = CharsetName(charset);
    for (std::string_view shifted : {"iso-2022", "csiso2022", "utf-7", "utf-16", "utf-32", "ucs-2", "ucs-4", "hz-gb-2312"})
        if (cs.rfind(shifted, 0) == 0) return false;
    return true;
}

std::string CharsetToSystem(std::string_view charsetIn, std::string_view bytes) {
    const std::string cs = CharsetName(charsetIn);
    const bool utf16 = cs == "utf-16";
    const bool anyUtf16 = utf16 || cs == "utf-16le" || cs == "utf-16be";
    const bool utf32 = cs == "utf-32" || cs == "utf32" || cs == "ucs-4";
    auto decode = [](QStringDecoder decoder, std::string_view text) {
        return platform::ToSystemText(decoder.decode(QByteArrayView(text.data(), qsizetype(text.size()))));
    };
    // A byte-order mark says which form of Unicode the text is in, whatever label it came with (a
    // file sent as "us-ascii", or with no charset, may well be UTF-16), as browsers read it. The
    // mark itself is no text. UTF-32's little-endian mark begins like UTF-16's: its label decides.
    const bool utf8Mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (utf8Mark && !utf16 && !utf32) return platform::SystemText(bytes.substr(3));
    const bool littleMark16 = bytes.substr(0, 2) == "\xFF\xFE", bigMark16 = bytes.substr(0, 2) == "\xFE\xFF";
    if (!utf32 && (littleMark16 || bigMark16))
        return decode(QStringDecoder(littleMark16 ? QStringConverter::Utf16LE : QStringConverter::Utf16BE),
                      WithoutClosingLineEnds16(bytes.substr(2)));
    if (anyUtf16) bytes = WithoutClosingLineEnds16(bytes);
    if (SystemBytes(cs)) return platform::SystemText(bytes);
    if (cs == "windows-1252") return platform::Cp1252ToSystem(bytes);
    // UTF-16 and UTF-32 named without their byte order are big-endian unless a byte-order mark says
    // otherwise, whatever the order of this machine.
    auto littleMark = [&bytes](size_t zeros) {
        if (bytes.size() < 2 + zeros || bytes[0] != '\xFF' || bytes[1] != '\xFE') return false;
        return bytes.substr(2, zeros).find_first_not_of('\0') == std::string_view::npos;
    };
    QStringDecoder decoder = utf16   ? QStringDecoder(QStringConverter::Utf16BE)
                             : utf32 ? QStringDecoder(littleMark(2) ? QStringConverter::Utf32LE : QStringConverter::Utf32BE)
                                     : QStringDecoder(cs.c_str());
    if (!decoder.isValid()) {
        if (std::optional<std::string> text = IconvToSystem(cs, bytes)) return *text;
        // An unknown charset: the bytes as they came, read like any text without one.
        return platform::SystemText(bytes);
    }
    return decode(std::move(decoder), bytes);
}

size_t Iso2022JpRunEnd(std::string_view text, size_t at) {
    // The sets ISO-2022-JP and its common extension switch to: JIS X 0208 (1978 and 1983),
    // JIS-Roman and half-width katakana.
    static constexpr std::string_view kOpeners[] = {"\x1b$B", "\x1b$@", "\x1b(J", "\x1b(I"};
    if (std::none_of(std::begin(kOpeners), std::end(kOpeners),
                     [&](std::string_view o) { return text.compare(at, o.size(), o) == 0; }))
        return std::string_view::npos;
    // A line of it ends back in ASCII; one that never does ends where its 7-bit bytes end.
    for (size_t i = at + 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || c == '\r' || c == '\n') return i;
        if (c == 0x1b && text.compare(i, 3, "\x1b(B") == 0) return i + 3;
    }
    return text.size();
}

namespace {

std::string RawTextToSystem(std::string_view bytes, std::string_view charset) {
    // UTF-8 stays whatever the message declares; UTF-16 and the charsets that spell ASCII in bytes
    // of their own write no header text.
    if (charset.empty() || platform::IsUtf8(bytes) || !SpellsAsciiAsItIs(charset)) return platform::SystemText(bytes);
    return CharsetToSystem(charset, bytes);
}

}  // namespace

std::string HeaderBytesToSystem(std::string_view bytes, std::string_view charset) {
    std::string out;
    size_t from = 0;
    for (size_t esc = bytes.find('\x1b'); esc != std::string_view::npos; esc = bytes.find('\x1b', esc + 1)) {
        const size_t end = Iso2022JpRunEnd(bytes, esc);
        if (end == std::string_view::npos) continue;
        out += RawTextToSystem(bytes.substr(from, esc - from), charset);
        out += CharsetToSystem("iso-2022-jp", bytes.substr(esc, end - esc));
        from = end;
        esc = end - 1;
    }
    if (from == 0) return RawTextToSystem(bytes, charset);
    return out + RawTextToSystem(bytes.substr(from), charset);
}

namespace {

// The next "=?" from `from` on that is not inside raw ISO-2022-JP text, whose characters may be
// written with those two bytes.
size_t NextWordOpening(std::string_view v, size_t from) {
    size_t p = v.find("=?", from);
    while (p != std::string_view::npos) {
        const size_t esc = v.substr(0, p).find('\x1b', from);
        if (esc == std::string_view::npos) return p;
        const size_t end = Iso2022JpRunEnd(v, esc);
        from = end == std::string_view::npos ? esc + 1 : end;
        if (from > p) p = v.find("=?", from);
    }
    return p;
}

std::string DecodeHeaderValue(std::string_view v, std::string_view rawCharset, bool keepQuotes) {
    std::string out;
    out.reserve(v.size());
    std::string pendingCharset, pendingBytes;
    bool pending = false;
    size_t lastWordEnd = std::string_view::npos;
    // Text outside encoded words may hold raw 8-bit bytes: UTF-8 from current mailers, the
    // message's own charset or Windows-1252 from older ones.
    auto raw = [&out, rawCharset](std::string_view text) { out += HeaderBytesToSystem(text, rawCharset); };
    auto flush = [&] {
        if (!pending) return;
        out += CharsetToSystem(pendingCharset, pendingBytes);
        pendingBytes.clear();
        pending = false;
    };

    size_t i = 0;
    while (i < v.size()) {
        size_t p = NextWordOpening(v, i);
        if (p == std::string_view::npos) break;
        // =?charset?X?text?=  — the text of a well-formed word never holds a '?'.
        size_t q1 = v.find('?', p + 2);
        bool ok = q1 != std::string_view::npos && q1 > p + 2 && q1 + 2 < v.size() && v[q1 + 2] == '?';
        char enc = ok ? v[q1 + 1] : 0;
        ok = ok && (enc == 'B' || enc == 'b' || enc == 'Q' || enc == 'q');
        size_t q3 = ok ? v.find('?', q1 + 3) : std::string_view::npos;
        ok = ok && q3 != std::string_view::npos && q3 + 1 < v.size() && v[q3 + 1] == '=';
        if (ok) {
            std::string_view cs = v.substr(p + 2, q1 - p - 2);
            ok = cs.find_first_of(" \t\r\n=") == std::string_view::npos;
        }
        if (!ok) {
            flush();
            raw(v.substr(i, p + 2 - i));
            i = p + 2;
            continue;
        }
        std::string_view between = v.substr(i, p - i);
        bool onlyBlanks = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        if (!(pending && lastWordEnd == i && onlyBlanks)) {
            flush();
            raw(between);
        }
        // Two spellings of one charset are one charset: a character split between them joins up.
        std::string charset = CharsetName(v.substr(p + 2, q1 - p - 2));
        std::string_view payload = v.substr(q1 + 3, q3 - q1 - 3);
        std::string bytes;
        if (enc == 'B' || enc == 'b') {
            bytes = DecodeBase64Exact(payload);
        } else {
            bytes.reserve(payload.size());
            for (size_t k = 0; k < payload.size(); ++k) {
                char c = payload[k];
                if (c == '_') {
                    bytes.push_back(' ');
                } else if (c == '=' && k + 2 < payload.size() && HexValue(payload[k + 1]) >= 0 &&
                           HexValue(payload[k + 2]) >= 0) {
                    bytes.push_back(char(HexValue(payload[k + 1]) * 16 + HexValue(payload[k + 2])));
                    k += 2;
                } else {
                    bytes.push_back(c);
                }
            }
        }
        // Adjacent words in one charset are joined before conversion: senders split multi-byte
        // characters across words.
        if (pending && pendingCharset != charset) flush();
        // A word in a 7-bit ISO-2022 charset ends back in ASCII and the next opens with its own
        // escape; joined as they are, the two escapes stand back to back, which decoders read as a
        // fault ("テスト�メール"). The return to ASCII between them goes.
        if (pending && !bytes.empty() && bytes.front() == '\x1b' && pendingBytes.size() >= 3 &&
            pendingBytes.compare(pendingBytes.size() - 3, 2, "\x1b(") == 0)
            pendingBytes.resize(pendingBytes.size() - 3);
        if (!pending) {
            pendingCharset = charset;
            pending = true;
        }
        pendingBytes += bytes;
        i = q3 + 2;
        lastWordEnd = i;
    }
    flush();
    if (i < v.size()) raw(v.substr(i));

    std::string clean;
    clean.reserve(out.size());
    for (char c : mail_text::CutAtNul(out)) {
        if ((c == '"' && !keepQuotes) || c == '\r' || c == '\n' || c == 16 || c == 17 || c == 18) continue;
        clean.push_back(c);
    }
    return std::string(mail_text::TrimSpaces(clean));
}

}  // namespace

std::string ISODecode(std::string_view v, std::string_view rawCharset) { return DecodeHeaderValue(v, rawCharset, false); }

std::string ISODecodeKeepingQuotes(std::string_view v, std::string_view rawCharset) {
    return DecodeHeaderValue(v, rawCharset, true);
}

std::string TransferDecoded(std::string_view body, std::string_view encoding) {
    if (encoding == "quoted-printable") return DecodeQuotedPrintableExact(body);
    if (encoding == "base64") return DecodeBase64Exact(body);
    return std::string(body);
}

void WriteFile(const std::string& fileName, std::string_view body, std::string_view encoding, bool onDisk) {
    auto trap = [](const RunError& e) { model_services::LogTrapped(e, "WriteFile", "modAttachments"); };
    std::string decoded;
    std::string_view bytes = body;
    if (encoding == "quoted-printable") {
        decoded = DecodeQuotedPrintableExact(body);
        bytes = decoded;
    } else if (encoding == "base64") {
        decoded = DecodeBase64Exact(body);
        bytes = decoded;
    }
    // Written beside the target and renamed over it: an older file of the name is replaced whole
    // and a failed write leaves it as it was. The name is looked up without regard to case, so a
    // file or folder spelled in another case is the one written, never a second one beside it.
    const std::string target = onDisk ? fileName : platform::ResolvePath(fileName);
    // A name from mail must never lead the write somewhere else: a symbolic link at the target
    // (found by its own name or in another case) is left alone and the write refused.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        model_services::AddAction("Refused to write through the symbolic link " + target, "WriteFile", "modAttachments");
        return;
    }
    QSaveFile file(QFile::decodeName(QByteArray(target.data(), qsizetype(target.size()))));
    if (!file.open(QIODevice::WriteOnly)) {
        trap(MakeError(errs::PathFileAccess));
        return;
    }
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        trap(MakeError(errs::DeviceIO));
        file.cancelWriting();
        return;
    }
    if (!file.commit()) trap(MakeError(errs::DeviceIO));
}

}  // namespace modAttachments
