// Update checks: the status panel that tells whether they are on, and the timer that starts one.
// The update window itself is not part of the program yet; Updater stays empty until it is.
#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "shared/cSharedLogging.h"

void frmMain::CreateUpdater() { Updater = nullptr; }

void frmMain::ShowAutoUpdateStatus() {
    if (keys::Get(MainSettings(), keys::DisableAutoUpdateCheck, keys::Reader::Shell).toBool()) {
        SharedLog().AddAction("Auto update disabled");
        SetPanelText(3, "Corvex auto-update disabled");
    } else {
        SharedLog().AddAction("Update Check Enabled");
        SetPanelText(3, "Auto-update enabled");
    }
}

void frmMain::TimerUpdateCheck_Timer() {}
