// Mail in odd MIME shapes: parts with headers and no body, empty parts between two delimiters, a
// message that is one forwarded message, and parts without a name that are not text. Each shows
// the text a reader expects and lists every part that is not shown, under a name of its own.
#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modMime.h"
#include "shared/cSharedFileSubs.h"
#include "testing/TempFolder.h"

namespace {

clsMessage Parsed(const std::string& text) {
    clsMessage m;
    m.CreateFromText(text, false);
    return m;
}

// The same message as a program that ends its lines in LF alone stores it.
std::string LfOnly(const std::string& text) { return mail_text::ReplaceAll(text, "\r\n", "\n"); }

std::vector<std::string> Listed(const clsMessage& m) {
    return m.AttachmentNames() ? *m.AttachmentNames() : std::vector<std::string>{};
}

// The names the message lists its parts under, as the preview and the message window read them.
std::vector<std::string> NamedParts(const clsMessage& m) {
    std::vector<std::string> names;
    for (int i = 1; i <= m.MimePartCount(); ++i)
        if (!m.MimePart(i).Filename.empty()) names.push_back(m.MimePart(i).Filename);
    return names;
}

using model_testing::AllBytes;
using model_testing::Base64;

const std::string kHead = "From: a@example.org\r\nSubject: shapes\r\nMIME-Version: 1.0\r\n";

std::string Mixed(const std::string& body) {
    return kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" + body;
}

struct ShapeCase {
    const char* name;
    std::string text;
    std::string shown;
    std::vector<std::string> listed;
};

void ExpectShapes(const std::vector<ShapeCase>& cases) {
    for (const ShapeCase& c : cases) {
        for (const bool lf : {false, true}) {
            const clsMessage m = Parsed(lf ? LfOnly(c.text) : c.text);
            const std::string label = std::string(c.name) + (lf ? " (LF)" : " (CR LF)");
            EXPECT_EQ(modMime::ExtractPlainMessage(m), c.shown) << label;
            EXPECT_EQ(Listed(m), c.listed) << label;
            EXPECT_EQ(NamedParts(m), c.listed) << label;
            EXPECT_EQ(m.HasAttachment(), !c.listed.empty()) << label;
        }
    }
}

}  // namespace

// A part that ends with its header lines, or with the blank line after them, has an empty body:
// none of its header text is shown, and the part after it is read whole.
TEST(MimeShapes, APartWithHeadersAndNoBodyIsEmpty) {
    const std::string second = "--b\r\nContent-Type: text/plain\r\n\r\nSecond part, read whole.\r\n--b--\r\n";
    ExpectShapes({
        {"boundary right after the headers",
         Mixed("--b\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n" + second),
         "Second part, read whole.", {}},
        {"boundary right after the blank line",
         Mixed("--b\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\n" + second),
         "Second part, read whole.", {}},
        {"several header lines, one folded",
         Mixed("--b\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n"
               "Content-Disposition: inline\r\n" + second),
         "Second part, read whole.", {}},
        {"between two texts",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nFirst.\r\n--b\r\nContent-Type: text/plain\r\n" + second),
         "First.\r\n\r\nSecond part, read whole.", {}},
        {"in an alternative",
         kHead + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                 "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n"
                 "--b\r\nContent-Type: text/html\r\n\r\n<p>The page</p>\r\n--b--\r\n",
         "The page", {"View email as web page.html"}},
        // Text with no blank line before it: the header lines are read as headers, the rest as text.
        {"headers then text without a blank line",
         Mixed("--b\r\nContent-Type: text/plain\r\nText straight after.\r\n--b--\r\n"), "Text straight after.", {}},
        {"text without any header lines",
         Mixed("--b\r\nJust words, no headers.\r\n--b--\r\n"), "Just words, no headers.", {}},
    });
}

// Two delimiter lines in a row hold an empty part: nothing to show, and every part after it is read.
TEST(MimeShapes, AnEmptyPartBetweenTwoDelimitersLosesNothingAfterIt) {
    const std::string pdf = "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                            "JVBERg==\r\n";
    ExpectShapes({
        {"first delimiter doubled",
         Mixed("--b\r\n--b\r\nContent-Type: text/plain\r\n\r\nAfter the empty part.\r\n--b--\r\n"),
         "After the empty part.", {}},
        {"doubled between parts",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nFirst.\r\n--b\r\n--b\r\nContent-Type: text/plain\r\n\r\nSecond.\r\n" +
               pdf + "--b--\r\n"),
         "First.\r\n\r\nSecond.", {"a.pdf"}},
        {"three in a row, one with a blank line",
         Mixed("--b\r\n--b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nLast words.\r\n" + pdf + "--b--\r\n"),
         "Last words.", {"a.pdf"}},
        {"doubled in an alternative",
         kHead + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                 "--b\r\n--b\r\nContent-Type: text/plain\r\n\r\nPlain form.\r\n"
                 "--b\r\nContent-Type: text/html\r\n\r\n<p>Page form.</p>\r\n--b--\r\n",
         "Plain form.", {"View email as web page.html"}},
        {"doubled inside a nested multipart",
         Mixed("--b\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n--in\r\n--in\r\n"
               "Content-Type: text/plain\r\n\r\nInner text.\r\n--in--\r\n" + pdf + "--b--\r\n"),
         "Inner text.", {"a.pdf"}},
    });
}

// A message that is one forwarded message is shown like a forwarded message attached to another:
// listed to open, never its header lines as text. Opening it shows the inner message's own text.
TEST(MimeShapes, AWholeBodyMessageIsListedLikeAnAttachedOne) {
    const std::string inner = "From: inner@example.org\r\nSubject: the original\r\n\r\nThe original words.\r\n";
    ExpectShapes({
        {"whole body", kHead + "Content-Type: message/rfc822\r\n\r\n" + inner, "", {"Attached_Msg 1.eml"}},
        {"whole body, with a charset parameter",
         kHead + "Content-Type: message/rfc822; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + inner,
         "", {"Attached_Msg 1.eml"}},
        {"the only part of a multipart",
         Mixed("--b\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "--b--\r\n"), "", {"Attached_Msg 1.eml"}},
        {"beside a text, as before",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n" + inner +
               "--b--\r\n"),
         "See below.", {"Attached_Msg 1.eml"}},
    });

    for (const bool lf : {false, true}) {
        std::string text = kHead + "Content-Type: message/rfc822\r\n\r\n" + inner;
        if (lf) text = LfOnly(text);
        const clsMessage outer = Parsed(text);
        ASSERT_EQ(outer.MimePartCount(), 1);
        EXPECT_EQ(outer.MimePart(1).ContentType, "message/rfc822");
        const clsMessage opened = Parsed(outer.MimePart(1).Content);
        EXPECT_EQ(opened.Subject(), "the original");
        EXPECT_EQ(modMime::ExtractPlainMessage(opened), "The original words.");
    }
}

// A part without a name or a disposition that is not text the message shows is listed under a
// name made from its type, and saves byte for byte. The message's own text parts stay its text.
TEST(MimeShapes, UnnamedPartsThatAreNotShownTextAreListed) {
    model_testing::ProgramFolder dir;
    const std::string bytes = AllBytes();
    const struct {
        const char* type;
        const char* name;
    } types[] = {
        {"application/pdf", "attachment1.pdf"},
        {"application/octet-stream", "attachment1.bin"},
        {"application/ms-tnef", "attachment1.tnef"},
        {"audio/mpeg", "attachment1.mp3"},
        {"text/calendar; method=REQUEST; charset=UTF-8", "attachment1.ics"},
        {"text/x-vcard", "attachment1.vcf"},
        {"video/x-blip", "attachment1.blip"},   // a type the database does not know
    };
    for (const auto& t : types) {
        const std::string text = Mixed("--b\r\nContent-Type: text/plain\r\n\r\nThe message's text.\r\n"
                                       "--b\r\nContent-Type: " + std::string(t.type) +
                                       "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(bytes) + "--b--\r\n");
        for (const bool lf : {false, true}) {
            const clsMessage m = Parsed(lf ? LfOnly(text) : text);
            const std::string label = std::string(t.type) + (lf ? " (LF)" : " (CR LF)");
            EXPECT_EQ(modMime::ExtractPlainMessage(m), "The message's text.") << label;
            EXPECT_EQ(Listed(m), std::vector<std::string>{t.name}) << label;
            EXPECT_TRUE(m.HasAttachment()) << label;
            ASSERT_EQ(m.MimePartCount(), 2) << label;
            const clsMimeType& part = m.MimePart(2);
            EXPECT_EQ(part.Filename, t.name) << label;
            const std::string path = dir.file(part.Filename);
            modAttachments::WriteFile(path, part.Content, part.Encoding);
            EXPECT_EQ(testing_support::TempFolder::read(path), bytes) << label;
        }
    }
}

TEST(MimeShapes, UnnamedPartsListedAndShownTextKept) {
    const std::string calendar = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR";
    ExpectShapes({
        // An invitation: the plain and HTML forms are the text, the calendar is its data.
        {"invitation",
         kHead + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                 "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nYou are invited.\r\n"
                 "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>You are invited.</p>\r\n"
                 "--b\r\nContent-Type: text/calendar; method=REQUEST\r\n\r\n" + calendar + "\r\n--b--\r\n",
         "You are invited.", {"View email as web page.html", "attachment1.ics"}},
        // Inline text parts after a file stay text, numbered names go on across the message.
        {"text around unnamed files",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nBefore.\r\n"
               "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
               "--b\r\nContent-Type: text/plain\r\nContent-Disposition: inline\r\n\r\nAfter.\r\n"
               "--b\r\nContent-Type: audio/mpeg\r\nContent-Transfer-Encoding: base64\r\n\r\nSUQz\r\n--b--\r\n"),
         "Before.\r\n\r\nAfter.", {"attachment1.pdf", "attachment2.mp3"}},
        // The whole message one unnamed file: listed, and never its encoded text shown.
        {"whole body a file",
         kHead + "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n", "",
         {"attachment1.pdf"}},
        // The whole message a calendar: listed, and its text shown as a message's one body is.
        {"whole body a calendar", kHead + "Content-Type: text/calendar\r\n\r\n" + calendar + "\r\n", calendar,
         {"attachment1.ics"}},
    });
}

// No two entries of a message's list share a name (in any letter case): a later one gets a
// number before its extension, and what the preview lists is what the part is saved under.
TEST(MimeShapes, AttachmentNamesInOneMessageAreUnique) {
    const std::string pdf = "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n";
    ExpectShapes({
        {"two pages",
         Mixed("--b\r\nContent-Type: multipart/alternative; boundary=\"a1\"\r\n\r\n"
               "--a1\r\nContent-Type: text/plain\r\n\r\nOne.\r\n--a1\r\nContent-Type: text/html\r\n\r\n<p>One.</p>\r\n--a1--\r\n"
               "--b\r\nContent-Type: multipart/alternative; boundary=\"a2\"\r\n\r\n"
               "--a2\r\nContent-Type: text/plain\r\n\r\nTwo.\r\n--a2\r\nContent-Type: text/html\r\n\r\n<p>Two.</p>\r\n--a2--\r\n"
               "--b--\r\n"),
         "One.\r\n\r\nTwo.", {"View email as web page.html", "View email as web page (2).html"}},
        {"same file name thrice, in two cases",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nFiles.\r\n"
               "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n" + pdf +
               "--b\r\nContent-Type: application/pdf; name=\"REPORT.PDF\"\r\n" + pdf +
               "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n" + pdf +
               "--b\r\nContent-Type: application/pdf; name=\"report (2).pdf\"\r\n" + pdf + "--b--\r\n"),
         "Files.", {"report.pdf", "REPORT (2).PDF", "report (3).pdf", "report (2) (2).pdf"}},
        {"a file named like an attached message, and one without an extension",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nMixed.\r\n"
               "--b\r\nContent-Type: application/octet-stream; name=\"Attached_Msg 1.eml\"\r\n" + pdf +
               "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: x\r\n\r\ny\r\n"
               "--b\r\nContent-Type: application/octet-stream; name=\"notes\"\r\n" + pdf +
               "--b\r\nContent-Type: application/octet-stream; name=\"notes\"\r\n" + pdf + "--b--\r\n"),
         "Mixed.", {"Attached_Msg 1.eml", "Attached_Msg 1 (2).eml", "notes", "notes (2)"}},
    });
}

// A message sent without a type is a page only where its body begins as one (after blank lines,
// in any case): plain text that mentions "<html>" keeps its lines and every <address> in it.
TEST(MimeShapes, AnUntypedBodyIsAPageOnlyWhereItBeginsAsOne) {
    const std::string plain = "Hi John,\r\n\r\nA page must begin with <html> and end with </html>.\r\n"
                              "Ask Jane Doe <jane@example.com>.\r\n> <p>quoted mark-up</p>\r\n";
    const std::string plainShown = "Hi John,\r\n\r\nA page must begin with <html> and end with </html>.\r\n"
                                   "Ask Jane Doe <jane@example.com>.\r\n> <p>quoted mark-up</p>";
    ExpectShapes({
        {"text that mentions <html>", kHead + "\r\n" + plain, plainShown, {}},
        {"text that mentions <HTML> in capitals",
         kHead + "\r\nSee <HTML><BODY> at the top.\r\nLine two.\r\n", "See <HTML><BODY> at the top.\r\nLine two.", {}},
        {"text whose first word begins like the tag", kHead + "\r\n<htmlcheck> found nothing.\r\nLine two.\r\n",
         "<htmlcheck> found nothing.\r\nLine two.", {}},
        {"a page", kHead + "\r\n<html><body><p>Hello <b>there</b></p></body></html>\r\n", "Hello there", {}},
        {"a page after blank lines, in capitals, with attributes",
         kHead + "\r\n\r\n\r\n  <HTML lang=\"en\"><BODY><P>Hello <B>there</B></P></BODY></HTML>\r\n", "Hello there", {}},
        {"a page with its doctype",
         kHead + "\r\n<!DOCTYPE html>\r\n<html><body><p>Hello <b>there</b></p></body></html>\r\n", "Hello there", {}},
        {"a page after a byte-order mark",
         kHead + "\r\n\xEF\xBB\xBF<html><body><p>Hello <b>there</b></p></body></html>\r\n", "Hello there", {}},
    });
}

// Many parts of one name are each listed once, under a number of their own, in the order they
// come; the numbering goes on past names the sender numbered himself and past the same name in
// another case, as it does for a few.
TEST(MimeShapes, EveryPartOfOneNameIsListedOnceUnderItsOwnNumber) {
    auto file = [](const std::string& name) {
        return "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n";
    };
    auto message = [&](const std::vector<std::string>& names) {
        std::string body = "--b\r\nContent-Type: text/plain\r\n\r\nFiles.\r\n";
        for (const std::string& n : names) body += file(n);
        return Mixed(body + "--b--\r\n");
    };
    constexpr int kParts = 2000;
    std::vector<std::string> many(kParts, "same.bin"), manyListed{"same.bin"};
    for (int n = 2; n <= kParts; ++n) manyListed.push_back("same (" + std::to_string(n) + ").bin");
    std::vector<std::string> interleaved, interleavedListed;
    for (int n = 1; n <= 500; ++n) {
        interleaved.insert(interleaved.end(), {"a.pdf", "b.pdf"});
        const std::string number = n == 1 ? "" : " (" + std::to_string(n) + ")";
        interleavedListed.insert(interleavedListed.end(), {"a" + number + ".pdf", "b" + number + ".pdf"});
    }
    ExpectShapes({
        {"2,000 parts of one name", message(many), "Files.", manyListed},
        {"two names taking turns", message(interleaved), "Files.", interleavedListed},
        {"numbers the sender gave, and other cases",
         message({"same (3).bin", "same.bin", "same.bin", "SAME.BIN", "same.bin", "same (2).bin", "Same.Bin", "same"}),
         "Files.",
         {"same (3).bin", "same.bin", "same (2).bin", "SAME (4).BIN", "same (5).bin", "same (2) (2).bin",
          "Same (6).Bin", "same"}},
    });
    // Names drawn at random from a few that number into each other, against the first free number
    // of each name looked for from 2 on every time.
    const std::vector<std::string> pool{"x.bin", "X.BIN", "x (2).bin", "x (3).bin", "x (2) (2).bin", "x", "x (2)", ".x", ".x (2)"};
    std::mt19937 dice(71);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> names, expected;
        std::unordered_set<std::string> taken;
        for (int k = 0; k < 30; ++k) {
            names.push_back(pool[dice() % pool.size()]);
            expected.push_back(cSharedFileSubs::FreeNumberedName(
                names.back(), 2, [&](const std::string& c) { return taken.count(mail_text::Lower(c)) != 0; }));
            taken.insert(mail_text::Lower(expected.back()));
        }
        EXPECT_EQ(Listed(Parsed(message(names))), expected) << "round " << round;
    }
}

// A header field's value may follow its colon with no blank, after a tab, or on a folded next
// line, and a parameter's value may be folded after its "=". Each spelling reads as the spaced,
// one-line form does, in the message's own header and in a part's, in CR LF and in LF files.
TEST(MimeShapes, HeaderFieldsReadInEveryLegalSpelling) {
    model_testing::ProgramFolder dir;
    const std::string fileBytes = AllBytes();
    const std::string pdf = "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(fileBytes);
    const std::string page = "\r\n<p>Hello <b>there</b></p>";
    const std::string inner = "\r\n--in\r\nContent-Type: text/plain\r\n\r\nInner text.\r\n"
                              "--in\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\n" + pdf + "--in--";
    const struct {
        const char* name;
        std::string part;     // header lines and body
        std::string spaced;   // the same with every value after ": " on one line
        std::string shown;
        std::vector<std::string> listed;
        std::string saved;    // the listed file's bytes, when there is one
    } rows[] = {
        {"type with no blank", "Content-Type:text/html;charset=koi8-r\r\n" + page,
         "Content-Type: text/html; charset=koi8-r\r\n" + page, "Hello there", {"View email as web page.html"}, ""},
        {"type after a tab", "Content-Type:\ttext/html\r\n" + page, "Content-Type: text/html\r\n" + page,
         "Hello there", {"View email as web page.html"}, ""},
        {"type on the folded next line", "Content-Type:\r\n text/html; charset=us-ascii\r\n" + page,
         "Content-Type: text/html; charset=us-ascii\r\n" + page, "Hello there", {"View email as web page.html"}, ""},
        {"multipart with no blank", "Content-Type:multipart/mixed;boundary=\"in\"\r\n" + inner,
         "Content-Type: multipart/mixed; boundary=\"in\"\r\n" + inner, "Inner text.", {"r.pdf"}, fileBytes},
        {"boundary folded after its =", "Content-Type: multipart/mixed; boundary=\r\n \"in\"\r\n" + inner,
         "Content-Type: multipart/mixed; boundary=\"in\"\r\n" + inner, "Inner text.", {"r.pdf"}, fileBytes},
        {"encoding after a tab",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding:\tbase64\r\n\r\n" + Base64("Decoded words."),
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64("Decoded words."),
         "Decoded words.", {}, ""},
        {"encoding on the folded next line",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding:\r\n\tquoted-printable\r\n\r\none =3D two",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\none =3D two", "one = two",
         {}, ""},
        {"file name folded after its =",
         "Content-Type: application/pdf\r\nContent-Disposition:attachment;filename=\r\n \"r.pdf\"\r\n" + pdf,
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r.pdf\"\r\n" + pdf, "",
         {"r.pdf"}, fileBytes},
        {"encoding with a blank before its colon",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding : base64\r\n\r\n" + Base64("Decoded words."),
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64("Decoded words."),
         "Decoded words.", {}, ""},
        {"encoding with a tab before its colon",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding\t:quoted-printable\r\n\r\none =3D two",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\none =3D two", "one = two",
         {}, ""},
        {"encoding with a comment after it",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable (encoded)\r\n\r\none =3D two",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\none =3D two", "one = two",
         {}, ""},
        {"encoding between comments",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: (was 8bit; see (RFC) \\) 2045) Base64 (ok)\r\n\r\n" +
             Base64("Decoded words."),
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64("Decoded words."),
         "Decoded words.", {}, ""},
        {"type with a blank before its colon", "Content-Type : text/html; charset=us-ascii\r\n" + page,
         "Content-Type: text/html; charset=us-ascii\r\n" + page, "Hello there", {"View email as web page.html"}, ""},
        {"type with a comment after it", "Content-Type: text/html (a page); charset=us-ascii\r\n" + page,
         "Content-Type: text/html; charset=us-ascii\r\n" + page, "Hello there", {"View email as web page.html"}, ""},
        {"multipart with a blank before its colon and a comment",
         "Content-Type\t: multipart/mixed (two parts); boundary=\"in\"\r\n" + inner,
         "Content-Type: multipart/mixed; boundary=\"in\"\r\n" + inner, "Inner text.", {"r.pdf"}, fileBytes},
        {"disposition with a blank before its colon and a comment",
         "Content-Type: application/pdf\r\nContent-Disposition : attachment (a file); filename=\"r.pdf\"\r\n" + pdf,
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r.pdf\"\r\n" + pdf, "",
         {"r.pdf"}, fileBytes},
        {"extended file name folded after its =",
         "Content-Type: application/pdf\r\nContent-Disposition:\tattachment;\r\n filename*=\r\n us-ascii''plan%20B.pdf\r\n" + pdf,
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename*=us-ascii''plan%20B.pdf\r\n" + pdf,
         "", {"plan B.pdf"}, fileBytes},
    };
    for (const auto& row : rows) {
        for (const bool inPart : {false, true}) {
            auto message = [inPart](const std::string& part) {
                return inPart ? Mixed("--b\r\n" + part + "\r\n--b--\r\n") : kHead + part + "\r\n";
            };
            for (const bool lf : {false, true}) {
                const std::string label =
                    std::string(row.name) + (inPart ? " in a part" : " at the top") + (lf ? " (LF)" : " (CR LF)");
                const clsMessage m = Parsed(lf ? LfOnly(message(row.part)) : message(row.part));
                const clsMessage spaced = Parsed(lf ? LfOnly(message(row.spaced)) : message(row.spaced));
                EXPECT_EQ(modMime::ExtractPlainMessage(m), row.shown) << label;
                EXPECT_EQ(Listed(m), row.listed) << label;
                EXPECT_EQ(m.MimePartCount(), spaced.MimePartCount()) << label;
                for (int i = 1; i <= std::min(m.MimePartCount(), spaced.MimePartCount()); ++i) {
                    EXPECT_EQ(m.MimePart(i).ContentType, spaced.MimePart(i).ContentType) << label << " part " << i;
                    EXPECT_EQ(m.MimePart(i).Encoding, spaced.MimePart(i).Encoding) << label << " part " << i;
                    EXPECT_EQ(m.MimePart(i).Content, spaced.MimePart(i).Content) << label << " part " << i;
                }
                if (!row.saved.empty() && m.MimePartCount() > 0) {
                    const clsMimeType& file = m.MimePart(m.MimePartCount());
                    const std::string path = dir.file(file.Filename.empty() ? "unnamed" : file.Filename);
                    modAttachments::WriteFile(path, file.Content, file.Encoding);
                    EXPECT_EQ(testing_support::TempFolder::read(path), row.saved) << label;
                }
            }
        }
    }
}

// Text sent as a file is listed, not shown, also where its disposition is written with a blank
// before the colon or a comment after the word; a disposition word that only begins like it, or a
// field whose name only begins like it, is no such mark.
TEST(MimeShapes, ADispositionInTheObsoleteSyntaxStillMarksAFile) {
    auto message = [](const std::string& disposition) {
        return Mixed("--b\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n"
                     "--b\r\nContent-Type: text/plain\r\n" + disposition + "\r\n\r\nNotes.\r\n--b--\r\n");
    };
    ExpectShapes({
        {"the plain form", message("Content-Disposition: attachment"), "The text.", {"attachment1.txt"}},
        {"a blank before the colon", message("Content-Disposition : attachment"), "The text.", {"attachment1.txt"}},
        {"a tab before the colon", message("Content-Disposition\t:attachment"), "The text.", {"attachment1.txt"}},
        {"a comment after the word", message("Content-Disposition: attachment(notes)"), "The text.", {"attachment1.txt"}},
        {"a comment before the word", message("Content-Disposition: (notes) Attachment"), "The text.", {"attachment1.txt"}},
        {"another word", message("Content-Disposition : attachments"), "The text.\r\n\r\nNotes.", {}},
        {"another field", message("Content-Disposition-Note : attachment"), "The text.\r\n\r\nNotes.", {}},
    });
}

// A field whose name merely ends in "Content-Type" is not the part's type when written without a
// blank after its colon, and the message's own Content-Type still counts after it.
TEST(MimeShapes, AFieldNamedLikeContentTypeIsNotTakenForIt) {
    ExpectShapes({
        {"alone", kHead + "X-Original-Content-Type:text/html\r\n\r\n<p>Tags stay.</p>\r\n", "<p>Tags stay.</p>", {}},
        {"before the real one",
         kHead + "X-Original-Content-Type:text/html\r\nContent-Type:text/plain\r\n\r\n<p>Tags stay.</p>\r\n",
         "<p>Tags stay.</p>", {}},
    });
}

// The message's own type as the filters read it is the same whichever legal spelling it came in.
TEST(MimeShapes, MessageTypeForTheFiltersIgnoresTheSpelling) {
    const struct {
        const char* line;
        const char* type;
    } rows[] = {
        {"Content-Type:text/html;charset=koi8-r", "text/html charset=koi8-r"},
        {"Content-Type:\ttext/html", "text/html"},
        {"Content-Type:\r\n text/html; charset=us-ascii", "text/html charset=us-ascii"},
        {"Content-Type: text/html; charset=koi8-r", "text/html charset=koi8-r"},
        {"Content-Type: multipart/mixed;\r\n boundary=\"b\"", "multipart/mixed"},
    };
    for (const auto& row : rows)
        for (const bool lf : {false, true}) {
            const std::string text = kHead + row.line + "\r\n\r\n<p>x</p>\r\n";
            EXPECT_EQ(Parsed(lf ? LfOnly(text) : text).ContentTypeMain, row.type) << row.line << (lf ? " (LF)" : "");
        }
}

// Only a part's Content-Type "name" and Content-Disposition "filename" name a file. "name=" in any
// other header line (a subject, a cron job's environment, an authentication note, a description)
// or in a parameter of another name leaves the text shown and nothing listed.
TEST(MimeShapes, NameLikeTextElsewhereInTheHeaderIsNoFileName) {
    const std::string cron = "From: root@host.example (Cron Daemon)\r\nTo: ann@host.example\r\n"
                             "Subject: Cron <ann@host> /usr/local/bin/backup\r\n"
                             "X-Cron-Env: <SHELL=/bin/sh>\r\nX-Cron-Env: <HOME=/home/ann>\r\n"
                             "X-Cron-Env: <PATH=/usr/bin:/bin>\r\nX-Cron-Env: <LOGNAME=ann>\r\n\r\n"
                             "backup finished: 12 files\r\n";
    ExpectShapes({
        {"subject", "From: a@example.org\r\nSubject: Re: the filename=report.pdf question\r\n\r\nSee below.\r\n",
         "See below.", {}},
        {"cron", cron, "backup finished: 12 files", {}},
        {"authentication note in a MIME message",
         kHead + "X-Authenticated: username=bob\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nHello Bob.\r\n",
         "Hello Bob.", {}},
        {"description of a part",
         Mixed("--b\r\nContent-Type: text/plain\r\nContent-Description: body, name=notes\r\n\r\nThe notes.\r\n--b--\r\n"),
         "The notes.", {}},
        {"parameters whose names end in name",
         Mixed("--b\r\nContent-Type: text/plain; xname=\"a.txt\"\r\nContent-Disposition: inline; x-filename=b.txt\r\n"
               "\r\nPlain text.\r\n--b--\r\n"),
         "Plain text.", {}},
        {"a quoted value that holds name=",
         Mixed("--b\r\nContent-Type: text/plain; format=\"name=x.txt\"\r\n\r\nStill text.\r\n--b--\r\n"), "Still text.",
         {}},
        {"a description before the real name",
         Mixed("--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
               "--b\r\nContent-Description: name=wrong.txt\r\nContent-Type: application/pdf; name=\"right.pdf\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n"),
         "See the file.", {"right.pdf"}},
    });
}

// A file name is read in every legal form of its parameter, from the type or the disposition
// alone, in any letter case and spelling; the disposition's name wins where both give one.
TEST(MimeShapes, FileNamesReadInEveryFormOfTheirParameter) {
    const struct {
        const char* name;
        std::string lines;
        std::string listed;
    } rows[] = {
        {"type's name, quoted", "Content-Type: application/pdf; name=\"a b.pdf\"", "a b.pdf"},
        {"type's name, unquoted", "Content-Type: application/pdf; name=plan.pdf", "plan.pdf"},
        {"disposition's filename, quoted",
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r.pdf\"", "r.pdf"},
        {"disposition's filename, unquoted, inline",
         "Content-Type: application/pdf\r\nContent-Disposition: inline; filename=r.pdf", "r.pdf"},
        {"disposition before type", "Content-Disposition: attachment; filename=\"d.pdf\"\r\nContent-Type: application/pdf",
         "d.pdf"},
        {"both, disposition wins",
         "Content-Type: application/pdf; name=\"type.pdf\"\r\nContent-Disposition: attachment; filename=\"disp.pdf\"",
         "disp.pdf"},
        {"same name in both", "Content-Type: application/pdf; name=\"s.pdf\"\r\nContent-Disposition: attachment; filename=\"s.pdf\"",
         "s.pdf"},
        {"any case", "CONTENT-TYPE: application/pdf; NAME=\"Up.pdf\"\r\ncontent-disposition: ATTACHMENT; FileName=\"Up.pdf\"",
         "Up.pdf"},
        {"no blanks", "Content-Type:application/pdf;name=\"nb.pdf\"", "nb.pdf"},
        {"blanks around =", "Content-Type: application/pdf; name = \"sp.pdf\"", "sp.pdf"},
        {"folded before the parameter", "Content-Type: application/pdf;\r\n\tname=\"folded.pdf\"", "folded.pdf"},
        {"folded after =", "Content-Type: application/pdf;\r\n name=\r\n \"after.pdf\"", "after.pdf"},
        {"after another parameter", "Content-Type: application/pdf; x-mac-type=\"50444620\"; name=\"mac.pdf\"", "mac.pdf"},
        {"RFC 2231 filename*=", "Content-Disposition: attachment; filename*=utf-8''na%C3%AFve%20plan.pdf\r\n"
         "Content-Type: application/pdf", "na\xC3\xAFve plan.pdf"},
        {"RFC 2231 filename*0*= sections",
         "Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename*0*=utf-8''%C3%A9t%C3%A9%20;\r\n"
         " filename*1=\"report.pdf\"", "\xC3\xA9t\xC3\xA9 report.pdf"},
        {"RFC 2231 name*0= sections", "Content-Type: application/pdf; name*0=\"long \"; name*1=\"name.pdf\"",
         "long name.pdf"},
        {"RFC 2047 encoded word", "Content-Type: application/pdf; name=\"=?utf-8?B?0L7RgtGH0ZHRgi5wZGY=?=\"",
         "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.pdf"},
        {"RFC 2047 in the filename, folded",
         "Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename=\"=?iso-8859-1?Q?caf=E9?=.pdf\"",
         "caf\xC3\xA9.pdf"},
        // A quoted name is the whole quoted string: its ";" and "=" are characters of the name.
        {"quoted, holding a \";\"", "Content-Type: application/pdf; name=\"Smith; CV.pdf\"", "Smith; CV.pdf"},
        {"quoted, holding an \"=\"", "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a=b.pdf\"",
         "a=b.pdf"},
        {"quoted, holding both, another parameter after it",
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"x; y=z.pdf\"; size=3", "x; y=z.pdf"},
        {"quoted, holding a \";\", folded",
         "Content-Type: application/pdf;\r\n name=\"Smith;\r\n CV.pdf\"", "Smith; CV.pdf"},
        // An unquoted name runs to the next ";" and loses its "=", as such names were always read.
        {"unquoted, holding an \"=\"", "Content-Type: application/pdf; name=a=b.pdf", "ab.pdf"},
    };
    for (const auto& row : rows) {
        const std::string text = Mixed("--b\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n--b\r\n" + row.lines +
                                       "\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n");
        ExpectShapes({{row.name, text, "The text.", {row.listed}}});
        EXPECT_EQ(mime_header::ExtractFilename(row.lines + "\r\n\r\n", "application/pdf"), row.listed) << row.name;
    }
}

// "charset=" or "boundary=" in any other header line (a subject, an X- header, a description), in
// another parameter's quoted value, or in a subject that reads like a Content-Type field, is text:
// the body is still read in the type's own charset and a multipart's parts are still found.
TEST(MimeShapes, CharsetOrBoundaryTextElsewhereInTheHeaderIsNotTheTypes) {
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
    const std::string parts = "--b\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n"
                              "--b\r\nContent-Type: application/pdf; name=\"f.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                              "\r\nJVBERg==\r\n--b--\r\n";
    ExpectShapes({
        {"a subject naming another charset",
         "From: a@example.org\r\nSubject: Re: which charset=koi8-r?\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
             utf8 + "\r\n",
         utf8, {}},
        {"a subject naming utf-16 above a type without a charset",
         "Subject: charset=utf-16 please\r\nContent-Type: text/plain\r\n\r\nplain words\r\n", "plain words", {}},
        {"an X- header", "X-Mailer-Options: charset=utf-16; lines=72\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                             utf8 + "\r\n",
         utf8, {}},
        {"another parameter's quoted value",
         kHead + "Content-Type: text/plain; x-note=\"charset=koi8-r\"; charset=utf-8\r\n\r\n" + utf8 + "\r\n", utf8, {}},
        {"a part's description",
         Mixed("--b\r\nContent-Description: charset=koi8-r notes\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + utf8 +
               "\r\n--b--\r\n"),
         utf8, {}},
        {"a subject naming a boundary above a multipart's type",
         "Subject: boundary=x\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" + parts, "The text.", {"f.pdf"}},
        {"a description naming a boundary above an inner multipart's type",
         Mixed("--b\r\nContent-Description: boundary=wrong\r\nContent-Type: multipart/alternative; boundary=in\r\n\r\n"
               "--in\r\nContent-Type: text/plain\r\n\r\nInner text.\r\n--in--\r\n--b--\r\n"),
         "Inner text.", {}},
        {"a subject that reads like a Content-Type field",
         "Subject: Content-Type: text/html; charset=utf-16\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" + parts,
         "The text.", {"f.pdf"}},
        {"a subject naming Prev-Content-Type below the type",
         "Content-Type: multipart/mixed; boundary=\"b\"\r\nSubject: what is a Prev-Content-Type: header for\r\n\r\n" + parts,
         "The text.", {"f.pdf"}},
    });
}

// The transfer encoding is read from the part's own Content-Transfer-Encoding field only: a subject
// that mentions one, or a signature listing the fields it signs (on its first line or a folded one,
// above or below the real field), leaves the body decoded as its field says.
TEST(MimeShapes, TransferEncodingTextElsewhereInTheHeaderIsNotTheParts) {
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e";
    const std::string qp = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n";
    const std::string dkim = "DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=s1;\r\n"
                             "\th=from:subject:content-transfer-encoding:date; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
                             "\tb=dGVzdA==\r\n";
    const std::string dkimFolded = "DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=s1; h=From:Subject:Date:\r\n"
                                   " Content-Transfer-Encoding:Content-Type:MIME-Version;\r\n"
                                   "\tbh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=; b=dGVzdA==\r\n";
    ExpectShapes({
        {"a subject naming base64 on a plain message",
         "From: a@example.org\r\nSubject: Re: Content-Transfer-Encoding: base64\r\n\r\nHello there.\r\n", "Hello there.", {}},
        {"a signature's field list below the message's fields",
         kHead + qp + dkim + "\r\nGr=C3=BC=C3=9Fe\r\n", utf8, {}},
        {"a signature's field list on a folded line",
         kHead + qp + dkimFolded + "\r\nGr=C3=BC=C3=9Fe\r\n", utf8, {}},
        {"a signature above the message's fields", kHead + dkim + qp + "\r\nGr=C3=BC=C3=9Fe\r\n", utf8, {}},
        {"a part's description naming another encoding",
         Mixed("--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Description: was Content-Transfer-Encoding: 8bit\r\n\r\nR3LDvMOfZQ==\r\n--b--\r\n"),
         utf8, {}},
    });
}

// The charset and the boundary are read in every form of their parameter that mail uses, legal or
// written by broken mailers (a parameter on the next line without the blank that folding needs),
// and still so with a subject above that names another of each.
TEST(MimeShapes, CharsetAndBoundaryReadInEveryFormOfTheirParameter) {
    const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2";
    const std::string koi8Shown = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80";
    const struct {
        const char* name;
        std::string lines;
    } charsets[] = {
        {"no blank after ;", "Content-Type: text/plain;charset=koi8-r"},
        {"blanks around =", "Content-Type: text/plain; charset = koi8-r"},
        {"quoted", "Content-Type: text/plain; charset=\"koi8-r\""},
        {"a tab", "Content-Type: text/plain;\tcharset=koi8-r"},
        {"upper case", "CONTENT-TYPE: TEXT/PLAIN; CHARSET=KOI8-R"},
        {"after another parameter", "Content-Type: text/plain; format=flowed; charset=koi8-r"},
        {"with a comment", "Content-Type: text/plain; charset=koi8-r (Cyrillic)"},
        {"folded", "Content-Type: text/plain;\r\n\tcharset=koi8-r"},
        {"folded after =", "Content-Type: text/plain; charset=\r\n \"koi8-r\""},
        {"charset*=", "Content-Type: text/plain; charset*=koi8-r''"},
        {"charset*0*=", "Content-Type: text/plain;\r\n charset*0*=us-ascii''koi8-r"},
        {"charset*0= sections", "Content-Type: text/plain; charset*0=\"koi8\"; charset*1=\"-r\""},
        {"on the next line without a blank", "Content-Type: text/plain;\r\ncharset=koi8-r"},
        {"two lines on without a blank", "Content-Type: text/plain;\r\nformat=flowed;\r\ncharset=\"koi8-r\""},
        {"in the Prev-Content-Type after the type",
         "Content-Type: text/plain; charset=us-ascii\r\nPrev-Content-Type: text/plain; charset=koi8-r"},
    };
    const std::string decoy = "Subject: charset=utf-16 boundary=decoy\r\n";
    for (const auto& row : charsets) {
        for (const std::string& above : {std::string(), decoy}) {
            const std::string head = above + row.lines + "\r\n";
            const std::string label = std::string(row.name) + (above.empty() ? "" : ", below a decoy");
            ExpectShapes({{label.c_str(), head + "\r\n" + koi8 + "\r\n", koi8Shown, {}}});
            EXPECT_EQ(mail_text::Lower(mime_header::ExtractCharset(head + "\r\n")), "koi8-r") << label;
        }
    }

    const struct {
        const char* name;
        std::string lines;
        std::string boundary;
    } boundaries[] = {
        {"unquoted", "Content-Type: multipart/mixed; boundary=b_1", "b_1"},
        {"no blank after ;", "Content-Type: multipart/mixed;boundary=\"b_1\"", "b_1"},
        {"blanks around =", "Content-Type: multipart/mixed; boundary = \"b_1\"", "b_1"},
        {"a tab", "Content-Type: multipart/mixed;\tboundary=b_1", "b_1"},
        {"upper case, the value's case kept", "CONTENT-TYPE: MULTIPART/MIXED; BOUNDARY=\"B_1x\"", "B_1x"},
        {"holding = and blanks", "Content-Type: multipart/mixed; boundary=\"=_b 1=\"", "=_b 1="},
        {"unquoted, another parameter after it", "Content-Type: multipart/mixed; boundary=b_1; x-note=y", "b_1"},
        {"folded", "Content-Type: multipart/mixed;\r\n\tboundary=\"b_1\"", "b_1"},
        {"folded after =", "Content-Type: multipart/mixed; boundary=\r\n \"b_1\"", "b_1"},
        {"boundary*0= sections", "Content-Type: multipart/mixed;\r\n boundary*0=\"b_\";\r\n boundary*1=\"1\"", "b_1"},
        {"on the next line without a blank", "Content-Type: multipart/mixed;\r\nboundary=\"b_1\"", "b_1"},
        {"in the Prev-Content-Type after the type",
         "Content-Type: text/plain\r\nPrev-Content-Type: multipart/mixed; boundary=\"b_1\"", "b_1"},
    };
    for (const auto& row : boundaries) {
        const std::string& b = row.boundary;
        const std::string body = "--" + b + "\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n--" + b +
                                 "\r\nContent-Type: application/pdf; name=\"f.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                                 "\r\nJVBERg==\r\n--" + b + "--\r\n";
        for (const std::string& above : {std::string(), decoy}) {
            const std::string head = above + row.lines + "\r\n";
            const std::string label = std::string(row.name) + (above.empty() ? "" : ", below a decoy");
            ExpectShapes({{label.c_str(), head + "\r\n" + body, "The text.", {"f.pdf"}}});
            EXPECT_EQ(mime_header::ExtractBoundaryString(head + "\r\n"), b) << label;
        }
    }
}

// A type written without its subtype, as older mailers do, is plain text: shown, in its charset,
// and listed as no file.
TEST(MimeShapes, ATypeWithoutItsSubtypeIsPlainText) {
    ExpectShapes({
        {"the whole message", kHead + "Content-Type: text; charset=us-ascii\r\n\r\nHello there.\r\n", "Hello there.", {}},
        {"no parameters", kHead + "Content-Type: text\r\n\r\nHello there.\r\n", "Hello there.", {}},
        {"in its charset", kHead + "Content-Type: text; charset=koi8-r\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", {}},
        {"quoted-printable", kHead + "Content-Type: text;charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                                     "\r\none =3D two\r\n", "one = two", {}},
        {"an empty subtype", kHead + "Content-Type: text/; charset=us-ascii\r\n\r\nHello there.\r\n", "Hello there.", {}},
        {"a part, before a file",
         Mixed("--b\r\nContent-Type: text; charset=us-ascii\r\n\r\nThe text.\r\n"
               "--b\r\nContent-Type: application/pdf; name=\"f.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
               "--b--\r\n"),
         "The text.", {"f.pdf"}},
    });
    EXPECT_EQ(Parsed(kHead + "Content-Type: text; charset=us-ascii\r\n\r\nHello.\r\n").MimePart(1).ContentType, "text/plain");
}

// A Mac file sent as AppleDouble is listed once, under its name, by its data fork with its exact
// bytes; the resource fork beside it (same name, a few bytes of Mac data) is no file of the list. A
// resource fork sent alone is listed as before.
TEST(MimeShapes, AnAppleDoubleFileIsListedByItsDataFork) {
    const std::string pdf = "%PDF-1.4\r\n" + AllBytes();
    auto appleDouble = [&](const std::string& head) {
        return head + "Content-Type: multipart/appledouble; boundary=\"ad\"\r\nContent-Disposition: attachment\r\n\r\n"
                      "--ad\r\nContent-Type: application/applefile; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\nAAUWBwACAAA=\r\n"
                      "--ad\r\nContent-Type: application/pdf; x-unix-mode=0644; name=\"a.pdf\"\r\n"
                      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n\r\n" +
               Base64(pdf) + "--ad--\r\n";
    };
    const std::string lone = "--b\r\nContent-Type: application/applefile; name=\"a.pdf\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nAAUWBwACAAA=\r\n";
    const std::string text = "--b\r\nContent-Type: text/plain\r\n\r\nThe file.\r\n";
    const ShapeCase cases[] = {
        {"in a mixed message", Mixed(text + appleDouble("--b\r\n") + "--b--\r\n"), "The file.", {"a.pdf"}},
        {"as the whole message", appleDouble(kHead), "", {"a.pdf"}},
        {"beside another file of its name",
         Mixed(text + appleDouble("--b\r\n") + "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\nx\r\n--b--\r\n"),
         "The file.", {"a.pdf", "a (2).pdf"}},
        {"a resource fork alone", Mixed(text + lone + "--b--\r\n"), "The file.", {"a.pdf"}},
    };
    ExpectShapes(std::vector<ShapeCase>(std::begin(cases), std::end(cases)));
    for (const ShapeCase& c : {cases[0], cases[1]})
        for (const bool lf : {false, true}) {
            const clsMessage m = Parsed(lf ? LfOnly(c.text) : c.text);
            for (int i = 1; i <= m.MimePartCount(); ++i)
                if (m.MimePart(i).Filename == "a.pdf")
                    EXPECT_EQ(modAttachments::DecodeBase64Exact(m.MimePart(i).Content), pdf) << c.name << (lf ? " (LF)" : "");
        }
}

namespace {

// A resource fork's own header as Mac programs write it (AppleDouble), with the Finder's entry and,
// when given, the file's Real Name entry; `nameAt` moves the name's offset (past the end: broken).
std::string ResourceForkHeader(const std::string& realName, size_t nameAt = 0) {
    auto number = [](uint32_t v, int bytes) {
        std::string out;
        for (int k = bytes - 1; k >= 0; --k) out.push_back(char((v >> (8 * k)) & 0xFF));
        return out;
    };
    const bool named = !realName.empty();
    const uint32_t entries = named ? 2 : 1, finderAt = 26 + 12 * entries, finderInfo = 32;
    std::string h = number(0x00051607, 4) + number(0x00020000, 4) + std::string(16, '\0') + number(entries, 2);
    h += number(9, 4) + number(finderAt, 4) + number(finderInfo, 4);
    if (named) h += number(3, 4) + number(uint32_t(nameAt ? nameAt : finderAt + finderInfo), 4) + number(uint32_t(realName.size()), 4);
    h += "WDBNMSWD" + std::string(finderInfo - 8, '\0');
    return h + realName;
}

}  // namespace

// In an AppleDouble pair whose data fork came without a name, the data fork is listed and saved
// under the file's name that its resource fork gives: the resource fork part's own file name, else
// the Real Name its header records (Mac Roman or UTF-8); with neither it keeps a made-up name. A
// data fork's own name wins, and one pair's name is no other pair's.
TEST(MimeShapes, AnAppleDoubleDataForkWithoutANameTakesTheFilesName) {
    model_testing::ProgramFolder dir;
    const std::string doc = "\xD0\xCF\x11\xE0" + AllBytes();
    auto pair = [&](const std::string& forkFields, const std::string& forkHeader, const std::string& dataName = "") {
        return "--b\r\nContent-Type: multipart/appledouble; boundary=\"ad\"\r\n\r\n"
               "--ad\r\nContent-Type: application/applefile" + forkFields + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               Base64(forkHeader) + "--ad\r\nContent-Type: application/msword" +
               (dataName.empty() ? "" : "; name=\"" + dataName + "\"") +
               "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(doc) + "--ad--\r\n";
    };
    auto message = [](const std::string& pairs) {
        return Mixed("--b\r\nContent-Type: text/plain\r\n\r\nThe file.\r\n" + pairs + "--b--\r\n");
    };
    const std::string resume = "R\xC3\xA9sum\xC3\xA9.doc";
    ExpectShapes({
        {"the resource fork's name parameter", message(pair("; name=\"Report.doc\"", ResourceForkHeader(""))), "The file.",
         {"Report.doc"}},
        {"the resource fork's file name",
         message(pair("\r\nContent-Disposition: attachment; filename*=utf-8''R%C3%A9sum%C3%A9.doc", ResourceForkHeader(""))),
         "The file.", {resume}},
        {"the Real Name entry", message(pair("", ResourceForkHeader("Report.doc"))), "The file.", {"Report.doc"}},
        {"the Real Name entry in Mac Roman", message(pair("", ResourceForkHeader("R\x8Esum\x8E.doc"))), "The file.", {resume}},
        {"the Real Name entry in UTF-8", message(pair("", ResourceForkHeader(resume))), "The file.", {resume}},
        {"the Real Name entry without an extension", message(pair("", ResourceForkHeader("Report"))), "The file.",
         {"Report.doc"}},
        {"the part's own name before the Real Name",
         message(pair("; name=\"Report.doc\"", ResourceForkHeader("REPORT~1.DOC"))), "The file.", {"Report.doc"}},
        {"the data fork's own name first", message(pair("; name=\"Report.doc\"", ResourceForkHeader("Report.doc"), "Own.doc")),
         "The file.", {"Own.doc"}},
        {"no name anywhere", message(pair("", ResourceForkHeader(""))), "The file.", {"attachment1.doc"}},
        {"a Real Name entry beyond the header's end", message(pair("", ResourceForkHeader("Report.doc", 4000))), "The file.",
         {"attachment1.doc"}},
        {"a resource fork that is no AppleDouble header", message(pair("", "not a header at all")), "The file.",
         {"attachment1.doc"}},
        {"two pairs, the second without a name",
         message(pair("", ResourceForkHeader("One.doc")) + pair("", ResourceForkHeader(""))), "The file.",
         {"One.doc", "attachment1.doc"}},
        {"two pairs of one name", message(pair("", ResourceForkHeader("One.doc")) + pair("; name=\"One.doc\"", "")),
         "The file.", {"One.doc", "One (2).doc"}},
    });
    // What is listed is the data fork itself, saved byte for byte.
    for (const bool lf : {false, true}) {
        const std::string text = message(pair("", ResourceForkHeader("Report.doc")));
        const clsMessage m = Parsed(lf ? LfOnly(text) : text);
        for (int i = 1; i <= m.MimePartCount(); ++i) {
            const clsMimeType& part = m.MimePart(i);
            if (part.Filename.empty()) continue;
            const std::string path = dir.file(part.Filename);
            modAttachments::WriteFile(path, part.Content, part.Encoding);
            EXPECT_EQ(testing_support::TempFolder::read(path), doc) << (lf ? "LF" : "CR LF");
        }
    }
}

// Entities are mark-up: a page's are read once, and plain text, however it came, shows them as
// they were sent ("&amp;lt;" once showed as "&lt;", "&copy;" as the sign).
TEST(MimeShapes, PlainTextShowsEntitiesAsSent) {
    const std::string plain = "Write &amp;lt; for <, &copy; 2025, &quot;quoted&quot;, &#65;.";
    const std::string page = "<p>Write &amp;lt; for &lt;, &copy; 2025, &quot;quoted&quot;, &#65;.</p>";
    const std::string pageShown = "Write &lt; for <, \xC2\xA9 2025, \"quoted\", A.";
    ExpectShapes({
        {"plain text", kHead + "Content-Type: text/plain\r\n\r\n" + plain + "\r\n", plain, {}},
        {"untyped text", kHead + "\r\n" + plain + "\r\n", plain, {}},
        {"quoted-printable text",
         kHead + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
             mail_text::ReplaceAll(plain, "=", "=3D") + "\r\n",
         plain, {}},
        {"the plain form of an alternative",
         kHead + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
             plain + "\r\n--b\r\nContent-Type: text/html\r\n\r\n" + page + "\r\n--b--\r\n",
         plain, {"View email as web page.html"}},
        {"a page", kHead + "Content-Type: text/html\r\n\r\n" + page + "\r\n", pageShown, {"View email as web page.html"}},
    });
}

// The forms of an alternative that are neither plain text nor a page (a page for a watch, a rich
// text) say what the message says for other readers: never listed as a file. An invitation beside
// the text stays listed.
TEST(MimeShapes, OtherTextFormsOfAnAlternativeAreNeverListed) {
    auto alternative = [](const std::vector<std::pair<std::string, std::string>>& forms) {
        std::string body = kHead + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n";
        for (const auto& [type, text] : forms) body += "--b\r\nContent-Type: " + type + "\r\n\r\n" + text + "\r\n";
        return body + "--b--\r\n";
    };
    ExpectShapes({
        {"plain text and a page for a watch",
         alternative({{"text/plain", "Your order shipped."}, {"text/watch-html", "<b>Shipped</b>"}}),
         "Your order shipped.", {}},
        {"a page for a watch before the page",
         alternative({{"text/watch-html; charset=utf-8", "<b>Shipped</b>"}, {"text/html", "<p>Your order shipped.</p>"}}),
         "Your order shipped.", {"View email as web page.html"}},
        {"a rich text", alternative({{"text/plain", "Bold words."}, {"text/enriched", "<bold>Bold</bold> words."}}),
         "Bold words.", {}},
        {"an invitation", alternative({{"text/plain", "You are invited."}, {"text/calendar", "BEGIN:VCALENDAR"}}),
         "You are invited.", {"attachment1.ics"}},
    });
}
