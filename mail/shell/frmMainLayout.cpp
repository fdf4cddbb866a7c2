// The scanner window's controls, its resize rules and its placement at start-up. Sizes are twips,
// converted to pixels by the one window-helper conversion.
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "mail/settings/SettingsAccess.h"
#include "mail/shell/ShellPictures.h"
#include "mail/shell/frmMain.h"
#include "platform/CodePage.h"
#include "shared/ui/ElidingLabel.h"
#include "shared/ui/SizeColumn.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedGraphicsAPI.h"

namespace {

constexpr const char* kModule = "frmMain";

constexpr float kMinWidth = 7668;
constexpr float kMinHeight = 7300;
constexpr float kGap = 50;
constexpr float kStatusFrameHeight = 1900;
constexpr float kHeadersLeft = 100;
constexpr float kHeadersTop = 330;

int Px(double twips) { return int(cSharedGraphicsAPI::TwipsToPixels(twips)); }
float Tw(double pixels) { return float(pixels * cSharedGraphicsAPI::TwipsPerPixel()); }

struct ButtonDesign {
    const char* key;
    const char* tip;
    const char* picture;
    std::vector<std::pair<const char*, const char*>> menu;   // text, key ("" for none)
    bool separatorBefore = false;
};

const std::vector<ButtonDesign>& ToolbarDesign() {
    static const std::vector<ButtonDesign> design = {
        {"mailer", "Swap to mailer window (Ctrl-Space)", "mailer", {}},
        {"newmail", "Write New Email", "writenew", {}},
        {"upanddown", "Send and Receive (F2)", "sendreceive",
         {{"Send Outbound Mail", "upload"},
          {"Download Mail from all active accounts", "download"},
          {"Send/Receive specific account", "one"}}},
        {"sendrcvdel", "Send & Receive, then delete spam (Ctrl-F2)", "sendrcvdel", {{"1", "deleteall"}}},
        {"scan", "Scan and Display mail on server. (F5)", "scan", {{"s", ""}}, true},
        {"delete", "Scan and Delete mail from server (Ctrl-F5)", "scandelete", {{"1", ""}}},
        {"filters", "Edit Filters", "filters",
         {{"Edit Server Rules", "serverfilters"},
          {"Edit Local Rules", "localfilters"},
          {"Reinforce from visible messages", "reinforce"}}},
        {"settings", "Settings", "settings", {{"Check for Update", "checkupdate"}}},
        {"help", "Help", "help", {}},
        {"contacts", "Edit Contacts", "contacts", {}},
        {"zorbel", "Reminders", "zorbel", {}},
        {"cms", "", "cms", {}, true},
        {"close", "Close Scanner Form", "close", {{"Quit Corvex", "quit"}}},
    };
    return design;
}

}  // namespace

void frmMain::BuildControls() {
    setWindowIcon(QIcon(ShellPictures::Picture("largeS", 32)));
    // The dialogs that take the program's icon find this one.
    QApplication::setWindowIcon(windowIcon());
    BuildToolbar();

    ListServerMail = new QTreeWidget(this);
    ListServerMail->setObjectName("ListServerMail");
    ListServerMail->setColumnCount(9);
    ListServerMail->setHeaderLabels(
        {"Status", "Size", "From", "Subject", "Filtered By", "To", "Accnt", "Msg", "MsgNum"});
    ListServerMail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListServerMail->setAllColumnsShowFocus(true);
    ListServerMail->header()->setStretchLastSection(false);
    ListServerMail->header()->setSectionsMovable(false);
    for (int c : {6, 7}) ListServerMail->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ListServerMail->setColumnWidth(6, Px(617));
    ListServerMail->setColumnWidth(7, Px(353));
    ListServerMail->setColumnWidth(8, Px(617));

    FrameStatus = new QFrame(this);
    FrameStatus->setObjectName("FrameStatus");
    FrameStatus->setFrameShape(QFrame::NoFrame);
    lblHeaders = new QLabel("Message headers", FrameStatus);
    lblHeaders->setObjectName("lblHeaders");
    lblMessageNumber = new QLabel(FrameStatus);
    lblMessageNumber->setObjectName("lblMessageNumber");
    lblMessageNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtHeaders = new QTextEdit(FrameStatus);
    txtHeaders->setObjectName("txtHeaders");
    txtHeaders->setReadOnly(true);
    txtHeaders->setAcceptRichText(false);
    txtHeaders->setLineWrapMode(QTextEdit::NoWrap);
    LayOutStatusFrame();

    SB1 = new QStatusBar(this);
    SB1->setObjectName("SB1");
    SB1->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new ElidingLabel(SB1);
        panel->setObjectName(QStringLiteral("SB1Panel%1").arg(i + 1));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        // Placed by the resize rules, a quarter of the window each.
        SB1Panels[size_t(i)] = panel;
    }

    BuildPictures();
    BuildTimers();
    BuildMenus();

    // Smaller, the list and the status bar's panels would no longer show their texts; a size
    // stored below the minimum is raised to it. The start-up's placement gives the saved size.
    window_placement::SetOuterMinimumSize(this, QSize(Px(kMinWidth), Px(kMinHeight)));
    SetOuterSizeTwips(kMinWidth, kMinHeight);
}

void frmMain::BuildToolbar() {
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(24, 24));
    for (const ButtonDesign& b : ToolbarDesign()) {
        if (b.separatorBefore) Toolbar1->addSeparator();
        auto* button = new QToolButton(Toolbar1);
        button->setObjectName(b.key);
        button->setIcon(QIcon(ShellPictures::Picture(b.picture)));
        button->setToolTip(b.tip);
        button->setAutoRaise(true);
        button->setProperty("Key", b.key);
        if (!b.menu.empty()) {
            auto* menu = new QMenu(button);
            menu->setObjectName(QStringLiteral("%1Menu").arg(b.key));
            for (const auto& [text, key] : b.menu) {
                QAction* entry = menu->addAction(text);
                entry->setObjectName(key);
                entry->setProperty("Key", key);
            }
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        const std::string key = b.key;
        connect(button, &QToolButton::clicked, this, [this, key] { toolbar1_buttonclick(key); });
        buttons_[key] = button;
        buttonActions_[key] = Toolbar1->addWidget(button);
    }
    buttonActions_["cms"]->setVisible(false);
}

void frmMain::BuildPictures() {
    auto picture = [this](const char* name, const char* key) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setPixmap(ShellPictures::Picture(key, 32));
        label->hide();
        return label;
    };
    picLargeS = picture("picLargeS", "largeS");
    picSmallS = picture("picSmallS", "smallS");
    picGotMail = picture("picGotMail", "gotmail");
    picLotsOfMail = picture("picLotsOfMail", "lotsofmail");
    picError = picture("picError", "error");
    TrayIcon = picture("TrayIcon", "largeS");
}

void frmMain::BuildTimers() {
    auto timer = [this](const char* name, int interval, bool singleShot) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        t->setSingleShot(singleShot);
        return t;
    };
    TimerAutoScan = timer("TimerAutoScan", 0, false);
    TimerIconFlash = timer("TimerIconFlash", 250, false);
    TimerMidnight = timer("TimerMidnight", 10000, false);
    TimerUpdateCheck = timer("TimerUpdateCheck", 30000, true);
    TimerDelayedStart = timer("TimerDelayedStart", 1500, true);
    connect(TimerAutoScan, &QTimer::timeout, this, &frmMain::TimerAutoScan_Timer);
    connect(TimerUpdateCheck, &QTimer::timeout, this, &frmMain::TimerUpdateCheck_Timer);
    connect(TimerDelayedStart, &QTimer::timeout, this, &frmMain::TimerDelayedStart_Timer);
    connect(TimerMidnight, &QTimer::timeout, this, &frmMain::TimerMidnight_Timer);
}

void frmMain::BuildMenus() {
    mnuTray = new QMenu(this);
    mnuTray->setObjectName("mnuTray");
    mnuScanAccount = mnuTray->addMenu("Scan Account");
    mnuScanAccount->setObjectName("mnuScanAccount");
    QAction* first = mnuScanAccount->addAction("Account 1");
    first->setObjectName("mnuScanAcc");
    first->setProperty("Index", 0);
    mnuScanAcc.push_back(first);
    mnuTray->addSeparator();
    mnuExit = mnuTray->addAction("Quit");
    mnuExit->setObjectName("mnuExit");
    connect(mnuExit, &QAction::triggered, this, [this] { ExitProg(); });

    mnuHelpP = new QMenu(this);
    mnuHelpP->setObjectName("mnuHelpP");
    mnuHelp = mnuHelpP->addAction("Help");
    mnuHelp->setObjectName("mnuHelp");
    mnuAbout = mnuHelpP->addAction("About");
    mnuAbout->setObjectName("mnuAbout");

    mnuServerList = new QMenu(this);
    mnuServerList->setObjectName("mnuServerList");
    ConnectTray();
    ConnectCommands();
    ConnectFilterCommands();
}

QToolButton* frmMain::ToolbarButton(const std::string& key) const {
    auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

QAction* frmMain::ToolbarAction(const std::string& key) const {
    auto it = buttonActions_.find(key);
    return it == buttonActions_.end() ? nullptr : it->second;
}

void frmMain::SetPanelText(int panel, const std::string& text) {
    if (panel < 1 || panel > 4) return;
    // A quarter of a narrow window can cut a long text, with an ellipsis; the tip shows it whole.
    const QString shown = platform::FromSystemText(text);
    QLabel* label = SB1Panels[size_t(panel - 1)];
    label->setText(shown);
    label->setToolTip(shown);
}

std::string frmMain::PanelText(int panel) const {
    if (panel < 1 || panel > 4) return {};
    return platform::ToSystemText(SB1Panels[size_t(panel - 1)]->text());
}

void frmMain::LayOutStatusFrame() {
    FrameStatus->resize(FrameStatus->width(), Px(kStatusFrameHeight));
    lblHeaders->move(Px(kHeadersLeft), Px(60));
    lblHeaders->resize(Px(3000), Px(240));
    txtHeaders->move(Px(kHeadersLeft), Px(kHeadersTop));
    txtHeaders->resize(txtHeaders->width(), Px(kStatusFrameHeight - kHeadersTop - 40));
}

// ---- sizes ----

double frmMain::OuterWidthTwips() const { return Tw(window_placement::OuterGeometry(this).width()); }
double frmMain::OuterHeightTwips() const { return Tw(window_placement::OuterGeometry(this).height()); }

void frmMain::SetOuterSizeTwips(double widthTwips, double heightTwips) {
    window_placement::SetOuterGeometry(this, QSize(std::max(1, Px(widthTwips)), std::max(1, Px(heightTwips))));
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmMain::Form_Resize() {
    ErrorTrap trap("Form_Resize", kModule);
    if (isMinimized()) return;
    // A window system that refuses the minimum must not make the snapping recurse for ever.
    if (resizeDepth_ > 2) return;
    ++resizeDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{resizeDepth_};

    // The minimum is restored one side at a time; each change raises a new resize. Judged by the
    // window's own minimum: while the window manager takes the frame off and puts it back (a
    // maximised window un-maximising), the outer size counts a frame the window does not have yet,
    // and a window at its minimum would grow by the borders at every such change.
    if (width() < minimumWidth()) {
        SetOuterSizeTwips(kMinWidth, OuterHeightTwips());
        return;
    }
    if (height() < minimumHeight()) {
        SetOuterSizeTwips(OuterWidthTwips(), kMinHeight);
        return;
    }

    const float W = Tw(width());
    const float H = Tw(height());
    const float tbHeight = Tw(Toolbar1->sizeHint().height());
    Toolbar1->setGeometry(0, 0, width(), Px(tbHeight));
    const float tbTop = Tw(Toolbar1->y());
    const float captionHeight = float(SharedGraphics().WindowTitleHeight(this));
    const float frameHeight = Tw(FrameStatus->height());
    // The status strip under the frame is as high as a title bar, but never lower than its panels
    // need (their text, or the 18-pixel error picture, inside their frames): a desktop with short
    // title bars would cut them.
    const int panelHeight = std::max(SB1Panels[0]->sizeHint().height(), 20);
    const float stripHeight = std::max(captionHeight, Tw(panelHeight + 2));

    const float listTop = tbTop + tbHeight + kGap;
    const float listWidth = W - kGap;
    const float listHeight = H - (tbHeight + frameHeight) - stripHeight - kGap;
    const float listLeft = (W - listWidth) / 2;
    ListServerMail->setGeometry(Px(listLeft), Px(listTop), Px(listWidth), std::max(Px(listHeight), 1));

    const float L = listWidth;
    ListServerMail->setColumnWidth(0, Px(800));
    ListServerMail->setColumnWidth(1, std::max(Px(700), size_column::Width(ListServerMail)));
    ListServerMail->setColumnWidth(3, Px(L / 3));
    ListServerMail->setColumnWidth(2, Px(L / 4));
    ListServerMail->setColumnWidth(4, Px(L / 10));
    ListServerMail->setColumnWidth(5, Px(L / 4));
    size_column::CaptionsWhole(ListServerMail);

    const float frameWidth = listWidth;
    FrameStatus->setGeometry(Px(listLeft), Px(listTop + listHeight), Px(frameWidth), FrameStatus->height());
    const float textLeft = Tw(txtHeaders->x());
    txtHeaders->resize(std::max(Px(frameWidth - textLeft - kGap), 1), txtHeaders->height());
    // The message key (a Message-ID and a server name) is often wider than the label's design width:
    // it may take the room up to the caption's text rather than be cut at its start.
    const int keyRight = txtHeaders->x() + txtHeaders->width();
    const int captionEnd = lblHeaders->x() + lblHeaders->fontMetrics().horizontalAdvance(lblHeaders->text()) + Px(kGap);
    const int keyWidth = std::max(Px(2000), keyRight - captionEnd);
    lblMessageNumber->setGeometry(keyRight - keyWidth, lblHeaders->y(), keyWidth, lblHeaders->height());

    // The status bar takes the strip under the frame.
    const int stripTop = Px(listTop + listHeight + frameHeight);
    SB1->setGeometry(0, stripTop, width(), std::max(height() - stripTop, 1));
    // A quarter of the strip each: a quarter of the outer width would push the last one past the edge.
    const int panelWidth = std::max(SB1->width() / 4, 1);
    for (size_t i = 0; i < SB1Panels.size(); ++i) {
        QLabel* panel = SB1Panels[i];
        panel->setMinimumWidth(panelWidth);
        panel->setGeometry(int(i) * panelWidth, 1, panelWidth - 2, std::max(SB1->height() - 2, 1));
        panel->setAlignment(Qt::AlignCenter);
    }
    cSHAREDDelay().DoEventss();
}

void frmMain::PlaceWindow() {
    ErrorTrap trap("PlaceWindow", kModule);
    cSHAREDSettings& main = *mainSettings_;
    const long state = trap.value_or(keys::GetLong(main, keys::MainWindowState, keys::Reader::Shell), 0L);
    placed_ = true;
    const double w = trap.value_or(keys::GetNumber(main, keys::MainWidth, keys::Reader::Shell), double(kMinWidth));
    const double h = trap.value_or(keys::GetNumber(main, keys::MainHeight, keys::Reader::Shell), double(kMinHeight));
    // The stored size and place are the ones the window had when last neither maximised nor
    // minimised; a window that opens maximised is given them too, so un-maximising goes back there.
    const QSize outer = QSize(std::max(1, Px(w)), std::max(1, Px(h))).expandedTo(QSize(Px(kMinWidth), Px(kMinHeight)));
    const Result<double> left = keys::GetNumber(main, keys::MainLeft, keys::Reader::Shell);
    const Result<double> top = keys::GetNumber(main, keys::MainTop, keys::Reader::Shell);
    // Where it stood last time, as long as that is on a screen now; the first time, in the middle.
    const bool stored = keys::IsPresent(main, keys::MainLeft) && keys::IsPresent(main, keys::MainTop) && left.ok() && top.ok();
    const QPoint corner = stored ? QPoint(Px(float(left.value())), Px(float(top.value())))
                                 : window_placement::CentredOnScreen(this, outer);
    window_placement::SetOuterGeometry(this, outer, corner);
    window_placement::FitOnScreen(this);
    if (state == 2) {
        SharedLog().AddAction("Maximising main screen");
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    SharedLog().AddAction("Restoring main screen");
    QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const QSize avail = screen ? screen->geometry().size() : QSize(1024, 768);
    if (w > 0.95 * Tw(avail.width()) && h > 0.95 * Tw(avail.height())) setWindowState(windowState() | Qt::WindowMaximized);
}
