// Messages of a few shapes once showed other text than was sent, or nothing: a header without a
// blank line after it, entities in plain text, a Subject folded with a tab, a page behind a
// byte-order mark, a watch's form of the text. The list and the preview show each as it was sent,
// whether the file's lines end in CR LF or in LF, before and after the mailer writes it back.
#include <QAction>
#include <QDir>
#include <QTextEdit>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/tests/LongHeaderMail.h"

using namespace mailer_testing;

namespace {

struct Shown {
    std::string subject, text;
    std::vector<std::string> files;   // the names the preview lists, without their sizes
};

struct Sent {
    std::string text;   // CR LF, without the From line every message begins with
    Shown shown;
};

struct ShownShapes : MailerFixture {
    QTextEdit* Text() { return w->findChild<QTextEdit*>("txtMessage"); }
    // Each message listed in the folder and previewed as it was sent; marked read where asked,
    // which writes its file again.
    // The row of the message from Ann with that subject, previewed; false when the list or the
    // preview does not show it so.
    bool PreviewedFromAnn(const std::string& subject) {
        const int row = RowOf(subject);
        EXPECT_GE(row, 0) << "no row shows it; the rows show: " << ::testing::PrintToString(Column(MessageListModel::ColSubject));
        if (row < 0) return false;
        EXPECT_EQ(Cell(row, MessageListModel::ColFrom), "Ann");
        w->SelectAndPreviewSpecificMsg(row + 1);
        EXPECT_TRUE(w->cPreviewMessage);
        EXPECT_EQ(w->PreviewHeaderLines().size(), 2u);
        if (!w->cPreviewMessage || w->PreviewHeaderLines().size() != 2u) return false;
        EXPECT_EQ(w->PreviewHeaderLines()[1], "Subject: " + subject);
        return true;
    }
    void ExpectShown(const std::string& folder, const std::vector<Sent>& messages, bool markRead) {
        Click(folder);
        ASSERT_EQ(Rows(), int(messages.size())) << folder;
        for (const Sent& m : messages) {
            const Shown& s = m.shown;
            SCOPED_TRACE(folder + ": " + s.subject);
            if (!PreviewedFromAnn(s.subject)) continue;
            EXPECT_EQ(Text()->toPlainText().toStdString(), s.text);
            EXPECT_EQ(ListedFiles(*w), s.files);
            if (markRead) w->MarkSelectedReadUnread(true);
        }
    }

    // Writes each message in CR LF to one folder and in LF to another, shows them, marks them read,
    // and shows them again from the files the mailer wrote.
    void ExpectShownBeforeAndAfterWriting(const std::vector<Sent>& messages) {
        MakeFolders({"Inbox", "LF"});
        for (size_t i = 0; i < messages.size(); ++i) {
            const std::string text = "From: Ann <ann@example.org>\r\n" + messages[i].text;
            const std::string name = "/M" + std::to_string(i) + ".EML";
            WriteFile(modSubs::MessageStorePath + "/Inbox" + name, text);
            WriteFile(modSubs::MessageStorePath + "/LF" + name, mail_text::ReplaceAll(text, "\r\n", "\n"));
        }
        Open();
        for (const char* folder : {"Inbox", "LF"}) ExpectShown(folder, messages, true);
        w->UnloadNowPlease();
        w.reset();
        Open();
        for (const char* folder : {"Inbox", "LF"}) {
            ExpectShown(folder, messages, false);
            // Each file holds the read mark in its header, so the message stays read.
            // A read message's file bears its name in lower case.
            const QDir dir(QString::fromStdString(modSubs::MessageStorePath + "/" + folder));
            EXPECT_EQ(dir.entryList({"*.eml"}, QDir::Files | QDir::CaseSensitive).size(), qsizetype(messages.size()));
            for (const QString& f : dir.entryList({"*.eml"}, QDir::Files | QDir::CaseSensitive)) {
                const std::string text = ReadFile(dir.filePath(f).toStdString());
                const size_t own = text.find("X-Message-Read: 1\r\n"), blank = text.find("\r\n\r\n");
                EXPECT_TRUE(own != std::string::npos && own < blank) << f.toStdString() << ":\n" << text;
            }
        }
    }
};

}  // namespace

TEST_F(ShownShapes, MessagesWithoutABlankLineAfterTheirHeaderShowWhole) {
    ExpectShownBeforeAndAfterWriting({
        {"Subject: Header lines alone\r\nDate: Tue, 9 Dec 2025 10:00:00 +0000\r\n", {"Header lines alone", "", {}}},
        {"Subject: No line end at all", {"No line end at all", "", {}}},
        {"Subject: Body right after the header\r\nHello Bob,\r\n\r\nsee you at 10:30.\r\n",
         {"Body right after the header", "Hello Bob,\n\nsee you at 10:30.", {}}},
        {"Subject: Typed, and no blank line\r\nMIME-Version: 1.0\r\nContent-Type : text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\nCaf=E9 au lait.\r\n",
         {"Typed, and no blank line", "Caf\xC3\xA9 au lait.", {}}},
        {"Subject: A file and no blank line\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n--b\r\n"
         "Content-Type: text/plain\r\n\r\nThe plan.\r\n--b\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n",
         {"A file and no blank line", "The plan.", {"plan.pdf"}}},
        // A letter's own lines with a colon, and a quoted message's sender and subject, are its body.
        {"Subject: A time in the letter\r\nHello Bob,\r\nTime: 10am\r\nRoom: 4\r\n\r\nSee you.\r\n",
         {"A time in the letter", "Hello Bob,\nTime: 10am\nRoom: 4\n\nSee you.", {}}},
        {"Subject: Re: A quoted message\r\nThanks!\r\n-----Original Message-----\r\nFrom: Bob <bob@example.org>\r\n"
         "Subject: The old one\r\n\r\nOld text.\r\n",
         {"Re: A quoted message",
          "Thanks!\n-----Original Message-----\nFrom: Bob <bob@example.org>\nSubject: The old one\n\nOld text.", {}}},
        // Of two Subject fields the first is the message's.
        {"Subject: The first subject\r\nSubject: A second one\r\n\r\nText.\r\n", {"The first subject", "Text.", {}}},
    });
}

// The list shows the sender and subject that stand after a header block of 12 to 18 KB (a thread's
// References, many relays, two hosted-mail tenants, one with a 3 MB body behind it), as the preview
// does, whether the file's lines end in CR LF or in LF: read from the files, and again from the
// folder's cache once the window is opened anew.
TEST_F(ShownShapes, LongHeadersShowTheirSenderAndSubject) {
    const std::vector<long_header_mail::LongHeader> messages = long_header_mail::LongHeaders();
    MakeFolders({"Inbox", "LF"});
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string name = "/M" + std::to_string(i) + ".EML";
        WriteFile(modSubs::MessageStorePath + "/Inbox" + name, messages[i].text);
        WriteFile(modSubs::MessageStorePath + "/LF" + name, mail_text::ReplaceAll(messages[i].text, "\r\n", "\n"));
    }
    for (const bool fromCache : {false, true}) {
        if (fromCache) {
            w->UnloadNowPlease();
            w.reset();
        }
        Open();
        for (const char* folder : {"Inbox", "LF"}) {
            Click(folder);
            ASSERT_EQ(Rows(), int(messages.size())) << folder;
            for (const auto& m : messages) {
                SCOPED_TRACE(std::string(folder) + (fromCache ? " from its cache: " : ": ") + m.subject);
                PreviewedFromAnn(m.subject);
            }
        }
    }
}

TEST_F(ShownShapes, PlainTextShowsEntitiesAsSent) {
    const std::string plain = "Write &amp;lt; for <, &copy; 2025, &quot;quoted&quot;.";
    ExpectShownBeforeAndAfterWriting({
        {"Subject: Entities in plain text\r\nContent-Type: text/plain\r\n\r\n" + plain + "\r\n",
         {"Entities in plain text", plain, {}}},
        {"Subject: Entities in untyped text\r\n\r\n" + plain + "\r\n", {"Entities in untyped text", plain, {}}},
        {"Subject: Entities in a page\r\nContent-Type: text/html\r\n\r\n<p>Write &amp;lt; for &lt;, &copy; 2025.</p>\r\n",
         {"Entities in a page", "Write &lt; for <, \xC2\xA9 2025.", {"View email as web page.html"}}},
    });
}

TEST_F(ShownShapes, FoldsMarkedPagesAndWatchFormsShowAsSent) {
    ExpectShownBeforeAndAfterWriting({
        {"Subject: Monthly report\r\n\tfor December\r\n\r\nFigures.\r\n", {"Monthly report for December", "Figures.", {}}},
        {"Subject: =?utf-8?Q?Caf=C3=A9?=\r\n\t=?utf-8?Q?_menu?=\r\n\r\nMenu.\r\n", {"Caf\xC3\xA9 menu", "Menu.", {}}},
        {"Subject: A page behind a byte-order mark\r\n\r\n\xEF\xBB\xBF<html><body><p>Hello <b>there</b></p></body></html>\r\n",
         {"A page behind a byte-order mark", "Hello there", {}}},
        {"Subject: A page for a watch\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nYour order shipped.\r\n"
         "--b\r\nContent-Type: text/watch-html\r\n\r\n<b>Shipped</b>\r\n--b--\r\n",
         {"A page for a watch", "Your order shipped.", {}}},
    });
}
