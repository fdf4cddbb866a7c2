// Crafted mail that once took time in the square of its size still reads word for word, at two
// sizes each: a body of one field name over and over, a type field of many blanks and parameter
// lines, a boundary of thousands of one character, a sender of encoded words never closed. The
// searches behind them find what they found before: the first match in either case, a delimiter
// among near misses, a binary part after many mentions of the field.
#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <memory>
#include <random>
#include <string>

#include "mail/model/StringFinder.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMime.h"

namespace {

std::unique_ptr<clsMessage> Parse(const std::string& text, bool headerOnly = false) {
    auto m = std::make_unique<clsMessage>();
    m->CreateFromText(text, headerOnly);
    return m;
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

constexpr size_t kSizes[] = {20000, 40000};

}  // namespace

// Texts far longer than one stretch of the scan, with near matches of both cases, against a plain
// search; and a search again from just past each match finds every one.
TEST(CraftedMail, CaseBlindSearchFindsEveryMatchInLongTexts) {
    constexpr size_t npos = std::string_view::npos;
    auto naive = [](std::string_view hay, std::string_view needle, size_t from) {
        for (size_t i = from; i + needle.size() <= hay.size(); ++i)
            if (mail_text::Lower(hay.substr(i, needle.size())) == mail_text::Lower(needle)) return i;
        return npos;
    };
    const char letters[] = {'c', 'C', 'i', 'D', ':', ' '};
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::string hay(rng() % 3000, ' ');
        // Mostly one case, so the other one's scan runs far.
        for (char& c : hay) c = rng() % 50 ? letters[rng() % 2 == 0 ? 0 : 2] : letters[rng() % std::size(letters)];
        const std::string needle = round % 2 ? "cid:" : "Ci";
        const size_t from = rng() % 3000;
        ASSERT_EQ(mail_text::FindNoCase(hay, needle, from), from > hay.size() ? npos : naive(hay, needle, from))
            << "round " << round;
    }
    const std::string page = Repeated("cid:x ", 5000) + "CID:x";
    size_t found = 0;
    for (size_t at = mail_text::FindNoCase(page, "cid:"); at != npos; at = mail_text::FindNoCase(page, "cid:", at + 4))
        ++found;
    EXPECT_EQ(found, 5001u);
}

// Every place a string stands, overlapping ones included, in order; a place turned down leaves the
// search going on to the next.
TEST(CraftedMail, TheDelimiterSearchFindsEveryPlaceAndGoesOnPastThoseTurnedDown) {
    struct Case {
        std::string needle, hay;
        std::vector<size_t> places;
    } cases[] = {
        {"--a--a", "--a--a--a--a", {0, 3, 6}},
        {"aab", "aaab aab", {1, 5}},
        {"--B", "x--B\r\n--BB--B", {1, 6, 10}},
        {"abcabd", "abcabcabd", {3}},
        {"x", "", {}},
        {"--" + std::string(1000, 'a'), std::string(5000, 'a'), {}},
    };
    for (const Case& c : cases) {
        const mail_text::StringFinder finder(c.needle);
        std::vector<size_t> seen;
        finder.Find(c.hay, 0, [&](size_t at) {
            seen.push_back(at);
            return false;
        });
        EXPECT_EQ(seen, c.places) << c.needle << " in " << c.hay;
        EXPECT_EQ(finder.Find(c.hay), c.places.empty() ? std::string_view::npos : c.places.front()) << c.needle;
    }
}

// A body that names the field over and over, in a file of LF line ends: every word reads; a part
// declared binary after those mentions still keeps its lone CR, and without one the CR ends a line.
TEST(CraftedMail, ABodyOfFieldNamesReadsWholeAndABinaryPartIsStillFound) {
    for (size_t n : kSizes) {
        const std::string body = Repeated("content-transfer-encoding ", n);
        const auto m = Parse("From: a@example.org\nSubject: names\n\n" + body + "\n");
        EXPECT_EQ(Count(m->MessageBody(), "content-transfer-encoding "), n);
        EXPECT_EQ(Count(m->StrippedBody, "content-transfer-encoding"), n) << n;
    }
    const std::string mentions = Repeated("content-transfer-encoding ", 20000) + "\n";
    const std::string binary = "From: a@example.org\nSubject: file\n\n" + mentions +
                               "Content-Transfer-Encoding: binary\n\nA\rB\n";
    EXPECT_NE(Parse(binary)->MessageBody().find("A\rB\r\n"), std::string::npos);
    const std::string text = "From: a@example.org\nSubject: file\n\n" + mentions + "A\rB\n";
    EXPECT_NE(Parse(text)->MessageBody().find("A\r\nB\r\n"), std::string::npos);
}

// A type field whose value many blanks open and many parameter lines follow: the charset on its
// last line is the message's, read whole and in a header-only read; the text reads in it.
TEST(CraftedMail, ATypeFieldOfManyBlanksAndParameterLinesKeepsItsLastParameter) {
    for (size_t n : kSizes) {
        const std::string text = "From: a@example.org\r\nSubject: params\r\nContent-Type:" + std::string(n * 6, ' ') +
                                 "text/plain;" + Repeated("\r\na=b;", n) + "\r\ncharset=iso-8859-1\r\n\r\ncaf\xE9\r\n";
        const auto whole = Parse(text);
        EXPECT_EQ(whole->TextCharset(), "iso-8859-1") << n;
        EXPECT_EQ(whole->ContentTypeMain.substr(0, 10), "text/plain") << n;
        EXPECT_NE(whole->StrippedBody.find("caf\xC3\xA9"), std::string::npos) << n;
        EXPECT_EQ(Parse(text, true)->TextCharset(), "iso-8859-1") << n;
    }
}

// A boundary of tens of thousands of one character over a body of the same, then its parts: each
// part reads, and the body before them is no part.
TEST(CraftedMail, ALongBoundaryOverABodyOfItsOwnCharacterFindsItsParts) {
    for (size_t n : kSizes) {
        const std::string b(n, 'a');
        const std::string text = "From: a@example.org\r\nSubject: parts\r\nContent-Type: multipart/mixed; boundary=\"" + b +
                                 "\"\r\n\r\n" + std::string(n * 3, 'a') + "\r\n--" + b + "a\r\nnot a delimiter\r\n--" + b +
                                 "\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--" + b +
                                 "\r\nContent-Type: text/plain\r\n\r\nsecond\r\n--" + b + "--\r\n";
        const auto m = Parse(text);
        ASSERT_EQ(m->MimePartCount(), 2) << n;
        EXPECT_EQ(m->MimePart(1).Content, "first") << n;
        EXPECT_EQ(m->MimePart(2).Content, "second") << n;
    }
}

// A sender of encoded words that are never closed, then one that is: the open ones stay as they
// were written and the closed one is decoded.
TEST(CraftedMail, ASenderOfEncodedWordsNeverClosedReadsAsWritten) {
    for (size_t n : kSizes) {
        const std::string words = Repeated("=?a?Q?b", n);
        const auto m = Parse("From: " + words + " =?utf-8?Q?J=C3=BCrgen?= <j@example.de>\r\nTo: b@example.org\r\n"
                             "Subject: hi\r\n\r\ntext\r\n");
        EXPECT_EQ(m->From(), words + " J\xC3\xBCrgen <j@example.de>") << n;
    }
}

// A page of many style blocks, and one of many "<style>"s that never end: the stripped text the
// filters read and the text the preview shows keep every word and no style.
TEST(CraftedMail, APageOfManyStyleBlocksKeepsEveryWord) {
    for (size_t n : kSizes) {
        const auto blocks = Parse("From: a@example.org\r\nSubject: styles\r\nContent-Type: text/html\r\n\r\n<p>" +
                                  Repeated("<style>p{}</style>word ", n) + "</p>\r\n");
        EXPECT_EQ(Count(blocks->HtmlStrippedBody, "word"), n) << n;
        EXPECT_EQ(Count(blocks->HtmlStrippedBody, "p{}"), 0u) << n;
        EXPECT_EQ(Count(modMime::PartAsText(*blocks, 1), "word"), n) << n;
        const auto open = Parse("From: a@example.org\r\nSubject: styles\r\nContent-Type: text/html\r\n\r\n<p>" +
                                Repeated("<style>word ", n) + "</p>\r\n");
        EXPECT_EQ(Count(modMime::PartAsText(*open, 1), "word"), n) << n;
    }
}
