// Commands of the scanner window: toolbar buttons, the tray icon and its menu, and the settings the
// window applies to itself.
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/ui/mSHAREDSysTray.h"

namespace {
constexpr const char* kModule = "frmMain";
}

void frmMain::ReadSettings() {
    ErrorTrap trap("ReadSettings", kModule);
    cSHAREDSettings& main = MainSettings();
    AutoClean = keys::Get(main, keys::AUTODELETE, keys::Reader::Shell).toLong() == 1;
    Audio = keys::Get(main, keys::AUDIO, keys::Reader::Shell).toLong() == 1;
    mnuScanAccount->menuAction()->setVisible(false);
    bool ok = false;
    const double size = keys::Get(main, keys::FontSize, keys::Reader::Shell, 8).toDouble(&ok);
    QFont font = ListServerMail->font();
    font.setPointSizeF(ok && size > 0 ? size : 8);
    ListServerMail->setFont(font);
}

void frmMain::ConnectTray() {
    connect(&mSHAREDSysTray::Events(), &mSHAREDSysTray::TrayEvents::MouseAction, this,
            [this](QWidget* holder, QSystemTrayIcon::ActivationReason reason) {
                if (holder != static_cast<QWidget*>(TrayIcon)) return;
                if (reason == QSystemTrayIcon::Context)
                    mnuTray->popup(QCursor::pos());
                else if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    Runner_ShowWindow();
            });
    // The close button's menu entry quits.
    if (QToolButton* close = ToolbarButton("close"))
        if (QMenu* menu = close->menu())
            for (QAction* entry : menu->actions())
                if (entry->property("Key").toString() == "quit") connect(entry, &QAction::triggered, this, &frmMain::ExitProg);
}

void frmMain::toolbar1_buttonclick(const std::string& key) {
    if (key == "mailer") SwitchToMailer();
    if (key == "close") {
        // Closing the scanner window leaves the program in the tray; with no tray there, it quits.
        if (mSHAREDSysTray::InTray())
            hide();
        else
            ExitProg();
    }
}
