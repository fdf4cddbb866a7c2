// The scanner window's side of the notification-area icon: its tip, the flashing while a run goes,
// the mouse actions on it, its menu, and bringing the program's window back.
#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "mail/model/modMailSubs.h"
#include "mail/mailer/frmMailer.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/mSHAREDSysTray.h"

namespace {

// Mouse messages as the notification area numbers them.
constexpr int WM_LBUTTONUP = 0x202, WM_LBUTTONDBLCLK = 0x203, WM_RBUTTONDOWN = 0x204, WM_MBUTTONUP = 0x208;

// Brings a window back in the state its setting names (2 maximised, else normal) when it is
// showing, or just shows it, then to the front.
void BringBack(QWidget* window, bool visible, int savedState) {
    if (visible)
        window->setWindowState(savedState == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    else
        window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void frmMain::BuildTrayMenu() {
    QAction* scanAccount = mnuScanAccount->menuAction();
    mnuShow = new QAction(QStringLiteral("Show"), mnuTray);
    mnuShow->setObjectName("mnuShow");
    mnuScan = new QAction(QStringLiteral("Scan"), mnuTray);
    mnuScan->setObjectName("mnuScan");
    mnuTray->insertActions(scanAccount, {mnuShow, mnuScan});
    mnuSilent = new QAction(QStringLiteral("Silent"), mnuTray);
    mnuSilent->setObjectName("mnuSilent");
    mnuSilent->setCheckable(true);
    // Silent sits right after the account submenu, before the separator above Quit.
    const QList<QAction*> entries = mnuTray->actions();
    const qsizetype at = entries.indexOf(scanAccount);
    mnuTray->insertAction(at + 1 < entries.size() ? entries[at + 1] : nullptr, mnuSilent);
    mnuDismiss = mnuTray->addAction(QStringLiteral("Dismiss Menu"));
    mnuDismiss->setObjectName("mnuDismiss");

    connect(mnuShow, &QAction::triggered, this, [this] { RestoreFromTray(); });
    connect(mnuScan, &QAction::triggered, this, [this] {
        if (Checking) return;
        StopMailTimer();
        StartRun(AutoClean, false, 0, false, false);
    });
    connect(mnuScanAccount, &QMenu::triggered, this, [this](QAction* entry) {
        if (Checking || !entry->property("Index").isValid()) return;
        StartRun(false, true, entry->property("Index").toInt(), false, false);
    });
    connect(mnuSilent, &QAction::triggered, this, [this] {
        Audio = !Audio;
        keys::Set(MainSettings(), keys::AUDIO, Variant(Audio ? 1 : 0));
        mnuSilent->setChecked(!Audio);
    });
    connect(TimerIconFlash, &QTimer::timeout, this, &frmMain::SwapTrayIcon);
}

void frmMain::ConnectTray() {
    BuildTrayMenu();
    connect(&mSHAREDSysTray::Events(), &mSHAREDSysTray::TrayEvents::MouseAction, this,
            [this](QWidget* holder, QSystemTrayIcon::ActivationReason reason) {
                if (holder != static_cast<QWidget*>(TrayIcon)) return;
                switch (reason) {
                case QSystemTrayIcon::Trigger: TrayMouseMessage(WM_LBUTTONUP); break;
                case QSystemTrayIcon::DoubleClick: TrayMouseMessage(WM_LBUTTONDBLCLK); break;
                case QSystemTrayIcon::Context: TrayMouseMessage(WM_RBUTTONDOWN); break;
                case QSystemTrayIcon::MiddleClick: TrayMouseMessage(WM_MBUTTONUP); break;
                default: break;
                }
            });
}

void frmMain::TrayMouseMessage(int message) {
    // The message number arrives as a mouse position in twips; its low byte names the action.
    const long x = std::lround(message * cSharedGraphicsAPI::TwipsPerPixel());
    const long v = (x & 255) * 256;
    switch (v) {
    case 0xB00: case 0xC00: case 0xF00: case 0x1600: case 0x1800: case 0x1E00: case 0x2D00:
        RestoreFromTray();
        break;
    case 0x2800: case 0x2C00: case 0x3700: case 0x3C00:
        mnuTray->popup(QCursor::pos());
        break;
    case 0: case 0x4B00: case 0x5A00:
        break;
    default: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%lX", v);
        SharedLog().AddAction(std::string("Unhandled mouse event: &H") + hex);
    }
    }
}

std::string frmMain::TrayTipText() const {
    const int n = modMailSubs::FirstAccountWithReplyAddress();
    const std::string count = std::to_string(TrayMessageCount());
    if (n == -1) return "Corvex - " + count + " message(s)";
    return "Corvex - " + mainSettings_->sGet("TITLE" + std::to_string(n)).toString() + " - " + count + " message(s)";
}

void frmMain::LocalChangeTrayIcon() {
    ErrorTrap trap("LocalChangeTrayIcon", "frmMain");
    mSHAREDSysTray::changetrayicon(TrayIcon, TrayTipText());
}

void frmMain::SwapTrayIcon() {
    // A hidden window leaves the icon still: the flashing is for someone watching the window.
    if (!isVisible()) return;
    if (LargeIcon)
        ShowSmallS();
    else
        ShowLargeS();
}

void frmMain::ShowTrayError() {
    LargeIcon = false;
    TrayIcon->setPixmap(picError->pixmap());
    LocalChangeTrayIcon();
}

void frmMain::RestoreFromTray() {
    ErrorTrap trap("RestoreFromTray", "frmMain");
    if (IsMailerLoaded()) {
        const int state = int(keys::Get(MainSettings(), keys::MailerWindowState, keys::Reader::Shell, 0).toLong());
        BringBack(fMailer, IsMailerVisible(), state);
        return;
    }
    const int state = int(keys::Get(MainSettings(), keys::MainWindowState, keys::Reader::Shell, 0).toLong());
    BringBack(this, isVisible(), state);
}
