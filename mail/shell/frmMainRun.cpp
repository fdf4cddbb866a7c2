// Run indicators of the scanner window: the tray picture while a run goes on and after it, and the
// automatic check timer. The run control itself (scans, downloads, POP3 events) joins this file.
#include <QLabel>
#include <QTimer>

#include "mail/shell/frmMain.h"
#include "mail/transport/frmGetMail.h"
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
