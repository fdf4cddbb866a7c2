// The outgoing text's line preparation and the content type of attachments.
#include <gtest/gtest.h>

#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailNew.h"
#include "shared/cSHAREDSettings.h"
#include "TransportTestSupport.h"

namespace {

struct Client {
    transport_testing::ProgramFolder folder;
    cSHAREDSettings settings;
    frmSendMailNew client{settings};
};

}  // namespace

TEST(MessageFormat, FormatMailDoublesLeadingDotsAndBreaksLongLines) {
    Client c;
    const std::string noBlanks2000(2000, 'a');
    std::string blankAt990(2000, 'b');
    blankAt990[989] = ' ';
    std::string blankAt999(1200, 'c');
    blankAt999[998] = ' ';
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {".", ".."},
        {"a\r\n.\r\n.b\r\nc.d", "a\r\n..\r\n..b\r\nc.d"},
        // Only CR as the line end: kept as the separator.
        {"x\r.y\rz", "x\r..y\rz"},
        {std::string(998, 'q'), std::string(998, 'q')},
        {noBlanks2000, std::string(998, 'a') + "\r\n" + std::string(998, 'a') + "\r\n" + "aaaa"},
        // The piece ends with the blank; the rest has no blank of its own and breaks at 998.
        {blankAt990, blankAt990.substr(0, 990) + "\r\n" + blankAt990.substr(990, 998) + "\r\n" + blankAt990.substr(1988)},
        // A blank just past position 998 does not count.
        {blankAt999, blankAt999.substr(0, 998) + "\r\n" + blankAt999.substr(998)},
        // The doubled dot makes a 998-character line 999 long, so it breaks.
        {"." + std::string(997, 'd'), ".." + std::string(996, 'd') + "\r\n" + "d"},
        {"r\r" + std::string(1000, 'e'), "r\r" + std::string(998, 'e') + "\r" + "ee"},
    };
    for (const Case& k : cases) EXPECT_EQ(c.client.FormatMail(k.in), k.out) << k.in.substr(0, 40);
}

TEST(MessageFormat, ContentTypeGoesByTheLastExtensionOnly) {
    Client c;
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"report.pdf", "application/pdf"},
        {"REPORT.PDF", "application/pdf"},
        {"notes.txt", "text/plain"},
        {"archive.tar.gz", "application/gzip"},
        // Whole-name patterns do not count: the extension is not registered.
        {"README.xyz", "application/octet-stream"},
        {"Makefile.qqq", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.client.GetContentType(k.name, "application/octet-stream"), k.type) << k.name;
    EXPECT_EQ(c.client.GetContentType("README"), "");
    EXPECT_EQ(c.client.GetContentType("data.unknownext"), "");
}

TEST(MessageFormat, PlainFormWritesNoMimeLinesAndTheAttachmentNameAsItIs) {
    Client c;
    const std::string attachment = c.folder.write("files/q\"x.txt", "abc");
    frmSendMailNew& m = c.client;
    m.Initialise(0);
    m.setEncodeType(1);
    m.setFrom("me@x.example");
    m.setRecipient("a@x.example");
    m.setSubject("s");
    m.setMessage("hi");
    m.setAttachment(attachment);
    const std::string out = c.folder.file("out.eml");
    ASSERT_TRUE(m.SpoolToFile(out));
    const std::string text = testing_support::TempFolder::read(out);
    // Every message its own id, in the sender's domain.
    EXPECT_TRUE(smtp_text::HeaderValue(text, "Message-ID").ends_with("@x.example>")) << text;
    EXPECT_EQ(smtp_text::RemoveHeader(text, "Message-ID"),
              "From: \"me@x.example\" <me@x.example>\r\nTo: <a@x.example>\r\nSubject: s\r\n"
              "\r\n\r\n\r\nhi\r\n"
              "begin 600 q\"x.txt\r\n#86)C\r\n`\r\nend\r\n");
}
