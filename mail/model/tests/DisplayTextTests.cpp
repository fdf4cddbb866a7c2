// The text a message shows and prints as: the best part, HTML turned into lines, cleaned up.
#include <gtest/gtest.h>

#include <QByteArray>

#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMime.h"
#include "mail/model/tests/StoreTestSupport.h"

using namespace store_testing;

namespace {
clsMessage Parsed(const std::string& text) {
    clsMessage m;
    m.CreateFromText(text, false);
    return m;
}

std::string Multipart(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& subtype = "mixed") {
    std::string t = "From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/" + subtype +
                    "; boundary=\"XX\"\r\n\r\n";
    for (const auto& [type, body] : parts) t += "--XX\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n";
    return t + "--XX--\r\n";
}
}  // namespace

TEST(DisplayText, PlainFormOfAnAlternativeWinsInEitherOrder) {
    for (bool htmlFirst : {false, true}) {
        std::vector<std::pair<std::string, std::string>> parts = {{"text/plain", "Plain words"},
                                                                   {"text/html", "<p>Html words</p>"}};
        if (htmlFirst) std::swap(parts[0], parts[1]);
        const std::string shown = modMime::ExtractPlainMessage(Parsed(Multipart(parts, "alternative")));
        EXPECT_NE(shown.find("Plain words"), std::string::npos) << htmlFirst;
        EXPECT_EQ(shown.find("Html words"), std::string::npos) << htmlFirst;
    }
}

TEST(DisplayText, HtmlThenPlainThenAttachmentShowsBoth) {
    const std::string text = Multipart({{"text/html", "<b>Bold</b> one"}, {"text/plain", "Second"},
                                        {"application/octet-stream; name=\"a.bin\"", "AAAA"}});
    const std::string shown = modMime::ExtractPlainMessage(Parsed(text));
    EXPECT_NE(shown.find("Bold one\r\n\r\nSecond"), std::string::npos) << shown;
}

TEST(DisplayText, HtmlBecomesLines) {
    struct Case {
        std::string html, expected;
    } cases[] = {
        {"a<br>b", "a\r\nb"},
        {"<p>x</p>y", "x\r\n\r\ny"},
        {"see <a href=\"http://u.example/\">w</a>.", "see http://u.example/ w."},
        // A digest as senders write it: heading, greeting, list and table each on lines of their own.
        {"<h1>Weekly digest</h1><p>Hello Alice</p><ul><li>one</li><li>two</li></ul>",
         "Weekly digest\r\n\r\nHello Alice\r\n\r\none\r\ntwo"},
        {"<table><tr><td>Item</td><td>&euro;5</td></tr><tr><td>Tax</td><td>1</td></tr></table>",
         "Item\t€5\r\nTax\t1"},
        {"<blockquote>one\r\ntwo</blockquote>after", "\r\n\r\none\r\ntwo\r\n\r\nafter"},
        {"fish &amp; chips", "fish & chips"},
    };
    for (const Case& c : cases) {
        const std::string shown =
            modMime::ExtractPlainMessage(Parsed("Subject: s\r\nContent-Type: text/html\r\n\r\n" + c.html + "\r\n"));
        EXPECT_NE(shown.find(c.expected), std::string::npos) << c.html << " gave [" << shown << "]";
    }
}

TEST(DisplayText, SinglePartBodyAndCleanUp) {
    // Blank lines and blanks at the end go; a closing "--" is the text's own.
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed("Subject: s\r\n\r\nLine one\r\nLine two\r\n-- \r\n\r\n")),
              "Line one\r\nLine two\r\n--");
    // Code-page punctuation replaced, NULs removed.
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(std::string("Subject: s\r\n\r\nwait\x85 \x8Bok\x97yes") + '\0' + "!")),
              "wait... <ok--yes!");
    // The same characters in UTF-8 too; other letters whose UTF-8 holds those bytes stay whole.
    EXPECT_EQ(modMime::ExtractPlainMessage(
                  Parsed("Subject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n\xC3\x85ngstr\xC3\xB6m\xE2\x80\xA6 "
                         "\xD0\x97\xD0\xBE\xD1\x8F \xE2\x80\x94 \xE2\x80\xB9ok")),
              "\xC3\x85ngstr\xC3\xB6m... \xD0\x97\xD0\xBE\xD1\x8F -- <ok");
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed("Subject: s\r\n\r\n&\r\n")), "&");
}

TEST(DisplayText, SponsorBlocksGoOnlyWithTweaks) {
    Store store;
    const std::string text = "Subject: s\r\n\r\nReal text\r\n\r\n------------------------ Yahoo! Groups Sponsor "
                             "--------------------~-->\r\nBuy now\r\n";
    EXPECT_NE(modMime::ExtractPlainMessage(Parsed(text)).find("Buy now"), std::string::npos);
    store.main.StoreSetting("Tweaks", true);
    const std::string shown = modMime::ExtractPlainMessage(Parsed(text));
    EXPECT_EQ(shown.find("Buy now"), std::string::npos);
    EXPECT_NE(shown.find("Real text"), std::string::npos);
}

// Quoted-printable text from other programs: soft breaks at whatever column they chose, encoded full
// stops and carriage returns. The text reads as written, in the window and in what the search sees.
TEST(DisplayText, QuotedPrintableSoftBreaksAtOddColumnsJoinWords) {
    const std::string head = "From: Lia Moreau <lia@news.example>\r\nSubject: Monthly letter\r\n"
                             "Content-Type: text/plain; charset=iso-8859-1\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    const struct {
        const char* name;
        std::string body, shown;
    } cases[] = {
        {"breaks at columns 18 and 40",
         "Dear reader, this =\r\nmonth brings a modestly thrivi=\r\nng Industry report.\r\n",
         "Dear reader, this month brings a modestly thriving Industry report."},
        {"a break right after a word", "abc=\r\ndef\r\nsecond line\r\n", "abcdef\r\nsecond line"},
        {"encoded full stops", "First sentence=2E Second one=2E\r\nNext line=2E\r\n",
         "First sentence. Second one.\r\nNext line."},
        {"encoded carriage returns", "one=0D=0Atwo\r\nthree caf=E9\r\n", "one\r\ntwo\r\nthree caf\xC3\xA9"},
        {"blanks ending lines, no \"=\" at all", "padded   \r\nnext\t\r\n", "padded\r\nnext"},
        {"a file with LF line ends", "soft=\nbreak and=2E\nmore\n", "softbreak and.\r\nmore"},
    };
    for (const auto& c : cases) {
        const bool lf = c.body.find("\r\n") == std::string::npos;
        const clsMessage m = Parsed((lf ? mail_text::ReplaceAll(head, "\r\n", "\n") : head) + c.body);
        EXPECT_EQ(modMime::ExtractPlainMessage(m), c.shown) << c.name;
        std::string flat = c.shown;
        for (size_t p; (p = flat.find("\r\n")) != std::string::npos;) flat.replace(p, 2, " ");
        EXPECT_EQ(m.StrippedBody, flat) << c.name;
    }
}

// A part with no header lines (its body follows the delimiter after an empty line) is plain text
// in US-ASCII, and so is a part whose headers name no type.
TEST(DisplayText, PartWithoutHeaderLinesIsShownAsPlainText) {
    const std::string text = "From: Ola Lind <ola@lists.example>\r\nSubject: notes\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n\r\n"
                             "--BOUNDARY\r\n\r\nThe first part has no headers at all.\r\n"
                             "--BOUNDARY\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--BOUNDARY--\r\n";
    const clsMessage m = Parsed(text);
    ASSERT_EQ(m.MimePartCount(), 2);
    EXPECT_EQ(m.MimePart(1).ContentType, "text/plain");
    EXPECT_EQ(modMime::ExtractPlainMessage(m), "The first part has no headers at all.");
    EXPECT_EQ(m.AttachmentFilenames(), "data.bin * ");

    const std::string disposition = "Subject: s\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                    "--b\r\nContent-Disposition: inline\r\n\r\nInline words\r\n"
                                    "--b\r\nContent-Type: image/png; name=\"p.png\"\r\n\r\nxx\r\n--b--\r\n";
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(disposition)), "Inline words");
}

// Japanese mail in ISO-2022-JP is all 7-bit bytes with escape sequences; it (and UTF-7) is turned
// into the system's text like any other charset, whether it came as 7bit or base64.
TEST(DisplayText, Iso2022JpBodiesShowTheirLetters) {
    const std::string jis = "\x1B$BF|K\\8l\x1B(B mail";   // 日本語 mail
    const std::string want = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E mail";
    const std::string head = "From: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= <k@jp.example>\r\nSubject: s\r\n";
    const struct {
        const char* name;
        std::string headers, body;
    } cases[] = {
        {"7bit", "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n", jis},
        {"base64", "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\nContent-Transfer-Encoding: base64\r\n",
         QByteArray::fromStdString(jis).toBase64().toStdString()},
        {"in a multipart", "Content-Type: multipart/alternative; boundary=\"j\"\r\n",
         "--j\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" + jis + "\r\n--j--"},
        {"UTF-7", "Content-Type: text/plain; charset=utf-7\r\n", "+ZeVnLIqe- mail"},
    };
    for (const auto& c : cases) {
        const clsMessage m = Parsed(head + c.headers + "\r\n" + c.body + "\r\n");
        EXPECT_EQ(m.From(), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E <k@jp.example>") << c.name;
        EXPECT_EQ(modMime::ExtractPlainMessage(m), want) << c.name;
        EXPECT_EQ(m.StrippedBody, want) << c.name;
    }
}

namespace {
std::string Part(const std::string& headers, const std::string& body) { return headers + "\r\n" + body; }

// A multipart of whole parts (headers, empty line, body), each given as written.
std::string Nest(const std::string& subtype, const std::string& boundary, const std::vector<std::string>& parts) {
    std::string t = "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"\r\n\r\n";
    for (const std::string& p : parts) t += "--" + boundary + "\r\n" + p + "\r\n";
    return t + "--" + boundary + "--";
}

std::string MailOf(const std::string& mime) { return "From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n" + mime + "\r\n"; }
}  // namespace

// Every text part a message shows as its own is shown, in order: a list's footer after the text, the
// words after an attachment, the page's text and then the plain footer. A part sent as a file stays
// an attachment, a picture is never read as text, and an alternative shows one of its forms.
TEST(DisplayText, EveryInlineTextPartIsShownInOrder) {
    const std::string plain = "Content-Type: text/plain; charset=us-ascii\r\n";
    const std::string html = "Content-Type: text/html; charset=us-ascii\r\n";
    const std::string pdf = "Content-Type: application/pdf; name=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n";
    const std::string gif = "Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n";
    const std::string gifBytes = QByteArray("GIF89a\x01\x00\x01\x00", 10).toBase64().toStdString();
    const struct {
        const char* name;
        std::string mime, shown;
    } cases[] = {
        {"text, a PDF, more text",
         Nest("mixed", "m", {Part(plain, "Please look at the trace below."), Part(pdf, "QUJD"),
                             Part(plain, "Traceback: line 12 in main")}),
         "Please look at the trace below.\r\n\r\nTraceback: line 12 in main"},
        {"an empty first text part", Nest("mixed", "m", {Part(plain, "\r\n  \r\n"), Part(plain, "Second part.")}),
         "Second part."},
        {"a page and a list footer", Nest("mixed", "m", {Part(html, "<p>The message itself.</p>"), Part(plain, "List footer text.")}),
         "The message itself.\r\n\r\nList footer text."},
        {"a page, a picture, a footer, a PDF",
         Nest("mixed", "m", {Part(html, "<p>Look at this.</p>"), Part(gif, gifBytes), Part(plain, "List footer text."),
                             Part(pdf, "QUJD")}),
         "Look at this.\r\n\r\nList footer text."},
        {"an alternative, then a footer",
         Nest("mixed", "m", {Nest("alternative", "a", {Part(plain, "Plain form."), Part(html, "<p>Page form.</p>")}),
                             Part(plain, "Footer.")}),
         "Plain form.\r\n\r\nFooter."},
        {"an alternative whose plain form is empty", Nest("alternative", "a", {Part(plain, ""), Part(html, "<p>Only the page.</p>")}),
         "Only the page."},
        {"a plain form beside a page with pictures",
         Nest("alternative", "a", {Part(plain, "Plain form."),
                                   Nest("related", "r", {Part(html, "<p>Page form.</p>"), Part(gif, gifBytes)})}),
         "Plain form."},
        {"alternatives inside an alternative",
         Nest("alternative", "a", {Part(html, "<p>Outer page.</p>"),
                                   Nest("alternative", "i", {Part(plain, "Inner plain."), Part(html, "<p>Inner page.</p>")})}),
         "Inner plain."},
        {"text parts sent as files stay attachments",
         Nest("mixed", "m", {Part(plain, "Body."), Part("Content-Type: text/plain; name=\"log.txt\"\r\n", "attached log"),
                             Part(plain + "Content-Disposition: attachment\r\n", "attached note"),
                             Part(html + "Content-Disposition: attachment\r\n", "<p>attached page</p>")}),
         "Body."},
        {"only text sent as a file: shown rather than nothing",
         Nest("mixed", "m", {Part(pdf, "QUJD"), Part("Content-Type: text/plain; name=\"n.txt\"\r\nContent-Transfer-Encoding: base64\r\n",
                                                     QByteArray("attached words").toBase64().toStdString())}),
         "attached words"},
    };
    for (const auto& c : cases) {
        const clsMessage m = Parsed(MailOf(c.mime));
        EXPECT_EQ(modMime::ExtractPlainMessage(m), c.shown) << c.name;
    }
}

// UTF-16 named without its byte order is big-endian unless a byte-order mark says otherwise; the
// mark itself is not text.
TEST(DisplayText, Utf16WithoutAByteOrderMarkIsBigEndian) {
    const std::u16string words = u"Gr\u00FC\u00DFe \u65E5";
    auto utf16 = [&](bool big, const std::string& mark) {
        std::string bytes = mark;
        for (char16_t c : words) {
            const char hi = char(c >> 8), lo = char(c & 0xFF);
            bytes += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    std::string utf32;
    for (char16_t c : words) utf32 += std::string{'\0', '\0', char(c >> 8), char(c & 0xFF)};
    const struct {
        const char* charset;
        std::string bytes;
    } cases[] = {
        {"utf-16", utf16(true, "")},
        {"UTF-16", utf16(true, "\xFE\xFF")},
        {"utf-16", utf16(false, "\xFF\xFE")},
        {"utf-16le", utf16(false, "")},
        {"utf-16be", utf16(true, "")},
        {"utf-32", utf32},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("Subject: s\r\nContent-Type: text/plain; charset=\"") + c.charset +
                                 "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                 QByteArray::fromStdString(c.bytes).toBase64().toStdString() + "\r\n";
        EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(text)), "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5") << c.charset;
    }
}

namespace {
// Bytes as quoted-printable: "=" and every byte outside printable ASCII as "=XX", soft breaks
// keeping lines short.
std::string QuotedPrintable(std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    size_t line = 0;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool literal = b >= 0x20 && b < 0x7F && b != '=';
        if (line + 4 > 72) {
            out += "=\r\n";
            line = 0;
        }
        if (literal) {
            out += ch;
            ++line;
        } else {
            out += {'=', kHex[b >> 4], kHex[b & 15]};
            line += 3;
        }
    }
    return out;
}

std::string TransferEncoded(const std::string& bytes, const std::string& transfer) {
    if (transfer == "base64") return QByteArray::fromStdString(bytes).toBase64().toStdString();
    if (transfer == "quoted-printable") return QuotedPrintable(bytes);
    return bytes;
}

// Text in UTF-16 of either byte order, after a byte-order mark given as bytes (or none).
std::string Utf16Bytes(const std::u16string& text, bool big, const std::string& mark) {
    std::string bytes = mark;
    for (char16_t c : text) bytes += big ? std::string{char(c >> 8), char(c & 0xFF)} : std::string{char(c & 0xFF), char(c >> 8)};
    return bytes;
}

// One greeting in a charset: the bytes a sender writes and the text the reader must see.
struct Greeting {
    const char* charset;
    std::string bytes, text;
};

const Greeting kKoi8 = {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2", "Привет, мир"};

const Greeting kGreetings[] = {
    kKoi8,
    {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "Привет, мир"},
    {"gb2312", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7", "你好，世界"},
    // Big5's second bytes include ASCII letters ("A" after \xA7).
    {"big5", "\xA7" "A\xA6n\xA1" "A\xA5@\xAC\xC9", "你好，世界"},
    {"euc-kr", "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4", "안녕하세요"},
    {"ks_c_5601-1987", "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4", "안녕하세요"},
    {"iso-8859-9", "G\xFCnayd\xFDn, \xFEi\xFEli", "Günaydın, şişli"},
    // GB 2312 under its registered name; Romanian in the table Qt lacks.
    {"GB_2312-80", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7", "你好，世界"},
    // Chinese mail labelled GB 2312 in any of its names often holds characters only GBK has (镕).
    {"gb2312", "\xD6\xEC\xE9\x46\xBB\xF9", "朱镕基"},
    {"EUC-CN", "\xD6\xEC\xE9\x46\xBB\xF9", "朱镕基"},
    {"csGB2312", "\xD6\xEC\xE9\x46\xBB\xF9", "朱镕基"},
    {"iso-8859-16", "Bun\xE3 ziua, \xAAtefan", "Bună ziua, Ștefan"},
    // All 7-bit: the letters hide behind escape sequences.
    {"iso-2022-jp", "\x1B$B$3$s$K$A$O\x1B(B", "こんにちは"},
};
}  // namespace

// A page is read in its charset before its text is made, whatever its transfer encoding and whether
// it stands alone or is the form of an alternative that is read; character references still give
// their letters afterwards.
TEST(DisplayText, PagesAreReadInTheirCharset) {
    for (const Greeting& g : kGreetings)
        for (const std::string transfer : {"base64", "quoted-printable", "8bit"})
            for (const bool alternative : {false, true}) {
                const std::string page = "<html><body><p>" + g.bytes + " &amp; &#1055;</p></body></html>";
                const std::string head = std::string("Content-Type: text/html; charset=\"") + g.charset +
                                         "\"\r\nContent-Transfer-Encoding: " + transfer + "\r\n";
                const std::string body = TransferEncoded(page, transfer);
                const std::string mime =
                    alternative ? Nest("alternative", "a", {Part("Content-Type: text/plain\r\n", ""), Part(head, body)})
                                : Part(head, body);
                EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(MailOf(mime))), g.text + " & П")
                    << g.charset << ", " << transfer << (alternative ? ", in an alternative" : ", alone");
            }
}

// Plain text is read in its charset whatever its transfer encoding, as a page is.
TEST(DisplayText, PlainTextIsReadInItsCharset) {
    for (const Greeting& g : kGreetings)
        for (const std::string transfer : {"base64", "quoted-printable", "8bit"}) {
            const std::string head = std::string("Content-Type: text/plain; charset=\"") + g.charset +
                                     "\"\r\nContent-Transfer-Encoding: " + transfer + "\r\n";
            EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(MailOf(Part(head, TransferEncoded(g.bytes, transfer))))), g.text)
                << g.charset << ", " << transfer;
        }
}

// A page in UTF-16 (with its byte-order mark, or big-endian without one) is read as text, not
// shown as its tags. It comes in Base64: its bytes are no lines of text.
TEST(DisplayText, Utf16PagesAreReadAsText) {
    const std::u16string page = u"<html><body><p>Gr\u00FC\u00DFe &amp; &#1055;</p></body></html>";
    auto utf16 = [&](bool big, const std::string& mark) { return Utf16Bytes(page, big, mark); };
    const struct {
        const char* name;
        std::string bytes;
    } forms[] = {{"little-endian with its mark", utf16(false, "\xFF\xFE")}, {"big-endian without a mark", utf16(true, "")}};
    for (const auto& f : forms)
        for (const bool alternative : {false, true}) {
            const std::string head = "Content-Type: text/html; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n";
            const std::string body = TransferEncoded(f.bytes, "base64");
            const std::string mime =
                alternative ? Nest("alternative", "a", {Part("Content-Type: text/plain\r\n", ""), Part(head, body)})
                            : Part(head, body);
            EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(MailOf(mime))), "Grüße & П")
                << f.name << (alternative ? ", in an alternative" : ", alone");
        }
}

// A UTF-16 body sent as quoted-printable or 8-bit ends with the ASCII line end that closes the
// message or the part; it is no text of the body and leaves no stray letter behind it, in either
// byte order and whether the text is plain or a page.
TEST(DisplayText, Utf16BodiesEndWithTheirOwnText) {
    const struct {
        const char* type;
        std::u16string text;
    } kinds[] = {{"text/plain", u"Gr\u00FC\u00DFe \u65E5"}, {"text/html", u"<p>Gr\u00FC\u00DFe \u65E5</p>"}};
    for (const auto& k : kinds)
        for (const bool big : {false, true})
            for (const std::string transfer : {"quoted-printable", "8bit", "base64"})
                for (const bool alternative : {false, true}) {
                    const std::string bytes = big ? Utf16Bytes(k.text, true, "") : Utf16Bytes(k.text, false, "\xFF\xFE");
                    const std::string head = std::string("Content-Type: ") + k.type +
                                             "; charset=utf-16\r\nContent-Transfer-Encoding: " + transfer + "\r\n";
                    const std::string part = Part(head, TransferEncoded(bytes, transfer));
                    const std::string mime = alternative ? Nest("alternative", "a", {part}) : part;
                    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(MailOf(mime))), "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5")
                        << k.type << (big ? ", big-endian" : ", little-endian") << ", " << transfer
                        << (alternative ? ", in an alternative" : ", alone");
                }
}

// Where the header names no charset the page's own declaration near its start is read, as browsers
// do; a charset the header names wins, also where its line is folded. The RFC 2231 form of the
// parameter is read on a page and on plain text alike.
TEST(DisplayText, ThePagesOwnDeclarationAndTheExtendedParameterNameTheCharset) {
    const std::string koi8Body = "<body>" + kKoi8.bytes + "</body></html>";
    const struct {
        const char* name;
        std::string contentType, bytes;
    } cases[] = {
        {"<meta charset>", "text/html", "<html><head><meta charset=\"koi8-r\"><title>t</title></head>" + koi8Body},
        {"<meta http-equiv>", "text/html",
         "<HTML><HEAD>\r\n<META http-equiv=Content-Type content=\"text/html; charset=koi8-r\">\r\n</HEAD>" + koi8Body},
        {"<meta http-equiv> in a page in windows-1251", "text/html; format=flowed",
         "<html><head><meta content='text/html;charset=windows-1251' http-equiv='content-type'></head><body>"
         "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0</body></html>"},
        {"the header's charset wins", "text/html; charset=koi8-r", "<html><head><meta charset=windows-1251></head>" + koi8Body},
        {"RFC 2231 charset on a page", "text/html; charset*=koi8-r''", "<html>" + koi8Body},
        {"RFC 2231 charset naming it in its value", "text/html; charset*=us-ascii'en'koi8-r", "<html>" + koi8Body},
        {"RFC 2231 charset on plain text", "text/plain; charset*=koi8-r''", kKoi8.bytes},
        {"RFC 2231 charset on plain text, first section", "text/plain;\r\n charset*0*=us-ascii''koi8-r", kKoi8.bytes},
        {"the name folded onto the next line", "text/html; charset=\r\n \"koi8-r\"", "<html>" + koi8Body},
        {"the line folded before the \"=\"", "text/plain; charset\r\n\t= koi8-r", kKoi8.bytes},
    };
    for (const auto& c : cases) {
        const std::string mime = "Content-Type: " + c.contentType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                 TransferEncoded(c.bytes, "base64");
        EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(MailOf(mime))), kKoi8.text) << c.name;
    }
}

// A message with no text of its own shows the text it carries as a file, read in its charset; a
// byte-order mark says what the file is in even where no charset was named, and is no text itself.
TEST(DisplayText, TextSentAsAFileIsShownInItsCharset) {
    std::string utf16le = "\xFF\xFE";
    for (char16_t c : std::u16string(u"Gr\u00FC\u00DFe")) utf16le += std::string{char(c & 0xFF), char(c >> 8)};
    const struct {
        const char* name;
        std::string contentType, bytes, shown;
    } cases[] = {
        {"koi8-r", "text/plain; charset=koi8-r; name=\"n.txt\"", kKoi8.bytes, kKoi8.text},
        {"RFC 2231 charset", "text/plain; charset*=koi8-r''; name=\"n.txt\"", kKoi8.bytes, kKoi8.text},
        {"UTF-16 with its mark", "text/plain; charset=utf-16; name=\"n.txt\"", utf16le, "Grüße"},
        {"UTF-16 mark, no charset", "text/plain; name=\"n.txt\"", utf16le, "Grüße"},
        {"UTF-8 mark, no charset", "text/plain; name=\"n.txt\"", "\xEF\xBB\xBFGrüße", "Grüße"},
        {"a page in koi8-r", "text/html; charset=koi8-r; name=\"p.html\"", "<p>" + kKoi8.bytes + "</p>", kKoi8.text},
    };
    const std::string pdf = "Content-Type: application/pdf; name=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n";
    for (const auto& c : cases) {
        const std::string file = "Content-Type: " + c.contentType + "\r\nContent-Transfer-Encoding: base64\r\n";
        const clsMessage m = Parsed(MailOf(Nest("mixed", "m", {Part(pdf, "QUJD"), Part(file, TransferEncoded(c.bytes, "base64"))})));
        EXPECT_EQ(modMime::ExtractPlainMessage(m), c.shown) << c.name;
    }
}

// A line break inside a tag of a quote is a blank of the tag: the tag stays mark-up and the quote's
// own lines stay lines.
TEST(DisplayText, ATagSplitOverLinesInAQuoteStaysATag) {
    const struct {
        const char* name;
        std::string html, shown;
    } cases[] = {
        {"font and link tags",
         "<html><body>Thanks!<blockquote><font color=red\r\n face=\"Arial\" size=2>Quoted</font> words, see <a\r\n"
         " href=\"http://example.org/x\">link</a>\r\nsecond line</blockquote>After.</body></html>",
         "Thanks!\r\n\r\nQuoted words, see http://example.org/x link\r\nsecond line\r\n\r\nAfter."},
        {"a quoted value holding a line break and \">\"",
         "Hi<blockquote\r\n type=cite><span title=\"a >\r\n b\">one</span>\r\ntwo</blockquote>",
         "Hi\r\n\r\none\r\ntwo"},
    };
    for (const auto& c : cases) {
        const std::string shown =
            modMime::ExtractPlainMessage(Parsed("Subject: s\r\nContent-Type: text/html\r\n\r\n" + c.html + "\r\n"));
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}
