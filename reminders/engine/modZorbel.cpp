/*
 * Keeps the component's process-wide state in one function-local State and runs the start-up
 * sequence over it. StartWithPath sets the runtime path and calls Main. Main loads Zorbel.ini and
 * the category table, forces single-user mode when no owner is set, resolves the data folder and
 * creates the three stores. It then converts legacy record files through the provided steps, loads
 * the local and expired stores, runs an automatic backup unless it is disabled, and finishes with
 * the expiry pass. ReloadStores repeats the naming and loading after an options change, and does
 * nothing before Main has created the stores. Reset clears everything but the component folder.
 */
#include "reminders/engine/modZorbel.h"

#include <set>

#include <dlfcn.h>

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/CaseBlindPath.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace modZorbel {
namespace {

// Every field starts empty, null or false, which Reset relies on when it assigns a fresh State.
struct State {
    std::unique_ptr<cSHAREDSettings> settings;
    std::string runtimePath;
    std::string settingsFile;
    bool initialised = false;
    std::shared_ptr<clsLayers> layers;
    std::string localEventsFile;
    std::string expiredEventsFile;
    std::string ownSharedFileName;
    std::string dataFolder;
    DbPtr localDB, expiredDB, sharedDB;
    std::string componentFolder;
    Steps steps;
    std::vector<QPointer<QWidget>> windows;
    std::set<std::pair<long long, std::string>> firedAlarms;   // by minute, then key
};

// Built on first call, so the state exists whichever code reaches it first.
State& S() {
    static State state;
    return state;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return SharedFiles().AddSlashIfMissing(folder) + name;
}

// Trailing slashes and backslashes are stripped while keeping at least one character, so a root
// "/" survives; ResolveDataFolder compares folders only in this form.
std::string NoTrailingSlash(std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return platform::NormalizeSeparators(s);
}

// The component's file is this code's shared object once the plugin is built; the executable's
// folder otherwise.
std::string FolderOfOwnFile() {
    // dladdr on a function of this file names the loaded object that contains it, either the
    // shared object or the executable.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&FolderOfOwnFile), &info) != 0 && info.dli_fname != nullptr) {
        std::string file = info.dli_fname;
        const size_t slash = file.rfind('/');
        // A path with no slash, or one whose only slash is at position 0, falls back to the
        // executable's folder.
        if (slash != std::string::npos && slash > 0) return file.substr(0, slash);
    }
    return platform::ExecutableFolder();
}

void Trace(const std::string& line) { SharedLog().LogEvent(line); }

// The DataPath setting, or the runtime path when it is absent or blank. An older set-up that kept
// its events beside the component is moved to the runtime path: the install folder is no place for
// one user's data.
std::string ResolveDataFolder() {
    State& s = S();
    std::string data = Settings().sGet("Datapath", Variant(s.runtimePath)).toString();
    // A blank setting would put the events wherever the process happens to run.
    if (data.find_first_not_of(' ') == std::string::npos) data = s.runtimePath;
    // This applies only when the setting names the component folder and that folder differs from
    // the runtime path. Each of the three files is copied only when it is absent at the target, so
    // data already in the runtime path is never overwritten.
    if (NoTrailingSlash(data) == ComponentFolder() && NoTrailingSlash(data) != NoTrailingSlash(s.runtimePath)) {
        for (const char* name : {"Events.xml", "Expired.xml", "tasklist.xml"}) {
            const std::string from = JoinPath(data, name), to = JoinPath(s.runtimePath, name);
            if (SharedFiles().FileExists(from) && !SharedFiles().FileExists(to)) SharedFiles().CopyFile(from, to);
        }
        Trace("Data folder " + data + " is the component's own folder; using " + s.runtimePath);
        data = s.runtimePath;
        // Recorded in the settings, so later resolutions go straight to the runtime path.
        Settings().sSet("DataPath", Variant(data));
    }
    return data;
}

}  // namespace

cSHAREDSettings& Settings() {
    // Created on first use, so Settings can be called before Main; Reset drops it with the rest of
    // the state.
    if (!S().settings) S().settings = std::make_unique<cSHAREDSettings>();
    return *S().settings;
}

bool SaveSettings() {
    // Before Main has named the settings file there is nowhere to save, so this returns false.
    if (S().settingsFile.empty()) return false;
    return Settings().SaveSettings(S().settingsFile);
}

std::string OwnerSetting() { return Settings().sGet("Owner").toString(); }

const std::string& RuntimePath() { return S().runtimePath; }
const std::string& SettingsFile() { return S().settingsFile; }
bool Initialised() { return S().initialised; }
void SetInitialised() { S().initialised = true; }
std::shared_ptr<clsLayers> Layers() {
    // Main replaces this table with a new one, so a pointer taken before Main refers to a
    // different object than later callers get.
    if (!S().layers) S().layers = std::make_shared<clsLayers>();
    return S().layers;
}
DbPtr LocalDB() { return S().localDB; }
DbPtr ExpiredDB() { return S().expiredDB; }
DbPtr SharedDB() { return S().sharedDB; }
const std::string& LocalEventsFile() { return S().localEventsFile; }
const std::string& OwnSharedFileName() { return S().ownSharedFileName; }
const std::string& DataFolder() { return S().dataFolder; }

std::string SharedFolder(bool runtimeWhenAbsent) {
    Variant v = runtimeWhenAbsent ? Settings().sGet("SharedDatapath", Variant(S().runtimePath))
                                  : Settings().sGet("SharedDatapath");
    return SharedFiles().AddSlashIfMissing(v.toString());
}

std::string ComponentFolder() {
    // Cached after the first lookup; SetComponentFolder overrides it and Reset keeps it.
    if (S().componentFolder.empty()) S().componentFolder = FolderOfOwnFile();
    return S().componentFolder;
}
void SetComponentFolder(const std::string& folder) { S().componentFolder = NoTrailingSlash(folder); }

void SetSteps(Steps steps) { S().steps = std::move(steps); }

void WindowLoaded(QWidget* window) { S().windows.emplace_back(window); }

int LoadedWindowCount() {
    auto& w = S().windows;
    // Destroyed windows leave null QPointers, which are removed here so that the count covers live
    // windows only.
    std::erase_if(w, [](const QPointer<QWidget>& p) { return p.isNull(); });
    return static_cast<int>(w.size());
}

void StartWithPath(const std::string& RuntimePath) {
    S().runtimePath = RuntimePath;
    Main();
}

void Main() {
    ErrorTrap trap("Main", "modZorbel");
    State& s = S();
    SharedLog().LogEvent("Zorbel Startup", true);

    s.settingsFile = JoinPath(s.runtimePath, "Zorbel.ini");
    Settings().LoadSettings(s.settingsFile);
    Trace("Options loaded");

    Trace("Loading category names");
    s.layers = std::make_shared<clsLayers>();
    s.layers->LoadLayers();

    // Forcing happens only when Owner is absent or literally "Not Set", and the choice is saved at
    // once.
    if (Settings().sGet("Owner", Variant("Not Set")).toString() == "Not Set") {
        Trace("Forcing single user mode");
        Settings().sSet("Owner", Variant("Single"));
        // The data belongs in the user's own folder the host gives us, never beside the installed component.
        Settings().sSet("DataPath", Variant(s.runtimePath));
        SaveSettings();
    } else {
        Trace("Not forcing single user mode");
    }
    s.initialised = true;

    // Read again after the forcing, so this block runs unless the owner is still "Not Set".
    if (Settings().sGet("Owner", Variant("Not Set")).toString() != "Not Set") {
        const std::string owner = OwnerSetting();
        // An owner that IsValidUserId rejects leaves the name empty, and PushSharedEvents then
        // refuses to publish.
        s.ownSharedFileName = zorbel::IsValidUserId(owner) ? "Shared_" + owner + ".xml" : std::string();
        if (s.ownSharedFileName.empty())
            trap(RunError{errs::BadFileName, "User ID '" + owner + "' cannot name a shared file; shared events are not published"});
        Trace("Shared DB file: " + s.ownSharedFileName);

        const std::string data = ResolveDataFolder();
        s.dataFolder = data;
        s.localEventsFile = JoinPath(data, "Events.xml");
        s.expiredEventsFile = JoinPath(data, "Expired.xml");
        Trace("DB file: " + s.localEventsFile);
        Trace("Expired DB file: " + s.expiredEventsFile);

        // New stores on every Main, so holders of an earlier DbPtr keep the old objects.
        s.localDB = std::make_shared<clsDbXml>();
        s.sharedDB = std::make_shared<clsDbXml>();
        s.expiredDB = std::make_shared<clsDbXml>();

        auto legacyName = [](const std::string& xml) { return cSharedFileSubs::FileWithoutExt(xml) + ".dat"; };
        auto& files = SharedFiles();
        if (s.steps.ConvertLegacy) {
            // Conversion runs only when Events.xml is missing and Events.dat exists beside it,
            // e.g. after the user deletes events.xml to convert again.
            if (!files.FileExists(s.localEventsFile) && files.FileExists(legacyName(s.localEventsFile))) {
                cSHAREDSubs subs;
                subs.BusyMouse();
                s.steps.ConvertLegacy(legacyName(s.localEventsFile), s.localEventsFile, false);
                // Events.xml is deleted on purpose to convert again; the expired events kept since the
                // first conversion must not give way to the old record file's.
                if (!files.FileExists(s.expiredEventsFile))
                    s.steps.ConvertLegacy(legacyName(s.expiredEventsFile), s.expiredEventsFile, true);
                subs.NormalMouse();
                platform::MsgBox(
                    "Your Zorbel2 database has been converted to the new XML format (events.xml)\r\n"
                    "If you are using Zorbel in networked mode, other users' shared events won't show up until "
                    "they also update to this new version.\r\n"
                    "IMPORTANT: If you see any errors in your event list, simply delete events.xml and restart "
                    "Zorbel to recreate it from your original events.dat file.",
                    platform::vbOKOnly, "Zorbel2");
            }
            // Also covers an Expired.xml that was lost while Events.xml survived; when the branch
            // above has just written Expired.xml, this test fails and nothing is converted twice.
            if (!files.FileExists(s.expiredEventsFile) && files.FileExists(legacyName(s.expiredEventsFile))) {
                cSHAREDSubs subs;
                subs.BusyMouse();
                s.steps.ConvertLegacy(legacyName(s.expiredEventsFile), s.expiredEventsFile, true);
                subs.NormalMouse();
            }
        }

        s.localDB->IsEventsDB = true;
        s.localDB->LoadDB(s.localEventsFile);
        Trace("Local events loaded");
        s.expiredDB->IsExpiredDB = true;
        s.expiredDB->LoadDB(s.expiredEventsFile);
        Trace("Expired events loaded");
        // The shared store is only flagged here; its files are read by ReloadStores and
        // PushSharedEvents.
        s.sharedDB->IsSharedDB = true;

        // Absent counts as False; a text that is no Boolean or number is logged and the backup runs.
        const Variant noBackups = Settings().sGet("NoAutoBackups");
        // A Boolean gives -1 for true and 0 for false; other text is read as a number first and as
        // a Boolean second. So false or "0" runs the backup, true or "-1" disables it, and any
        // other number, such as 5, does neither and logs nothing.
        long value = 0;
        bool ok = true;
        if (noBackups.isBool()) {
            value = noBackups.toBool() ? -1 : 0;
        } else if (!noBackups.isEmpty()) {
            value = static_cast<long>(noBackups.toLong(&ok));
            if (!ok) value = noBackups.toBool(&ok) ? -1 : 0;
        }
        // Text that fails both readings is trapped and then treated as 0, so the backup still
        // runs.
        if (!ok) {
            trap(MakeError(errs::TypeMismatch));
            value = 0;
        }
        if (value == 0) {
            if (s.steps.BackupDataToZip && s.steps.BackupDataToZip("Autobackup"))
                Trace("Data automatically zipped to Autobackups folder in " + s.dataFolder);
        } else if (value == -1) {
            Trace("Autobackups disabled");
        }
    }

    // The expiry pass runs after the stores are loaded and lies outside the owner block.
    if (s.steps.UpdateAllEvents) s.steps.UpdateAllEvents();
}

void ReloadStores() {
    State& s = S();
    // Before Main has created the stores there is nothing to reload.
    if (!s.localDB || !s.sharedDB || !s.expiredDB) return;
    const std::string data = ResolveDataFolder();
    s.dataFolder = data;
    s.localEventsFile = JoinPath(data, "Events.xml");
    s.expiredEventsFile = JoinPath(data, "Expired.xml");
    const std::string owner = OwnerSetting();
    s.ownSharedFileName = zorbel::IsValidUserId(owner) ? "Shared_" + owner + ".xml" : std::string();
    s.localDB->LoadDB(s.localEventsFile);
    // Unlike Main, this also fills the shared store from the list file in the shared folder.
    s.sharedDB->LoadMultiple(SharedFolder(true) + "ZorbelShared.ini");
    s.expiredDB->LoadDB(s.expiredEventsFile);
}

void ShutDownAll() {
    auto& w = S().windows;
    // Most recent first, down to the third loaded; the first two stay for the host to release.
    for (int i = LoadedWindowCount() - 1; i >= 2; --i) {
        QPointer<QWidget> window = w[static_cast<size_t>(i)];
        if (window) {
            window->close();
            // The window is closed first so its close handling runs, and then it is deleted
            // outright.
            delete window.data();
        }
        w.erase(w.begin() + i);
    }
    SaveSettings();
}

bool FirstFiring(const std::string& alarm, long long minute, long long now) {
    auto& fired = S().firedAlarms;
    // Entries whose minute lies before now - 1440 are dropped, and lower_bound with an empty key
    // finds the first pair of that minute. With now = 3000, minute 1559 and earlier go while 1560
    // stays.
    fired.erase(fired.begin(), fired.lower_bound({now - 1440, std::string()}));
    // The second member of emplace's result is false when the pair is already present, so only the
    // first call for each minute and key returns true.
    return fired.emplace(minute, alarm).second;
}

void Reset() {
    State& s = S();
    // The component folder survives the reset, so a folder a test has set stays in force.
    const std::string component = s.componentFolder;
    s = State();
    s.componentFolder = component;
}

}  // namespace modZorbel
