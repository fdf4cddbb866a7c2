// The scanner window's side of the mailer window: creating it at start-up, asking whether it is
// loaded, switching to it, handing it new mail, and unloading it at shut-down.
#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTreeWidget>

#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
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
    fMailer->ScannerIcon = windowIcon();
    // The filter editors and the training window work on this window's sets and classifier.
    frmMailer::ShowBayesWindow = [](QWidget*) {
        if (frmMain* w = Instance()) w->ShowBayes();
    };
    frmMailer::EditFilterSet = [](bool local, QWidget*) {
        if (frmMain* w = Instance()) local ? w->LocalFilters() : w->ServerFilters();
    };
    frmMailer::MayHideOnClose = [] {
        frmMain* w = Instance();
        return !w || w->WayBackAfterHiding(w->fMailer);
    };
    ConnectMailerEvents();
    auto* swap = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Space")), this);
    swap->setObjectName(QStringLiteral("mailerShortcut"));
    connect(swap, &QShortcut::activated, this, [this] { SwitchToMailer(); });
}

bool frmMain::IsMailerLoaded() const { return fMailer && fMailer->Loaded; }

bool frmMain::IsMailerVisible() const { return IsMailerLoaded() && fMailer->isVisible(); }

void frmMain::ShowMailer() {
    if (!fMailer) return;
    BringToFront(fMailer, [this] { fMailer->ShowMailer(); });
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

void frmMain::AnnounceStoredMessage(const std::string& MessageFilename, const std::string& MessagePath,
                                    const std::shared_ptr<clsMessage>& cMessage) {
    if (IsMailerLoaded()) {
        MailerAddNewMessage(MessageFilename, MessagePath, cMessage);
        return;
    }
    modMailSubs::AddToUnreadTag(MessagePath, 1);
    modMailSubs::AddToLastMessageTag(MessagePath, *cMessage);
}

void frmMain::MailerAddNewMessage(const std::string& MessageFilename, const std::string& MessagePath,
                                  const std::shared_ptr<clsMessage>& cMessage) {
    if (IsMailerLoaded()) fMailer->AddNewMessage(MessageFilename, MessagePath, cMessage);
}

// The mailer window's requests. A guarded one does nothing while a run goes on; the download
// commands refuse a second run themselves, while an upload may always start.
void frmMain::ConnectMailerEvents() {
    frmMailer* m = fMailer;
    connect(m, &frmMailer::DownloadMail, this, [this] {
        ErrorTrap trap("fMailer_DownloadMail", kModule);
        DownloadMail(false);
        UploadMail();
    });
    connect(m, &frmMailer::DownloadMailNoUpload, this, [this] {
        ErrorTrap trap("fMailer_DownloadMailNoUpload", kModule);
        DownloadMail(false);
    });
    connect(m, &frmMailer::DLWithClear, this, [this] { DownloadMail(true); });
    connect(m, &frmMailer::DLFrom, this, [this](int account) { DownloadFromAccount(false, account); });
    connect(m, &frmMailer::UploadMail, this, [this] { UploadMail(); });
    connect(m, &frmMailer::ShowScanner, this, [this] {
        ErrorTrap trap("fMailer_ShowScanner", kModule);
        BringToFront(this, [this] { show(); });
        PumpOnce();
        ShowScannerHint();
    });
    connect(m, &frmMailer::ShowSettings, this, [this] {
        ShowSettings();
        if (fMailer) fMailer->SetFontSizes();
    });
    connect(m, &frmMailer::UpDownWithClear, this, [this] {
        DownloadMail(true);
        UploadMail();
    });
    connect(m, &frmMailer::UpDownWithClearFrom, this, [this](int account) {
        DownloadFromAccount(true, account);
        UploadMail();
    });
    // The mailer stays in view through the questions; it stores its layout and hides only when
    // none of them stopped the quit.
    connect(m, &frmMailer::QuitProg, this, [this] {
        ExitProg([this] {
            if (fMailer) fMailer->LeaveForQuit();
        });
    });
    connect(m, &frmMailer::SendRcvDel, this, [this] {
        if (Checking) return;
        DownloadMail(true);
        UploadMail();
    });
    connect(m, &frmMailer::SendRcvDelSpecific, this, [this](int account) {
        if (Checking) return;
        StartRun(true, true, account, true, false);
        UploadMail();
    });
    connect(m, &frmMailer::Scan, this, [this] {
        if (!Checking) StartRun(false, false, 0, false, false);
    });
    connect(m, &frmMailer::ScanSpecific, this, [this](int account) {
        if (!Checking) StartRun(false, true, account, false, false);
    });
    connect(m, &frmMailer::ScanDel, this, [this] {
        if (!Checking) StartRun(true, false, 0, false, false);
    });
    connect(m, &frmMailer::ScanDelSpecific, this, [this](int account) {
        if (!Checking) StartRun(true, true, account, false, false);
    });
    connect(m, &frmMailer::ShowZorbel, this, [this] { StartZorbel(); });
    // Whatever first showed the window (a switch, the window shown by itself), its reminder list
    // and its server list start with what this window already holds, not empty until the next switch.
    connect(m, &frmMailer::FinishedLoading, this, [this] {
        ErrorTrap trap("fMailer_FinishedLoading", kModule);
        MailerCatchUp();
    });
    // The mailer's strip reads through this window's own gates.
    connect(m, &frmMailer::ReadServerMessage, this, [this](const std::string& key) { ReadServerRow(key); });
    connect(m, &frmMailer::BounceMessage, this, [this](const std::shared_ptr<clsMessage>& message) {
        if (message) SpoolBounceReport(*message);
    });
    connect(m, &frmMailer::MarkServerMail, this, &frmMain::fMailer_MarkServerMail);
    connect(m, &frmMailer::BlockOrUnblockRecip, this, &frmMain::fMailer_BlockOrUnblockRecip);
    // The request to report a message to an outside spam service has no answer here.
}

void frmMain::ShowMailerStatus(const std::string& text) {
    ErrorTrap trap("ShowMailerStatus", kModule);
    if (IsMailerVisible()) fMailer->ShowProgressMsg(text);
}

void frmMain::MailerFinishGet(const std::string& text) {
    ErrorTrap trap("NotifyFinishedGettingMail", kModule);
    if (IsMailerLoaded()) fMailer->NotifyFinishedGettingMail(text);
}

void frmMain::MailerFinishSend(const std::string& text) {
    ErrorTrap trap("MailerFinishSend", kModule);
    if (IsMailerLoaded()) fMailer->NotifyFinishedSendingMail(text);
}

void frmMain::MailerShowEvents() {
    if (IsMailerLoaded()) fMailer->ShowEvents(LastEventsText);
}

void frmMain::MailerCatchUp() {
    if (!IsMailerLoaded()) return;
    MailerShowEvents();
    // The mailer's server list is a copy of this one, rows and colours alike.
    QTreeWidget* copy = fMailer->ServerMailList();
    copy->clear();
    for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i)
        copy->addTopLevelItem(ListServerMail->topLevelItem(i)->clone());
}

void frmMain::BringToFront(QWidget* window, const std::function<void()>& show) {
    // Restored before it is shown, as showNormal does: a hidden window keeps the minimised state it
    // was hidden in, and would be shown straight into the task bar.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible() && show) show();
    window->raise();
    window->activateWindow();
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
    MailerCatchUp();
    BringToFront(fMailer, [this] { fMailer->ShowMailer(); });
    PumpOnce();
    ShowMailerHint();
}
