/*
 * Checks the address helpers of modSubs and the message record clsMessage: addresses, names and
 * domains taken out of address text, the parallel lists SplitAddresses builds, a file name's case
 * following read state, To falling back to Delivered-To, tag normalising and matching, and part
 * and attachment access outside their lists.
 */
#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"

using namespace modSubs;

TEST(ExtractEmail, TakesTheBareLowerCaseAddress) {
    // Text after the closing ">" is ignored, and blanks around the "@" go.
    struct Case { const char* in; const char* out; } cases[] = {
        {"\"Jane Doe\" <Jane.Doe@Example.COM>", "jane.doe@example.com"},
        {"joe@example.com (Joe at work)", "joe@example.com"},
        {"joe @ example.com", "joe@example.com"},
        {"   ", ""},
        {"", ""},
        {"   Joe@Example.com", "joe@example.com"},
        {"<a@b.c>", "a@b.c"},
        {"Name <a@b.c> trailing", "a@b.c"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractEmail(c.in), c.out) << c.in;
}

TEST(ExtractName, TakesTheDisplayNameWithoutQuotes) {
    EXPECT_EQ(ExtractName("\"Jane Doe\" <jane@example.com>"), "Jane Doe");
    // An entry that holds only an angle-bracketed address is its own name.
    EXPECT_EQ(ExtractName("<jane@example.com>"), "<jane@example.com>");
    EXPECT_EQ(ExtractName("O'Brien <ob@example.com>"), "OBrien");
    EXPECT_EQ(ExtractName("plain@example.com"), "plain@example.com");
}

TEST(ExtractDomain, GivesTheDomainOrTheEntryUnchanged) {
    EXPECT_EQ(ExtractDomain("Joe <Joe@Mail.Example.com>"), "mail.example.com");
    EXPECT_EQ(ExtractDomain(" No Address "), " No Address ");
}

// Both outputs start as "stale", so each call is shown to replace them rather than add to them;
// the empty quoted name of bob takes his address, and a trailing ";" stays.
TEST(SplitAddresses, GivesParallelListsOneItemPerInputItem) {
    std::string a = "stale", n = "stale";
    SplitAddresses("\"Jane\" <jane@x.org>;\"\" <bob@y.org>;", a, n);
    EXPECT_EQ(a, "jane@x.org;bob@y.org;");
    EXPECT_EQ(n, "Jane;bob@y.org;");
    SplitAddresses("c@z.org", a, n);
    EXPECT_EQ(a, "c@z.org");
    EXPECT_EQ(n, "c@z.org");
    SplitAddresses("", a, n);
    EXPECT_EQ(a, "");
    EXPECT_EQ(n, "");
}

// A new record counts as unread, so the file part reads upper case; the folder keeps its case
// under either separator.
TEST(MessageRecord, FilenameCaseFollowsReadStateWithoutChangingTheStoredPath) {
    clsMessage m;
    m.setFilename("/Mail/Inbox/Msg01.eml");
    EXPECT_EQ(m.Filename(), "/Mail/Inbox/MSG01.EML");
    m.setRead(true);
    EXPECT_EQ(m.Filename(), "/Mail/Inbox/msg01.eml");
    m.setRead(false);
    EXPECT_EQ(m.Filename(), "/Mail/Inbox/MSG01.EML");
    m.setFilename("C:\\Mail\\Re Hi.eml");  // a name stored with the other separator
    EXPECT_EQ(m.Filename(), "C:\\Mail\\RE HI.EML");
}

// An explicitly set To overrides the Delivered-To fallback.
TEST(MessageRecord, ToFallsBackToDeliveredTo) {
    clsMessage m;
    m.CreateFromText("Delivered-To: box@example.com\r\nSubject: x\r\n\r\nbody", true);
    EXPECT_EQ(m.To_Email(), "box@example.com");
    m.setTo_Email("other@example.com");
    EXPECT_EQ(m.To_Email(), "other@example.com");
}

TEST(MessageRecord, TagsWriteIsNormalised) {
    // ",," giving "," shows that only one comma at the start is dropped.
    struct Case { const char* in; const char* out; } cases[] = {
        {"  ,work,home  ", "work,home"}, {",", ""}, {",,", ","}, {" a ", "a"}, {"", ""},
    };
    clsMessage m;
    for (const auto& c : cases) {
        m.setTags(c.in);
        EXPECT_EQ(m.Tags(), c.out) << c.in;
    }
}

// An empty filter matches every record; "nothing,PORT" matches through "PORT" inside "Important",
// and "," holds only empty items, so it matches nothing.
TEST(MessageRecord, TagsPresentMatchesAnyFilterItemInsideTagsIgnoringCase) {
    clsMessage m;
    m.setTags("Important,Customers");
    EXPECT_TRUE(m.TagsPresent(""));
    EXPECT_TRUE(m.TagsPresent("custom"));
    EXPECT_TRUE(m.TagsPresent("nothing,PORT"));
    EXPECT_FALSE(m.TagsPresent(","));
    EXPECT_FALSE(m.TagsPresent("private"));
    clsMessage none;
    EXPECT_TRUE(none.TagsPresent(""));
    EXPECT_FALSE(none.TagsPresent("a"));
}

TEST(MessageRecord, PartAccessOutsideTheListIsSafe) {
    clsMessage m;
    EXPECT_EQ(m.MimePartCount(), 0);
    EXPECT_EQ(m.MimePart(1).Content, "");
    // Parts count from 1: part 1 of an empty list is an empty part, but part 0 throws.
    EXPECT_THROW(m.MimePart(0), std::out_of_range);
    EXPECT_EQ(m.AttachmentNames(), nullptr);
    EXPECT_EQ(m.AttachmentFilenames(), "");
    m.AddAttachment("/tmp/a.pdf");
    m.AddAttachment("b.txt");
    EXPECT_EQ(m.AttachmentFilenames(), "/tmp/a.pdf * b.txt * ");
    m.ClearAttachments();
    ASSERT_NE(m.AttachmentNames(), nullptr);
    EXPECT_TRUE(m.AttachmentNames()->empty());
}
