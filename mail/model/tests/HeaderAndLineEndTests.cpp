// Header fields as senders write them: folded over lines that may hold anything, a ":" included,
// a subject with double quotes, and files whose line ends are mixed or CR alone. Each message is
// read the three ways the program reads one: whole for the preview, its header from the file for
// the folder's list, and its header alone as the scanner lists it from the server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/model/tests/StoreTestSupport.h"

using namespace store_testing;

namespace {

// The same message as a program that ends its lines in LF alone stores it.
std::string LfOnly(const std::string& text) { return mail_text::ReplaceAll(text, "\r\n", "\n"); }

// A message read each way, and the file it was read from, which reading must leave as it was.
struct Readings {
    clsMessage whole, scanned;
    std::shared_ptr<clsMessage> listed;
};

Readings ReadEachWay(const std::string& text) {
    Readings r;
    r.whole.CreateFromText(text, false);
    r.scanned.CreateFromText(text, true);
    const std::string path = ProgramDir() + "/Inbox/READ.EML";
    WriteFile(path, text);
    r.listed = modLoadSaveMsg::ReadMessageHeaders(path);
    EXPECT_EQ(ReadFile(path), text) << "the file was changed by reading it";
    return r;
}

// Checks one header value on every road; `label` names the case and the form of its line ends.
void ExpectOnEveryRoad(const Readings& r, const std::function<std::string(const clsMessage&)>& value,
                       const std::string& expected, const std::string& label) {
    EXPECT_EQ(value(r.whole), expected) << label << " (read whole)";
    EXPECT_EQ(value(*r.listed), expected) << label << " (header from the file)";
    EXPECT_EQ(value(r.scanned), expected) << label << " (header alone)";
}

std::string Subject(const clsMessage& m) { return m.Subject(); }

std::vector<std::string> Listed(const clsMessage& m) {
    return m.AttachmentNames() ? *m.AttachmentNames() : std::vector<std::string>{};
}

}  // namespace

// A line that begins with a blank or a tab continues the field above it whatever it holds: a
// continuation that holds a ":" ("10:30", a link, an encoded word) once lost itself and every line
// after it. Every field the program reads is unfolded, on every road.
TEST(FoldedFields, ALineBeginningWithABlankContinuesItsFieldWhateverItHolds) {
    using Value = std::function<std::string(const clsMessage&)>;
    const Value sendDate = [](const clsMessage& m) { return m.SendDate(); };
    const Value from = [](const clsMessage& m) { return m.From(); };
    const struct {
        const char* name;
        std::string lines;
        Value value;
        std::string expected;
    } cases[] = {
        {"a link on the next line", "Subject: See the docs at\r\n http://example.com/page\r\n", Subject,
         "See the docs at http://example.com/page"},
        {"a time on the next line", "Subject: Meeting moved to\r\n 10:30 tomorrow\r\n", Subject,
         "Meeting moved to 10:30 tomorrow"},
        {"an encoded word with a colon", "Subject: Re:\r\n =?utf-8?Q?Caf=C3=A9:_menu?=\r\n", Subject,
         "Re: Caf\xC3\xA9: menu"},
        {"lines after the one with a colon", "Subject: Status\r\n Note: draft\r\n for review\r\n", Subject,
         "Status Note: draft for review"},
        // A fold shows as one blank, whatever blanks and tabs stand around its line break; encoded
        // words on either side of it still join.
        {"a fold with a tab", "Subject: Monthly report\r\n\tfor December\r\n", Subject, "Monthly report for December"},
        {"blanks and tabs around a fold", "Subject: Tabs around \t\r\n \t the fold\r\n", Subject,
         "Tabs around the fold"},
        {"encoded words folded with a tab", "Subject: =?utf-8?Q?Caf=C3=A9?=\r\n\t=?utf-8?Q?_menu?=\r\n", Subject,
         "Caf\xC3\xA9 menu"},
        {"Date", "Date: Tue, 9 Dec 2025\r\n 10:00:00 +0000\r\n", sendDate, "Tue, 9 Dec 2025 10:00:00 +0000"},
        {"From", "From: =?utf-8?Q?J=C3=BCrgen?=\r\n <j@example.de>\r\n", from, "J\xC3\xBCrgen <j@example.de>"},
        {"To", "To: Team: a@example.org,\r\n b@example.org;\r\n", [](const clsMessage& m) { return m.To_Email(); },
         "Team: a@example.org, b@example.org;"},
        {"Cc", "Cc: a@example.org,\r\n\tDesk: b@example.org;\r\n", [](const clsMessage& m) { return m.CC(); },
         "a@example.org, Desk: b@example.org;"},
        {"Reply-To", "Reply-To: Help Desk\r\n <help@example.org>\r\n",
         [](const clsMessage& m) { return m.ReplyTo(); }, "Help Desk <help@example.org>"},
        {"Message-ID", "Message-ID:\r\n <20251209.10:00@example.org>\r\n",
         [](const clsMessage& m) { return m.MessageID(); }, "<20251209.10:00@example.org>"},
        {"In-Reply-To", "In-Reply-To:\r\n <1:2@example.org>\r\n", [](const clsMessage& m) { return m.InReplyTo(); },
         "<1:2@example.org>"},
        {"References", "References: <a@example.org>\r\n <b:1@example.org>\r\n",
         [](const clsMessage& m) { return m.References(); }, "<a@example.org> <b:1@example.org>"},
        {"Received", "Received: from relay.example.net\r\n by mx.example.org; Tue, 9 Dec 2025 10:00:00 +0000\r\n",
         [](const clsMessage& m) { return m.Received(); },
         " from relay.example.net by mx.example.org; Tue, 9 Dec 2025 10:00:00 +0000"},
    };
    for (const auto& c : cases) {
        const std::string text = c.lines + "X-Mailer: Tester 1.0\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n";
        for (const bool lf : {false, true}) {
            const std::string label = std::string(c.name) + (lf ? " (LF)" : " (CR LF)");
            const Readings r = ReadEachWay(lf ? LfOnly(text) : text);
            ExpectOnEveryRoad(r, c.value, c.expected, label);
            // The field after the folded one, and the text, are read as ever.
            EXPECT_EQ(r.listed->XMailer, "Tester 1.0") << label;
            EXPECT_EQ(r.scanned.XMailer, "Tester 1.0") << label;
            EXPECT_EQ(modMime::ExtractPlainMessage(r.whole), "The text.") << label;
        }
    }
}

// The subject shows as the sender wrote it, double quotes included, whether they stand in plain
// text or inside an encoded word. Quotes that only mark a phrase, round a name in an address, still
// go.
TEST(SubjectAsWritten, DoubleQuotesInTheSubjectStay) {
    const std::string quotedCafe = QByteArray("Re: \"Caf\xC3\xA9\" menu").toBase64().toStdString();
    const struct {
        const char* name;
        std::string subject, expected;
    } cases[] = {
        {"plain", "Re: \"Project X\" update", "Re: \"Project X\" update"},
        {"in a Q word", "=?utf-8?Q?Re:_=22Project_X=22_update?=", "Re: \"Project X\" update"},
        {"in a B word", "=?utf-8?B?" + quotedCafe + "?=", "Re: \"Caf\xC3\xA9\" menu"},
        {"round the whole subject", "\"Quoted\"", "\"Quoted\""},
        {"folded between the quotes", "Re: \"Project\r\n X\" update", "Re: \"Project X\" update"},
    };
    for (const auto& c : cases) {
        const std::string text = "From: \"Lee, Ann\" <ann@example.org>\r\nTo: \"=?utf-8?Q?J=C3=BCrgen?=\" <j@example.de>\r\n"
                                 "Subject: " + c.subject + "\r\n\r\nThe text.\r\n";
        for (const bool lf : {false, true}) {
            const std::string label = std::string(c.name) + (lf ? " (LF)" : " (CR LF)");
            const Readings r = ReadEachWay(lf ? LfOnly(text) : text);
            ExpectOnEveryRoad(r, Subject, c.expected, label);
            ExpectOnEveryRoad(r, [](const clsMessage& m) { return m.From(); }, "Lee, Ann <ann@example.org>", label);
            ExpectOnEveryRoad(r, [](const clsMessage& m) { return m.To_Email(); }, "J\xC3\xBCrgen <j@example.de>", label);
        }
    }
}

namespace {

// The line ends a case writes: the first line's, the other header lines' (in turn), the empty
// line's and the body lines' (in turn).
struct LineEnds {
    const char* name;
    std::string first;
    std::vector<std::string> header;
    std::string blank;
    std::vector<std::string> body;
};

std::string Written(const std::vector<std::string>& header, const std::vector<std::string>& body, const LineEnds& e) {
    std::string text;
    for (size_t k = 0; k < header.size(); ++k) text += header[k] + (k == 0 ? e.first : e.header[(k - 1) % e.header.size()]);
    text += e.blank;
    for (size_t k = 0; k < body.size(); ++k) text += body[k] + e.body[k % e.body.size()];
    return text;
}

const std::vector<LineEnds> kLineEnds = {
    {"CR LF", "\r\n", {"\r\n"}, "\r\n", {"\r\n"}},
    {"LF", "\n", {"\n"}, "\n", {"\n"}},
    {"CR alone", "\r", {"\r"}, "\r", {"\r"}},
    {"an LF file with a CR LF line at its top", "\r\n", {"\n"}, "\n", {"\n"}},
    {"CR LF header lines and an LF blank line", "\r\n", {"\r\n"}, "\n", {"\n"}},
    {"CR LF header lines, an LF blank line, a CR LF body", "\r\n", {"\r\n"}, "\n", {"\r\n"}},
    {"an LF header and a CR LF body", "\n", {"\n"}, "\n", {"\r\n"}},
    {"a CR LF header and an LF body", "\r\n", {"\r\n"}, "\r\n", {"\n"}},
    {"a CR LF header and a body in CR alone", "\r\n", {"\r\n"}, "\r\n", {"\r"}},
    // A CR never ends a line before an empty one that ends in LF: the two would be one CR LF.
    {"all three in turn", "\n", {"\r", "\r\n", "\n"}, "\r", {"\r\n", "\n", "\r"}},
    {"CR CR LF, as a second conversion to CR LF leaves it", "\r\r\n", {"\r\r\n"}, "\r\r\n", {"\r\r\n"}},
};

}  // namespace

// A file whose line ends are mixed once showed blank (no subject, sender, text or attachments): the
// form of the line end was decided from the first line. Every CR LF, LF and lone CR now ends a line
// as it comes, in the header and in the body.
TEST(MixedLineEnds, EveryLineEndEndsALineAsItComes) {
    const std::vector<std::string> header = {
        "From: Ann Lee <ann@example.org>", "Subject: Re: \"Plan\" moved to", " 10:30 tomorrow",
        "Date: Tue, 9 Dec 2025 10:00:00 +0000", "MIME-Version: 1.0", "Content-Type: multipart/mixed;",
        " boundary=\"b:1\""};
    const std::vector<std::string> body = {
        "--b:1", "Content-Type: text/plain; charset=utf-8", "", "First line,", "second line.", "--b:1",
        "Content-Type: application/pdf; name=\"plan.pdf\"", "Content-Transfer-Encoding: base64", "",
        "JVBERi0xLjQK", "--b:1--"};
    for (const LineEnds& ends : kLineEnds) {
        const std::string text = Written(header, body, ends);
        const Readings r = ReadEachWay(text);
        ExpectOnEveryRoad(r, Subject, "Re: \"Plan\" moved to 10:30 tomorrow", ends.name);
        ExpectOnEveryRoad(r, [](const clsMessage& m) { return m.From(); }, "Ann Lee <ann@example.org>", ends.name);
        ExpectOnEveryRoad(r, [](const clsMessage& m) { return m.SendDate(); }, "Tue, 9 Dec 2025 10:00:00 +0000", ends.name);
        EXPECT_EQ(modMime::ExtractPlainMessage(r.whole), "First line,\r\nsecond line.") << ends.name;
        EXPECT_EQ(Listed(r.whole), std::vector<std::string>{"plan.pdf"}) << ends.name;
        ASSERT_EQ(r.whole.MimePartCount(), 2) << ends.name;
        EXPECT_EQ(modAttachments::DecodeBase64Exact(r.whole.MimePart(2).Content), "%PDF-1.4\n") << ends.name;
        // Stored again (marked read, say), a message whose header lines end in CR LF keeps its body
        // as it came; any other is written in mail's CR LF form. Either reads the same.
        const std::string stored = r.whole.RawMessage();
        const bool crLfHeader = ends.first == "\r\n" && ends.header == std::vector<std::string>{"\r\n"} && ends.blank == "\r\n";
        if (crLfHeader)
            EXPECT_EQ(stored.substr(stored.find("\r\n\r\n")), text.substr(text.find("\r\n\r\n"))) << ends.name;
        else
            EXPECT_TRUE(mail_text::EndsEveryLineInCrLf(stored)) << ends.name;
        clsMessage again;
        again.CreateFromText(stored, false);
        EXPECT_EQ(again.Subject(), r.whole.Subject()) << ends.name;
        EXPECT_EQ(modMime::ExtractPlainMessage(again), "First line,\r\nsecond line.") << ends.name;
    }
}

// Only a part sent as binary data may hold a CR or an LF that ends no line: its bytes stay as sent
// while the header lines around it are read whatever their line ends.
TEST(MixedLineEnds, ABinaryPartKeepsItsBytesUnderHeaderLinesOfAnyEnd) {
    const std::string binary = std::string("a\nb\rc\r\n\n\0z", 10);
    for (const std::string& blank : {std::string("\n"), std::string("\r")}) {
        const std::string text = "Subject: Bin\r\nFrom: ann@example.org\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"b\"\r\n" + blank +
                                 "--b\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
                                 "--b\r\nContent-Type: application/octet-stream; name=x.bin\r\n"
                                 "Content-Transfer-Encoding: binary\r\n\r\n" + binary + "\r\n--b--\r\n";
        const Readings r = ReadEachWay(text);
        ExpectOnEveryRoad(r, Subject, "Bin", blank == "\n" ? "LF blank line" : "CR blank line");
        ASSERT_EQ(r.whole.MimePartCount(), 2);
        EXPECT_EQ(r.whole.MimePart(2).Content, binary);
    }
}
