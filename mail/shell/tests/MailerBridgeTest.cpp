// The scanner window's side of the mailer window: switching to it, new mail while it is loaded, and
// its layout surviving a quit.
#include <QTreeWidget>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "shared/cSHAREDSettings.h"

using shell_test::ShellFolder;

TEST(MailerBridge, SwitchingLoadsTheMailerOnceAndCopiesTheServerList) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    ASSERT_NE(main.fMailer, nullptr);
    EXPECT_FALSE(main.IsMailerLoaded());   // created at start-up, not loaded

    // A row the scanner listed before the mailer was ever shown is in the mailer's copy at the
    // first switch, not only at the second.
    new QTreeWidgetItem(main.ListServerMail, {"", "1", "ann@example.org", "Before"});
    main.show();
    main.SwitchToMailer();
    EXPECT_TRUE(main.IsMailerLoaded());
    EXPECT_TRUE(main.IsMailerVisible());
    ASSERT_EQ(main.fMailer->ServerMailList()->topLevelItemCount(), 1);
    EXPECT_EQ(main.fMailer->ServerMailList()->topLevelItem(0)->text(3), "Before");
    main.ListServerMail->clear();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.MainSettings().sGet("MainWindowState", 9).toLong(), 0);
    EXPECT_EQ(main.fMailer->SelectedNode(), main.fMailer->GetNodeIndexFromFolder(modSubs::InboxPath));

    // Rows of the scanner's server list reach the mailer's copy with their colours.
    auto* row = new QTreeWidgetItem(main.ListServerMail, {"SPAM?", "2", "x@example.org", "Offer"});
    row->setForeground(0, QColor(Qt::red));
    main.fMailer->hide();
    main.SwitchToMailer();
    QTreeWidget* copy = main.fMailer->ServerMailList();
    ASSERT_EQ(copy->topLevelItemCount(), 1);
    EXPECT_EQ(copy->topLevelItem(0)->text(3), "Offer");
    EXPECT_EQ(copy->topLevelItem(0)->foreground(0).color(), QColor(Qt::red));

    // A download stored in the shown inbox is listed at once.
    auto msg = std::make_shared<clsMessage>();
    msg->CreateFromText("From: Ann <ann@example.org>\r\nSubject: fresh\r\n\r\nHi\r\n", false);
    const std::string file = modSubs::InboxPath + "/FRESH.EML";
    msg->setFilename(file);
    ASSERT_TRUE(modLoadSaveMsg::SaveMessage(*msg));
    main.MailerAddNewMessage(file, modSubs::InboxPath, msg);
    ASSERT_EQ(main.fMailer->ListModel()->Count(), 1);
    EXPECT_EQ(main.fMailer->ListModel()->CellText(0, MessageListModel::ColSubject), "fresh");
}

TEST(MailerBridge, QuittingKeepsTheMailersLayoutForTheNextStart) {
    ShellFolder f;
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    main.SwitchToMailer();
    main.fMailer->TreeViewWidth = 3210;
    main.ExitProg();
    ASSERT_TRUE(f.ended);
    cSHAREDSettings saved;
    saved.LoadSettings(f.dir.file("Corvex.ini"));
    EXPECT_EQ(saved.sGet("TreeViewWidth", 0).toDouble(), 3210);
    EXPECT_TRUE(saved.IsSettingPresent("MLR_SUBJECTWIDTH"));
    EXPECT_TRUE(saved.IsSettingPresent("MailerWidth"));
}
