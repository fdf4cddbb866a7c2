// The mail-store tools opened from the mailer: the folder menu's search and the archive's rescan.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "mail/settings/frmArchive.h"
#include "mail/settings/frmSearch.h"
#include "platform/Dialogs.h"
#include "testing/ModalSteps.h"

using namespace mailer_testing;

namespace {

using StoreTools = MailerFixture;

TEST_F(StoreTools, FolderMenuSearchListsTheSelectedFolderAndOpensResults) {
    Put("Inbox", {.subject = "budget"});
    Put("Inbox", {.subject = "lunch"});
    Open();
    Click("Inbox");
    w->findChild<QAction*>("mnuSearch")->trigger();
    frmSearch* search = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSearch*>(top); s && s->isVisible()) search = s;
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->cmbFolders->currentText().toStdString(), "/Inbox");
    search->txtSubject->setText("budget");
    search->cmdSearch->click();
    ASSERT_EQ(search->listResults->topLevelItemCount(), 1);
    search->listResults->setCurrentItem(search->listResults->topLevelItem(0));
    search->listResults_DblClick();
    ASSERT_NE(w->LastMessageWindow(), nullptr);
    w->LastMessageWindow()->close();
    search->close();
}

TEST_F(StoreTools, ArchiveThatMovedMailRescansTheCaches) {
    Put("Inbox", {.subject = "old", .received = "2024-03-01 09:00:00"});
    Put("Inbox", {.subject = "new", .received = "2025-12-08 09:00:00"});
    Open();
    Click("Inbox");
    ASSERT_EQ(Rows(), 2);
    platform::dialogs::Reset();
    platform::DialogAnswer ok;
    platform::dialogs::Script(platform::kMsgBox, ok);
    testing_support::WhenWindowShown<frmArchive>(
        [](frmArchive& a) {
            a.cmbYear->setCurrentIndex(a.cmbYear->findText("2024"));
            a.cmbMonth->setCurrentIndex(11);
            a.cmbDay->setCurrentIndex(30);
            a.cmdOK->click();
            a.cmdExit->click();
        },
        200);
    w->Toolbar1_ButtonMenuClick("settings", "archive");
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt, "1 file(s) moved");
    clsCache* inbox = w->CacheFor(modSubs::InboxPath);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->Count(), 1);
    platform::dialogs::Reset();
}

}  // namespace
