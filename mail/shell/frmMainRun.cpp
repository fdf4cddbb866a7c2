// Run indicators of the scanner window: the tray picture while a run goes on and after it, and the
// automatic check timer. The run control itself (scans, downloads, POP3 events) joins this file.
#include <QLabel>
#include <QTimer>
#include <QIcon>
#include <QToolButton>

#include "mail/settings/SettingsAccess.h"
#include "mail/shell/ShellPictures.h"
#include "mail/shell/frmMain.h"
#include "mail/transport/frmGetMail.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/mSHAREDSysTray.h"

void frmMain::StartIconTimer() {
    TimerIconFlash->setInterval(500);
    TimerIconFlash->start();
    ShowSmallS();
}

void frmMain::StopIconTimer() {
    TimerIconFlash->stop();
    ShowLargeS();
}

void frmMain::StopMailCheck() {
    if (fGetMail) fGetMail->CancelMail();
}

void frmMain::ShowLargeS() {
    LargeIcon = true;
    TrayIcon->setPixmap(picLargeS->pixmap());
    if (mSHAREDSysTray::InTray()) mSHAREDSysTray::changetrayicon(TrayIcon, mSHAREDSysTray::Record().TipText());
}

void frmMain::ShowSmallS() {
    LargeIcon = false;
    TrayIcon->setPixmap(picSmallS->pixmap());
    if (mSHAREDSysTray::InTray()) mSHAREDSysTray::changetrayicon(TrayIcon, mSHAREDSysTray::Record().TipText());
}

void frmMain::TimerAutoScan_Timer() {
    ++ElapsedTicks;
    if (Countdown <= 0 || ElapsedTicks <= Countdown) return;
    // The run control that starts the scan or download is not part of the program yet.
    TimerAutoScan->stop();
    ElapsedTicks = 0;
    SharedLog().AddAction(DownloadNext ? "Automatic download due" : "Automatic scan due");
    DownloadNext = false;
}

void frmMain::SetMailTimerInterval() {
    TimerAutoScan->setInterval(1000);
    const ErrorTrap trap("SetMailTimerInterval", "frmMain");
    const Result<long> delay = keys::GetLong(MainSettings(), keys::DELAY, keys::Reader::Shell);
    if (!delay.ok() || delay.value() > 32767 || delay.value() < -32768) {
        // Not a 16-bit number: the countdown keeps what it had.
        trap(delay.ok() ? MakeError(errs::Overflow) : delay.error());
    } else {
        // Nothing at or below zero counts down: a negative interval would start a run every second.
        Countdown = delay.value() > 0 ? int(delay.value()) : 0;
    }
    DisplayTimeLeft();
}

void frmMain::StartMailTimer() {
    if (keys::Get(MainSettings(), keys::ScanOnStart, keys::Reader::Shell).toBool()) {
        ElapsedTicks = 0;
        SetMailTimerInterval();
        TimerAutoScan->start();
    }
    if (QToolButton* b = ToolbarButton("upanddown")) b->setIcon(QIcon(ShellPictures::Picture("sendreceive")));
}

void frmMain::StopMailTimer() {
    TimerAutoScan->stop();
    Countdown = 0;
    ElapsedTicks = 0;
    SetPanelText(4, "Timer stopped");
}

void frmMain::DisplayTimeLeft() {
    if (Countdown == 0)
        SetPanelText(4, "Auto scan Disabled");
    else if (ElapsedTicks != Countdown)
        SetPanelText(4, "Next scan: " + std::to_string(Countdown - ElapsedTicks));
    else
        SetPanelText(4, "Scanning");
    SharedDelay().newDoEvents();
}
