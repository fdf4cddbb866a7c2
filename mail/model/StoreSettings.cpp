/*
 * Holds the settings stores the shell hands over, which it does not own. Until they arrive it
 * falls back to one static empty store, and each read supplies its own default.
 */
#include "mail/model/StoreSettings.h"

#include "shared/cSHAREDSettings.h"

namespace store_settings {

namespace {
cSHAREDSettings* g_main = nullptr;
cSHAREDSettings* g_paths = nullptr;
bool g_noCache = false;

cSHAREDSettings& EmptyStore() {
    // Built on first use. While unset, both accessors return this same object, so a value stored
    // through PathsStore then is also seen through MainStore.
    static cSHAREDSettings empty;
    return empty;
}
}  // namespace

// Passing nullptr brings back the empty store.
void SetMainStore(cSHAREDSettings* store) { g_main = store; }
void SetPathsStore(cSHAREDSettings* store) { g_paths = store; }
cSHAREDSettings& MainStore() { return g_main ? *g_main : EmptyStore(); }
cSHAREDSettings& PathsStore() { return g_paths ? *g_paths : EmptyStore(); }

std::optional<std::string> PathsValue(const char* key) {
    cSHAREDSettings& s = PathsStore();
    // Presence is checked first, so a missing key gives nullopt while a key stored empty gives "".
    if (!s.IsSettingPresent(key)) return std::nullopt;
    return s.RetrieveSetting(key).toString();
}

void StorePathsValue(const char* key, const std::string& value) { PathsStore().StoreSetting(key, value); }

int AgeDays(int which) {
    static const char* const names[] = {"Age0", "Age1", "Age2"};
    static const int defaults[] = {30, 14, 1};
    // An index outside 0 to 2 gives 0, not a default.
    if (which < 0 || which > 2) return 0;
    bool ok = false;
    const long long v = MainStore().RetrieveSetting(names[which], defaults[which]).toLong(&ok);
    // A stored value that does not convert falls back to the default: for example, Age1 set to
    // "abc" gives 14.
    return ok ? int(v) : defaults[which];
}

bool Tweaks() {
    bool ok = false;
    const bool on = MainStore().RetrieveSetting("Tweaks", false).toBool(&ok);
    // True only when the stored value converts and is true.
    return ok && on;
}

bool NoCache() { return g_noCache; }
void SetNoCache(bool on) { g_noCache = on; }

}  // namespace store_settings
