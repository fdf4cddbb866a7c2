// The mail-store tools opened from the mailer: the folder menu's search and the archive's rescan.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsCache.h"
#include "mail/model/modMailSubs.h"
#include "mail/settings/frmArchive.h"
#include "mail/settings/frmSearch.h"
#include "platform/Dialogs.h"
#include "testing/ModalSteps.h"

using namespace mailer_testing;

namespace {

using StoreTools = MailerFixture;

// Clicking Inbox before the menu command makes that folder the search's starting folder; the
// subject search then keeps one of the two stored messages.
TEST_F(StoreTools, FolderMenuSearchListsTheSelectedFolderAndOpensResults) {
    Put("Inbox", {.subject = "budget"});
    Put("Inbox", {.subject = "lunch"});
    Open();
    Click("Inbox");
    w->findChild<QAction*>("mnuSearch")->trigger();
    // The menu trigger returns no window, so the loop scans the top-level widgets for a visible
    // search window; if several are visible, the last one found is kept.
    frmSearch* search = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSearch*>(top); s && s->isVisible()) search = s;
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->cmbFolders->currentText().toStdString(), "/Inbox");
    search->txtSubject->setText("budget");
    search->cmdSearch->click();
    ASSERT_EQ(search->listResults->topLevelItemCount(), 1);
    // The current item is set first because the double-click handler is called directly, with no
    // mouse event to choose a row.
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
    // Reset clears earlier scripted answers and recorded prompts, so Asked() below counts only the
    // message boxes of this archive run.
    platform::dialogs::Reset();
    // A default answer is scripted for the message box, so the archive's report is answered
    // without waiting on a user.
    platform::DialogAnswer ok;
    platform::dialogs::Script(platform::kMsgBox, ok);
    // The steps are registered before the toolbar command opens the archive window, and they run
    // once that window is shown.
    testing_support::WhenWindowShown<frmArchive>(
        [](frmArchive& a) {
            // findText gives -1 when the year is not listed, which would leave the year box with
            // no selection.
            a.cmbYear->setCurrentIndex(a.cmbYear->findText("2024"));
            a.cmbMonth->setCurrentIndex(11);
            a.cmbDay->setCurrentIndex(30);
            // OK runs the archive; Exit then closes the window so the toolbar call can return.
            a.cmdOK->click();
            a.cmdExit->click();
        },
        200);
    w->Toolbar1_ButtonMenuClick("settings", "archive");
    // Exactly one box reports the move, and it names one file: only the older message falls in the
    // chosen range.
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt, "1 file(s) moved");
    // Two rows were cached before the move, so a count of 1 shows the Inbox cache was read again
    // after it.
    clsCache* inbox = w->CacheFor(modSubs::InboxPath);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->Count(), 1);
    // Reset again so this test's scripted answers do not reach later tests.
    platform::dialogs::Reset();
}

}  // namespace

namespace {

// Search's Delete moves messages behind the mailer's back: the mailer lists, caches and counts
// them where they went.
TEST_F(StoreTools, SearchDeleteIsFollowedByTheListsAndCounts) {
    // All three are unread; two match the search below.
    Put("Inbox", {.subject = "budget", .read = false});
    Put("Inbox", {.subject = "budget again", .read = false});
    Put("Inbox", {.subject = "lunch", .read = false});
    Open();
    Click("Inbox");
    ASSERT_EQ(Rows(), 3);
    frmSearch* search = w->ShowSearch();
    search->txtSubject->setText("budget");
    search->cmdSearch->click();
    ASSERT_EQ(search->listResults->topLevelItemCount(), 2);
    // Both results are selected so that one Delete acts on them together.
    for (int i = 0; i < 2; ++i) search->listResults->topLevelItem(i)->setSelected(true);
    platform::dialogs::Reset();
    // The Delete asks for confirmation first; the scripted Yes lets it go ahead.
    platform::DialogAnswer yes;
    yes.button = platform::vbYes;
    platform::dialogs::Script(platform::kMsgBox, yes);
    search->mnuPopup->findChild<QAction*>("mnuDelete")->trigger();
    platform::dialogs::Reset();

    // The list, the unread count read from the folder's tag, and the Inbox cache each come down to
    // the one message left.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 1);
    ASSERT_NE(w->CacheFor(modSubs::InboxPath), nullptr);
    EXPECT_EQ(w->CacheFor(modSubs::InboxPath)->Count(), 1);
    // Both went to Deleted, whose cache (when the mailer holds one) counts them too.
    EXPECT_EQ(QDir(QString::fromStdString(modSubs::DeletedPath)).entryList({"*.eml"}, QDir::Files).size(), 2);
    if (clsCache* deleted = w->CacheFor(modSubs::DeletedPath)) {
        EXPECT_EQ(deleted->Count(), 2);
    }
    search->close();
}

}  // namespace
