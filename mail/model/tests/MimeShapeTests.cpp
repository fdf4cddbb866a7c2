// Mail in odd MIME shapes: parts with headers and no body, empty parts between two delimiters, a
// message that is one forwarded message, and parts without a name that are not text. Each shows
// the text a reader expects and lists every part that is not shown, under a name of its own.
#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <string>
#include <vector>

#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMime.h"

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
