// The mailer window's toolbar buttons, button menus and keys raise their requests to the scanner
// window.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <string>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/StoreSettings.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

using namespace mailer_testing;

namespace {
struct Commands : MailerFixture {};
}  // namespace

TEST_F(Commands, ButtonsMenusAndKeysRaiseTheirEvents) {
    MakeFolders({"Inbox"});
    Open();
    struct Case {
        const char* control;   // a toolbar button or menu entry (QAction) or a key (QShortcut)
        const char* signal;
    };
    const Case cases[] = {
        {"scanner", SIGNAL(ShowScanner())},     {"zorbel", SIGNAL(ShowZorbel())},
        {"settings", SIGNAL(ShowSettings())},   {"upanddown", SIGNAL(DownloadMail())},
        {"sendrcvdel", SIGNAL(UpDownWithClear())}, {"quit", SIGNAL(QuitProg())},
        {"keyScanner", SIGNAL(ShowScanner())},  {"keyDownload", SIGNAL(DownloadMailNoUpload())},
        {"keyDownloadClear", SIGNAL(DLWithClear())}, {"keyUpload", SIGNAL(UploadMail())},
        {"keyScan", SIGNAL(Scan())},            {"keyScanClear", SIGNAL(ScanDel())},
    };
    for (const Case& c : cases) {
        QSignalSpy spy(w.get(), c.signal);
        if (auto* a = w->findChild<QAction*>(c.control)) a->trigger();
        else if (auto* s = w->findChild<QShortcut*>(c.control)) emit s->activated();
        else ADD_FAILURE() << "no control " << c.control;
        // Quitting unloads this window, whose menu ran the command: it is asked for only once the
        // command has returned.
        if (std::string(c.control) == "quit") { EXPECT_EQ(spy.count(), 0); }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(spy.count(), 1) << c.control;
    }
    // The scanner button hides the window before asking.
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Commands, AccountMenusListEveryConfiguredAccountIncludingTheFirst) {
    MakeFolders({"Inbox"});
    cSHAREDSettings& s = store_settings::MainStore();
    s.sSet("UNAME0", "zero");
    s.sSet("TITLE0", "Home");
    s.sSet("UNAME3", "three");
    Open();
    w->SetupAccountMenus();
    auto* home = w->findChild<QAction*>("mnuScanSpecific0");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->text().toStdString(), "Scan Home");
    EXPECT_TRUE(w->findChild<QAction*>("mnuDownloadSpecific3")->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>("mnuDownloadSpecific1")->isVisible());
    QSignalSpy spy(w.get(), SIGNAL(DLFrom(int)));
    w->findChild<QAction*>("mnuDownloadSpecific0")->trigger();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
}

// A real click on the Help button opens the help, and so does F1 from anywhere in the window; the
// button's arrow offers the help menu with "Help File" and "About". Here the pages are missing, so
// the box names them.
TEST_F(Commands, HelpButtonAndF1OpenTheHelp) {
    MakeFolders({"Inbox"});
    testing_support::TempFolder installed;   // the program's folder, without its help pages
    platform::SetExecutableFolder(installed.path());
    testing_support::ScriptedDialogs dialogs;
    Open();
    const std::string missing = "Cannot find help file " + installed.file("Help/Index.htm");

    auto* bar = w->findChild<QToolBar*>("Toolbar1");
    QWidget* button = bar->widgetForAction(w->findChild<QAction*>("help"));
    ASSERT_TRUE(button && button->isVisible());
    // Left of the arrow: the button itself.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(button->height() / 2, button->height() / 2));
    EXPECT_EQ(dialogs.prompts(), std::vector<std::string>{missing});
    EXPECT_TRUE(menusShown.empty());
    QMenu* menu = w->findChild<QAction*>("help")->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "mnuHelpP");
    EXPECT_TRUE(menu->findChild<QAction*>("mnuAbout"));

    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->MessageList()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(dialogs.prompts(), (std::vector<std::string>{missing, missing}));
    w->findChild<QAction*>("mnuHelpFile")->trigger();
    EXPECT_EQ(dialogs.prompts(), (std::vector<std::string>{missing, missing, missing}));
    platform::SetExecutableFolder(std::nullopt);
}
