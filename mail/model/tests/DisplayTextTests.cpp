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

std::string Multipart(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string t = "From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";
    for (const auto& [type, body] : parts) t += "--XX\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n";
    return t + "--XX--\r\n";
}
}  // namespace

TEST(DisplayText, PlainPartWinsInEitherOrder) {
    for (bool htmlFirst : {false, true}) {
        std::vector<std::pair<std::string, std::string>> parts = {{"text/plain", "Plain words"},
                                                                   {"text/html", "<p>Html words</p>"}};
        if (htmlFirst) std::swap(parts[0], parts[1]);
        const std::string shown = modMime::ExtractPlainMessage(Parsed(Multipart(parts)));
        EXPECT_NE(shown.find("Plain words"), std::string::npos) << htmlFirst;
        EXPECT_EQ(shown.find("Html words"), std::string::npos) << htmlFirst;
    }
}

TEST(DisplayText, HtmlThenPlainThenAttachmentShowsBoth) {
    const std::string text = Multipart({{"text/html", "<b>Bold</b> one"}, {"text/plain", "Second"},
                                        {"application/octet-stream; name=\"a.bin\"", "AAAA"}});
    const std::string shown = modMime::ExtractPlainMessage(Parsed(text));
    EXPECT_NE(shown.find("Bold one\r\nSecond"), std::string::npos) << shown;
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
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed("Subject: s\r\n\r\nLine one\r\nLine two\r\n-- \r\n\r\n")),
              "Line one\r\nLine two");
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
