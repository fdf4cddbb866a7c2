// Update checks: when the program looks for a newer version of itself, the status panel that tells
// whether it does so automatically, and what happens when the user has downloaded an update.
#include <QCoreApplication>
#include <QTimer>

#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"
#include "shared/ui/fSHAREDUpdater.h"

namespace {
const char* kInstallerName = "CorvexUpd.exe";
}

void frmMain::CreateUpdater() {
    if (Updater) return;
    Updater = new fSHAREDUpdater(MainSettings(), nullptr);
    Updater->setParent(this, Qt::Window);
    SharedLang().TranslateForm(Updater);
    connect(Updater, &fSHAREDUpdater::Status, this, &frmMain::Updater_Status);
    connect(Updater, &fSHAREDUpdater::Finished, this, &frmMain::Updater_Finished);
    connect(Updater, &fSHAREDUpdater::InstallFile, this, &frmMain::Updater_InstallFile);
}

void frmMain::CheckForUpdate(bool SuppressForm) {
    if (!Updater) return;
    std::string server = keys::Get(MainSettings(), keys::UpdateServer, keys::Reader::Shell).toString();
    while (!server.empty() && server.back() == '/') server.pop_back();
    Updater->CheckForUpdate(SuppressForm, server + "/versions/CVX_current.txt", server + "/versions/CVX_details.txt",
                            kInstallerName);
}

void frmMain::TimerUpdateCheck_Timer() {
    TimerUpdateCheck->stop();
    if (!Updater || Updater->NoAutoCheck()) return;
    if (Updater->DoCheckNow()) CheckForUpdate(true);
}

void frmMain::Updater_Status(const std::string& Message) { SetPanelText(3, Message); }

void frmMain::Updater_Finished() {
    StartMailTimer();
    ShowAutoUpdateStatus();
}

void frmMain::Updater_InstallFile() {
    // The update window never asks for this: a downloaded installer is only saved and checked, and
    // the user runs it. Nothing outside the program is started from here.
    SharedLog().AddAction("Update installation is left to the user", "Updater_InstallFile", "frmMain");
}

void frmMain::ShowAutoUpdateStatus() {
    // A missing setting means no automatic check, as the update window itself reads it.
    if (keys::Get(MainSettings(), keys::DisableAutoUpdateCheck, keys::Reader::UpdateCheck).toBool()) {
        SharedLog().AddAction("Auto update disabled");
        SetPanelText(3, "Corvex auto-update disabled");
    } else {
        SharedLog().AddAction("Update Check Enabled");
        SetPanelText(3, "Auto-update enabled");
    }
}
