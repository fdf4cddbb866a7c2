// bench-link: mail_model mail_transport mail_editor
// bench-optional: gmime
// Parsing speed of the message model on four shapes of mail, on messages of many files (of one
// name, of distinct names or of none), on a corpus of many messages set against GMime parsing
// the same bytes (throughput in bytes and messages), and on crafted mail whose cost must grow with
// its size and never with its square: each at two sizes, the second twice the first.
#include <benchmark/benchmark.h>
// Before any Qt header: glib's headers name fields "signals", a word Qt defines.
#ifdef CORVEX_BENCH_WITH_GMIME
#include <gmime/gmime.h>
#endif

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Corpus.h"
#include "bench/Measure.h"

#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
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

// Without the text library every body step only logs that it is missing, and the figures would
// time that.
bool TextLibraryBuilt(benchmark::State& state) {
    if (QFile::exists(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"))) return true;
    state.SkipWithError("libGlint2.so is not built beside the benchmark");
    return false;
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

// A message of many small files (about 1 MB at 10,000), all of one name, each of its own, or
// without any: the names listed are made unique, and that must cost the same for any of them.
enum class FileNames { One, Distinct, None };

std::string ManyFiles(int files, FileNames names) {
    std::string m = Headers("multipart/mixed; boundary=\"sep\"") + "\r\n--sep\r\nContent-Type: text/plain\r\n\r\nFiles.\r\n";
    for (int i = 0; i < files; ++i) {
        m += "--sep\r\nContent-Type: application/octet-stream";
        if (names == FileNames::One) m += "; name=\"same.bin\"";
        if (names == FileNames::Distinct) m += "; name=\"file" + std::to_string(i) + ".bin\"";
        m += "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n";
    }
    return m + "--sep--\r\n";
}

void Run(benchmark::State& state, const std::string& text) {
    UseTempProgramFolder();
    if (!TextLibraryBuilt(state)) return;
    for (auto _ : state) {
        clsMessage m;
        m.CreateFromText(text, false);
        benchmark::DoNotOptimize(m.MimePartCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- corpus

// Many messages, one per file, as a mail folder holds them (bench/Corpus.h).
using namespace bench_corpus;

// Each message as the program reads a message file: the whole text, headers and body.
void ParseWithCorvex(const Corpus& c) {
    for (const std::string& text : c.messages) {
        clsMessage m;
        m.CreateFromText(text, false);
        benchmark::DoNotOptimize(m.MimePartCount());
    }
}

void BM_Corpus(benchmark::State& state) {
    UseTempProgramFolder();
    if (!TextLibraryBuilt(state)) return;
    const Corpus& c = TheCorpus();
    for (auto _ : state) ParseWithCorvex(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * c.bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.messages.size()));
    state.SetLabel(c.origin);
}

#ifdef CORVEX_BENCH_WITH_GMIME
// GMime's side of the same work. Our parse reads the headers (subject, senders and recipients
// decoded), splits the parts, keeps each attachment's bytes still encoded, and decodes every
// text part that is not an attachment (transfer encoding, charset to UTF-8), then makes the text
// to show and the text for the filters from the chosen one (line ends, entities, tags). GMime here
// builds its message (every header parsed, addresses included), asks for the subject, senders,
// recipients and date, and walks every part, decoding each text part that is not an attachment to
// UTF-8 (transfer encoding and charset); it makes no text for filters. It reads from a memory
// stream over the message's own bytes, without a copy, as it reads a file it may seek in.
void VisitPart(GMimeObject*, GMimeObject* part, gpointer seen) {
    if (!GMIME_IS_TEXT_PART(part) || g_mime_part_is_attachment(GMIME_PART(part))) return;
    if (char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part))) {
        *static_cast<size_t*>(seen) += std::strlen(text);
        g_free(text);
    }
}

void ParseOneWithGMime(GByteArray* bytes) {
    GMimeStream* stream = g_mime_stream_mem_new();
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), bytes);  // not owned: the corpus keeps it
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    if (GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr)) {
        size_t seen = 0;
        if (const char* subject = g_mime_message_get_subject(message)) seen += std::strlen(subject);
        benchmark::DoNotOptimize(g_mime_message_get_from(message));
        benchmark::DoNotOptimize(g_mime_message_get_all_recipients(message));
        benchmark::DoNotOptimize(g_mime_message_get_date(message));
        g_mime_message_foreach(message, VisitPart, &seen);
        benchmark::DoNotOptimize(seen);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
}

// The C library unloads a charset's converter when its last converter closes, and GMime opens and
// closes one for each text part: a mail program's long run keeps them loaded, so one of each
// common charset is held open here and GMime is not timed loading them again and again.
void KeepConvertersLoaded() {
    for (const char* cs : {"us-ascii", "iso-8859-1", "iso-8859-2", "iso-8859-15", "windows-1250", "windows-1251",
                           "windows-1252", "koi8-r", "koi8-u", "shift_jis", "euc-jp", "iso-2022-jp", "gb2312",
                           "gbk", "gb18030", "big5", "euc-kr", "utf-7", "utf-16", "iso-8859-7", "iso-8859-9"}) {
        static std::vector<iconv_t> held;
        iconv_t cd = g_mime_iconv_open("UTF-8", cs);
        if (cd != iconv_t(-1)) held.push_back(cd);
    }
}

const std::vector<GByteArray*>& CorpusForGMime() {
    static const std::vector<GByteArray*> arrays = [] {
        g_mime_init();
        KeepConvertersLoaded();
        std::vector<GByteArray*> a;
        for (const std::string& m : TheCorpus().messages)
            a.push_back(g_byte_array_append(g_byte_array_sized_new(guint(m.size())),
                                            reinterpret_cast<const guint8*>(m.data()), guint(m.size())));
        return a;
    }();
    return arrays;
}

// GMime on the corpus, each round followed by our parse of it, so that a busy machine's load falls
// on both alike. The benchmark's time is GMime's; corvex_vs_gmime is our rate over GMime's (their
// median time over ours, above 1 when we are faster), cpu_corvex_vs_gmime the same in processor time.
void BM_CorpusGMime(benchmark::State& state) {
    using namespace bench_measure;
    UseTempProgramFolder();
    if (!TextLibraryBuilt(state)) return;
    const Corpus& c = TheCorpus();
    const std::vector<GByteArray*>& arrays = CorpusForGMime();
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (auto _ : state) {
        double c0 = OwnCpuMs();
        auto t0 = std::chrono::steady_clock::now();
        for (GByteArray* a : arrays) ParseOneWithGMime(a);
        auto t1 = std::chrono::steady_clock::now();
        theirsCpu.push_back(OwnCpuMs() - c0);
        theirs.push_back(Millis(t1 - t0));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        c0 = OwnCpuMs();
        t0 = std::chrono::steady_clock::now();
        ParseWithCorvex(c);
        t1 = std::chrono::steady_clock::now();
        oursCpu.push_back(OwnCpuMs() - c0);
        ours.push_back(Millis(t1 - t0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * c.bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.messages.size()));
    state.counters["gmime_ms"] = Median(theirs);
    state.counters["corvex_ms"] = Median(ours);
    state.counters["corvex_vs_gmime"] = Ratio(Median(theirs), Median(ours));
    state.counters["cpu_corvex_vs_gmime"] = Ratio(Median(theirsCpu), Median(oursCpu));
    state.SetLabel(c.origin);
}
#endif

void BM_SmallPlain(benchmark::State& s) { static const std::string t = SmallPlain(); Run(s, t); }
void BM_LargeMultipart(benchmark::State& s) { static const std::string t = LargeMultipart(); Run(s, t); }
void BM_AttachmentHeavy(benchmark::State& s) { static const std::string t = AttachmentHeavy(); Run(s, t); }
void BM_HtmlNewsletter(benchmark::State& s) { static const std::string t = HtmlNewsletter(); Run(s, t); }

void RunManyFiles(benchmark::State& s, FileNames names) {
    const std::string text = ManyFiles(int(s.range(0)), names);
    Run(s, text);
}
void BM_FilesOfOneName(benchmark::State& s) { RunManyFiles(s, FileNames::One); }
void BM_FilesOfDistinctNames(benchmark::State& s) { RunManyFiles(s, FileNames::Distinct); }
void BM_FilesWithoutNames(benchmark::State& s) { RunManyFiles(s, FileNames::None); }

// ---------------------------------------------------------------- crafted mail

std::string Repeated(std::string_view piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// A body of one field name over and over, in lower case, in a file of LF line ends: the text is
// searched for a part declared binary before its line ends are made CR LF.
std::string FieldNameBody(size_t bytes) {
    return "From: a@example.org\nSubject: names\n\n" + Repeated("content-transfer-encoding ", bytes / 26) + "\n";
}

// A Content-Type whose value many blanks open, then many parameter lines without the blank of a
// fold, which a value ending in ";" takes in.
std::string BlankTypeField(size_t bytes) {
    return "From: a@example.org\r\nSubject: params\r\nContent-Type:" + std::string(bytes / 2, ' ') + "text/plain;" +
           Repeated("\r\na=b;", bytes / 12) + "\r\n\r\ntext\r\n";
}

// A boundary as long as `boundary` over a body of nothing but its own character.
std::string LongBoundary(size_t boundary, size_t body) {
    return "From: a@example.org\r\nContent-Type: multipart/mixed; boundary=\"" + std::string(boundary, 'a') +
           "\"\r\n\r\n" + std::string(body, 'a') + "\r\n";
}

// A From of encoded words that are never closed.
std::string OpenEncodedWords(size_t words) {
    return "From: " + Repeated("=?a?Q?b", words) + " <a@example.org>\r\nTo: b@example.org\r\nSubject: hi\r\n\r\ntext\r\n";
}

// A page that names one picture by its Content-ID over and over.
std::string PageOfLinks(size_t links) {
    return "From: a@example.org\r\nSubject: page\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
           "--R\r\nContent-Type: text/html\r\n\r\n<p>" + Repeated("cid:x ", links) + "</p>\r\n"
           "--R\r\nContent-Type: image/gif\r\nContent-ID: <x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "R0lGODlh\r\n--R--\r\n";
}

void BM_FieldNameBody(benchmark::State& s) { Run(s, FieldNameBody(size_t(s.range(0)) << 10)); }
void BM_BlankTypeField(benchmark::State& s) { Run(s, BlankTypeField(size_t(s.range(0)) << 10)); }

// The header alone, as a folder scan reads it.
void BM_BlankTypeFieldHeaderOnly(benchmark::State& state) {
    UseTempProgramFolder();
    if (!TextLibraryBuilt(state)) return;
    const std::string text = BlankTypeField(size_t(state.range(0)) << 10);
    for (auto _ : state) {
        clsMessage m;
        m.CreateFromText(text, true);
        benchmark::DoNotOptimize(m.TextCharset());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_LongBoundary(benchmark::State& s) { Run(s, LongBoundary(size_t(s.range(0)), size_t(s.range(1)) << 10)); }

// Read, then the sender's addresses as a reply's To box gets them.
void BM_OpenEncodedWordsReply(benchmark::State& state) {
    UseTempProgramFolder();
    if (!TextLibraryBuilt(state)) return;
    const std::string text = OpenEncodedWords(size_t(state.range(0)));
    for (auto _ : state) {
        clsMessage m;
        m.CreateFromText(text, false);
        benchmark::DoNotOptimize(frmEmail::AddressesAsWritten(m, "From", m.From()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Read, then its parts saved: the page's links rewritten to the picture's file.
void BM_PageOfLinksSaved(benchmark::State& state) {
    UseTempProgramFolder();
    if (!TextLibraryBuilt(state)) return;
    const std::string text = PageOfLinks(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir store;
        modSubs::MessageStorePath = QFile::encodeName(store.path()).toStdString();
        state.ResumeTiming();
        clsMessage m;
        m.CreateFromText(text, false);
        modAttachments::SaveAttachmentsToStore(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_SmallPlain);
BENCHMARK(BM_LargeMultipart);
BENCHMARK(BM_AttachmentHeavy);
BENCHMARK(BM_HtmlNewsletter);
BENCHMARK(BM_Corpus)->Unit(benchmark::kMillisecond);
// Parts of one name against as many of distinct names or none: one pass each, so the first costs
// no more than a small multiple of the others at any count.
BENCHMARK(BM_FilesOfOneName)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesOfDistinctNames)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesWithoutNames)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
// Crafted mail: the second size of each is twice the first, and should take about twice as long.
BENCHMARK(BM_FieldNameBody)->Arg(2560)->Arg(5120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlankTypeField)->Arg(350)->Arg(700)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlankTypeFieldHeaderOnly)->Arg(350)->Arg(700)->Unit(benchmark::kMillisecond);
// Boundary length, then body in KB: a 40,000-character boundary, and a 1,000-character one over
// megabytes.
BENCHMARK(BM_LongBoundary)->Args({40000, 120})->Args({40000, 240})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongBoundary)->Args({1000, 5120})->Args({1000, 10240})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEncodedWordsReply)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfLinksSaved)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
#ifdef CORVEX_BENCH_WITH_GMIME
BENCHMARK(BM_CorpusGMime)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
#endif
BENCHMARK_MAIN();
