// Throws arbitrary bytes at the message parser and everything that runs on its results.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modSubs.h"
#include "platform/ProgramFolder.h"

// Copies the library into a temporary folder and makes that folder the program folder, so code
// that looks for files there finds them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Static, so the folder lasts for every input that follows.
    static QTemporaryDir dir;
    const QString lib = QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so");
    QFile::copy(lib, dir.filePath("libGlint2.so"));
    platform::SetProgramFolder(QFile::encodeName(dir.path()).toStdString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    clsMessage m;
    m.CreateFromText(text, false);
    // Parts are numbered from 1; an index below 1 would throw std::out_of_range.
    for (int i = 1; i <= m.MimePartCount(); ++i) {
        const clsMimeType& part = m.MimePart(i);
        if (part.Encoding == "quoted-printable") (void)modAttachments::DecodeQuotedPrintableExact(part.Content);
    }
    // The read mark, tags and spam mark change the program's own header lines, which RawMessage
    // then writes out and the header-only parse reads back.
    m.setRead(true);
    m.setTags(",x");
    m.TagAsSpam();
    m.RemoveReceiveDate();
    const std::string stored = m.RawMessage();
    clsMessage again;
    again.CreateFromText(stored, true);
    std::string a, n;
    modSubs::SplitAddresses(m.From(), a, n);
    (void)modAttachments::QuotedPrintableDecode(text);
    (void)modSubs::ExtractDomain(text);
    return 0;
}
