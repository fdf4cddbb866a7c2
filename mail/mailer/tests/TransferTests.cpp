// What the mailer window shows while the scanner window moves mail (flash, stop pictures, status
// texts, outbox refresh), its server strip and reminder list, and the commands that act locally.
#include <QAction>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/modLoadSaveMsg.h"
#include "shared/cSharedDateSubs.h"

using namespace mailer_testing;

namespace {
struct Transfer : MailerFixture {
    void Trigger(const char* name) {
        if (auto* a = w->findChild<QAction*>(name)) a->trigger();
        else if (auto* s = w->findChild<QShortcut*>(name)) emit s->activated();
        else ADD_FAILURE() << "no control " << name;
    }
    QTimer* Flash() { return w->findChild<QTimer*>("Timer2"); }
    // A server-list row as the scanner window adds it: its key is the message's ID.
    QTreeWidgetItem* ServerRow(const std::string& key, const std::string& subject) {
        auto* row = new QTreeWidgetItem(w->ServerMailList(), {"PASS", "1", "ann@example.org", QString::fromStdString(subject)});
        row->setData(0, Qt::UserRole, QString::fromStdString(key));
        return row;
    }
};
}  // namespace

TEST_F(Transfer, TransferCommandsShowStopPicturesUntilTheRunEnds) {
    MakeFolders({"Inbox"});
    Open();
    // button or key, the picture that shows the run, whether the window icon flashes
    struct Case {
        const char* control;
        const char* stoppedButton;   // nullptr: a scan picture
        bool scanDel;
        bool flashes;
    };
    const Case cases[] = {
        {"upanddown", "upanddown", false, true}, {"sendrcvdel", "sendrcvdel", false, true},
        {"keyDownload", "upanddown", false, true}, {"keyDownloadClear", "upanddown", false, true},
        {"keyScan", nullptr, false, false},        {"keyScanClear", nullptr, true, false},
        {"mnuScanActive", nullptr, false, false},  {"mnuScanCleanActive", nullptr, true, false},
    };
    for (const Case& c : cases) {
        Trigger(c.control);
        if (c.stoppedButton) {
            EXPECT_EQ(w->ButtonPicture(c.stoppedButton), "stop") << c.control;
        } else {
            EXPECT_TRUE(w->ScanPictureStopped(c.scanDel)) << c.control;
        }
        EXPECT_EQ(w->IconFlashing(), c.flashes) << c.control;
        if (c.flashes) {
            EXPECT_EQ(Flash()->interval(), 1000);
        }

        w->NotifyFinishedGettingMail("Process complete");
        EXPECT_EQ(w->StatusPanelText(2), "Process complete");
        EXPECT_FALSE(w->IconFlashing()) << c.control;
        EXPECT_EQ(w->ButtonPicture("upanddown"), "sendreceive");
        EXPECT_EQ(w->ButtonPicture("sendrcvdel"), "sendrcvdel");
        EXPECT_FALSE(w->ScanPictureStopped(false));
        EXPECT_FALSE(w->ScanPictureStopped(true));
    }
    // "Get mail from ..." > "Active accounts" asks for a download but shows nothing of it.
    QSignalSpy download(w.get(), SIGNAL(DownloadMail()));
    Trigger("mnuDownloadActive");
    EXPECT_EQ(download.count(), 1);
    EXPECT_FALSE(w->IconFlashing());
    EXPECT_EQ(w->ButtonPicture("upanddown"), "sendreceive");
}

TEST_F(Transfer, FlashTicksAlternateAndANotificationWithoutFlashOnlyResetsTheIcon) {
    MakeFolders({"Inbox"});
    Open();
    w->ScannerIcon = QIcon(QPixmap(8, 8));
    Trigger("upanddown");
    const int first = w->FlashPhase();
    QMetaObject::invokeMethod(Flash(), "timeout");
    EXPECT_NE(w->FlashPhase(), first);
    QMetaObject::invokeMethod(Flash(), "timeout");
    EXPECT_EQ(w->FlashPhase(), first);
    w->NotifyFinishedSendingMail("Upload Complete");
    EXPECT_FALSE(w->IconFlashing());
    EXPECT_EQ(w->windowIcon().cacheKey(), w->ScannerIcon.cacheKey());
    w->NotifyFinishedSendingMail("Done");
    EXPECT_EQ(w->windowIcon().cacheKey(), w->ScannerIcon.cacheKey());
    EXPECT_EQ(w->StatusPanelText(2), "Done");
}

TEST_F(Transfer, EndOfUploadRelistsTheOutboxOnlyWhenItIsShown) {
    MakeFolders({"Inbox", "Outbox", "Sent Items"});
    Put("Inbox", {"inmail"});
    Open();
    ASSERT_EQ(Rows(), 1);
    // Inbox shown: a message stored meanwhile does not appear, the list is not refilled.
    Put("Inbox", {"later"});
    w->NotifyFinishedSendingMail("Upload Complete");
    EXPECT_EQ(Rows(), 1);

    Click("Outbox");
    EXPECT_EQ(Rows(), 0);
    Put("Outbox", {"queued", false});
    w->NotifyFinishedSendingMail("Upload Failed");
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"queued"});
}

// The scanner window makes the window at its start and talks to it long before anyone opens it:
// new mail, colours, fonts, the end of a run, progress texts and the reminder list reach a window
// never shown, which then opens whole; one never shown at all unloads without a trace.
TEST_F(Transfer, AWindowNeverShownAnswersTheScannerWindowsCalls) {
    MakeFolders({"Inbox"});
    {
        frmMailer never;
        never.SetNodeColours();
        never.SetFontSizes();
        never.UnloadNowPlease();
        EXPECT_FALSE(store.main.IsSettingPresent("MailerWindowState"));
    }
    w = std::make_unique<frmMailer>();
    const std::string file = Put("Inbox", {.subject = "arrived", .read = false});
    w->AddNewMessage(file, modSubs::InboxPath, modLoadSaveMsg::ReadMessageHeaders(file));
    w->SetNodeColours();
    w->SetFontSizes();
    SetSharedDatesLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    w->ShowEvents("0001,05/03/2024,Dentist\r\n");
    SetSharedDatesLocale(std::nullopt);
    w->NotifyFinishedGettingMail("1 arrived");
    w->ShowProgressMsg("Checking Home");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->StatusPanelText(2), "Checking Home");
    w->ShowMailer();
    ASSERT_TRUE(w->Loaded);
    EXPECT_EQ(w->EventsList()->topLevelItemCount(), 1);
    w->NodeClick(NodeOf("Inbox"));
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"arrived"});
}

TEST_F(Transfer, ProgressTextsGoToTheSecondPanel) {
    MakeFolders({"Inbox"});
    Open();
    w->ShowProgressMsg("Receiving message 3 of 7");
    EXPECT_EQ(w->StatusPanelText(2), "Receiving message 3 of 7");
}

TEST_F(Transfer, ServerStripRequestsNameRowsByTheirKeys) {
    MakeFolders({"Inbox"});
    Open();
    QSignalSpy read(w.get(), &frmMailer::ReadServerMessage);
    // Nothing selected, then a selected row without a key: nothing is asked.
    w->ReadSelectedServerMessage();
    QTreeWidgetItem* account = ServerRow("", "Home");
    account->setSelected(true);
    w->ServerMailList()->setCurrentItem(account);
    w->ReadSelectedServerMessage();
    EXPECT_EQ(read.count(), 0);

    QTreeWidgetItem* a = ServerRow("a1@example.org", "Lunch");
    QTreeWidgetItem* b = ServerRow("b2@example.org", "Offer");
    QTreeWidgetItem* c = ServerRow("c3@example.org", "Report");
    w->ServerMailList()->clearSelection();
    w->ServerMailList()->setCurrentItem(b);
    Trigger("mnuReadServer");
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read.at(0).at(0).value<std::string>(), "b2@example.org");

    // A row gone before the command does not shift the others: each is named by its key.
    delete a;
    account->setSelected(true);
    c->setSelected(true);
    b->setSelected(false);
    QSignalSpy mark(w.get(), &frmMailer::MarkServerMail);
    QSignalSpy block(w.get(), &frmMailer::BlockOrUnblockRecip);
    Trigger("mnuMarkServerJunk");
    Trigger("mnuUnblockRecip");
    ASSERT_EQ(mark.count(), 1);
    EXPECT_TRUE(mark.at(0).at(0).toBool());
    EXPECT_EQ(mark.at(0).at(1).value<std::vector<std::string>>(), std::vector<std::string>{"c3@example.org"});
    ASSERT_EQ(block.count(), 1);
    EXPECT_TRUE(block.at(0).at(0).toBool());
    EXPECT_EQ(block.at(0).at(1).value<std::vector<std::string>>(), std::vector<std::string>{"c3@example.org"});

    // The right button's release pops the menu up.
    QTest::mouseRelease(w->ServerMailList()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(menusShown.back(), "mnuServer");
}

TEST_F(Transfer, ReminderListShowsEachEventWithItsColourAndShortDate) {
    MakeFolders({"Inbox"});
    SetSharedDatesLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Open();
    w->ShowEvents("0000,05/03/2024,Dentist\r\n0003,08/03/2024,Call Ann, Bob and Cy\r\n0004,09/03/2024,Later\r\n"
                  "0009,14/03/2024,Team lunch [SHARED]\r\n\r\nno comma here\r\n0001,not a date,Stray\r\n");
    SetSharedDatesLocale(std::nullopt);
    QTreeWidget* list = w->EventsList();
    struct Want {
        const char* days;
        const char* description;
        const char* date;
        QColor colour;   // invalid: the default text colour
    };
    const Want want[] = {{"0000", "Dentist", "05/03/24", QColor(192, 0, 0)},
                         {"0003", "Call Ann, Bob and Cy", "08/03/24", QColor(0, 128, 0)},
                         {"0004", "Later", "09/03/24", QColor()},
                         {"0009", "Team lunch [SHARED]", "14/03/24", QColor(0, 0, 255)}};
    ASSERT_EQ(list->topLevelItemCount(), int(std::size(want)));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        EXPECT_EQ(row->text(0).toStdString(), want[i].days);
        EXPECT_EQ(row->text(1).toStdString(), want[i].description);
        EXPECT_EQ(row->text(2).toStdString(), want[i].date);
        for (int c = 0; c < 3; ++c) {
            if (want[i].colour.isValid()) {
                EXPECT_EQ(row->foreground(c).color(), want[i].colour) << i << "/" << c;
            } else {
                EXPECT_EQ(row->foreground(c).style(), Qt::NoBrush) << i << "/" << c;
            }
        }
    }
    w->ShowEvents("");
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(Transfer, UnreadButtonCyclesTheFoldersViewMarkers) {
    MakeFolders({"Inbox"});
    Put("Inbox", {"old", true});
    Put("Inbox", {"new", false});
    Open();
    const std::string inbox = modSubs::InboxPath;
    ASSERT_EQ(Rows(), 2);
    Trigger("unread");
    EXPECT_TRUE(frmMailer::IsUnreadOnlyFolder(inbox));
    EXPECT_EQ(Column(MessageListModel::ColSubject), std::vector<std::string>{"new"});
    Trigger("unread");
    EXPECT_FALSE(frmMailer::HasUnreadOnlyMarker(inbox));
    EXPECT_EQ(Rows(), 2);

    // Ctrl held at a key-down counts only while a message row is selected.
    w->MessageList()->clearSelection();
    QTest::keyPress(w->MessageList(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(w->CtrlFlag());
    Trigger("unread");
    EXPECT_TRUE(frmMailer::IsUnreadOnlyFolder(inbox));
    Trigger("unread");
    w->MessageList()->selectAll();
    QTest::keyPress(w->MessageList(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(w->CtrlFlag());
    Trigger("unread");
    EXPECT_TRUE(frmMailer::IsUnreadHighOnlyFolder(inbox));
    EXPECT_FALSE(frmMailer::IsUnreadOnlyFolder(inbox));
    QTest::keyRelease(w->MessageList(), Qt::Key_Control);
    EXPECT_FALSE(w->CtrlFlag());
}

TEST_F(Transfer, LocalCommandsReachTheirWindows) {
    MakeFolders({"Inbox"});
    Put("Inbox", {"one"});
    Put("Inbox", {"two"});
    Open();
    int bayes = 0;
    std::vector<bool> edited;
    frmMailer::ShowBayesWindow = [&](QWidget*) { ++bayes; };
    frmMailer::EditFilterSet = [&](bool local, QWidget*) { edited.push_back(local); };
    Trigger("filters");
    Trigger("editlocal");
    Trigger("editserver");
    frmMailer::ShowBayesWindow = nullptr;
    frmMailer::EditFilterSet = nullptr;
    EXPECT_EQ(bayes, 1);
    EXPECT_EQ(edited, (std::vector<bool>{true, false}));

    // The help menu is the Help button's drop-down; the button itself opens the help.
    EXPECT_EQ(w->findChild<QAction*>("help")->menu(), w->findChild<QMenu*>("mnuHelpP"));

    w->MessageList()->clearSelection();
    w->MessageList()->setFocus();
    Trigger("keySelectAll");
    EXPECT_EQ(w->SelectedRows().size(), 2u);

    // Rescanning a folder reads the disk again; it starts no server scan.
    QSignalSpy any(w.get(), SIGNAL(Scan()));
    Trigger("rescanfolder");
    EXPECT_EQ(any.count(), 0);
}
