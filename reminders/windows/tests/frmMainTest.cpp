// The component window on a fixture of local, expired and shared events: what each view lists, the
// markers and colours, the category filter, sorting, search, the row commands with their ownership
// checks, sharing, the refresh tick and the window's size and close box.
#include <algorithm>
#include <map>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modShared.h"
#include "shared/cSharedFileSubs.h"
#include "reminders/windows/clsComponent.h"
#include "reminders/windows/frmEvent.h"
#include "reminders/windows/frmEditLayers.h"
#include "reminders/windows/frmMain.h"
#include "reminders/windows/frmMonthView.h"
#include "reminders/windows/frmOptions.h"
#include "reminders/windows/frmReminder.h"
#include "reminders/windows/frmTasks.h"
#include "platform/ProgramFolder.h"
#include "shared/ui/WindowPlacement.h"
#include "WindowsFixture.h"
#include "testing/HeaderClick.h"
#include "testing/LocalZone.h"

namespace {

using zorbel::frmMain;

// Records the pages the desktop is asked to open.
class HelpOpened : public QObject {
    Q_OBJECT
public:
    // The desktop's own opener, where one is installed, would take the page before the handler.
    HelpOpened() {
        qputenv("PATH", "");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~HelpOpened() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("PATH", path);
    }
    const QByteArray path = qgetenv("PATH");
    QStringList urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url.toLocalFile(); }
};

class MainWindow : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        zorbel::InstallWindows();
        Start({"OWNER,Dad", "NETWORKED,TRUE", "SHAREDDATAPATH," + dir.path() + "/shared/", "DATAPATH," + dir.path(),
               "NOAUTOBACKUPS,TRUE", "LAYER2,Work"});
        dir.write("shared/ZorbelShared.ini", "Dad\r\nanne\r\n");
        DbPtr local = modZorbel::LocalDB();
        Add(local, "Alpha", D(2024, 5, 20), "Dad", 1);
        Add(local, "beta", D(2024, 5, 16), "Dad", 2)->SharedEvent = true;
        Add(local, "Gamma", D(2024, 6, 1), " dad ", 0);  // the user's own: case and blanks do not count
        local->SaveDB();
        DbPtr expired = modZorbel::ExpiredDB();
        Add(expired, "Old", D(2024, 5, 1), "Dad", 2);
        expired->SaveDB();
        clsDbXml anne;
        anne.SetDBFilename(dir.file("shared/Shared_anne.xml"));
        auto party = Add(std::shared_ptr<clsDbXml>(&anne, [](clsDbXml*) {}), "Anne's party", D(2024, 5, 18), "anne", 1);
        party->SharedEvent = true;
        party->SharedLayerName = "Layer 1";
        party->ShareWithSpecific = true;
        party->ShareNames = "Dad\r\nBob\r\n";
        anne.SaveDB();
    }
    static QTreeWidget* List(frmMain& w) { return Find<QTreeWidget>(&w, "ListEvents"); }
    static std::vector<std::string> Column(frmMain& w, int c) {
        std::vector<std::string> out;
        for (int i = 0; i < List(w)->topLevelItemCount(); ++i) out.push_back(List(w)->topLevelItem(i)->text(c).toStdString());
        return out;
    }
    static QTreeWidgetItem* Row(frmMain& w, const char* desc) {
        for (int i = 0; i < List(w)->topLevelItemCount(); ++i)
            if (List(w)->topLevelItem(i)->text(4) == desc) return List(w)->topLevelItem(i);
        ADD_FAILURE() << "no row " << desc;
        return nullptr;
    }
    static void Select(frmMain& w, std::initializer_list<const char*> descs) {
        List(w)->clearSelection();
        for (const char* d : descs) Row(w, d)->setSelected(true);
        List(w)->setCurrentItem(Row(w, *descs.begin()), 0, QItemSelectionModel::NoUpdate);
    }
};

}  // namespace

TEST_F(MainWindow, ViewsMarkersColoursAndColumns) {
    frmMain w;
    w.FillEvents(20);
    EXPECT_EQ(w.windowTitle(), "Reminders");
    ASSERT_EQ(List(w)->topLevelItemCount(), 4);
    std::map<std::string, std::vector<std::string>> rows;
    for (int i = 0; i < 4; ++i) {
        auto* r = List(w)->topLevelItem(i);
        for (int c = 0; c < 9; ++c) rows[r->text(4).toStdString()].push_back(r->text(c).toStdString());
    }
    EXPECT_EQ(rows["Alpha"], (std::vector<std::string>{"0005", "Mon", "05/20", "2024", "Alpha", "Layer 1", "Dad", "", ""}));
    EXPECT_EQ(rows["beta"], (std::vector<std::string>{"0001", "Thu", "05/16", "2024", "beta", "Work", "Dad", "*", "All"}));
    EXPECT_EQ(rows["Gamma"][5], "Layer 1");  // category 0 is moved to 1 when listed
    EXPECT_EQ(rows["Gamma"][7], "");
    EXPECT_EQ(rows["Anne's party"], (std::vector<std::string>{"0003", "Sat", "05/18", "2024", "Anne's party", "Layer 1",
                                                              "anne", "S", "Dad,Bob"}));
    EXPECT_EQ(Row(w, "beta")->foreground(4).color(), QColor(0, 128, 0));
    EXPECT_EQ(Row(w, "Anne's party")->foreground(4).color(), QColor(0, 0, 255));
    EXPECT_EQ(modZorbel::LocalDB()->AllEvents[2]->Layer(), 1);

    Click(&w, "chkExpired");
    ASSERT_EQ(List(w)->topLevelItemCount(), 5);
    EXPECT_EQ(Row(w, "Old")->text(0), "---");
    EXPECT_EQ(Row(w, "Old")->text(7), "E");
    EXPECT_EQ(Row(w, "Old")->foreground(4).color(), QColor(255, 0, 0));
    const std::string log = Log();
    for (const char* line : {"Showing local events", "Loading multiple databases from " , "Finished displaying shared events",
                             "Showing expired events", "Selecting current event"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(MainWindow, CategoryFilterSortAndSelectionAfterARefill) {
    frmMain w;
    w.FillEvents(20);
    auto* categories = Find<QComboBox>(&w, "cmbCategories");
    ASSERT_EQ(categories->count(), 21);
    EXPECT_EQ(categories->currentIndex(), 20);
    categories->setCurrentIndex(2);
    EXPECT_EQ(Column(w, 4), std::vector<std::string>{"beta"});
    Click(&w, "chkExpired");
    EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"Old", "beta"}));  // the expired event's date is earlier
    // Category 0: the shared events (Gamma was category 0 until the first fill moved it).
    categories->setCurrentIndex(0);
    EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"beta", "Anne's party"}));
    categories->setCurrentIndex(20);
    Click(&w, "chkExpired");

    w.ListEvents_ColumnClick(4);  // the first click sorts descending, case ignored
    EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"Gamma", "beta", "Anne's party", "Alpha"}));
    w.ListEvents_ColumnClick(0);  // every click flips the one direction
    EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"beta", "Anne's party", "Alpha", "Gamma"}));

    // The refill keeps the row number; RefreshKeepSelection keeps the event.
    Select(w, {"Alpha"});
    modZorbel::LocalDB()->ReadEvent(Row(w, "Alpha")->data(0, Qt::UserRole).toString().toStdString())->setDueDate(D(2024, 5, 15));
    w.RefreshKeepSelection();
    EXPECT_EQ(w.SelectedRow()->text(4), "Alpha");
    EXPECT_EQ(w.SelectedRowNumber(), 1);
    w.FillEvents(20);
    EXPECT_EQ(w.SelectedRowNumber(), 1);
    List(w)->clearSelection();
    w.RefreshKeepSelection();  // nothing selected: no refill
    EXPECT_EQ(w.SelectedRow(), nullptr);
}

// Days left, weekday, "MM/DD" and year each order by the due date: as text 01/02 would come before
// 12/30 of the year before, Mon before Thu, and events of one year would keep their order.
TEST_F(MainWindow, DateColumnsSortByTheDueDate) {
    Add(modZorbel::LocalDB(), "New year", D(2025, 1, 2), "Dad");
    Add(modZorbel::LocalDB(), "Year end", D(2024, 12, 30), "Dad");
    frmMain w;
    w.show();
    w.FillEvents(20);
    Click(&w, "chkExpired");
    const std::vector<std::string> byDate = {"Old", "beta", "Anne's party", "Alpha", "Gamma", "Year end", "New year"};
    // An even number of clicks leaves the one direction flag as the next test expects it.
    for (int column : {2, 1, 3, 0}) {
        testing_support::ClickHeader(List(w)->header(), column);
        // One direction flag serves every column and outlives the window: read where it points now.
        std::vector<std::string> expected = byDate;
        if (List(w)->header()->sortIndicatorOrder() == Qt::DescendingOrder) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(Column(w, 4), expected) << "after a click on column " << column;
        EXPECT_EQ(List(w)->header()->sortIndicatorSection(), column);
    }
}

TEST_F(MainWindow, FindAndFindNext) {
    Add(modZorbel::LocalDB(), "alphabet soup", D(2024, 7, 1), "Dad");
    frmMain w;
    w.FillEvents(20);
    w.ListEvents_ColumnClick(4);
    w.ListEvents_ColumnClick(4);  // ascending by text
    script.answerInputBox("ALPHA");
    w.mnuFind_Click(0);
    EXPECT_EQ(script.asked().back().prompt, "Enter search term");
    EXPECT_EQ(script.asked().back().title, "Search");
    EXPECT_EQ(w.SelectedRow()->text(4), "Alpha");
    w.mnuFind_Click(1);  // no question: the term is kept
    EXPECT_EQ(w.SelectedRow()->text(4), "alphabet soup");
    w.mnuFind_Click(1);  // past the last match: nothing selected, no wrap
    EXPECT_EQ(w.SelectedRow(), nullptr);
    EXPECT_EQ(script.asked().size(), 1u);
    script.answerInputBox("");
    w.mnuFind_Click(0);
    script.answerInputBox("gamma");
    w.mnuFind_Click(1);  // an empty term asks again
    EXPECT_EQ(w.SelectedRow()->text(4), "Gamma");
}

TEST_F(MainWindow, DeletePushAndEditRespectOwnership) {
    frmMain w;
    w.FillEvents(20);
    Click(&w, "chkExpired");
    // No: nothing deleted.
    Select(w, {"Alpha"});
    script.answerMsgBox(platform::vbNo);
    w.Toolbar1_ButtonClick("deleteevent");
    EXPECT_EQ(List(w)->topLevelItemCount(), 5);

    script.answerMsgBox(platform::vbYes);
    Select(w, {"Alpha", "Anne's party", "Old"});
    w.Toolbar1_ButtonClick("deleteevent");
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"Are you sure you want to delete the selected event(s)?",
                                                          "Are you sure you want to delete the selected event(s)?",
                                                          "You can't delete events belonging to another user"}));
    EXPECT_EQ(Column(w, 4).size(), 3u);
    clsDbXml local, expired;
    local.LoadDB(modZorbel::LocalEventsFile());
    expired.LoadDB(dir.file("Expired.xml"));
    EXPECT_EQ(local.AllEvents.size(), 2u);
    EXPECT_TRUE(expired.AllEvents.empty());

    Select(w, {"Anne's party"});
    EXPECT_FALSE(w.EditSelectedEvent(false));
    w.PushSelectedEvent();
    EXPECT_EQ(script.prompts().back(), "You can't push a shared item belonging to someone else");
    EXPECT_EQ(script.prompts()[script.prompts().size() - 2], "You can't edit a shared item belonging to someone else");
    EXPECT_TRUE(shownModal.empty());

    // Pushing an own event moves it to its next occurrence (weekly here).
    auto beta = modZorbel::LocalDB()->AllEvents[1];
    Select(w, {"beta"});
    w.PushSelectedEvent();
    EXPECT_EQ(beta->DueDate(), D(2024, 5, 23));
    EXPECT_EQ(Row(w, "beta")->text(0), "0008");
}

TEST_F(MainWindow, ShareWithCopiesTheSharingToTheOwnSelectedEventsOnly) {
    frmMain w;
    w.FillEvents(20);
    Click(&w, "chkExpired");
    // Closing the editor without saving changes nothing.
    Select(w, {"Alpha", "Gamma"});
    WhenModal([](QDialog* d) { d->close(); });
    w.mnuShareWith_Click();
    EXPECT_FALSE(modZorbel::LocalDB()->AllEvents[2]->SharedEvent);

    Select(w, {"Alpha", "Gamma", "Anne's party", "Old"});
    WhenModal([](QDialog* d) {
        EXPECT_FALSE(Find<QPlainTextEdit>(d, "txtDesc")->isVisibleTo(d));
        Find<QCheckBox>(d, "chkShared")->setChecked(true);
        Click(d, "cmdSave");
    });
    w.mnuShareWith_Click();
    clsDbXml local;
    local.LoadDB(modZorbel::LocalEventsFile());
    for (const auto& e : local.AllEvents) EXPECT_TRUE(e->SharedEvent) << e->Desc();
    EXPECT_FALSE(modZorbel::ExpiredDB()->AllEvents[0]->SharedEvent);
    EXPECT_EQ(w.SelectedRow()->text(4), "Alpha");
    // The user's shared events are published for the others.
    EXPECT_NE(testing_support::TempFolder::read(dir.file("shared/Shared_Dad.xml")).find("Gamma"), std::string::npos);
}

TEST_F(MainWindow, AddingThroughTheToolbarSurvivesARestart) {
    frmMain w;
    w.FillEvents(20);
    WhenModal([](QDialog* d) {
        Find<QPlainTextEdit>(d, "txtDesc")->setPlainText("Dentist");
        Find<QCheckBox>(d, "chkDay3")->setChecked(true);
        Click(d, "cmdSave");
    });
    w.Toolbar1_ButtonClick("addevent");
    EXPECT_EQ(Row(w, "Dentist")->text(0), "0000");  // a Wednesday rule, today a Wednesday
    EXPECT_EQ(shownModal, std::vector<std::string>{"frmEvent"});

    modZorbel::Reset();
    modZorbel::SetComponentFolder(dir.path());
    modZorbel::StartWithPath(dir.path());
    frmMain again;
    again.FillEvents(20);
    EXPECT_NE(Row(again, "Dentist"), nullptr);
}

TEST_F(MainWindow, RefreshTickCatchesANewDayAndChangedSharedFiles) {
    frmMain w;
    w.FillEvents(20);
    EXPECT_EQ(Row(w, "Alpha")->text(0), "0005");
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 16), QTime(0, 0, 30)));
    w.TimerRefresh_Timer();
    EXPECT_EQ(Row(w, "Alpha")->text(0), "0004");
    EXPECT_TRUE(Find<QTimer>(&w, "TimerRefresh")->isActive());

    // Another user's file changes: the next tick lists it.
    clsDbXml anne;
    anne.LoadDB(dir.file("shared/Shared_anne.xml"));
    anne.AllEvents[0]->setDesc("Anne's picnic");
    anne.SaveDB();
    SharedFiles().SetFileDateTime(dir.file("shared/Shared_anne.xml"), QDateTime(QDate(2024, 5, 16), QTime(0, 1)));
    w.TimerRefresh_Timer();
    EXPECT_NE(Row(w, "Anne's picnic"), nullptr);
}

// The window opened near the screen's top-left corner the first time, before any place was stored.
TEST_F(MainWindow, TheFirstStartOpensCentredAndNoSmallerThanItsMinimum) {
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    frmMain w;
    w.show();
    const QPoint centre = w.frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - area.center().x()), 1) << centre.x();
    EXPECT_LE(std::abs(centre.y() - area.center().y()), 1) << centre.y();
    w.resize(40, 30);
    EXPECT_GE(w.frameGeometry().width(), zorbel::Px(7896) - 2);
    EXPECT_GE(w.frameGeometry().height(), zorbel::Px(5172) - 2);
}

TEST_F(MainWindow, CloseBoxHidesAndSizeIsKept) {
    const QRect screen = QApplication::primaryScreen()->geometry();
    {
        frmMain w;
        w.show();
        w.resize(zorbel::Px(9000), zorbel::Px(6000));
        w.move(30, 40);
        bool closed = false;
        QObject::connect(&w, &frmMain::WindowClosed, [&] { closed = true; });
        EXPECT_FALSE(w.Form_QueryUnload(true));
        EXPECT_TRUE(closed);
        EXPECT_FALSE(w.isVisible());
    }
    const double width = modZorbel::Settings().sGet("MainWindowWidth").toDouble();
    EXPECT_NEAR(width, zorbel::Tw(zorbel::Px(9000)), 200);
    // The place it stood is kept as well, where it is on the screen.
    const double left = modZorbel::Settings().sGet("MainWindowLeft").toDouble();
    const double top = modZorbel::Settings().sGet("MainWindowTop").toDouble();
    {
        frmMain w;
        w.show();
        EXPECT_NEAR(w.frameGeometry().width(), zorbel::Px(width), 2);
        EXPECT_FALSE(w.isMaximized());
        EXPECT_NEAR(w.frameGeometry().x(), zorbel::Px(left), 2);
        EXPECT_NEAR(w.frameGeometry().y(), zorbel::Px(top), 2);
    }
    modZorbel::Settings().sSet("MainWindowWidth", Variant(zorbel::Tw(screen.width())));
    modZorbel::Settings().sSet("MainWindowHeight", Variant(zorbel::Tw(screen.height())));
    frmMain big;
    big.show();
    EXPECT_TRUE(big.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindow, HostOpensTheWindowAndCommandsReachTheirWindows) {
    clsComponent component;  // installs the component's windows
    int scans = 0;
    QObject::connect(&component, &clsComponent::AllEvents, [&](const std::string&) { ++scans; });
    component.ShowMain();
    auto* w = qobject_cast<frmMain*>(component.MainWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(scans, 1);  // the window's fill asks for a scan
    EXPECT_EQ(List(*w)->topLevelItemCount(), 4);

    w->ViewLog();
    EXPECT_EQ(opened.back(), dir.path() + "/Log_Zorbel.txt");
    for (const char* key : {"tasklist", "monthview", "editlayers"}) {
        WhenModal([](QDialog* d) { d->hide(); });
        w->Toolbar1_ButtonClick(key);
    }
    WhenModal([](QDialog* d) { d->hide(); });
    w->mnuAbout_Click();
    EXPECT_EQ(shownModal, (std::vector<std::string>{"frmTasks", "frmMonthView", "frmEditLayers", "fSHAREDAbout"}));

    script.answerMsgBox(platform::vbYes);
    w->mnuBackup_Click();
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_EQ(script.prompts()[0].find("Backup complete. Your files were zipped to the AutoBackups folder in " + dir.path() + "/"), 0u);
    EXPECT_TRUE(SharedFiles().FileExists(dir.file("Autobackups/Wed Manual.zip")));
    EXPECT_EQ(opened.back(), dir.path() + "/Autobackups/");

    bool shutDown = false;
    QObject::connect(&component, &clsComponent::ShutDownZorbel, [&] { shutDown = true; });
    w->Toolbar1_ButtonClick("exit");
    EXPECT_TRUE(shutDown);
    component.ShutDown();
    EXPECT_EQ(component.MainWindow(), nullptr);
}

TEST_F(MainWindow, ShutDownWhileAWindowIsUpUnloadsItSafely) {
    clsComponent component;
    component.ShowMain();
    auto* w = qobject_cast<frmMain*>(component.MainWindow());
    ASSERT_NE(w, nullptr);
    QWidget second;  // the first two windows loaded stay for the host
    modZorbel::WindowLoaded(&second);
    // The host shuts the component down while the editor and then the task list are up.
    auto shutDown = [&](QDialog* d) {
        QPointer<QDialog> up = d;
        modZorbel::ShutDownAll();
        EXPECT_TRUE(up.isNull());
    };
    WhenModal(shutDown);
    w->Toolbar1_ButtonClick("addevent");
    WhenModal(shutDown);
    w->Toolbar1_ButtonClick("tasklist");
    EXPECT_EQ(shownModal, (std::vector<std::string>{"frmEvent", "frmTasks"}));
    EXPECT_EQ(modZorbel::LocalDB()->AllEvents.size(), 3u);
}

// A window asked for from the reminder window opens over it, also while another window of the
// program (the mailer it was started from) is the one the desktop counts as active.
TEST_F(MainWindow, WindowsAskedForFromTheReminderWindowOpenOverIt) {
    window_placement::KeepWindowsOnScreen();
    clsComponent component;
    component.ShowMain();
    auto* w = qobject_cast<frmMain*>(component.MainWindow());
    ASSERT_NE(w, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    w->setGeometry(area.left() + 10, area.top() + 40, area.width() / 2 - 20, area.height() - 80);
    QWidget mailer;
    mailer.setGeometry(area.left() + area.width() / 2 + 10, area.top() + 40, area.width() / 2 - 20, area.height() - 80);
    mailer.show();
    QApplication::setActiveWindow(&mailer);
    std::vector<std::string> owners;
    std::map<std::string, QPoint> centres;
    auto note = [&](QDialog* d) {
        owners.push_back(d->objectName().toStdString() + (d->parentWidget() == w ? "" : " has another owner"));
        centres[d->objectName().toStdString()] = d->geometry().center();
        d->hide();
    };
    for (const char* key : {"tasklist", "monthview", "editlayers"}) {
        WhenModal(note);
        w->Toolbar1_ButtonClick(key);
    }
    WhenModal(note);
    w->mnuAbout_Click();
    EXPECT_EQ(owners, (std::vector<std::string>{"frmTasks", "frmMonthView", "frmEditLayers", "fSHAREDAbout"}));
    // The small ones sit in the middle of it (half a title bar of doubt: the frame is a guess).
    const QPoint middle = w->frameGeometry().center();
    for (const char* name : {"frmTasks", "frmEditLayers"}) {
        const QPoint c = centres[name];
        EXPECT_TRUE(std::abs(c.x() - middle.x()) <= 2 && std::abs(c.y() - middle.y()) <= 16)
            << name << " at " << c.x() << "," << c.y() << ", the reminder window's middle " << middle.x() << ","
            << middle.y();
    }
    component.ShutDown();
}

// Every window of the component carries its one icon, the reminder pop-up included.
TEST_F(MainWindow, EveryWindowCarriesTheComponentIcon) {
    const qint64 icon = zorbel::ComponentIcon().cacheKey();
    frmMain main;
    zorbel::frmEvent event;
    zorbel::frmOptions options;
    zorbel::frmEditLayers layers;
    zorbel::frmTasks tasks;
    zorbel::frmMonthView month;
    frmReminder reminder;
    event.EnsureLoaded();
    month.LoadMonth(5, 2024, 20);
    for (QWidget* w : std::initializer_list<QWidget*>{&main, &event, &options, &layers, &tasks, &month, &reminder}) {
        w->show();   // windows load when first shown
        EXPECT_EQ(w->windowIcon().cacheKey(), icon) << w->objectName().toStdString();
        w->hide();
    }
}

// The toolbar showed the desktop style's stock pictures, which mean other things ("Monthly Calendar"
// was an "i", "Show help" a red cross). Every button shows a picture of its own, drawn for it.
TEST_F(MainWindow, EveryToolbarButtonShowsAPictureOfItsOwn) {
    frmMain w;
    w.show();
    std::vector<QImage> stock;
    for (int sp = 0; sp < 100; ++sp)
        if (const QIcon icon = w.style()->standardIcon(QStyle::StandardPixmap(sp)); !icon.isNull())
            stock.push_back(icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32));
    std::vector<std::pair<std::string, QImage>> seen;
    for (const char* key : {"exit", "addevent", "editevent", "pushevent", "deleteevent", "tasklist", "monthview",
                            "editlayers", "options", "refresh", "log", "help"}) {
        auto* action = w.findChild<QAction*>(QString::fromLatin1(key));
        ASSERT_NE(action, nullptr) << key;
        ASSERT_FALSE(action->icon().isNull()) << key;
        const QImage image = action->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QImage& s : stock) EXPECT_NE(image, s) << key << " shows a stock picture";
        for (const auto& [other, picture] : seen) EXPECT_NE(image, picture) << key << " looks like " << other;
        seen.emplace_back(key, image);
    }
}

// The Help menu goes through the program's help display and finds the pages beside the program.
TEST_F(MainWindow, HelpOpensTheShippedEntryPage) {
    HelpOpened help;
    platform::SetExecutableFolder(CORVEX_BIN_DIR);
    frmMain w;
    w.mnuHelp_Click();
    platform::SetExecutableFolder(std::nullopt);
    EXPECT_EQ(help.urls, QStringList{QStringLiteral(CORVEX_BIN_DIR "/Help/Index.htm")});
    EXPECT_TRUE(script.asked().empty());
    EXPECT_TRUE(opened.empty());
}


namespace {

// Counts the alarms the engine raises: one line per event listed in an alarm window, with the time
// the clock showed.
class AlarmLog : public zorbel::IReminderWindow {
public:
    explicit AlarmLog(std::vector<std::string>& fired) : fired_(fired) {}
    void setMakeNoise(bool) override {}
    void setWavFileName(const std::string&) override {}
    void setHeading(const std::string& text) override {
        if (text != "ALARM!") return;
        for (const std::string& line : lines_)
            fired_.push_back(platform::Now().toString("yyyy-MM-dd HH:mm").toStdString() + " " + line);
    }
    void AddToList(const std::string& line) override { lines_.push_back(line); }
    void ClearList() override { lines_.clear(); }
    void Unload() override {}
    void MakeTopmost() override {}

private:
    std::vector<std::string>& fired_;
    std::vector<std::string> lines_;
};

class AlarmRun : public WindowsFixture {
protected:
    void TearDown() override {
        zorbel::SetReminderWindowFactory(nullptr);
        WindowsFixture::TearDown();
    }
    // The window's refresh every 30 seconds for three days from noon on the day before firstDue,
    // with one daily event whose alarm warns `warning` minutes before its time of day; the alarms
    // it raised.
    std::vector<std::string> Run(const QDate& firstDue, const char* time, int warning) {
        const QDateTime from(firstDue.addDays(-1), QTime(12, 0)), to = from.addDays(3);
        modZorbel::Reset();
        modZorbel::SetComponentFolder(dir.path());
        QFile::remove(QString::fromStdString(dir.file("Events.xml")));
        platform::SetFixedNow(from);
        StartSingle();
        std::vector<std::string> fired;
        zorbel::SetReminderWindowFactory([&fired] { return std::make_unique<AlarmLog>(fired); });
        EventPtr e = Add(modZorbel::LocalDB(), "Daily", D(firstDue.year(), firstDue.month(), firstDue.day()));
        e->setRecurring(true);
        e->setPeriod(1);
        e->setDueTime(zorbel::ParseIsoDateTime(std::string("1899-12-30 ") + time).value());
        e->setAlarmSet(true);
        e->setAlarmTime(zorbel::AlarmTimeFor(e->DueTime(), warning));
        modZorbel::LocalDB()->SaveDB();
        frmMain w;
        w.FillEvents(20);
        for (QDateTime now = from; now < to; now = now.addSecs(30)) {
            platform::SetFixedNow(now);
            w.TimerRefresh_Timer();
        }
        return fired;
    }
};

}  // namespace

// A process left running for days: every occurrence of a daily event raises its alarm once, on
// time, also when the warning reaches back into the evening before, across the end of a month and
// a year, and on the days the clocks change.
TEST_F(AlarmRun, EveryOccurrenceOfADailyEventRaisesItsAlarmOnce) {
    testing_support::LocalZone zone("Europe/Berlin");  // 29 March 2026 02:00 becomes 03:00; 25 October 03:00 becomes 02:00
    // Each run starts at noon on the day before the first due date and lasts three days.
    const struct {
        const char* name;
        QDate firstDue;
        const char* time;
        int warning;
        std::vector<std::string> fired;
    } cases[] = {
        {"the evening before", QDate(2026, 12, 15), "00:10", 20,
         {"2026-12-14 23:50 Daily", "2026-12-15 23:50 Daily", "2026-12-16 23:50 Daily"}},
        {"the end of a year", QDate(2026, 12, 31), "00:10", 20,
         {"2026-12-30 23:50 Daily", "2026-12-31 23:50 Daily", "2027-01-01 23:50 Daily"}},
        {"the same day", QDate(2026, 12, 15), "09:30", 15,
         {"2026-12-15 09:15 Daily", "2026-12-16 09:15 Daily", "2026-12-17 09:15 Daily"}},
        // 02:20 does not exist on the last Sunday of March: the alarm comes with the first minute after the gap.
        {"clocks forward", QDate(2026, 3, 29), "02:40", 20,
         {"2026-03-29 03:00 Daily", "2026-03-30 02:20 Daily", "2026-03-31 02:20 Daily"}},
        {"clocks forward, the evening before", QDate(2026, 3, 28), "00:10", 20,
         {"2026-03-27 23:50 Daily", "2026-03-28 23:50 Daily", "2026-03-29 23:50 Daily"}},
        // 02:20 comes twice on the last Sunday of October: one alarm.
        {"clocks back", QDate(2026, 10, 25), "02:40", 20,
         {"2026-10-25 02:20 Daily", "2026-10-26 02:20 Daily", "2026-10-27 02:20 Daily"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.firstDue, c.time, c.warning), c.fired) << c.name;
}

#include "frmMainTest.moc"
