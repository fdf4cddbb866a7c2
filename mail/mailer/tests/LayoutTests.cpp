// The mailer window's size, pane arrangement and the layout state it keeps in Corvex.ini.
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <unistd.h>

#include "mail/editor/MailPictures.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "shared/cSHAREDSettings.h"
#include "shared/ui/ElidingLabel.h"
#include "shared/ui/WindowPlacement.h"
#include "testing/RunUntil.h"

using namespace mailer_testing;

namespace {
struct Layout : MailerFixture {
    cSHAREDSettings& Main() { return store.main; }
    double Twips(int px) { return px * 15.0; }
    double OuterW() { return Twips(w->frameGeometry().width()); }
    double OuterH() { return Twips(w->frameGeometry().height()); }
    QWidget* Child(const char* name) { return w->findChild<QWidget*>(name); }
    // A place and size, well inside the screen, that the next opening takes and un-maximising goes back to.
    QRect StoreNormalPlace() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect normal(area.left() + 40, area.top() + 30, std::min(1150, area.width() - 100), 700);
        Main().sSet("MailerWidth", Twips(normal.width()));
        Main().sSet("MailerHeight", Twips(normal.height()));
        Main().sSet("MailerLeft", Twips(normal.left()));
        Main().sSet("MailerTop", Twips(normal.top()));
        return normal;
    }
    void Mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
};
}  // namespace

// The first start opened the window at the screen's top-left corner: it opens in the middle.
TEST_F(Layout, FirstStartGivesTheMinimumSizeCentredAndTheDefaultShares) {
    Open();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_NEAR(OuterW(), 9864, 15);
    EXPECT_NEAR(OuterH(), 8500, 15);
    const QPoint centre = w->frameGeometry().center(), middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(std::abs(centre.x() - middle.x()), 1) << centre.x();
    EXPECT_LE(std::abs(centre.y() - middle.y()), 1) << centre.y();
    EXPECT_EQ(w->TreeViewWidth, 2580);
    EXPECT_EQ(w->ServerListHeight, 1380);
    // Tree A - 600, reminder list the remaining 500 less the gap, message list (A - 200) / 2.
    EXPECT_FLOAT_EQ(w->TreeViewHeight + 600, 2 * w->ListViewHeight + 200);
    EXPECT_NEAR(Twips(Child("ListEvents")->height()), 500, 15);
    EXPECT_NEAR(Twips(Child("TreeView1")->width()), 2580, 15);
    EXPECT_NEAR(Twips(Child("ListServerMail")->height()), 1380, 15);
    EXPECT_NEAR(Twips(Child("ListView1")->height()), w->ListViewHeight, 15);
    EXPECT_GE(Twips(Child("picMsg")->height()), 800 - 15);
    EXPECT_EQ(w->windowTitle(), "Corvex by Vantrel Software");
}

TEST_F(Layout, StoredSizesAreHeldToTheirBounds) {
    Main().sSet("MailerWidth", 5000);
    Main().sSet("MailerHeight", 4000);
    Main().sSet("TreeViewHeight", 100);
    Main().sSet("ServerListHeight", 200);
    Main().sSet("ListViewHeight", 700);
    Main().sSet("TreeViewWidth", 100);
    Open();
    EXPECT_NEAR(OuterW(), 9864, 15);
    EXPECT_NEAR(OuterH(), 8500, 15);
    EXPECT_EQ(w->TreeViewHeight, 500);
    EXPECT_EQ(w->ServerListHeight, 300);
    EXPECT_EQ(w->ListViewHeight, 1200);
    EXPECT_EQ(w->TreeViewWidth, 500);

    w->TreeViewWidth = 99999;
    w->ServerListHeight = 99999;
    w->ResizeControls();
    EXPECT_FLOAT_EQ(w->TreeViewWidth, float(OuterW() - 500));
    EXPECT_FLOAT_EQ(w->ServerListHeight, float(0.75 * OuterH()));

    // Made smaller than the minimum, the window springs back.
    w->resize(200, 150);
    EXPECT_GE(OuterW(), 9864 - 15);
    EXPECT_GE(OuterH(), 8500 - 15);
}

TEST_F(Layout, AWindowWiderThanTheScreenOpensScreenWideAtTheLeft) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Main().sSet("MailerWidth", float(Twips(screen.width()) * 0.97));
    Main().sSet("MailerHeight", 8500);
    Open();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_NEAR(OuterW(), Twips(screen.width()), 15);
    EXPECT_EQ(w->frameGeometry().left(), 0);
    EXPECT_NEAR(OuterH(), 8500, 15);
}

TEST_F(Layout, TheLayoutIsSavedAndRestoredByteForByte) {
    Main().sSet("TreeViewWidth", 3000);
    Main().sSet("MessageViewHeight", 1234);
    Main().sSet("MailerWidth", 10500);
    Open();
    w->MessageList()->setColumnWidth(4, 111);
    w->MessageList()->setColumnWidth(5, 77);
    w->UnloadNowPlease();
    const std::string ini = ProgramDir() + "/Corvex.ini";
    ASSERT_TRUE(Main().SaveSettings(ini));
    const std::string first = ReadFile(ini);
    EXPECT_EQ(Main().sGet("MLR_SENTWIDTH", 0).toDouble(), 111 * 15.0);   // column 4, "Received"
    EXPECT_EQ(Main().sGet("MLR_RECVWIDTH", 0).toDouble(), 77 * 15.0);    // column 5, "Sent"
    EXPECT_EQ(Main().sGet("MessageViewHeight", 0).toDouble(), 1234);
    EXPECT_EQ(Main().sGet("MailerWindowState", 9).toLong(), 0);
    EXPECT_NEAR(Main().sGet("MailerWidth", 0).toDouble(), 10500, 15);

    Main().DeleteAllSettings();
    Main().LoadSettings(ini);
    w.reset();
    Open();
    EXPECT_EQ(w->MessageList()->columnWidth(4), 111);
    EXPECT_EQ(w->TreeViewWidth, 3000);
    w->UnloadNowPlease();
    ASSERT_TRUE(Main().SaveSettings(ini));
    EXPECT_EQ(ReadFile(ini), first);
}

// The size column shows the sizes of big messages whole, in the list's own font and at a larger one.
TEST_F(Layout, TheSizeColumnShowsBigSizesWhole) {
    for (long kb : {5212L, 12345L}) {
        const std::string path = Put("Inbox", {.subject = "Big " + std::to_string(kb)});
        ASSERT_EQ(::truncate(path.c_str(), off_t(kb) * 1024), 0);
    }
    Open();
    QTreeView* list = w->MessageList();
    std::vector<std::string> sizes;
    for (int r = 0; r < List().Count(); ++r) sizes.push_back(List().CellText(r, MessageListModel::ColSize));
    EXPECT_EQ(sizes, (std::vector<std::string>{"5212KB", "12345KB"}));
    for (double points : {8.0, 12.0}) {
        SCOPED_TRACE(points);
        Main().sSet("FontSize", points);
        w->SetFontSizes();
        const int width = list->columnWidth(MessageListModel::ColSize);
        // What the rows and the caption need, as the view itself measures them.
        list->resizeColumnToContents(MessageListModel::ColSize);
        EXPECT_GE(width, list->columnWidth(MessageListModel::ColSize));
        list->setColumnWidth(MessageListModel::ColSize, width);
    }
}

// The message list's columns stayed at their narrow design widths: dates were cut while a third of
// the list stood empty. Dates of unread messages show whole, and the subject takes the rest of the
// list, with room kept for a vertical scroll bar; a subject the user widened keeps its width.
TEST_F(Layout, DatesShowWholeAndTheSubjectFillsTheList) {
    Put("Inbox", {.subject = "Quarterly report"});
    Open();
    QTreeView* list = w->MessageList();
    ASSERT_EQ(List().Count(), 1);
    for (const int column : {int(MessageListModel::ColReceived), int(MessageListModel::ColSent)}) {
        SCOPED_TRACE(column);
        const int width = list->columnWidth(column);
        list->resizeColumnToContents(column);   // what the row needs, as the view itself measures it
        EXPECT_GE(width, list->columnWidth(column));
        list->setColumnWidth(column, width);
    }
    auto used = [&] { return list->header()->length(); };
    auto room = [&] { return list->viewport()->width() - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent); };
    w->resize(1500, w->height());
    EXPECT_EQ(used(), room());

    // Wider: the subject takes the new room. Narrower: it gives the room back, and the columns after
    // it stay in view (kept at the wider window's width, they were pushed out of it).
    w->resize(w->width() + 200, w->height());
    EXPECT_EQ(used(), room());
    w->resize(w->width() - 300, w->height());
    EXPECT_EQ(used(), room());

    // A subject the user made wider than the list keeps its width: the list scrolls sideways.
    const int widened = room();
    list->setColumnWidth(MessageListModel::ColSubject, widened);
    w->resize(w->width() - 100, w->height());
    EXPECT_EQ(list->columnWidth(MessageListModel::ColSubject), widened);
}

// A mailer saved maximised stored the subject at the width the maximised window gave it: at the next
// start, un-maximised, the subject filled the list and pushed "Received" and "Sent" out of view (and
// so did un-maximising a window opened maximised, without any save). The subject is stored at its
// own width, and un-maximising gives back the room it took, whether the window was maximised in this
// session or opened so.
TEST_F(Layout, UnMaximisedTheDatesStayInViewAndTheSubjectIsStoredAtItsOwnWidth) {
    Put("Inbox", {.subject = "Quarterly report"});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect normal = StoreNormalPlace();
    // Widths the user chose, narrow enough for every column to fit the normal window.
    for (const auto& [key, px] : {std::pair{"MLR_FROMWIDTH", 80}, std::pair{"MLR_SUBJECTWIDTH", 100},
                                  std::pair{"MLR_SENTWIDTH", 80}, std::pair{"MLR_RECVWIDTH", 80}})
        Main().sSet(key, Twips(px));
    QTreeView* list = nullptr;
    // Every column ends inside the list, the dates included.
    auto allInView = [&] {
        const QHeaderView* header = list->header();
        return header->offset() == 0 && header->length() <= list->viewport()->width();
    };
    Open();
    list = w->MessageList();
    ASSERT_TRUE(allInView()) << list->header()->length() << " > " << list->viewport()->width();

    for (const char* save : {"session end", "close box"}) {
        SCOPED_TRACE(save);
        w->showMaximized();
        ASSERT_TRUE(testing_support::RunUntil([&] { return w->isMaximized() && w->width() > normal.width(); }));
        w->ResizeControls();
        const int maximisedSubject = list->columnWidth(MessageListModel::ColSubject);
        if (std::string(save) == "session end") w->SaveLayoutAtSessionEnd();
        else w->close();
        EXPECT_EQ(Main().sGet("MailerWindowState", 0).toLong(), 2);
        EXPECT_EQ(Main().sGet("MLR_SUBJECTWIDTH", 0).toDouble(), Twips(100)) << "maximised: " << maximisedSubject;

        // The next start opens maximised; un-maximised, every column is in view again.
        w.reset();
        Open();
        list = w->MessageList();
        ASSERT_TRUE(testing_support::RunUntil([&] { return w->isVisible() && w->isMaximized(); }));
        w->ResizeControls();
        EXPECT_EQ(list->columnWidth(MessageListModel::ColSubject), maximisedSubject);
        w->showNormal();
        ASSERT_TRUE(testing_support::RunUntil([&] { return !w->isMaximized() && w->width() < area.width() - 50; }));
        w->ResizeControls();
        EXPECT_TRUE(allInView()) << list->header()->length() << " > " << list->viewport()->width();
    }
}

// The reminder list under the folder tree kept the column widths of the first fill it had (or the
// header's stock 100 pixels when nothing had filled it yet): after a maximised session ended by a
// log-out and an un-maximise, "Date" stood out of view behind a horizontal scroll bar. "D" and
// "Date" take what they need, the event the rest, as the list's width is now, at every arrangement.
TEST_F(Layout, TheReminderListsColumnsFitItAfterMaximiseSessionEndAndUnMaximise) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect normal = StoreNormalPlace();
    const std::string events = "0000,2025-12-09,Dentist\r\n0003,2025-12-12,Call Ann, Bob and Cy about the long "
                               "overdue quarterly report\r\n";
    QTreeWidget* list = nullptr;
    auto fits = [&](const char* when) {
        SCOPED_TRACE(when);
        const QHeaderView* header = list->header();
        EXPECT_EQ(header->offset(), 0);
        EXPECT_LE(header->length(), list->viewport()->width());
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // "Date" ends inside the list and shows its caption whole.
        EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2), list->viewport()->width());
        EXPECT_GE(header->sectionSize(2), header->sectionSizeHint(2));
        EXPECT_GE(header->sectionSize(0), header->sectionSizeHint(0));
    };
    struct Case {
        const char* name;
        bool shownBeforeSessionEnd, shownAfterStart;
    };
    for (const Case& c : {Case{"events shown in both sessions", true, true},
                          Case{"events shown only before the session end", true, false},
                          Case{"events first shown maximised", false, true}}) {
        SCOPED_TRACE(c.name);
        Main().DeleteSettingByName("MailerWindowState");
        w.reset();
        Open();
        list = w->EventsList();
        ASSERT_FALSE(w->isMaximized());
        fits("opened");
        if (c.shownBeforeSessionEnd) {
            w->ShowEvents(events);
            fits("filled");
        }
        w->showMaximized();
        ASSERT_TRUE(testing_support::RunUntil([&] { return w->isMaximized() && w->width() > normal.width(); }));
        if (c.shownBeforeSessionEnd) w->ShowEvents(events);
        fits("maximised");
        w->SaveLayoutAtSessionEnd();
        ASSERT_EQ(Main().sGet("MailerWindowState", 0).toLong(), 2);

        // The next start opens maximised; un-maximised, the list's columns fit it again.
        w.reset();
        Open();
        list = w->EventsList();
        ASSERT_TRUE(testing_support::RunUntil([&] { return w->isVisible() && w->isMaximized(); }));
        if (c.shownAfterStart) w->ShowEvents(events);
        fits("maximised at the next start");
        w->showNormal();
        ASSERT_TRUE(testing_support::RunUntil([&] { return !w->isMaximized() && w->width() < area.width() - 50; }));
        QCoreApplication::processEvents();
        fits("un-maximised");
        if (c.shownAfterStart) {
            EXPECT_EQ(list->topLevelItemCount(), 2);
        }
    }
}

// A progress text wider than its panel was cut mid-letter: it ends in an ellipsis, whole in the tip.
TEST_F(Layout, AStatusTextTooLongForItsPanelEndsInAnEllipsis) {
    Open();
    const std::string text = "1000 messages arrived; password sent unencrypted: Home, Work, Holidays, "
                             "Club, Shop, Bank, School, Garden, Old address, Second old address";
    w->ShowProgressMsg(text);
    EXPECT_EQ(w->StatusPanelText(2), text);
    const auto* panel = dynamic_cast<const ElidingLabel*>(w->findChild<QLabel*>("StatusBar1Panel2"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsCut());
    EXPECT_TRUE(panel->ShownText().endsWith(QChar(0x2026)));
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->ShownText()), panel->contentsRect().width());
    EXPECT_TRUE(w->rect().contains(panel->mapTo(w.get(), panel->rect().bottomRight())));
}

// At the first-start size the server strip's captions show whole, "Filtered By" included.
TEST_F(Layout, TheServerStripsCaptionsShowWhole) {
    Open();
    auto* strip = w->findChild<QTreeWidget*>("ListServerMail");
    ASSERT_NE(strip, nullptr);
    for (int c = 0; c < strip->columnCount(); ++c)
        EXPECT_GE(strip->header()->sectionSize(c), strip->header()->sectionSizeHint(c)) << strip->headerItem()->text(c).toStdString();
}

TEST_F(Layout, ThePositionIsKeptAndAPlaceOffTheScreenIsNotUsed) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Main().sSet("MailerLeft", Twips(area.left() + 30));
    Main().sSet("MailerTop", Twips(area.top() + 28));
    Open();
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(area.left() + 30, area.top() + 28));
    w->move(area.left() + 50, area.top() + 26);
    w->SaveWindowSizes();
    EXPECT_NEAR(Main().sGet("MailerLeft", 0).toDouble(), Twips(w->frameGeometry().x()), 1);
    EXPECT_NEAR(Main().sGet("MailerTop", 0).toDouble(), Twips(w->frameGeometry().y()), 1);

    // A place on a screen that is no longer there: the window opens on this one, whole.
    w.reset();
    Main().sSet("MailerLeft", Twips(area.right() + 4000));
    Main().sSet("MailerTop", Twips(area.bottom() + 3000));
    Open();
    EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
}

// A mailer saved maximised came back un-maximised at the default size, and a maximised window
// stored the default size rather than its own. It stores the size and place it had before it was
// maximised, opens maximised, and un-maximising goes back there.
TEST_F(Layout, MaximisedAndMinimisedWindowsSaveTheirState) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect normal(area.left() + 50, area.top() + 30, 720, 610);
    Open();
    window_placement::SetOuterGeometry(w.get(), normal.size(), normal.topLeft());
    ASSERT_EQ(w->frameGeometry(), normal);
    w->showMaximized();
    ASSERT_TRUE(testing_support::RunUntil([&] { return w->isMaximized() && w->width() > normal.width(); }));
    w->SaveWindowSizes();
    EXPECT_NEAR(Main().sGet("MailerWidth", 0).toDouble(), Twips(normal.width()), 1);
    EXPECT_NEAR(Main().sGet("MailerHeight", 0).toDouble(), Twips(normal.height()), 1);
    EXPECT_NEAR(Main().sGet("MailerLeft", 0).toDouble(), Twips(normal.left()), 1);
    EXPECT_NEAR(Main().sGet("MailerTop", 0).toDouble(), Twips(normal.top()), 1);
    EXPECT_EQ(Main().sGet("MailerWindowState", 0).toLong(), 2);

    w.reset();
    Open();
    ASSERT_TRUE(testing_support::RunUntil([&] { return w->isVisible() && w->isMaximized(); }));
    // What a window manager goes back to on un-maximising (the test of the placement under a real
    // one shows that it does), and what the next save stores.
    EXPECT_EQ(window_placement::NormalOuterGeometry(w.get()), normal);

    Main().DeleteSettingByName("MailerWidth");
    Main().DeleteSettingByName("MailerHeight");
    w->setWindowState(Qt::WindowMinimized);
    w->SaveWindowSizes();
    EXPECT_FALSE(Main().IsSettingPresent("MailerWidth"));
    EXPECT_FALSE(Main().IsSettingPresent("MailerHeight"));
    EXPECT_EQ(Main().sGet("MailerWindowState", 0).toLong(), 1);
    EXPECT_TRUE(Main().IsSettingPresent("TreeViewWidth"));
}

TEST_F(Layout, TheCloseBoxHidesAndStoresOnlyColumnsAndState) {
    Open();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Loaded);
    EXPECT_TRUE(Main().IsSettingPresent("MLR_ICONWIDTH"));
    EXPECT_TRUE(Main().IsSettingPresent("MailerWindowState"));
    EXPECT_FALSE(Main().IsSettingPresent("TreeViewWidth"));
    EXPECT_FALSE(Main().IsSettingPresent("MailerWidth"));
    w->ShowMailer();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Layout, DraggedDividersSetTheSizesAndStopAtTheirLimits) {
    Open();
    QWidget* div0 = Child("imgHorDivide0");
    ASSERT_TRUE(div0);
    const float before = w->ListViewHeight;
    Mouse(div0, QEvent::MouseButtonPress, {5, 1}, Qt::LeftButton);
    Mouse(div0, QEvent::MouseMove, {5, -30}, Qt::LeftButton);
    EXPECT_TRUE(w->HorDragging);
    EXPECT_NEAR(w->ListViewHeight, before - 31 * 15 + 20, 16);   // the list starts 20 below the toolbar
    Mouse(div0, QEvent::MouseMove, {5, -2000}, Qt::LeftButton);   // far above: stops at 800
    EXPECT_NEAR(w->ListViewHeight, std::max(800.0f - float(Twips(w->findChild<QWidget*>("Toolbar1")->height())), 1200.0f), 16);
    Mouse(div0, QEvent::MouseButtonRelease, {5, -2000}, Qt::NoButton);
    EXPECT_FALSE(w->HorDragging);

    QWidget* vert = Child("imgVertDivide");
    Mouse(vert, QEvent::MouseButtonPress, {1, 5}, Qt::LeftButton);
    Mouse(vert, QEvent::MouseMove, {-2000, 5}, Qt::LeftButton);
    EXPECT_EQ(w->TreeViewWidth, 500);
    Mouse(vert, QEvent::MouseMove, {60, 5}, Qt::LeftButton);
    EXPECT_NEAR(w->TreeViewWidth, 555 + 60 * 15 - 15, 16);   // from where the divider stood
    Mouse(vert, QEvent::MouseButtonRelease, {60, 5}, Qt::NoButton);
    EXPECT_FALSE(w->VertDragging);
}

TEST_F(Layout, TheListSplitIsGrabbedWhereItShowsAndOutlivesAWindowSwitch) {
    Main().sSet("MailerHeight", 12000);
    Open();
    QWidget* div0 = Child("imgHorDivide0");
    ASSERT_TRUE(div0);
    EXPECT_GE(div0->height(), 8);
    // The mouse finds the divider itself in the middle of the gap between list and preview.
    const QPoint grab = div0->mapTo(w.get(), QPoint(div0->width() / 2, div0->height() / 2));
    QWidget* under = w->childAt(grab);
    ASSERT_EQ(under, div0) << (under ? under->objectName().toStdString() : "nothing");
    const QPoint local = under->mapFrom(w.get(), grab);
    Mouse(under, QEvent::MouseButtonPress, local, Qt::LeftButton);
    Mouse(under, QEvent::MouseMove, local + QPoint(0, 60), Qt::LeftButton);
    Mouse(under, QEvent::MouseButtonRelease, local + QPoint(0, 60), Qt::NoButton);
    const float chosen = w->ListViewHeight;
    EXPECT_NEAR(Twips(Child("ListView1")->height()), chosen, 15);

    // Away to the other window and back: shown again lower for a moment, then at its size.
    w->HideForm();
    const QSize size = w->size();
    w->resize(size.width(), size.height() - 60);
    w->ShowMailer();
    w->resize(size);
    EXPECT_EQ(w->ListViewHeight, chosen);
    EXPECT_NEAR(Twips(Child("ListView1")->height()), chosen, 15);
}

TEST_F(Layout, TheWindowAndItsButtonsShowPicturesOfWhatTheyDo) {
    Open();
    EXPECT_FALSE(w->windowIcon().isNull());
    QToolBar* bar = w->findChild<QToolBar*>("Toolbar1");
    ASSERT_TRUE(bar);
    int checked = 0;
    for (QAction* a : bar->actions()) {
        const std::string key = a->property("imageKey").toString().toStdString();
        if (key.empty() || a->objectName() == "unread") continue;   // the unread button shows the view's state
        const QPixmap drawn = MailPictures::Drawn(key, 16);
        ASSERT_FALSE(drawn.isNull()) << "[" << key << "]";
        EXPECT_EQ(a->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  drawn.toImage().convertToFormat(QImage::Format_ARGB32))
            << key;
        ++checked;
    }
    EXPECT_EQ(checked, 14);
}

TEST_F(Layout, FontSettingsReachTheListsAndThePreview) {
    Main().sSet("FontSize", 11);
    Open();
    EXPECT_EQ(w->MessageList()->font().pointSizeF(), 11);
    EXPECT_EQ(w->findChild<QTreeWidget*>("TreeView1")->font().pointSizeF(), 11);
    QWidget* body = Child("txtMessage");
    EXPECT_EQ(body->font().pointSizeF(), 10);
    EXPECT_EQ(body->font().family(), "Arial");
}

// Closing the window frees its controls one by one; a hook still installed then reads a freed
// list (an AddressSanitizer build reports it on every Quit). The hooks must be gone before the
// first control is, and the server strip must still answer the mouse until then.
TEST_F(Layout, HooksAreRemovedBeforeTheControlsTheyWatchAreFreed) {
    Open();
    auto* serverList = w->findChild<QTreeWidget*>("ListServerMail");
    ASSERT_NE(serverList, nullptr);
    Mouse(serverList->viewport(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(serverList->viewport()->mapToGlobal(QPoint(5, 5))),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(serverList->viewport(), &release);
    EXPECT_EQ(menusShown, std::vector<std::string>{"mnuServer"});

    int hooksLeft = -1;
    QObject* window = w.get();
    QObject::connect(serverList, &QObject::destroyed, [&] {
        hooksLeft = 0;
        for (QObject* child : window->children())   // the ones already freed read as null
            if (child && child->inherits("EventHook")) ++hooksLeft;
    });
    w->UnloadNowPlease();
    w.reset();
    EXPECT_EQ(hooksLeft, 0);
}
