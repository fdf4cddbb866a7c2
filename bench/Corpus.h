/*
 * Supplies the benchmarks with one shared list of raw message texts, loaded once per process. The
 * list is either every nonempty, readable file under the folder named by CORVEX_BENCH_CORPUS,
 * sorted by path, or 3000 messages generated from a fixed seed. Generation runs through a single
 * Dice, and every draw advances its one Mersenne Twister, so the order of calls in each helper
 * decides every later byte. GeneratedMessage picks a shape and builds the headers with
 * CorpusHeaders. It builds the body from TextOf, TextPart, AttachmentPart, NewsletterHtml and
 * Multipart, encoding with Base64 or smtp_text::QuotedPrintable.
 */
#pragma once
// The corpus the benchmarks that read or download many messages share: every file under the folder
// CORVEX_BENCH_CORPUS names (in name order), else a generated mix of a mailbox's shapes with its spam.
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mail/transport/SmtpText.h"

namespace bench_corpus {

// Choices made from a fixed seed by the engine's own numbers (its distributions differ between
// libraries): the generated corpus is the same on every machine.
class Dice {
public:
    explicit Dice(uint32_t seed) : gen_(seed) {}
    // Takes the raw engine output modulo n, giving 0 to n-1, and n must not be zero. Each call
    // uses up one engine value, so adding, removing or reordering any call shifts every later
    // choice in the corpus.
    uint32_t Below(uint32_t n) { return uint32_t(gen_() % n); }
    // Inclusive at both ends: Between(2, 8) takes the engine value modulo 7 and returns one of 2
    // to 8. It needs lo <= hi.
    size_t Between(size_t lo, size_t hi) { return lo + size_t(gen_() % (hi - lo + 1)); }
    // True when Below returns 0, so OneIn(6) holds for one value in six.
    bool OneIn(uint32_t n) { return Below(n) == 0; }

private:
    std::mt19937 gen_;
};

// Words of each script a generated text is written in, in the bytes of its charset.
struct Script {
    // Written as is into the Content-Type lines, so it must name the encoding the words are stored
    // in.
    const char* charset;
    std::vector<std::string> words;
};

inline const Script& Ascii() {
    static const Script s{"us-ascii",
                          {"meeting", "report", "the", "and", "offer", "invoice", "please", "find", "attached",
                           "project", "schedule", "tomorrow", "price", "free", "click", "here", "update", "account",
                           "team", "thanks", "regards", "question", "about", "server", "release", "version", "build",
                           "list", "unsubscribe", "weekend", "discount", "order", "shipping", "we", "you", "will",
                           "can", "not", "with", "for", "a", "to", "of", "in", "is", "it", "on", "that"}};
    return s;
}

// The last entry is the utf-8 script: the Base64 branch of GeneratedMessage takes back() and
// labels it charset=utf-8, so new scripts go before it.
inline const std::vector<Script>& EightBitScripts() {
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
inline std::string TextOf(Dice& d, const Script& script, size_t bytes) {
    // Adds one random word per turn. A line ends once it passes 60 characters, or by chance one
    // time in 14, so a line can run past 60 by its last word. The size is checked only between
    // words, so the result overshoots bytes by up to one line, and bytes of 0 gives an empty
    // string.
    std::string s, line;
    while (s.size() < bytes) {
        line += script.words[d.Below(uint32_t(script.words.size()))];
        if (line.size() > 60 || d.OneIn(14)) {
            // One line in nine gets a full stop, and one in six is followed by a blank line, which
            // breaks the text into paragraphs.
            if (d.OneIn(9)) line += ".";
            s += line + "\r\n";
            if (d.OneIn(6)) s += "\r\n";
            line.clear();
        } else {
            // A blank goes in only while the line continues, so no line ends in a blank.
            line += ' ';
        }
    }
    return s;
}

inline std::string Base64(std::string_view bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t col = 0;
    // Encodes three bytes per turn into four characters, padding with = when the last group is
    // short. For "Ma", v is 0x4D6100, whose sextets 19, 22 and 4 give "TWE", and one = follows.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
        // Groups of four reach exactly 76, so each output line carries 57 input bytes. A short
        // last line also gets its CR LF, and empty input gives an empty string.
        if ((col += 4) == 76) {
            out += "\r\n";
            col = 0;
        }
    }
    if (col) out += "\r\n";
    return out;
}

inline std::string Bytes(Dice& d, size_t n) {
    std::string s(n, '\0');
    // Below(256) yields every byte value from 0 to 255, NULs included, so these bytes are not
    // text.
    for (char& c : s) c = char(d.Below(256));
    return s;
}

// A page as newsletters write them: styles, tables, links and entities.
inline std::string NewsletterHtml(Dice& d, size_t bytes) {
    std::string h = "<html><head><style type=\"text/css\">p { margin: 0; } td { color: #333; }</style></head>\r\n"
                    "<body bgcolor=\"#ffffff\"><table width=\"600\" cellpadding=\"0\">\r\n";
    // Stops once the page reaches bytes, so it ends past that by the last row and the closing
    // markup. Each row's link carries its row number i.
    for (int i = 0; h.size() < bytes; ++i) {
        h += "<tr><td><p style=\"font-family: Arial\">";
        h += TextOf(d, Ascii(), 120);
        h += " &amp; more&nbsp;&mdash; <a href=\"https://news.example.com/item/" + std::to_string(i) +
             "?utm_source=mail\">read&nbsp;on&hellip;</a> &#8211; &lt;only today&gt; it&#8217;s &quot;free&quot;</p></td></tr>\r\n";
    }
    return h + "</table><p>To unsubscribe <a href=\"https://news.example.com/u\">click here</a>.</p></body></html>\r\n";
}

inline std::string CorpusHeaders(Dice& d, int n, const std::string& typeLines) {
    std::string h;
    // Two to eight relay lines, each with random host and address numbers. The minute is the hop
    // index, 0 to 7, which stays one digit after "10:0".
    const size_t hops = d.Between(2, 8);
    for (size_t i = 0; i < hops; ++i)
        h += "Received: from mail" + std::to_string(d.Below(90)) + ".example.net (mail.example.net [192.0.2." +
             std::to_string(d.Below(250)) + "])\r\n\tby mx.example.org (Postfix) with ESMTP id 4F2A" +
             std::to_string(n) + "\r\n\tfor <you@example.org>; Tue, 3 Sep 2002 10:0" + std::to_string(i) +
             ":00 +0100 (IST)\r\n";
    h += "Return-Path: <list-bounces@example.net>\r\n";
    // One sender in three gets the encoded-word From. The rest cycle through 97 numbered senders
    // by n % 97, so message 97 has message 0's sender.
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
    // typeLines must end in CR LF, and each caller adds the blank line that parts headers from
    // body.
    h += "MIME-Version: 1.0\r\n" + typeLines;
    return h;
}

inline std::string TextPart(Dice& d, size_t bytes) {
    if (d.OneIn(3)) {
        const std::string t = TextOf(d, Ascii(), bytes);
        return "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\n" + t;
    }
    // Two in three text parts take a random eight-bit script and go out quoted-printable. The rest
    // stay plain ASCII with no transfer encoding.
    const Script& s = EightBitScripts()[d.Below(uint32_t(EightBitScripts().size()))];
    return "Content-Type: text/plain; charset=\"" + std::string(s.charset) +
           "\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + smtp_text::QuotedPrintable(TextOf(d, s, bytes));
}

inline std::string AttachmentPart(Dice& d, int k) {
    static const char* kinds[][2] = {{"application/pdf", "pdf"}, {"application/zip", "zip"},
                                     {"image/jpeg", "jpg"}, {"application/msword", "doc"}};
    // kinds has four rows, matching Below(4). k numbers the file name, so a message's two
    // attachments are file0 and file1.
    const auto& kind = kinds[d.Below(4)];
    return std::string("Content-Type: ") + kind[0] + "; name=\"file" + std::to_string(k) + "." + kind[1] +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"file" +
           std::to_string(k) + "." + kind[1] + "\"\r\n\r\n" + Base64(Bytes(d, d.Between(2000, 40000)));
}

inline std::string Multipart(const std::string& boundary, const std::vector<std::string>& parts) {
    // Writes the preamble, then each part after a --boundary line, and ends with the --boundary--
    // line. An empty parts list gives only the preamble and the closing line.
    std::string m = "This is a multi-part message in MIME format.\r\n\r\n";
    for (const std::string& p : parts) m += "--" + boundary + "\r\n" + p + "\r\n";
    return m + "--" + boundary + "--\r\n";
}

// One message of the mix; the shares are roughly those of a mailbox with its spam.
inline std::string GeneratedMessage(Dice& d, int n) {
    // kind runs from 0 to 99, so each threshold below is a share in percent. The shares are 42
    // plain ASCII, 8 eight-bit, 10 quoted-printable, 3 Base64, 11 text with HTML, 11 HTML alone, 6
    // with attachments, 3 nested, 3 forwarded and 3 list footers.
    const uint32_t kind = d.Below(100);
    // The boundary is drawn for every message, including the shapes that have no parts, so each
    // message spends this draw whatever its kind.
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
        // The page is drawn before the headers here. Moving it changes the draws that every later
        // message sees.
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
        // One or two attachments follow the text part, numbered from 0.
        for (size_t k = 0, files = d.Between(1, 2); k < files; ++k) parts.push_back(AttachmentPart(d, int(k)));
        m = CorpusHeaders(d, n, "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n") + "\r\n" + Multipart(b, parts);
    } else if (kind < 94) {  // nested: forms, a page with its picture, a file
        // Gives three boundaries, b for mixed, b_alt for alternative and b_rel for related. mixed
        // holds alternative and one attachment, alternative holds a text part and related, and
        // related holds a page and a PNG with a Content-ID.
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
        // The inner number is offset by 1000000, so the forwarded message's Message-ID and
        // Received ids differ from the outer message's.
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
        // Drops each CR that is followed by LF, and a lone CR stays. This runs on the finished
        // message, so encoded bodies and part boundaries lose their CRs too.
        for (size_t i = 0; i < m.size(); ++i)
            if (!(m[i] == '\r' && i + 1 < m.size() && m[i + 1] == '\n')) lf += m[i];
        m = std::move(lf);
    }
    return m;
}

// messages holds the raw texts and bytes their summed sizes. origin is a label: the folder path or
// "generated", followed by the message count.
struct Corpus {
    std::vector<std::string> messages;
    int64_t bytes = 0;
    std::string origin;
};

inline Corpus LoadCorpus() {
    Corpus c;
    const char* dir = std::getenv("CORVEX_BENCH_CORPUS");
    // An unset or empty variable selects the generated corpus.
    if (dir && *dir) {
        std::vector<QString> files;
        // Walks subfolders recursively, hidden files included. Sorting the full paths fixes the
        // order whatever the directory listing gives, and a missing folder yields an empty corpus.
        for (QDirIterator it(QFile::decodeName(dir), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files.push_back(it.next());
        std::sort(files.begin(), files.end());
        for (const QString& name : files) {
            QFile f(name);
            // Unreadable and empty files are skipped, so the message count can be lower than the
            // file count.
            if (!f.open(QIODevice::ReadOnly)) continue;
            std::string text = f.readAll().toStdString();
            if (!text.empty()) c.messages.push_back(std::move(text));
        }
        c.origin = std::string(dir);
    } else {
        // The fixed seed means every run generates the same 3000 messages.
        Dice d(20020903);
        for (int n = 0; n < 3000; ++n) c.messages.push_back(GeneratedMessage(d, n));
        c.origin = "generated";
    }
    for (const std::string& m : c.messages) c.bytes += int64_t(m.size());
    c.origin += ": " + std::to_string(c.messages.size()) + " messages";
    return c;
}

inline const Corpus& TheCorpus() {
    // Loaded on the first call only, and later calls return the same object, so the folder is read
    // or the messages generated once per process.
    static const Corpus c = LoadCorpus();
    return c;
}

}  // namespace bench_corpus
