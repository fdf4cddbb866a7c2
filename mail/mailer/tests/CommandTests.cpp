// The mailer window's toolbar buttons, button menus and keys raise their requests to the scanner
// window.
#include <QAction>
#include <QShortcut>
#include <QSignalSpy>

#include "mail/mailer/tests/MailerTestSupport.h"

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
        EXPECT_EQ(spy.count(), 1) << c.control;
    }
    // The scanner button and the quit entry hide the window before asking.
    EXPECT_FALSE(w->isVisible());
}
