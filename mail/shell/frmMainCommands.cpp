// Commands of the scanner window: the toolbar buttons and their drop-down menus, the keys, the help
// menu, the per-account menu slots, and the settings window with what it changed applied to the
// running program.
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "mail/editor/frmCMSTicketList.h"
#include "mail/editor/modContacts.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmSettings.h"
#include "mail/editor/frmSig.h"
#include "mail/shell/frmMain.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ZorbelComponent.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/cSharedLang.h"
#include "shared/ui/fSHAREDAbout.h"
#include "shared/ui/mSHAREDSysTray.h"

namespace {

constexpr const char* kModule = "frmMain";
// Number of accounts the per-account menus and the scan-account submenu are built for; account
// indices run from 0 to 19.
constexpr int kAccounts = 20;

// The observer lives in a function-local static, so it starts empty and StartRun only hands a run
// to it once SetRunObserver has stored one.
frmMain::RunObserver& Observer() {
    static frmMain::RunObserver observer;
    return observer;
}

// An account counts once it has a user name that is not only blanks.
bool Configured(cSHAREDSettings& main, int n) {
    // An empty name, or one made only of spaces and tabs, makes find_first_not_of return npos, so
    // the account is treated as not set up and gets no menu entries.
    const std::string user = main.sGet(keys::UNAME(n).name, "").toString();
    return user.find_first_not_of(" \t") != std::string::npos;
}

// Looks the button up by its object name; a missing button or one without a menu gives null, and
// SetupAccountMenus then leaves every menu untouched.
QMenu* ButtonMenu(QToolBar* tb, const char* key) {
    auto* button = tb->findChild<QToolButton*>(QString::fromLatin1(key));
    return button ? button->menu() : nullptr;
}

// Grows a button's menu once to its fixed number of slots; later calls find it full.
void GrowTo(QMenu* menu, int total) {
    while (menu->actions().size() < total) menu->addAction(QStringLiteral("Account"));
}

// Positions are counted from 1, so position 1 is the first action; the menu must already hold at
// least that many actions.
QAction* Slot(QMenu* menu, int position) { return menu->actions().at(position - 1); }

// Toolbar1_ButtonMenuClick reads back the Tag (the account index) and the Key set here; an empty
// key leaves any earlier Key and object name on the entry as they were.
void SetEntry(QAction* entry, const std::string& text, int tag, const std::string& key = {}) {
    entry->setText(platform::FromSystemText(text));
    entry->setVisible(true);
    if (!key.empty()) {
        entry->setProperty("Key", QString::fromStdString(key));
        entry->setObjectName(QString::fromStdString(key));
    }
    entry->setProperty("Tag", tag);
}

// Disabled, so the divider line cannot trigger a menu command.
void Divider(QAction* entry) {
    entry->setVisible(true);
    entry->setText(QStringLiteral("----"));
    entry->setEnabled(false);
}

}  // namespace

// The stored title wins; without one, account n gets a 1-based default, so n = 0 gives "Account
// 1".
std::string frmMain::AccountTitle(int n) {
    return MainSettings().sGet(keys::TITLE(n).name, "Account " + std::to_string(n + 1)).toString();
}

void frmMain::SetRunObserver(RunObserver observer) { Observer() = std::move(observer); }

// The log line names the account only for a specific run, for example Specific with AccountNum 3
// gives "Scan requested for account 3".
void frmMain::StartRun(bool DeleteSpam, bool Specific, int AccountNum, bool Download, bool DeleteAll) {
    SharedLog().AddAction(std::string(Download ? "Download" : "Scan") + " requested" +
                          (Specific ? " for account " + std::to_string(AccountNum) : std::string()));
    // A test that watches the commands records the request instead of reaching a server.
    if (Observer()) {
        Observer()(DeleteSpam, Specific, AccountNum, Download, DeleteAll);
        return;
    }
    ProcessMail(DeleteSpam, Specific, AccountNum, Download, DeleteAll);
}

// The tray count is the number of good headers held by the window.
long frmMain::TrayMessageCount() const { return GoodHeaderCount; }

// ---------------------------------------------------------------------------------------------
// Settings

void frmMain::ReadSettings() {
    ErrorTrap trap("ReadSettings", kModule);
    cSHAREDSettings& main = MainSettings();
    // Only the exact text "1" switches these on; any other stored value leaves them off.
    AutoClean = keys::Get(main, keys::AUTODELETE, keys::Reader::Shell).toString() == "1";
    Audio = keys::Get(main, keys::AUDIO, keys::Reader::Shell).toString() == "1";
    if (mnuSilent) mnuSilent->setChecked(!Audio);
    // Hidden here and shown again by SetupAccountMenus as soon as one account is set up.
    mnuScanAccount->menuAction()->setVisible(false);
    // Entries are found by object name; a name with no matching action is skipped.
    const bool noReading = keys::Get(main, keys::DisableReadOnServer, keys::Reader::Shell).toBool();
    for (const char* name : {"mnuReadMessage", "mnuViewMsgSource"})
        if (auto* entry = findChild<QAction*>(QString::fromLatin1(name))) entry->setEnabled(!noReading);
    SetupAccountMenus(Toolbar1);
    // A size that is not a number gives the list its design size.
    const Result<double> size = keys::GetNumber(main, keys::FontSize, keys::Reader::Shell, 8);
    QFont font = ListServerMail->font();
    // A failed read, zero or a negative size all fall back to 8 points.
    font.setPointSizeF(size.ok() && size.value() > 0 ? size.value() : 8);
    ListServerMail->setFont(font);
}

void frmMain::SetupAccountMenus(QToolBar* tb) {
    ErrorTrap trap("SetupAccountMenus", kModule);
    QMenu* scan = ButtonMenu(tb, "scan");
    QMenu* del = ButtonMenu(tb, "delete");
    QMenu* sendrcvdel = ButtonMenu(tb, "sendrcvdel");
    QMenu* upanddown = ButtonMenu(tb, "upanddown");
    if (!scan || !del || !sendrcvdel || !upanddown) return;
    // The scan and download-and-delete menus hold one slot per account. The delete menu holds 20
    // scan-and-delete slots, a divider at 21 and delete-all slots from 22. The up-and-down menu
    // keeps positions 1 and 2 and puts per-account downloads after a divider at 3.
    GrowTo(scan, 20);
    GrowTo(del, 42);
    GrowTo(sendrcvdel, 20);
    GrowTo(upanddown, 42);
    // Every slot of these three menus starts hidden, and positions 3 to 42 of the up-and-down menu
    // do too; only configured accounts are made visible again below, so a removed account
    // disappears.
    for (QMenu* menu : {scan, del, sendrcvdel})
        for (QAction* entry : menu->actions()) entry->setVisible(false);
    for (int p = 3; p <= 42; ++p) Slot(upanddown, p)->setVisible(false);

    cSHAREDSettings& main = MainSettings();
    for (int n = 0; n < kAccounts; ++n) {
        const std::string title = AccountTitle(n);
        // The submenu entries are created on the first call and reused afterwards; each one's
        // Index property equals its place in mnuScanAcc.
        while (int(mnuScanAcc.size()) <= n) {
            QAction* element = mnuScanAccount->addAction(QString());
            element->setObjectName("mnuScanAcc");
            element->setProperty("Index", int(mnuScanAcc.size()));
            mnuScanAcc.push_back(element);
        }
        // Element 0 stays visible whenever the submenu shows.
        if (n > 0) mnuScanAcc[size_t(n)]->setVisible(false);
        mnuScanAcc[size_t(n)]->setText(platform::FromSystemText(title));
        if (!Configured(main, n)) continue;
        // Account n goes to slot n + 1, for example account 0 to slot 1, and the click handler
        // turns the slot position back into the account as position - 1.
        SetEntry(Slot(scan, n + 1), "Scan: " + title, n);
        SetEntry(Slot(del, n + 1), "Scan and Delete: " + title, n);
        SetEntry(Slot(sendrcvdel, n + 1), "Download Mail and Delete Spam: " + title, n);
        mnuScanAccount->menuAction()->setVisible(true);
        mnuScanAcc[size_t(n)]->setVisible(true);
    }
    // The divider is shown even when no account is configured.
    Divider(Slot(upanddown, 3));
    for (int n = 0; n < kAccounts; ++n)
        if (Configured(main, n))
            SetEntry(Slot(upanddown, 4 + n), "Download Mail from " + AccountTitle(n), n, "DLM" + std::to_string(n));
    Divider(Slot(del, 21));
    for (int n = 0; n < kAccounts; ++n) {
        if (Configured(main, n))
            SetEntry(Slot(del, 22 + n), "Delete ALL from: " + AccountTitle(n), n, "DELALL" + std::to_string(n));
        else
            Slot(del, 22 + n)->setVisible(false);
    }
}

void frmMain::ReloadSpamSettingsAndFilters() {
    ErrorTrap trap("ReloadSpamSettingsAndFilters", kModule);
    // The classifier is pointed at the current folders and reloaded even when the filter sets are
    // missing and the method returns early below.
    if (classifier_) {
        classifier_->setFilterFolder(modSubs::FilterFolderPath);
        classifier_->setMessageFolder(modSubs::MessageStorePath);
        classifier_->ForceRefresh();
        classifier_->LoadWordHash();
    }
    if (!serverFilters_ || !localFilters_) return;
    // The first call only records the current folder, so existing sets are kept and just reloaded.
    if (filterSetFolder_.empty()) filterSetFolder_ = modSubs::FilterFolderPath;
    if (filterSetFolder_ != modSubs::FilterFolderPath) {
        // A set keeps the list and rule files of the folder it was made for: a moved filter folder
        // needs new sets, handed to everything that filters.
        serverFilters_ = std::make_unique<frmFilters>(modSubs::FilterFolderPath);
        localFilters_ = std::make_unique<frmFilters>(modSubs::FilterFolderPath);
        for (frmFilters* set : {serverFilters_.get(), localFilters_.get()}) {
            set->setMainSettings(mainSettings_.get());
            set->setClassifier(classifier_.get());
        }
        if (fGetMail) fGetMail->setFilterSets(serverFilters_.get(), localFilters_.get());
        modMailSubs::SetFilterServices(serverFilters_.get(), localFilters_.get(), classifier_.get());
        filterSetFolder_ = modSubs::FilterFolderPath;
    }
    // The server set reloads with false and the local set with true.
    serverFilters_->ReloadFilters(false);
    localFilters_->ReloadFilters(true);
}

void frmMain::ShowSettings() {
    ErrorTrap trap("ShowSettings", kModule);
    // Settings cannot be opened during a run. Once past this check, the mail timer is stopped
    // while the window is open and restarted on every path below, unless a scan on start is run
    // instead.
    if (Checking) return;
    StopMailTimer();
    bool changed = false;
    {
        // The settings window lives only inside this block, so it is destroyed before its changes
        // are applied.
        frmSettings settings(this);
        connect(&settings, &frmSettings::ReloadSpamSettingsAndFilters, this, &frmMain::ReloadSpamSettingsAndFilters);
        connect(&settings, &frmSettings::EditSignatureRequested, this,
                [](const QString& folder) { modSignatures::EditSignature(platform::ToSystemText(folder)); });
        settings.ShowModal();
        // A save that failed put the files and stores back: the program keeps what it runs with.
        changed = settings.ChangesMade && !settings.SaveFailed();
    }
    if (changed) {
        SetupAccountMenus(Toolbar1);
        SharedLang().TranslateForm(this);
        ReadSettings();
        LocalChangeTrayIcon();
        // With scan on start set to "1", a full scan of all accounts starts in place of the
        // countdown.
        if (keys::Get(MainSettings(), keys::ScanOnStart, keys::Reader::Shell).toString() == "1")
            StartRun(false, false, 0, false, false);
        else
            StartMailTimer();
    } else {
        StartMailTimer();
    }
    ShowAutoUpdateStatus();
    // fMailer is only used when the mailer window reports itself visible.
    if (IsMailerVisible()) fMailer->SetFontSizes();
}

// ---------------------------------------------------------------------------------------------
// Mail commands

void frmMain::DownloadMail(bool DeleteSpam) {
    // Ignored during a run; otherwise downloads from every account.
    if (!Checking) StartRun(DeleteSpam, false, 0, true, false);
}

void frmMain::DownloadFromAccount(bool DeleteSpam, int AccountNum) {
    if (!Checking) StartRun(DeleteSpam, true, AccountNum, true, false);
}

void frmMain::UploadMail(bool byHand) {
    // The spooler answers a second upload and an empty outbox itself.
    if (!Sending) uploadByHand_ = byHand;
    Sending = true;
    // Sending is marked even when there is no send window to start the upload.
    if (fSendmail) fSendmail->UploadSpooledMail();
}

void frmMain::ConfirmDeleteAll(int n) {
    cSHAREDSettings& main = MainSettings();
    const std::string title = AccountTitle(n);
    const std::string server = main.sGet(keys::SERVER(n).name, "").toString();
    const std::string text = "You're about to erase all mail, good and bad, from server\r\n'" + title + "' (" + server +
                             ")\r\nAre you absolutely certain you want to do this?";
    // Only a Yes answer starts the run: specific to account n, with DeleteAll set and neither
    // download nor spam deletion.
    if (platform::MsgBox(text, platform::vbYesNo, {}, this) == platform::vbYes) StartRun(false, true, n, false, true);
}

void frmMain::Reinforce() {
    const std::string text =
        "This will allocate all orange messages to 'spam', and all green messages to 'good'. Check them carefully "
        "first! Are you sure?";
    if (platform::MsgBox(text, platform::vbYesNo, {}, this) != platform::vbYes) return;
    SharedLog().AddAction("Reinforcing from visible messages");
    ReinforceUsingVisible();
}

void frmMain::CheckForUpdateNow() {
    // The update window's end starts the countdown again.
    StopMailTimer();
    // The update-check timer is stopped as well, so a timed check cannot start during this one.
    TimerUpdateCheck->stop();
    CheckForUpdate(false);
}

void frmMain::ShowHelpMenuEntry() { SharedHelp().ShowHelp(long(winId())); }

void frmMain::ShowAboutWindow() {
    fSHAREDAbout about(this);
    about.exec();
}

// ---------------------------------------------------------------------------------------------
// Toolbar and keys

void frmMain::toolbar1_buttonclick(const std::string& key) {
    ErrorTrap trap("toolbar1_buttonclick", kModule);
    // The four mail buttons share one rule: during a run a click stops it instead of starting
    // another.
    if (key == "sendrcvdel" || key == "upanddown" || key == "scan" || key == "delete") {
        // While a run goes the mail buttons stop it.
        if (Checking) {
            StopMailCheck();
            return;
        }
        if (key == "sendrcvdel" || key == "upanddown") {
            // Download-and-delete removes spam while downloading, up-and-down does not, and both
            // then upload spooled mail.
            DownloadMail(key == "sendrcvdel");
            UploadMail();
        } else {
            // The delete button scans every account with spam deletion, the scan button scans
            // without it.
            StartRun(key == "delete", false, 0, false, false);
        }
    } else if (key == "cms") {
        modCMS::ShowTicketList(this);
    } else if (key == "zorbel") {
        StartZorbel();
    } else if (key == "newmail") {
        OpenNewMessage({});
    } else if (key == "mailer") {
        SwitchToMailer();
    } else if (key == "filters") {
        ShowBayes();
    } else if (key == "settings") {
        ShowSettings();
    } else if (key == "help") {
        mnuHelpP->popup(QCursor::pos());
    } else if (key == "close") {
        const Qt::WindowStates state = windowState();
        // Stores 1 for minimized, 2 for maximized and 0 otherwise; a window flagged both ways is
        // stored as minimized.
        keys::Set(MainSettings(), keys::MainWindowState,
                  Variant(state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0));
        // With no tray icon and no mailer window in view nothing could bring the window back:
        // closing quits.
        if (!WayBackAfterHiding(this)) {
            ExitProg();
            return;
        }
        hide();
        // Lets the hide take effect before the tray notice is shown.
        QApplication::processEvents();
        // The notice tells of the tray; hidden behind the mailer window there is none to tell of.
        if (mSHAREDSysTray::InTray()) ShowTrayNotice();
    } else if (key == "contacts") {
        modContacts::ViewContacts();
    }
}

void frmMain::Toolbar1_ButtonMenuClick(const std::string& parentKey, QAction* entry) {
    ErrorTrap trap("Toolbar1_ButtonMenuClick", kModule);
    // Menu clicks are ignored during a run.
    if (Checking || !entry) return;
    const std::string key = entry->property("Key").toString().toStdString();
    // An entry without a Tag counts as account 0.
    const int tag = entry->property("Tag").isValid() ? entry->property("Tag").toInt() : 0;
    QMenu* menu = qobject_cast<QMenu*>(entry->parent());
    // The entry's 1-based place in its menu. An entry whose parent is not a menu gets 0, which
    // gives account -1 below.
    const int position = menu ? int(menu->actions().indexOf(entry)) + 1 : 0;
    if (parentKey == "scan") {
        // Scan slot p scans account p - 1 only.
        StartRun(false, true, position - 1, false, false);
    } else if (parentKey == "sendrcvdel") {
        DownloadFromAccount(true, position - 1);
    } else if (parentKey == "delete") {
        // Delete-all entries take their account from the tag and ask for confirmation; any other
        // delete slot scans account position - 1 with spam deletion.
        if (key.find("DELALL") != std::string::npos)
            ConfirmDeleteAll(tag);
        else
            StartRun(true, true, position - 1, false, false);
    } else if (parentKey == "upanddown") {
        if (key == "upload")
            UploadMail();
        else if (key == "download")
            DownloadMail(false);
        else if (key.find("DLM") != std::string::npos)
            DownloadFromAccount(false, tag);
    } else if (parentKey == "close") {
        if (key == "quit") ExitProg();
    } else if (parentKey == "filters") {
        // The two rule editors are wired with the filter commands.
        if (key == "reinforce") Reinforce();
    } else if (parentKey == "settings") {
        if (key == "checkupdate") CheckForUpdateNow();
    }
}

void frmMain::keyReleaseEvent(QKeyEvent* event) {
    // Ctrl changes F2 and F5 to delete spam, and is required for Space to switch to the mailer.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        // A plain Space is not handled here and goes on to the base handler.
        if (!ctrl) break;
        SwitchToMailer();
        event->accept();
        return;
    case Qt::Key_F2:
        if (!Checking) StartRun(ctrl, false, 0, true, false);
        event->accept();
        return;
    case Qt::Key_F3:
        if (!Checking) UploadMail();
        event->accept();
        return;
    case Qt::Key_F5:
        if (!Checking) StartRun(ctrl, false, 0, false, false);
        event->accept();
        return;
    default:
        break;
    }
    // Keys not accepted above go to the widget's default handling.
    QWidget::keyReleaseEvent(event);
}

void frmMain::ConnectCommands() {
    // Each of these button menus routes its clicks to Toolbar1_ButtonMenuClick with its own key
    // captured as the parent; buttons that are missing or have no menu are skipped.
    for (const char* key : {"scan", "sendrcvdel", "delete", "upanddown", "close", "filters", "settings"})
        if (QToolButton* button = ToolbarButton(key))
            if (QMenu* menu = button->menu())
                connect(menu, &QMenu::triggered, this,
                        [this, parent = std::string(key)](QAction* entry) { Toolbar1_ButtonMenuClick(parent, entry); });
    connect(mnuHelp, &QAction::triggered, this, [this] { ShowHelpMenuEntry(); });
    connect(mnuAbout, &QAction::triggered, this, [this] { ShowAboutWindow(); });
    cSharedHelp::AddHelpKey(this);
}
