/*
 * Checks how clsMessage writes the program's own header lines (receive date, tags, read, replied,
 * high priority) into the text RawMessage returns, and that parsing that text again gives the same
 * marks back. The fixture fixes the platform clock, so every receive date written in these tests
 * is 2024-03-05 07:08:09, and it releases the clock after each test. A test builds a record with
 * CreateFromText or ReplaceRawMessage, sets marks, and compares the exact stored text, often
 * parsing it again into a second record. Body lines, lower-case names and own-line names quoted
 * inside other headers act as decoys that must come through unchanged.
 */
#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include "mail/model/clsMessage.h"
#include "mail/model/TextBits.h"
#include "platform/Clock.h"

namespace {

class Writing : public ::testing::Test {
protected:
    // The expected texts below spell out the date and time this fixed clock gives.
    void SetUp() override { platform::SetFixedNow(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))); }
    // Without this reset, later tests would keep reading the fixed time instead of the real clock.
    void TearDown() override { platform::SetFixedNow(std::nullopt); }
};

// The header carries an old receive date to be replaced. The body repeats the own-line names so
// the tests can show that only header lines are rewritten.
const std::string kDownloaded =
    "From: a@example.com\r\nSubject: Hi\r\nX-Receive-Date: 1999-01-01 00:00:00\r\n\r\n"
    "Body quotes:\r\nX-Receive-Date: keep\r\nX-Message-Tags: keep\r\nX-Message-Read: 1\r\nSubject: keep\r\n";

}  // namespace

TEST_F(Writing, DownloadedMessageGetsDateAndTagsLinesAndBodyIsUntouched) {
    clsMessage m;
    m.CreateFromText(kDownloaded, false);
    // The header's 1999 date line goes. The expected text then holds the fixed clock's date and an
    // empty tags line, both placed before the blank line.
    m.RemoveReceiveDate();
    const std::string stored = m.RawMessage();
    EXPECT_EQ(stored,
              "From: a@example.com\r\nSubject: Hi\r\nX-Receive-Date: 2024-03-05 07:08:09\r\nX-Message-Tags: \r\n\r\n"
              "Body quotes:\r\nX-Receive-Date: keep\r\nX-Message-Tags: keep\r\nX-Message-Read: 1\r\nSubject: keep\r\n");
    EXPECT_EQ(m.RawMessage(), stored);  // nothing changed: same text again

    // the stored text reads back, marked read, tagged and flagged, then unread again
    clsMessage r;
    r.CreateFromText(stored, false);
    r.setRead(true);
    r.setTags("work");
    r.HighPriority = true;
    r.Replied = true;
    const std::string marked = r.RawMessage();
    // The own lines come out in the order tags, read, replied, high priority, whatever order the
    // setters ran in (read, tags, high priority, replied).
    EXPECT_EQ(marked,
              "From: a@example.com\r\nSubject: Hi\r\nX-Receive-Date: 2024-03-05 07:08:09\r\nX-Message-Tags: work\r\n"
              "X-Message-Read: 1\r\nX-Message-Replied: 1\r\nX-Message-HighPriority: 1\r\n\r\n"
              "Body quotes:\r\nX-Receive-Date: keep\r\nX-Message-Tags: keep\r\nX-Message-Read: 1\r\nSubject: keep\r\n");
    clsMessage back;
    back.CreateFromText(marked, true);
    EXPECT_TRUE(back.Read());
    EXPECT_TRUE(back.Replied);
    EXPECT_TRUE(back.HighPriority);
    EXPECT_EQ(back.Tags(), "work");
    EXPECT_EQ(back.ReceiveDate(), "2024-03-05 07:08:09");
    back.setRead(false);
    back.Replied = false;
    back.HighPriority = false;
    // Clearing the flags removes their lines rather than writing 0. The result is the first stored
    // text up to the tags name, then "work", then everything from the blank line on.
    EXPECT_EQ(back.RawMessage(), stored.substr(0, stored.find("X-Message-Tags: ")) + "X-Message-Tags: work" +
                                     stored.substr(stored.find("\r\n\r\n")));
}

TEST_F(Writing, TextWithoutBlankLineGetsNoNewLinesButRemovalsAndTagReplacement) {
    clsMessage m;
    // Read is never set, so the existing read line is dropped, and the tags line is rewritten in
    // place. No receive date or tags line is added without a blank line.
    m.ReplaceRawMessage("Subject: x\r\nX-Message-Read: 1\r\nX-Message-Tags: old\r\n");
    m.setTags("new");
    EXPECT_EQ(m.RawMessage(), "Subject: x\r\nX-Message-Tags: new\r\n");
    // A tags line with no CR LF after it is not recognised as a line to rewrite, so "old" survives
    // the earlier setTags("new").
    m.ReplaceRawMessage("Subject: x\r\nX-Message-Tags: old");  // no line end after the tags
    EXPECT_EQ(m.RawMessage(), "Subject: x\r\nX-Message-Tags: old");
}

TEST_F(Writing, OtherProgramsLowerCaseMarksAreNotTouched) {
    clsMessage m;
    // Reading the mark ignores case, but the lower-case line is not the program's own, so clearing
    // the flag leaves it in place.
    m.CreateFromText("x-message-read: 1\r\nSubject: s\r\n\r\nb", true);
    EXPECT_TRUE(m.Read());
    m.setRead(false);
    EXPECT_EQ(m.RawMessage(), "x-message-read: 1\r\nSubject: s\r\nX-Receive-Date: 2024-03-05 07:08:09\r\nX-Message-Tags: \r\n\r\nb");
}

TEST_F(Writing, OwnLineNamesInsideOtherHeadersAreNotOwnLines) {
    // A subject may say anything, the names of the program's own lines included.
    const std::string head = "From: a@example.com\r\nSubject: X-Message-Read: 1\r\nTo: b@example.com\r\n"
                             "Comments: on X-Message-Tags, X-Receive-Date and X-Message-Replied: 1\r\n";
    clsMessage m;
    m.CreateFromText(head + "\r\nBody\r\n", false);
    m.RemoveReceiveDate();   // as a download does
    const std::string stored = m.RawMessage();
    // The quoted names in Subject and Comments are values, not own lines, so the receive date and
    // tags lines are still appended after the header.
    EXPECT_EQ(stored, head + "X-Receive-Date: 2024-03-05 07:08:09\r\nX-Message-Tags: \r\n\r\nBody\r\n");

    clsMessage r;
    r.CreateFromText(stored, false);
    EXPECT_EQ(r.Subject(), "X-Message-Read: 1");
    // "X-Message-Read: 1" appears only as the subject's value, so the record is not read.
    EXPECT_FALSE(r.Read());
    r.setRead(true);
    r.Replied = true;
    r.setTags("work");
    const std::string marked = r.RawMessage();
    EXPECT_EQ(marked, head + "X-Receive-Date: 2024-03-05 07:08:09\r\nX-Message-Tags: work\r\nX-Message-Read: 1\r\n"
                             "X-Message-Replied: 1\r\n\r\nBody\r\n");

    clsMessage back;
    back.CreateFromText(marked, false);
    EXPECT_TRUE(back.Read());
    EXPECT_TRUE(back.Replied);
    back.setRead(false);
    back.Replied = false;
    // Clearing removes only the appended read and replied lines; the Subject and Comments values
    // stay as written.
    EXPECT_EQ(back.RawMessage(), head + "X-Receive-Date: 2024-03-05 07:08:09\r\nX-Message-Tags: work\r\n\r\nBody\r\n");
}

TEST_F(Writing, RemoveReceiveDateTakesTheFirstHeaderLineOnly) {
    clsMessage m;
    m.ReplaceRawMessage("A: 1\r\nX-Receive-Date: one\r\nX-Receive-Date: two\r\n\r\nX-Receive-Date: body\r\n");
    // Only the first header date line ("one") is removed. The expected prefix shows "two" still
    // followed by an added own line starting "X-M".
    m.RemoveReceiveDate();
    EXPECT_EQ(m.RawMessage().substr(0, 30), "A: 1\r\nX-Receive-Date: two\r\nX-M");
    // The second call removes "two". The third finds no date line left in the header and does not
    // reach into the body.
    m.RemoveReceiveDate();
    m.RemoveReceiveDate();  // none left in the header: the body's line stays
    EXPECT_NE(m.RawMessage().find("\r\n\r\nX-Receive-Date: body\r\n"), std::string::npos);
}

TEST_F(Writing, TagAsSpamEditsSubjectsOfTheHeaderOnly) {
    const std::string text = "Subject: Cheap\r\nsubject: lower\r\n\r\nSubject: quoted\r\n";
    clsMessage m;
    m.CreateFromText(text, false);
    // Only the proper-case Subject header gets the "SPAM: " prefix. The lower-case subject and the
    // body's quoted Subject line stay as they were.
    m.TagAsSpam();
    std::string raw = m.RawMessage();
    EXPECT_EQ(raw.substr(0, raw.find("X-Receive")), "Subject: SPAM: Cheap\r\nsubject: lower\r\n");
    EXPECT_NE(raw.find("\r\n\r\nSubject: quoted\r\n"), std::string::npos);
    // Subject() still gives the parsed value, since tagging edits the stored text only.
    EXPECT_EQ(m.Subject(), "Cheap");
    m.TagAsSpam();  // the test reads the parsed header block, so it tags again
    EXPECT_EQ(m.RawMessage().substr(0, 26), "Subject: SPAM: SPAM: Cheap");

    clsMessage tagged;
    tagged.CreateFromText("Subject: SPAM: old\r\n\r\nx", false);
    // A subject that already starts with "SPAM: " is not prefixed a second time.
    tagged.TagAsSpam();
    EXPECT_EQ(tagged.RawMessage().substr(0, 20), "Subject: SPAM: old\r\n");
}

TEST_F(Writing, ChangingTheParsedPartsLeavesTheStoredAndWholeTextsAsParsed) {
    // The record holds a parsed text once; the windows may change Headers and MessageBody later,
    // and neither the text to store nor Messagetext may follow them.
    const std::string text = "Subject: One\r\nX-Message-Tags: a\r\n\r\nfirst body\r\n";
    clsMessage m;
    m.CreateFromText(text, false);
    // Messagetext holds the text exactly as given to CreateFromText.
    EXPECT_EQ(m.Messagetext(), text);
    m.setHeaders("Subject: Two");
    m.setMessageBody("second body");
    EXPECT_EQ(m.Messagetext(), text);
    // The stored text follows the parsed text and ignores setHeaders and setMessageBody. The
    // receive date is appended after the existing tags line.
    EXPECT_EQ(m.RawMessage(), "Subject: One\r\nX-Message-Tags: a\r\nX-Receive-Date: 2024-03-05 07:08:09\r\n\r\n"
                              "first body\r\n");
    // A later text without a blank line replaces the stored text but not the parsed parts.
    m.CreateFromText("no blank line", false);
    EXPECT_EQ(m.Headers(), "Subject: Two");
    EXPECT_EQ(m.MessageBody(), "second body");
    EXPECT_EQ(m.Messagetext(), text);
    EXPECT_EQ(m.RawMessage(), "no blank line");
    // Marks applied to a freshly parsed record reach the stored text.
    clsMessage s;
    s.CreateFromText(text, true);
    s.TagAsSpam();
    s.RemoveReceiveDate();
    // Tagging and date removal on a freshly parsed record reach the stored text, while Messagetext
    // stays the original.
    EXPECT_EQ(s.RawMessage().substr(0, 20), "Subject: SPAM: One\r\n");
    EXPECT_EQ(s.Messagetext(), text);
}

// A message without a blank line after its header lines is stored with one: the program's own lines
// join its header lines, and the stored text reads back as the message did, its body whole.
TEST_F(Writing, OwnLinesOfAMessageWithoutABlankLineJoinItsHeader) {
    // Each case pairs an input text with the exact stored text expected after setRead(true) and
    // setTags("work"). In these texts the own lines come out as read, receive date, tags.
    const struct {
        const char* name;
        std::string text, stored;
    } cases[] = {
        {"header lines alone", "From: a@example.com\r\nSubject: Hi\r\n",
         "From: a@example.com\r\nSubject: Hi\r\nX-Message-Read: 1\r\nX-Receive-Date: 2024-03-05 07:08:09\r\n"
         "X-Message-Tags: work\r\n\r\n"},
        {"body after the last field", "From: a@example.com\r\nSubject: Hi\r\nBody line\r\nX-Message-Read: 0\r\n",
         "From: a@example.com\r\nSubject: Hi\r\nX-Message-Read: 1\r\nX-Receive-Date: 2024-03-05 07:08:09\r\n"
         "X-Message-Tags: work\r\n\r\nBody line\r\nX-Message-Read: 0\r\n"},
    };
    // Each case runs twice, once with CR LF line ends and once with LF line ends. The stored text
    // is expected in CR LF either way.
    for (const auto& c : cases)
        for (const bool lf : {false, true}) {
            const std::string label = std::string(c.name) + (lf ? " (LF)" : " (CR LF)");
            clsMessage m;
            m.CreateFromText(lf ? mail_text::ReplaceAll(c.text, "\r\n", "\n") : c.text, false);
            m.setRead(true);
            m.setTags("work");
            const std::string stored = m.RawMessage();
            EXPECT_EQ(stored, c.stored) << label;
            clsMessage back;
            back.CreateFromText(stored, false);
            EXPECT_EQ(back.Subject(), "Hi") << label;
            EXPECT_EQ(back.From(), "a@example.com") << label;
            EXPECT_TRUE(back.Read()) << label;
            EXPECT_EQ(back.Tags(), "work") << label;
            EXPECT_EQ(back.ReceiveDate(), "2024-03-05 07:08:09") << label;
            // The body parsed back from the stored text must equal the body parsed from the input,
            // so the inserted blank line splits the text at the same place.
            EXPECT_EQ(back.MessageBody(), m.MessageBody()) << label;
            // Parsing the stored text and asking for it again gives the same text, so storing is
            // stable.
            EXPECT_EQ(back.RawMessage(), stored) << label;
        }
}
