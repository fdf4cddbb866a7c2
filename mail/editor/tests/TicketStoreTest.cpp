// The support-ticket store and its windows: a message becomes a ticket, its owner is acknowledged
// through the outbox and a real SMTP server, the ticket is re-edited from the list with every field
// kept, and its published page shows mail text as text.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>

#include "EditorTestSupport.h"
#include "mail/editor/BodyBox.h"
#include "mail/editor/clsCMSTicket.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/frmCMSSettings.h"
#include "mail/editor/frmCMSTicket.h"
#include "mail/editor/frmCMSTicketList.h"
#include "mail/editor/modCMS.h"
#include "mail/model/clsMessage.h"
#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/UnsavedText.h"
#include "testing/SmtpPeer.h"
#include "testing/TextLayout.h"

using editor_testing::Program;
using testing_support::SmtpPeer;
using testing_support::TempFolder;

namespace {

// Fixture for every case below: the shared log goes to a file in the temporary folder and the
// filter folder is set before InitCMS runs, since every store path these cases read or write lies
// under Filters/CMS inside that folder. The destructor flushes logged actions so nothing queued is
// lost at teardown.
struct TicketProgram : Program {
    TicketProgram() {
        SharedLog().OverrideLogFilename(folder.file("test-log.txt"));
        modSubs::SetFilterFolder(folder.file("Filters"));
        modCMS::InitCMS();
    }
    ~TicketProgram() { SharedLog().WriteActionsToLog(); }
    // Flushes pending log actions before reading the file, so an entry written just before the
    // call is already in the text returned.
    std::string Log() {
        SharedLog().WriteActionsToLog();
        return TempFolder::read(folder.file("test-log.txt"));
    }
    // Maps a path relative to the ticket store, such as "Tickets/ticket_7.txt", onto its full path
    // under Filters/CMS.
    std::string Cms(const std::string& rel) const { return folder.file("Filters/CMS/" + rel); }
    // Lists only the .eml files, and only files, in the store's Outbox folder, each as a full
    // path. An empty or missing folder gives an empty list.
    std::vector<std::string> Outbox() const {
        std::vector<std::string> out;
        for (const QString& f : QDir(QString::fromStdString(Store("Outbox"))).entryList({QStringLiteral("*.eml")}, QDir::Files))
            out.push_back(Store("Outbox") + "/" + f.toStdString());
        return out;
    }
};

// Builds a message from raw header text. Only the From, Subject and body vary; the recipient, date
// and Message-ID are the same for every message made here.
clsMessage Mail(const std::string& from, const std::string& subject, const std::string& body) {
    clsMessage m;
    m.CreateFromText("From: " + from + "\r\nTo: desk@corvex.example\r\nSubject: " + subject +
                         "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0000\r\nMessage-ID: <t1@x.example>\r\n\r\n" + body,
                     false);
    return m;
}

// Finds a named child widget of type W. A missing one records a non-fatal failure that names it,
// and null comes back to the caller.
template <class W>
W* Child(QWidget& w, const char* name) {
    W* c = w.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

std::string Text(QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// Follows one ticket from message to published page. A local SMTP peer receives the
// acknowledgement, and LastTicket is stored as 6 so the new ticket is numbered 7.
TEST(TicketStore, MessageBecomesTicketAcknowledgedReEditedAndPublishedWithMailTextEscaped) {
    TicketProgram p;
    // The peer listens on a loopback address, and account 0's SMTP host and port are pointed at it
    // so an outbox upload reaches it.
    SmtpPeer peer(p.folder.path(), {"127.0.29.1", "", "", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    p.ReplyAddress(0, "desk@corvex.example");
    keys::Set(p.main, keys::SMTP(0), Variant(peer.Address()));
    keys::Set(p.main, keys::SMTPPORT(0), Variant(std::to_string(peer.Port())));
    const std::string web = p.folder.file("web");
    QDir().mkpath(QString::fromStdString(web));
    // The web path and the last ticket number are saved to the settings file before any editor
    // opens. The editor reads LastTicket + 1, so 6 gives the 7 that lblTicket shows.
    modCMS::CMSSettings().StoreSetting("Webpath", Variant(web));
    modCMS::CMSSettings().StoreSetting("LastTicket", Variant(6L));
    ASSERT_TRUE(modCMS::SaveCMSSettings());
    // The initial response uses [ticket] and [version] placeholders and the web template uses
    // <$name> placeholders. The subject and sender name carry a <$...> placeholder, so each value
    // must be filled in once and never expanded a second time.
    p.folder.write("Filters/CMS/ResponseInitial.txt", "Thanks, ticket [ticket] for version [version] is logged.");
    p.folder.write("Filters/CMS/webtemplate.txt",
                   "<h1><$ticketnumber>: <$desc></h1><p><$fromname></p><pre><$bodytext></pre>"
                   "<p><$comment></p><p><$closed> <$type> <$category> <$version></p>");

    // A sender name and a subject holding mark-up and a placeholder of the template.
    const clsMessage m = Mail("Eve <eve@x.example>", "Crash & <burn> <$desc>", "It crashed.\r\n\r\nTwice.\r\n");
    // LoadWithMessage takes the display name from the From header into sFromName and the whole
    // From value into the interested list.
    clsCMSTicket ticket;
    ticket.LoadWithMessage(m, {});
    EXPECT_EQ(ticket.sFromName, "Eve");
    EXPECT_EQ(ticket.colInterested, std::vector<std::string>{"Eve <eve@x.example>"});
    // Replaces the sender name after loading with mark-up and a placeholder. What the editor, the
    // stored file and the page show must come from this value.
    ticket.sFromName = "<b>Eve</b> <$comment>";
    // WhenShown queues a callback for the next ticket editor that opens, so it is registered
    // before Edit opens the editor. A new ticket has no priority picked, which is index -1.
    editor_testing::WhenShown<frmCMSTicket>([](frmCMSTicket& e) {
        EXPECT_EQ(Child<QLabel>(e, "lblTicket")->text(), QStringLiteral("7"));
        EXPECT_EQ(Child<QComboBox>(e, "cmbPriority")->currentIndex(), -1);
        EXPECT_EQ(Child<QListWidget>(e, "lstUsers")->item(0)->text(), QStringLiteral("<b>Eve</b> <$comment> <eve@x.example>"));
        // Priority index 1 is stored as "priority: 2" below, so the stored value is the index plus
        // one. Type index 2 is stored as "Help Request" and category index 7 as the category name.
        Child<QComboBox>(e, "cmbPriority")->setCurrentIndex(1);
        Child<QComboBox>(e, "cmbType")->setCurrentIndex(2);
        Child<QComboBox>(e, "cmbCategory")->setCurrentIndex(7);
        Child<QLineEdit>(e, "txtVersion")->setText(QStringLiteral("2.1"));
        Child<QTextEdit>(e, "txtComment")->setPlainText(QStringLiteral("Fixed in <2.2> & later"));
        Child<QCheckBox>(e, "chkNotify")->setChecked(true);
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    // Queues Yes for the acknowledgement question that the save asks, so an acknowledgement is
    // written to the outbox.
    p.dialogs.answerMsgBox(platform::vbYes);
    // Edit returns true after a save and exit. The one question asked is the acknowledgement,
    // checked on the next line.
    ASSERT_TRUE(ticket.Edit());
    EXPECT_EQ(p.dialogs.prompts(), std::vector<std::string>{"Send acknowledgement?"});

    // The index file gains the new ticket's file name, and LastTicket moves to the number used.
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets.txt")), "ticket_7.txt\r\n");
    EXPECT_EQ(modCMS::CMSSettings().RetrieveSetting("LastTicket").toLong(), 7);
    // Stored as key:value lines ending in CRLF. The number and priority are padded with spaces.
    // The body and comment are not inline: descfile and comment name side files in Desc and
    // Comments.
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets/ticket_7.txt")),
              "owneremail:eve@x.example\r\nownername:<b>Eve</b> <$comment>\r\ndesc:Crash & <burn> <$desc>\r\n"
              "ticketnum: 7 \r\npriority: 2 \r\nclosed:0\r\nnotify:1\r\n"
              "interested:<b>Eve</b> <$comment> <eve@x.example>\r\ntype:Help Request\r\ncategory:Corvex\r\n"
              "version:2.1\r\ndescfile:desc_7.txt\r\ncomment:comment_7.txt\r\ndate:" + ticket.sDate + "\r\n");
    EXPECT_FALSE(ticket.sDate.empty());
    // The body's trailing line break is dropped in the side file, and its inner blank line is
    // kept.
    EXPECT_EQ(TempFolder::read(p.Cms("Desc/desc_7.txt")), "It crashed.\r\n\r\nTwice.");

    // The acknowledgement waits in the outbox until an upload delivers it.
    ASSERT_EQ(p.Outbox().size(), 1u);
    // UploadOutbox returns the files that failed. On failure the first one is printed.
    const std::vector<std::string> failed = editor_testing::UploadOutbox(p.main);
    ASSERT_TRUE(failed.empty()) << failed.front();
    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 1u);
    // The envelope sender is account 0's reply address. The only recipient is the bare address
    // from the ticket owner's From header, without its display name.
    EXPECT_EQ(got[0].mailFrom, "desk@corvex.example");
    EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"eve@x.example"});
    clsMessage ack;
    ack.CreateFromText(got[0].content, false);
    // The reply subject is the original with "Re: " in front, its <$desc> left as typed.
    EXPECT_EQ(ack.Subject(), "Re: Crash & <burn> <$desc>");
    // The body is the initial response with [ticket] as 7 and [version] as 2.1, then "Your Query:"
    // with the body, then "Response:" with the comment, whose mark-up is sent as typed.
    EXPECT_NE(got[0].content.find("Thanks, ticket 7 for version 2.1 is logged.\r\n\r\nYour Query: \r\nIt crashed.\r\n\r\n"
                                  "Twice.\r\n\r\nResponse: Fixed in <2.2> & later\r\n"),
              std::string::npos)
        << got[0].content;

    // Re-editing from the list shows every stored field; closing it keeps them all.
    frmCMSTicketList list;
    // The list reads the store when it is built. Column 3 holds open or closed, and column 4 holds
    // the date.
    auto* rows = Child<QTreeWidget>(list, "ListView1");
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("open"));
    // The date of the message the ticket came from is kept with it.
    EXPECT_EQ(rows->topLevelItem(0)->text(4).toStdString(), ticket.sDate);
    // EditSelected opens the ticket of the current row.
    rows->setCurrentItem(rows->topLevelItem(0));
    // The date is captured by value because the callback runs later, inside EditSelected.
    editor_testing::WhenShown<frmCMSTicket>([date = ticket.sDate](frmCMSTicket& e) {
        EXPECT_EQ(Text(Child<QLineEdit>(e, "txtDate")), date);
        EXPECT_EQ(Child<QComboBox>(e, "cmbPriority")->currentIndex(), 1);
        EXPECT_EQ(Child<QComboBox>(e, "cmbType")->currentText(), QStringLiteral("Help Request"));
        EXPECT_EQ(Child<QComboBox>(e, "cmbCategory")->currentText(), QStringLiteral("Corvex"));
        EXPECT_EQ(Child<QLineEdit>(e, "txtVersion")->text(), QStringLiteral("2.1"));
        EXPECT_EQ(Child<QTextEdit>(e, "txtComment")->toPlainText(), QStringLiteral("Fixed in <2.2> & later"));
        EXPECT_TRUE(Child<QCheckBox>(e, "chkNotify")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(e, "chkClosed")->isChecked());
        auto* users = Child<QListWidget>(e, "lstUsers");
        ASSERT_EQ(users->count(), 1);
        EXPECT_EQ(users->item(0)->text(), QStringLiteral("<b>Eve</b> <$comment> <eve@x.example>"));
        // Closes the ticket and types a new date, so the reload below can show that both were
        // stored.
        Child<QCheckBox>(e, "chkClosed")->setChecked(true);
        // A date put right in its box is the one kept.
        Child<QLineEdit>(e, "txtDate")->setText(QStringLiteral("Tue, 8 Dec 2026 10:00:00 +0000"));
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    // Answers No to the acknowledgement question, so this save queues no acknowledgement; the
    // outbox check below counts only the closing notice.
    p.dialogs.answerMsgBox(platform::vbNo);
    // Saving from the list refreshes the edited row, whose status now reads closed.
    list.EditSelected();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("closed"));
    clsCMSTicket again;
    // Reloads the file to show that every field survived a second save unchanged.
    ASSERT_TRUE(again.Loadfile(p.Cms("Tickets/ticket_7.txt")).ok());
    EXPECT_EQ(again.TicketNumber, 7);
    EXPECT_EQ(again.iPriority, 2);
    EXPECT_EQ(again.sType, "Help Request");
    EXPECT_EQ(again.sCategory, "Corvex");
    EXPECT_EQ(again.sVersion, "2.1");
    EXPECT_EQ(again.sComment, "Fixed in <2.2> & later");
    EXPECT_TRUE(again.bClosed);
    EXPECT_TRUE(again.bNotify);
    EXPECT_EQ(again.colInterested, std::vector<std::string>{"<b>Eve</b> <$comment> <eve@x.example>"});
    EXPECT_EQ(again.sDate, "Tue, 8 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(rows->topLevelItem(0)->text(4).toStdString(), again.sDate);
    // Saving a ticket that already exists leaves the index with one entry for it.
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets.txt")), "ticket_7.txt\r\n");
    // No acknowledgement asked the second time; closed with notification ticked, the interested
    // party hears of it.
    ASSERT_EQ(p.Outbox().size(), 1u);
    // The one file left is the closing notice, because the acknowledgement was uploaded earlier.
    // It goes to the owner's bare address.
    const auto noticeTo = smtp_text::ParseAddressList(smtp_text::HeaderValue(TempFolder::read(p.Outbox()[0]), "To"));
    ASSERT_EQ(noticeTo.size(), 1u);
    EXPECT_EQ(noticeTo[0].address, "eve@x.example");

    // Publishing: values are text, each placeholder is filled once, blank lines become <BR>.
    QFile::remove(QString::fromStdString(web + "/T_7.html"));
    // Export works on selected rows, so the row is marked selected and not only made current.
    rows->topLevelItem(0)->setSelected(true);
    Child<QPushButton>(list, "cmdExport")->click();
    // Worked example: "&" becomes "&amp;" and "<" becomes "&lt;", so "<$desc>" in the subject
    // stays text. The body's CRLF CRLF becomes "<BR>" plus one CRLF, and a closed ticket shows
    // "Closed".
    EXPECT_EQ(TempFolder::read(web + "/T_7.html"),
              "<h1>7: Crash &amp; &lt;burn&gt; &lt;$desc&gt;</h1><p>&lt;b&gt;Eve&lt;/b&gt; &lt;$comment&gt;</p>"
              "<pre>It crashed.<BR>\r\nTwice.</pre><p>Fixed in &lt;2.2&gt; &amp; later</p><p>Closed Help Request Corvex 2.1</p>");
}

namespace {

// What a queued response says, as it goes out: the text after the header block and the layout
// lines the outbox file keeps before it.
std::string SentBody(const std::string& outboxFile) {
    // Removes the outbox's layout lines, then cuts off the header block at the position BodyStart
    // finds.
    const std::string wire = smtp_text::WithoutLayoutLines(TempFolder::read(outboxFile));
    return wire.substr(smtp_text::BodyStart(wire));
}

// Bodies in the order that Outbox lists the files.
std::vector<std::string> SentBodies(const TicketProgram& p) {
    std::vector<std::string> out;
    for (const std::string& f : p.Outbox()) out.push_back(SentBody(f));
    return out;
}

// Has the next ticket editor saved with the closed and notify boxes as given.
void SaveWhenShown(TicketProgram& p, bool closed, bool notify, bool acknowledge) {
    // Registers the callback before the editor opens and queues the answer before the
    // acknowledgement question is asked. Both are used by the next Edit or EditSelected.
    editor_testing::WhenShown<frmCMSTicket>([closed, notify](frmCMSTicket& e) {
        Child<QCheckBox>(e, "chkClosed")->setChecked(closed);
        Child<QCheckBox>(e, "chkNotify")->setChecked(notify);
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    p.dialogs.answerMsgBox(acknowledge ? platform::vbYes : platform::vbNo);
}

// For a ticket object in hand; the save must succeed.
void SaveThroughEditor(TicketProgram& p, clsCMSTicket& ticket, bool closed, bool notify, bool acknowledge) {
    SaveWhenShown(p, closed, notify, acknowledge);
    EXPECT_TRUE(ticket.Edit());
}

}  // namespace

// The acknowledgement began with blank lines (four, after the outbox's own two) when the store
// had no first response, and no setting ever mailed the closing response. Each response begins
// with its text or, without one, with the query; a save that closes a ticket with notification
// ticked mails the closing response to each interested address once, and only that save does.
TEST(TicketStore, ResponsesBeginWithTheirTextAndClosingWithNotifyMailsEachInterestedPartyOnce) {
    // Account 0's reply address and the return-address setting both name the desk.
    TicketProgram p;
    p.ReplyAddress(0, "desk@corvex.example");
    modCMS::CMSSettings().StoreSetting("ReturnEmail", Variant(std::string("desk@corvex.example")));

    // No first response stored: the acknowledgement starts with the query.
    clsCMSTicket ticket;
    // No ResponseInitial.txt exists yet, so the acknowledgement starts with "Your Query:". The
    // comment is empty, so "Response:" is followed only by blank lines.
    ticket.LoadWithMessage(Mail("Eve <eve@x.example>", "Printing", "It jams.\r\n"), {});
    SaveThroughEditor(p, ticket, false, true, true);
    EXPECT_EQ(SentBodies(p), std::vector<std::string>{"Your Query: \r\nIt jams.\r\n\r\nResponse: \r\n\r\n"});
    // Empties the outbox so that the next count covers only the next save.
    for (const std::string& f : p.Outbox()) QFile::remove(QString::fromStdString(f));

    // Texts as the settings window leaves them, blank lines around: the mail starts with the text.
    p.folder.write("Filters/CMS/ResponseInitial.txt", "\r\n  \r\n  Thanks, ticket [ticket].\r\n\r\n");
    p.folder.write("Filters/CMS/ResponseClosed.txt", "\r\nTicket [ticket] is closed.\r\n");
    clsCMSTicket second;
    second.LoadWithMessage(Mail("Ann <ann@x.example>", "Scanning", "Slow.\r\n"), {});
    // Notification is off here and the acknowledgement is answered Yes, so exactly one mail is
    // queued.
    SaveThroughEditor(p, second, false, false, true);
    ASSERT_EQ(SentBodies(p).size(), 1u);
    const std::string thanks = "  Thanks, ticket " + second.NumberText() + ".\r\n\r\nYour Query: ";
    EXPECT_EQ(SentBodies(p)[0].substr(0, thanks.size()), thanks);
    for (const std::string& f : p.Outbox()) QFile::remove(QString::fromStdString(f));

    // The stored ticket names three interested parties, one of them twice.
    const std::string file = p.Cms("Tickets/ticket_" + ticket.NumberText() + ".txt");
    std::string stored = TempFolder::read(file);
    stored += "interested:Bob <BOB@y.example>\r\ninterested:bob@y.example\r\ninterested:nobody\r\n";
    p.folder.write("Filters/CMS/Tickets/ticket_" + ticket.NumberText() + ".txt", stored);
    // The rows run in order on one stored ticket, so each starts from the state the last one left.
    // A mail goes out only when a save closes the ticket with notification ticked.
    const struct {
        const char* what;
        bool closed, notify;
        std::vector<std::string> to;
    } saves[] = {
        {"closed without notification", true, false, {}},
        {"reopened", false, true, {}},
        {"closed with notification", true, true, {"bob@y.example", "eve@x.example"}},
        {"saved again while closed", true, true, {}},
    };
    // A fresh list on each pass reads the ticket file as the previous save left it.
    for (const auto& save : saves) {
        SCOPED_TRACE(save.what);
        // Edited again from the ticket list, as the user reaches a stored ticket.
        frmCMSTicketList list;
        auto* rows = Child<QTreeWidget>(list, "ListView1");
        // Finds the row by the ticket number text in column 0, as row order is not relied on.
        for (int r = 0; r < rows->topLevelItemCount(); ++r)
            if (rows->topLevelItem(r)->text(0).toStdString() == ticket.NumberText()) rows->setCurrentItem(rows->topLevelItem(r));
        ASSERT_NE(rows->currentItem(), nullptr);
        // The acknowledgement question is answered No, so any mail found is a closing notice.
        SaveWhenShown(p, save.closed, save.notify, false);
        list.EditSelected();
        std::vector<std::string> to;
        for (const std::string& f : p.Outbox()) {
            const std::string text = TempFolder::read(f);
            const std::string closed = "Ticket " + ticket.NumberText() + " is closed.\r\n\r\nYour Query: ";
            // Each queued mail must begin with the closing text and carry the original subject
            // with "Re: ".
            EXPECT_EQ(SentBody(f).substr(0, closed.size()), closed);
            EXPECT_NE(text.find("Subject: Re: Printing\r\n"), std::string::npos) << text;
            const auto addresses = smtp_text::ParseAddressList(smtp_text::HeaderValue(text, "To"));
            ASSERT_EQ(addresses.size(), 1u) << text;
            // Addresses are lower-cased and sorted, so the stored case and the queue order do not
            // affect the comparison.
            to.push_back(QString::fromStdString(addresses[0].address).toLower().toStdString());
            QFile::remove(QString::fromStdString(f));
        }
        std::sort(to.begin(), to.end());
        EXPECT_EQ(to, save.to);
    }
}

// LastTicket is 4, a ticket file holds 5 and a leftover description side file holds 6. Number 5
// asked for by hand comes out as 7, because each number with any file in the store is passed over.
TEST(TicketStore, NumberingPassesOverTakenNumbersAndAFailedStoreSpendsItsNumberWithoutAcknowledgement) {
    TicketProgram p;
    p.ReplyAddress(0, "desk@corvex.example");
    modCMS::CMSSettings().StoreSetting("LastTicket", Variant(4L));
    p.folder.write("Filters/CMS/Tickets/ticket_5.txt", "ticketnum: 5 \r\n");
    p.folder.write("Filters/CMS/Desc/desc_6.txt", "left over");

    clsCMSTicket first;
    first.LoadWithMessage(Mail("Ann <ann@x.example>", "One", "Body"), {});
    first.bNewTicket = true;
    first.TicketNumber = 5;
    // Worked example: 5 is taken by ticket_5.txt and 6 by desc_6.txt, so 7 is used, indexed and
    // saved as LastTicket.
    ASSERT_TRUE(first.Save().ok());
    EXPECT_EQ(first.TicketNumber, 7);
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets.txt")), "ticket_7.txt\r\n");
    // A separate settings object loaded from disk shows that LastTicket was written to the file.
    cSHAREDSettings stored;
    stored.LoadSettings(p.Cms("settings.ini"));
    EXPECT_EQ(stored.RetrieveSetting("LastTicket").toLong(), 7);

    // The tickets folder gone and a file in its place: nothing can be stored.
    QDir(QString::fromStdString(p.Cms("Tickets"))).removeRecursively();
    p.folder.write("Filters/CMS/Tickets", "not a folder");
    // Saving a new ticket through its window while the store refuses it: the report it gives.
    // `asked`: every question and message of the test so far, this save's two included.
    auto failToStore = [&p](const char* from, size_t asked) {
        clsCMSTicket failing;
        failing.LoadWithMessage(Mail(from, "Two", "Body"), {});
        editor_testing::WhenShown<frmCMSTicket>(
            [](frmCMSTicket& e) { Child<QPushButton>(e, "cmdSaveAndExit")->click(); });
        p.dialogs.answerMsgBox(platform::vbYes);
        p.dialogs.answerMsgBox(platform::vbOK);
        EXPECT_FALSE(failing.Edit());
        const auto prompts = p.dialogs.prompts();
        EXPECT_EQ(prompts.size(), asked);
        return prompts.size() == asked ? prompts.back() : std::string();
    };
    // LastTicket was 7, so 8 is tried. The report names 8, nothing is queued despite the Yes,
    // LastTicket still moves to 8 and the index is unchanged.
    const std::string report = failToStore("Bob <bob@x.example>", 2);
    EXPECT_EQ(report.rfind("Ticket 8 could not be stored: ", 0), 0u) << report;
    EXPECT_TRUE(p.Outbox().empty());
    EXPECT_EQ(modCMS::CMSSettings().RetrieveSetting("LastTicket").toLong(), 8);
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets.txt")), "ticket_7.txt\r\n");

    // The next number is held by a side file: the report and the spent number are the one tried.
    p.folder.write("Filters/CMS/Desc/desc_9.txt", "left over");
    const std::string later = failToStore("Cy <cy@x.example>", 4);
    EXPECT_EQ(later.rfind("Ticket 10 could not be stored: ", 0), 0u) << later;
    EXPECT_EQ(modCMS::CMSSettings().RetrieveSetting("LastTicket").toLong(), 10);
}

// The ticket file has keys in any order, an unknown key, a line without a colon, a descfile path
// leading out of its folder, and notify:7.
TEST(TicketStore, LoadfileReadsEveryKeyKeepsLinesWholeAndTheListSkipsAnUnreadableTicket) {
    TicketProgram p;
    p.folder.write("Filters/CMS/Tickets/ticket_9.txt",
                   "priority: 3 \r\nversion:1.0\r\ncategory:Pinglet\r\nshoesize:44\r\nticketnum: 9 \r\n"
                   "interested:a@x\r\ninterested:b@x\r\ndescfile:../../../secret.txt\r\ncomment:comment_9.txt\r\n"
                   "no colon here\r\nclosed:1\r\nnotify:7\r\n");
    p.folder.write("Filters/CMS/Comments/comment_9.txt", "Earlier comment");
    p.folder.write("Filters/CMS/Tickets/ticket_10.txt", "ticketnum: 10 \r\ndesc:Ten\r\n");
    p.folder.write("Filters/CMS/Tickets/ticket_11.txt", "ticketnum:eleven\r\n");
    p.folder.write("Filters/secret.txt", "outside the store");
    // The index holds a blank line and lists the unreadable ticket 11 between 9 and 10.
    p.folder.write("Filters/CMS/Tickets.txt", "ticket_9.txt\r\n\r\nticket_11.txt\r\nticket_10.txt\r\n");

    clsCMSTicket t;
    // A line without a colon does not fail the load, and notify:7 does not count as set.
    ASSERT_TRUE(t.Loadfile(p.Cms("Tickets/ticket_9.txt")).ok());
    EXPECT_EQ(t.TicketNumber, 9);
    EXPECT_EQ(t.iPriority, 3);
    EXPECT_EQ(t.sVersion, "1.0");
    EXPECT_EQ(t.sCategory, "Pinglet");
    EXPECT_TRUE(t.bClosed);
    EXPECT_FALSE(t.bNotify);
    EXPECT_EQ(t.colInterested, (std::vector<std::string>{"a@x", "b@x"}));
    EXPECT_EQ(t.sComment, "Earlier comment");
    EXPECT_EQ(t.sBodyText, "");   // a side file's name never leaves its folder
    EXPECT_EQ(t.sDate, "");
    EXPECT_FALSE(t.bNewTicket);
    // The unknown key is logged together with the full path of the file.
    EXPECT_NE(p.Log().find("Unknown field: shoesize in " + p.Cms("Tickets/ticket_9.txt")), std::string::npos);

    // Line breaks in a value never start a line of their own.
    t.sDesc = "Two\r\nlines\nhere";
    t.colInterested = {"c@x\r\nclosed:0"};
    ASSERT_TRUE(t.Save().ok());
    clsCMSTicket back;
    ASSERT_TRUE(back.Loadfile(p.Cms("Tickets/ticket_9.txt")).ok());
    // The comment side file was left in place, so the comment is still read back.
    EXPECT_EQ(back.sComment, "Earlier comment");
    EXPECT_EQ(back.sDesc, "Two lines here");
    EXPECT_TRUE(back.bClosed);
    EXPECT_EQ(back.colInterested, std::vector<std::string>{"c@x closed:0"});

    clsCMSTicket bad;
    // "eleven" is not a number, so the load fails with TypeMismatch, which the list logs as "Type
    // mismatch (13)".
    const Result<void> r = bad.Loadfile(p.Cms("Tickets/ticket_11.txt"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, errs::TypeMismatch);

    // The list shows the readable tickets and logs the other; numbers sort as text.
    frmCMSTicketList list;
    auto* rows = Child<QTreeWidget>(list, "ListView1");
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    EXPECT_NE(p.Log().find("Skipping ticket file " + p.Cms("Tickets/ticket_11.txt") + ": Type mismatch (13)"), std::string::npos);
    // Numbers sort as text, so "10" comes before "9". A second click on the same column reverses
    // the order.
    list.ListView1_ColumnClick(0);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("10"));
    EXPECT_EQ(rows->topLevelItem(1)->text(0), QStringLiteral("9"));
    list.ListView1_ColumnClick(0);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("9"));
    // A stored ticket without a number is stored again as a new one, its interested list kept.
    p.folder.write("Filters/CMS/Tickets/ticket_0.txt", "desc:Zero\r\ninterested:a@x\r\ninterested:b@x\r\n");
    clsCMSTicket zero;
    ASSERT_TRUE(zero.Loadfile(p.Cms("Tickets/ticket_0.txt")).ok());
    // Set by hand to the file the ticket was loaded from.
    zero.TicketFilename = p.Cms("Tickets/ticket_0.txt");
    editor_testing::WhenShown<frmCMSTicket>([](frmCMSTicket& e) {
        EXPECT_EQ(Child<QListWidget>(e, "lstUsers")->count(), 2);
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    p.dialogs.answerMsgBox(platform::vbNo);
    ASSERT_TRUE(zero.Edit());
    EXPECT_EQ(zero.TicketNumber, 1);
    clsCMSTicket one;
    ASSERT_TRUE(one.Loadfile(p.Cms("Tickets/ticket_1.txt")).ok());
    EXPECT_EQ(one.colInterested, (std::vector<std::string>{"a@x", "b@x"}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(p.Cms("Tickets/ticket_0.txt"))));

    // After sorting, a row still edits its own ticket.
    rows->setCurrentItem(rows->topLevelItem(1));
    editor_testing::WhenShown<frmCMSTicket>([](frmCMSTicket& e) {
        EXPECT_EQ(Child<QLabel>(e, "lblTicket")->text(), QStringLiteral("10"));
        EXPECT_EQ(Child<QLineEdit>(e, "txtSubject")->text(), QStringLiteral("Ten"));
        Child<QPushButton>(e, "cmdExitNoSave")->click();
    });
    list.EditSelected();
}

// Clearing "My Comment" (or the details) and saving clears it: the ticket opens again without it.
TEST(TicketStore, ClearedCommentAndDetailsStayClearedWhenTheTicketIsOpenedAgain) {
    TicketProgram p;
    p.folder.write("Filters/CMS/Tickets/ticket_4.txt",
                   "owneremail:a@x.example\r\nownername:Ann\r\ndesc:Printer\r\nticketnum: 4 \r\npriority: 5 \r\n"
                   "closed:0\r\nnotify:0\r\ninterested:Ann <a@x.example>\r\ntype:Bug\r\ncategory:Corvex\r\n"
                   "version:\r\ndescfile:desc_4.txt\r\ncomment:comment_4.txt\r\n");
    p.folder.write("Filters/CMS/Desc/desc_4.txt", "It jams.");
    p.folder.write("Filters/CMS/Comments/comment_4.txt", "Try the other tray.");
    p.folder.write("Filters/CMS/Tickets.txt", "ticket_4.txt\r\n");

    frmCMSTicketList list;
    auto* rows = Child<QTreeWidget>(list, "ListView1");
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    rows->setCurrentItem(rows->topLevelItem(0));
    // txtComment shows the comment side file. TB1 holds the details, which are the body stored in
    // the Desc side file.
    editor_testing::WhenShown<frmCMSTicket>([](frmCMSTicket& e) {
        EXPECT_EQ(Child<QTextEdit>(e, "txtComment")->toPlainText(), QStringLiteral("Try the other tray."));
        Child<QTextEdit>(e, "txtComment")->setPlainText(QStringLiteral("   "));   // blanks only: trimmed away
        Child<QTextEdit>(e, "TB1")->clear();
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    p.dialogs.answerMsgBox(platform::vbNo);
    list.EditSelected();

    // Both side files are removed rather than left empty.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(p.Cms("Comments/comment_4.txt"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(p.Cms("Desc/desc_4.txt"))));
    rows->setCurrentItem(rows->topLevelItem(0));
    editor_testing::WhenShown<frmCMSTicket>([](frmCMSTicket& e) {
        EXPECT_EQ(Child<QTextEdit>(e, "txtComment")->toPlainText(), QString());
        EXPECT_EQ(Child<QTextEdit>(e, "TB1")->toPlainText(), QString());
        // A comment written again is stored again.
        Child<QTextEdit>(e, "txtComment")->setPlainText(QStringLiteral("Replaced the roller."));
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    p.dialogs.answerMsgBox(platform::vbNo);
    list.EditSelected();
    clsCMSTicket back;
    ASSERT_TRUE(back.Loadfile(p.Cms("Tickets/ticket_4.txt")).ok());
    EXPECT_EQ(back.sComment, "Replaced the roller.");
    EXPECT_EQ(back.sBodyText, "");
    EXPECT_EQ(back.sDesc, "Printer");
}

// Escape in the ticket editor dropped a changed date, ticked boxes and a typed comment without a
// word. With edits it asks as the message window does: No keeps the window and every edit, Yes
// leaves without saving. Without edits (or with blanks only, which a save trims away) it leaves at once.
TEST(TicketStore, EscapeAsksBeforeItDropsTheEditorsEditsAndLeavesAnUnchangedOneAtOnce) {
    // The ticket file text is kept so that each round can check the file is byte-for-byte
    // unchanged after Escape.
    TicketProgram p;
    const std::string ticketFile =
        "owneremail:a@x.example\r\nownername:Ann\r\ndesc:Printer\r\nticketnum: 4 \r\npriority: 5 \r\n"
        "closed:0\r\nnotify:0\r\ninterested:Ann <a@x.example>\r\ntype:Bug\r\ncategory:Corvex\r\n"
        "version:\r\ndate:Mon, 7 Dec 2026 09:00:00 +0000\r\ndescfile:desc_4.txt\r\ncomment:comment_4.txt\r\n";
    p.folder.write("Filters/CMS/Tickets/ticket_4.txt", ticketFile);
    p.folder.write("Filters/CMS/Desc/desc_4.txt", "It jams.");
    p.folder.write("Filters/CMS/Tickets.txt", "ticket_4.txt\r\n");
    // The one question Escape and Quit ask before edits are lost.
    const char* const kQuestion = "You will lose any changes to this ticket. Are you sure?";
    frmCMSTicketList list;
    auto* rows = Child<QTreeWidget>(list, "ListView1");
    ASSERT_EQ(rows->topLevelItemCount(), 1);

    struct Edit {
        const char* name;
        std::function<void(frmCMSTicket&)> make;
    };
    // The rounds named "nothing" and "blanks in the comment" count as unchanged, since blanks
    // would be trimmed by a save. Every other round must ask before closing.
    const Edit edits[] = {
        {"nothing", [](frmCMSTicket&) {}},
        {"blanks in the comment", [](frmCMSTicket& e) { Child<QTextEdit>(e, "txtComment")->setPlainText("  "); }},
        {"the date", [](frmCMSTicket& e) { Child<QLineEdit>(e, "txtDate")->setText("Tue, 8 Dec 2026 10:00:00 +0000"); }},
        {"a tick", [](frmCMSTicket& e) { Child<QCheckBox>(e, "chkClosed")->setChecked(true); }},
        {"a typed comment",
         [](frmCMSTicket& e) {
             auto* comment = Child<QTextEdit>(e, "txtComment");
             comment->setFocus();
             QTest::keyClicks(comment, "Called back");
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const bool changed = std::string(edit.name) != "nothing" && std::string(edit.name) != "blanks in the comment";
        // Clears recorded prompts so that each round counts only its own.
        platform::dialogs::Reset();
        rows->setCurrentItem(rows->topLevelItem(0));
        bool stayedWithEdits = false, closed = false;
        editor_testing::WhenShown<frmCMSTicket>([&](frmCMSTicket& e) {
            edit.make(e);
            // Takes the editor's state after the edit, so a declined Escape can be shown to leave
            // the date, the tick and the comment as they were.
            const clsCMSTicket before = [&] {
                clsCMSTicket t;
                e.ReadFromEditor(t);
                return t;
            }();
            // Escape goes to the focused widget, which is the comment box after typing, so an
            // Escape pressed inside a text box is covered too. Otherwise it goes to the window.
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : &e;
            // First Escape answered No: the window stays with its edits. Then Yes is queued and
            // the second Escape closes it. That is two identical prompts.
            if (changed) {
                p.dialogs.answerMsgBox(platform::vbNo);
                QTest::keyClick(at, Qt::Key_Escape);
                clsCMSTicket after;
                e.ReadFromEditor(after);
                stayedWithEdits = e.isVisible() && after.sDate == before.sDate && after.bClosed == before.bClosed &&
                                  after.sComment == before.sComment;
                p.dialogs.answerMsgBox(platform::vbYes);
            }
            QTest::keyClick(at, Qt::Key_Escape);
            closed = !e.isVisible();
            // Closes a window that stayed open, so EditSelected returns even when the check fails.
            if (!closed) e.findChild<QPushButton*>("cmdExitNoSave")->click();
        });
        list.EditSelected();
        EXPECT_TRUE(closed);
        if (changed) {
            EXPECT_TRUE(stayedWithEdits);
            EXPECT_EQ(p.dialogs.prompts(), (std::vector<std::string>{kQuestion, kQuestion}));
        } else {
            EXPECT_TRUE(p.dialogs.prompts().empty());
        }
        // No save happened: the ticket file is unchanged and no comment file was created.
        EXPECT_EQ(TempFolder::read(p.Cms("Tickets/ticket_4.txt")), ticketFile);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(p.Cms("Comments/comment_4.txt"))));
    }

    // The program's Quit asks the editor too: No keeps it and its edits, Yes lets them go, and the
    // window then closes without asking twice.
    platform::dialogs::Reset();
    rows->setCurrentItem(rows->topLevelItem(0));
    bool keptOnNo = false, closedOnce = false;
    editor_testing::WhenShown<frmCMSTicket>([&](frmCMSTicket& e) {
        Child<QCheckBox>(e, "chkNotify")->setChecked(true);
        p.dialogs.answerMsgBox(platform::vbNo);
        keptOnNo = !unsaved_text::EveryWindowLetsGo() && e.isVisible() && Child<QCheckBox>(e, "chkNotify")->isChecked();
        p.dialogs.answerMsgBox(platform::vbYes);
        EXPECT_TRUE(unsaved_text::EveryWindowLetsGo());
        e.close();
        closedOnce = !e.isVisible();
    });
    list.EditSelected();
    EXPECT_TRUE(keptOnNo);
    EXPECT_TRUE(closedOnce);
    EXPECT_EQ(p.dialogs.prompts(), (std::vector<std::string>{kQuestion, kQuestion}));
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets/ticket_4.txt")), ticketFile);

    // A Quit the editor let its edits go for, called off afterwards (another window's "No", or the
    // outbox question's), leaves the editor as it was: Escape still asks before the edits go.
    platform::dialogs::Reset();
    rows->setCurrentItem(rows->topLevelItem(0));
    bool askedAgain = false, closedAtYes = false;
    editor_testing::WhenShown<frmCMSTicket>([&](frmCMSTicket& e) {
        Child<QCheckBox>(e, "chkNotify")->setChecked(true);
        p.dialogs.answerMsgBox(platform::vbYes);
        EXPECT_TRUE(unsaved_text::EveryWindowLetsGo());
        // ... and the program goes on running.
        p.dialogs.answerMsgBox(platform::vbNo);
        QTest::keyClick(&e, Qt::Key_Escape);
        askedAgain = p.dialogs.prompts().size() == 2 && e.isVisible() && Child<QCheckBox>(e, "chkNotify")->isChecked();
        p.dialogs.answerMsgBox(platform::vbYes);
        QTest::keyClick(&e, Qt::Key_Escape);
        closedAtYes = !e.isVisible();
        if (!closedAtYes) e.findChild<QPushButton*>("cmdExitNoSave")->click();
    });
    list.EditSelected();
    EXPECT_TRUE(askedAgain);
    EXPECT_TRUE(closedAtYes);
    EXPECT_EQ(p.dialogs.prompts(), (std::vector<std::string>{kQuestion, kQuestion, kQuestion}));
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets/ticket_4.txt")), ticketFile);
}

// Publishing to a folder that does not exist still returns ok, writes no page and logs the path.
TEST(TicketStore, PublishingNeedsAnExistingFolderAndTheSettingsWindowStoresItsBoxes) {
    TicketProgram p;
    p.ReplyAddress(2, "help@corvex.example");
    keys::Set(p.main, keys::DISPLAYNAME(2), Variant(std::string("Help Desk")));
    clsCMSTicket t;
    t.TicketNumber = 3;
    // The web path names a folder that was never created.
    modCMS::CMSSettings().StoreSetting("Webpath", Variant(p.folder.file("nowhere")));
    ASSERT_TRUE(t.PublishToWeb().ok());
    EXPECT_NE(p.Log().find("Cannot save to web, folder " + p.folder.file("nowhere") + " not found"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(p.folder.file("nowhere/T_3.html"))));

    // Without stored keys the window offers the account's address and name and the design-time path.
    modCMS::CMSSettings().DeleteAllSettings();
    frmCMSSettings s;
    EXPECT_EQ(Text(Child<QLineEdit>(s, "txtReturnEmail")), "help@corvex.example");
    EXPECT_EQ(Text(Child<QLineEdit>(s, "txtSenderName")), "Help Desk");
    EXPECT_EQ(Text(Child<QLineEdit>(s, "txtWebPath")), "W:\\Cms");
    // The text typed with a bare LF is saved with CRLF. OK also writes an empty closing response
    // and stores the shown defaults.
    Child<QTextEdit>(s, "txtInitialResponse")->setPlainText(QStringLiteral("Ticket [ticket]\nThanks"));
    Child<QPushButton>(s, "cmdOK")->click();
    cSHAREDSettings stored;
    stored.LoadSettings(p.Cms("settings.ini"));
    EXPECT_EQ(stored.RetrieveSetting("Webpath").toString(), "W:\\Cms");
    EXPECT_EQ(stored.RetrieveSetting("ReturnEmail").toString(), "help@corvex.example");
    EXPECT_EQ(TempFolder::read(p.Cms("ResponseInitial.txt")), "Ticket [ticket]\r\nThanks");
    EXPECT_EQ(TempFolder::read(p.Cms("ResponseClosed.txt")), "");
}

// Worked example: positions 13 to 20 select " 4.2.7 " in "Seen in build 4.2.7 today", and the
// version box gets "4.2.7" with the spaces trimmed. An empty selection sets the description box to
// empty.
TEST(TicketEditor, DetailsMenuFillsVersionOrDescriptionFromTheSelection) {
    TicketProgram p;
    frmCMSTicket e;
    e.SetBodyText("Seen in build 4.2.7 today");
    auto* details = Child<QTextEdit>(e, "TB1");
    QTextCursor c = details->textCursor();
    c.setPosition(13);
    c.setPosition(20, QTextCursor::KeepAnchor);
    details->setTextCursor(c);
    Child<QAction>(e, "mnuInsertVersion")->trigger();
    EXPECT_EQ(Text(Child<QLineEdit>(e, "txtVersion")), "4.2.7");
    Child<QLineEdit>(e, "txtSubject")->setText(QStringLiteral("old"));
    c.clearSelection();
    details->setTextCursor(c);
    Child<QAction>(e, "mnuInsertDesc")->trigger();
    EXPECT_EQ(Text(Child<QLineEdit>(e, "txtSubject")), "");
}

// A ticket made from a message of one endless line shows it wrapped and keeps it as it came.
TEST(TicketEditor, ALongUnbrokenLineIsShownWrappedAndKeptAsItCame) {
    // Repeats a 20-character piece until the line reaches 12000 characters, which takes exactly
    // 600 repeats.
    TicketProgram p;
    std::string line;
    while (line.size() < 12000) line += "q0w9e8r7t6y5u4i3o2p1";
    frmCMSTicket e;
    // Sized and shown before the text is set, so the details box has a real width for the layout
    // checks.
    e.resize(600, 500);
    e.show();
    e.SetBodyText("The log:\r\n" + line);
    auto* details = Child<QTextEdit>(e, "TB1");
    // The shown text holds no unbreakable run longer than kLongRun, and every line fits the box.
    // ReadFromEditor and the selected text still give the line unbroken.
    EXPECT_LE(testing_support::LongestUnbreakableRun(details->toPlainText()), body_box::kLongRun);
    EXPECT_TRUE(testing_support::LinesFitTheBox(details));
    clsCMSTicket t;
    e.ReadFromEditor(t);
    EXPECT_EQ(t.sBodyText, "The log:\r\n" + line);
    details->selectAll();
    EXPECT_EQ(e.SelectedDetailsText(), "The log:\r\n" + line);
}

TEST(TicketStore, MessageWindowTurnsItsMessageOrItsSelectionIntoANewTicket) {
    // Ticket mode is on and LastTicket is 20, so the ticket made from the message window is
    // numbered 21.
    TicketProgram p;
    keys::Set(p.main, keys::CMSMODE, Variant(true));
    modCMS::CMSSettings().StoreSetting("LastTicket", Variant(20L));
    ASSERT_TRUE(modCMS::SaveCMSSettings());
    const std::string file = p.folder.write(
        "Messages/Inbox/help (101010-261207).eml",
        "From: Kim Lee <kim@x.example>\r\nTo: desk@corvex.example\r\nSubject: Cannot print\r\n"
        "Date: Mon, 7 Dec 2026 09:00:00 +0000\r\nMessage-ID: <h1@x.example>\r\nX-Message-Read: 1\r\n\r\n"
        "Version 3.1 prints blank pages.\r\n");
    // Opens the saved message in a message window. Its "cms" action opens the ticket editor, which
    // gets the display name and the address in separate boxes.
    frmEmail* w = modEmail::OpenMessageFile(file);
    ASSERT_NE(w, nullptr);
    editor_testing::WhenShown<frmCMSTicket>([](frmCMSTicket& e) {
        EXPECT_EQ(Child<QLabel>(e, "lblTicket")->text(), QStringLiteral("21"));
        EXPECT_EQ(Text(Child<QLineEdit>(e, "txtFrom")), "Kim Lee");
        EXPECT_EQ(Text(Child<QLineEdit>(e, "txtEmail")), "kim@x.example");
        EXPECT_EQ(Text(Child<QLineEdit>(e, "txtSubject")), "Cannot print");
        EXPECT_EQ(Text(Child<QLineEdit>(e, "txtDate")), "Mon, 7 Dec 2026 09:00:00 +0000");
        EXPECT_NE(Child<QTextEdit>(e, "TB1")->toPlainText().indexOf(QStringLiteral("prints blank pages")), -1);
        Child<QPushButton>(e, "cmdSaveAndExit")->click();
    });
    p.dialogs.answerMsgBox(platform::vbNo);
    // The save answers No to the acknowledgement question. The index gains ticket_21.txt, and the
    // body is stored with its trailing line break dropped.
    w->findChild<QAction*>("cms")->trigger();
    EXPECT_EQ(TempFolder::read(p.Cms("Tickets.txt")), "ticket_21.txt\r\n");
    EXPECT_EQ(TempFolder::read(p.Cms("Desc/desc_21.txt")), "Version 3.1 prints blank pages.");
    w->close();
}

// Pictures of the two main ticket windows for a look by eye: written only when CORVEX_SHOT_DIR names
// a folder (run under a real X server for real fonts).
TEST(TicketWindows, Screenshots) {
    // Skipped unless the environment variable names a folder.
    const QByteArray dir = qgetenv("CORVEX_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "CORVEX_SHOT_DIR not set";
    TicketProgram p;
    // Saves three new tickets numbered by hand, with 10 closed, so the list shows both states.
    for (int n : {9, 10, 11}) {
        clsCMSTicket t;
        t.LoadWithMessage(Mail("Kim Lee <kim@x.example>", "Printing fails on page " + std::to_string(n),
                               "The second page comes out blank.\r\n"),
                          {});
        t.bNewTicket = true;
        t.TicketNumber = n;
        t.bClosed = n == 10;
        t.iPriority = 5;
        ASSERT_TRUE(t.Save().ok());
    }
    frmCMSTicketList list;
    list.show();
    // The condition never holds, so the event loop runs for the full 300 limit and the window is
    // laid out and painted before it is grabbed.
    editor_testing::RunUntil([] { return false; }, 300);
    list.grab().save(QString::fromLocal8Bit(dir) + "/ticket-list.png");
    clsCMSTicket t;
    t.LoadWithMessage(Mail("Kim Lee <kim@x.example>", "Printing fails", "The second page comes out blank.\r\nEvery time."), {});
    t.bNewTicket = true;
    frmCMSTicket editor;
    // FillEditor loads the ticket into a window shown directly, without Edit, so no editor
    // callback is needed.
    editor.FillEditor(t);
    editor.show();
    editor_testing::RunUntil([] { return false; }, 300);
    editor.grab().save(QString::fromLocal8Bit(dir) + "/ticket-editor.png");
}
