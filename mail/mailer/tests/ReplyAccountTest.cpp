// An answer goes out from the account its message came to. With two accounts, a message downloaded
// for the second one was answered from the first on every road: the mailer's toolbar, keys and list
// menu, and the message window's own commands. The stored file keeps the account, every road picks
// that account's sender, and the outbox file is the account's and carries its address.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QToolBar>
#include <functional>
#include <utility>
#include <vector>

#include "mail/editor/frmEmail.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/transport/SmtpText.h"
#include "shared/cSHAREDSettings.h"
#include "testing/ScriptedDialogs.h"

using namespace mailer_testing;

namespace {

const std::string kHome = "alice@home.example";
const std::string kWork = "alice@work.example";

struct ReplyAccount : MailerFixture {
    testing_support::ScriptedDialogs dialogs;

    ReplyAccount() {
        MakeFolders({"Inbox", "Outbox", "Sent Items"});
        store.main.StoreSetting("REPLYADDRESS0", Variant(kHome));
        store.main.StoreSetting("REPLYADDRESS1", Variant(kWork));
    }

    // A message stored as a download for the account stores it: the record parsed whole, its
    // account set, saved through the store.
    static std::string Download(const std::string& subject, int account) {
        clsMessage m;
        m.CreateFromText("From: Bob <bob@shop.example>\r\nTo: " + std::string(account ? kWork : kHome) +
                             ", carol@shop.example\r\nSubject: " + subject +
                             "\r\nMessage-ID: <" + subject + "@shop.example>\r\nDate: Mon, 7 Dec 2026 09:00:00 +0000\r\n"
                             "\r\nHello.\r\n",
                         false);
        m.RemoveReceiveDate();
        m.setReceiveDate("2025-12-01 09:00:00");
        m.setFromAccount(account);
        m.setRead(true);
        m.setFilename(modSubs::InboxPath + "/" + subject + ".eml");
        EXPECT_TRUE(modLoadSaveMsg::SaveMessage(m));
        return m.Filename();
    }

    frmEmail* Composed() { return qobject_cast<frmEmail*>(w->LastMessageWindow()); }
    // The row becomes the current one, as a click makes it: the preview and the commands follow it.
    void Pick(const std::string& subject) {
        w->MessageList()->setCurrentIndex(List().index(RowOf(subject), 0));
        Select({subject.c_str()});
    }
    void Toolbar(const char* key) { w->findChild<QToolBar*>("Toolbar1")->findChild<QAction*>(key)->trigger(); }
    void ListEntry(const std::string& subject, const char* entry) {
        w->ListView1_RightClick(RowOf(subject));
        w->ListMenu()->findChild<QAction*>(entry)->trigger();
    }
    // A read window of the message, as the mailer opens it, whose own command then composes.
    frmEmail* FromReadWindow(const std::string& subject, const char* command) {
        Pick(subject);
        w->OpenSelectedMessage();
        auto* read = Composed();
        if (!read) return nullptr;
        read->findChild<QAction*>(command)->trigger();
        return read;
    }
    std::vector<std::string> OutboxFiles() const {
        std::vector<std::string> out;
        for (const QString& f : QDir(QString::fromStdString(modSubs::OutboxPath)).entryList({"*.eml"}, QDir::Files))
            out.push_back(f.toStdString());
        return out;
    }
};

}  // namespace

TEST_F(ReplyAccount, EveryAnswerGoesOutFromTheAccountItsMessageCameTo) {
    const std::string work = Download("work", 1);
    Download("home", 0);
    // The account stays with the stored message as one of the store's own lines.
    EXPECT_NE(ReadFile(work).find("\r\nX-Message-Account: 1\r\n"), std::string::npos) << ReadFile(work);
    EXPECT_EQ(modLoadSaveMsg::ReadFullMessage(work)->FromAccount(), 1);
    Open();

    const struct Road {
        const char* name;
        std::function<frmEmail*(ReplyAccount&, const std::string&)> open;
    } roads[] = {
        {"toolbar reply", [](ReplyAccount& t, const std::string& s) { t.Pick(s); t.Toolbar("reply"); return t.Composed(); }},
        {"toolbar forward", [](ReplyAccount& t, const std::string& s) { t.Pick(s); t.Toolbar("forward"); return t.Composed(); }},
        {"Ctrl+W", [](ReplyAccount& t, const std::string& s) {
             t.Pick(s);
             emit t.w->findChild<QShortcut*>("keyReply")->activated();
             return t.Composed();
         }},
        {"list menu reply", [](ReplyAccount& t, const std::string& s) { t.ListEntry(s, "mnuReply"); return t.Composed(); }},
        {"list menu reply to sender", [](ReplyAccount& t, const std::string& s) { t.ListEntry(s, "mnuReplyToSender"); return t.Composed(); }},
        {"list menu reply to all", [](ReplyAccount& t, const std::string& s) { t.ListEntry(s, "mnuReplyToAll"); return t.Composed(); }},
        {"list menu forward as attachment", [](ReplyAccount& t, const std::string& s) { t.ListEntry(s, "mnuForwardAsAttachment"); return t.Composed(); }},
        {"list menu forward inline", [](ReplyAccount& t, const std::string& s) { t.ListEntry(s, "mnuForwardInline"); return t.Composed(); }},
        {"message window reply", [](ReplyAccount& t, const std::string& s) { return t.FromReadWindow(s, "reply"); }},
        {"message window reply to sender", [](ReplyAccount& t, const std::string& s) { return t.FromReadWindow(s, "ReplySender"); }},
        {"message window forward", [](ReplyAccount& t, const std::string& s) { return t.FromReadWindow(s, "forward"); }},
    };
    for (const Road& road : roads) {
        for (const auto& [subject, account, address] :
             {std::tuple{std::string("work"), 1, kWork}, std::tuple{std::string("home"), 0, kHome}}) {
            SCOPED_TRACE(std::string(road.name) + " / " + subject);
            QPointer<frmEmail> e = road.open(*this, subject);
            ASSERT_NE(e, nullptr);
            ASSERT_TRUE(e->WritingMode());
            auto* from = e->findChild<QComboBox*>("cmbFrom");
            EXPECT_EQ(from->currentIndex(), account);
            EXPECT_EQ(from->currentText().toStdString(), address);

            // Sent: the outbox file is the account's, from its address.
            auto* to = e->findChild<QLineEdit*>("txtTo");
            if (to->text().isEmpty()) to->setText("dave@dest.example");
            QDir(QString::fromStdString(modSubs::OutboxPath)).removeRecursively();
            e->findChild<QAction*>("send")->trigger();
            const std::vector<std::string> files = OutboxFiles();
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].substr(0, 12), (account ? "01" : "00") + std::string("_outbound_"));
            const std::string text = ReadFile(modSubs::OutboxPath + "/" + files[0]);
            const auto sender = smtp_text::ParseAddressList(smtp_text::HeaderValue(text, "From"));
            ASSERT_EQ(sender.size(), 1u) << text.substr(0, 300);
            EXPECT_EQ(sender[0].address, address);
            if (e) e->close();
        }
    }
    EXPECT_TRUE(dialogs.prompts().empty()) << dialogs.prompts().front();
}

// A record that came to the first account carries no line for it, and a line that names no account
// (another program's, a hand edit) is no account: such a message belongs to the first.
TEST_F(ReplyAccount, OnlyAnAccountNumberTheStoreWroteIsTaken) {
    const struct {
        const char* line;
        int account;
    } cases[] = {
        {"X-Message-Account: 1\r\n", 1},   {"X-Message-Account: 19\r\n", 19}, {"x-message-account:  7 \r\n", 7},
        {"X-Message-Account: 20\r\n", 0},  {"X-Message-Account: -1\r\n", 0},  {"X-Message-Account: 1x\r\n", 0},
        {"X-Message-Account: \r\n", 0},    {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        clsMessage m;
        m.CreateFromText(std::string("From: a@b.example\r\nSubject: s\r\n") + c.line + "\r\nbody\r\n", false);
        EXPECT_EQ(m.FromAccount(), c.account);
    }
    // Saved again, a record of the first account loses a stale line; another keeps one line in place.
    clsMessage m;
    m.CreateFromText("From: a@b.example\r\nX-Message-Account: 3\r\nSubject: s\r\n\r\nbody\r\n", false);
    m.setFromAccount(2);
    const std::string raw = m.RawMessage();
    EXPECT_EQ(raw.substr(0, raw.find("Subject")), "From: a@b.example\r\nX-Message-Account: 2\r\n");
    m.setFromAccount(0);
    EXPECT_EQ(m.RawMessage().find("X-Message-Account"), std::string::npos);

    // A message that came with lines of that name keeps none of them: the program's one is written.
    clsMessage crafted;
    crafted.CreateFromText("From: a@b.example\r\nX-Message-Account: 5\r\nSubject: s\r\nX-Message-Account: 6\r\n"
                           "X-Message-Accounting: kept\r\n\r\nbody\r\n",
                           false);
    crafted.setFromAccount(1);
    EXPECT_EQ(crafted.RawMessage().substr(0, crafted.RawMessage().find("X-Receive-Date")),
              "From: a@b.example\r\nX-Message-Account: 1\r\nSubject: s\r\nX-Message-Accounting: kept\r\n");
    clsMessage again;
    again.CreateFromText(crafted.RawMessage(), false);
    EXPECT_EQ(again.FromAccount(), 1);

    // However the sender spells the name, and folded, such a line never outlives the store.
    for (const auto& [line, account] : std::vector<std::pair<std::string, int>>{
             {"x-message-account: 1\r\n", 0}, {"X-Message-Account : 1\r\n", 0}, {"X-MESSAGE-ACCOUNT:\t3\r\n", 0},
             {"X-Message-Account:\r\n 5\r\n", 2}, {"X-Message-Account:\r\n 5\r\n", 0}}) {
        SCOPED_TRACE(line);
        clsMessage forged;
        forged.CreateFromText("From: a@b.example\r\n" + line + "Subject: s\r\n\r\nbody\r\n", false);
        forged.setFromAccount(account);
        clsMessage stored;
        stored.CreateFromText(forged.RawMessage(), false);
        EXPECT_EQ(stored.FromAccount(), account);
        EXPECT_EQ(stored.Subject(), "s");
    }
}

// Mail stored before the store kept the account carries no line for it: addressed to the second
// account's reply address (in any case) and not to the first's, it is answered from the second.
TEST_F(ReplyAccount, OlderMailIsAnsweredFromTheAccountItWasAddressedTo) {
    const struct {
        const char* subject;
        const char* recipients;
        int account;
    } cases[] = {
        {"to work", "To: Alice <Alice@Work.Example>\r\n", 1},
        {"delivered to work", "To: list@lists.example\r\nDelivered-To: alice@work.example\r\n", 1},
        {"copied to work", "To: bob@shop.example\r\nCc: x@y.example, alice@work.example\r\n", 1},
        {"to both", "To: alice@work.example, alice@home.example\r\n", 0},
        {"to neither", "To: list@lists.example\r\n", 0},
        {"a longer address", "To: malice@work.example\r\n", 0},
    };
    for (const auto& c : cases)
        WriteFile(modSubs::InboxPath + "/" + c.subject + ".eml",
                  std::string("From: Bob <bob@shop.example>\r\n") + c.recipients + "Subject: " + c.subject +
                      "\r\nX-Receive-Date: 2025-12-01 09:00:00\r\nX-Message-Read: 1\r\n\r\nHello.\r\n");
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        Pick(c.subject);
        Toolbar("reply");
        QPointer<frmEmail> e = Composed();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->findChild<QComboBox*>("cmbFrom")->currentIndex(), c.account);
        e->close();
    }
}
