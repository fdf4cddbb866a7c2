#include "platform/CodePage.h"

#include <algorithm>

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

std::string FoldKey(const std::string& key) {
    bool ascii = true;
    for (unsigned char c : key)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return cp1252::Fold(key);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(key.data(), qsizetype(key.size())));
    if (!utf8.hasError()) return text.toCaseFolded().toUtf8().toStdString();
    return cp1252::Fold(key);
}

QString FromCp1252(std::string_view bytes) {
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid()) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::string ToCp1252(const QString& text) {
    QStringEncoder encoder("windows-1252");
    if (!encoder.isValid()) return text.toLatin1().toStdString();
    QByteArray out = encoder.encode(text);
    if (!encoder.hasError()) return std::string(out.constData(), size_t(out.size()));
    // The encoder marks what it cannot hold with a control character; the system has always
    // shown a question mark there, so redo it one code point at a time.
    std::string result;
    result.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringEncoder one("windows-1252");
        QByteArray b = one.encode(QStringView(text).mid(i, len));
        if (one.hasError() || b.isEmpty())
            result += '?';
        else
            result.append(b.constData(), size_t(b.size()));
        i += len;
    }
    return result;
}

std::string UserTextFile(std::string text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (std::string_view(text).substr(0, kMark.size()) != kMark) return text;
    return ToCp1252(QString::fromUtf8(text.data() + kMark.size(), qsizetype(text.size() - kMark.size())));
}

}  // namespace platform

namespace cp1252 {
namespace {
struct CaseTables {
    unsigned char upper[256];
    unsigned char lower[256];
    CaseTables() {
        for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
        // Windows-1252 letters with a case partner: Š/š, Œ/œ, Ž/ž, Ÿ/ÿ and À..Þ (not ×) with à..þ.
        pair(0x8A, 0x9A);
        pair(0x8C, 0x9C);
        pair(0x8E, 0x9E);
        pair(0x9F, 0xFF);
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7) pair(c, c + 32);
    }
};
const CaseTables& Tables() {
    static const CaseTables t;
    return t;
}
}  // namespace

char ToUpper(char c) { return static_cast<char>(Tables().upper[static_cast<unsigned char>(c)]); }
char ToLower(char c) { return static_cast<char>(Tables().lower[static_cast<unsigned char>(c)]); }

std::string Fold(const std::string& s) {
    // Whole message bodies pass through here: one look-up per byte, no call per byte.
    const unsigned char* lower = Tables().lower;
    std::string out(s);
    for (char& c : out) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    return out;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const unsigned char* lower = Tables().lower;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

size_t FindNoCase(std::string_view text, std::string_view part, size_t from) {
    if (from > text.size()) return std::string_view::npos;
    if (part.empty()) return from;
    const unsigned char* lower = Tables().lower;
    auto same = [lower](char a, char b) {
        return lower[static_cast<unsigned char>(a)] == lower[static_cast<unsigned char>(b)];
    };
    const auto it = std::search(text.begin() + std::ptrdiff_t(from), text.end(), part.begin(), part.end(), same);
    return it == text.end() ? std::string_view::npos : size_t(it - text.begin());
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return FindNoCase(text, part) != std::string_view::npos;
}
}  // namespace cp1252
