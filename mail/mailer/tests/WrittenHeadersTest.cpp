// The message list and the preview show a message's header as the sender wrote it: a subject folded
// over a line that holds a colon, double quotes, and files whose line ends are LF, CR alone or mixed.
#include <QAction>
#include <QTextEdit>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"

using namespace mailer_testing;

namespace {

// What the list and preview should show for one message: subject, the From column, the preview
// text and the start of its single attachment entry.
struct Shown {
    std::string subject, from, text, attachment;   // attachment: "" for none
};

// One test message: the header and body written to disk, paired with what the mailer should show
// for it.
struct Written {
    std::string header;   // the header lines, CR LF ended, before From and the blank line
    std::string body;
    Shown shown;
};

struct WrittenHeaders : MailerFixture {
    QTextEdit* Text() { return w->findChild<QTextEdit*>("txtMessage"); }
    // Only visible actions named mnuAttach count, so the menu's other actions and any hidden
    // entries are left out.
    std::vector<std::string> Attachments() {
        std::vector<std::string> out;
        for (QAction* a : w->AttachmentsMenu()->actions())
            if (a->objectName() == "mnuAttach" && a->isVisible()) out.push_back(a->text().toStdString());
        return out;
    }
    // Each message listed in the folder and previewed as it is shown.
    void ExpectShown(const std::string& folder, const std::vector<Shown>& messages) {
        Click(folder);
        // The row count must match exactly, so a message that splits into extra rows or goes
        // missing fails here.
        ASSERT_EQ(Rows(), int(messages.size())) << folder;
        for (const Shown& s : messages) {
            SCOPED_TRACE(folder + ": " + s.subject);
            // RowOf returns a negative row when no subject matches; the failure then prints every
            // listed subject.
            const int row = RowOf(s.subject);
            ASSERT_GE(row, 0) << "no row shows it; the rows show: " << ::testing::PrintToString(Column(MessageListModel::ColSubject));
            EXPECT_EQ(Cell(row, MessageListModel::ColFrom), s.from);
            // The preview call takes a 1-based row, so the list's 0-based row is shifted by one.
            w->SelectAndPreviewSpecificMsg(row + 1);
            ASSERT_TRUE(w->cPreviewMessage);
            // The second preview header line must carry the subject unfolded and decoded, the same
            // text as in the list.
            ASSERT_EQ(w->PreviewHeaderLines().size(), 2u);
            EXPECT_EQ(w->PreviewHeaderLines()[1], "Subject: " + s.subject);
            EXPECT_EQ(Text()->toPlainText().toStdString(), s.text);
            const std::vector<std::string> attachments = Attachments();
            if (s.attachment.empty()) {
                EXPECT_TRUE(attachments.empty());
            } else {
                ASSERT_EQ(attachments.size(), 1u);
                // rfind at position 0 checks that the entry starts with the file name followed by
                // " ("; the rest of the entry is not compared.
                EXPECT_EQ(attachments[0].rfind(s.attachment + " (", 0), 0u) << attachments[0];
            }
        }
    }
};

// MIME headers that declare a multipart body split by the boundary "b"; they are appended to a
// message's own header lines.
const std::string kPlan = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n";
// Builds a two-part body: the given text as a plain-text part, then a base64 PDF part named
// plan.pdf, closed by the final boundary.
std::string PlanBody(const std::string& text) {
    return "--b\r\nContent-Type: text/plain\r\n\r\n" + text + "\r\n--b\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n";
}

}  // namespace

TEST_F(WrittenHeaders, FoldedAndQuotedSubjectsShowWholeInTheListAndThePreview) {
    // The cases fold a subject so that its second line holds a colon, fold one before an encoded
    // word, quote with plain and with encoded double quotes, and attach a file.
    const std::vector<Written> messages = {
        {"Subject: See the docs at\r\n http://example.com/page\r\n", "Docs.\r\n",
         {"See the docs at http://example.com/page", "Ann", "Docs.", ""}},
        {"Subject: Meeting moved to\r\n 10:30 tomorrow\r\n", "Moved.\r\n", {"Meeting moved to 10:30 tomorrow", "Ann", "Moved.", ""}},
        {"Subject: Re:\r\n =?utf-8?Q?Caf=C3=A9:_menu?=\r\n", "Menu.\r\n", {"Re: Caf\xC3\xA9: menu", "Ann", "Menu.", ""}},
        {"Subject: Re: \"Project X\" update\r\n", "Update.\r\n", {"Re: \"Project X\" update", "Ann", "Update.", ""}},
        {"Subject: =?utf-8?Q?=22Draft=22_for_review?=\r\n" + kPlan, PlanBody("Draft."),
         {"\"Draft\" for review", "Ann", "Draft.", "plan.pdf"}},
    };
    // Both folders hold the same messages: Inbox keeps CR LF, and LF has every CR LF turned into
    // LF, so each case is checked with both line ends.
    MakeFolders({"Inbox", "LF"});
    for (size_t i = 0; i < messages.size(); ++i) {
        // Every message gets the same From and X-Message-Read lines ahead of its own header, then
        // the blank line that ends the header.
        const std::string text = "From: Ann <ann@example.org>\r\nX-Message-Read: 1\r\n" + messages[i].header + "\r\n" + messages[i].body;
        // Files are named by index, m0.eml, m1.eml and so on, with the same names in both folders.
        const std::string name = "/m" + std::to_string(i) + ".eml";
        WriteFile(modSubs::MessageStorePath + "/Inbox" + name, text);
        WriteFile(modSubs::MessageStorePath + "/LF" + name, mail_text::ReplaceAll(text, "\r\n", "\n"));
    }
    // The mailer opens only after all the files are on disk, so its first read of each folder sees
    // them.
    Open();
    std::vector<Shown> shown;
    for (const Written& m : messages) shown.push_back(m.shown);
    ExpectShown("Inbox", shown);
    ExpectShown("LF", shown);
}

// Files whose line ends are mixed once showed blank: no subject, sender, text or attachments.
TEST_F(WrittenHeaders, FilesWithMixedLineEndsShowWhole) {
    // The header ends in "Subject: " so that each case appends its own subject line.
    const std::string header = "X-Message-Read: 1\r\nFrom: Ann <ann@example.org>\r\nSubject: ";
    // top.eml has one CR LF line in front and LF after it; blank.eml has a CR LF header, an LF
    // blank line and an LF body; mac.eml uses CR alone throughout.
    const struct {
        const char* name;
        std::string text;
        Shown shown;
    } files[] = {
        {"top.eml",
         "X-Tool: put in front\r\n" + mail_text::ReplaceAll(header + "A CR LF line on top\r\n" + kPlan + "\r\n" +
                                                                PlanBody("Top line first.\r\nThen LF."),
                                                            "\r\n", "\n"),
         {"A CR LF line on top", "Ann", "Top line first.\nThen LF.", "plan.pdf"}},
        {"blank.eml",
         header + "An LF blank line\r\n" + kPlan + "\n" +
             mail_text::ReplaceAll(PlanBody("After the LF blank line."), "\r\n", "\n"),
         {"An LF blank line", "Ann", "After the LF blank line.", "plan.pdf"}},
        {"mac.eml",
         mail_text::ReplaceAll(header + "CR alone, at\r\n 10:30\r\n" + kPlan + "\r\n" + PlanBody("Old Mac\r\ntext."),
                               "\r\n", "\r"),
         {"CR alone, at 10:30", "Ann", "Old Mac\ntext.", "plan.pdf"}},
    };
    MakeFolders({"Inbox"});
    // The bytes are written exactly as built, so the final check can compare each file with its
    // string.
    for (const auto& f : files) WriteFile(modSubs::MessageStorePath + "/Inbox/" + f.name, f.text);
    Open();
    std::vector<Shown> shown;
    for (const auto& f : files) shown.push_back(f.shown);
    // ExpectShown previews every file, so anything written back while a file is read would show in
    // the comparison that follows.
    ExpectShown("Inbox", shown);
    // Reading them changed no file.
    for (const auto& f : files) EXPECT_EQ(ReadFile(modSubs::MessageStorePath + "/Inbox/" + f.name), f.text) << f.name;
}
