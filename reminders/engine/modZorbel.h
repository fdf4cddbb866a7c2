#pragma once
// The component's long-lived state, shared by all its classes and windows, and the sequences that set
// it up (Main, run by every Startup and SetOptions) and tear it down (ShutDownAll).
#include <functional>
#include <memory>
#include <string>

#include "reminders/engine/clsDbXml.h"
#include "reminders/engine/clsLayers.h"
#include "shared/Variant.h"
#include "shared/cSHAREDSettings.h"

class QWidget;

namespace modZorbel {

// The component settings (Zorbel.ini in the runtime path), created on first use.
cSHAREDSettings& Settings();
// Saves them to the component settings file; false when the file could not be written.
bool SaveSettings();
// The Owner setting as text, read without a default.
std::string OwnerSetting();

const std::string& RuntimePath();
const std::string& SettingsFile();
bool Initialised();
void SetInitialised();
std::shared_ptr<clsLayers> Layers();
DbPtr LocalDB();
DbPtr ExpiredDB();
DbPtr SharedDB();
const std::string& LocalEventsFile();
const std::string& OwnSharedFileName();
// The data folder in use: DataPath, or the runtime path when it is absent or cannot be written.
const std::string& DataFolder();
// The shared folder with a separator appended; the runtime path when the setting is absent and
// runtimeWhenAbsent is set, otherwise "" (file names without a folder).
std::string SharedFolder(bool runtimeWhenAbsent);

// The folder that holds the component's own file (alarm.wav, Help, Autobackups).
std::string ComponentFolder();
void SetComponentFolder(const std::string& folder);  // tests and the plugin loader

// The steps other parts of the component provide: the legacy conversion, the automatic backup and
// the daily engine's expiry pass. A step not provided is passed over.
struct Steps {
    // Converts a legacy record file (which may be missing) into an XML event file.
    std::function<void(const std::string& legacyFile, const std::string& xmlFile, bool expired)> ConvertLegacy;
    std::function<bool(const std::string& kind)> BackupDataToZip;
    std::function<void()> UpdateAllEvents;
};
void SetSteps(Steps steps);

// The component's windows in the order they were loaded; ShutDownAll unloads all but the first two.
void WindowLoaded(QWidget* window);
int LoadedWindowCount();

void StartWithPath(const std::string& RuntimePath);
void Main();
// After the options changed: the event files named again from the settings and the three stores
// read from them.
void ReloadStores();
void ShutDownAll();

// Whether an alarm (an event's key, the minute it is due) is put in front of the user now: true the
// first time, false for every later check of the same alarm, so that an alarm fires once however
// many checks fall in its minute and a dismissed alarm stays dismissed. `now` is the minute of the
// check; alarms of earlier days are forgotten.
bool FirstFiring(const std::string& alarm, long long minute, long long now);

// Tests: forget everything, as a newly created component.
void Reset();

}  // namespace modZorbel
