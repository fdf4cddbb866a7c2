/*
 * The reminders main window: a toolbar, an event list filtered by a category combo and an expired
 * check box, and a refresh timer. FillEvents is the one path that rebuilds the list. It reads the
 * local store, the shared stores when "Networked" is on, and the expired store when asked. It then
 * sorts, selects a row, colours the rows by their type marker and emits Rescan. Toolbar and menu
 * actions go through modShared to add, edit, push or delete events, and then refill the list; the
 * timer is stopped around modal work. Loading is deferred to the first show or the first
 * FillEvents, and the window's size is stored on close or destruction. The file also installs the
 * factories through which the engine reaches frmMain and a frmEvent editor.
 */
#include "reminders/windows/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modBackupZorbel.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ReminderPictures.h"
#include "reminders/windows/ZorbelWindows.h"
#include "reminders/windows/clsComponent.h"
#include "reminders/windows/frmEditLayers.h"
#include "reminders/windows/frmEvent.h"
#include "reminders/windows/frmMonthView.h"
#include "reminders/windows/frmOptions.h"
#include "reminders/windows/frmTasks.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/SortValue.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/fSHAREDAbout.h"

namespace zorbel {
namespace {

constexpr const char* kModule = "frmMain";
// Column 4 holds the description, and column 7 holds the type marker that drives colours and
// permissions: "*" for a shared event, "S" for another owner's event, "E" for an expired one, and
// empty for a plain local event.
constexpr int kColEvent = 4, kColType = 7;
// The minimum outer size, in the units Px converts from.
constexpr double kMinWidth = 7896, kMinHeight = 5172;


void Log(const std::string& line) { SharedLog().LogEvent(line); }
void Pump() { SharedDelay().newDoEvents(); }

// One direction flag for every column, kept for the component's life.
int& SortToggle() {
    // 0 means ascending and -1 descending. A single flag serves all columns, so clicking column 2
    // and then column 4 sorts column 2 one way and column 4 the other way.
    static int toggle = 0;
    return toggle;
}

// The columns that show the due date (days left, weekday, day and month, year) sort by the date;
// the others as text without regard to case, as the list always sorted.
class EventItem : public sort_value::Item {
public:
    using sort_value::Item::Item;

protected:
    // A negative compare result means this row's text comes first ignoring case, so "apple" sorts
    // before "Banana" even though 'B' precedes 'a' in code order.
    bool TextLess(const QTreeWidgetItem& other, int column) const override {
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// The event's IDCode, which AddListItem stores in column 0 under Qt::UserRole; the stores look
// events up by it.
std::string Tag(const QTreeWidgetItem* row) { return S(row->data(0, Qt::UserRole).toString()); }
QString Marker(const QTreeWidgetItem* row) { return row->text(kColType); }

// A window of its own, shown modally over the window it was asked from and unloaded afterwards.
// The component's shut-down may unload it while it is up, so it is only ever reached through a
// guarded pointer.
template <class W>
void ShowModalOnce(QWidget* owner, const std::function<void(W&)>& prepare = {}) {
    // The guarded pointer turns null if the window is deleted during prepare or while modal; the
    // null checks and the delete of a null pointer then do nothing.
    QPointer<W> window = new W(owner);
    if (prepare) prepare(*window);
    if (window) RunModal(window.data());
    delete window.data();
}

// True when the event's owner matches this user's owner setting, as judged by StringsEqual.
bool OwnerIsMe(const std::string& owner) { return SharedText().StringsEqual(owner, modZorbel::OwnerSetting()); }

struct ToolButton {
    const char* key;
    const char* tip;
};
// The table fixes toolbar order. A null entry becomes a separator. Each key serves as the action's
// object name, the icon key in SetupToolbar, and the dispatch key in Toolbar1_ButtonClick.
constexpr ToolButton kButtons[] = {
    {"exit", "End the program"},
    {nullptr, nullptr},
    {"addevent", "Add a new event"},
    {"editevent", "Edit selected event"},
    {"pushevent", "Change due date to NEXT occurrence"},
    {"deleteevent", "Delete selected event(s)"},
    {nullptr, nullptr},
    {"tasklist", "Show task list"},
    {"monthview", "Monthly Calendar"},
    {"editlayers", "Edit category names"},
    {"options", "Settings"},
    {"refresh", "Refresh event list"},
    {nullptr, nullptr},
    {"log", "View program log"},
    {"help", "Show help"},
};

}  // namespace

// Builds the widgets only. Store data, the saved geometry and the timer start wait for Form_Load.
frmMain::frmMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmMain");
    setWindowTitle("Reminders");

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolButton& b : kButtons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        // The key is the action's text until SetupToolbar gives it an icon; the bar shows icons
        // only.
        QAction* a = Toolbar1->addAction(QString::fromLatin1(b.key));
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(QString::fromLatin1(b.tip));
        const std::string key = b.key;
        // The key is captured as a std::string copy, so the handler holds its own text.
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        // The tool button widget gets the same object name as its action.
        if (QWidget* w = Toolbar1->widgetForAction(a)) w->setObjectName(QString::fromLatin1(b.key));
    }

    ListEvents = new QTreeWidget(this);
    ListEvents->setObjectName("ListEvents");
    ListEvents->setToolTip("Black = normal, Red = Expired, Green = Your shared, Blue = Shared from others");
    ListEvents->setRootIsDecorated(false);
    ListEvents->setUniformRowHeights(true);
    ListEvents->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListEvents->setContextMenuPolicy(Qt::CustomContextMenu);
    // Column order as used below: 0 days left, 1 weekday, 2 day and month, 3 year, 4 event, 5
    // layer, 6 owner, 7 type marker, 8 share list.
    ListEvents->setHeaderLabels({"Left", "Day", "Date", "Year", "Event", "Layer", "Owner", "Type", "Shared With"});
    ListEvents->headerItem()->setTextAlignment(kColType, Qt::AlignCenter);
    ListEvents->header()->setSectionsClickable(true);
    ListEvents->header()->setSortIndicatorShown(true);
    // The designed widths, widened where a title and its sort arrow need more in the desktop's font.
    const int widths[] = {560, 560, 710, 560, 4000, 1440, 1440, 800, 1440};
    // Px converts each designed width; the header's size hint wins when it is larger.
    for (int i = 0; i < 9; ++i) ListEvents->setColumnWidth(i, std::max(Px(widths[i]), ListEvents->header()->sectionSizeHint(i)));
    // Until the first header click: soonest first.
    ListEvents->header()->setSortIndicator(0, Qt::AscendingOrder);
    // Header clicks sort through ListEvents_ColumnClick and its shared direction flag.
    connect(ListEvents->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListEvents_ColumnClick(c); });
    connect(ListEvents, &QTreeWidget::itemDoubleClicked, this, [this] { ListEvents_dblClick(); });
    connect(ListEvents, &QWidget::customContextMenuRequested, this, [this] {
        // The menu needs a list long enough to search in and a row to work on.
        if (ListEvents->topLevelItemCount() >= 5 && SelectedRow()) PopupAtMouse(mnuRightClick);
    });

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    PlaceTw(Frame1, 0, 0, 6500, 500);
    lbl_layers = new QLabel("Show:", Frame1);
    lbl_layers->setObjectName("lbl_layers");
    PlaceTw(lbl_layers, 120, 120, 600, 285);
    cmbCategories = new QComboBox(Frame1);
    cmbCategories->setObjectName("cmbCategories");
    cmbCategories->setToolTip("Filter out all events except those in the selected category");
    PlaceTw(cmbCategories, 780, 90, 3000, 315);
    // The combo's index is the category number; 20 lists every category. LayersToForm sets
    // LoadingCategories while it clears and refills the combo, so those index changes run no fill.
    // An index of -1, meaning an empty combo, is skipped as well.
    connect(cmbCategories, &QComboBox::currentIndexChanged, this, [this](int i) {
        ErrorTrap trap("cmbCategories_Click", kModule);
        if (!LoadingCategories && i >= 0) FillEvents(i);
    });
    chkExpired = new QCheckBox("Show Expired", Frame1);
    chkExpired->setObjectName("chkExpired");
    chkExpired->setToolTip("When ticked, expired events are shown too");
    PlaceTw(chkExpired, 4000, 105, 2000, 285);
    // Pump runs before the refill, which then uses the current category.
    connect(chkExpired, &QCheckBox::clicked, this, [this] {
        Pump();
        FillEvents(CategoryIndex());
    });

    TimerRefresh = new QTimer(this);
    TimerRefresh->setObjectName("TimerRefresh");
    // Every 30 seconds. The handler stops the timer and restarts it when done.
    TimerRefresh->setInterval(30000);
    connect(TimerRefresh, &QTimer::timeout, this, [this] { TimerRefresh_Timer(); });

    mnuSettingMenu = new QMenu(this);
    mnuSettingMenu->setObjectName("mnuSettingMenu");
    // Adds a named action to a menu and connects its trigger to the given callable on this window.
    auto entry = [this](QMenu* menu, const char* caption, const char* name, auto slot) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    entry(mnuSettingMenu, "Settings", "mnuSettings", [this] { EditOptions(); });
    entry(mnuSettingMenu, "Backup", "mnuBackup", [this] { mnuBackup_Click(); });
    mnuSettingMenu->addSeparator();
    entry(mnuSettingMenu, "View backups", "mnuViewBackups", [this] { mnuViewBackups_Click(); });
    mnuHelpMenu = new QMenu(this);
    mnuHelpMenu->setObjectName("mnuHelpMenu");
    entry(mnuHelpMenu, "Help", "mnuHelp", [this] { mnuHelp_Click(); });
    entry(mnuHelpMenu, "About Zorbel", "mnuAbout", [this] { mnuAbout_Click(); });
    // The separator is named so Form_Load can find it and hide it together with "Check for
    // Update", whose handler does nothing.
    QAction* sep = mnuHelpMenu->addSeparator();
    sep->setObjectName("pbarHelp");
    entry(mnuHelpMenu, "Check for Update", "mnuCheckForUpdate", [] {});
    mnuRightClick = new QMenu(this);
    mnuRightClick->setObjectName("mnuRightClick");
    entry(mnuRightClick, "Find", "mnuFind0", [this] { mnuFind_Click(0); });
    entry(mnuRightClick, "Find Next", "mnuFind1", [this] { mnuFind_Click(1); });
    mnuRightClick->addSeparator();
    entry(mnuRightClick, "Share with ...", "mnuShareWith", [this] { mnuShareWith_Click(); });

    // The minimum is an outer size: the window manager's frame counts in it.
    window_placement::SetOuterMinimumSize(this, QSize(int(Px(kMinWidth)), int(Px(kMinHeight))));
    // The starting size; Form_Load then replaces it with the stored or computed geometry.
    resize(Px(9600), Px(6000));
}

frmMain::~frmMain() {
    // Only a window that was loaded stores its size. StoreSize itself skips the write when
    // closeEvent has already stored it.
    if (loaded_) StoreSize();
}

void frmMain::showEvent(QShowEvent* event) {
    // The first show loads the form. FillEvents can also trigger the load when it is called before
    // any show.
    if (!loaded_) Form_Load();
    QWidget::showEvent(event);
}

void frmMain::Form_Load() {
    ErrorTrap trap("Form_Load", kModule);
    // Set before any other work, so the FillEvents call below does not loop back into Form_Load.
    loaded_ = true;
    WindowLoaded(this);
    for (QAction* a : mnuHelpMenu->actions())
        if (a->objectName() == "mnuCheckForUpdate" || a->objectName() == "pbarHelp") a->setVisible(false);
    setWindowTitle("Reminders");
    SetupToolbar();
    Log("Copying layer names into main form");
    LayersToForm();
    // The day number that TimerRefresh_Timer compares against to notice that the date has changed.
    LastDay = DayOf(modShared::TodayOnly());
    Log("Filling events");
    // 20 lists all categories, matching the combo index that LayersToForm has just set.
    FillEvents(20);

    Log("Setting main window width and height");
    auto& settings = modZorbel::Settings();
    // Without a primary screen, a 1024 by 768 area is assumed.
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    bool okW = false, okH = false;
    const double w = settings.sGet("MainWindowWidth").toDouble(&okW);
    const double h = settings.sGet("MainWindowHeight").toDouble(&okH);
    // A stored size above 90% of the screen in both directions, after Tw conversion, maximizes the
    // window. For a screen converting to 10000 by 8000, a stored 9500 by 7500 maximizes, while
    // 9500 by 7000 does not. StoreSize writes the maximized size, which is how a maximized window
    // comes back maximized.
    if (okW && okH && w > 0.9 * Tw(screen.width()) && h > 0.9 * Tw(screen.height())) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        const QRect outer = window_placement::OuterGeometry(this);
        // A missing key falls back to the current outer size; a stored value of zero or less also
        // keeps the outer size.
        const double newW = settings.sGet("MainWindowWidth", Variant(Tw(outer.width()))).toDouble();
        const double newH = settings.sGet("MainWindowHeight", Variant(Tw(outer.height()))).toDouble();
        const QSize size(newW > 0 ? int(Px(newW)) : outer.width(), newH > 0 ? int(Px(newH)) : outer.height());
        // Where it stood last time, as long as that is on a screen now; the first time, in the middle.
        bool okL = false, okT = false;
        const double left = settings.sGet("MainWindowLeft").toDouble(&okL);
        const double top = settings.sGet("MainWindowTop").toDouble(&okT);
        // Both position keys must be present and numeric. Otherwise the window is centred for its
        // size, grown to at least the minimum size.
        const bool stored = settings.IsSettingPresent("MainWindowLeft") && settings.IsSettingPresent("MainWindowTop") && okL && okT;
        const QPoint corner = stored ? QPoint(int(Px(left)), int(Px(top)))
                                     : window_placement::CentredOnScreen(this, size.expandedTo(minimumSize()));
        window_placement::SetOuterGeometry(this, size, corner);
        window_placement::FitOnScreen(this);
    }
    // Periodic refresh begins only after the load.
    TimerRefresh->start();
}

void frmMain::StoreSize() {
    // Nothing is written while minimized, or once closeEvent has stored the size. Without the
    // second check, the destructor after a close would write again.
    if (isMinimized() || sizeStored_) return;
    auto& settings = modZorbel::Settings();
    const QRect outer = window_placement::OuterGeometry(this);
    settings.sSet("MainWindowWidth", Variant(static_cast<float>(Tw(outer.width()))));
    settings.sSet("MainWindowHeight", Variant(static_cast<float>(Tw(outer.height()))));
    // Position is recorded only for a normal window, so the last normal position survives a
    // maximized session.
    if (!isMaximized()) {
        settings.sSet("MainWindowLeft", Variant(static_cast<float>(Tw(outer.x()))));
        settings.sSet("MainWindowTop", Variant(static_cast<float>(Tw(outer.y()))));
    }
}

void frmMain::SetupToolbar() {
    ErrorTrap trap("SetupToolbar", kModule);
    for (const ToolButton& b : kButtons) {
        // Separators have no action; "log" gets its picture below.
        if (!b.key || std::string(b.key) == "log") continue;
        if (QAction* a = Toolbar1->findChild<QAction*>(QString::fromLatin1(b.key))) a->setIcon(ReminderPictures::Picture(b.key));
    }
    // The log button's picture is ours to choose.
    if (QAction* a = Toolbar1->findChild<QAction*>("log")) a->setIcon(ReminderPictures::Picture("log"));
}

int frmMain::CategoryIndex() const { return cmbCategories->currentIndex(); }

// Returns the current row when it is selected. Otherwise it returns the earliest selected row in
// list order, or nullptr when nothing is selected.
QTreeWidgetItem* frmMain::SelectedRow() const {
    QTreeWidgetItem* current = ListEvents->currentItem();
    if (current && current->isSelected()) return current;
    const auto selected = ListEvents->selectedItems();
    if (selected.isEmpty()) return nullptr;
    // The first selected row in list order.
    QTreeWidgetItem* first = selected.front();
    for (QTreeWidgetItem* r : selected)
        if (ListEvents->indexOfTopLevelItem(r) < ListEvents->indexOfTopLevelItem(first)) first = r;
    return first;
}

int frmMain::SelectedRowNumber() const {
    QTreeWidgetItem* r = SelectedRow();
    // 1-based position in the list; 0 when nothing is selected.
    return r ? ListEvents->indexOfTopLevelItem(r) + 1 : 0;
}

void frmMain::FillEvents(int CatNum) {
    // Before the load, Form_Load runs first. It fills the list for category 20 itself, so only a
    // different category needs the rest of this call.
    if (!loaded_) {
        Form_Load();
        if (CatNum == 20) return;  // the load has just filled the list for all categories
    }
    // The selection is kept by position, not by event: after the refill, row 3 may hold a
    // different event. -1 stands for no selection.
    const int remembered = SelectedRow() ? SelectedRowNumber() : -1;
    // Repaints are held off during the rebuild. Sorting is off so that each insert does not
    // re-sort; one sort runs at the end.
    ListEvents->setUpdatesEnabled(false);
    ListEvents->clear();
    ListEvents->setSortingEnabled(false);

    Log("Showing local events");
    ShowLocalEvents(CatNum);
    Log("Showing shared events");
    ShowSharedEvents(CatNum);
    if (chkExpired->isChecked()) {
        Log("Showing expired events");
        ShowExpiredEvents(CatNum);
    }

    ListEvents->setCurrentItem(nullptr);
    // The sort uses the header's current indicator, so a refill keeps the column and direction the
    // user chose.
    ListEvents->sortItems(ListEvents->header()->sortIndicatorSection(), ListEvents->header()->sortIndicatorOrder());
    ListEvents->setSortingEnabled(true);

    Log("Selecting current event");
    const int rows = ListEvents->topLevelItemCount();
    if (rows > 0) {
        int number = remembered;
        // A missing or out-of-range number falls back to the first row. For example, a remembered
        // 7 with only 5 rows left selects row 1.
        if (number == -1 || number > rows) number = 1;
        QTreeWidgetItem* first = ListEvents->topLevelItem(0);
        ListEvents->clearSelection();
        ListEvents->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
        ListEvents->setCurrentItem(nullptr);
        QTreeWidgetItem* row = ListEvents->topLevelItem(number - 1);
        row->setSelected(true);
        // NoUpdate makes the row current without changing selection, so the single row selected
        // above stays the only one.
        ListEvents->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        ListEvents->scrollToItem(row);
    }

    // Colours are applied after sorting and cover every row.
    SetColours();
    if (isVisible()) ListEvents->setFocus();
    ListEvents->setUpdatesEnabled(true);
    // Each fill ends by emitting Rescan.
    emit Rescan();
    Pump();
}

void frmMain::ShowLocalEvents(int CatNum) {
    DbPtr local = modZorbel::LocalDB();
    if (!local) return;
    if (local->AllEvents.empty()) Log("No local events");
    // Counted first: a row that moves its event to another category never changes the store's length.
    for (size_t i = 0; i < local->AllEvents.size(); ++i) {
        const EventPtr e = local->AllEvents[i];
        if (!e || e->Deleted) continue;
        // A row is shown when its layer matches, when the category is 20 (all), or when the
        // category is 0 and the event is shared. AddListItem turns layer 0 into 1 on the event it
        // is given.
        if (e->Layer() == CatNum || CatNum == 20 || (e->SharedEvent && CatNum == 0)) AddListItem(*e);
    }
}

void frmMain::ShowSharedEvents(int CatNum) {
    // Shared stores are read only with "Networked" on; the closing log line is written either way.
    if (SettingOn("Networked")) {
        DbPtr shared = modZorbel::SharedDB();
        const std::string path = modZorbel::SharedFolder(true);
        Log("Loading multiple databases from " + path + "ZorbelShared.ini");
        if (shared) {
            // The shared stores are loaded again from ZorbelShared.ini in the shared folder on
            // every fill.
            shared->LoadMultiple(path + "ZorbelShared.ini");
            if (shared->AllEvents.empty()) Log("No events in shared databases");
            for (size_t i = 0; i < shared->AllEvents.size(); ++i) {
                const EventPtr e = shared->AllEvents[i];
                // Events owned by this user are skipped here.
                if (!e || e->Deleted || OwnerIsMe(e->Owner())) continue;
                if (!(e->Layer() == CatNum || CatNum == 20 || (e->SharedEvent && CatNum == 0))) continue;
                // A shared event whose due date has passed gets its next due date and days left
                // recalculated before it is shown. Nothing is saved here.
                if (modShared::IsBeforeDate(e->DueDate())) {
                    e->CalcNextDueDate();
                    e->CalcDaysLeft();
                }
                AddListItem(*e);
            }
        }
    }
    Log("Finished displaying shared events");
}

void frmMain::ShowExpiredEvents(int CatNum) {
    DbPtr expired = modZorbel::ExpiredDB();
    if (!expired) return;
    // Expired.xml is loaded only when it has changed. Unlike the other stores, category 0 does not
    // pull in shared events here.
    expired->LoadDBIfChanged(modZorbel::DataFolder() + "/Expired.xml");
    for (size_t i = 0; i < expired->AllEvents.size(); ++i) {
        const EventPtr e = expired->AllEvents[i];
        if (!e || e->Deleted) continue;
        if (e->Layer() == CatNum || CatNum == 20) AddListItem(*e);
    }
}

// Builds one row from an event. The IDCode rides in column 0 for later lookups.
void frmMain::AddListItem(clsEvent& e) {
    QString days = QStringLiteral("---");
    // Expired events (days left below 0) show "---". Otherwise the column shows the whole days
    // from today to the due date, zero-padded to four digits: 7 gives "0007" and 123 gives "0123".
    if (e.DaysLeft() >= 0) {
        const long n = static_cast<long>(modShared::DateOnly(e.DueDate()) - modShared::TodayOnly());
        char buf[24];
        std::snprintf(buf, sizeof buf, "%04ld", n);
        days = QString::fromLatin1(buf);
    }
    const QLocale& locale = SharedDates().Locale();
    const QDate due = ToQDateTime(e.DueDate()).date();
    const QString sep = Q(SharedDates().DateSeparator());
    const QString dd = QStringLiteral("%1").arg(due.day(), 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(due.month(), 2, 10, QLatin1Char('0'));
    QString desc = Q(e.Desc());
    // Line breaks become spaces, so a multi-line description stays on one row.
    desc.replace('\r', ' ').replace('\n', ' ');

    auto* row = new EventItem();
    row->setText(0, days);
    row->setText(1, locale.dayName(due.dayOfWeek(), QLocale::ShortFormat));
    // Day and month follow the desktop's order: 5 March with separator "/" shows as "05/03" or
    // "03/05".
    row->setText(2, DayFirstDates() ? dd + sep + mm : mm + sep + dd);
    row->setText(3, QStringLiteral("%1").arg(due.year(), 4, 10, QLatin1Char('0')));
    // The first four columns carry the due date as a number under sort_value::Role, which is what
    // makes them sort by date.
    for (int c = 0; c <= 3; ++c) row->setData(c, sort_value::Role, double(e.DueDate()));
    row->setText(4, desc);
    if (e.Layer() == 0) e.setLayer(1);
    // A layer with no name shows as empty.
    row->setText(5, Q(modZorbel::Layers()->Layer(e.Layer()).value_or(std::string())));
    QString marker;
    // The later checks override the earlier ones: "*" for shared, then "S" when another user owns
    // the event, then "E" when it has expired. Another user's expired shared event therefore shows
    // "E".
    if (e.SharedEvent) marker = "*";
    // The owner column is filled only with "Networked" on.
    if (SettingOn("Networked")) row->setText(6, Q(e.Owner()));
    if (!OwnerIsMe(e.Owner())) marker = "S";
    if (e.DaysLeft() < 0) marker = "E";
    row->setText(kColType, marker);
    row->setTextAlignment(kColType, Qt::AlignCenter);
    if (e.SharedEvent) {
        if (!e.ShareWithSpecific) {
            row->setText(8, "All");
        } else {
            // ShareNames is separated by CR LF pairs. Each pair becomes a comma, and the last
            // character is dropped: "a\r\nb\r\n" becomes "a,b," and then "a,b".
            std::string names = e.ShareNames;
            for (size_t at = names.find("\r\n"); at != std::string::npos; at = names.find("\r\n", at + 1))
                names.replace(at, 2, ",");
            if (names.size() >= 2) names.pop_back();
            row->setText(8, Q(names));
        }
    }
    row->setData(0, Qt::UserRole, Q(e.IDCode));
    ListEvents->addTopLevelItem(row);
}

void frmMain::SetColours() {
    const QColor text = palette().color(QPalette::WindowText);
    // Only the event column is coloured. Rows without a known marker take the palette's window
    // text colour.
    for (int i = 0; i < ListEvents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListEvents->topLevelItem(i);
        const QString m = Marker(row);
        QColor c = text;
        if (m == "E") c = QColor(255, 0, 0);
        else if (m == "S") c = QColor(0, 0, 255);
        else if (m == "*") c = QColor(0, 128, 0);
        row->setForeground(kColEvent, c);
    }
    ListEvents->viewport()->update();
}

// Unlike FillEvents' selection by position, this reselects the same event by its tag after the
// refill. Without a selection it returns without refilling.
void frmMain::RefreshKeepSelection() {
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected) return;
    const std::string tag = Tag(selected);
    FillEvents(CategoryIndex());
    ListEvents->setCurrentItem(nullptr);
    // Every row is deselected; each row whose tag matches is selected, and the last such row
    // becomes current.
    for (int i = 0; i < ListEvents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListEvents->topLevelItem(i);
        row->setSelected(false);
        if (Tag(row) == tag) {
            ListEvents->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
            row->setSelected(true);
            ListEvents->scrollToItem(row);
        }
    }
}

// Another user's rows ("S") are left alone and reported once after the loop. Expired rows are
// deleted from the expired store, and the others through DeleteEvent. The list is refilled even
// when every row was refused.
void frmMain::DeleteSelectedEvents() {
    bool refused = false;
    for (int i = 0; i < ListEvents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListEvents->topLevelItem(i);
        if (!row->isSelected()) continue;
        const QString m = Marker(row);
        if (m == "S") refused = true;
        else if (m == "E") modShared::DeleteExpiredEvent(Tag(row));
        else modShared::DeleteEvent(Tag(row));
    }
    if (refused) platform::MsgBox("You can't delete events belonging to another user", platform::vbOKOnly, "Zorbel2", this);
    FillEvents(CategoryIndex());
}

// Returns true only when the editor saved. The timer is stopped so that no refresh rebuilds the
// list under the modal editor, and it is restarted on every path out.
bool frmMain::EditSelectedEvent(bool PickShareMode) {
    ErrorTrap trap("EditSelectedEvent", kModule);
    QTreeWidgetItem* row = SelectedRow();
    if (!row) return false;
    TimerRefresh->stop();
    if (Marker(row) == "S") {
        platform::MsgBox("You can't edit a shared item belonging to someone else", platform::vbOKOnly, "Zorbel2", this);
        TimerRefresh->start();
        return false;
    }
    const bool fromExpired = Marker(row) == "E";
    bool saved = false;
    const std::string tag = Tag(row);
    // A blank tag opens no editor. A failing EditEvent yields false through the trap.
    if (!SharedText().cTrim(tag).empty()) saved = trap.value_or(modShared::EditEvent(tag, fromExpired, PickShareMode), false);
    TimerRefresh->start();
    return saved;
}

void frmMain::PushSelectedEvent() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row) return;
    if (Marker(row) == "S") {
        platform::MsgBox("You can't push a shared item belonging to someone else", platform::vbOKOnly, "Zorbel2", this);
        return;
    }
    // The temporary trap reports a failing PushEvent; the list is refilled either way.
    ErrorTrap("PushSelectedEvent", kModule).check(modShared::PushEvent(Tag(row), Marker(row) == "E"));
    FillEvents(CategoryIndex());
}

// Index 0 (Find) always asks for a term. Index 1 (Find Next) asks only when there is no term yet.
void frmMain::mnuFind_Click(int Index) {
    if (!(Index == 1 && !SearchTerm.empty()))
        SearchTerm = platform::InputBox("Enter search term", "Search", SearchTerm, this);
    if (SearchTerm.empty()) return;
    QTreeWidgetItem* selected = SelectedRow();
    int start = 0;
    // Find Next starts below the selected row, and Find starts at the top. The search does not
    // wrap around.
    if (Index == 1 && selected) start = ListEvents->indexOfTopLevelItem(selected) + 1;
    if (selected) selected->setSelected(false);
    const QString term = Q(SearchTerm);
    for (int i = start; i < ListEvents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListEvents->topLevelItem(i);
        row->setSelected(false);
        // A case-insensitive substring match on the event column. The first match becomes the only
        // selection; with no match, nothing stays selected.
        if (row->text(kColEvent).contains(term, Qt::CaseInsensitive)) {
            ListEvents->setCurrentItem(nullptr);
            row->setSelected(true);
            ListEvents->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
            ListEvents->scrollToItem(row);
            return;
        }
    }
}

void frmMain::ListEvents_ColumnClick(int column) {
    ListEvents->setSortingEnabled(false);
    // The initial flag is 0 with an ascending indicator, so the first header click sorts
    // descending, the second ascending, and so on, whichever column is clicked.
    SortToggle() = SortToggle() == 0 ? -1 : 0;
    const Qt::SortOrder order = SortToggle() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    ListEvents->header()->setSortIndicator(column, order);
    ListEvents->sortItems(column, order);
    ListEvents->setSortingEnabled(true);
}

void frmMain::ListEvents_dblClick() {
    // The list is refreshed only when the editor saved.
    if (EditSelectedEvent(false)) RefreshKeepSelection();
}

void frmMain::PopupAtMouse(QMenu* menu) { menu->popup(QCursor::pos()); }

void frmMain::LayersToForm() {
    ErrorTrap trap("LayersToForm", kModule);
    Log("Clearing layers combo");
    LoadingCategories = true;
    cmbCategories->clear();
    auto layers = modZorbel::Layers();
    // 21 entries, for layers 0 to 20, so combo index equals layer number. A failing layer lookup
    // adds an empty entry.
    for (int i = 0; i <= 20; ++i) {
        const std::string name = trap.value_or(layers->Layer(i), std::string());
        Log("Added " + name);
        cmbCategories->addItem(Q(name));
    }
    Log("Setting index to 20");
    // Index 20 is set while LoadingCategories is true, so this change triggers no fill.
    cmbCategories->setCurrentIndex(20);
    LoadingCategories = false;
}

void frmMain::EditOptions() {
    ErrorTrap trap("EditOptions", kModule);
    // The options can be opened before the window has loaded; the load runs first.
    if (!loaded_) Form_Load();
    TimerRefresh->stop();
    ShowModalOnce<frmOptions>(this);
    // Settings may have changed, so the stores are reloaded before the refill.
    modZorbel::ReloadStores();
    TimerRefresh->start();
    FillEvents(CategoryIndex());
}

void frmMain::EditLayers() {
    ShowModalOnce<frmEditLayers>(this);
    // Layer names are reloaded after the editor closes, and the combo is rebuilt from them.
    modZorbel::Layers()->LoadLayers();
    LayersToForm();
}

void frmMain::MonthView() {
    const QDate today = ToQDateTime(modShared::TodayOnly()).date();
    // Opens on today's month and year, with 20 for all categories.
    ShowModalOnce<frmMonthView>(this, [&](frmMonthView& view) { view.LoadMonth(today.month(), today.year(), 20); });
}

void frmMain::Tasklist() { ShowModalOnce<frmTasks>(this); }

void frmMain::ViewLog() {
    // The component's own log, with the lines still waiting in memory written first.
    SharedLog().WriteActionsToLog();
    OpenDocument(SharedFiles().AddSlashIfMissing(modZorbel::RuntimePath()) + "Log_Zorbel.txt");
}

void frmMain::Toolbar1_ButtonClick(const std::string& key) {
    ErrorTrap trap("Toolbar1_ButtonClick", kModule);
    if (key == "exit") {
        // Exit is handed on through the ShutDownZorbel signal rather than closing here.
        emit ShutDownZorbel();
    } else if (key == "addevent") {
        // A failing AddEvent is reported by the trap; the list is refilled either way.
        trap.check(modShared::AddEvent());
        FillEvents(CategoryIndex());
    } else if (key == "editevent") {
        if (EditSelectedEvent(false)) RefreshKeepSelection();
    } else if (key == "pushevent") {
        PushSelectedEvent();
    } else if (key == "deleteevent") {
        if (platform::MsgBox("Are you sure you want to delete the selected event(s)?", platform::vbYesNo, "Zorbel2", this) ==
            platform::vbYes)
            DeleteSelectedEvents();
    } else if (key == "tasklist") {
        Tasklist();
    } else if (key == "monthview") {
        MonthView();
    } else if (key == "editlayers") {
        EditLayers();
    } else if (key == "options") {
        // "options" and "help" open their menus at the mouse position.
        PopupAtMouse(mnuSettingMenu);
    } else if (key == "refresh") {
        FillEvents(CategoryIndex());
    } else if (key == "log") {
        ViewLog();
    } else if (key == "help") {
        PopupAtMouse(mnuHelpMenu);
    }
}

void frmMain::mnuBackup_Click() {
    // The backup is made with "Manual". On success, the message names the folder's path part and
    // offers to open the folder.
    if (modBackupZorbel::BackupDataToZip("Manual")) {
        const std::string folder = modBackupZorbel::BackupFolder();
        if (platform::MsgBox("Backup complete. Your files were zipped to the AutoBackups folder in " +
                                 cSharedFileSubs::PathOnly(folder) + "\r\nWould you like to open this folder now?",
                             platform::vbYesNo, "Zorbel2", this) == platform::vbYes)
            OpenDocument(folder + "/");
    } else {
        platform::MsgBox("Backup failed.", platform::vbOKOnly, "Zorbel2", this);
    }
}

void frmMain::mnuViewBackups_Click() { OpenDocument(modBackupZorbel::BackupFolder()); }

void frmMain::mnuHelp_Click() { SharedHelp().ShowHelp(long(winId())); }

void frmMain::mnuAbout_Click() { ShowModalOnce<fSHAREDAbout>(this); }

// The selected row is the source. Its editor opens in pick-share mode, and when that is saved, its
// sharing fields are copied to every other selected row that is the user's own ("*" or no marker).
// The source is read after the edit, so the copy uses the saved values. One SaveDB runs at the
// end.
void frmMain::mnuShareWith_Click() {
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected) return;
    const std::string source = Tag(selected);
    if (!EditSelectedEvent(true)) return;
    DbPtr local = modZorbel::LocalDB();
    if (!local) return;
    EventPtr from = local->ReadEvent(source);
    if (!from) return;
    for (int i = 0; i < ListEvents->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListEvents->topLevelItem(i);
        const QString m = Marker(row);
        // Rows with "S" or "E" markers, and the source itself, are passed over.
        if (!row->isSelected() || Tag(row) == source || !(m == "*" || m.isEmpty())) continue;
        EventPtr e = local->ReadEvent(Tag(row));
        if (!e) continue;
        e->SharedEvent = from->SharedEvent;
        e->ShareNames = from->ShareNames;
        e->ShareWithSpecific = from->ShareWithSpecific;
        local->StoreRecord(e);
    }
    local->SaveDB();
    RefreshKeepSelection();
}

// The timer is stopped while working and restarted at the end, so a slow refill cannot queue
// further ticks.
void frmMain::TimerRefresh_Timer() {
    ErrorTrap trap("TimerRefresh_Timer", kModule);
    TimerRefresh->stop();
    const int day = DayOf(modShared::TodayOnly());
    // When the day has changed since the last tick, the reminders are shown and the list is
    // refilled. Otherwise, the list is refilled only when a networked shared store reports a
    // change.
    if (day != LastDay) {
        LastDay = day;
        modShared::ShowReminders();
        FillEvents(CategoryIndex());
    } else if (SettingOn("Networked") && modZorbel::SharedDB() && modZorbel::SharedDB()->DatabaseChanged()) {
        FillEvents(CategoryIndex());
    }
    // Alarms are checked on every tick, whether or not the list was refilled.
    CheckAlarms();
    TimerRefresh->start();
}

// Each store gets its own clsReminder. Shared alarms are checked only with "Networked" on.
void frmMain::CheckAlarms() {
    ErrorTrap trap("CheckAlarms", kModule);
    if (DbPtr local = modZorbel::LocalDB()) {
        clsReminder engine;
        engine.DisplayAlarms(local);
    }
    if (SettingOn("Networked")) {
        if (DbPtr shared = modZorbel::SharedDB()) {
            clsReminder engine;
            engine.DisplayAlarms(shared);
        }
    }
}

// A close started by the user hides the window, emits WindowClosed and refuses the close, so the
// window stays alive. A programmatic close goes ahead.
bool frmMain::Form_QueryUnload(bool byUser) {
    ErrorTrap trap("Form_QueryUnload", kModule);
    if (!byUser) return true;
    hide();
    Pump();
    emit WindowClosed();
    return false;
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!Form_QueryUnload(event->spontaneous())) {
        event->ignore();
        return;
    }
    // A close that goes through stores the size now and marks it, so the destructor does not store
    // it again.
    if (loaded_) {
        StoreSize();
        sizeStored_ = true;
    }
    event->accept();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

// The toolbar spans the width at the top. The list sits below it, inset Px(100) on each side, and
// its height is the window height minus the toolbar, the frame and Px(100), but never below
// Px(600). The filter frame is centred under the list.
void frmMain::Form_Resize() {
    if (isMinimized()) return;
    const int margin = Px(100);
    Toolbar1->setGeometry(0, 0, width(), Toolbar1->sizeHint().height());
    const int top = Toolbar1->geometry().bottom() + 1 + Px(25);
    const int listWidth = width() - 2 * margin;
    const int frameHeight = Frame1->height();
    const int listHeight = std::max(Px(600), height() - top - frameHeight - Px(100));
    ListEvents->setGeometry(margin, top, listWidth, listHeight);
    Frame1->move((width() - Frame1->width()) / 2, top + listHeight);
}

namespace {
// The engine's hold on an editor. The window itself may be unloaded by the component's shut-down
// while it is up, so the handle keeps it through a guarded pointer and copies the fields across.
class EditorHandle : public IEventEditor {
public:
    // The handle creates and owns a parentless editor window.
    EditorHandle() : window_(new frmEvent()) {}
    // The delete does nothing when the window has already been unloaded.
    ~EditorHandle() override { delete window_.data(); }
    void ConvertToPickShareMode() override {
        if (!Pass()) return;
        window_->ConvertToPickShareMode();
    }
    void ShowModal() override {
        if (!Pass()) return;
        window_->ShowModal();
        // SaveData is true only if the window still exists and saved. EventData is copied back
        // only while the window exists.
        SaveData = window_ && window_->SaveData;
        if (window_) EventData = window_->EventData;
    }

private:
    // Returns false once the window is gone, so calls through the handle do nothing. Until the
    // window has loaded, the handle's EventData and Editing are copied into it before each call;
    // after that they are no longer copied.
    bool Pass() {
        if (!window_) return false;
        if (!window_->isLoaded()) {
            window_->EventData = EventData;
            window_->Editing = Editing;
        }
        return true;
    }
    QPointer<frmEvent> window_;
};
}  // namespace

// The component's windows reach the engine through its factories.
void InstallWindows() {
    // Each editor request builds a new handle and a new window; the main window factory returns a
    // new frmMain with no parent.
    SetEventEditorFactory([] { return std::make_unique<EditorHandle>(); });
    clsComponent::SetMainWindowFactory([] { return new frmMain(); });
}

}  // namespace zorbel
