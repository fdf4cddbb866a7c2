#include "mail/shell/frmMain.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTextEdit>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "mail/editor/modAttachmentFiles.h"
#include "mail/editor/EditorServices.h"
#include "mail/editor/clsContacts.h"
#include "mail/editor/modCMS.h"
#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmArchive.h"
#include "mail/settings/modSetupWizard.h"
#include "mail/shell/frmRunner.h"
#include "mail/shell/frmSplash.h"
#include "mail/shell/ProgramLeftovers.h"
#include "mail/shell/modInstance.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/CaseBlindPath.h"
#include "platform/ComponentRegistry.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/ZorbelComponent.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"
#include "shared/ui/cSharedProgress.h"
#include "shared/ui/mSHAREDSysTray.h"

namespace {

constexpr const char* kModule = "frmMain";
constexpr const char* kMakerWebAddress = "https://corvex.example.org";

frmMain* gInstance = nullptr;

frmMain::ProcessEnd& ProcessEndHook() {
    static auto* hook = new frmMain::ProcessEnd;
    return *hook;
}

frmMain::StepFault& StepFaultHook() {
    static auto* hook = new frmMain::StepFault;
    return *hook;
}

void Action(const std::string& text) { SharedLog().AddAction(text); }

void Pump() { cSHAREDDelay().DoEventss(); }

// The file name under which a library loaded at run time lies beside the program.
std::string LibraryFile(const std::string& name) { return "lib" + name + ".so"; }

}  // namespace

frmMain* frmMain::Instance() { return gInstance; }

void frmMain::SetProcessEnd(ProcessEnd end) { ProcessEndHook() = std::move(end); }

void frmMain::SetStepFault(StepFault fault) { StepFaultHook() = std::move(fault); }

frmMain::frmMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    gInstance = this;
    setObjectName("frmMain");
    setWindowTitle("Corvex");
    mainSettings_ = std::make_unique<cSHAREDSettings>();
    pathsSettings_ = std::make_unique<cSHAREDSettings>();
    BuildControls();
    ConnectRowCommands();
    ConnectServerList();
}

frmMain::~frmMain() {
    Form_Unload();
    // The libraries keep pointers to the stores and the classifier; they must not outlive them.
    if (serverFilters_) serverFilters_->setClassifier(nullptr);
    if (localFilters_) localFilters_->setClassifier(nullptr);
    store_settings::SetMainStore(nullptr);
    store_settings::SetPathsStore(nullptr);
    delete Runner;
    Runner = nullptr;
    if (gInstance == this) gInstance = nullptr;
}

// =================================================================================================
// Initialise and load
// =================================================================================================

bool frmMain::Form_Initialize(const std::string& commandLine) {
    commandLine_ = commandLine;
    switch (modInstance::PassToPreviousInstance(commandLine)) {
        case modInstance::Handover::RunHere: return false;
        case modInstance::Handover::HandedOver: return true;
        case modInstance::Handover::Unreachable: break;
    }
    // A second copy on the same store would write the same files as the first: it must not start.
    platform::MsgBox("Corvex is already running, but it did not take this request. Please try again in a moment.",
                     platform::vbOKOnly | platform::vbExclamation, "Corvex");
    return true;
}

void frmMain::Form_Load() {
    if (loaded_) return;
    loaded_ = true;
    Startup();
}

void frmMain::EndProcess(int code) {
    processEnded_ = true;
    // The process ends without running destructors: the attachments opened for viewing go now.
    modAttachments::RemoveViewingFolder();
    if (ProcessEndHook()) {
        ProcessEndHook()(code);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

// =================================================================================================
// The start-up sequence
// =================================================================================================

void frmMain::Splash(const std::string& text) {
    if (splash_) splash_->SetStatus(text);
}

frmMain::StepOutcome frmMain::HandleStartupError(std::string_view name, const RunError& err) {
    if (err.number == errs::InvalidCall || err.number == errs::PathFileAccess || err.number < 0) {
        ErrorTrap("Startup", kModule)(err);
        return StepOutcome::PassedOver;
    }
    if (err.number == platform::errs_component::CantCreateObject ||
        err.number == platform::errs_component::NoSuchInterface) {
        if (!registrationTried_) {
            Action("Unable to run the Quorvane component.");
            registrationTried_ = true;
            Action("Attempting to register the component.");
            (void)platform::RegisterComponentLibrary("ZorbelLib");
            cSHAREDDelay().Delay(1);
            return StepOutcome::Retry;
        }
        Splash("Could not start reminders");
        if (txtHeaders) txtHeaders->setPlainText("Zorbel library not registered - no events can be shown");
        Action("Unable to register the Quorvane component. Reminders will not be available.");
        if (QAction* zorbel = ToolbarAction("zorbel")) zorbel->setVisible(false);
        remindersUnavailable_ = true;
        return StepOutcome::PassedOver;
    }
    cSHAREDSubs().NormalMouse();
    if (splash_) splash_->hide();
    cSHAREDShowError().ShowErrObj(err, "Startup", kModule);
    return StepOutcome::Fatal;
}

bool frmMain::Step(std::string_view name, const std::function<Result<void>()>& body) {
    for (;;) {
        std::optional<RunError> err;
        if (StepFaultHook()) err = StepFaultHook()(name);
        if (!err) {
            try {
                Result<void> r = body();
                if (!r) err = r.error();
            } catch (const std::bad_alloc&) {
                err = MakeError(errs::OutOfMemory);
            } catch (const std::exception& e) {
                err = RunError{51, std::string("Internal error: ") + e.what()};
            }
        }
        if (!err) return true;
        switch (HandleStartupError(name, *err)) {
            case StepOutcome::Done:
            case StepOutcome::PassedOver:
                return true;
            case StepOutcome::Retry:
                continue;
            case StepOutcome::Fatal:
                ExitProgAfterFatal();
                return false;
        }
    }
}

Result<void> frmMain::CheckMainSettingsFile() {
    const std::string file = keys::MainSettingsFile();
    const auto facts = platform::Stat(platform::ResolvePath(file));
    if (!facts) return {};
    if (facts->isFolder)
        return RunError{errs::BadFileName, file + " is a folder, not the settings file. Please move it out of the way and "
                                                  "start Corvex again."};
    cSharedFileSubs files;
    std::string text;
    // A file that cannot be read is reported by the settings store, which then never saves over it.
    if (!files.LoadTextFile(file, text, file_bounds::kSettings) || !cSHAREDSettings::HoldsNoSetting(text)) return {};
    const std::string aside = files.SetAsideDated(file);
    if (aside.empty()) return {};   // it stays, and the settings store refuses to save over it
    SharedLog().LogError(RunError{errs::InvalidCall, file + " holds no readable setting; it was set aside as " + aside},
                         "Startup", kModule);
    if (splash_) splash_->hide();
    platform::MsgBox("The settings file " + file + " holds no readable setting. It was set aside as " + aside +
                         ", and Corvex starts as it does the first time.",
                     platform::vbOKOnly | platform::vbExclamation, "Corvex");
    return {};
}

bool frmMain::CheckRequiredLibraries() {
    const std::string dir = platform::LibraryFolder();
    cSharedFileSubs files;
    for (const char* name : {"Glint2", "Hash"}) {
        if (!files.FileExists(dir + "/" + LibraryFile(name))) {
            platform::MsgBox(std::string(name) + ".dll missing.  Please download and install the full Corvex package from " +
                                 kMakerWebAddress,
                             platform::vbOKOnly, "Corvex");
            return false;
        }
    }
    return true;
}

void frmMain::RestartLogs() {
    cSharedLogging& log = SharedLog();
    (void)log.LogToFile(platform::ProgramFolder() + "/msglog.txt", "Startup", true);
    (void)log.LogEvent("Corvex version " + cSHAREDSubs().AppVersion() + " startup.", true);
}

// Old versions kept the folders in the main settings file. The first start of this version moves
// the message folder to the paths file; the other four folder keys go with it, so a user's data and
// filter folders stay where they were.
void frmMain::MoveOldFolderKeys() {
    cSHAREDSettings& main = *mainSettings_;
    cSHAREDSettings& paths = *pathsSettings_;
    if (main.sGet("MessageFolder", "---").toString() == "---") return;
    if (paths.RetrieveWithDefault("MessageFolder", "---").toString() != "---") return;
    paths.StoreSetting("MessageFolder", main.sGet("MessageFolder", platform::ProgramFolder()));
    for (const char* key : {"DataFolder", "FilterFolder", "SpamFolder", "ImportMailStore"})
        if (main.IsSettingPresent(key) && !paths.IsSettingPresent(key)) paths.StoreSetting(key, main.sGet(key));
    for (const char* key : {"MessageFolder", "DataFolder", "FilterFolder", "SpamFolder", "ImportMailStore"})
        main.DeleteSettingByName(key);
    keys::SaveMainSettings(main);
    keys::SavePathsSettings(paths);
}

void frmMain::MoveOldSignature() {
    const std::string sigFile = modSubs::DataFolderPath + "/Sigs/Sig1.txt";
    cSharedFileSubs files;
    if (files.FileExists(sigFile)) return;
    std::string sig = mainSettings_->sGet("SIGNATURE", std::string()).toString();
    std::string text;
    text.reserve(sig.size());
    for (char c : sig) {
        if (c == '\x01')
            text += "\r\n";
        else
            text += c;
    }
    files.WriteTextFile(sigFile, text);
    keys::SaveMainSettings(*mainSettings_);
    mainSettings_->DeleteSettingByName("Signature");
}

void frmMain::LoadLanguage() {
    cSharedLang& lang = SharedLang();
    lang.LangID = keys::Get(*mainSettings_, keys::langID, keys::Reader::Shell).toString();
    if (lang.LangID.empty()) lang.LangID = "English";
    lang.LoadAllLanguages();
    // The settings window's language list: "English", then each language file's title.
    QListWidget lstLanguages;
    lang.FillLanguageList(&lstLanguages);
    for (int i = 0; i < lstLanguages.count(); ++i) {
        if (lstLanguages.item(i)->text().toStdString() == lang.LangID) {
            lang.Localise(this, i);
            break;
        }
    }
    lang.TranslateForm(this);
}

void frmMain::Startup() {
    ErrorTrap trap("Startup", kModule);
    cSharedFileSubs files;
    cSHAREDSettings& main = *mainSettings_;

    // The shared foundation reports copy progress and errors through the shared windows.
    InstallSharedWindows();

    // 1. The relay, so a second start can hand its command line over from now on.
    if (!Step("Runner", [&]() -> Result<void> {
            Runner = new frmRunner;
            connect(Runner, &frmRunner::ShowMail, this, &frmMain::Runner_ShowMail);
            connect(Runner, &frmRunner::ShowWindow, this, &frmMain::Runner_ShowWindow);
            Runner->Listen();
            return {};
        }))
        return;

    // 2. The libraries that must lie beside the program.
    if (!CheckRequiredLibraries()) {
        EndProcess(1);
        return;
    }

    // 3. Splash.
    splash_ = new frmSplash;
    splash_->show();
    Pump();

    // 4. Both logs start afresh.
    if (!Step("Logs", [&]() -> Result<void> {
            RestartLogs();
            return {};
        }))
        return;

    // What a stopped copy left half-written among the program's own files goes (or, written in full,
    // takes its place) before any of them is read: a settings file that never took its name is no
    // first start.
    program_leftovers::Sweep(platform::ProgramFolder(), modInstance::HoldsInstanceLock());

    // 5. First run. A folder where the settings file belongs is no first start; a settings file that
    // holds no setting at all is set aside and this becomes one.
    if (!Step("Settings file", [&] { return CheckMainSettingsFile(); })) return;
    if (!files.FileExists(keys::MainSettingsFile())) {
        splash_->hide();
        if (!Step("Wizard", [] { return modSetupWizard::RunSetupWizard(); })) return;
        if (splash_) splash_->show();
    }

    // 6-8. Settings, and the one-time move of old folder keys.
    if (!Step("Settings", [&]() -> Result<void> {
            cSHAREDSubs().BusyMouse();
            Splash("Loading settings");
            Action("Loading settings");
            keys::LoadPathsSettings(*pathsSettings_);
            keys::LoadMainSettings(main);
            settingsLoaded_ = true;
            store_settings::SetMainStore(mainSettings_.get());
            store_settings::SetPathsStore(pathsSettings_.get());
            MoveOldFolderKeys();
            return {};
        }))
        return;

    // 9-13. Spam settings, folders, the ticket store, the old signature.
    if (!Step("Folders", [&]() -> Result<void> {
            // A stored spam value that is no number keeps the defaults from there on; the user can
            // mend it in the settings window, so it is logged rather than stopping the program.
            trap.check(modSubs::ReadSpamSettings(main));
            modSubs::ReadMessageFolder();
            modSubs::ReadFilterFolder();
            modSubs::ReadDataFolder();
            for (const char* sub : {"AutoReply", "Sigs", "DB", "DB/Attachments"})
                files.MkMissingDir(modSubs::DataFolderPath + "/" + sub);
            store_settings::SetNoCache(trap.value_or(keys::GetBool(main, keys::NoCache, keys::Reader::Shell), false));
            // The data and filter folders the user chose elsewhere hold the program's files too.
            std::vector<std::string> swept = {platform::ResolvePath(platform::ProgramFolder())};
            for (const std::string& folder : {modSubs::DataFolderPath, modSubs::FilterFolderPath}) {
                const std::string resolved = platform::ResolvePath(cSharedFileSubs::RemoveSlashFromEnd(folder));
                if (std::find(swept.begin(), swept.end(), resolved) != swept.end()) continue;
                program_leftovers::Sweep(resolved, modInstance::HoldsInstanceLock());
                swept.push_back(resolved);
            }
            modCMS::InitCMS();
            MoveOldSignature();
            return {};
        }))
        return;

    // What a download stopped part-way stored is remembered before any window or run can mark,
    // move or delete it: its notes count only while the files keep their names and sizes.
    if (!Step("Interrupted downloads", [&]() -> Result<void> {
            frmGetMail::TakeInInterruptedDownloads(main);
            return {};
        }))
        return;

    // 14. Language.
    if (!Step("Language", [&]() -> Result<void> {
            Splash("Loading languages");
            LoadLanguage();
            return {};
        }))
        return;

    // 15. Reminders: a component that cannot be created is registered once and tried again.
    Splash("Starting Reminders");
    if (!Step("Reminders", [&] { return CreateReminders(); })) return;

    // 16-20. Updater, menus, address book, list, ticket button.
    if (!Step("Windows", [&]() -> Result<void> {
            Splash("Configuring Updater");
            CreateUpdater();
            while (mnuScanAcc.size() < 4) {
                QAction* entry = mnuScanAccount->addAction(QString());
                entry->setObjectName("mnuScanAcc");
                entry->setProperty("Index", int(mnuScanAcc.size()));
                mnuScanAcc.push_back(entry);
            }
            ListServerMail->setRootIsDecorated(false);
            Action("Loading contacts");
            Splash("Loading Contacts");
            contacts_ = std::make_unique<clsContacts>(modSubs::DataFolderPath);
            contacts_->LoadContacts();
            editor_services::SetAddressBook(contacts_.get());
            Action("Setting up list");
            SetupListView();
            if (trap.value_or(keys::GetBool(main, keys::CMSMODE, keys::Reader::Shell), false))
                if (QAction* cms = ToolbarAction("cms")) cms->setVisible(true);
            return {};
        }))
        return;

    // 21-28. The transfer objects, the classifier and both filter sets, wired together.
    if (!Step("Mail objects", [&]() -> Result<void> {
            Action("Loading getmail");
            fGetMail = new frmGetMail(main, this);
            Action("Loading mailer");
            CreateMailerWindow();
            Splash("Loading Filters");
            Action("Loading Sendmail");
            fSendmail = new frmSendMailWrapperNew(main, this);
            Action("Loading Bayes form");
            classifier_ = std::make_unique<frmBayesFilter>();
            classifier_->setFilterFolder(modSubs::FilterFolderPath);
            classifier_->setMessageFolder(modSubs::MessageStorePath);
            classifier_->setAddressBook(contacts_.get());
            classifier_->LoadWordHash();
            Action("Loading filters form");
            serverFilters_ = std::make_unique<frmFilters>(modSubs::FilterFolderPath);
            localFilters_ = std::make_unique<frmFilters>(modSubs::FilterFolderPath);
            filterSetFolder_ = modSubs::FilterFolderPath;
            for (frmFilters* set : {serverFilters_.get(), localFilters_.get()}) {
                set->setMainSettings(mainSettings_.get());
                set->setClassifier(classifier_.get());
            }
            fGetMail->setFilterSets(serverFilters_.get(), localFilters_.get());
            modMailSubs::SetFilterServices(serverFilters_.get(), localFilters_.get(), classifier_.get());
            ConnectMailEvents();
            Action("Loading server filters");
            serverFilters_->ReloadFilters(false);
            Action("Loading local filters");
            localFilters_->ReloadFilters(true);
            return {};
        }))
        return;

    // 29-34. Settings applied, tray.
    if (!Step("Tray", [&]() -> Result<void> {
            Splash("Applying Settings");
            Action("Applying settings");
            ReadSettings();
            Action("Setting tray picture");
            TrayIcon->setPixmap(picLargeS->pixmap());
            LargeIcon = true;
            Action("Loading spam count");
            spamCount_ = modSubs::GlobalSpamCount(main);
            Action("Hiding splash screen");
            if (splash_) {
                splash_->hide();
                splash_->deleteLater();
                splash_ = nullptr;
            }
            Pump();
            Action("Displaying tray icon");
            const int n = modMailSubs::FirstAccountWithReplyAddress();
            if (n != -1)
                mSHAREDSysTray::showprogramintray(TrayIcon,
                                                  "Corvex - " + main.sGet("TITLE" + std::to_string(n)).toString());
            else
                mSHAREDSysTray::showprogramintray(TrayIcon, "Corvex by Vantrel Software");
            Pump();
            StopIconTimer();
            return {};
        }))
        return;

    // 35-43. The first automatic run, placement, the component's start, the command line, timers.
    bool hidden = false;
    if (!Step("Finish", [&]() -> Result<void> {
            if (trap.value_or(keys::GetBool(main, keys::ScanOnStart, keys::Reader::Shell), false)) {
                TimerAutoScan->setInterval(200);
                Countdown = 1;
                ElapsedTicks = 0;
                TimerAutoScan->start();
            } else if (trap.value_or(keys::GetBool(main, keys::RetrieveOnStart, keys::Reader::Shell), false)) {
                DownloadNext = true;
                TimerAutoScan->setInterval(200);
                Countdown = 1;
                ElapsedTicks = 0;
                TimerAutoScan->start();
            }
            PlaceWindow();
            if (remindersUnavailable_ || !Zorbel) {
                Action("Quorvane component not running");
            } else {
                Action("Starting Zorbel");
                Zorbel->Startup(modSubs::DataFolderPath);
            }
            ShowAutoUpdateStatus();
            if (main.sGet("STARTMIN").toString() == "1") {
                Action("Hiding main form");
                hidden = true;
            }
            Action("Corvex startup complete, ready for some action.");
            Action(std::string(50, '='));
            return {};
        }))
        return;

    startupComplete_ = true;
    if (!hidden && keys::Get(main, keys::ShowScannerFirst, keys::Reader::Shell).toBool()) show();
    // Once the start-up is over, so the box waits on nothing but the user.
    QTimer::singleShot(0, this, [this] { TellKeptMessages(); });
    if (!commandLine_.empty()) Runner_ShowMail(commandLine_);
    if (!keys::Get(main, keys::ShowScannerFirst, keys::Reader::Shell).toBool()) SwitchToMailer();
    TimerUpdateCheck->start();
    cSHAREDSubs().NormalMouse();
    TimerDelayedStart->start();
    // A copy of the program stopped part-way may have left its temporary files in the store; no
    // other copy writes there while this one holds the instance lock, so every one this copy is not
    // writing is such a leftover, however recently it was left. They are cleared once the windows
    // are up: a folder listed before then shows none of them and removes no whole one. A run that
    // comes first (a scan or download at start, or one the user starts) has the rest swept before it.
    const bool onlyWriter = modInstance::HoldsInstanceLock();
    sweepLeftoversNow_ = modSubs::SweepStoreLeftoversLater(
        this, modSubs::MessageStorePath, kLeftoverSweepDelayMs,
        [this, onlyWriter] {
            if (onlyWriter) mail_archive::ClearUnfinishedZips(modSubs::ArchivePath);
            leftoversSwept_ = true;
        },
        onlyWriter);
}

void frmMain::ExitProgAfterFatal() {
    if (splash_) {
        splash_->hide();
        splash_->deleteLater();
        splash_ = nullptr;
    }
    // Nothing may keep a half-built program running: no outbox question here.
    ExitProgSteps(false);
}
