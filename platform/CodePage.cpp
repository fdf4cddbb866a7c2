#include "platform/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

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

}  // namespace platform
