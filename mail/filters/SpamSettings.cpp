#include "mail/filters/SpamSettings.h"

#include <charconv>
#include <cmath>

#include "mail/settings/SettingsAccess.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"

namespace modSubs {
namespace {

// The keys and their defaults are the settings catalogue's.
Result<double> Number(cSHAREDSettings& store, const keys::Key& key) {
    return keys::GetNumber(store, key, keys::Reader::Filters);
}

// A 16-bit integer as the run time converts one: rounded half to even, out of range is Overflow.
Result<int32_t> Integer(cSHAREDSettings& store, const keys::Key& key) {
    Result<double> d = Number(store, key);
    if (!d.ok()) return d.error();
    double r = std::nearbyint(d.value());
    if (r < -32768 || r > 32767) return MakeError(errs::Overflow);
    return int32_t(r);
}

Result<float> Single(cSHAREDSettings& store, const keys::Key& key) {
    Result<double> d = Number(store, key);
    if (!d.ok()) return d.error();
    if (!std::isfinite(d.value()) || std::fabs(d.value()) > 3.4028234663852886e38) return MakeError(errs::Overflow);
    return float(d.value());
}

}  // namespace

SpamSettingValues& SpamSettings() {
    static SpamSettingValues values;
    return values;
}

Result<void> ReadSpamSettings(cSHAREDSettings& main) {
    SpamSettingValues& v = SpamSettings();
    Result<float> spamminess = Single(main, keys::Spamminess);
    if (!spamminess.ok()) return spamminess.error();
    v.Spamminess = spamminess.value();
    Result<float> save = Single(main, keys::SaveToSpamScore);
    if (!save.ok()) return save.error();
    v.SaveToSpamScore = save.value();
    Result<int32_t> words = Integer(main, keys::HeaderWords);
    if (!words.ok()) return words.error();
    v.HeaderWords = words.value();
    Result<int32_t> count = Integer(main, keys::SpamWordCount);
    if (!count.ok()) return count.error();
    v.SpamWordCount = count.value();
    return {};
}

double GlobalSpamCount(cSHAREDSettings& main) {
    Result<double> d = Number(main, keys::SpamCount);
    return ErrorTrap("GlobalSpamCount", "modSubs").value_or(d, 0.0);
}

void SaveSpamCount(cSHAREDSettings& main, double total) {
    // A whole total is kept as a whole number so it prints as "12", not "12.0".
    if (std::fabs(total) < 9e15 && total == std::trunc(total))
        keys::Set(main, keys::SpamCount, Variant(static_cast<long long>(total)));
    else
        keys::Set(main, keys::SpamCount, Variant(total));
}

}  // namespace modSubs
