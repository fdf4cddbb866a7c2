#include <gtest/gtest.h>

#include <QHostAddress>
#include <set>

#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "platform/CodePage.h"
#include "mail/transport/SmtpText.h"

using namespace smtp_text;

TEST(AddressLists, TypedListsGiveOneAddressPerRecipient) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> expected;   // name, address
    } cases[] = {
        {"a@x.org", {{"", "a@x.org"}}},
        {"a@x.org, b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}},
        {"a@x.org; b@y.org;", {{"", "a@x.org"}, {"", "b@y.org"}}},
        {"\"Smith, John\" <John@x.org>, c@z.org", {{"Smith, John", "John@x.org"}, {"", "c@z.org"}}},
        {"Ann <ann@x.org>;;  ; <bob@y.org>", {{"Ann", "ann@x.org"}, {"", "bob@y.org"}}},
        {"d@x.org (Dora, Boss)", {{"Dora, Boss", "d@x.org"}}},
        {"team: e@x.org, f@x.org;", {{"", "e@x.org"}, {"", "f@x.org"}}},
        {"", {}},
        {" , ; ", {}},
        {"\"A <odd> one\" <g@x.org>", {{"A <odd> one", "g@x.org"}}},
        // A decoded name keeps its comma but has lost its quotes.
        {"Smith, John <john@x.org>, c@z.org", {{"Smith, John", "john@x.org"}, {"", "c@z.org"}}},
        {"a@x.org;Doe; Jr.;Jane <jane@x.org>", {{"", "a@x.org"}, {"Doe; Jr.;Jane", "jane@x.org"}}},
        {"bob, carol@y.org", {{"", "bob"}, {"", "carol@y.org"}}},
        {"bob, <carol@y.org>", {{"", "bob"}, {"", "carol@y.org"}}},
        // Blanks between typed addresses separate them as well.
        {"a@x.org  b@y.org;c@z.org", {{"", "a@x.org"}, {"", "b@y.org"}, {"", "c@z.org"}}},
        {"john @ x.org", {{"", "john@x.org"}}},
        {"Bob <bob@elsewhere.org> <bob@real.org>", {{"Bob <bob@elsewhere.org>", "bob@real.org"}}},
    };
    for (const Case& c : cases) {
        auto got = ParseAddressList(c.text);
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].first) << c.text;
            EXPECT_EQ(got[i].address, c.expected[i].second) << c.text;
        }
    }
}

TEST(AddressLists, AddressesCannotCarryLineBreaks) {
    auto got = ParseAddressList("<a@x.org>\r\nRCPT TO:<evil@y.org>");
    for (const Address& a : got) {
        EXPECT_EQ(a.address.find('\r'), std::string::npos);
        EXPECT_EQ(a.address.find('\n'), std::string::npos);
        EXPECT_EQ(a.address.find(' '), std::string::npos);
    }
}

TEST(HeaderText, HostileValuesStayOnTheirLine) {
    const std::string hostile = "Re: hello\r\nBcc: evil@y.org\nX: 1";
    for (const std::string& v : {EncodeHeaderText(hostile), CleanHeaderValue(hostile), EncodePhrase(hostile)}) {
        // Only folding (CR LF followed by a blank) may break a value.
        for (size_t p = v.find('\n'); p != std::string::npos; p = v.find('\n', p + 1)) {
            ASSERT_GT(p, 0u);
            EXPECT_EQ(v[p - 1], '\r');
            ASSERT_LT(p + 1, v.size());
            EXPECT_EQ(v[p + 1], ' ');
        }
        EXPECT_EQ(v.find("\nBcc"), std::string::npos);
    }
}

TEST(HeaderText, TextBeyondAsciiBecomesEncodedWords) {
    EXPECT_EQ(EncodeHeaderText("plain subject"), "plain subject");
    EXPECT_EQ(EncodeHeaderText("Caf\xe9 au lait"), "=?iso-8859-1?Q?Caf=E9_au_lait?=");
    EXPECT_EQ(EncodeHeaderText("\x93quoted\x94"), "=?windows-1252?Q?=93quoted=94?=");
    EXPECT_EQ(EncodePhrase("O'Brien \"Bob\""), "\"O'Brien \\\"Bob\\\"\"");
    const std::string longText(200, '\xe9');
    const std::string encoded = EncodeHeaderText(longText);
    size_t start = 0;
    while (true) {
        size_t end = encoded.find("\r\n ", start);
        std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 75u);
        EXPECT_EQ(word.rfind("=?iso-8859-1?Q?", 0), 0u);
        if (end == std::string::npos) break;
        start = end + 3;
    }
}

// A subject longer than a line of mail may be: cut at a blank on its way out, its tail would start a
// line of its own and end the header block there (the MIME headers after it read as body).
TEST(HeaderText, APlainValueTooLongForALineFoldsAndReadsBackWhole) {
    std::string subject;
    for (int i = 0; subject.size() < 1500; ++i) subject += "word" + std::to_string(i) + " ";
    subject += "end";
    const std::string header = "Subject: " + EncodeHeaderText(subject);
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 2) {
        end = header.find("\r\n", start);
        const std::string line = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 998u);
        if (start > 0) {
            EXPECT_EQ(line[0], ' ');
        }
    }
    clsMessage m;
    m.CreateFromText(header + "\r\nMIME-Version: 1.0\r\n\r\nbody\r\n", false);
    EXPECT_EQ(m.Subject(), subject);
    EXPECT_EQ(EncodeHeaderText(std::string(900, 'x')), std::string(900, 'x'));
}

// Text the old page holds goes out as before; anything else goes as UTF-8, never with "?" for a letter.
TEST(BodyCharset, LabelMatchesTheBytes) {
    struct Case {
        std::string text, bytes, charset;
    } cases[] = {
        {"plain", "plain", "iso-8859-1"},
        {"caf\xC3\xA9", "caf\xE9", "iso-8859-1"},
        {"caf\xe9", "caf\xE9", "iso-8859-1"},                // older Windows-1252 bytes
        {"euro \xE2\x82\xAC", "euro \x80", "windows-1252"},
        {"dash \x96 \xe9", "dash \x96 \xE9", "windows-1252"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F \xF0\x9F\x98\x80", "UTF-8"},
        {"caf\xe9 \xD0\x9F", "caf\xC3\xA9 \xD0\x9F", "UTF-8"},  // old and new bytes side by side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Transmitted t = ForTransmission(c.text);
        EXPECT_EQ(t.bytes, c.bytes);
        EXPECT_EQ(t.charset, c.charset);
    }
}

// Letters beyond the old page: UTF-8 words that each hold whole characters (a word must decode on
// its own), and the parser gives the text back exactly.
TEST(HeaderText, LettersBeyondWindows1252GoAsUtf8WordsOfWholeCharacters) {
    const std::string world = "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80";
    std::string subject;
    for (int i = 0; i < 4; ++i) subject += world + " ";
    const std::string encoded = EncodeHeaderText(subject);
    size_t start = 0, words = 0;
    while (true) {
        size_t end = encoded.find("\r\n ", start);
        std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 75u);
        EXPECT_EQ(word.rfind("=?UTF-8?Q?", 0), 0u);
        EXPECT_TRUE(platform::IsUtf8(modAttachments::ISODecode(word))) << word;
        ++words;
        if (end == std::string::npos) break;
        start = end + 3;
    }
    EXPECT_GT(words, 1u);
    clsMessage m;
    m.CreateFromText("Subject: " + encoded + "\r\nFrom: " + EncodePhrase("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD") +
                         " <i@x>\r\n\r\nbody\r\n",
                     false);
    EXPECT_EQ(m.Subject(), std::string(modAttachments::ISODecode(subject)));
    EXPECT_EQ(m.From(), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD <i@x>");
}

TEST(DateHeader, EnglishNamesAndGivenZone) {
    QDateTime when(QDate(2024, 3, 5), QTime(14, 3, 2));
    EXPECT_EQ(DateHeaderValue(when, "+0100"), "Tue, 5 Mar 2024 14:03:02 +0100");
    QDateTime summer(QDate(2026, 7, 19), QTime(9, 0, 0));
    EXPECT_EQ(DateHeaderValue(summer, "-0400"), "Sun, 19 Jul 2026 09:00:00 -0400");
}

// The envelope of a server that takes ASCII only: an international domain in its ASCII form, a
// local part beyond ASCII never.
TEST(EnvelopeAddress, DomainsBeyondAsciiGoInTheirAsciiForm) {
    const struct {
        const char* address;
        const char* ascii;   // "" when refused
    } cases[] = {
        {"ann@x.example", "ann@x.example"},
        {"Ann.Lee@X.Example", "Ann.Lee@X.Example"},
        {"", ""},
        {"jorg@b\xC3\xBC" "cher.example", "jorg@xn--bcher-kva.example"},
        {"JORG@B\xC3\x9C" "CHER.example", "JORG@xn--bcher-kva.example"},
        {"li@\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "li@xn--r8jz45g.xn--zckzah"},
        {"x@b\xFC" "cher.example", "x@xn--bcher-kva.example"},   // an older Windows-1252 byte
        {"m\xC3\xBCller@x.example", ""},
        {"\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84", ""},
        {"a@\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83..example", ""},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(smtp_text::AsciiEnvelopeAddress(c.address, why), c.ascii) << c.address;
        EXPECT_EQ(why.empty(), *c.ascii || !*c.address) << c.address << ": " << why;
    }
}

// The header a server without SMTPUTF8 gets: every address field's international domains in ASCII,
// over folded lines too; a local part beyond ASCII, other fields and the body as written.
TEST(EnvelopeAddress, HeaderAddressesGoInTheirAsciiFormToo) {
    const std::string message =
        "From: \"Ana\" <ana@m\xC3\xBCnchen.example>\r\n"
        "To: <jorg@b\xC3\xBC" "cher.example>, \r\n    <bo@x.example>, \r\n    <li@\xE4\xBE\x8B\xE3\x81\x88.test>\r\n"
        "Cc: <m\xC3\xBCller@x.example>, <bad@a\xC2\xA0.example>\r\n"
        "Subject: to <x@b\xC3\xBC" "cher.example>\r\n"
        "\r\n"
        "To: <jorg@b\xC3\xBC" "cher.example>\r\n";
    EXPECT_EQ(WithAsciiAddressDomains(message),
              "From: \"Ana\" <ana@xn--mnchen-3ya.example>\r\n"
              "To: <jorg@xn--bcher-kva.example>, \r\n    <bo@x.example>, \r\n    <li@xn--r8jz45g.test>\r\n"
              "Cc: <m\xC3\xBCller@x.example>, <bad@a\xC2\xA0.example>\r\n"
              "Subject: to <x@b\xC3\xBC" "cher.example>\r\n"
              "\r\n"
              "To: <jorg@b\xC3\xBC" "cher.example>\r\n");
    EXPECT_EQ(WithAsciiAddressDomains("To: <a@x.example>\r\n\r\nbody"), "To: <a@x.example>\r\n\r\nbody");
    EXPECT_EQ(WithAsciiAddressDomains("To: <a@b\xC3\xBC" "cher.example"), "To: <a@b\xC3\xBC" "cher.example");
}

TEST(XText, PlusEqualsAndControlsAreEscaped) {
    EXPECT_EQ(XText("a+b=c@x.org"), "a+2Bb+3Dc@x.org");
    EXPECT_EQ(XText("plain@x.org"), "plain@x.org");
}

TEST(Transparency, DotsDoubledOnceAtLineStarts) {
    EXPECT_EQ(DotStuff(".\r\n..a\r\nb.c\r\n.end"), "..\r\n...a\r\nb.c\r\n..end");
    EXPECT_EQ(NormaliseLineEnds("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
}

TEST(HeaderBlock, BccRemovedWithItsContinuationFromTheHeadersOnly) {
    const std::string msg =
        "From: a@x.org\r\nTo: b@y.org\r\nBcc: <c@z.org>,\r\n    <d@z.org>\r\nSubject: hi\r\n\r\n"
        "Bcc: this line is body text\r\n";
    const std::string out = RemoveHeader(msg, "Bcc");
    EXPECT_EQ(out, "From: a@x.org\r\nTo: b@y.org\r\nSubject: hi\r\n\r\nBcc: this line is body text\r\n");
    EXPECT_EQ(HeaderValue(msg, "bcc"), "<c@z.org>,    <d@z.org>");
    EXPECT_EQ(HeaderValue(msg, "Subject"), "hi");
    EXPECT_FALSE(HasHeader("Subject: x\r\n\r\nDate: not a header\r\n", "Date"));
    // A message without Bcc comes back unchanged.
    EXPECT_EQ(RemoveHeader("To: a@x\r\n\r\nbody", "Bcc"), "To: a@x\r\n\r\nbody");
}

TEST(SmtpText, WireTextStartsWithWhatTheUserWrote) {
    struct Case {
        const char* name;
        std::string outbox, wire;
    } cases[] = {
        {"one part", "From: a@x\r\nSubject: s\r\n\r\n\r\n\r\nHello\r\n", "From: a@x\r\nSubject: s\r\n\r\nHello\r\n"},
        // The user's own empty lines stay.
        {"text opening with empty lines", "Subject: s\r\n\r\n\r\n\r\n\r\nHello\r\n", "Subject: s\r\n\r\n\r\nHello\r\n"},
        {"parts",
         "Content-Type: multipart/mixed;\r\n\tboundary=\"--b1\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n"
         "----b1\r\nContent-Type: text/plain;\r\n\r\n\r\n\r\nHello\r\n----b1\r\nContent-Type: x;\r\n\r\n\r\n\r\nQUJD\r\n----b1--\r\n",
         "Content-Type: multipart/mixed;\r\n\tboundary=\"--b1\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n"
         "----b1\r\nContent-Type: text/plain;\r\n\r\nHello\r\n----b1\r\nContent-Type: x;\r\n\r\n\r\n\r\nQUJD\r\n----b1--\r\n"},
        {"no body", "Subject: s\r\n", "Subject: s\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(smtp_text::WithoutLayoutLines(c.outbox), c.wire) << c.name;
}

TEST(SmtpText, ReferencesAndMessageIds) {
    EXPECT_EQ(smtp_text::ReferencesValue("", "<a@x>"), "<a@x>");
    EXPECT_EQ(smtp_text::ReferencesValue("<r1@x>  <r2@x>", "<a@x>"), "<r1@x>\r\n <r2@x>\r\n <a@x>");
    // An id named twice, text around the ids and control characters inside them do not go out.
    EXPECT_EQ(smtp_text::ReferencesValue("junk <r1@x>\r\n\t<a@x>", "<a@x>"), "<r1@x>\r\n <a@x>");
    EXPECT_EQ(smtp_text::ReferencesValue("", ""), "");

    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        const std::string id = smtp_text::NewMessageId("Me@Home.Example");
        EXPECT_TRUE(id.starts_with("<") && id.ends_with("@Home.Example>")) << id;
        EXPECT_EQ(id.find_first_of(" \r\n\t", 0), std::string::npos) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

// A server refuses a greeting without a name, so one is always given: the sender's domain as
// before, else the host name, else the local end's address as RFC 5321 writes it.
TEST(SmtpText, GreetingAlwaysCarriesAValidName) {
    const struct {
        const char* sender;
        const char* host;
        const char* local;
        const char* expected;
    } cases[] = {
        {"me@home.example", "box.lan", "127.0.215.9", "home.example"},
        {"Me <me@Home.Example>", "", "", "Home.Example"},
        {"", "box.lan", "127.0.215.9", "box.lan"},
        {"", "desk-7", "127.0.215.9", "desk-7"},
        {"  ", "", "127.0.215.9", "[127.0.215.9]"},
        {"me@", "localhost", "127.0.215.9", "[127.0.215.9]"},
        {"", "LocalHost.localdomain", "127.0.215.9", "[127.0.215.9]"},
        {"alice@localhost", "box.lan", "127.0.215.9", "box.lan"},           // "localhost" from the address too
        {"alice@LOCALHOST", "localhost", "127.0.215.9", "[127.0.215.9]"},
        {"alice@localhost.localdomain", "", "::1", "[IPv6:::1]"},
        {"me@[10.0.0.1]", "my_box", "127.0.215.9", "[127.0.215.9]"},        // neither is a domain name
        {"me@bad..example", "-box.lan", "127.0.215.9", "[127.0.215.9]"},
        {"me@x.example-", "10.1.2.3", "::1", "[IPv6:::1]"},                  // all digits: an address
        {"", "box.lan.", "2001:DB8::1", "[IPv6:2001:db8::1]"},
        {"", "", "fe80::1%lo", "[IPv6:fe80::1]"},
        {"", "", "::ffff:10.1.2.3", "[10.1.2.3]"},
        {"", "", "", "localhost"},   // no connection to name
    };
    for (const auto& c : cases) {
        const QHostAddress local = *c.local ? QHostAddress(QString::fromLatin1(c.local)) : QHostAddress();
        EXPECT_EQ(smtp_text::HelloName(c.sender, c.host, local), c.expected) << c.sender << " / " << c.host;
    }
    EXPECT_TRUE(smtp_text::IsDomainName(std::string(63, 'a') + ".example"));
    EXPECT_FALSE(smtp_text::IsDomainName(std::string(64, 'a') + ".example"));
    EXPECT_FALSE(smtp_text::IsDomainName("caf\xC3\xA9.example"));
}

TEST(QuotedPrintable, EncodedLinesStayShortAndDecodeToTheSameBytes) {
    const std::string longWord(200, 'x');
    const std::string cases[] = {
        "plain ascii\r\nsecond line\r\n",
        "Gr\xc3\xbc\xc3\x9f""e, caf\xc3\xa9 = 1\r\n",
        "trailing blank \r\ntrailing tab\t\r\n",
        "\xe2\x82\xac" + std::string(120, 'a') + "\r\n" + longWord + "\r\n" + std::string(40, '\xc3') + "\r\n",
        ".a dot first\r\nno line end at the end",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const std::string qp = QuotedPrintable(text);
        EXPECT_EQ(modAttachments::DecodeQuotedPrintableExact(qp), text) << qp;
        size_t start = 0;
        while (start < qp.size()) {
            size_t end = qp.find("\r\n", start);
            if (end == std::string::npos) end = qp.size();
            const std::string line = qp.substr(start, end - start);
            EXPECT_LE(line.size(), 76u) << line;
            for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
            // A blank at the end of a line would be lost on the way.
            if (!line.empty()) EXPECT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
            start = end + 2;
        }
    }
    EXPECT_EQ(QuotedPrintable("a=b \r\n"), "a=3Db=20\r\n");
    // Text of many-byte letters is broken inside a letter, where this program's own reader (which
    // keeps a line break at other soft breaks) joins it again.
    std::string letters;
    for (int i = 0; i < 30; ++i) letters += "\xd0\x9f\xd1\x80\xd0\xb8 \xe6\x97\xa5\xe6\x9c\xac ";
    EXPECT_EQ(modAttachments::QuotedPrintableDecode(QuotedPrintable(letters + "\r\n")), letters + "\r\n");
}

TEST(QuotedPrintable, OnlyEightBitTextPartsAreReEncoded) {
    const std::string single = "Subject: x\r\nContent-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
                               "Content-Transfer-Encoding: 8bit\r\nX-After: kept\r\n\r\nS\xc3\xbc\xc3\x9f\r\n";
    EXPECT_EQ(AsMailCanCarry(single, true),
              "Subject: x\r\nContent-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\nX-After: kept\r\n\r\nS=C3=BC=C3=9F\r\n");

    const std::string multi = "Subject: x\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"b1\"\r\n\r\n"
                              "This is a multi-part message in MIME format.\r\n\r\n"
                              "--b1\r\nContent-Type: text/plain;\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\xc3\xa9t\xc3\xa9\r\n"
                              "--b1\r\nContent-Type: application/octet-stream;\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                              "\xff\xfe\r\n"
                              "--b1\r\nContent-Type: text/plain;\r\nContent-Transfer-Encoding: base64\r\n\r\nw6k=\r\n"
                              "--b1--\r\n";
    std::string expected = multi;
    const std::string firstPart = "Content-Transfer-Encoding: 8bit\r\n\r\n\xc3\xa9t\xc3\xa9\r\n";
    expected.replace(expected.find(firstPart), firstPart.size(),
                     "Content-Transfer-Encoding: quoted-printable\r\n\r\n=C3=A9t=C3=A9\r\n");
    EXPECT_EQ(AsMailCanCarry(multi, true), expected);

    // 7-bit text and a message without MIME headers are left alone.
    const std::string seven = "Subject: x\r\nContent-Transfer-Encoding: 7bit\r\n\r\nplain\r\n";
    EXPECT_EQ(AsMailCanCarry(seven, true), seven);
}

// An 8-bit text part is re-encoded exactly when the message reader would take its text as sent:
// the encoding is read from the part's own field (the later of two), never from a subject that
// mentions one, and the re-encoded part carries one field, which every reader takes alike.
TEST(QuotedPrintable, ReEncodedWhereTheReaderReadsEightBit) {
    const std::string text = "S\xc3\xbc\xc3\x9f";
    const std::string head = "Subject: Content-Transfer-Encoding: 7bit\r\nContent-Type: text/plain; charset=utf-8\r\n";
    const std::string twoFields = head + "Content-Transfer-Encoding: 7bit\r\nX-Between: kept\r\n"
                                         "Content-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n";
    const std::string wire = AsMailCanCarry(twoFields, true);
    EXPECT_EQ(wire, head + "Content-Transfer-Encoding: quoted-printable\r\nX-Between: kept\r\n\r\nS=C3=BC=C3=9F\r\n");
    clsMessage sent;
    sent.CreateFromText(wire, false);
    ASSERT_EQ(sent.MimePartCount(), 1);
    EXPECT_EQ(sent.MimePart(1).Content, text);
    // The encoding's name in any letter case.
    const std::string capitals = head + "Content-Transfer-Encoding: 8Bit\r\n\r\n" + text + "\r\n";
    EXPECT_EQ(AsMailCanCarry(capitals, true), head + "Content-Transfer-Encoding: quoted-printable\r\n\r\nS=C3=BC=C3=9F\r\n");
}

// The outbox's parts are found under every spelling of the boundary that the message reader
// knows, so the layout lines go and an 8-bit text part is re-encoded in each.
TEST(SmtpText, PartsFoundWhateverTheBoundarysSpelling) {
    const char* spellings[] = {
        "boundary = \"b1\"",
        "boundary=b1; x-note=y",
        "\r\n boundary*0=\"b\";\r\n boundary*1=\"1\"",
    };
    for (const char* spelling : spellings) {
        const std::string head = std::string("Subject: s\r\nContent-Type: multipart/mixed; ") + spelling +
                                 "\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n"
                                 "--b1\r\nContent-Type: text/plain;\r\nContent-Transfer-Encoding: ";
        const std::string tail = "\r\n--b1--\r\n";
        const std::string outbox = head + "8bit\r\n\r\n\r\n\r\n\xc3\xa9t\xc3\xa9" + tail;
        const std::string wire = smtp_text::WithoutLayoutLines(outbox);
        EXPECT_EQ(wire, head + "8bit\r\n\r\n\xc3\xa9t\xc3\xa9" + tail) << spelling;
        EXPECT_EQ(AsMailCanCarry(wire, true), head + "quoted-printable\r\n\r\n=C3=A9t=C3=A9" + tail) << spelling;
    }
}
