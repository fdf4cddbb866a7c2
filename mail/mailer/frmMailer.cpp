#include <QKeyEvent>
// The mailer window's controls, its load sequence, the layout state it keeps in the main settings
// file, the pane arrangement, the dividers, hiding and unloading.
#include "mail/editor/BodyBox.h"
#include "mail/editor/MailPictures.h"
#include "mail/mailer/frmMailer.h"
#include "mail/mailer/EventHook.h"
#include "mail/mailer/frmMailerExtras.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "mail/mailer/MessageListModel.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMailer.h"
#include "mail/model/clsMessage.h"
#include "platform/CodePage.h"
#include "shared/ui/SizeColumn.h"
#include "shared/ui/ElidingLabel.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ErrorTrap.h"
#include "shared/Variant.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/mSHAREDSpeech.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kModule = "frmMailer";
constexpr double kMinWidth = 9864;
constexpr double kMinHeight = 8500;
// The dividers are grabbed with the mouse: 8 pixels at 96 dpi, and the panes leave them that room.
constexpr double kDividerThickness = 120;

cSHAREDSettings& Settings() { return store_settings::MainStore(); }

// A toolbar picture: a small framed glyph, enough to tell the buttons apart.
QIcon Glyph(const QString& text, QColor colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(130));
    p.setBrush(colour.lighter(170));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour.darker(160));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return QIcon(pm);
}

struct ToolbarButton {
    const char* key;
    const char* tip;
    const char* picture;
};
const ToolbarButton kToolbar1[] = {
    {"scanner", "Swap to scanner window (Ctrl-Space)", "scanner"},
    {"newemail", "Write new email", "writenew"},
    {"upanddown", "Send/Receive mail", "sendreceive"},
    {"sendrcvdel", "Send/Receive and delete spam", "sendrcvdel"},
    {"reply", "Reply to selected email", "reply"},
    {"forward", "Forward selected email", "forward"},
    {"print", "Print selected message(s)", "print"},
    {"unread", "Show read/unread. Ctrl-click to show hi priority.", "unread"},
    {"contacts", "Contacts", "contacts"},
    {"zorbel", "Quorvane calendar", "zorbel"},
    {"filters", "Filters", "filters"},
    {"settings", "Opens the settings window", "settings"},
    {"rescanfolder", "Rescan Mail Folder", "rescan"},
    {"help", "Help", "help"},
    {"close", "Close Mailer", "close"},
};

struct MenuEntry {
    const char* key;
    const char* caption;
};
const MenuEntry kFiltersMenu[] = {
    {"editlocal", "Edit Local Rules"}, {"editserver", "Edit Server Rules"}, {"applylocal", "Apply Local Rules"}};
const MenuEntry kSettingsMenu[] = {{"archive", "Archive Old Mail"},
                                   {"importmail", "Import Mail"},
                                   {"newfolder", "Create New Folder"},
                                   {"rescanfolders", "Rescan All Folders"},
                                   {"mailmerge", "Mail Merge"},
                                   {"seldupes", "Select earliest messages with identical sender"},
                                   {"selfromclipboard", "Select emails listed on clipboard"}};
const MenuEntry kCloseMenu[] = {{"quit", "Quit Corvex"}};

// The MLR_ keys by message-list column; columns 4 and 5 pair with the keys crosswise, as stored
// settings files have them.
const char* const kColumnKeys[6] = {"MLR_ICONWIDTH", "MLR_SIZEWIDTH", "MLR_FROMWIDTH",
                                    "MLR_SUBJECTWIDTH", "MLR_SENTWIDTH", "MLR_RECVWIDTH"};

// A stored number, or nothing (logged) when the stored text is not one.
std::optional<double> ReadNumber(const char* key, const Variant& fallback, const ErrorTrap& trap) {
    const Variant v = Settings().sGet(key, fallback);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) {
        trap(13);   // type mismatch
        return std::nullopt;
    }
    return d;
}

// The message list. Where its columns are wider than the list, the columns stay where the user
// scrolled them: the view would otherwise bring a clicked cell wholly into view a moment after the
// click (or the first column of a row a command selects), and the row would slide sideways under
// the mouse. Rows are still brought into view up and down.
class MessageListView : public QTreeView {
public:
    using QTreeView::QTreeView;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QScrollBar* across = horizontalScrollBar();
        const int kept = across->value();
        QTreeView::scrollTo(index, hint);
        across->setValue(kept);
    }
};
}  // namespace

frmMailer::frmMailer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMailer"));
    setWindowTitle(QStringLiteral("Corvex by Vantrel Software"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    PopupMenu = [](QMenu* menu) { menu->exec(QCursor::pos()); };
}

// The scanner window makes this window at its start to hear its requests, long before anyone opens
// it (many never do): the controls are made when it is first shown or asked to show something.
void frmMailer::EnsureControls() {
    if (controlsBuilt_) return;
    controlsBuilt_ = true;
    CreateControls();
    CreateMenus();
    CreatePreviewMenus();
    CreateCommands();
    CreateMessageCommands();
}

void frmMailer::setVisible(bool visible) {
    if (visible) EnsureControls();
    QWidget::setVisible(visible);
}

frmMailer::~frmMailer() {
    // Nothing may answer the populator's last events once the controls are going.
    if (cMailer) cMailer->disconnect(this);
    // The hooks go first: they read controls that are freed one by one after this body, and the
    // application-wide one would otherwise see every event of that teardown.
    qDeleteAll(findChildren<EventHook*>(Qt::FindDirectChildrenOnly));
}

// ---------------------------------------------------------------------------------------------
// controls

void frmMailer::CreateControls() {
    auto named = [](QObject* o, const char* name) { o->setObjectName(QString::fromLatin1(name)); };

    Toolbar1 = new QToolBar(this);
    named(Toolbar1, "Toolbar1");
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setMovable(false);
    for (const ToolbarButton& b : kToolbar1) {
        // Each button shows what it does: drawn here, or the desktop theme's picture of the same thing.
        QAction* a = Toolbar1->addAction(MailPictures::Picture(b.picture), QString());
        named(a, b.key);
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setProperty("imageKey", QString::fromLatin1(b.picture));
        auto addMenu = [&](const MenuEntry* entries, size_t count) {
            auto* m = new QMenu(this);
            named(m, (std::string(b.key) + "Menu").c_str());
            for (size_t i = 0; i < count; ++i) named(m->addAction(QString::fromLatin1(entries[i].caption)), entries[i].key);
            a->setMenu(m);
            if (auto* tb = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(a)))
                tb->setPopupMode(QToolButton::MenuButtonPopup);
        };
        if (std::string(b.key) == "filters") addMenu(kFiltersMenu, std::size(kFiltersMenu));
        if (std::string(b.key) == "settings") addMenu(kSettingsMenu, std::size(kSettingsMenu));
        if (std::string(b.key) == "close") addMenu(kCloseMenu, std::size(kCloseMenu));
    }
    UpdateUnreadOnlyIcon(false, false);

    StatusBar1 = new QStatusBar(this);
    named(StatusBar1, "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    for (size_t i = 0; i < statusPanels_.size(); ++i) {
        // A long progress text is cut with an ellipsis, whole in the tip.
        statusPanels_[i] = new ElidingLabel(StatusBar1);
        named(statusPanels_[i], i == 0 ? "StatusBar1Panel1" : "StatusBar1Panel2");
        StatusBar1->addWidget(statusPanels_[i], i == 0 ? 1 : 2);
    }

    TreeView1 = new QTreeWidget(this);
    named(TreeView1, "TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->viewport()->installEventFilter(this);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const int idx = NodeIndexOfItem(item);
        if (idx > 0) NodeClick(idx);
    });

    listModel_ = new MessageListModel(this);
    WatchListCount();
    ListView1 = new MessageListView(this);
    named(ListView1, "ListView1");
    ListView1->setModel(listModel_);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The model keeps its own order (sorted by a header click, or not); the view never sorts. Turning
    // the view's sorting off also makes its header deaf to clicks, so the header is made clickable
    // after it, and nothing turns the view's sorting off again.
    ListView1->setSortingEnabled(false);
    ListView1->setDragEnabled(true);
    ListView1->setDragDropMode(QAbstractItemView::DragOnly);
    ListView1->installEventFilter(this);
    TreeView1->viewport()->setAcceptDrops(true);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setStretchLastSection(false);
    connect(ListView1->header(), &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        if (section == MessageListModel::ColSubject && !fillingList_) subjectWidth_ = width;
    });
    static const int kDesignWidths[] = {24, 50, 150, 230, 120, 120, 45};
    for (int c = 0; c < MessageListModel::ColumnCount; ++c) ListView1->setColumnWidth(c, kDesignWidths[c]);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int s) { ListHeaderClicked(s); });

    ListViewBackup = new QTreeWidget(this);
    named(ListViewBackup, "ListViewBackup");
    ListViewBackup->hide();

    ListServerMail = new QTreeWidget(this);
    named(ListServerMail, "ListServerMail");
    ListServerMail->setRootIsDecorated(false);
    ListServerMail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListServerMail->setHeaderLabels({QStringLiteral("Status"), QStringLiteral("Size"), QStringLiteral("From"),
                                     QStringLiteral("Subject"), QStringLiteral("Filtered By"), QStringLiteral("To"),
                                     QStringLiteral("Accnt"), QStringLiteral("Msg"), QStringLiteral("MsgNum")});
    ListServerMail->setToolTip(QStringLiteral(
        "This preview window shows the mail waiting to be downloaded. Click Send/Receive to retrieve messages."));

    ListEvents = new QTreeWidget(this);
    named(ListEvents, "ListEvents");
    ListEvents->setRootIsDecorated(false);
    ListEvents->setHeaderLabels({QStringLiteral("D"), QStringLiteral("Event"), QStringLiteral("Date")});
    // The event fills the list, as the subject does the message list; "D" and "Date" start at their
    // captions' width, not the header's stock one, which left "Date" out of view until a first fill.
    ListEvents->header()->setStretchLastSection(false);
    ListEvents->resizeColumnToContents(kEventsDays);
    ListEvents->resizeColumnToContents(kEventsDate);
    connect(ListEvents->header(), &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        if (section == kEventsText && !fillingList_) eventWidth_ = width;
    });

    picMsg = new QFrame(this);
    named(picMsg, "picMsg");
    picMsg->setFrameShape(QFrame::StyledPanel);
    picMailHeader = new PictureBox(picMsg);
    named(picMailHeader, "picMailHeader");
    picMailHeader->setBackColor(0xF3EDE8);
    Toolbar2 = new QToolBar(picMailHeader);
    named(Toolbar2, "Toolbar2");
    Toolbar2->setIconSize(QSize(16, 16));
    named(Toolbar2->addAction(MailPictures::Picture("attachments"), QString()), "attachments");
    Toolbar2->adjustSize();
    txtMessage = new BodyBox(picMsg);
    named(txtMessage, "txtMessage");
    txtMessage->setReadOnly(true);
    txtMessage->setAcceptRichText(false);
    txtHider = new QTextEdit(picMsg);
    named(txtHider, "txtHider");
    txtHider->setPlainText(QStringLiteral("Used to hide the mailer window when redrawing"));
    txtHider->hide();
    picMailFooter = new PictureBox(picMsg);
    named(picMailFooter, "picMailFooter");
    picMailFooter->setBackColor(0xF3EDE8);

    cmbTags = new QComboBox(this);
    named(cmbTags, "cmbTags");
    cmbTags->setEditable(true);
    cmbTags->setInsertPolicy(QComboBox::NoInsert);
    cmbTags->setToolTip(QStringLiteral("Tags filter. Clear to show all mail."));
    connect(cmbTags, &QComboBox::editTextChanged, this, [this](const QString&) {
        if (!FillingTags) RestartTagTimer();
    });
    txtSearchString = new QLineEdit(this);
    named(txtSearchString, "txtSearchString");
    txtSearchString->setToolTip(QStringLiteral("Filter to emails containing this string in the header"));
    connect(txtSearchString, &QLineEdit::textChanged, this, [this](const QString&) { RestartSearchTimer(); });

    lblMessageListStatus = new QLabel(QStringLiteral("Loading message folder"), this);
    named(lblMessageListStatus, "lblMessageListStatus");
    lblMessageListStatus->adjustSize();
    lblMessageListStatus->hide();

    auto picture = [&](const char* name, const QString& glyph, QColor colour, const char* tip) {
        auto* l = new QLabel(this);
        named(l, name);
        l->setPixmap(Glyph(glyph, colour).pixmap(24, 24));
        l->setFixedSize(26, 26);
        if (tip) l->setToolTip(QString::fromLatin1(tip));
        return l;
    };
    imgScanPic = picture("imgScanPic", QStringLiteral("S"), QColor(60, 110, 190), nullptr);
    imgDelPic = picture("imgDelPic", QStringLiteral("D"), QColor(190, 60, 60), nullptr);
    imgStop = picture("imgStop", QStringLiteral("\u25A0"), QColor(200, 0, 0), nullptr);
    imgScanPic->hide();
    imgDelPic->hide();
    imgStop->hide();
    imgScan = picture("imgScan", QStringLiteral("S"), QColor(60, 110, 190), "Scan mail (F5)");
    imgScanDel = picture("imgScanDel", QStringLiteral("D"), QColor(190, 60, 60), "Delete spam from server (Ctrl-F5)");

    imgVertDivide = new QFrame(this);
    named(imgVertDivide, "imgVertDivide");
    imgVertDivide->setCursor(Qt::SplitHCursor);
    imgVertDivide->installEventFilter(this);
    for (size_t i = 0; i < imgHorDivide.size(); ++i) {
        imgHorDivide[i] = new QFrame(this);
        named(imgHorDivide[i], ("imgHorDivide" + std::to_string(i)).c_str());
        imgHorDivide[i]->setProperty("Index", int(i));
        imgHorDivide[i]->setCursor(Qt::SplitVCursor);
        imgHorDivide[i]->installEventFilter(this);
    }

    auto timer = [&](const char* name, int interval) {
        auto* t = new QTimer(this);
        named(t, name);
        t->setInterval(interval);
        return t;
    };
    Timer1 = timer("Timer1", 1000);
    Timer2 = timer("Timer2", 1000);
    // The quick filter lists again as soon as the typed key is through, with the box's text at
    // that moment; keys typed while it lists start it again.
    TimerSearchString = timer("TimerSearchString", 0);
    TimerSearchString->setSingleShot(true);
    TimerTags = timer("TimerTags", 2000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (NodeCount() > 0) DisplaySpecialCounts();
    });
    connect(TimerTags, &QTimer::timeout, this, [this] { ApplyTagFilter(); });
    connect(TimerSearchString, &QTimer::timeout, this, [this] { ApplySearchString(); });
}

void frmMailer::CreateMenus() {
    auto named = [](QObject* o, const char* name) { o->setObjectName(QString::fromLatin1(name)); };
    mnuRightClickTree = new QMenu(this);
    named(mnuRightClickTree, "mnuRightClickTree");
    named(mnuRightClickTree->addAction(QStringLiteral("Search...")), "mnuSearch");
    named(mnuRightClickTree->addAction(QStringLiteral("Edit SIG for this folder")), "mnuEditSig");
    mnuRightClickTree->addSeparator();
    named(mnuRightClickTree->addAction(QStringLiteral("New Folder")), "mnuNewFolder");
    // Entries the menu carries but never offers.
    for (const MenuEntry& e : {MenuEntry{"mnuCombineToCVX", "CombineToCVX"}, MenuEntry{"mnuExportMail", "Export mail"},
                               MenuEntry{"mnuTreeBar", nullptr}, MenuEntry{"mnuDeleteFolder", "Delete selected folder"}}) {
        QAction* a = e.caption ? mnuRightClickTree->addAction(QString::fromLatin1(e.caption)) : mnuRightClickTree->addSeparator();
        named(a, e.key);
        a->setVisible(false);
    }

    mnuRightClickList = new QMenu(this);
    named(mnuRightClickList, "mnuRightClick");

    mnuPreview = new QMenu(this);
    named(mnuPreview, "mnuPreview");
    named(mnuPreview->addSeparator(), "pbarSpeak");
    named(mnuPreview->addAction(QStringLiteral("Read email aloud")), "mnuSpeak");
    named(mnuPreview->addAction(QStringLiteral("Stop reading")), "mnuStopSpeaking");

    mnuServer = new QMenu(this);
    named(mnuServer, "mnuServer");
    named(mnuServer->addAction(QStringLiteral("Read")), "mnuReadServer");
}

// ---------------------------------------------------------------------------------------------
// twips and placing

double frmMailer::Tpp() const { return cSharedGraphicsAPI::TwipsPerPixel(this); }
float frmMailer::TwipsTop(const QWidget* w) const { return float(w->y() * Tpp()); }
float frmMailer::TwipsLeft(const QWidget* w) const { return float(w->x() * Tpp()); }
float frmMailer::TwipsWidth(const QWidget* w) const { return float(w->width() * Tpp()); }
float frmMailer::TwipsHeight(const QWidget* w) const { return float(w->height() * Tpp()); }

void frmMailer::Place(QWidget* w, double left, double top, double width, double height) const {
    const double t = Tpp();
    w->setGeometry(int(std::lround(left / t)), int(std::lround(top / t)), std::max(0, int(std::lround(width / t))),
                   std::max(0, int(std::lround(height / t))));
}

double frmMailer::OuterWidth() const { return window_placement::OuterGeometry(this).width() * Tpp(); }
double frmMailer::OuterHeight() const { return window_placement::OuterGeometry(this).height() * Tpp(); }

void frmMailer::SetOuterSize(double widthTwips, double heightTwips) {
    const double t = Tpp();
    window_placement::SetOuterGeometry(
        this, QSize(std::max(1, int(std::ceil(widthTwips / t - 1e-6))), std::max(1, int(std::ceil(heightTwips / t - 1e-6)))));
}

void frmMailer::MoveOuter(int x, int y) {
    window_placement::SetOuterGeometry(this, window_placement::OuterGeometry(this).size(), QPoint(x, y));
}

int frmMailer::WindowStateNumber() const {
    if (windowState() & Qt::WindowMinimized) return 1;
    if (windowState() & Qt::WindowMaximized) return 2;
    return 0;
}

// The toolbar across the top and the status bar across the bottom keep to the window's edges.
void frmMailer::PlaceFixedBars() {
    const int h = Toolbar1->sizeHint().height();
    Toolbar1->setGeometry(0, 0, width(), h);
    const int sh = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - sh, width(), sh);
}

// ---------------------------------------------------------------------------------------------
// load

void frmMailer::ShowMailer() {
    EnsureControls();
    if (!formLoaded_) {
        Form_Load();
        return;
    }
    show();
}

void frmMailer::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shown before anyone asked it to load: load it now, out of the show itself.
    if (!formLoaded_ && !loading_) QTimer::singleShot(0, this, [this] {
            if (!formLoaded_ && !loading_) Form_Load();
        });
}

void frmMailer::Form_Load() {
    if (formLoaded_ || loading_) return;
    EnsureControls();
    loading_ = true;
    ErrorTrap trap("Form_Load", kModule);
    cSharedLogging& log = SharedLog();
    log.AddAction("Loading Mailer Form");

    FillingTags = true;
    cmbTags->clear();
    cmbTags->addItem(QString());
    cmbTags->setEditText(QString());
    FillingTags = false;

    setWindowIcon(MailPictures::Picture("mailer"));
    SharedLang().TranslateForm(this);

    log.AddAction("Setting Window state");
    if (auto v = ReadNumber("TreeViewWidth", 2580, trap)) TreeViewWidth = float(*v);
    if (auto v = ReadNumber("TreeViewHeight", 0, trap)) TreeViewHeight = float(*v);
    if (auto v = ReadNumber("ListViewHeight", 0, trap)) ListViewHeight = float(*v);
    if (auto v = ReadNumber("MessageViewHeight", 0, trap)) MessageViewHeight = float(*v);
    if (auto v = ReadNumber("ServerListHeight", 0, trap)) ServerListHeight = float(*v);

    PlaceFixedBars();
    const double t = Tpp();
    // The window system's frame counts in the stored outer size, and in the minimum.
    window_placement::SetOuterMinimumSize(this, QSize(int(std::ceil(kMinWidth / t)), int(std::ceil(kMinHeight / t))));
    const int state = int(ReadNumber("MailerWindowState", 0, trap).value_or(0));
    sizing_ = true;
    double w = ReadNumber("MailerWidth", kMinWidth, trap).value_or(OuterWidth());
    if (w < kMinWidth) w = kMinWidth;
    double h = ReadNumber("MailerHeight", kMinHeight, trap).value_or(OuterHeight());
    if (h < kMinHeight) h = kMinHeight;
    SetOuterSize(w, h);
    sizing_ = false;
    // Where it stood last time, as long as that is on a screen now; the first time, in the middle.
    auto placeAsStored = [&] {
        bool okLeft = false, okTop = false;
        const double l = Settings().sGet("MailerLeft", Variant()).toDouble(&okLeft);
        const double tp = Settings().sGet("MailerTop", Variant()).toDouble(&okTop);
        if (Settings().IsSettingPresent("MailerLeft") && Settings().IsSettingPresent("MailerTop") && okLeft && okTop)
            MoveOuter(int(std::lround(l / t)), int(std::lround(tp / t)));
        else {
            const QPoint centred = window_placement::CentredOnScreen(this, window_placement::OuterGeometry(this).size());
            MoveOuter(centred.x(), centred.y());
        }
        window_placement::FitOnScreen(this);
    };
    if (state == 2) {
        // The stored size and place are the ones it had before it was maximised: un-maximising
        // goes back there.
        placeAsStored();
        setWindowState(windowState() | Qt::WindowMaximized);
        ResizeControls();
    } else {
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const double sw = s ? s->geometry().width() * t : 1e9;
        const double sh = s ? s->geometry().height() * t : 1e9;
        const bool wide = OuterWidth() > 0.95 * sw, high = OuterHeight() > 0.95 * sh;
        if (wide && high) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else if (wide) {
            SetOuterSize(sw, OuterHeight());
            MoveOuter(0, window_placement::OuterGeometry(this).y());
        } else if (high) {
            SetOuterSize(OuterWidth(), sh);
            MoveOuter(window_placement::OuterGeometry(this).x(), 0);
        } else {
            placeAsStored();
            ResizeControls();
        }
    }

    const bool cms = Settings().sGet("CMSMODE", false).toBool();
    for (const char* name : {"mnuOpenInCMS", "mnucmsbar"})
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(cms);
    if (QAction* z = findChild<QAction*>(QStringLiteral("zorbel"))) z->setVisible(!RemindersUnavailable);

    log.AddAction("Setting col widths");
    SetupAccountMenus();
    // Unless the user chose other widths, dates are shown whole, as the store keeps them, in the
    // bold of an unread message.
    QFont bold = ListView1->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int margin = size_column::Width(ListView1, {""});
    for (const auto& [column, widest] : {std::pair{int(MessageListModel::ColReceived), "2026-12-31 23:59:59"},
                                         std::pair{int(MessageListModel::ColSent), "Wed, 31 Dec 2026 23:59:59 +0000"}})
        ListView1->setColumnWidth(column, std::max(ListView1->columnWidth(column),
                                                   metrics.horizontalAdvance(QString::fromLatin1(widest)) + margin));
    for (int c = 0; c < 6; ++c) {
        // The subject's own width, not the room the window's first arrangement gave it.
        const double current = (c == MessageListModel::ColSubject ? subjectWidth_ : ListView1->columnWidth(c)) * t;
        if (auto v = ReadNumber(kColumnKeys[c], current, trap)) ListView1->setColumnWidth(c, int(std::lround(*v / t)));
    }
    SetFontSizes();

    if (!mSHAREDSpeech::SpeechAvailable())
        for (const char* name : {"pbarSpeak", "mnuSpeak", "mnuStopSpeaking"})
            if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(false);
    mnuSuggestion->menuAction()->setVisible(cms);
    frmMailerExtras::Install(*this, cms);

    log.AddAction("Showing form");
    formLoaded_ = true;
    show();
    SharedDelay().newDoEvents();

    TimerTags->start();
    TimerSearchString->start();

    cMailer = std::make_unique<clsMailer>();
    clsMailer* m = cMailer.get();
    connect(m, &clsMailer::ClearFolders, this, [this] { cMailer_ClearFolders(); }, Qt::DirectConnection);
    connect(m, &clsMailer::AddFolder, this,
            [this](const std::string& a, const std::string& b, const std::string& c) { cMailer_AddFolder(a, b, c); },
            Qt::DirectConnection);
    connect(m, &clsMailer::FinishedAddingFolders, this, [this] { cMailer_FinishedAddingFolders(); }, Qt::DirectConnection);
    connect(m, &clsMailer::ClearMessages, this, [this] { cMailer_ClearMessages(); }, Qt::DirectConnection);
    connect(m, &clsMailer::AddMessage, this,
            [this](const MessageRef& msg, qint32 c, qint32 n) { cMailer_AddMessage(msg, c, n); },
            Qt::DirectConnection);
    connect(m, &clsMailer::SomeUnreadMessages, this, [this] { cMailer_SomeUnreadMessages(); }, Qt::DirectConnection);
    connect(m, &clsMailer::NoUnreadMessages, this, [this] { cMailer_NoUnreadMessages(); }, Qt::DirectConnection);
    connect(m, &clsMailer::FinishedAddingMessages, this,
            [this](qint32 u, qint32 r) { cMailer_FinishedAddingMessages(u, r); }, Qt::DirectConnection);
    connect(m, &clsMailer::FolderMessageCount, this, [this](qint32 c) { cMailer_FolderMessageCount(c); },
            Qt::DirectConnection);

    SharedGraphics().LockWindowUpdate(long(winId()));
    log.AddAction("Populating folders");
    loading_ = false;
    cMailer->PopulateFolders(false);
}

bool frmMailer::RemindersUnavailable = false;

// ---------------------------------------------------------------------------------------------
// resize, activate, close, unload

void frmMailer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!controlsBuilt_) return;
    PlaceFixedBars();
    if (!formLoaded_ || sizing_ || (windowState() & Qt::WindowMinimized)) return;
    ErrorTrap trap("Form_Resize", kModule);
    if (OuterWidth() < kMinWidth - 1e-6) {
        SetOuterSize(kMinWidth, OuterHeight());
        return;
    }
    if (OuterHeight() < kMinHeight - 1e-6) {
        SetOuterSize(OuterWidth(), kMinHeight);
        return;
    }
    ResizeControls();
}

void frmMailer::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && formLoaded_ &&
        !(windowState() & Qt::WindowMinimized)) {
        ResizeControls();
        SetFontSizes();
    }
}

void frmMailer::closeEvent(QCloseEvent* e) {
    if (!unloading_) {
        // The close box only hides the window; the scanner window or the tray icon brings it back.
        // Only the shut-down unloads it (UnloadNowPlease).
        e->ignore();
        CloseMailer();
        return;
    }
    e->accept();
    if (formLoaded_) Form_Unload();
}

void frmMailer::HideForm() {
    ErrorTrap trap("HideForm", kModule);
    hide();
    SharedDelay().newDoEvents();
    SaveColumnWidths();
    Settings().sSet("MailerWindowState", WindowStateNumber());
}

// The subject is stored at its own width, not with the room a maximised window gave it: stored
// that wide, it pushed the dates out of view once the window was un-maximised.
void frmMailer::SaveColumnWidths() {
    const double t = Tpp();
    for (int c = 0; c < 6; ++c) {
        const int width = c == MessageListModel::ColSubject ? subjectWidth_ : ListView1->columnWidth(c);
        Settings().sSet(kColumnKeys[c], float(width * t));
    }
}

void frmMailer::SaveLayoutAtSessionEnd() {
    SaveWindowSizes();
    if (controlsBuilt_) SaveColumnWidths();
}

void frmMailer::Form_Unload() {
    SaveWindowSizes();
    Loaded = false;
    formLoaded_ = false;
    Timer1->stop();
    Timer2->stop();
    TimerTags->stop();
    TimerSearchString->stop();
}

void frmMailer::UnloadNowPlease() {
    if (!controlsBuilt_) {
        // Never opened: no layout of its own to keep.
        WriteCaches();
        return;
    }
    HideForm();
    WriteCaches();
    SharedLog().LogEvent("Unloading mailer");
    unloading_ = true;
    close();
    if (formLoaded_) Form_Unload();   // a window never shown takes no close event
    unloading_ = false;
}

void frmMailer::WriteCaches() {
    for (CacheEntry& c : caches_)
        if (c.cache->CacheFilled()) c.cache->WriteCache(false);
}

void frmMailer::SaveWindowSizes() {
    cSHAREDSettings& s = Settings();
    s.sSet("TreeViewWidth", TreeViewWidth);
    s.sSet("ListViewHeight", ListViewHeight);
    s.sSet("TreeViewHeight", TreeViewHeight);
    s.sSet("MessageViewHeight", MessageViewHeight);
    s.sSet("ServerListHeight", ServerListHeight);
    const int state = WindowStateNumber();
    if (state != 1) {
        // A maximised window stores the size and place it goes back to when un-maximised.
        const QRect outer = window_placement::NormalOuterGeometry(this);
        s.sSet("MailerWidth", float(outer.width() * Tpp()));
        s.sSet("MailerHeight", float(outer.height() * Tpp()));
        s.sSet("MailerLeft", float(outer.x() * Tpp()));
        s.sSet("MailerTop", float(outer.y() * Tpp()));
    }
    s.sSet("MailerWindowState", state);
}

void frmMailer::SetFontSizes() {
    // The load sets them when the controls are made.
    if (!controlsBuilt_) return;
    ErrorTrap trap("SetFontSizes", kModule);
    cSHAREDSettings& s = Settings();
    bool ok = false;
    const double size = s.sGet("FontSize", 8).toDouble(&ok);
    if (!ok || size <= 0) trap(13);
    else {
        QFont f = ListView1->font();
        f.setPointSizeF(size);
        ListView1->setFont(f);
        listModel_->SetBaseFont(f);
        QFont tf = TreeView1->font();
        tf.setPointSizeF(size);
        TreeView1->setFont(tf);
    }
    // Sizes are whole kilobytes: five digits reach 100 MB, more than any message a server passes.
    const int sizeColumn = MessageListModel::ColSize;
    ListView1->setColumnWidth(sizeColumn,
                              std::max({ListView1->columnWidth(sizeColumn), size_column::Width(ListView1, {"99999KB"}),
                                        ListView1->header()->sectionSizeHint(sizeColumn)}));
    QFont body = txtMessage->font();
    const double msgSize = s.sGet("MsgFontSize", 10).toDouble(&ok);
    if (!ok || msgSize <= 0) trap(13);
    else body.setPointSizeF(msgSize);
    body.setFamily(platform::FromSystemText(s.sGet("NewFontName", "Arial").toString()));
    txtMessage->setFont(body);
}

bool frmMailer::ShowStatusText(const std::string& text) {
    EnsureControls();
    statusPanels_[0]->setText(platform::FromSystemText(text));
    return true;
}

std::string frmMailer::StatusPanelText(int panel) const {
    if (panel < 1 || panel > int(statusPanels_.size()) || !statusPanels_[0]) return {};
    return platform::ToSystemText(statusPanels_[size_t(panel - 1)]->text());
}

// ---------------------------------------------------------------------------------------------
// the arrangement

// The subject takes the room the other columns leave, so no part of the list stands empty; room for
// a vertical scroll bar is kept, so the list does not scroll sideways once it fills. A subject the
// user made wider keeps its width. The room goes back as the list narrows (the window un-maximised),
// down to the subject's own width, so the columns after it stay in view.
void frmMailer::FillListWidth() { FillColumn(ListView1, MessageListModel::ColSubject, subjectWidth_); }

// The reminder list follows the same rule: the event takes what "D" and "Date" leave, down to its own
// width (its caption's, unless the user dragged it wider). Its width is worked out again at every
// arrangement, so what a taller or wider window or an earlier fill gave it never pushes "Date" out of
// view: the list is narrow, and a fixed floor wider than its caption did that by itself.
void frmMailer::FillEventsWidth() {
    FillColumn(ListEvents, kEventsText, std::max(eventWidth_, ListEvents->header()->sectionSizeHint(kEventsText)));
}

void frmMailer::FillColumn(QTreeView* list, int column, int ownWidth) {
    QHeaderView* header = list->header();
    const QScrollBar* bar = list->verticalScrollBar();
    const int barRoom = bar->isVisible() ? 0 : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    const int room = list->viewport()->width() - barRoom - (header->length() - header->sectionSize(column));
    const int width = std::max(room, ownWidth);
    if (width == header->sectionSize(column)) return;
    fillingList_ = true;
    list->setColumnWidth(column, width);
    fillingList_ = false;
}

void frmMailer::ResizeControls() {
    if (windowState() & Qt::WindowMinimized) return;
    PlaceFixedBars();
    const double W = OuterWidth(), H = OuterHeight();
    const float tbTop = TwipsTop(Toolbar1), tbHeight = TwipsHeight(Toolbar1);
    const float sbTop = TwipsTop(StatusBar1), sbHeight = TwipsHeight(StatusBar1);
    const double title = double(SharedGraphics().WindowTitleHeight(this));

    if (ServerListHeight == 0) ServerListHeight = 1380;
    else if (ServerListHeight < 300) ServerListHeight = 300;
    else if (ServerListHeight > 0.75 * H) ServerListHeight = float(0.75 * H);

    const double O = sbHeight + tbHeight + title + ServerListHeight + 250;
    const double A = H - O;

    const double treeLeft = 50, treeTop = tbTop + tbHeight + 20;

    if (TreeViewHeight == 0) TreeViewHeight = float(A - 600);
    else if (TreeViewHeight < 500) TreeViewHeight = 500;
    if (A - 600 < TreeViewHeight) TreeViewHeight = float(A - 600);
    const double oldTreeWidth = TwipsWidth(TreeView1);
    Place(TreeView1, treeLeft, treeTop, oldTreeWidth, TreeViewHeight);
    const double treeHeight = TwipsHeight(TreeView1);

    const double eventsHeight = A - TreeViewHeight - 100;
    const double eventsTop = treeTop + treeHeight + kDividerThickness;

    if (TreeViewWidth < 500) TreeViewWidth = 500;
    if (W - 500 < TreeViewWidth) TreeViewWidth = float(W - 500);

    Place(imgHorDivide[1], treeLeft, treeTop + treeHeight, oldTreeWidth, kDividerThickness);

    const double msgHeightNow = TwipsHeight(picMsg);
    if (HorDragging && A - msgHeightNow < ListViewHeight) ListViewHeight = float(A - msgHeightNow);
    if (ListViewHeight == 0) ListViewHeight = float((A - 200) / 2);
    else if (ListViewHeight < 1200) ListViewHeight = 1200;
    // The split stays where the user put it: a window that is lower for a while (shown again before
    // its frame is known, moved to a smaller screen) shows a shorter list and keeps the height for
    // when there is room again.
    const double listHeight = std::max(1200.0, std::min<double>(ListViewHeight, A - 800 - 50 - kDividerThickness));

    Place(TreeView1, treeLeft, treeTop, TreeViewWidth, TreeViewHeight);
    Place(ListEvents, treeLeft, eventsTop, TreeViewWidth, eventsHeight);
    FillEventsWidth();

    const double treeWidth = TreeViewWidth;
    const double vdLeft = treeLeft + treeWidth;
    Place(imgVertDivide, vdLeft, treeTop, kDividerThickness, A);

    const double listLeft = vdLeft + kDividerThickness, listTop = treeTop;
    const double listWidth = W - treeWidth - 200 - kDividerThickness;
    Place(ListView1, listLeft, listTop, listWidth, listHeight);
    FillListWidth();
    Place(imgHorDivide[0], listLeft, listTop + listHeight, listWidth, kDividerThickness);

    double msgHeight = A - listHeight - 50 - kDividerThickness;
    if (msgHeight < 800) msgHeight = 800;
    Place(picMsg, listLeft, listTop + listHeight + kDividerThickness, listWidth, msgHeight);

    // Inside the preview container.
    const double stripWidth = listWidth + 5;
    const double tb2Width = TwipsWidth(Toolbar2), tb2Height = TwipsHeight(Toolbar2);
    const double headerHeight = tb2Height + 50;
    const double footerHeight = std::max<double>(TwipsHeight(picMailFooter), 300);
    Place(picMailHeader, -25, 0, stripWidth, headerHeight);
    Place(Toolbar2, stripWidth - tb2Width - 50, 15, tb2Width, tb2Height);
    const double bodyTop = headerHeight - 30;
    const double bodyHeight = msgHeight - headerHeight - footerHeight - 20;
    Place(txtMessage, -25, bodyTop, stripWidth, bodyHeight);
    Place(txtHider, -25, bodyTop, stripWidth, bodyHeight);
    Place(picMailFooter, -25, bodyTop + bodyHeight - 10, stripWidth, footerHeight);

    const double scanWidth = TwipsWidth(imgScan), scanHeight = TwipsHeight(imgScan);
    const double div2Top = eventsTop + eventsHeight;
    Place(imgHorDivide[2], 0, div2Top, W, kDividerThickness);
    const double serverWidth = W - 2 * treeLeft - (scanWidth + 100) - 50;
    const double serverLeft = treeLeft + scanWidth + 50;
    const double serverTop = div2Top + kDividerThickness;
    Place(ListServerMail, serverLeft, serverTop, serverWidth, ServerListHeight);
    Place(imgScan, treeLeft, serverTop + (ServerListHeight / 2 - scanHeight) / 2, scanWidth, scanHeight);
    Place(imgScanDel, treeLeft, serverTop + ServerListHeight / 2 + (ServerListHeight / 2 - scanHeight) / 2, scanWidth,
          scanHeight);

    if (const QModelIndex cur = ListView1->currentIndex(); cur.isValid() && ListView1->selectionModel()->hasSelection()) {
        ListView1->scrollTo(listModel_->index(listModel_->Count() - 1, 0));
        ListView1->scrollTo(cur);
    }
    if (selectedNode_ > 0 && !nodes_.empty()) {
        TreeView1->scrollToItem(nodes_.back().item);
        TreeView1->scrollToItem(nodes_[size_t(selectedNode_ - 1)].item);
    }

    const double L = TwipsWidth(ListServerMail);
    const double t = Tpp();
    auto col = [&](int position, double twips) { ListServerMail->setColumnWidth(position - 1, int(std::lround(twips / t))); };
    col(1, 800);
    col(2, 700);
    ListServerMail->setColumnWidth(1, std::max(ListServerMail->columnWidth(1), size_column::Width(ListServerMail)));
    col(4, L / 3);
    col(3, L / 4);
    col(5, L / 10);
    col(6, L / 4);
    size_column::CaptionsWhole(ListServerMail);

    const double frame = double(SharedGraphics().hWindowFrameWidth(this));
    const double searchWidth = 1800, tagsWidth = 1500, boxTop = tbTop + 30;
    const double boxHeight = std::min<double>(tbHeight - 60, 330);
    const double searchLeft = W - searchWidth - 2 * frame - 80;
    Place(txtSearchString, searchLeft, boxTop, searchWidth, boxHeight);
    Place(cmbTags, searchLeft - tagsWidth - 20, boxTop, tagsWidth, boxHeight);
    txtSearchString->raise();
    cmbTags->raise();

    const double lw = TwipsWidth(lblMessageListStatus), lh = TwipsHeight(lblMessageListStatus);
    Place(lblMessageListStatus, listLeft + (listWidth - lw) / 2, listTop + (listHeight - lh) / 2, lw, lh);
    (void)sbTop;
}

// ---------------------------------------------------------------------------------------------
// dividers

bool frmMailer::eventFilter(QObject* watched, QEvent* e) {
    if (watched == TreeView1->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            const int idx = NodeIndexOfItem(TreeView1->itemAt(me->position().toPoint()));
            if (idx > 0) NodeRightClick(idx);
            else if (selectedNode_ > 0) NodeRightClick(selectedNode_);
            return true;
        }
    }
    if (watched == TreeView1->viewport() && TreeDragEvent(e)) return true;
    if (watched == ListView1 && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Delete && !(ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            DeleteSelectedMessages();
            return true;
        }
    }
    if (ListInputEvent(watched, e)) return true;
    if (DividerMouse(watched, e)) return true;
    return QWidget::eventFilter(watched, e);
}

namespace {
QPointF dragCursor;   // the mouse on the screen at the last divider event
}

bool frmMailer::DividerMouse(QObject* watched, QEvent* e) {
    const bool vertical = watched == imgVertDivide;
    int index = -1;
    for (size_t i = 0; i < imgHorDivide.size(); ++i)
        if (watched == imgHorDivide[i]) index = int(i);
    if (!vertical && index < 0) return false;
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(e);
    dragCursor = me->globalPosition();
    const double t = Tpp();
    if (e->type() == QEvent::MouseButtonPress) {
        if (vertical && !VertDragging) {
            VertDragOffset = float(me->position().x() * t);
            VertDragging = true;
        } else if (!vertical && !HorDragging) {
            HorDragIndex = index;
            HorDragOffset = float(me->position().y() * t);
            HorDragging = true;
        }
        return true;
    }
    if (e->type() == QEvent::MouseMove) {
        if (!(me->buttons() & Qt::LeftButton)) return true;
        if (vertical && VertDragging) {
            DisplayVertDragResult();
            TreeViewWidth = TwipsLeft(imgVertDivide);
            ResizeControls();
        } else if (!vertical && HorDragging) {
            DisplayHorDragResult();
            const float top = TwipsTop(imgHorDivide[size_t(HorDragIndex)]);
            if (HorDragIndex == 0) ListViewHeight = top - TwipsHeight(Toolbar1);
            else if (HorDragIndex == 1) TreeViewHeight = top - TwipsHeight(Toolbar1);
            else ServerListHeight = TwipsTop(StatusBar1) - top - 100;
            ResizeControls();
        }
        return true;
    }
    if (vertical) VertDragging = false;
    else HorDragging = false;
    ResizeControls();
    return true;
}

void frmMailer::DisplayHorDragResult() {
    ErrorTrap trap("DisplayHorDragResult", kModule);
    const QPointF local = mapFromGlobal(dragCursor);
    double y = local.y() * Tpp() - HorDragOffset;
    if (y <= 800) y = 800;
    QFrame* d = imgHorDivide[size_t(HorDragIndex)];
    Place(d, TwipsLeft(d), y, TwipsWidth(d), TwipsHeight(d));
}

void frmMailer::DisplayVertDragResult() {
    ErrorTrap trap("DisplayVertDragResult", kModule);
    const QPointF local = mapFromGlobal(dragCursor);
    double x = local.x() * Tpp() - VertDragOffset;
    if (x < 500) x = 500;
    Place(imgVertDivide, x, TwipsTop(imgVertDivide), TwipsWidth(imgVertDivide), TwipsHeight(imgVertDivide));
}
