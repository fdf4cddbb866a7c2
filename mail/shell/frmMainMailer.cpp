// The scanner window's side of the mailer window: creating it at start-up, asking whether it is
// loaded, switching to it, handing it new mail, and unloading it at shut-down.
#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTreeWidget>

#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMain";
void PumpOnce() { cSHAREDDelay().DoEventss(); }
int StateNumber(const QWidget* w) {
    if (w->windowState() & Qt::WindowMinimized) return 1;
    if (w->windowState() & Qt::WindowMaximized) return 2;
    return 0;
}
}  // namespace

void frmMain::CreateMailerWindow() {
    frmMailer::RemindersUnavailable = remindersUnavailable_;
    fMailer = new frmMailer(nullptr);
    connect(fMailer, &frmMailer::ShowScanner, this, [this] {
        show();
        raise();
        PumpOnce();
        ShowScannerHint();
    });
    connect(fMailer, &frmMailer::QuitProg, this, [this] { ExitProg(); });
    auto* swap = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Space")), this);
    swap->setObjectName(QStringLiteral("mailerShortcut"));
    connect(swap, &QShortcut::activated, this, [this] { SwitchToMailer(); });
}

bool frmMain::IsMailerLoaded() const { return fMailer && fMailer->Loaded; }

bool frmMain::IsMailerVisible() const { return IsMailerLoaded() && fMailer->isVisible(); }

void frmMain::ShowMailer() {
    if (!fMailer) return;
    fMailer->ShowMailer();
    fMailer->raise();
    fMailer->activateWindow();
}

void frmMain::HideMailer() {
    if (fMailer) fMailer->hide();
}

void frmMain::UnloadMailer() {
    if (!fMailer) return;
    fMailer->UnloadNowPlease();
    // The mailer stores its layout as it unloads, after the shut-down saved the settings file: save
    // it again so the layout is there at the next start.
    if (settingsLoaded_ && !keys::SaveMainSettings(*mainSettings_))
        ErrorTrap("UnloadMailer", kModule)(MakeError(errs::PathFileAccess));
}

void frmMain::WriteMailerCaches() {
    if (fMailer) fMailer->WriteCaches();
}

void frmMain::ReleaseMailer() {
    delete fMailer;
    fMailer = nullptr;
}

void frmMain::MailerAddNewMessage(const std::string& MessageFilename, const std::string& MessagePath,
                                  const std::shared_ptr<clsMessage>& cMessage) {
    if (IsMailerLoaded()) fMailer->AddNewMessage(MessageFilename, MessagePath, cMessage);
}

void frmMain::SwitchToMailer() {
    ErrorTrap trap("SwitchToMailer", kModule);
    if (!fMailer) {
        SharedLog().AddAction("Mailer window not available - showing main form");
        show();
        return;
    }
    keys::Set(*mainSettings_, keys::MainWindowState, StateNumber(this));
    hide();
    if (IsMailerLoaded()) {
        // The mailer's server list is a copy of this one, rows and colours alike.
        QTreeWidget* copy = fMailer->ServerMailList();
        copy->clear();
        for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i)
            copy->addTopLevelItem(ListServerMail->topLevelItem(i)->clone());
    }
    if (!fMailer->isVisible()) fMailer->ShowMailer();
    if (fMailer->windowState() & Qt::WindowMinimized)
        fMailer->setWindowState(fMailer->windowState() & ~Qt::WindowMinimized);
    fMailer->raise();
    fMailer->activateWindow();
    PumpOnce();
    ShowMailerHint();
}
