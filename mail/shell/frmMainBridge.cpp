// The scanner window's side of the mailer window: creating it, asking whether it is loaded,
// switching to it and unloading it at shut-down.
//
// The mailer window is not part of the program yet. Its creation step is marked below; until it is
// filled in, fMailer stays empty and every question about the mailer answers "not loaded".
#include "mail/shell/frmMain.h"
#include "shared/cSharedLogging.h"

void frmMain::CreateMailerWindow() {
    // >>> mailer window: create the window object here (not loaded, not shown), held as fMailer,
    // and connect its events to the scanner window.
    fMailer = nullptr;
}

bool frmMain::IsMailerLoaded() const { return false; }

bool frmMain::IsMailerVisible() const { return false; }

void frmMain::ShowMailer() {}

void frmMain::HideMailer() {}

void frmMain::UnloadMailer() {}

void frmMain::WriteMailerCaches() {}

void frmMain::ReleaseMailer() { fMailer = nullptr; }

void frmMain::SwitchToMailer() {
    // Without a mailer window the scanner window is the one to show.
    SharedLog().AddAction("Mailer window not available - showing main form");
    show();
}
