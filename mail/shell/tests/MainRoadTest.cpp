// The main road in one go, as a user walks it: a first start with the account wizard, a scan of the
// server's three messages (one from a blocked sender), a download, the mailer window with the inbox
// unread, a message previewed and marked read, a reply written and sent through the outbox to a real
// SMTP server, the original marked replied, and a shut-down that leaves every file whole. Real servers
// on loopback: Dovecot for POP3, aiosmtpd on the SMTP port the wizard's account uses by default.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <sys/stat.h>

#include "mail/editor/frmEmail.h"
#include "mail/filters/frmFilters.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmAccountWizard.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/ui/mSHAREDPassword.h"
#include "testing/Pop3Peer.h"
#include "testing/SmtpPeer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;
using shell_test::Trigger;

namespace {

constexpr const char* kPop = "127.0.40.1";
constexpr const char* kSmtp = "127.0.40.2";

std::string Mail(const std::string& from, const std::string& subject, const std::string& id, const std::string& body) {
    return "From: " + from + "\r\nTo: Me Myself <me@example.test>\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
           ">\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\n" + body;
}

// With CORVEX_ROAD_SHOTS set to a folder, each step's window is saved there as a picture, for a
// look at the road under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb).
void Shot(QWidget* window, const std::string& name) {
    const char* folder = getenv("CORVEX_ROAD_SHOTS");
    if (!folder || !window) return;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Fills the wizard's pages once it shows (it runs modally inside the start-up).
void AnswerWizardWhenShown(int triesLeft = 200) {
    QTimer::singleShot(10, [triesLeft] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<frmAccountWizard*>(w); wizard && wizard->isVisible()) {
                Shot(wizard, "00-wizard");
                auto click = [&] { wizard->findChild<QPushButton*>("cmdNext")->click(); };
                auto fill = [&](const char* box, const char* text) { wizard->findChild<QLineEdit*>(box)->setText(text); };
                click();
                fill("txtName", "Me Myself");
                fill("txtEmail", "me@example.test");
                click();
                fill("txtPOP3", kPop);
                fill("txtSMTP", kSmtp);
                click();
                fill("txtUsername", "alice");
                click();
                fill("txtAccountName", "Home");
                click();
                click();   // Finish
                return;
            }
        if (triesLeft > 0) AnswerWizardWhenShown(triesLeft - 1);
        else ADD_FAILURE() << "the wizard was not shown";
    });
}

std::vector<std::string> Files(const std::string& folder, const QStringList& patterns = {"*.eml", "*.EML"}) {
    std::vector<std::string> out;
    for (const QString& f : QDir(QString::fromStdString(folder)).entryList(patterns, QDir::Files))
        out.push_back(f.toStdString());
    return out;
}

struct ServerRow {
    std::string status, from, subject;
    bool operator==(const ServerRow&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ServerRow& r) { return o << "{" << r.status << "|" << r.from << "|" << r.subject << "}"; }

std::vector<ServerRow> ServerRows(QTreeWidget* list) {
    std::vector<ServerRow> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = list->topLevelItem(i);
        out.push_back({r->text(0).toStdString(), r->text(2).toStdString(), r->text(3).toStdString()});
    }
    return out;
}

// The header value of a raw message (first occurrence, names case-blind), without its line end.
std::string Header(const std::string& raw, const std::string& name) {
    const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    const QString h = QString::fromStdString("\r\n" + head);
    const int at = h.indexOf(QString::fromStdString("\r\n" + name + ":"), 0, Qt::CaseInsensitive);
    if (at < 0) return "(none)";
    const int start = at + int(name.size()) + 3;
    return h.mid(start, h.indexOf("\r\n", start) - start).trimmed().toStdString();
}

}  // namespace

TEST(MainRoad, FirstStartScanDownloadReadReplySendAndQuit) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {kPop, "alice", "secret"});
    testing_support::SmtpPeer smtp(f.dir.path(), {kSmtp, "", "", {}, 25});
    const std::vector<std::string> serverMail = {
        Mail("Ann Lee <ann@example.org>", "Lunch on Friday", "lunch1@example.org",
             "Shall we meet at noon?\r\nAnn\r\n"),
        Mail("Bulk Sender <bulk@spam.example>", "Cheap offer", "offer1@spam.example", "Buy now\r\n"),
        Mail("Bob Stone <bob@example.org>", "Quarterly report", "report1@example.org", "Figures attached soon.\r\n")};
    pop.Seed(serverMail);
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    ASSERT_TRUE(smtp.Started()) << smtp.StartError();

    // First start: the wizard writes the account, the scanner window comes up.
    AnswerWizardWhenShown();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    EXPECT_TRUE(main.isVisible());
    const std::string ini = f.File("Corvex.ini");
    for (const std::string& line : {"SERVER0," + std::string(kPop), "SMTP0," + std::string(kSmtp), std::string("UNAME0,alice"),
                                    std::string("REPLYADDRESS0,me@example.test"), std::string("TITLE0,Home")})
        EXPECT_NE(ini.find(line + "\r\n"), std::string::npos) << line;
    Shot(&main, "01-started");

    // Scan: the wizard stores no password, so the first connection asks for it once (remembered).
    platform::DialogAnswer password;
    password.text = "secret";
    password.fields["remember"] = "1";
    f.dialogs.answer(mSHAREDPassword::kDialogKind, password);
    auto runEnded = [&] { return !main.Checking && !main.LastRunEndText.empty(); };
    main.LastRunEndText.clear();
    main.ToolbarButton("scan")->click();
    ASSERT_TRUE(RunUntil(runEnded, 60000)) << pop.Log();
    EXPECT_EQ(f.dialogs.prompts(mSHAREDPassword::kDialogKind),
              std::vector<std::string>{"Enter password for 'alice' on account 'Home'"});
    EXPECT_EQ(main.LastRunEndText, "Process complete");
    std::vector<ServerRow> rows = {{"", "Home", "3 messages"},
                                   {"PASS", "Ann Lee <ann@example.org>", "Lunch on Friday"},
                                   {"PASS", "Bulk Sender <bulk@spam.example>", "Cheap offer"},
                                   {"PASS", "Bob Stone <bob@example.org>", "Quarterly report"}};
    EXPECT_EQ(ServerRows(main.ListServerMail), rows);

    // Block the sender from the row's menu: the list is judged again and keeps the account's count.
    main.ListServerMail->setCurrentItem(main.ListServerMail->topLevelItem(2));
    main.ListServerMail_MouseUp(Qt::LeftButton);
    main.mnublockSender[0]->trigger();
    rows[2].status = "BLOCK";
    EXPECT_EQ(ServerRows(main.ListServerMail), rows);
    EXPECT_EQ(pop.Remaining().size(), 3u);   // a scan only looks
    Shot(&main, "02-scanned");
    EXPECT_EQ(f.File("Corvex.ini").find("PWD0,secret"), std::string::npos);   // never stored in the clear

    // Download (Send and Receive's "Download Mail from all active accounts"): the good ones reach the
    // inbox; nothing is asked again.
    main.LastRunEndText.clear();
    QAction* download = nullptr;
    for (QAction* a : main.ToolbarButton("upanddown")->menu()->actions())
        if (a->text() == "Download Mail from all active accounts") download = a;
    ASSERT_NE(download, nullptr);
    main.Toolbar1_ButtonMenuClick("upanddown", download);
    ASSERT_TRUE(RunUntil(runEnded, 60000)) << pop.Log();
    EXPECT_EQ(f.dialogs.prompts(mSHAREDPassword::kDialogKind).size(), 1u);
    const std::vector<std::string> inbox = Files(modSubs::InboxPath);
    ASSERT_EQ(inbox.size(), 2u) << f.File("log.txt");
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 2);

    Shot(&main, "03-downloaded");
    // The mailer window: the inbox lists both messages unread.
    main.ToolbarButton("mailer")->click();
    ASSERT_TRUE(main.IsMailerVisible());
    EXPECT_FALSE(main.isVisible());
    frmMailer& m = *main.fMailer;
    MessageListModel& list = *m.ListModel();
    ASSERT_TRUE(RunUntil([&] { return list.Count() == 2; }, 5000));
    std::map<std::string, int> rowOf;
    for (int r = 0; r < list.Count(); ++r) rowOf[list.CellText(r, MessageListModel::ColSubject)] = r;
    ASSERT_EQ(rowOf.size(), 2u);
    ASSERT_TRUE(rowOf.count("Lunch on Friday") && rowOf.count("Quarterly report"));
    EXPECT_EQ(list.CountBold(), 2);
    EXPECT_EQ(list.CellText(rowOf["Lunch on Friday"], MessageListModel::ColFrom), "Ann Lee");
    Shot(&m, "04-mailer");

    // Selecting "Lunch on Friday" previews it; Ctrl+R marks it read: the file takes its read name.
    const int lunch = rowOf["Lunch on Friday"];
    QTreeView* view = m.MessageList();
    auto clickRow = [&](int row) {
        const QPoint at = view->visualRect(list.index(row, MessageListModel::ColSubject)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &click);
        }
    };
    clickRow(rowOf["Quarterly report"]);
    ASSERT_TRUE(m.cPreviewMessage);
    EXPECT_EQ(m.cPreviewMessage->Subject(), "Quarterly report");
    clickRow(lunch);
    EXPECT_EQ(m.SelectedRows(), std::vector<int>{lunch});
    ASSERT_TRUE(m.cPreviewMessage);
    EXPECT_EQ(m.cPreviewMessage->Subject(), "Lunch on Friday");
    ASSERT_EQ(m.PreviewHeaderLines().size(), 2u);
    EXPECT_NE(m.PreviewHeaderLines()[0].find("Ann Lee <ann@example.org>"), std::string::npos);
    EXPECT_NE(m.PreviewHeaderLines()[1].find("Lunch on Friday"), std::string::npos);
    EXPECT_NE(m.findChild<QTextEdit*>("txtMessage")->toPlainText().toStdString().find("Shall we meet at noon?"), std::string::npos);
    const std::string unreadName = QFileInfo(QString::fromStdString(m.cPreviewMessage->Filename())).fileName().toStdString();
    Trigger(m, "keyMarkRead");
    EXPECT_FALSE(list.RowAt(lunch).bold);
    EXPECT_EQ(list.CountBold(), 1);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 1);
    std::string lunchFile;
    for (const std::string& name : Files(modSubs::InboxPath))
        if (QString::fromStdString(name).compare(QString::fromStdString(unreadName), Qt::CaseInsensitive) == 0) lunchFile = name;
    ASSERT_FALSE(lunchFile.empty());
    EXPECT_EQ(lunchFile, QString::fromStdString(unreadName).toLower().toStdString());
    EXPECT_NE(lunchFile, unreadName);
    const std::string lunchPath = modSubs::InboxPath + "/" + lunchFile;
    ASSERT_TRUE(modLoadSaveMsg::ReadFullMessage(lunchPath));
    EXPECT_TRUE(modLoadSaveMsg::ReadFullMessage(lunchPath)->Read());
    Shot(&m, "05-previewed-read");

    // Reply: a message window with "Re: ", the sender as recipient and the quoted text.
    Trigger(m, "reply");
    QPointer<frmEmail> reply = qobject_cast<frmEmail*>(m.LastMessageWindow());
    ASSERT_FALSE(reply.isNull());
    EXPECT_TRUE(reply->isVisible());
    EXPECT_TRUE(reply->WritingMode());
    EXPECT_EQ(reply->findChild<QLineEdit*>("txtSubject")->text(), "Re: Lunch on Friday");
    EXPECT_NE(reply->findChild<QLineEdit*>("txtTo")->text().toStdString().find("ann@example.org"), std::string::npos);
    EXPECT_NE(reply->BodyText().find("> Shall we meet at noon?"), std::string::npos) << reply->BodyText();
    EXPECT_NE(reply->BodyText().find("Ann Lee wrote: "), std::string::npos);
    EXPECT_NE(reply->findChild<QComboBox*>("cmbFrom")->currentText().toStdString().find("me@example.test"), std::string::npos);
    reply->findChild<QTextEdit*>("TB1")->textCursor().insertText("Noon is fine.");
    Shot(reply, "06-reply");

    // Send: the reply waits in the outbox; the window closes.
    Trigger(*reply, "send");
    EXPECT_TRUE(RunUntil([&] { return Files(modSubs::OutboxPath).size() == 1; }, 5000));
    EXPECT_TRUE(reply.isNull() || !reply->isVisible());   // the window is unloaded

    // Upload (the mailer's F3): aiosmtpd gets the reply from the account's reply address.
    Trigger(m, "keyUpload");
    ASSERT_TRUE(RunUntil([&] { return !main.Sending && !smtp.Messages().empty(); }, 60000)) << f.File("log.txt");
    ASSERT_EQ(smtp.Messages().size(), 1u);
    const std::vector<testing_support::ReceivedMail> received = smtp.Messages();
    const testing_support::ReceivedMail& sent = received[0];
    EXPECT_EQ(sent.mailFrom, "me@example.test");
    EXPECT_EQ(sent.rcptTos, std::vector<std::string>{"ann@example.org"});
    EXPECT_EQ(Header(sent.content, "From"), "\"Me Myself\" <me@example.test>") << sent.content;   // the account's name and reply address
    EXPECT_NE(Header(sent.content, "To").find("ann@example.org"), std::string::npos);
    EXPECT_EQ(Header(sent.content, "Subject"), "Re: Lunch on Friday");
    EXPECT_EQ(Header(sent.content, "In-Reply-To"), "<lunch1@example.org>");
    EXPECT_NE(sent.content.find("Noon is fine."), std::string::npos);
    EXPECT_NE(sent.content.find("> Shall we meet at noon?"), std::string::npos);
    // Mail without a login that went in clear is named too.
    EXPECT_EQ(main.PanelText(2), "Upload Complete; mail sent unencrypted: 127.0.40.2");
    EXPECT_TRUE(Files(modSubs::OutboxPath).empty());
    EXPECT_EQ(Files(modSubs::SentItemsPath).size(), 1u);
    Shot(&m, "07-sent");

    // The original is marked replied, its body and read mark kept.
    const auto original = modLoadSaveMsg::ReadFullMessage(lunchPath);
    ASSERT_TRUE(original);
    EXPECT_TRUE(original->Replied);
    EXPECT_TRUE(original->Read());
    EXPECT_NE(original->MessageBody().find("Shall we meet at noon?"), std::string::npos);

    // Quit: every file is whole afterwards.
    main.ExitProg();
    EXPECT_TRUE(f.ended.has_value());
    const std::string after = f.File("Corvex.ini");
    EXPECT_NE(after.find("SERVER0," + std::string(kPop) + "\r\n"), std::string::npos);
    EXPECT_NE(after.find("REPLYADDRESS0,me@example.test\r\n"), std::string::npos);
    EXPECT_TRUE(Files(f.dir.path(), {"*.tmp", "*.new", "*~"}).empty());
    EXPECT_TRUE(Files(modSubs::InboxPath, {"*.tmp", "*.new", "*~"}).empty());
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 1);
    for (const std::string& name : Files(modSubs::InboxPath)) {
        const auto msg = modLoadSaveMsg::ReadFullMessage(modSubs::InboxPath + "/" + name);
        ASSERT_TRUE(msg) << name;
        EXPECT_FALSE(msg->MessageBody().empty()) << name;
    }
    // The inbox's cache was written whole: it ends with its closing tag.
    const std::string cache = testing_support::TempFolder::read(modSubs::InboxPath + "/cache.xml");
    ASSERT_FALSE(cache.empty());
    const QString trimmed = QString::fromStdString(cache).trimmed();
    EXPECT_TRUE(trimmed.startsWith("<") && trimmed.endsWith(">")) << cache;
}
