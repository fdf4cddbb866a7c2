// Header text written in raw 8-bit bytes (a Subject, a sender's name, a file name) shows in the
// charset of the message's text (a page's own <meta> where its type names none), and raw
// ISO-2022-JP as ISO-2022-JP, in the list and in the preview alike, whether the file's lines end in
// CR LF or in LF alone.
#include <QAction>
#include <QTextEdit>
#include <QMenu>
#include <map>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/model/tests/RawHeaderMail.h"

using namespace mailer_testing;

namespace {

struct RawHeaderText : MailerFixture {
    std::vector<std::string> ListedFiles() { return mailer_testing::ListedFiles(*w); }
};

std::string WithLfLineEnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

TEST_F(RawHeaderText, ReadsInTheCharsetOfTheMessagesTextInTheListAndThePreview) {
    MakeFolders({"Inbox"});
    const std::vector<raw_header_mail::RawHeaderMail> mails = raw_header_mail::Mails();
    std::map<std::string, const raw_header_mail::RawHeaderMail*> byFile;
    for (const raw_header_mail::RawHeaderMail& m : mails)
        for (const bool lf : {false, true}) {
            const std::string name = m.id + (lf ? "-lf" : "") + ".eml";
            std::string text = raw_header_mail::Text(m);
            text.insert(text.find("<" + m.id + "@") + 1 + m.id.size(), lf ? "-lf" : "");   // a Message-ID of its own
            WriteFile(modSubs::InboxPath + "/" + name, lf ? WithLfLineEnds(text) : text);
            byFile[name] = &m;
        }
    Open();
    ASSERT_EQ(Rows(), int(byFile.size()));
    for (int r = 0; r < Rows(); ++r) {
        const std::string& path = List().RowAt(r).key;
        const std::string key = path.substr(path.rfind('/') + 1);
        ASSERT_TRUE(byFile.count(key)) << path;
        const raw_header_mail::RawHeaderMail& m = *byFile[key];
        SCOPED_TRACE(key);
        // The list reads the header alone.
        EXPECT_EQ(Cell(r, MessageListModel::ColSubject), m.subject);
        EXPECT_EQ(Cell(r, MessageListModel::ColFrom), modSubs::ExtractName(m.from));
        // The preview reads the whole message.
        w->SelectAndPreviewSpecificMsg(r + 1);
        ASSERT_TRUE(w->cPreviewMessage);
        EXPECT_EQ(w->cPreviewMessage->Subject(), m.subject);
        EXPECT_EQ(w->cPreviewMessage->From(), m.from);
        ASSERT_EQ(w->PreviewHeaderLines().size(), 2u);
        EXPECT_EQ(w->PreviewHeaderLines()[1], "Subject: " + m.subject);
        if (!m.attachment.empty()) { EXPECT_EQ(ListedFiles(), std::vector<std::string>{m.attachment}); }
        // The header reads in the charset the text is read in.
        if (!m.bodyWord.empty()) { EXPECT_TRUE(w->PreviewText()->toPlainText().contains(QString::fromStdString(m.bodyWord))); }
    }
}
