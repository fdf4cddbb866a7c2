#pragma once
// The settings the mail store reads. The shell owns the main and paths settings stores and hands
// them over at start-up; until it does, both read as empty stores, so every key takes its default.
// The key names and defaults the store relies on are kept here, once.
#include <optional>
#include <string>

class cSHAREDSettings;

namespace store_settings {

void SetMainStore(cSHAREDSettings* store);    // Corvex.ini
void SetPathsStore(cSHAREDSettings* store);   // Paths.ini
cSHAREDSettings& MainStore();
cSHAREDSettings& PathsStore();

// Paths.ini keys of the message store's folders.
inline constexpr const char* kMessageFolder = "MessageFolder";
inline constexpr const char* kFilterFolder = "FilterFolder";
inline constexpr const char* kDataFolder = "DataFolder";

// A paths value as stored (an empty value stays empty); nothing when the key is missing.
std::optional<std::string> PathsValue(const char* key);
void StorePathsValue(const char* key, const std::string& value);

// Message ages in days for the row colours: Age0, Age1, Age2 (defaults 30, 14, 1).
int AgeDays(int which);
// Tweaks: hand-set switch for trimming mailing-list sponsor blocks (default false).
bool Tweaks();

// The run's no-cache switch, set once by the start-up from the main setting NoCache.
bool NoCache();
void SetNoCache(bool on);

}  // namespace store_settings
