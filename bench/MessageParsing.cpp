// bench-link: mail_model
// Parsing speed of the message model on four shapes of mail: throughput in bytes and messages.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "mail/model/clsMessage.h"
#include "platform/ProgramFolder.h"

namespace {

void UseTempProgramFolder() {
    static QTemporaryDir dir;
    static bool done = [] {
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), dir.filePath("libGlint2.so"));
        platform::SetProgramFolder(QFile::encodeName(dir.path()).toStdString());
        return true;
    }();
    (void)done;
}

std::string Headers(const std::string& contentType) {
    std::string h;
    for (int i = 0; i < 6; ++i) h += "Received: from relay" + std::to_string(i) + ".example.net\r\n\tby mx.example.org\r\n";
    h += "From: =?utf-8?Q?J=C3=BCrgen?= <j@example.de>\r\nTo: you@example.org\r\n"
         "Subject: =?iso-8859-1?Q?Caf=E9?= and more\r\nDate: Tue, 1 Jan 2002 10:00:00 +0100\r\n"
         "Message-ID: <123@example.de>\r\nContent-Type: " + contentType + "\r\n";
    return h;
}

std::string Paragraphs(size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += "The quick brown fox jumps over the lazy dog, again and again.\r\n";
    return s;
}

std::string Base64Lines(size_t bytes) {
    std::string line(76, 'A');
    line += "\r\n";
    std::string s;
    while (s.size() < bytes) s += line;
    return s;
}

std::string SmallPlain() { return Headers("text/plain; charset=us-ascii") + "\r\n" + Paragraphs(2000); }

std::string LargeMultipart() {
    std::string m = Headers("multipart/mixed; boundary=\"outer\"") + "\r\n";
    m += "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n";
    m += "--inner\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
         Paragraphs(200000) + "--inner\r\nContent-Type: text/html\r\n\r\n<p>" + Paragraphs(300000) + "</p>\r\n--inner--\r\n";
    m += "--outer--\r\n";
    return m;
}

std::string AttachmentHeavy() {
    std::string m = Headers("multipart/mixed; boundary=\"sep\"") + "\r\n--sep\r\nContent-Type: text/plain\r\n\r\nFiles.\r\n";
    for (int i = 0; i < 8; ++i)
        m += "--sep\r\nContent-Type: application/pdf; name=\"file" + std::to_string(i) +
             ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(500000);
    m += "--sep--\r\n";
    return m;
}

// A newsletter sent as HTML alone, quoted-printable: its entities and numeric references are
// decoded for both stripped bodies.
std::string HtmlNewsletter() {
    std::string m = Headers("text/html; charset=utf-8") + "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    m += "<html><head><style>p { margin: 0; }</style></head><body>\r\n";
    for (int i = 0; m.size() < 200000; ++i)
        m += "<p style=3D\"color: #333\">Caf&eacute; &amp; bistro&nbsp;&mdash; offer " + std::to_string(i) +
             " &#8211; &lt;today&gt; only, it&#8217;s &quot;free&quot;&hellip;</p>=\r\n";
    return m + "</body></html>\r\n";
}

void Run(benchmark::State& state, const std::string& text) {
    UseTempProgramFolder();
    for (auto _ : state) {
        clsMessage m;
        m.CreateFromText(text, false);
        benchmark::DoNotOptimize(m.MimePartCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(state.iterations());
}

void BM_SmallPlain(benchmark::State& s) { static const std::string t = SmallPlain(); Run(s, t); }
void BM_LargeMultipart(benchmark::State& s) { static const std::string t = LargeMultipart(); Run(s, t); }
void BM_AttachmentHeavy(benchmark::State& s) { static const std::string t = AttachmentHeavy(); Run(s, t); }
void BM_HtmlNewsletter(benchmark::State& s) { static const std::string t = HtmlNewsletter(); Run(s, t); }

}  // namespace

BENCHMARK(BM_SmallPlain);
BENCHMARK(BM_LargeMultipart);
BENCHMARK(BM_AttachmentHeavy);
BENCHMARK(BM_HtmlNewsletter);
BENCHMARK_MAIN();
