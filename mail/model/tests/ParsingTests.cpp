#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <QTimeZone>
#include <algorithm>
#include <memory>
#include <random>

#include "mail/model/clsMessage.h"
#include "mail/model/TextBits.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "shared/cSHAREDHtml2.h"
#include "testing/TempFolder.h"

namespace {

using model_testing::AllBytes;
using model_testing::Base64;

std::unique_ptr<clsMessage> Parse(const std::string& text, bool headerOnly = false) {
    auto m = std::make_unique<clsMessage>();
    m->CreateFromText(text, headerOnly);
    return m;
}

// Reads a CR LF text and its LF form, each whole and for its header, and checks each record.
template <class Check>
void ReadInEveryForm(const std::string& crlf, const char* name, Check&& check) {
    for (const bool lf : {false, true}) {
        const std::string text = lf ? mail_text::ReplaceAll(crlf, "\r\n", "\n") : crlf;
        const std::string label = std::string(name) + (lf ? " (LF)" : " (CR LF)");
        for (const bool headerOnly : {false, true}) check(*Parse(text, headerOnly), headerOnly, label);
    }
}

}  // namespace

// The case-blind search finds the first match whichever case its first letter has there, from
// the place it is asked to start; random texts of few letters make near matches of both cases
// follow one another closely.
TEST(TextBits, CaseBlindSearchFindsTheFirstMatchInEitherCase) {
    using mail_text::FindNoCase;
    constexpr size_t npos = std::string_view::npos;
    EXPECT_EQ(FindNoCase("Content-Type: x", "content-type:"), 0u);
    EXPECT_EQ(FindNoCase("x: y\r\ncONTENT-type: z", "Content-Type"), 6u);
    EXPECT_EQ(FindNoCase("name=a; NAME=b", "name=", 1), 8u);
    EXPECT_EQ(FindNoCase("<b><STYLE>", "<style>"), 3u);
    EXPECT_EQ(FindNoCase("abc", "abcd"), npos);
    EXPECT_EQ(FindNoCase("abc", ""), 0u);
    EXPECT_EQ(FindNoCase("abc", "c", 3), npos);
    EXPECT_EQ(FindNoCase(std::string_view("a\0Bc", 4), "bC"), 2u);

    auto naive = [](std::string_view hay, std::string_view needle, size_t from) {
        for (size_t i = from; i + needle.size() <= hay.size(); ++i)
            if (mail_text::Lower(hay.substr(i, needle.size())) == mail_text::Lower(needle)) return i;
        return npos;
    };
    const char letters[] = {'a', 'A', 'b', 'B', '-', '<', '\0'};
    std::mt19937 rng(13);
    for (int i = 0; i < 50000; ++i) {
        std::string hay(rng() % 24, ' '), needle(1 + rng() % 4, ' ');
        for (char& c : hay) c = letters[rng() % std::size(letters)];
        for (char& c : needle) c = letters[rng() % (std::size(letters) - 1)];
        const size_t from = rng() % 26;
        ASSERT_EQ(FindNoCase(hay, needle, from), from > hay.size() ? npos : naive(hay, needle, from))
            << hay << " / " << needle << " from " << from;
    }
}

// The walk over the places of a few bytes sees each of them once, in order, NUL included.
TEST(TextBits, NextOfAnyGivesEveryPlaceOfTheBytesInOrder) {
    const std::string text("ab\r\ncd\0e\nf\r", 11);
    mail_text::NextOfAny<3> next(text, "\r\n\0");
    std::vector<size_t> seen;
    for (size_t at = next(0); at < text.size(); at = next(at + 1)) seen.push_back(at);
    EXPECT_EQ(seen, (std::vector<size_t>{2, 3, 6, 8, 10}));
    EXPECT_EQ(next(11), text.size());
}

TEST(HeaderParsing, FoldedAndRepeatedHeadersFollowTheirRules) {
    auto m = Parse(
        "Received: from a\r\n\tby b\r\nReceived: from c\r\n by d\r\n"
        "To: first@example.com\r\n second@example.com\r\n"
        "Subject: Part one\r\n part two\r\nSubject: again\r\n"
        "Date: Tue, 1 Jan 2002 10:00:00 +0100 -\r\n"
        "Content-Type: multipart/mixed;\r\n boundary=\"zz\"\r\n"
        "X-Spam-Status: No,\r\n score=1\r\n"
        "X-Message-Read: 1\r\nX-MESSAGE-TAGS: ,work\r\nx-message-replied: yes\r\n"
        "X-Message-HighPriority: 1.0\r\nX-Receive-Date: 2020-01-02 03:04:05 \r\n"
        "\r\nbody\r\n",
        true);
    EXPECT_EQ(m->Received(), " from a \tby b from c by d");
    EXPECT_EQ(m->To_Email(), "first@example.com second@example.com");
    // Its folds join; a second Subject field, even right after it, is no part of it.
    EXPECT_EQ(m->Subject(), "Part one part two");
    EXPECT_EQ(m->SendDate(), "Tue, 1 Jan 2002 10:00:00 +0100");
    EXPECT_EQ(m->ContentTypeMain, "multipart/mixed");
    EXPECT_EQ(m->XSpamStatus, "No,score=1");
    EXPECT_TRUE(m->Read());
    EXPECT_EQ(m->Tags(), ",work");
    EXPECT_FALSE(m->Replied);
    EXPECT_TRUE(m->HighPriority);
    EXPECT_EQ(m->ReceiveDate(), "2020-01-02 03:04:05");
    EXPECT_EQ(m->MessageBody(), "body\r\n");
    EXPECT_EQ(m->MimePartCount(), 0);
    EXPECT_FALSE(m->HasAttachment());
    EXPECT_EQ(m->StrippedBody, "");
}

// A recipient list written one address a line, as the outbox writes it, keeps every address.
TEST(HeaderParsing, FoldedAddressHeadersKeepEveryLine) {
    auto m = Parse(
        "From: \"me\" <me@example.test>\r\n"
        "To: \"bob\" <bob@example.org>, \r\n    \"carol\" <carol@example.org>\r\n"
        "Cc: \"dan\" <dan@example.org>,\r\n\t\"eve\" <eve@example.org>\r\n"
        "References: <a@x>\r\n <b@x>\r\n"
        "Subject: s\r\n\r\nbody\r\n",
        true);
    EXPECT_EQ(m->To_Email(), "bob <bob@example.org>, carol <carol@example.org>");
    EXPECT_EQ(m->CC(), "\"dan\" <dan@example.org>, \"eve\" <eve@example.org>");
    EXPECT_EQ(m->References(), "<a@x> <b@x>");
    EXPECT_EQ(m->Subject(), "s");
}

// A folded signature's lines each continue it, colons and all, and the field after it is read.
TEST(HeaderParsing, SignedHeaderListAndColonContinuations) {
    auto m = Parse(
        "DomainKey-Signature: a=rsa;\r\n  h=received:from;\r\n\th=received:to\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n\r\nx");
    EXPECT_EQ(m->DomainKey, "a=rsa;h=received:from;\th=received:to");
    EXPECT_EQ(m->ContentTypeMain, "text/plain charset=us-ascii");
}

TEST(HeaderParsing, EncodedHeadersInSeveralCharsets) {
    auto m = Parse(
        "From: =?iso-8859-1?Q?Ren=E9?= <rene@example.fr>\r\n"
        "To: \"=?utf-8?B?SsO8cmdlbg==?=\" <j@example.de>\r\n"
        "Subject: Re: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\n =?utf-8?Q?_und_mehr?= end\r\n"
        "\r\nx");
    EXPECT_EQ(m->From(), "René <rene@example.fr>");
    EXPECT_EQ(m->To_Email(), "Jürgen <j@example.de>");
    EXPECT_EQ(m->Subject(), "Re: Grüße und mehr end");
}

// A message of header lines alone, or one whose body follows its last header line, once read as
// no message at all. Its header ends at the first line that is neither a field nor the fold of one,
// or at the end of the text; the rest is its body. A text that begins with no field is still none.
TEST(HeaderParsing, HeaderLinesWithoutABlankLineEndWhereTheFieldsEnd) {
    const struct {
        const char* name;
        std::string text, headers, subject, body;
    } cases[] = {
        {"header lines alone", "Subject: x\r\nFrom: y\r\n", "Subject: x\r\nFrom: y", "x", ""},
        {"no line end at all", "Subject: x\r\nFrom: y", "Subject: x\r\nFrom: y", "x", ""},
        {"body after the last field", "Subject: x\r\nFrom: y\r\nHello Bob,\r\nsee you.\r\n", "Subject: x\r\nFrom: y", "x",
         "Hello Bob,\r\nsee you.\r\n"},
        {"a blank line later in the body", "Subject: x\r\nHello Bob,\r\n\r\nsee you.\r\n", "Subject: x", "x",
         "Hello Bob,\r\n\r\nsee you.\r\n"},
        {"a fold continues, words with a colon do not",
         "Subject: x\r\n\tand more\r\nDear Ann: thanks\r\nFrom: y\r\n", "Subject: x\r\n\tand more", "x and more",
         "Dear Ann: thanks\r\nFrom: y\r\n"},
        {"blanks before a colon", "Subject : x\r\nFrom\t: y\r\nText.", "Subject : x\r\nFrom\t: y", "x", "Text."},
        {"a name of 8-bit bytes is no field", "Subject: x\r\nGr\xFC\xDF: y\r\n", "Subject: x", "x", "Gr\xFC\xDF: y\r\n"},
        {"no field first", "Hello Bob,\r\nSubject: x\r\n", "", "", ""},
        // A line a tool put in front of the header lines: the header still ends at the blank line.
        {"a line in front", "From ann@example.org Tue Dec  9 10:00:00 2025\r\nSubject: x\r\n\r\nText.",
         "From ann@example.org Tue Dec  9 10:00:00 2025\r\nSubject: x", "x", "Text."},
        {"a fold first", " Subject: x\r\n", "", "", ""},
        // A stray line with fields after it, in a header that a blank line ends, stays in the header
        // as it always did: mail stored that way reads as before.
        {"a stray line with fields after it", "Subject: report for\r\nthe quarter\r\nTo: bob@y.test\r\n\r\nText.",
         "Subject: report for\r\nthe quarter\r\nTo: bob@y.test", "report for the quarter", "Text."},
        {"a fold that lost its blank", "Received: from a\r\nby mx with id 1\r\nSubject: Hello\r\n\r\nbody",
         "Received: from a\r\nby mx with id 1\r\nSubject: Hello", "Hello", "body"},
    };
    for (const auto& c : cases)
        ReadInEveryForm(c.text, c.name, [&](const clsMessage& m, bool headerOnly, const std::string& label) {
            EXPECT_EQ(m.Headers(), c.headers) << label;
            EXPECT_EQ(m.Subject(), c.subject) << label;
            EXPECT_EQ(m.Size(), 1.0f) << label;
            if (!headerOnly) { EXPECT_EQ(m.MessageBody(), c.body) << label; }
        });
    // Its typed fields are read: the body is decoded in the charset they name.
    auto typed = Parse("Subject: x\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: "
                       "quoted-printable\nCaf=E9 au lait.\n");
    EXPECT_EQ(modMime::ExtractPlainMessage(*typed), "Caf\xC3\xA9 au lait.");
}

// A line that is neither a field nor a fold, in a header that no blank line ends, begins the body:
// where the header ends and the body begins as Python's email package (compat32) reads each text,
// field-shaped lines further down ("Time: 10am", a link, a quoted message's From and Subject)
// included. A lone stray line that the header's own fields follow, as older mailers stored them, stays
// in the header as it always did (the kept shapes, which Python would end at the stray line).
TEST(HeaderParsing, AStrayLineBeginsTheBodyUnlessHeaderFieldsFollowIt) {
    std::string longBody;   // a letter of 600 lines with a field-shaped line among them
    for (int i = 0; i < 600; ++i) longBody += i == 300 ? "Time: 10am\r\n" : "line " + std::to_string(i) + " of the letter\r\n";
    const struct {
        const char* name;
        std::string text, headers, subject, from, body;
    } cases[] = {
        // As Python reads them.
        {"a field-shaped line further down",
         "Subject: Meeting\r\nFrom: ann@x.test\r\nHello Bob,\r\nthe meeting moved.\r\nTime: 10am\r\nRoom: 4\r\n\r\nSee you.\r\n",
         "Subject: Meeting\r\nFrom: ann@x.test", "Meeting", "ann@x.test",
         "Hello Bob,\r\nthe meeting moved.\r\nTime: 10am\r\nRoom: 4\r\n\r\nSee you.\r\n"},
        {"a note right after the stray line", "Subject: Plan\r\nFrom: ann@x.test\r\nHi,\r\nNote: bring the keys\r\n\r\nAnn\r\n",
         "Subject: Plan\r\nFrom: ann@x.test", "Plan", "ann@x.test", "Hi,\r\nNote: bring the keys\r\n\r\nAnn\r\n"},
        {"a link", "Subject: Link\r\nFrom: ann@x.test\r\nLook here\r\nhttp://example.test/a\r\n\r\nAnn\r\n",
         "Subject: Link\r\nFrom: ann@x.test", "Link", "ann@x.test", "Look here\r\nhttp://example.test/a\r\n\r\nAnn\r\n"},
        {"a quoted original message",
         "Subject: Re: Plan\r\nFrom: ann@x.test\r\nThanks!\r\n-----Original Message-----\r\nFrom: bob@y.test\r\n"
         "Subject: Plan\r\n\r\nOld text\r\n",
         "Subject: Re: Plan\r\nFrom: ann@x.test", "Re: Plan", "ann@x.test",
         "Thanks!\r\n-----Original Message-----\r\nFrom: bob@y.test\r\nSubject: Plan\r\n\r\nOld text\r\n"},
        {"a quoted sender and subject without a line above them",
         "Subject: Re: Plan\r\nFrom: ann@x.test\r\nThanks!\r\nFrom: bob@y.test\r\nSubject: Plan\r\n\r\nOld text\r\n",
         "Subject: Re: Plan\r\nFrom: ann@x.test", "Re: Plan", "ann@x.test",
         "Thanks!\r\nFrom: bob@y.test\r\nSubject: Plan\r\n\r\nOld text\r\n"},
        {"a quoted block as a mailer writes it",
         "Subject: Re: Plan\r\nTo: bob@y.test\r\nFine by me.\r\nFrom: Bob\r\nSent: Monday\r\nSubject: Plan\r\n\r\nOld text\r\n",
         "Subject: Re: Plan\r\nTo: bob@y.test", "Re: Plan", "", "Fine by me.\r\nFrom: Bob\r\nSent: Monday\r\nSubject: Plan\r\n\r\nOld text\r\n"},
        {"600 lines of a letter", "Subject: Minutes\r\nFrom: ann@x.test\r\n" + longBody + "\r\nAnn\r\n",
         "Subject: Minutes\r\nFrom: ann@x.test", "Minutes", "ann@x.test", longBody + "\r\nAnn\r\n"},
        {"a field-shaped line right after the fields is one", "Subject: x\r\nTime: 10am\r\nSee you\r\n",
         "Subject: x\r\nTime: 10am", "x", "", "See you\r\n"},
        {"a paragraph and then a date", "Subject: Meeting\r\nFrom: ann@x.test\r\nHi all,\r\nthe meeting moved.\r\n"
         "Date: Friday\r\n\r\nAnn\r\n", "Subject: Meeting\r\nFrom: ann@x.test", "Meeting", "ann@x.test",
         "Hi all,\r\nthe meeting moved.\r\nDate: Friday\r\n\r\nAnn\r\n"},
        {"a paragraph after relays and a word with a colon",
         "Received: from a\r\nHi all,\r\nthe report is below.\r\nStatus: done\r\n\r\nAnn\r\n", "Received: from a", "", "",
         "Hi all,\r\nthe report is below.\r\nStatus: done\r\n\r\nAnn\r\n"},
        {"a line right after the date, which never folds onto a line of its own",
         "From: ann@x.test\r\nSubject: Plan\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nHello team\r\nKeywords: budget\r\n\r\nAnn\r\n",
         "From: ann@x.test\r\nSubject: Plan\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000", "Plan", "ann@x.test",
         "Hello team\r\nKeywords: budget\r\n\r\nAnn\r\n"},
        {"a stray line and a blank line", "Subject: x\r\nFrom: ann@x.test\r\nSee you\r\n\r\nAnn\r\n",
         "Subject: x\r\nFrom: ann@x.test", "x", "ann@x.test", "See you\r\n\r\nAnn\r\n"},
        // Kept as stored mail always read.
        {"a fold that lost its blank", "Subject: report for\r\nthe quarter\r\nTo: bob@y.test\r\n\r\nText.",
         "Subject: report for\r\nthe quarter\r\nTo: bob@y.test", "report for the quarter", "", "Text."},
        {"relays that lost their folds",
         "Received: from a\r\nby mx with id 1\r\nReceived: from b\r\n\tby mx2\r\nwith id 2\r\n"
         "Subject: Hello\r\nFrom: ann@x.test\r\n\r\nbody",
         "Received: from a\r\nby mx with id 1\r\nReceived: from b\r\n\tby mx2\r\nwith id 2\r\n"
         "Subject: Hello\r\nFrom: ann@x.test",
         "Hello", "ann@x.test", "body"},
        {"a relay line that lost the blanks of all its folds",
         "Received: from a.example.test (a [192.0.2.1])\r\nby mx.example.test with ESMTP id 123\r\n"
         "for <bob@y.test>; Tue, 9 Dec 2025 10:00:00 +0000\r\nFrom: ann@x.test\r\nSubject: Kept\r\n\r\nbody",
         "Received: from a.example.test (a [192.0.2.1])\r\nby mx.example.test with ESMTP id 123\r\n"
         "for <bob@y.test>; Tue, 9 Dec 2025 10:00:00 +0000\r\nFrom: ann@x.test\r\nSubject: Kept",
         "Kept", "ann@x.test", "body"},
        {"relays and a spam report whose folds all lost their blanks",
         "Received: from a.example.test\r\nby mx.example.test with ESMTP id 1\r\nfor <bob@y.test>; Tue, 9 Dec 2025 10:00:00 +0000\r\n"
         "From: ann@x.test\r\nSubject: Report\r\nX-Spam-Status: No, hits=-2.4 required=5.0\r\ntests=KNOWN_MAILING_LIST,\r\n"
         "version=2.50\r\nX-Spam-Level: \r\nMIME-Version: 1.0\r\n\r\nbody",
         "Received: from a.example.test\r\nby mx.example.test with ESMTP id 1\r\nfor <bob@y.test>; Tue, 9 Dec 2025 10:00:00 +0000\r\n"
         "From: ann@x.test\r\nSubject: Report\r\nX-Spam-Status: No, hits=-2.4 required=5.0\r\ntests=KNOWN_MAILING_LIST,\r\n"
         "version=2.50\r\nX-Spam-Level: \r\nMIME-Version: 1.0",
         "Report", "ann@x.test", "body"},
        {"a list of recipients one a line without blanks",
         "From: ann@x.test\r\nTo: a@x.test,\r\nb@x.test,\r\nc@x.test\r\nSubject: Many\r\n\r\nbody",
         "From: ann@x.test\r\nTo: a@x.test,\r\nb@x.test,\r\nc@x.test\r\nSubject: Many", "Many", "ann@x.test", "body"},
        {"a thread's references one a line without blanks",
         "From: ann@x.test\r\nReferences: <a@x.test>\r\n<b@x.test>\r\n<c@x.test>\r\nSubject: Thread\r\n\r\nbody",
         "From: ann@x.test\r\nReferences: <a@x.test>\r\n<b@x.test>\r\n<c@x.test>\r\nSubject: Thread", "Thread",
         "ann@x.test", "body"},
        {"a mailbox line", "Subject: Hello\r\n>From ann@x.test Tue Dec  9 10:00:00 2025\r\nTo: bob@y.test\r\n\r\nbody",
         "Subject: Hello\r\n>From ann@x.test Tue Dec  9 10:00:00 2025\r\nTo: bob@y.test", "Hello", "", "body"},
        {"a name with a blank", "Subject: Hello\r\nThread Topic: plans\r\nX-Mailer: m\r\n\r\nbody",
         "Subject: Hello\r\nThread Topic: plans\r\nX-Mailer: m", "Hello", "", "body"},
        {"blanks before a colon", "Subject : x\r\nFrom\t: y\r\nText.", "Subject : x\r\nFrom\t: y", "x", "y", "Text."},
    };
    for (const auto& c : cases)
        ReadInEveryForm(c.text, c.name, [&](const clsMessage& m, bool headerOnly, const std::string& label) {
            EXPECT_EQ(m.Headers(), c.headers) << label;
            EXPECT_EQ(m.Subject(), c.subject) << label;
            EXPECT_EQ(m.From(), c.from) << label;
            if (!headerOnly) { EXPECT_EQ(m.MessageBody(), c.body) << label; }
        });
}

// Of two Subject fields the first is the message's, wherever the second stands, as Python's email
// package gives it; its folds are its own. So is the first of two Date fields: a letter's "Date:"
// line right below its header (after a "Meeting:" line, which is field-shaped) never replaces it.
TEST(HeaderParsing, TheFirstOfTwoSubjectsIsTheSubject) {
    const std::string meeting = "From: ann@x.test\r\nSubject: Plans\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\nMeeting:\r\n"
                                "Date: tomorrow\r\n at ten\r\nBring coffee\r\n\r\nAnn\r\n";
    for (const bool headerOnly : {false, true}) {
        EXPECT_EQ(Parse(meeting, headerOnly)->SendDate(), "Tue, 9 Dec 2025 10:00:00 +0000") << headerOnly;
        EXPECT_EQ(Parse("Date: tomorrow\r\nSubject: x\r\n\r\nx", headerOnly)->SendDate(), "tomorrow") << headerOnly;
    }
    for (const std::string text : {"Subject: first\r\nSubject: second\r\n\r\nx", "Subject: first\r\n and more\r\nTo: b\r\n"
                                   "Subject: second\r\n and its fold\r\n\r\nx",
                                   "Subject: first\r\n and more\r\nSubject: second\r\n\r\nx"}) {
        const std::string want = text.find("and more") != std::string::npos ? "first and more" : "first";
        EXPECT_EQ(Parse(text)->Subject(), want) << text;
        EXPECT_EQ(Parse(text, true)->Subject(), want) << text;
    }
}

// Every LF and lone CR ends a line as a CR LF does, wherever it stands (not the first line end
// decides): the text is read as its CR LF form. A text in CR LF throughout is read exactly as it is.
TEST(HeaderParsing, LfLineEndsAreReadAsCrLf) {
    struct Case {
        const char* name;
        std::string text, headers, body;
    } cases[] = {
        {"LF alone", "Subject: x\nFrom: y\n\nbody\nmore\n", "Subject: x\r\nFrom: y", "body\r\nmore\r\n"},
        {"CR LF lines later", "Subject: x\n\nbody\r\nmore\n", "Subject: x", "body\r\nmore\r\n"},
        {"a lone CR in LF", "Subject: x\n\nold\rmac\n", "Subject: x", "old\r\nmac\r\n"},
        {"a bare LF in CR LF", "Subject: x\r\n\r\nbody\nmore\r\n", "Subject: x", "body\r\nmore\r\n"},
        {"CR LF throughout", "Subject: x\r\n\r\nbody\r\nmore\r\n", "Subject: x", "body\r\nmore\r\n"},
    };
    for (const Case& c : cases) {
        auto m = Parse(c.text);
        EXPECT_EQ(m->Headers(), c.headers) << c.name;
        EXPECT_EQ(m->Subject(), "x") << c.name;
        EXPECT_EQ(m->MessageBody(), c.body) << c.name;
    }
    EXPECT_EQ(Parse("Subject: x\nFrom: y\n\nbody\n")->From(), "y");
}

TEST(HeaderParsing, SizeIsKilobytesRoundedToEven) {
    struct Case { size_t len; float kb; } cases[] = {{511, 1}, {1536, 2}, {2560, 2}, {3584, 4}, {10, 1}};
    for (const auto& c : cases) {
        std::string text = "S: x\r\n\r\n";
        text += std::string(c.len - text.size(), 'a');
        EXPECT_EQ(Parse(text)->Size(), c.kb) << c.len;
    }
}

TEST(HeaderParsing, AHugeHeaderBlockParses) {
    std::string text = "X-Long: " + std::string(10 * 1024 * 1024, 'h') + "\r\nSubject: after\r\n\r\nbody";
    auto m = Parse(text);
    EXPECT_EQ(m->Subject(), "after");
    EXPECT_EQ(m->MimePartCount(), 1);
}

TEST(MimeParts, PlainMessageIsOneUntypedPart) {
    auto m = Parse("Subject: s\r\n\r\nHello &amp; there\r\nline two\r\n\r\n");
    ASSERT_EQ(m->MimePartCount(), 1);
    EXPECT_EQ(m->MimePart(1).ContentType, "");
    EXPECT_EQ(m->MimePart(1).Encoding, "");
    EXPECT_EQ(m->MimePart(1).Content, "Hello &amp; there\r\nline two");
    EXPECT_EQ(m->MimePart(1).Size, 27);
    EXPECT_FALSE(m->HasAttachment());
    ASSERT_NE(m->AttachmentNames(), nullptr);
    EXPECT_TRUE(m->AttachmentNames()->empty());
    EXPECT_EQ(m->MimePart(2).Content, "");
}

TEST(MimeParts, Base64SinglePartWithoutTypeIsDecodedText) {
    auto m = Parse("Content-Transfer-Encoding: base64\r\n\r\nSGVsbG8gd29ybGQ=\r\n");
    ASSERT_EQ(m->MimePartCount(), 1);
    EXPECT_EQ(m->MimePart(1).ContentType, "text/plain");
    EXPECT_EQ(m->MimePart(1).Content, "Hello world");
    EXPECT_EQ(m->MimePart(1).Encoding, "");
}

TEST(MimeParts, AlternativeGivesTextAndWebPageAttachment) {
    auto m = Parse(
        "Subject: alt\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
        "preamble\r\n--b1\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\nCaf=E9 au lait\r\n"
        "--b1\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<p>Caf=E9</p>\r\n--b1--\r\nepilogue\r\n");
    ASSERT_EQ(m->MimePartCount(), 2);
    EXPECT_EQ(m->MimePart(1).ContentType, "text/plain");
    EXPECT_EQ(m->MimePart(1).Content, "Café au lait");
    EXPECT_EQ(m->MimePart(1).Encoding, "");
    EXPECT_EQ(m->MimePart(2).Filename, "View email as web page.html");
    EXPECT_EQ(m->MimePart(2).Content, "<p>Caf=E9</p>");
    EXPECT_EQ(m->MimePart(2).Encoding, "quoted-printable");
    EXPECT_TRUE(m->HasAttachment());
    EXPECT_EQ(m->AttachmentFilenames(), "View email as web page.html * ");
    EXPECT_EQ(m->StrippedBody, "Café au lait");
    EXPECT_EQ(m->HtmlStrippedBody, "Café au lait");
}

TEST(MimeParts, NestedMultipartsAddLeavesInDocumentOrder) {
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\nContent-Type: text/plain\r\n\r\none\r\n--inner\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--inner--\r\n"
        "--outer\r\nContent-Type: text/plain\r\n\r\nthree\r\n--outer--\r\n");
    ASSERT_EQ(m->MimePartCount(), 3);
    EXPECT_EQ(m->MimePart(1).Content, "one");
    EXPECT_EQ(m->MimePart(2).Content, "two");
    EXPECT_EQ(m->MimePart(3).Content, "three");
}

// An inner boundary that begins with the outer one's text does not end an outer part; a delimiter
// line may carry trailing blanks.
TEST(MimeParts, ABoundaryIsAWholeDelimiterLine) {
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "--outer \t\r\nContent-Type: multipart/alternative; boundary=\"outerXYZ\"\r\n\r\n"
        "--outerXYZ\r\nContent-Type: text/plain\r\n\r\nplain text\r\n"
        "--outerXYZ\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64("<p>rich text</p>") +
        "--outerXYZ--\r\n"
        "--outer\r\nContent-Type: text/plain\r\n\r\nlast\r\n--outer--\r\n");
    ASSERT_EQ(m->MimePartCount(), 3);
    EXPECT_EQ(m->MimePart(1).Content, "plain text");
    EXPECT_EQ(m->MimePart(2).ContentType, "text/html");
    EXPECT_EQ(m->MimePart(2).Encoding, "base64");
    EXPECT_EQ(modAttachments::DecodeBase64Exact(m->MimePart(2).Content), "<p>rich text</p>");
    EXPECT_EQ(m->MimePart(3).Content, "last");
}

TEST(MimeParts, MalformedStructuresLoseOnlyWhatIsBroken) {
    // an unquoted boundary ends at the parameter after it, as every parameter does
    auto param = Parse("Content-Type: multipart/mixed; boundary=b; x=y\r\n\r\n--b\r\n\r\ntext\r\n--b--\r\n");
    ASSERT_EQ(param->MimePartCount(), 1);
    EXPECT_EQ(param->MimePart(1).Content, "text");
    // no boundary at all
    auto none = Parse("Content-Type: multipart/mixed\r\n\r\n--\r\n\r\ntext\r\n----\r\n");
    EXPECT_EQ(none->MimePartCount(), 0);
    EXPECT_EQ(none->StrippedBody, "--  text ---- ");
    // a delimiter right after the previous one's line: an empty part, and the parts around it stay
    auto empty = Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nok\r\n--b\r\n--b\r\n\r\nkept\r\n--b--");
    ASSERT_EQ(empty->MimePartCount(), 2);
    EXPECT_EQ(empty->MimePart(1).Content, "ok");
    EXPECT_EQ(empty->MimePart(2).Content, "kept");
}

TEST(MimeParts, DeepNestingStopsWithoutHarm) {
    std::string text, tail;
    for (int i = 0; i < 5000; ++i) {
        std::string b = "b" + std::to_string(i) + "x";
        text += "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
        tail = "\r\n--" + b + "--" + tail;
    }
    auto m = Parse("Subject: deep\r\n" + text + "Content-Type: text/plain\r\n\r\nleaf" + tail);
    EXPECT_EQ(m->Subject(), "deep");
    EXPECT_EQ(m->MimePartCount(), 0);
}

TEST(Attachments, NamesExtensionsAndAttachedMessages) {
    const std::string text =
        "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n"
        "--sep\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
        "--sep\r\nContent-Type: image/pjpeg; name=photo\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
        "--sep\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report;v2.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
        "--sep\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nforwarded body\r\n"
        "--sep\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner2\r\n\r\nsecond\r\n"
        "--sep--\r\n";
    clsMessage m;
    for (int round = 0; round < 2; ++round) {  // parsing again numbers attached messages from 1
        m.CreateFromText(text, false);
        ASSERT_NE(m.AttachmentNames(), nullptr);
        EXPECT_EQ(*m.AttachmentNames(),
                  (std::vector<std::string>{"photo.jpg", "report;v2.pdf", "Attached_Msg 1.eml", "Attached_Msg 2.eml"}));
    }
    EXPECT_TRUE(m.HasAttachment());
    ASSERT_EQ(m.MimePartCount(), 5);
    EXPECT_EQ(m.MimePart(2).Encoding, "base64");
    EXPECT_EQ(m.MimePart(2).Content, "QUJD");
    EXPECT_EQ(m.MimePart(4).Content, "Subject: inner\r\n\r\nforwarded body");
    EXPECT_EQ(m.StrippedBody, "see attached");
}

// A page's pictures sent with a Content-ID alone are listed, kept encoded like any attachment, under
// names made from their type and numbered in part order; a text part keeps no name.
TEST(Attachments, InlinePicturesWithoutANameAreListedUnderAMadeUpName) {
    const std::string text =
        "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
        "--rel\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<img src=3D\"cid:logo@x\"><img src=3D\"cid:dot@x\">\r\n"
        "--rel\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <logo@x>\r\n\r\nR0lGODlh\r\n"
        "--rel\r\nContent-Type: image/png\r\nContent-ID:\r\n <dot@x>\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n"
        "--rel\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\nContent-ID: <photo@x>\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
        "--rel\r\nContent-Type: text/plain\r\nContent-ID: <note@x>\r\n\r\nplain words\r\n"
        "--rel--\r\n";
    clsMessage m;
    for (int round = 0; round < 2; ++round) {  // parsing again numbers the made-up names from 1
        m.CreateFromText(text, false);
        ASSERT_NE(m.AttachmentNames(), nullptr);
        EXPECT_EQ(*m.AttachmentNames(),
                  (std::vector<std::string>{"View email as web page.html", "image1.gif", "image2.png", "photo.jpg"}));
    }
    EXPECT_TRUE(m.HasAttachment());
    ASSERT_EQ(m.MimePartCount(), 5);
    EXPECT_EQ(m.MimePart(2).Filename, "image1.gif");
    EXPECT_EQ(m.MimePart(2).Encoding, "base64");
    EXPECT_EQ(m.MimePart(2).Content, "R0lGODlh");
    EXPECT_EQ(m.MimePart(2).ContentID, "logo@x");
    EXPECT_EQ(m.MimePart(3).ContentID, "dot@x");   // folded onto the next line
    EXPECT_EQ(m.MimePart(4).ContentID, "photo@x");
    EXPECT_EQ(m.MimePart(5).Filename, "");
    EXPECT_EQ(m.MimePart(5).Content, "plain words");
}

// Every part that is not the message's own text gets a made-up name; text only when it was sent as
// an attachment.
TEST(Attachments, MadeUpNamesForEveryPartThatIsNotTheMessagesText) {
    const struct {
        const char* type;
        bool attached;
        const char* name;
    } cases[] = {
        {"image/gif", false, "image1.gif"},
        {"image/x-blip", false, "image1.blip"},             // a type the database does not know
        {"image/x-not/a word", false, "image1"},
        {"application/pdf", false, "attachment1.pdf"},
        {"application/octet-stream", false, "attachment1.bin"},
        {"text/calendar", false, "attachment1.ics"},        // data, not the message's text
        {"text/plain", false, ""},                          // text is the message's own
        {"text/html", false, ""},
        {"", false, ""},
        {"text/plain", true, "attachment1.txt"},            // unless the sender attached it
        {"message/rfc822", false, ""},                      // named apart
        {"message/rfc822", true, ""},
    };
    for (const auto& c : cases) {
        int counter = 0;
        EXPECT_EQ(mime_header::NameForUnnamedPart(c.type, counter, c.attached), c.name) << c.type;
        EXPECT_EQ(counter, *c.name ? 1 : 0) << c.type;
    }
}

TEST(Attachments, FirstBlankPartFallsBackToDecodedAttachmentText) {
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=s\r\n\r\n--s\r\nContent-Type: text/plain\r\n\r\n   \r\n"
        "--s\r\nContent-Type: text/plain; name=a.txt\r\nContent-Transfer-Encoding: base64\r\n\r\nSGk8Yj50aGVyZTwvYj4=\r\n--s--\r\n");
    EXPECT_EQ(m->StrippedBody, "Hi<b>there</b>");
}

// The stripped bodies as plain successive steps: decode, CR LF to a space, other line ends to spaces,
// entities; and for text parts the same text without line ends, entities, then mark-up removed.
std::pair<std::string, std::string> StepByStepStrippedBodies(std::string text, const std::string& type,
                                                             const std::string& encoding) {
    if (encoding == "quoted-printable") text = modAttachments::QuotedPrintableDecode(text);
    std::string stripped = text;
    if (!stripped.empty()) {
        stripped = mail_text::ReplaceAll(stripped, "\r\n", " ");
        std::replace(stripped.begin(), stripped.end(), '\r', ' ');
        std::replace(stripped.begin(), stripped.end(), '\n', ' ');
        std::replace(stripped.begin(), stripped.end(), '\0', ' ');
        SharedHtml2().HTMLConstToChar(stripped);
        SharedHtml2().HtmlToChar(stripped);
    }
    std::string html;
    const std::string low = mail_text::Lower(type);
    if (!text.empty() && (low.find("text") != std::string::npos || low.find("html") != std::string::npos)) {
        for (char c : text)
            if (c != '\r' && c != '\n' && c != '\0') html += c;
        SharedHtml2().HTMLConstToChar(html);
        SharedHtml2().HtmlToChar(html);
        SharedHtml2().StripHtml(html);
    }
    return {stripped, html};
}

TEST(StrippedBody, MatchesTheStepByStepConversionOnRandomBodies) {
    const char* tokens[] = {"\r\n", "\r", "\n", "\n\r", "&amp;", "&lt;b&gt;", "<b>", "</p>", "x", " ",
                            "=41", "=\r\n", "&#65;", "Caf\xE9", "&nbsp;", "<style>s</style>", "="};
    const char* types[] = {"text/plain", "text/html", "application/octet-stream"};
    std::mt19937 rng(314);
    for (int i = 0; i < 1500; ++i) {
        std::string body = "w";
        for (int k = rng() % 25; k > 0; --k) body += tokens[rng() % std::size(tokens)];
        const std::string type = types[rng() % 3];
        auto m = Parse("Subject: r\r\nContent-Type: " + type + "\r\n\r\n" + body);
        ASSERT_GE(m->MimePartCount(), 1) << body;
        const auto want =
            StepByStepStrippedBodies(m->MimePart(1).Content, m->MimePart(1).ContentType, m->MimePart(1).Encoding);
        ASSERT_EQ(m->StrippedBody, want.first) << body;
        ASSERT_EQ(m->HtmlStrippedBody, want.second) << body;
    }
}

// Quoted-printable is undone only where a part says so, and a byte 0 that decoding makes never ends
// the text: the words after it stay searchable.
TEST(StrippedBody, QuotedPrintableOnlyWhereDeclaredAndNothingCutAtADecodedNul) {
    const std::string qp = "Content-Transfer-Encoding: quoted-printable\r\n";
    struct Case {
        const char* name;
        std::string headers, body, content, stripped, htmlStripped;
    } cases[] = {
        {"7bit text with a sequence", "Content-Type: text/plain\r\n", "price a=00b then zebra",
         "price a=00b then zebra", "price a=00b then zebra", "price a=00b then zebra"},
        {"no headers, '=' as written", "", "a=3Db c", "a=3Db c", "a=3Db c", ""},
        // An HTML part is kept as sent, as an attachment is, its last line break included.
        {"HTML colour value", "Content-Type: text/html\r\n", "<font color=003300>Green</font> and zebra",
         "<font color=003300>Green</font> and zebra\r\n", "<font color=003300>Green</font> and zebra ",
         "Green and zebra"},
        {"declared, encoded NUL", "Content-Type: text/plain\r\n" + qp, "price a=00b then=\r\n zebra",
         std::string("price a") + '\0' + "b then zebra", "price a b then zebra", "price ab then zebra"},
        {"declared, decoded once", "Content-Type: text/plain\r\n" + qp, "a=3D41 b", "a=41 b", "a=41 b", "a=41 b"},
        {"declared web page, decoded here", "Content-Type: text/html\r\n" + qp, "<p>x=3D41 zebra=00!</p>",
         "<p>x=3D41 zebra=00!</p>\r\n", "<p>x=41 zebra !</p> ", "x=41 zebra!"},
    };
    for (const Case& c : cases) {
        auto m = Parse("Subject: s\r\n" + c.headers + "\r\n" + c.body + "\r\n");
        ASSERT_EQ(m->MimePartCount(), 1) << c.name;
        EXPECT_EQ(m->MimePart(1).Content, c.content) << c.name;
        EXPECT_EQ(m->StrippedBody, c.stripped) << c.name;
        EXPECT_EQ(m->HtmlStrippedBody, c.htmlStripped) << c.name;
    }
}

TEST(Attachments, BytesComeBackIdenticalThroughWriteFile) {
    model_testing::ProgramFolder dir;
    const std::string bytes = AllBytes();
    std::string qp;
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "=%02X", c);
        qp += hex;
        if (qp.size() % 72 == 0) qp += "=\r\n";
    }
    const std::string text =
        "Subject: files\r\nContent-Type: multipart/mixed; boundary=\"==b==\"\r\n\r\n"
        "--==b==\r\nContent-Type: text/plain\r\n\r\nhere\r\n"
        "--==b==\r\nContent-Type: application/octet-stream; name=\"all.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64(bytes) +
        "--==b==\r\nContent-Type: application/octet-stream; name=\"all-qp.bin\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp + "\r\n"
        "--==b==\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "line one  \r\nends with hyphens --\r\n\r\n"
        "--==b==--\r\n";
    auto m = Parse(text);
    ASSERT_EQ(m->MimePartCount(), 4);
    for (int i = 2; i <= 3; ++i) {
        const clsMimeType& part = m->MimePart(i);
        std::string path = dir.file(part.Filename);
        modAttachments::WriteFile(path, part.Content, part.Encoding);
        EXPECT_EQ(testing_support::TempFolder::read(path), bytes) << part.Filename;
    }
    const clsMimeType& notes = m->MimePart(4);
    modAttachments::WriteFile(dir.file(notes.Filename), notes.Content, notes.Encoding);
    EXPECT_EQ(testing_support::TempFolder::read(dir.file(notes.Filename)), "line one  \r\nends with hyphens --\r\n");
}

TEST(Parsing, NulBytesAndStrayMarkersDoNotStopTheParse) {
    std::string text("Subject: a\0b\r\nFrom: =?utf-8?B?\r\n\r\nbody\0with nul", 47);
    auto m = Parse(text);
    EXPECT_EQ(m->Subject(), "a");
    EXPECT_EQ(m->MimePartCount(), 1);
    EXPECT_EQ(m->MimePart(1).Content.size(), 13u);
}

TEST(Attachments, NamesFromMailCannotLeaveTheFolder) {
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=s\r\n\r\n--s\r\nContent-Type: text/plain\r\n\r\nx\r\n"
        "--s\r\nContent-Type: application/octet-stream; name=\"../../etc/evil.sh\"\r\n\r\nx\r\n--s--\r\n");
    ASSERT_EQ(m->MimePartCount(), 2);
    EXPECT_EQ(m->MimePart(2).Filename.find('/'), std::string::npos) << m->MimePart(2).Filename;
}

TEST(HeaderParsing, SendDateWithNumericZoneConvertsToLocalTime) {
    auto m = Parse("Date: Tue, 1 Jan 2002 10:00:00 +0000\r\n\r\nx");
    auto local = m->SendDateInLocalZone();
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->toUTC(), QDateTime(QDate(2002, 1, 1), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(Parse("Date: Tue, 1 Jan 2002 10:00:00 GMT\r\n\r\nx")->SendDateInLocalZone().has_value());
}

TEST(MimeParts, MissingClosingDelimiterEndsTheLastPartAtTheEndOfItsBody) {
    // At the top: the last part runs to the end of the message.
    auto cut = Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n\r\nsecond\r\n");
    ASSERT_EQ(cut->MimePartCount(), 2);
    EXPECT_EQ(cut->MimePart(1).Content, "first");
    EXPECT_EQ(cut->MimePart(2).Content, "second");

    // Nested: the inner alternative never closes; its HTML part ends where the outer part does,
    // and the attachment after it is still found.
    auto nested = Parse(
        "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
        "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
        "--outer\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
        "--outer--\r\n");
    ASSERT_EQ(nested->MimePartCount(), 3);
    EXPECT_EQ(nested->MimePart(1).Content, "plain");
    EXPECT_EQ(nested->MimePart(2).Content, "<p>html</p>");
    EXPECT_EQ(nested->MimePart(3).Filename, "a.pdf");

    // A closed multipart gains nothing: neither the epilogue nor blank lines after the last line.
    for (const char* tail : {"--b--\r\nepilogue text\r\n", "--b\r\n\r\n  \r\n"}) {
        auto m = Parse(std::string("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n") + tail);
        ASSERT_EQ(m->MimePartCount(), 1) << tail;
        EXPECT_EQ(m->MimePart(1).Content, "one");
    }
}

TEST(MimeParts, BoundaryParameterWithBlanksAroundItsEquals) {
    const struct {
        const char* header;
        const char* boundary;
    } cases[] = {
        {"Content-Type: multipart/mixed; boundary= \"x y\"\r\n\r\n", "x y"},
        {"Content-Type: multipart/mixed; boundary =\"x\"\r\n\r\n", "x"},
        {"Content-Type: multipart/mixed; boundary\t=\t\"x\"\r\n\r\n", "x"},
        {"Content-Type: multipart/mixed; boundary= x\r\n\r\n", "x"},
        {"Content-Type: multipart/mixed; boundary=\"x\"\r\n\r\n", "x"},
        // A header that only mentions the word is passed over for the real parameter.
        {"X-Boundary-Note: boundary of doom\r\nContent-Type: multipart/mixed; boundary=\"x\"\r\n\r\n", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mime_header::ExtractBoundaryString(c.header), c.boundary) << c.header;
        const std::string b = c.boundary;
        auto m = Parse(std::string(c.header) + "--" + b + "\r\nContent-Type: text/plain\r\n\r\nbody\r\n--" + b + "--\r\n");
        ASSERT_EQ(m->MimePartCount(), 1) << c.header;
        EXPECT_EQ(m->MimePart(1).Content, "body");
    }
}

TEST(Attachments, LeadingEmptyLinesAreTheAttachmentsOwnBytes) {
    model_testing::ProgramFolder dir;
    const std::string data = "\r\n\r\n\r\nafter three empty lines\r\n";
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\n\r\n\r\ntext after a blank\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"gaps.bin\"\r\n\r\n" + data +
        "\r\n--b--\r\n");
    ASSERT_EQ(m->MimePartCount(), 2);
    // A text body still loses the layout blank line before it.
    EXPECT_EQ(m->MimePart(1).Content, "text after a blank");
    const clsMimeType& part = m->MimePart(2);
    EXPECT_EQ(part.Content, data);
    modAttachments::WriteFile(dir.file(part.Filename), part.Content, part.Encoding);
    EXPECT_EQ(testing_support::TempFolder::read(dir.file(part.Filename)), data);
}

// In a digest a part that names no type is a message: listed and opened like a forwarded one.
// Parts inside a multipart nested in the digest keep the usual default, plain text.
TEST(MimeParts, DigestPartsWithoutATypeAreAttachedMessages) {
    model_testing::ProgramFolder dir;
    const std::string text =
        "Subject: list digest\r\nContent-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
        "--out\r\nContent-Type: text/plain\r\n\r\nToday's topics: 1. Boats 2. Trains\r\n"
        "--out\r\nContent-Type: multipart/digest; boundary=\"dig\"\r\n\r\n"
        "--dig\r\n\r\nFrom: ann@x.example\r\nSubject: Boats\r\n\r\nBoats float.\r\n"
        "--dig\r\nContent-Description: second\r\n\r\nFrom: bo@x.example\r\nSubject: Trains\r\n\r\nTrains run.\r\n"
        "--dig\r\nContent-Type: text/plain\r\n\r\nA note typed as text.\r\n"
        "--dig\r\nContent-Type: multipart/mixed; boundary=\"in\"\r\n\r\n--in\r\n\r\nNested untyped text.\r\n--in--\r\n"
        "--dig--\r\n"
        "--out--\r\n";
    auto m = Parse(text);
    ASSERT_EQ(m->MimePartCount(), 5);
    ASSERT_NE(m->AttachmentNames(), nullptr);
    EXPECT_EQ(*m->AttachmentNames(), (std::vector<std::string>{"Attached_Msg 1.eml", "Attached_Msg 2.eml"}));
    EXPECT_TRUE(m->HasAttachment());
    EXPECT_EQ(m->MimePart(2).ContentType, "message/rfc822");
    EXPECT_EQ(m->MimePart(2).Content, "From: ann@x.example\r\nSubject: Boats\r\n\r\nBoats float.");
    EXPECT_EQ(m->MimePart(3).Filename, "Attached_Msg 2.eml");
    EXPECT_EQ(m->MimePart(4).ContentType, "text/plain");
    EXPECT_EQ(m->MimePart(5).ContentType, "text/plain");
    EXPECT_EQ(m->MimePart(5).Content, "Nested untyped text.");
    // Opened as an attached message is opened: written out and read back as a message of its own.
    for (int i = 2; i <= 3; ++i) {
        const clsMimeType& part = m->MimePart(i);
        const std::string path = dir.file(part.Filename);
        modAttachments::WriteFile(path, part.Content, part.Encoding);
        EXPECT_EQ(modLoadSaveMsg::ReadFullMessage(path)->Subject(), i == 2 ? "Boats" : "Trains");
    }
    EXPECT_EQ(modMime::ExtractPlainMessage(*m),
              "Today's topics: 1. Boats 2. Trains\r\n\r\nA note typed as text.\r\n\r\nNested untyped text.");
}

// A boundary split into sections, quoted or not, or given with a charset, is one boundary.
TEST(MimeParts, BoundaryInSectionsIsJoined) {
    const struct {
        const char* params;
        const char* boundary;
    } cases[] = {
        {"boundary*0=\"Abc\"; boundary*1=\"Def\"", "AbcDef"},
        {"\r\n boundary*0=Abc;\r\n boundary*1=Def", "AbcDef"},
        {"boundary*1=\"Def\"; boundary*0=\"Abc\"", "AbcDef"},
        {"boundary*0=\"=_Abc\";\r\n\tboundary*1=\"_Def=\"; charset=x", "=_Abc_Def="},
        {"boundary*=us-ascii''Abc%2DDef", "Abc-Def"},
    };
    for (const auto& c : cases) {
        const std::string header = std::string("Content-Type: multipart/mixed; ") + c.params + "\r\n\r\n";
        EXPECT_EQ(mime_header::ExtractBoundaryString(header), c.boundary) << c.params;
        const std::string b = c.boundary;
        auto m = Parse("Subject: s\r\n" + header + "--" + b + "\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n--" + b +
                       "\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\nQUJD\r\n--" + b + "--\r\n");
        ASSERT_EQ(m->MimePartCount(), 2) << c.params;
        EXPECT_EQ(modMime::ExtractPlainMessage(*m), "The text.") << c.params;
    }
}

// The walk records which leaves are forms of which alternative and which form is read, and which
// parts the sender sent as files; the part list itself is what it always was.
TEST(MimeParts, AlternativeFormsAndAttachedPartsAreMarked) {
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
        "--m\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
        "--a\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
        "--a\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
        "--r\r\nContent-Type: text/html\r\n\r\n<p>page</p>\r\n"
        "--r\r\nContent-Type: image/png\r\nContent-ID: <p@x>\r\n\r\nPNG\r\n--r--\r\n"
        "--a--\r\n"
        "--m\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\n \r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n<p>second page</p>\r\n--b--\r\n"
        "--m\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nnote\r\n"
        "--m--\r\n");
    ASSERT_EQ(m->MimePartCount(), 6);
    const struct {
        const char* type;
        int group;
        bool otherForm, attached;
        const char* filename;
    } want[] = {
        {"text/plain", 1, false, false, ""},
        {"text/html", 1, true, false, "View email as web page.html"},
        {"image/png", 1, true, false, "image1.png"},   // a page's picture, not a file
        {"text/plain", 2, true, false, ""},   // blank: the page is read instead
        {"text/html", 2, false, false, "View email as web page (2).html"},   // one name, one entry
        {"text/plain", 0, false, true, "attachment2.txt"},
    };
    for (int i = 1; i <= 6; ++i) {
        const clsMimeType& part = m->MimePart(i);
        const auto& w = want[i - 1];
        EXPECT_EQ(part.ContentType, w.type) << i;
        EXPECT_EQ(part.AlternativeGroup, w.group) << i;
        EXPECT_EQ(part.OtherForm, w.otherForm) << i;
        EXPECT_EQ(part.Attached, w.attached) << i;
        EXPECT_EQ(part.Filename, w.filename) << i;
    }
    EXPECT_EQ(m->MimePart(6).Content, "note");
    EXPECT_EQ(modMime::ExtractPlainMessage(*m), "plain\r\n\r\nsecond page");
}

// The end of a text part is its own: the dashes that close a signature block stay; only the line
// breaks before the delimiter go. Attachments keep every byte.
TEST(MimeParts, TextPartsKeepTheirClosingDashes) {
    const std::string sig = "-----BEGIN PGP SIGNATURE-----\r\niQEzBAEBCAAdFiEE\r\n-----END PGP SIGNATURE-----";
    auto m = Parse(
        "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
        "--m\r\nContent-Type: text/plain\r\n\r\nHello\r\n" + sig + "\r\n\r\n"
        "--m\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nclosing line=\r\n --\r\n"
        "--m\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64("bytes--") +
        "--m--\r\n");
    ASSERT_EQ(m->MimePartCount(), 3);
    EXPECT_EQ(m->MimePart(1).Content, "Hello\r\n" + sig);
    EXPECT_EQ(m->MimePart(2).Content, "closing line --");
    EXPECT_EQ(m->MimePart(3).Filename, "attachment1.bin");   // a file without a name is listed, kept as sent
    EXPECT_EQ(modAttachments::DecodeBase64Exact(m->MimePart(3).Content), "bytes--");
    EXPECT_EQ(modMime::ExtractPlainMessage(*m), "Hello\r\n" + sig + "\r\n\r\nclosing line --");
}
