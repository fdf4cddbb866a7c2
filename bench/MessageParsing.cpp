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

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/Measure.h"

#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/transport/SmtpText.h"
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

// Many messages, one per file, as a mail folder holds them: a directory named by
// CORVEX_BENCH_CORPUS (every file under it, in name order), else a generated mix.

// Choices made from a fixed seed by the engine's own numbers (its distributions differ between
// libraries): the generated corpus is the same on every machine.
class Dice {
public:
    explicit Dice(uint32_t seed) : gen_(seed) {}
    uint32_t Below(uint32_t n) { return uint32_t(gen_() % n); }
    size_t Between(size_t lo, size_t hi) { return lo + size_t(gen_() % (hi - lo + 1)); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

private:
    std::mt19937 gen_;
};

// Words of each script a generated text is written in, in the bytes of its charset.
struct Script {
    const char* charset;
    std::vector<std::string> words;
};

const Script& Ascii() {
    static const Script s{"us-ascii",
                          {"meeting", "report", "the", "and", "offer", "invoice", "please", "find", "attached",
                           "project", "schedule", "tomorrow", "price", "free", "click", "here", "update", "account",
                           "team", "thanks", "regards", "question", "about", "server", "release", "version", "build",
                           "list", "unsubscribe", "weekend", "discount", "order", "shipping", "we", "you", "will",
                           "can", "not", "with", "for", "a", "to", "of", "in", "is", "it", "on", "that"}};
    return s;
}

const std::vector<Script>& EightBitScripts() {
    static const std::vector<Script> s{
        {"iso-8859-1", {"caf\xE9", "gr\xFC\xDF" "e", "Stra\xDF" "e", "na\xEFve", "se\xF1or", "the", "and", "\xE0", "price", "m\xFCnchen"}},
        {"windows-1251", {"\xEF\xF0\xE8\xE2\xE5\xF2", "\xEC\xE8\xF0", "\xE8", "\xE4\xEE\xEC", "\xF6\xE5\xED\xE0", "\xF1\xEA\xE8\xE4\xEA\xE0"}},
        {"koi8-r", {"\xD0\xD2\xC9\xD7\xC5\xD4", "\xCD\xC9\xD2", "\xC9", "\xC4\xCF\xCD", "\xDE\xC1\xD3"}},
        {"shift_jis", {"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD", "\x93\xFA\x96\x7B", "\x89\xEF\x8B\x63", "and"}},
        {"iso-2022-jp", {"\x1B$B$3$s$K$A$O\x1B(B", "\x1B$BF|K\\\x1B(B", "meeting", "\x1B$B2q5D\x1B(B"}},
        {"utf-8", {"Gr\xC3\xBC\xC3\x9F" "e", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xD0\xBC\xD0\xB8\xD1\x80", "the", "price", "\xE2\x82\xAC" "5"}},
    };
    return s;
}

// Lines of words up to about 72 characters, CR LF ended, to about `bytes` bytes.
std::string TextOf(Dice& d, const Script& script, size_t bytes) {
    std::string s, line;
    while (s.size() < bytes) {
        line += script.words[d.Below(uint32_t(script.words.size()))];
        if (line.size() > 60 || d.OneIn(14)) {
            if (d.OneIn(9)) line += ".";
            s += line + "\r\n";
            if (d.OneIn(6)) s += "\r\n";
            line.clear();
        } else {
            line += ' ';
        }
    }
    return s;
}

std::string Base64(std::string_view bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t col = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
        if ((col += 4) == 76) {
            out += "\r\n";
            col = 0;
        }
    }
    if (col) out += "\r\n";
    return out;
}

std::string Bytes(Dice& d, size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = char(d.Below(256));
    return s;
}

// A page as newsletters write them: styles, tables, links and entities.
std::string NewsletterHtml(Dice& d, size_t bytes) {
    std::string h = "<html><head><style type=\"text/css\">p { margin: 0; } td { color: #333; }</style></head>\r\n"
                    "<body bgcolor=\"#ffffff\"><table width=\"600\" cellpadding=\"0\">\r\n";
    for (int i = 0; h.size() < bytes; ++i) {
        h += "<tr><td><p style=\"font-family: Arial\">";
        h += TextOf(d, Ascii(), 120);
        h += " &amp; more&nbsp;&mdash; <a href=\"https://news.example.com/item/" + std::to_string(i) +
             "?utm_source=mail\">read&nbsp;on&hellip;</a> &#8211; &lt;only today&gt; it&#8217;s &quot;free&quot;</p></td></tr>\r\n";
    }
    return h + "</table><p>To unsubscribe <a href=\"https://news.example.com/u\">click here</a>.</p></body></html>\r\n";
}

std::string CorpusHeaders(Dice& d, int n, const std::string& typeLines) {
    std::string h;
    const size_t hops = d.Between(2, 8);
    for (size_t i = 0; i < hops; ++i)
        h += "Received: from mail" + std::to_string(d.Below(90)) + ".example.net (mail.example.net [192.0.2." +
             std::to_string(d.Below(250)) + "])\r\n\tby mx.example.org (Postfix) with ESMTP id 4F2A" +
             std::to_string(n) + "\r\n\tfor <you@example.org>; Tue, 3 Sep 2002 10:0" + std::to_string(i) +
             ":00 +0100 (IST)\r\n";
    h += "Return-Path: <list-bounces@example.net>\r\n";
    h += d.OneIn(3) ? "From: =?iso-8859-1?Q?Ren=E9_M=FCller?= <rene@example.de>\r\n"
                    : "From: \"Sender " + std::to_string(n % 97) + "\" <sender" + std::to_string(n % 97) + "@example.com>\r\n";
    h += "To: you@example.org\r\n";
    if (d.OneIn(3)) h += "Cc: team@example.org, Other Person <other@example.org>\r\n";
    h += d.OneIn(4) ? "Subject: =?utf-8?B?R3LDvMOfZSBhdXMgTcO8bmNoZW4=?= " + std::to_string(n) + "\r\n"
                    : "Subject: Re: [list] the weekly report " + std::to_string(n) + "\r\n";
    h += "Date: Tue, 3 Sep 2002 10:00:00 +0100\r\nMessage-ID: <" + std::to_string(n) + ".corpus@example.com>\r\n";
    if (d.OneIn(2)) h += "X-Mailer: Example Mail 2.1\r\nList-Id: <list.example.net>\r\nPrecedence: bulk\r\n";
    if (d.OneIn(2))
        h += "X-Spam-Status: No, hits=-" + std::to_string(d.Below(9)) + ".4 required=5.0\r\n\ttests=KNOWN_MAILING_LIST,"
             "REFERENCES,SPAM_PHRASE_00_01,USER_AGENT\r\n\tversion=2.50-cvs\r\nX-Spam-Level: \r\n";
    h += "MIME-Version: 1.0\r\n" + typeLines;
    return h;
}

std::string TextPart(Dice& d, size_t bytes) {
    if (d.OneIn(3)) {
        const std::string t = TextOf(d, Ascii(), bytes);
        return "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\n" + t;
    }
    const Script& s = EightBitScripts()[d.Below(uint32_t(EightBitScripts().size()))];
    return "Content-Type: text/plain; charset=\"" + std::string(s.charset) +
           "\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + smtp_text::QuotedPrintable(TextOf(d, s, bytes));
}

std::string AttachmentPart(Dice& d, int k) {
    static const char* kinds[][2] = {{"application/pdf", "pdf"}, {"application/zip", "zip"},
                                     {"image/jpeg", "jpg"}, {"application/msword", "doc"}};
    const auto& kind = kinds[d.Below(4)];
    return std::string("Content-Type: ") + kind[0] + "; name=\"file" + std::to_string(k) + "." + kind[1] +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"file" +
           std::to_string(k) + "." + kind[1] + "\"\r\n\r\n" + Base64(Bytes(d, d.Between(2000, 40000)));
}

std::string Multipart(const std::string& boundary, const std::vector<std::string>& parts) {
    std::string m = "This is a multi-part message in MIME format.\r\n\r\n";
    for (const std::string& p : parts) m += "--" + boundary + "\r\n" + p + "\r\n";
    return m + "--" + boundary + "--\r\n";
}

// One message of the mix; the shares are roughly those of a mailbox with its spam.
std::string GeneratedMessage(Dice& d, int n) {
    const uint32_t kind = d.Below(100);
    const std::string b = "----=_Part_" + std::to_string(n) + "_" + std::to_string(d.Below(100000));
    std::string m;
    if (kind < 42) {  // plain ASCII
        m = CorpusHeaders(d, n, "Content-Type: text/plain; charset=us-ascii\r\n") + "\r\n" +
            TextOf(d, Ascii(), d.Between(300, 6000));
    } else if (kind < 50) {  // 8-bit text in another charset
        const Script& s = EightBitScripts()[d.Below(uint32_t(EightBitScripts().size()))];
        m = CorpusHeaders(d, n, "Content-Type: text/plain; charset=" + std::string(s.charset) +
                                    "\r\nContent-Transfer-Encoding: 8bit\r\n") +
            "\r\n" + TextOf(d, s, d.Between(300, 4000));
    } else if (kind < 60) {  // quoted-printable
        const Script& s = EightBitScripts()[d.Below(uint32_t(EightBitScripts().size()))];
        m = CorpusHeaders(d, n, "Content-Type: text/plain; charset=\"" + std::string(s.charset) +
                                    "\"\r\nContent-Transfer-Encoding: quoted-printable\r\n") +
            "\r\n" + smtp_text::QuotedPrintable(TextOf(d, s, d.Between(500, 8000)));
    } else if (kind < 63) {  // Base64 text
        m = CorpusHeaders(d, n, "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n") +
            "\r\n" + Base64(TextOf(d, EightBitScripts().back(), d.Between(500, 5000)));
    } else if (kind < 74) {  // text and HTML forms
        const std::string html = NewsletterHtml(d, d.Between(2000, 15000));
        m = CorpusHeaders(d, n, "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n") + "\r\n" +
            Multipart(b, {TextPart(d, d.Between(500, 4000)),
                          "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                              smtp_text::QuotedPrintable(html)});
    } else if (kind < 85) {  // a newsletter or spam as HTML alone
        m = CorpusHeaders(d, n, "Content-Type: text/html; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: quoted-printable\r\n") +
            "\r\n" + smtp_text::QuotedPrintable(NewsletterHtml(d, d.Between(2000, 30000)));
    } else if (kind < 91) {  // text with attachments
        std::vector<std::string> parts{TextPart(d, d.Between(200, 3000))};
        for (size_t k = 0, files = d.Between(1, 2); k < files; ++k) parts.push_back(AttachmentPart(d, int(k)));
        m = CorpusHeaders(d, n, "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n") + "\r\n" + Multipart(b, parts);
    } else if (kind < 94) {  // nested: forms, a page with its picture, a file
        const std::string alt = b + "_alt", rel = b + "_rel";
        const std::string related =
            "Content-Type: multipart/related; boundary=\"" + rel + "\"\r\n\r\n" +
            Multipart(rel, {"Content-Type: text/html; charset=utf-8\r\n\r\n" + NewsletterHtml(d, d.Between(2000, 8000)),
                            "Content-Type: image/png\r\nContent-ID: <logo@example>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                Base64(Bytes(d, d.Between(1000, 8000)))});
        const std::string alternative = "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n" +
                                        Multipart(alt, {TextPart(d, d.Between(300, 3000)), related});
        m = CorpusHeaders(d, n, "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n") + "\r\n" +
            Multipart(b, {alternative, AttachmentPart(d, 0)});
    } else if (kind < 97) {  // a forwarded message
        const std::string inner = CorpusHeaders(d, n + 1000000, "Content-Type: text/plain; charset=us-ascii\r\n") +
                                  "\r\n" + TextOf(d, Ascii(), d.Between(300, 3000));
        m = CorpusHeaders(d, n, "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n") + "\r\n" +
            Multipart(b, {TextPart(d, d.Between(100, 800)), "Content-Type: message/rfc822\r\n\r\n" + inner});
    } else {  // a list's message with its footer as a second text part
        m = CorpusHeaders(d, n, "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n") + "\r\n" +
            Multipart(b, {TextPart(d, d.Between(300, 5000)),
                          "Content-Type: text/plain; charset=us-ascii\r\nContent-Disposition: inline\r\n\r\n"
                          "_______________________________________________\r\nList mailing list\r\nhttps://lists.example.net/list\r\n"});
    }
    // Files saved by programs that end their lines in LF alone.
    if (d.OneIn(6)) {
        std::string lf;
        lf.reserve(m.size());
        for (size_t i = 0; i < m.size(); ++i)
            if (!(m[i] == '\r' && i + 1 < m.size() && m[i + 1] == '\n')) lf += m[i];
        m = std::move(lf);
    }
    return m;
}

struct Corpus {
    std::vector<std::string> messages;
    int64_t bytes = 0;
    std::string origin;
};

Corpus LoadCorpus() {
    Corpus c;
    const char* dir = std::getenv("CORVEX_BENCH_CORPUS");
    if (dir && *dir) {
        std::vector<QString> files;
        for (QDirIterator it(QFile::decodeName(dir), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files.push_back(it.next());
        std::sort(files.begin(), files.end());
        for (const QString& name : files) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly)) continue;
            std::string text = f.readAll().toStdString();
            if (!text.empty()) c.messages.push_back(std::move(text));
        }
        c.origin = std::string(dir);
    } else {
        Dice d(20020903);
        for (int n = 0; n < 3000; ++n) c.messages.push_back(GeneratedMessage(d, n));
        c.origin = "generated";
    }
    for (const std::string& m : c.messages) c.bytes += int64_t(m.size());
    c.origin += ": " + std::to_string(c.messages.size()) + " messages";
    return c;
}

const Corpus& TheCorpus() {
    static const Corpus c = LoadCorpus();
    return c;
}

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
